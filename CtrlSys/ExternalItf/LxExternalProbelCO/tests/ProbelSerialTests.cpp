// The engine on a serial line, the other end of a socat pseudo-terminal pair driven by a scripted
// SW-P-02 controller in a process of its own (or, in SW-P-08, by the test itself), with a router
// interface in memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "FakeRouterInterface.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Service/ServingMark.h"
#include "Platform/Sys/ChildProcess.h"
#include "ProbelProtocol.h"
#include "ProbelServing.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/SwpProtocol/SwpFraming.h"

namespace {

using namespace std::chrono_literals;

constexpr int kComPort = 9;

class ProbelSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("probel-serial." + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    std::string error;
    m_socat = lx::ChildProcess::Start("/usr/bin/socat", {"pty,raw,echo=0,link=" + (m_dir / "interface").string(),
                                                         "pty,raw,echo=0,link=" + (m_dir / "controller").string()},
                                      &error);
    ASSERT_TRUE(m_socat) << error;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(std::filesystem::exists(m_dir / "interface") && std::filesystem::exists(m_dir / "controller")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(m_dir / "controller"));
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(kComPort), (m_dir / "interface").string()),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (m_engine) m_engine->Stop();
    m_engine.reset();
    if (m_socat) m_socat->Stop(SIGTERM);
    std::filesystem::remove_all(m_dir);
  }

  // Runs the controller's script; its output lines.
  std::vector<std::string> RunController(const std::string& script) {
    const auto file = m_dir / "script";
    std::ofstream(file) << script;
    const auto output = lx::RunProgramForOutput(
        "/usr/bin/env", {"env", "python3", LX_SWP02_PEER, (m_dir / "controller").string(), file.string()});
    std::vector<std::string> lines;
    if (!output) return lines;
    std::istringstream text(output->output);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  lx::testing::TempRegistry m_registry;
  std::filesystem::path m_dir;
  std::unique_ptr<lx::ChildProcess> m_socat;
  FakeRouterInterface m_router;
  std::unique_ptr<CProbelProtocol> m_engine;
};

TEST_F(ProbelSerial, ConnectsBecomeTakesAndInterrogatesAreAnsweredOverTheLine) {
  const std::string setup = "S," + std::to_string(kComPort) + ",38400,N81";
  m_router.levels = {{4, {1, 16, 1, 16}}, {5, {1, 200, 1, 200}}};
  m_router.appParams = "LS={4,5} OFFSET=1";
  m_router.setupText = setup;
  m_engine = std::make_unique<CProbelProtocol>(nullptr, [] { return true; });
  ASSERT_TRUE(m_engine->Initialize(setup));
  m_engine->SetRouterInterface(&m_router);
  ASSERT_TRUE(m_engine->IsStarted());
  // Destination 3 and source 1 on the first level; destination 150 (the second level's port
  // 135) from source 20 (the second level's port 5); a connect with a wrong checksum is ignored;
  // a destination fed by no source is told source 1023.
  const auto lines = RunController("connect 3 1\nquiet 800\ninterrogate 3\nquiet 800\nconnect 150 20\nquiet 800\n"
                                   "badconnect 4 4\nquiet 500\ninterrogate 5\nquiet 800\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"msg ff0400030178", "msg ff0300030179", "msg ff0410161442",
                                             "msg ff0307057f72"}))
      << ::testing::PrintToString(lines);
  ASSERT_EQ(m_router.Takes().size(), 2u);
  EXPECT_EQ(m_router.Takes()[0].lPhysLevelID, 4);
  EXPECT_EQ(m_router.Takes()[0].lDstPort, 4);
  EXPECT_EQ(m_router.Takes()[0].lSrcPort, 2);
  EXPECT_EQ(m_router.Takes()[1].lPhysLevelID, 5);
  EXPECT_EQ(m_router.Takes()[1].lDstPort, 135);
  EXPECT_EQ(m_router.Takes()[1].lSrcPort, 5);
}

// A serial line that does not open is marked absent from the engine's first try, by the same rule
// as the ES-Bus interface's: a port whose device the host does not have, and one whose device is
// there but is no terminal; once the device is the line's, it opens and the application serves.
TEST_F(ProbelSerial, ALineThatDoesNotOpenIsMarkedAbsentAtOnceUntilItOpens) {
  constexpr int kPort = 25;
  constexpr std::int32_t kApp = 7;
  const std::string setup = "S," + std::to_string(kPort) + ",38400,N81 !P8";
  m_router.levels = {{4, {1, 16, 1, 16}}};
  m_router.appParams = "OFFSET=1";
  m_router.setupText = setup;
  const std::filesystem::path run = m_dir / "run";
  std::filesystem::create_directories(run);
  const auto mark = [&run] { return lx::ReadServingMark(run.string(), "LxExternalProbelCO"); };
  const auto mapPort = [](const std::filesystem::path& device) {
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(kPort), device.string()),
              ERROR_SUCCESS);
  };
  ProbelServingEngines serving(run.string());
  for (const bool deviceThere : {false, true}) {
    SCOPED_TRACE(deviceThere ? "a folder in the device's place" : "no device");
    const std::filesystem::path device = m_dir / (deviceThere ? "folder" : "none");
    if (deviceThere) std::filesystem::create_directory(device);
    ASSERT_NO_FATAL_FAILURE(mapPort(device));
    m_engine = std::make_unique<CProbelProtocol>(nullptr, [] { return true; }, &serving, kApp);
    ASSERT_TRUE(m_engine->Initialize(setup));
    m_engine->SetRouterInterface(&m_router);
    const std::optional<lx::ServingMarkText> marked = mark();
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->absent, std::set<std::int32_t>({kApp})) << "told at the first try";
    EXPECT_TRUE(marked->appIds.empty());
    if (deviceThere) {
      mapPort(m_dir / "interface");
      EXPECT_TRUE(lx::testing::WaitUntil([&] {
        const std::optional<lx::ServingMarkText> now = mark();
        return now && now->appIds == std::set<std::int32_t>({kApp}) && now->absent.empty();
      }, 10s)) << "not served once its line opens";
    }
    m_engine.reset();  // before the mark it is listed in
  }
}

// The controller's end of the line, read and written by the test.
class LineEnd {
 public:
  explicit LineEnd(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~LineEnd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool IsOpen() const { return m_fd >= 0; }
  // Reads until a frame ended (DLE ETX); false when none did within `timeout`.
  bool ReadFrame(std::chrono::milliseconds timeout) { return ReadUntilDle({0x03}, timeout) != 0; }
  // The marker of the next acknowledgement (DLE ACK or DLE NAK) read, skipping frames; 0 when
  // none came within `timeout`.
  std::uint8_t ReadAcknowledgement(std::chrono::milliseconds timeout) { return ReadUntilDle({0x06, 0x15}, timeout); }
  void Write(std::uint8_t byte) { ASSERT_EQ(::write(m_fd, &byte, 1), 1); }
  void Write(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  // Reads until a DLE (not itself doubled) is followed by one of `markers`; that marker, or 0
  // when none came within `timeout`.
  std::uint8_t ReadUntilDle(std::initializer_list<std::uint8_t> markers, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::uint8_t last = 0;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{m_fd, POLLIN, 0};
      std::uint8_t byte = 0;
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 || ::read(m_fd, &byte, 1) != 1) {
        return 0;
      }
      if (last == 0x10 && std::find(markers.begin(), markers.end(), byte) != markers.end()) return byte;
      last = last == 0x10 && byte == 0x10 ? 0 : byte;
    }
  }

  int m_fd;
};

class ProbelSerialP8 : public ProbelSerial {
 protected:
  void StartP8() {
    const std::string setup = "S," + std::to_string(kComPort) + ",38400,N81 !P8";
    m_router.levels = {{1, {1, 16, 1, 16}}};
    m_router.appParams = "OFFSET=1";
    m_router.setupText = setup;
    m_engine = std::make_unique<CProbelProtocol>(nullptr, [] { return true; });
    ASSERT_TRUE(m_engine->Initialize(setup));
    m_engine->SetRouterInterface(&m_router);
    ASSERT_TRUE(m_engine->IsStarted());
  }
};

// The engine waits for a frame on an idle line all the time: a change still goes out at once,
// not once that wait is over.
TEST_F(ProbelSerialP8, ChangesGoOutAtOnceWhileTheLineIsIdle) {
  ASSERT_NO_FATAL_FAILURE(StartP8());
  LineEnd controller((m_dir / "controller").string());
  ASSERT_TRUE(controller.IsOpen());
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(200ms);
    LxRtrNotifyData3 change{};
    change.lPhysLvlID = 1;
    change.eCriteria = rncLxOutputXPT;
    change.lOutput = 10;
    change.lInput = 2 + i;
    const auto told = std::chrono::steady_clock::now();
    m_engine->OnRouterPortNotify({change});
    ASSERT_TRUE(controller.ReadFrame(2s)) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - told, 250ms) << i;
  }
}

// Each frame the controller sends is answered by its checksum: DLE ACK when it holds, DLE NAK when
// it does not, when the line goes quiet inside the frame and when a DLE starts no frame.
TEST_F(ProbelSerialP8, FramesOnTheLineAreAnsweredByTheirChecksum) {
  ASSERT_NO_FATAL_FAILURE(StartP8());
  LineEnd controller((m_dir / "controller").string());
  ASSERT_TRUE(controller.IsOpen());
  const std::vector<std::uint8_t> interrogate = lx::swp::BuildP8Frame(std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x02});
  std::vector<std::uint8_t> badChecksum = interrogate;
  badChecksum[badChecksum.size() - 3] ^= 0x01;
  const std::vector<std::uint8_t> cutOff(interrogate.begin(), interrogate.end() - 3);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint8_t answer;
  };
  for (const Case& c : {Case{"a whole frame", interrogate, 0x06}, Case{"a wrong checksum", badChecksum, 0x15},
                        Case{"a DLE before neither STX, ACK nor NAK", {0x00, 0x10, 0x41}, 0x15},
                        Case{"a frame cut off", cutOff, 0x15}, Case{"a frame in one piece after noise",
                                                                    [&] {
                                                                      std::vector<std::uint8_t> b{0x00, 0x7F};
                                                                      b.insert(b.end(), interrogate.begin(),
                                                                               interrogate.end());
                                                                      return b;
                                                                    }(),
                                                                    0x06}}) {
    controller.Write(c.bytes);
    EXPECT_EQ(controller.ReadAcknowledgement(5s), c.answer) << c.what;
  }
}

// Bytes that never start a frame (no DLE) keep coming: the engine still stops.
TEST_F(ProbelSerialP8, AStreamWithoutFramesDoesNotHoldTheStop) {
  ASSERT_NO_FATAL_FAILURE(StartP8());
  LineEnd controller((m_dir / "controller").string());
  ASSERT_TRUE(controller.IsOpen());
  std::atomic<bool> writing{true};
  std::thread noise([&] {
    while (writing) {
      controller.Write(0x00);
      std::this_thread::sleep_for(2ms);
    }
  });
  std::this_thread::sleep_for(300ms);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    m_engine->Stop();
    stopped = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!stopped && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(stopped) << "the engine did not stop while the line carried bytes";
  writing = false;
  noise.join();
  stopper.join();
}

}  // namespace

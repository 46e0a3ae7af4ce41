// The ES-Bus engine on a serial line, the other end of a socat pseudo-terminal pair driven by a
// scripted ES-Bus master in a process of its own, with a router interface in memory: the
// start-up frame, acknowledgements and refusals at the line, a connect that becomes a take, a
// change told as an update frame, and a frame the master never acknowledges written three times.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "EsBusProtocol.h"
#include "FakeRouterInterface.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Service/ServingMark.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::esitf {
namespace {

using namespace std::chrono_literals;

constexpr int kComPort = 11;

class EsBusSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("esbus-serial." + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    std::string error;
    m_socat = lx::ChildProcess::Start(
        "/usr/bin/socat",
        {"pty,raw,echo=0,link=" + (m_dir / "interface").string(), "pty,raw,echo=0,link=" + (m_dir / "master").string()},
        &error);
    ASSERT_TRUE(m_socat) << error;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(std::filesystem::exists(m_dir / "interface") && std::filesystem::exists(m_dir / "master")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(m_dir / "master"));
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(kComPort), (m_dir / "interface").string()),
              ERROR_SUCCESS);
    m_engine = std::make_unique<CEsBusProtocol>(m_router, nullptr, nullptr, [this] { return m_active.load(); });
    // Matrix 1 (router 1), level 2: physical level 12 with 64 inputs and 32 outputs.
    m_engine->Adapter().Levels().SetEntries({{12, 1, 2, 1, 64, 1, 32}});
    m_engine->SetRouterInterface(&m_router);
  }
  void TearDown() override {
    if (m_engine) m_engine->Stop();
    m_engine.reset();
    if (m_socat) m_socat->Stop(SIGTERM);
    std::filesystem::remove_all(m_dir);
  }

  // Starts the master on its script and waits until its line is set up: the interface's start-up
  // frame written before then would be flushed unseen.
  std::unique_ptr<lx::ChildProcess> StartMaster(const std::string& script) {
    std::ofstream(m_dir / "script") << script;
    std::string error;
    auto master = lx::ChildProcess::Start(
        "/usr/bin/env", {"python3", LX_ESBUS_MASTER, (m_dir / "master").string(), (m_dir / "script").string()}, &error,
        (m_dir / "master.out").string());
    EXPECT_TRUE(master) << error;
    if (master) WaitForMasterLine("mark ready");
    return HasFatalFailure() ? nullptr : std::move(master);
  }
  std::vector<std::string> MasterLines() {
    std::ifstream in(m_dir / "master.out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits (at most 30 s, for a loaded host) until the master has printed the line.
  void WaitForMasterLine(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lines = MasterLines();
      if (std::find(lines.begin(), lines.end(), text) != lines.end()) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the master did not print " << text;
  }

  std::atomic<bool> m_active{true};
  lx::testing::TempRegistry m_registry;
  std::filesystem::path m_dir;
  std::unique_ptr<lx::ChildProcess> m_socat;
  FakeRouterInterface m_router;
  std::unique_ptr<CEsBusProtocol> m_engine;
};

TEST_F(EsBusSerial, FramesAreAcknowledgedAtTheLineAndConnectsBecomeTakesThatAreTold) {
  auto master = StartMaster(
      "until 4001 5000\n"
      "mark status\nsend 4001\nlisten 300\n"
      "mark checksum\nraw 02024001bc\nlisten 300\n"
      "mark connect\nsend 3f0747\nsend 42010200090005\nlisten 1500\n"
      "mark unknown level\nsend 42010300090005\nlisten 800\n");
  ASSERT_TRUE(master);
  ASSERT_TRUE(m_engine->Initialize("S," + std::to_string(kComPort) + ",38400,N81"));
  ASSERT_EQ(master->WaitFor(30s), 0);
  const std::vector<std::string> lines = MasterLines();
  std::ostringstream all;
  for (const auto& line : lines) all << line << "\n";
  SCOPED_TRACE(all.str());
  auto section = [&](const std::string& mark) {
    std::vector<std::string> out;
    auto at = std::find(lines.begin(), lines.end(), "mark " + mark);
    for (++at; at < lines.end() && at->rfind("mark ", 0) != 0; ++at) out.push_back(*at);
    return out;
  };
  const auto startUp = section("ready");
  ASSERT_FALSE(startUp.empty());
  EXPECT_EQ(startUp.front(), "frame 4001") << "the start-up status";
  // Accepted at the line; a status frame is no command of this interface, so it is answered
  // as an unknown keyword.
  EXPECT_EQ(section("status"), (std::vector<std::string>{"ack", "frame 29040502024001bd"}));
  EXPECT_EQ(section("checksum"), std::vector<std::string>{"nak"});
  const auto connect = section("connect");
  EXPECT_EQ(std::count(connect.begin(), connect.end(), "ack"), 2);
  EXPECT_EQ(std::count(connect.begin(), connect.end(), "frame 29fe0602033f074770"), 1)
      << "no pointers set for the subscription";
  EXPECT_EQ(connect.size(), 3u) << "the take made is not answered";
  ASSERT_EQ(m_router.Takes().size(), 1u);
  EXPECT_EQ(m_router.Takes()[0].lPhysLevelID, 12);
  EXPECT_EQ(m_router.Takes()[0].lSrcPort, 9);
  EXPECT_EQ(m_router.Takes()[0].lDstPort, 5);
  // A level that matrix 1 does not have is refused with an invalid-value error reply.
  const auto unknown = section("unknown level");
  EXPECT_NE(std::find(unknown.begin(), unknown.end(), "frame 29fe0a020742010300090005a5"), unknown.end());
}

TEST_F(EsBusSerial, ChangesAreToldAndAFrameNeverAcknowledgedIsWrittenThreeTimes) {
  auto master = StartMaster(
      "until 4001 5000\n"
      "send 604101\nsend 604202\nsend 60440005\nsend 3f0747\nuntil 2301470102 3000\n"
      "mark told\nlisten 1500\n"
      "mark deaf\ndeaf 1500\n");
  ASSERT_TRUE(master);
  m_router.Set([&] { m_router.crosspoints[{12, 5}] = 3; });
  ASSERT_TRUE(m_engine->Initialize("S," + std::to_string(kComPort) + ",38400,N81"));
  // Once subscribed (the master read the item), a take elsewhere changes destination 5.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (m_router.Registrations().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(m_router.Registrations().size(), 1u);
  EXPECT_EQ(m_router.Registrations()[0].lPhysLvlID, 12);
  EXPECT_EQ(m_router.Registrations()[0].eCriteria, rncLxOutputXPT);
  ASSERT_NO_FATAL_FAILURE(WaitForMasterLine("mark told"));
  LxRtrNotifyData3 change{};
  change.lPhysLvlID = 12;
  change.eCriteria = rncLxOutputXPT;
  change.lInput = 7;
  change.lOutput = 5;
  m_engine->OnRouterPortNotify({change});
  ASSERT_NO_FATAL_FAILURE(WaitForMasterLine("mark deaf"));
  change.lInput = 8;
  m_engine->OnRouterPortNotify({change});
  ASSERT_EQ(master->WaitFor(30s), 0);
  const std::vector<std::string> lines = MasterLines();
  std::ostringstream all;
  for (const auto& line : lines) all << line << "\n";
  SCOPED_TRACE(all.str());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "frame 230147010200050001000302"), lines.end()) << "the item read";
  auto told = std::find(lines.begin(), lines.end(), "mark told");
  auto deaf = std::find(lines.begin(), lines.end(), "mark deaf");
  ASSERT_NE(deaf, lines.end());
  EXPECT_EQ(std::count(told, deaf, std::string("frame 230147010200050001000702")), 1);
  EXPECT_EQ(std::count(deaf, lines.end(), std::string("frame 230147010200050001000802")), 3);
}

TEST_F(EsBusSerial, OnASharedLineAStandbyControllerAcknowledgesCommandsButLeavesThemToItsPartner) {
  m_active = false;
  auto master = StartMaster("until 4001 5000\nmark connect\nsend 42010200090005\nlisten 1000\n");
  ASSERT_TRUE(master);
  ASSERT_TRUE(m_engine->Initialize("S," + std::to_string(kComPort) + ",38400,N81,!485"));
  ASSERT_EQ(master->WaitFor(30s), 0);
  const std::vector<std::string> lines = MasterLines();
  const auto connect = std::find(lines.begin(), lines.end(), "mark connect");
  ASSERT_NE(connect, lines.end());
  EXPECT_EQ(std::vector<std::string>(connect + 1, lines.end()), std::vector<std::string>{"ack"});
  EXPECT_TRUE(m_router.Takes().empty());
}

// The process's mark lists the application while its engine serves: its router side given and
// its line open; a line that goes away from the host leaves it as one that cannot serve here, and
// the engine's stop takes it off.
TEST_F(EsBusSerial, TheApplicationIsMarkedServingWhileItsLineIsOpen) {
  const std::filesystem::path run = m_dir / "run";
  std::filesystem::create_directories(run);
  const auto marked = [&run](bool served) {
    const std::optional<lx::ServingMarkText> mark = lx::ReadServingMark(run.string(), "LxExItf");
    return mark && (served ? mark->appIds : mark->absent) == std::set<std::int32_t>({6});
  };
  {
    lx::ServedApplications served("LxExItf", run.string());
    m_engine = std::make_unique<CEsBusProtocol>(m_router, nullptr, nullptr, [this] { return m_active.load(); },
                                                &served, 6);
    m_engine->Adapter().Levels().SetEntries({{12, 1, 2, 1, 64, 1, 32}});
    EXPECT_FALSE(lx::ReadServingMark(run.string(), "LxExItf"));
    m_engine->SetRouterInterface(&m_router);
    EXPECT_FALSE(lx::ReadServingMark(run.string(), "LxExItf")) << "no line open yet";
    ASSERT_TRUE(m_engine->Initialize("S," + std::to_string(kComPort) + ",38400,N81"));
    EXPECT_TRUE(marked(true));
    m_socat->Stop(SIGTERM);  // the line goes, and its device with it
    m_socat.reset();
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return marked(false); }, 30s)) << "not told as a line the host lacks";
    m_engine->Stop();
    m_engine.reset();
  }
  EXPECT_FALSE(lx::ReadServingMark(run.string(), "LxExItf"));
}

// On a shared RS-485 line ("!485") only the active controller serves: a standby engine with its
// line open and its router side given is not listed, and is once its controller becomes active;
// on a line of its own an engine serves whatever the role.
TEST_F(EsBusSerial, OnASharedLineOnlyTheActiveControllerIsMarkedServing) {
  const std::filesystem::path run = m_dir / "run";
  std::filesystem::create_directories(run);
  const auto served = [&run] {
    const std::optional<lx::ServingMarkText> mark = lx::ReadServingMark(run.string(), "LxExItf");
    return mark && mark->appIds == std::set<std::int32_t>({6});
  };
  lx::ServedApplications applications("LxExItf", run.string());
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "a shared line" : "a line of its own");
    m_active = false;
    m_engine = std::make_unique<CEsBusProtocol>(m_router, nullptr, nullptr, [this] { return m_active.load(); },
                                                &applications, 6);
    m_engine->Adapter().Levels().SetEntries({{12, 1, 2, 1, 64, 1, 32}});
    m_engine->SetRouterInterface(&m_router);
    ASSERT_TRUE(m_engine->Initialize("S," + std::to_string(kComPort) + ",38400,N81" + (shared ? ",!485" : "")));
    for (const bool active : {false, true, false}) {
      m_active = active;
      applications.Look();  // what the controller-state service's role listener does
      EXPECT_EQ(served(), !shared || active) << (active ? "active" : "standby");
    }
    m_engine->Stop();
    m_engine.reset();
  }
}

// A line that fails to open and one the host does not have are each told once, in any order:
// the first told of them does not silence the other; the failure with its reason. Either is a
// line that is not there for its peer, from the first try.
TEST(EsBusSerialLine, AMissingLineAndOneThatFailsToOpenAreEachToldOnceAndAbsent) {
  lx::testing::TempInstallRoots roots;
  std::filesystem::create_directories(roots.UserLocalRoot());
  const std::filesystem::path device = roots.UserLocalRoot() / "line";
  ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                .WriteString("COM" + std::to_string(kComPort), device.string()),
            ERROR_SUCCESS);
  CLogFileManager2 log;
  ASSERT_EQ(log.OpenLog(CModuleVersionInfo(), "ES-Bus", (roots.UserLocalRoot() / "esbus.log").string(), llmLxWarnings),
            sLxSuccess);
  CEsBusSerialTransport transport(&log);
  // A folder in the device's place is there but does not open as a line.
  std::filesystem::create_directory(device);
  ASSERT_TRUE(transport.Configure("S," + std::to_string(kComPort) + ",38400,N81"));
  lx::esbus::Frame frame{};
  for (const bool there : {true, false, true, false}) {
    SCOPED_TRACE(there ? "a folder in the device's place" : "no device");
    if (there) {
      std::filesystem::create_directory(device);
    } else {
      std::filesystem::remove(device);
    }
    transport.Receive(frame);
    EXPECT_TRUE(transport.IsAbsent());
  }
  log.FlushLogFile();
  const std::string text = lx::testing::TempInstallRoots::ReadFile(log.GetFileName());
  const auto count = [&](const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  };
  const std::string port = "omm port " + std::to_string(kComPort);
  EXPECT_EQ(count("Failed to open c" + port + ": "), 1u) << text;
  EXPECT_NE(text.find("Failed to open c" + port + ": cannot open " + device.string() + ": "), std::string::npos) << text;
  EXPECT_EQ(count("C" + port + " (" + device.string() + ") is not configured on this host"), 1u) << text;
}

}  // namespace
}  // namespace lx::esitf

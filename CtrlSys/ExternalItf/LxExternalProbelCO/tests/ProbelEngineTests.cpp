// The engine over a real TCP connection, the test playing the outside controller, with a router
// interface in memory: connects become takes and are answered as the router answered, queries,
// dumps, protects, changes, the line's acknowledgements and the transport's admission.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "FakeRouterInterface.h"
#include "ProbelProtocol.h"
#include "ProbelServing.h"
#include "ProbelTransport.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SwpProtocol/SwpFraming.h"
#include "Utilities/SwpProtocol/SwpMessages.h"

namespace {

using namespace lx::swp;
using namespace std::chrono_literals;

enum class Framing { kP8, kP2 };

// The outside controller: one TCP connection, its messages cut by the same reassembly rules.
class Controller {
 public:
  // `receiveBuffer` (bytes, else the system's): a small one makes a controller that stops
  // reading fill the interface's send bound soon.
  explicit Controller(std::uint16_t port, int receiveBuffer = 0, Framing framing = Framing::kP8)
      : m_fd(::socket(AF_INET, SOCK_STREAM, 0)), m_framing(framing) {
    if (receiveBuffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Controller() { ::close(m_fd); }
  bool Connected() const { return m_connected; }

  void Send(const Bytes& bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }
  // A request (command and data) framed as a controller frames it.
  void Request(const Bytes& message) { Send(BuildP8Frame(message)); }

  // Reads at most about this many bytes a second from now on, as a controller busy with what it
  // reads does.
  void Pace(std::size_t bytesPerSecond) { m_bytesPerSecond = bytesPerSecond; }
  // The bytes read so far.
  std::size_t BytesRead() const { return m_bytesRead; }
  // What the system may hold for it unread: the size of its receive buffer.
  std::size_t ReceiveBuffer() const {
    int size = 0;
    socklen_t length = sizeof size;
    return ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? static_cast<std::size_t>(size) : 0;
  }

  // The next message or acknowledgement, waiting at most `timeout`.
  std::optional<Bytes> Next(std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_found.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{m_fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      std::uint8_t block[512];
      const ssize_t n = ::recv(m_fd, block, sizeof block, 0);
      if (n <= 0) {
        m_closed = true;
        return std::nullopt;
      }
      const std::span<const std::uint8_t> bytes(block, static_cast<std::size_t>(n));
      m_bytesRead += bytes.size();
      const auto found = [this](Bytes m) { m_found.push_back(std::move(m)); };
      if (m_framing == Framing::kP8) {
        m_p8.Feed(bytes, found);
      } else {
        m_p2.Feed(bytes, found);
      }
      if (m_bytesPerSecond > 0) std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / m_bytesPerSecond));
    }
    Bytes next = std::move(m_found.front());
    m_found.pop_front();
    return next;
  }
  // The next message that is not an acknowledgement.
  std::optional<Bytes> NextMessage(std::chrono::milliseconds timeout = 3000ms) {
    for (;;) {
      std::optional<Bytes> next = Next(timeout);
      if (!next || !IsP8Acknowledgement(*next)) return next;
    }
  }
  bool Closed() {
    Next(2000ms);
    return m_closed;
  }

 private:
  int m_fd;
  const Framing m_framing;
  bool m_connected = false;
  bool m_closed = false;
  std::size_t m_bytesPerSecond = 0;
  std::size_t m_bytesRead = 0;
  P8StreamReassembler m_p8;
  P2StreamReassembler m_p2;
  std::deque<Bytes> m_found;
};

std::uint32_t Word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint32_t>(high) << 8 | low; }

// The payload a frame of `message` carries (count and checksum appended).
Bytes Payload(const Bytes& message) {
  Bytes payload;
  P8StreamReassembler().Feed(BuildP8Frame(message), [&](Bytes p) { payload = std::move(p); });
  return payload;
}

// The entries of a /proc folder of this process (its threads, its descriptors).
std::size_t Entries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// Waits (at most 5 s) until this process has `threads` threads and `descriptors` descriptors.
bool Settles(std::size_t threads, std::size_t descriptors) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Entries("/proc/self/task") != threads || Entries("/proc/self/fd") != descriptors) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The applications the serving mark in `run` lists (written by this test process as the
// program's); nothing without a mark.
std::optional<std::set<std::int32_t>> MarkedApplications(const std::filesystem::path& run) {
  const std::optional<lx::ServingMarkText> mark = lx::ReadServingMark(run.string(), "LxExternalProbelCO");
  if (!mark) return std::nullopt;
  return mark->appIds;
}

class ProbelEngine : public ::testing::Test {
 protected:
  void Configure(const std::string& parameters, const std::string& setup) {
    m_router.levels = {{1, {1, 16, 1, 16}}, {2, {1, 32, 1, 32}}, {3, {1, 100, 1, 100}}, {17, {1, 2000, 1, 2000}}};
    m_router.appParams = parameters;
    m_router.setupText = setup;
  }
  void Start(const std::string& parameters, const std::string& setup = "E,127.0.0.1:0 !P8",
             CLogFileManager2* log = nullptr) {
    Configure(parameters, setup);
    m_engine = std::make_unique<CProbelProtocol>(log, [this] { return m_active.load(); });
    ASSERT_TRUE(m_engine->Initialize(setup));
    m_engine->SetRouterInterface(&m_router);
    ASSERT_TRUE(m_engine->IsStarted());
    m_port = m_engine->GetTransport().ListeningPort();
    ASSERT_NE(m_port, 0);
  }
  // A log file for the engine, written from System Events on.
  void OpenLog() {
    m_logPath = std::filesystem::temp_directory_path() / ("lxprobelengine." + std::to_string(::getpid()) + ".log");
    m_log = std::make_unique<CLogFileManager2>();
    ASSERT_EQ(m_log->OpenLog(CModuleVersionInfo(), "PROBEL", m_logPath.string(), llmLxSystemEvents), sLxSuccess);
  }
  // Started with a log file of the engine's.
  void StartLogged(const std::string& parameters, const std::string& setup = "E,127.0.0.1:0 !P8") {
    ASSERT_NO_FATAL_FAILURE(OpenLog());
    Start(parameters, setup, m_log.get());
  }
  // The lines of the log so far that hold `text`.
  std::vector<std::string> LogLines(const std::string& text) {
    m_log->FlushLogFile();
    std::ifstream file(m_logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  void TearDown() override {
    if (m_engine) m_engine->Stop();
    m_engine.reset();
    if (m_log) std::filesystem::remove(m_logPath);
  }

  FakeRouterInterface m_router;
  std::atomic<bool> m_active{true};
  std::filesystem::path m_logPath;
  std::unique_ptr<CLogFileManager2> m_log;  // outlives the engine
  std::unique_ptr<CProbelProtocol> m_engine;
  std::uint16_t m_port = 0;
};

// A controller that sends faster than its messages are served is held back by TCP once the
// queue is full, and read on once half of it is done: none of its messages is lost.
TEST(ProbelTransport, AFullQueueHoldsTheControllerBackInsteadOfDroppingItsMessages) {
  CProbelTransport transport(nullptr);
  transport.SetP8Mode(true);
  ASSERT_TRUE(transport.Initialize("E,127.0.0.1:0 !P8"));
  Controller controller(transport.ListeningPort());
  ASSERT_TRUE(controller.Connected());
  constexpr std::size_t kSent = 3 * CProbelTransport::kQueueCapacity;
  for (std::size_t i = 0; i < kSent; ++i) {
    controller.Request({0x01, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
  }
  for (int i = 0; i < 500 && !transport.ReadingHeld(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(transport.ReadingHeld()) << "the queue never filled";
  std::size_t received = 0;
  ProbelMessage message;
  while (received < kSent && transport.ReceiveP8(message, 2000)) {
    EXPECT_EQ(message.bytes.at(3), static_cast<std::uint8_t>(received)) << "in the order sent";
    ++received;
  }
  EXPECT_EQ(received, kSent);
  EXPECT_EQ(transport.DroppedMessages(), 0u);
  EXPECT_FALSE(transport.ReadingHeld());
}

TEST_F(ProbelEngine, AConnectTakesOnItsLevelAndIsAnsweredConnected) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  Controller controller(m_port);
  ASSERT_TRUE(controller.Connected());
  controller.Request({kP8Connect, 0x01, 0x00, 0x04, 0x02});  // level 1 -> ID 2, dst 4, src 2
  EXPECT_EQ(controller.Next(), P8Acknowledgement(true));
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Connected, 0x01, 0x00, 0x04, 0x02}));
  ASSERT_EQ(m_router.Takes().size(), 1u);
  EXPECT_EQ(m_router.Takes()[0].lPhysLevelID, 2);
  EXPECT_EQ(m_router.Takes()[0].lSrcPort, 3);
  EXPECT_EQ(m_router.Takes()[0].lDstPort, 5);
  // The crosspoint reads back through an interrogate, and the extended form stays extended.
  controller.Request({kP8Interrogate, 0x01, 0x00, 0x04});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x01, 0x00, 0x04, 0x02}));
  controller.Request({kP8Connect | kP8Extended, 0x00, 0x10, 0x05, 0xDC, 0x04, 0x4C});  // level 16 -> ID 17
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Connected | kP8Extended, 0x00, 0x10, 0x05, 0xDC, 0x04, 0x4C, 0x00}));
}

TEST_F(ProbelEngine, ARefusedTakeIsNeverAnsweredConnected) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  m_router.Set([&] { m_router.takeAnswer = sLxDstLocked; });
  Controller controller(m_port);
  controller.Request({kP8Connect, 0x00, 0x00, 0x04, 0x02});
  controller.Request({kP8Interrogate, 0x00, 0x00, 0x04});
  // The first message after the refused connect is the interrogate's tally: no source yet.
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x00, 0x07, 0x04, 0x7F}));
  EXPECT_EQ(m_router.Takes().size(), 1u);
}

TEST_F(ProbelEngine, BadChecksumsAreRefusedAndSplitOrJoinedFramesAreServedOnce) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  Controller controller(m_port);
  Bytes bad = BuildP8Frame(Bytes{kP8Connect, 0x00, 0x00, 0x04, 0x02});
  bad[bad.size() - 3] ^= 0x01;
  controller.Send(bad);
  EXPECT_EQ(controller.Next(), P8Acknowledgement(false));
  // Two requests in one segment, then one request cut in the middle of a DLE pair.
  Bytes joined = BuildP8Frame(Bytes{kP8Interrogate, 0x00, 0x00, 0x01});
  const Bytes second = BuildP8Frame(Bytes{kP8Interrogate, 0x00, 0x00, 0x02});
  joined.insert(joined.end(), second.begin(), second.end());
  controller.Send(joined);
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x00, 0x07, 0x01, 0x7F}));
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x00, 0x07, 0x02, 0x7F}));
  const Bytes dle = BuildP8Frame(Bytes{kP8Interrogate, 0x00, 0x00, 0x10});  // destination 16: a doubled DLE
  const auto cut = std::find(dle.begin() + 2, dle.end(), kDle) + 1;
  controller.Send(Bytes(dle.begin(), cut));
  controller.Send(Bytes(cut, dle.end()));
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x00, 0x07, 0x10, 0x7F}));
  EXPECT_TRUE(m_router.Takes().empty());
}

TEST_F(ProbelEngine, ConnectsActOnlyOnTheLevelsTheInterfaceIsGiven) {
  ASSERT_NO_FATAL_FAILURE(Start("LS={2}"));
  Controller controller(m_port);
  controller.Request({kP8Connect, 0x00, 0x00, 0x04, 0x02});  // ID 1: not given
  controller.Request({kP8ProtectConnect, 0x00, 0x00, 0x04, 0x05});
  controller.Request({kP8Connect, 0x01, 0x00, 0x04, 0x02});  // ID 2
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Connected, 0x01, 0x00, 0x04, 0x02}));
  ASSERT_EQ(m_router.Takes().size(), 1u);
  EXPECT_EQ(m_router.Takes()[0].lPhysLevelID, 2);
  EXPECT_TRUE(m_router.Locks().empty());
  // Only the given level is registered for changes.
  for (const auto& request : m_router.Registrations()) EXPECT_EQ(request.lPhysLvlID, 2);
}

TEST_F(ProbelEngine, AProtectIsMadeAsTheDeviceThatAsksAndTakesGoOnAsTheConfiguredUser) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  Controller controller(m_port);
  controller.Request({kP8ProtectConnect, 0x00, 0x12, 0x05, 0x03});  // dst 133, device 259
  EXPECT_EQ(controller.NextMessage(), Payload({kP8ProtectConnected, 0x00, 0x01, 0x12, 0x05, 0x03}));
  ASSERT_EQ(m_router.Locks().size(), 1u);
  EXPECT_EQ(m_router.Locks()[0].userId, 259);
  EXPECT_EQ(m_router.Locks()[0].entry.eOperation, lprLxLock);
  EXPECT_EQ(m_router.Locks()[0].entry.sPort, 134);
  EXPECT_EQ(m_router.UserId(), 0);
  // A refused release says the destination is still protected.
  m_router.Set([&] { m_router.lprAnswer = sLxFailed; });
  controller.Request({kP8ProtectDisconnect | kP8Extended, 0x00, 0x00, 0x00, 0x05, 0x00, 0x09});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8ProtectDisconnected | kP8Extended, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00, 0x09}));
  // A protecting user beyond the plain form is told in the extended form.
  m_router.Set([&] { m_router.lprState = LxLPR{lprLxProtect, 2000}; });
  controller.Request({kP8ProtectInterrogate, 0x12, 0x00, 0x05});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8ProtectTally | kP8Extended, 0x01, 0x02, 0x01, 0x00, 0x05, 0x07, 0xD0}));
  // A destination past what a lock record carries (40001) is refused and never wrapped onto
  // another port, nor told protected.
  m_router.Set([&] { m_router.lprAnswer = sLxSuccess; });
  const std::size_t locks = m_router.Locks().size();
  controller.Request({kP8ProtectConnect | kP8Extended, 0x00, 0x10, 0x9C, 0x40, 0x00, 0x09});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8ProtectConnected | kP8Extended, 0x00, 0x10, 0x00, 0x9C, 0x40, 0x00, 0x09}));
  EXPECT_EQ(m_router.Locks().size(), locks);
  controller.Request({kP8ProtectInterrogate | kP8Extended, 0x00, 0x10, 0x9C, 0x40});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8ProtectTally | kP8Extended, 0x00, 0x10, 0x00, 0x9C, 0x40, 0x00, 0x00}));
}

TEST_F(ProbelEngine, ATallyDumpCoversTheLevelInBlocksOfSixtyFour) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=0"));
  m_router.Set([&] { m_router.crosspoints[{3, 1}] = 9; });
  m_router.Set([&] { m_router.crosspoints[{3, 100}] = 4; });
  Controller controller(m_port);
  controller.Request({kP8TallyDumpRequest, 0x03});
  const auto first = controller.NextMessage();
  const auto second = controller.NextMessage();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)[0], kP8TallyDumpWord);
  EXPECT_EQ((*first)[2], 64);
  EXPECT_EQ(Word((*first)[3], (*first)[4]), 1);
  EXPECT_EQ(Word((*first)[5], (*first)[6]), 9);
  EXPECT_EQ((*second)[2], 36);
  EXPECT_EQ(Word((*second)[3], (*second)[4]), 65);
  EXPECT_EQ(Word((*second)[5 + 2 * 35], (*second)[6 + 2 * 35]), 4);
}

// The process's mark lists each application whose engine serves (started on its router side and
// listening): an engine not yet started is not listed, a stopped one leaves the list, and a
// process without engines has no mark.
TEST_F(ProbelEngine, TheProcessMarksEachApplicationWhoseEngineServes) {
  const std::string setup = "E,127.0.0.1:0 !P8";
  Configure("OFFSET=1", setup);
  const std::filesystem::path run = std::filesystem::temp_directory_path() / ("lxprobelrun." + std::to_string(::getpid()));
  std::filesystem::create_directories(run);
  const auto marked = [&run] { return MarkedApplications(run); };
  using Ids = std::set<std::int32_t>;
  {
    ProbelServingEngines serving(run.string());
    const auto engine = [&](std::int32_t appId, bool started) {
      auto made = std::make_unique<CProbelProtocol>(nullptr, [this] { return m_active.load(); }, &serving, appId);
      EXPECT_TRUE(made->Initialize(setup));
      if (started) made->SetRouterInterface(&m_router);
      return made;
    };
    std::unique_ptr<CProbelProtocol> first = engine(3, true);
    EXPECT_EQ(marked(), Ids({3}));
    std::unique_ptr<CProbelProtocol> second = engine(8, false);
    EXPECT_EQ(marked(), Ids({3})) << "an engine not started yet serves no one";
    second->SetRouterInterface(&m_router);
    EXPECT_EQ(marked(), Ids({3, 8}));
    second.reset();
    EXPECT_EQ(marked(), Ids({3}));
    first->Stop();
    EXPECT_FALSE(marked());
    first.reset();
    EXPECT_FALSE(marked());
  }
  std::filesystem::remove_all(run);
}

// The role as this host's controller-state service gives it, changed after the start: the mark
// follows each change as it comes, with no other event to carry it (root only: the service needs
// a network namespace of its own).
TEST_F(ProbelEngine, TheMarkFollowsEveryChangeOfRoleAfterTheStart) {
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("lxprobelrole." + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "run");
  {
    lx::testing::SingleControllerService service(root / "ctrlstate", LX_CTRLSTATE_SERVICE_PROGRAM);
    ASSERT_TRUE(service.Started());
    const std::string setup = "E,127.0.0.1:0 !P8";
    Configure("OFFSET=1", setup);
    ProbelServingEngines serving((root / "run").string());
    CProbelProtocol engine(nullptr, {}, &serving, 4);
    ASSERT_TRUE(engine.Initialize(setup));
    engine.SetRouterInterface(&m_router);
    const auto marked = [&root] { return MarkedApplications(root / "run") == std::set<std::int32_t>({4}); };
    const std::filesystem::path master = root / "ctrlstate" / "flags" / "LxMasterCO";
    constexpr auto kRoleLimit = 30s;  // the service decides its role over several rounds
    EXPECT_TRUE(lx::testing::WaitUntil(marked, kRoleLimit)) << "never marked while active";
    std::filesystem::remove(master);  // its master stops: the controller goes standby
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return !marked(); }, kRoleLimit)) << "still marked on standby";
    std::ofstream(master) << "running\n";
    EXPECT_TRUE(lx::testing::WaitUntil(marked, kRoleLimit)) << "not marked again once active";
    engine.Stop();
  }
  std::filesystem::remove_all(root);
}

TEST_F(ProbelEngine, EveryChangeOfARegisteredLevelIsToldAndAStandbyControllerServesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  Controller controller(m_port);
  controller.Request({kP8DCStatusRequest, 0x00});  // served: the connection is up
  EXPECT_EQ(controller.NextMessage(), Payload({kP8DCStatusResponse, 0x01, 0x01}));
  LxRtrNotifyData3 change{};
  change.lPhysLvlID = 3;
  change.eCriteria = rncLxOutputXPT;
  change.lOutput = 10;
  change.lInput = 7;
  m_engine->OnRouterPortNotify({change});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Connected, 0x02, 0x00, 0x09, 0x06}));
  change.lPhysLvlID = 17;
  m_engine->OnRouterPortNotify({change});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Connected | kP8Extended, 0x00, 0x10, 0x00, 0x09, 0x00, 0x06, 0x00}));

  m_active = false;
  controller.Request({kP8Connect, 0x00, 0x00, 0x04, 0x02});
  EXPECT_EQ(controller.Next(), P8Acknowledgement(true));  // read and acknowledged, then dropped
  EXPECT_FALSE(controller.Next(500ms));
  EXPECT_TRUE(m_router.Takes().empty());
}

// A controller that stops reading through a burst of changes is not sent what its connection no
// longer takes; once it reads again it is told the state each destination is left in, and the log
// says so once as it begins and once as it ends, not a line per message.
TEST_F(ProbelEngine, AControllerThatReadsSlowlyEndsUpToldTheStateOfEveryDestination) {
  ASSERT_NO_FATAL_FAILURE(StartLogged("OFFSET=1"));
  Controller controller(m_port, 4096);
  controller.Request({kP8DCStatusRequest, 0x00});  // served: the connection is up
  ASSERT_EQ(controller.NextMessage(), Payload({kP8DCStatusResponse, 0x01, 0x01}));

  // Rounds of changes on the 32 outputs of level 2, the controller reading none of them: far
  // more than its connection holds. Output d is left on input (d + last round) % 32 + 1.
  constexpr int kOutputs = 32;
  constexpr int kRounds = 20000;
  std::map<int, int> left;  // output -> input, as the last round leaves them
  for (int round = 0; round < kRounds; ++round) {
    std::vector<LxRtrNotifyData3> changes;
    for (int output = 1; output <= kOutputs; ++output) {
      LxRtrNotifyData3 change{};
      change.lPhysLvlID = 2;
      change.eCriteria = rncLxOutputXPT;
      change.lOutput = output;
      change.lInput = (output + round) % kOutputs + 1;
      changes.push_back(change);
      left[output] = change.lInput;
    }
    m_engine->OnRouterPortNotify(changes);
  }

  std::map<int, int> shown;  // what the controller ends up showing, in its numbers
  while (const std::optional<Bytes> message = controller.NextMessage(1500ms)) {
    if (message->size() >= 5 && (*message)[0] == kP8Connected) shown[(*message)[3]] = (*message)[4];
  }
  for (int output = 1; output <= kOutputs; ++output) {
    EXPECT_EQ(shown[output - 1], left[output] - 1) << "output " << output;
  }
  EXPECT_GT(m_engine->GetTransport().RefusedSends(), 0u) << "the controller never fell behind";
  EXPECT_EQ(m_engine->GetTransport().WaitingStates(), 0u);

  EXPECT_EQ(LogLines("does not read what it is sent").size(), 1u);
  EXPECT_EQ(LogLines("reads again:").size(), 1u);
  EXPECT_EQ(LogLines("Failed sending").size(), 0u);
}

// The two protocols as a controller on TCP speaks them. Level 2 (32 outputs) is SW-P-08's level
// 1 and SW-P-02's only level; a Probel number is the port less one.
struct Protocol {
  const char* name;
  const char* setup;
  const char* parameters;
  Framing framing;
  // A request that is answered at once, and whether a message is its answer.
  Bytes (*request)();
  bool (*answers)(const Bytes& message);
  // The destination and source a tally or connected message tells, else nothing.
  std::optional<std::pair<int, int>> (*told)(const Bytes& message);
};

void PrintTo(const Protocol& protocol, std::ostream* out) { *out << protocol.name; }

Bytes P2Interrogate(std::uint8_t destination) {
  Bytes message{kP2Start, kP2Interrogate, 0x00, destination, 0x00};
  message[4] = P2Checksum(message, 4);
  return message;
}

const Protocol kSwP08{
    "SwP08", "E,127.0.0.1:0 !P8", "OFFSET=1", Framing::kP8,
    [] { return BuildP8Frame(Bytes{kP8TallyDumpRequest, 0x01}); },
    [](const Bytes& message) { return message.at(0) == kP8TallyDumpWord; },
    [](const Bytes& message) -> std::optional<std::pair<int, int>> {
      if (message.size() < 5 || (message[0] != kP8Tally && message[0] != kP8Connected) || message[1] != 0x01) {
        return std::nullopt;
      }
      return std::pair<int, int>{message[3], message[4]};
    }};
const Protocol kSwP02{
    "SwP02", "E,127.0.0.1:0", "OFFSET=1 LS={2}", Framing::kP2, [] { return P2Interrogate(0); },
    [](const Bytes& message) { return message.size() == 6 && message[1] == kP2Tally; },
    [](const Bytes& message) -> std::optional<std::pair<int, int>> {
      if (message.size() != 6 || (message[1] != kP2Tally && message[1] != kP2Connected)) return std::nullopt;
      return std::pair<int, int>{message[3], message[4]};
    }};

// A controller that falls behind, on either protocol: what it is owed, and what one connecting
// after it is.
class ProbelEngineBehindController : public ProbelEngine, public ::testing::WithParamInterface<Protocol> {
 protected:
  static constexpr int kOutputs = 32;
  using Crosspoints = std::map<int, int>;  // Probel destination -> source

  void StartProtocol() { StartLogged(GetParam().parameters, GetParam().setup); }
  // A controller that asked and was answered, so that the interface serves it.
  std::unique_ptr<Controller> Served() {
    auto controller = std::make_unique<Controller>(m_port, 0, GetParam().framing);
    controller->Send(GetParam().request());
    const std::optional<Bytes> answer = controller->NextMessage();
    EXPECT_TRUE(answer && GetParam().answers(*answer)) << "not served";
    return controller;
  }
  // Each (output, input) of level 2 is made on the router and told as a change; what it leaves,
  // in Probel numbers.
  Crosspoints Change(const std::vector<std::pair<int, int>>& made) {
    std::vector<LxRtrNotifyData3> changes;
    Crosspoints told;
    for (const std::pair<int, int>& crosspoint : made) {
      const int output = crosspoint.first;
      const int input = crosspoint.second;
      m_router.Set([&] { m_router.crosspoints[{2, output}] = input; });
      LxRtrNotifyData3 change{};
      change.lPhysLvlID = 2;
      change.eCriteria = rncLxOutputXPT;
      change.lOutput = output;
      change.lInput = input;
      changes.push_back(change);
      told[output - 1] = input - 1;
    }
    m_engine->OnRouterPortNotify(changes);
    return told;
  }
  // Every output changed to an input of 1 to 16, round after round, the controller reading none,
  // until a state waits for it, then many rounds more; a last round puts each output on an input
  // of 17 to 32, which no round before used. What it leaves. The rounds come no faster than the
  // connection hands them to the system, as a router's changes do, until one waits.
  Crosspoints Burst() {
    const auto round = [&](int number, int firstInput) {
      std::vector<std::pair<int, int>> made;
      for (int output = 1; output <= kOutputs; ++output) made.emplace_back(output, (output + number) % 16 + firstInput);
      return Change(made);
    };
    int number = 0;
    for (; number < 100000 && m_engine->GetTransport().WaitingStates() == 0; ++number) {
      round(number, 1);
      std::this_thread::sleep_for(200us);
    }
    EXPECT_GT(m_engine->GetTransport().WaitingStates(), 0u) << "the controller never fell behind";
    for (const int end = number + 2000; number < end; ++number) round(number, 1);
    return round(number, 17);
  }
  // Reads until the controller shows `expected` or `limit` passed: whether it shows it, what it
  // shows in *shown, every message read added to `read`.
  bool ShowsWithin(Controller& controller, const Crosspoints& expected, std::chrono::milliseconds limit,
                   std::vector<Bytes>* read, Crosspoints* shownOut) {
    Crosspoints& shown = *shownOut;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (shown != expected) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      const std::optional<Bytes> message =
          controller.NextMessage(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
      if (!message) break;
      read->push_back(*message);
      if (const auto crosspoint = GetParam().told(*message)) shown[crosspoint->first] = crosspoint->second;
    }
    return shown == expected;
  }
};

// A controller that stops reading through a burst of changes and then reads again, at a pace a
// busy controller keeps, shows the present within a second: behind it waits at most one state of
// each destination, not the burst. What it reads before the present, besides what its own
// receive buffer held, is little: a controller reading 200 KB a second reads it in well under a
// second (counted in bytes, so that a fast reader sees it too). What it asked for meanwhile is
// answered, and nothing older comes after the present.
TEST_P(ProbelEngineBehindController, AControllerThatReadsAgainAfterABurstIsRightWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(StartProtocol());
  const std::unique_ptr<Controller> controller = Served();
  const Crosspoints left = Burst();
  controller->Send(GetParam().request());
  std::this_thread::sleep_for(300ms);  // asked, and still not reading
  // A pace at which the burst's whole backlog (megabytes) would take seconds, while what a
  // connection may keep before the present (its bounds and the system's buffers) takes a small
  // part of the second, also in a slow build on a loaded host.
  controller->Pace(2 * 1024 * 1024);
  const std::size_t readBefore = controller->BytesRead();
  std::vector<Bytes> read;
  Crosspoints shown;
  ASSERT_TRUE(ShowsWithin(*controller, left, 1000ms, &read, &shown))
      << "not right within a second of reading again: shows " << testing::PrintToString(shown) << ", not "
      << testing::PrintToString(left);
  constexpr std::size_t kKeptBeforeThePresent = 128 * 1024;  // 0.65 s at 200 KB/s
  EXPECT_LE(controller->BytesRead() - readBefore, controller->ReceiveBuffer() + kKeptBeforeThePresent)
      << "what the connection kept before the present, beyond the controller's receive buffer";
  Crosspoints after;
  while (const std::optional<Bytes> message = controller->NextMessage(1000ms)) {
    read.push_back(*message);
    if (const auto crosspoint = GetParam().told(*message)) after[crosspoint->first] = crosspoint->second;
  }
  for (const auto& [destination, source] : after) {
    EXPECT_EQ(source, left.at(destination)) << "destination " << destination << ": older than the present";
  }
  EXPECT_EQ(std::count_if(read.begin(), read.end(), GetParam().answers), 1) << "the request made while behind";
  EXPECT_EQ(m_engine->GetTransport().WaitingStates(), 0u);
}

// A controller that connects after one that did not read and went away is owed nothing of the
// one before: every change after it connects reaches it at once, and nothing else.
TEST_P(ProbelEngineBehindController, AControllerAfterOneThatDidNotReadHearsEveryChangeWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(StartProtocol());
  std::unique_ptr<Controller> slow = Served();
  Burst();
  slow.reset();
  Controller controller(m_port, 0, GetParam().framing);
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return LogLines("response handler created").size() == 2; }, 5s));
  // One take on each destination, each told once it is made.
  std::vector<std::pair<int, int>> expected;
  for (int output = 1; output <= kOutputs; ++output) {
    const int input = kOutputs + 1 - output;
    Change({{output, input}});
    expected.emplace_back(output - 1, input - 1);
  }
  std::vector<std::pair<int, int>> heard;
  std::vector<Bytes> read;
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (heard.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Bytes> message = controller.NextMessage(100ms);
    if (!message) continue;
    read.push_back(*message);
    if (const auto crosspoint = GetParam().told(*message)) heard.push_back(*crosspoint);
  }
  EXPECT_EQ(heard, expected) << "within a second, in the order made";
  EXPECT_FALSE(controller.NextMessage(300ms)) << "nothing the controller before was owed";
  EXPECT_EQ(read.size(), heard.size());
}

INSTANTIATE_TEST_SUITE_P(Protocols, ProbelEngineBehindController, ::testing::Values(kSwP08, kSwP02),
                         [](const ::testing::TestParamInfo<Protocol>& info) { return std::string(info.param.name); });

// A controller closing its connection in order is part of normal work: an event, not a warning.
TEST_F(ProbelEngine, AControllersOrderlyCloseIsLoggedAsAnEventNotAWarning) {
  ASSERT_NO_FATAL_FAILURE(StartLogged("OFFSET=1"));
  {
    Controller controller(m_port);
    controller.Request({kP8DCStatusRequest, 0x00});
    ASSERT_EQ(controller.NextMessage(), Payload({kP8DCStatusResponse, 0x01, 0x01}));
  }
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return !LogLines("closed gracefully").empty(); }, 5s));
  const std::vector<std::string> closed = LogLines("closed gracefully");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_NE(closed[0].find("System Events"), std::string::npos) << closed[0];
  for (const std::string& line : LogLines("Warnings")) EXPECT_EQ(line.find("Async Thread"), std::string::npos) << line;
}

// Tallies the distributor would not register could never be told: the start fails instead.
TEST_F(ProbelEngine, ARefusedChangeRegistrationFailsTheStart) {
  m_router.levels = {{1, {1, 16, 1, 16}}};
  m_router.registerAnswer = sLxNotActive;
  m_engine = std::make_unique<CProbelProtocol>(nullptr, [] { return true; });
  ASSERT_TRUE(m_engine->Initialize("E,127.0.0.1:0 !P8"));
  m_engine->SetRouterInterface(&m_router);
  EXPECT_FALSE(m_engine->IsStarted());
}

TEST_F(ProbelEngine, OnlyTheAllowedAddressIsServed) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1", "E,10.0.0.5:0 !P8"));
  Controller stranger(m_port);
  ASSERT_TRUE(stranger.Connected());
  EXPECT_TRUE(stranger.Closed());
}

// A controller that connects again leaves its earlier connections half-open (never closed from
// its side): only the newest is served, the others are closed, and none keeps a thread or a
// descriptor of the interface.
TEST_F(ProbelEngine, TenHalfOpenConnectionsLeaveNoThreadOrDescriptorBehind) {
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  const std::size_t threads = Entries("/proc/self/task");
  const std::size_t descriptors = Entries("/proc/self/fd");
  std::vector<std::unique_ptr<Controller>> peers;
  for (int i = 0; i < 10; ++i) {
    peers.push_back(std::make_unique<Controller>(m_port));
    peers.back()->Request({kP8DCStatusRequest, 0x00});
    ASSERT_EQ(peers.back()->NextMessage(), Payload({kP8DCStatusResponse, 0x01, 0x01})) << i;
  }
  // The ten ends of this test and the one connection served, on the listener's loop: no thread
  // of its own.
  EXPECT_TRUE(Settles(threads, descriptors + 10 + 1))
      << Entries("/proc/self/task") << " threads, " << Entries("/proc/self/fd") << " descriptors";
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(peers[i]->Closed()) << i;
  peers.clear();
  EXPECT_TRUE(Settles(threads, descriptors))
      << Entries("/proc/self/task") << " threads, " << Entries("/proc/self/fd") << " descriptors";
}

// With no descriptor left, the listener's accepts fail; once descriptors are free again the
// controller is served: the listener does not stop while it still reads as open.
TEST_F(ProbelEngine, AnAcceptThatFailsForWantOfDescriptorsIsTriedAgain) {
#if defined(LX_ADDRESS_SANITIZER)
  // UBSan, in this build beside ASan, checks a call on an object of a type it has not met yet by
  // probing the memory through a pipe; without descriptors it reports such a call as one on an
  // invalid object (and cannot open its report file either).
  GTEST_SKIP() << "the build's UBSan needs the descriptors this test takes away";
#endif
  ASSERT_NO_FATAL_FAILURE(Start("OFFSET=1"));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  // Room for one socket of this test, none for the interface's next accept. The accept waiting
  // already holds its descriptor: a peer from another address takes it (refused and closed at
  // once, nothing else runs), so the accept after it finds no descriptor.
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const int stranger = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(m_port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool strangerConnected = stranger >= 0 && ::bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                                 ::connect(stranger, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  if (stranger >= 0) ::close(stranger);
  ASSERT_TRUE(strangerConnected);
  EXPECT_TRUE(m_engine->GetTransport().IsOpen());
  Controller controller(m_port);
  controller.Request({kP8DCStatusRequest, 0x00});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8DCStatusResponse, 0x01, 0x01}));
}

TEST_F(ProbelEngine, APortThatCannotBeBoundIsTriedAgainUntilItCan) {
  // Hold a port, start the engine on it, free it: the engine listens there a moment later. The
  // log names the address and the port that could not be bound.
  ASSERT_NO_FATAL_FAILURE(OpenLog());
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin_port);
  const std::string setup = "E,127.0.0.1:" + std::to_string(port) + " !P8";
  m_router.levels = {{1, {1, 16, 1, 16}}};
  m_router.setupText = setup;
  m_engine = std::make_unique<CProbelProtocol>(m_log.get(), [] { return true; });
  ASSERT_TRUE(m_engine->Initialize(setup));  // the thread runs; the transport is not open
  m_engine->SetRouterInterface(&m_router);
  EXPECT_FALSE(m_engine->GetTransport().IsOpen());
  EXPECT_EQ(LogLines("unable to bind socket to 0.0.0.0:" + std::to_string(port) + ",").size(), 1u);
  ::close(holder);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!m_engine->GetTransport().IsOpen() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(m_engine->GetTransport().IsOpen());
  Controller controller(port);
  controller.Request({kP8Interrogate, 0x00, 0x00, 0x01});
  EXPECT_EQ(controller.NextMessage(), Payload({kP8Tally, 0x00, 0x07, 0x01, 0x7F}));
}

}  // namespace

// An R80 as a python3 process against the link, with the controller's client-protocol port
// played by a fake on this test's thread: Primary Start, the crosspoint state and names, the
// equipment type, a skipped length word, a switch carried out as a take whose change comes back
// as a switch result, and Primary Stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/LxSonyROT16SBus/R80Link.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/testutils/ThreadCpuTime.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "ExternalItf/LxSonyROT16SBus/tests/FakeController.h"

namespace lx::sbus {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

constexpr std::int32_t kDestinations = 300;  // the state goes out as 5 x 56 + 20

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The destination whose takes the controller refuses (as locked), as the peer knows it.
constexpr std::uint32_t kRefusedDestination = 6;

// A take is carried out and its change notified at once; one to kRefusedDestination is refused
// as locked, one past the level's destinations as naming no port of the router.
void TakeAndNotify(FakeEECPServer& s, const CEECPBuffer& req) {
  const RtrTakeItem take = Decode<RtrTakeRequest>(req).items.at(0);
  RtrTakeReply reply;
  const std::uint32_t refusal = take.dstPort == kRefusedDestination ? static_cast<std::uint32_t>(sLxDstLocked)
                                : take.dstPort > static_cast<std::uint32_t>(kDestinations) ? static_cast<std::uint32_t>(sLxInvalidRouterPort)
                                                                                            : 0u;
  reply.items = {refusal};
  s.Reply(req, reply);
  if (refusal != 0) return;
  CEECPBuffer change;
  change.StartRequest(kRtrStatusChange, 900);
  AppendFields(change, RtrStatusChangeMessage{kRtrStatusChange, {{0, take.physLevel, take.dstPort, take.srcPort, 0, 0, 0}}});
  s.Send(change);
}

// A socket bound to a free port of 127.0.0.1, listening with `backlog` unless it is 0, and the
// port; -1 when there is none.
std::pair<int, std::uint16_t> BoundLoopbackSocket(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof bound;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), size) != 0 || (backlog > 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    ::close(fd);
    return {-1, 0};
  }
  return {fd, ntohs(bound.sin_port)};
}

// An R80 of station 7 at 127.0.0.1, with no levels.
SonyR80Params LoopbackR80() {
  SonyR80Params r80;
  r80.ssid = 7;
  r80.r80Ip = "127.0.0.1";
  r80.r80Addr = inet_addr("127.0.0.1");
  return r80;
}

// An R80 that never answers: the link keeps trying, and says so at a falling rate with the count.
TEST(R80Link, AnR80ThatStaysAwayIsLoggedAtAFallingRateWithTheCount) {
  FakeEECPServer controller;
  controller.SetHandler(test::FakeController({{1, 1, 4}}, nullptr));
  // A port of this host that was free a moment ago and is closed again: every connect is refused.
  const auto [probe, port] = BoundLoopbackSocket(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  SonyR80Params r80;
  r80.r80Ip = "127.0.0.1";
  r80.r80Addr = inet_addr("127.0.0.1");
  std::mutex linesLock;
  std::vector<std::string> lines;
  const SbusLogSink log = [&](LxLocalLogMode, const std::string& text) {
    const std::lock_guard lock(linesLock);
    if (text.find("Still trying to connect") != std::string::npos) lines.push_back(text);
  };
  R80LinkTiming timing;
  timing.startDelayMs = 1;
  timing.connectRetryMs = 2;
  CLX4000Crosspoints model({0x7F000001, controller.Port(), [] { return false; }, 0}, log, {}, {50ms, 100ms});
  extitf::RequestWorkers takes(1);
  {
    R80Link link(r80, model, takes, ControllerSettings{0x7F000001, controller.Port(), [] { return false; }, 0}, log, "",
                 port, timing);
    std::this_thread::sleep_for(700ms);  // some hundred attempts
  }
  const std::lock_guard lock(linesLock);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_LE(lines.size(), 10u) << "one line per power of two of the attempts";
  EXPECT_NE(lines[0].find("(1 attempts failed)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[4].find("(16 attempts failed)"), std::string::npos) << lines[4];
}

// Ten R80 connections, each brought up by Primary Start, are served on the network loop: none of
// them starts a thread.
TEST(R80Link, TenConnectionsStartNoThread) {
  FakeEECPServer controller;
  controller.SetHandler(test::FakeController({{1, 1, 4}}, nullptr));
  const auto [listener, port] = BoundLoopbackSocket(16);
  ASSERT_GE(listener, 0);
  const SonyR80Params r80 = LoopbackR80();
  R80LinkTiming timing;
  timing.startDelayMs = 300;
  const ControllerSettings standby{0x7F000001, controller.Port(), [] { return false; }, 0};
  CLX4000Crosspoints model(standby, {}, {}, {50ms, 100ms});
  extitf::RequestWorkers takes(1);
  std::vector<std::unique_ptr<R80Link>> links;
  for (int i = 0; i < 10; ++i) links.push_back(std::make_unique<R80Link>(r80, model, takes, standby, SbusLogSink{}, "", port, timing));
  const std::set<int> before = lx::testing::ThreadIds();
  std::vector<int> r80s;
  const std::uint8_t primaryStart[] = {0, 6, 0, 0, kRot16PrimaryStart, 7, 0, 0};
  for (int i = 0; i < 10; ++i) {
    pollfd pending{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 10000), 1) << i;
    r80s.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_EQ(::send(r80s.back(), primaryStart, sizeof primaryStart, MSG_NOSIGNAL), 8);
    std::uint8_t ack[8] = {};
    ASSERT_EQ(CTcpIOBase::ReadAll(r80s.back(), ack, sizeof ack, 5), kIoOk) << i;
    EXPECT_EQ(ack[4], kRot16Ack) << i;
  }
  const auto valid = [&] { return std::all_of(links.begin(), links.end(), [](const auto& link) { return link->IsValid(); }); };
  EXPECT_TRUE(lx::testing::WaitUntil(valid, 5s));
  EXPECT_TRUE(lx::testing::ThreadsStartedSince(before).empty());
  links.clear();
  for (const int fd : r80s) ::close(fd);
  ::close(listener);
}

// What the link tells of its application is what its R80 does, each change told to the listener:
// an R80 that refuses the connection is absent; one that takes it and never speaks is never served,
// neither while connected nor after the link dropped it for its silence and connected again; one
// that sends Primary Start is served from then until it goes.
TEST(R80Link, ItsApplicationIsServedOnlyOnceItsR80HasMadeTheLinkValid) {
  FakeEECPServer controller;
  controller.SetHandler(test::FakeController({{1, 1, 4}}, nullptr));
  const SonyR80Params r80 = LoopbackR80();
  R80LinkTiming timing;
  timing.startDelayMs = 1;
  timing.connectRetryMs = 20;
  timing.reconnectPauseMs = 50;
  timing.receiveTimeoutS = 1;  // a silent R80 is dropped after 4 s
  const ControllerSettings standby{0x7F000001, controller.Port(), [] { return false; }, 0};
  CLX4000Crosspoints model(standby, {}, {}, {50ms, 100ms});
  extitf::RequestWorkers takes(1);
  struct Told {
    std::mutex lock;
    std::vector<ServingState> states;
    std::vector<bool> connections;
  };
  const auto linkTo = [&](std::uint16_t port, Told& told) {
    auto link = std::make_unique<R80Link>(r80, model, takes, standby, SbusLogSink{}, "", port, timing);
    link->SetConnectionListener([&told, made = link.get()] {
      const std::lock_guard lock(told.lock);
      told.states.push_back(made->Serving());
      told.connections.push_back(made->IsConnected());
    });
    return link;
  };
  const auto hasTold = [](Told& told, ServingState state) {
    const std::lock_guard lock(told.lock);
    return std::find(told.states.begin(), told.states.end(), state) != told.states.end();
  };
  const auto reconnections = [](Told& told) {
    const std::lock_guard lock(told.lock);
    std::size_t made = 0;
    for (std::size_t at = 1; at < told.connections.size(); ++at) made += !told.connections[at - 1] && told.connections[at];
    return made;
  };

  {
    SCOPED_TRACE("refusing");
    const auto [probe, port] = BoundLoopbackSocket(0);  // free a moment ago, closed again
    ASSERT_GE(probe, 0);
    ::close(probe);
    Told told;
    const auto link = linkTo(port, told);
    // The listener is told just after the state has changed: waited for as well.
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return hasTold(told, ServingState::kAbsent); }, 10s));
    EXPECT_EQ(link->Serving(), ServingState::kAbsent);
  }
  {
    SCOPED_TRACE("silent");
    const auto [listener, port] = BoundLoopbackSocket(16);  // the system takes the connections; nobody reads
    ASSERT_GE(listener, 0);
    Told told;
    const auto link = linkTo(port, told);
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return reconnections(told) >= 1; }, 20s)) << "dropped and connected again";
    EXPECT_EQ(link->Serving(), ServingState::kNotYet);
    EXPECT_FALSE(hasTold(told, ServingState::kServes));
    ::close(listener);
  }
  {
    SCOPED_TRACE("answering");
    const auto [listener, port] = BoundLoopbackSocket(1);
    ASSERT_GE(listener, 0);
    Told told;
    const auto link = linkTo(port, told);
    pollfd pending{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, 10000), 1);
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_TRUE(lx::testing::WaitUntil([&] { return link->IsConnected(); }, 10s));
    EXPECT_EQ(link->Serving(), ServingState::kNotYet) << "connected, not yet valid";
    const std::uint8_t primaryStart[] = {0, 6, 0, 0, kRot16PrimaryStart, 7, 0, 0};
    ASSERT_EQ(::send(peer, primaryStart, sizeof primaryStart, MSG_NOSIGNAL), 8);
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return hasTold(told, ServingState::kServes); }, 10s));
    EXPECT_EQ(link->Serving(), ServingState::kServes);
    ::close(peer);
    ::close(listener);  // gone, and not there when the link tries again
    const auto lastTold = [&told] {
      const std::lock_guard lock(told.lock);
      return told.states.back();
    };
    EXPECT_TRUE(lx::testing::WaitUntil([&] { return lastTold() != ServingState::kServes; }, 10s)) << "the loss was told";
    EXPECT_NE(link->Serving(), ServingState::kServes);
  }
}

// An R80 on a socket this test holds, with a receive buffer of `receiveBuffer` bytes (else the
// system's), served one level of kLevelOutputs destinations by a link on a fake controller; with
// `ownRouter`, the R80 has a router of its own (level 20, the R80's level 2) on a second one.
class R80OnASocket {
 public:
  static constexpr std::int32_t kLevelOutputs = 2000;

  R80OnASocket(int receiveBuffer, const R80LinkTiming& timing, bool ownRouter = false)
      : m_site(demo::testing::TestSite::Build(db::Backend::Sqlite, &m_skip)),  // the device names
        m_controller(std::make_unique<FakeEECPServer>()),
        m_model({0x7F000001, ControllerPort(), [] { return true; }, 0},
                [this](LxLocalLogMode, const std::string& text) { Note(text); }, {}, {50ms, 100ms}) {
    const auto [listener, port] = BoundLoopbackSocket(0);
    m_listener = listener;
    if (receiveBuffer > 0) ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    ::listen(m_listener, 1);
    m_r80.ssid = 7;
    m_r80.r80Ip = "127.0.0.1";
    m_r80.r80Addr = inet_addr("127.0.0.1");
    m_r80.sendNames = false;
    m_r80.slotToPhysLevel = {{0, 1}};
    m_r80.physLevelToSlot = {{1, 0}};
    m_r80.physLevelEnabled = {{1, 1}};
    m_r80.physLevelNumbers = {{1, 1}};
    m_model.ResetChangeQueues({m_r80});
    ControllerSettings own{0x7F000001, ControllerPort(), [] { return false; }, 0};
    if (ownRouter && m_site) {
      const demo::testing::TableRows rows = {
          {"ControlPoint", {{11, 1, "E,127.0.0.1,SSID=3", "R80 router"}}},
          {"Router", {{20, "SonyR80 A"}}},
          {"RouterControl", {{20, 11, 1, "", 1}}},
          {"PhysLevel", {{20, 20, 2, "R80", 1, kLevelOutputs, 1, kLevelOutputs, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0}}}};
      std::string error;
      m_ownRows = demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), rows, &error) == S_OK;
      m_ownController = std::make_unique<FakeEECPServer>();
      m_ownController->SetHandler(test::FakeController({{20, 1, kLevelOutputs}}, nullptr));
      own = {0x7F000001, m_ownController->Port(), [] { return true; }, 0};
    }
    m_link = std::make_unique<R80Link>(m_r80, m_model, m_takes, own,
                                       [this](LxLocalLogMode, const std::string& text) { Note(text); }, "", port, timing);
  }
  ~R80OnASocket() {
    m_link.reset();
    if (m_r80Fd >= 0) ::close(m_r80Fd);
    ::close(m_listener);
  }

  // Takes the link's connection and starts it (Primary Start, clear to send); true once the
  // whole state has gone out.
  bool Start() {
    if (!m_site || (m_ownController && !m_ownRows)) return false;
    // The model has the level's state before the R80 is served, as the service starts its links
    // only once the model is open (this test builds both at once); so has the adapter of the R80's
    // own router, when there is one.
    const std::size_t states = m_ownController ? 2 : 1;
    if (!lx::testing::WaitUntil([&] { return Logged("Successfully established status") >= states; }, 30s)) return false;
    pollfd pending{m_listener, POLLIN, 0};
    if (::poll(&pending, 1, 10000) != 1) return false;
    m_r80Fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    const std::uint8_t start[] = {0, 6, 0, 0, kRot16PrimaryStart, 7, 0, 0, 0, 6, 0, 0, kRot16ClearToSend, 7, 0, 0};
    if (::send(m_r80Fd, start, sizeof start, MSG_NOSIGNAL) != sizeof start) return false;
    return lx::testing::WaitUntil([this] { return Logged("LEVEL MAPPED") >= 1; }, 10s);
  }
  // One change of every destination: destination d on source (d + round) % kLevelOutputs + 1.
  void ChangeAll(int round) {
    std::vector<LxRtrNotifyData3> changes;
    for (std::int32_t output = 1; output <= kLevelOutputs; ++output) changes.push_back(Change(output, Source(output, round)));
    m_model.RtrPortNotifyEvent(changes, nullptr);
  }
  void ChangeOne(std::int32_t output, std::int32_t input) { m_model.RtrPortNotifyEvent({Change(output, input)}, nullptr); }
  // The same on the R80's own router, as its controller tells it.
  void ChangeAllOwn(int round) {
    RtrStatusChangeMessage message{kRtrStatusChange, {}};
    for (std::int32_t output = 1; output <= kLevelOutputs; ++output) {
      message.records.push_back({0, 20, static_cast<Word32>(output), static_cast<Word32>(Source(output, round)), 0, 0, 0});
    }
    CEECPBuffer change;
    change.StartRequest(kRtrStatusChange, 900);
    AppendFields(change, message);
    m_ownController->Send(change);
  }
  static std::int32_t Source(std::int32_t output, int round) { return (output + round) % kLevelOutputs + 1; }
  // The destinations from `first` on that `shown` has on another source than `round` left them.
  static int Wrong(const std::map<std::int32_t, std::int32_t>& shown, std::int32_t first, int round) {
    int wrong = 0;
    for (std::int32_t output = first; output <= kLevelOutputs; ++output) {
      const auto found = shown.find(output);
      if (found == shown.end() || found->second != Source(output, round)) ++wrong;
    }
    return wrong;
  }

  // Reads until the link has sent nothing for `quiet`: each destination's crosspoint as the
  // switch results it was sent leave it.
  std::map<std::int32_t, std::int32_t> Read(std::chrono::milliseconds quiet) {
    std::vector<std::uint8_t> buffer;
    std::uint8_t block[65536];
    for (pollfd r80{m_r80Fd, POLLIN, 0}; ::poll(&r80, 1, static_cast<int>(quiet.count())) == 1;) {
      const ssize_t n = ::recv(m_r80Fd, block, sizeof block, 0);
      if (n <= 0) break;
      buffer.insert(buffer.end(), block, block + n);
      std::size_t at = 0;
      for (; buffer.size() - at >= 8 && buffer.size() - at >= 8u + (buffer[at + 2] << 8 | buffer[at + 3]); ) {
        const std::size_t length = buffer[at + 2] << 8 | buffer[at + 3];
        const std::uint8_t* data = buffer.data() + at + 8;
        const int code = length >= 3 ? data[1] & 0x0F : -1;
        if (buffer[at + 4] == kRot16SbusData && (code == 9 || code == 1)) {
          for (std::size_t g = 3; g + 4 <= length; g += 4) {
            (code == 9 ? m_shown : m_switched)[data[g + 1] | (data[g + 2] & 0xF0) << 4] = (data[g + 2] & 0x0F) << 8 | data[g + 3];
          }
        }
        at += 8 + length;
      }
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return m_shown;
  }
  // The changes of the R80's own router its adapter has had.
  std::size_t OwnChanges() const { return m_ownChanges; }
  // The crosspoints of the R80's own router as the matrix switches read so far set them.
  const std::map<std::int32_t, std::int32_t>& Switched() const { return m_switched; }
  std::size_t Logged(const std::string& text) {
    const std::lock_guard lock(m_linesLock);
    return std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::string Log() {
    const std::lock_guard lock(m_linesLock);
    std::string all;
    for (const std::string& line : m_lines) all += line + "\n";
    return all;
  }

 private:
  std::uint16_t ControllerPort() {
    m_controller->SetHandler(test::FakeController({{1, 1, kLevelOutputs}}, nullptr));
    return m_controller->Port();
  }
  static LxRtrNotifyData3 Change(std::int32_t output, std::int32_t input) {
    LxRtrNotifyData3 change{};
    change.eCriteria = rncLxOutputXPT;
    change.lPhysLvlID = 1;
    change.lOutput = output;
    change.lInput = input;
    return change;
  }
  void Note(const std::string& text) {
    if (text.find(":SONYR80: Sending take SRC(") != std::string::npos) {
      ++m_ownChanges;  // one per change of the R80's own router: counted, not kept
      return;
    }
    const std::lock_guard lock(m_linesLock);
    if (text.find(":TX") == std::string::npos) m_lines.push_back(text);
  }

  std::mutex m_linesLock;
  std::vector<std::string> m_lines;
  std::atomic<std::size_t> m_ownChanges{0};
  std::string m_skip;
  std::unique_ptr<demo::testing::TestSite> m_site;
  std::unique_ptr<FakeEECPServer> m_controller;
  std::unique_ptr<FakeEECPServer> m_ownController;
  bool m_ownRows = false;
  CLX4000Crosspoints m_model;
  extitf::RequestWorkers m_takes{1};
  SonyR80Params m_r80;
  int m_listener = -1;
  int m_r80Fd = -1;
  std::unique_ptr<R80Link> m_link;
  std::map<std::int32_t, std::int32_t> m_shown;
  std::map<std::int32_t, std::int32_t> m_switched;
};

R80LinkTiming QuickTiming() {
  R80LinkTiming timing;
  timing.startDelayMs = 10;
  timing.validPollMs = 20;
  timing.beforeStateMs = 10;
  timing.beforeNamesMs = 10;
  timing.receiveTimeoutS = 60;  // the R80 of these tests sends nothing after its start
  return timing;
}

// An R80 that stops reading through a stream of changes is sent what its connection takes; once it
// reads again it is told the crosspoint each destination is left on, and the log says so once as
// it begins and once as it ends.
// Rounds of changes, `change(round)` for each, until the link says that the R80 does not read what
// it is sent (at most 60 s of them: how soon the connection fills depends on how fast this build
// sends; a sanitizer build under load takes many seconds), then 50 rounds more while it still does
// not read. The rounds made.
int ChangeUntilTheR80FallsBehind(R80OnASocket& r80, const std::function<void(int)>& change) {
  int round = 0;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (r80.Logged("does not read what it is sent") == 0 && std::chrono::steady_clock::now() < until) {
    change(round++);
    std::this_thread::sleep_for(2ms);  // the link sends each round's changes before the next
  }
  for (int more = 0; more < 50; ++more) {
    change(round++);
    std::this_thread::sleep_for(2ms);
  }
  return round;
}

TEST(R80Link, AnR80ThatReadsSlowlyEndsUpToldEveryCrosspoint) {
  R80OnASocket r80(4096, QuickTiming());
  ASSERT_TRUE(r80.Start()) << r80.Log();
  const int rounds = ChangeUntilTheR80FallsBehind(r80, [&r80](int round) { r80.ChangeAll(round); });
  ASSERT_GE(r80.Logged("does not read what it is sent"), 1u) << "the R80's connection never filled in " << rounds << " rounds";
  EXPECT_EQ(R80OnASocket::Wrong(r80.Read(2s), 1, rounds - 1), 0) << "destinations the R80 shows wrong";
  EXPECT_EQ(r80.Logged("does not read what it is sent"), r80.Logged("reads again:")) << r80.Log();
  EXPECT_LE(r80.Logged("does not read what it is sent"), 3u) << "a line per episode, not per message";
}

// The same for the R80's own router: the matrix switches it could not be sent go out, each
// destination's latest, once it reads again.
TEST(R80Link, AnR80ThatReadsSlowlyEndsUpWithItsOwnRouterSetAsTheControllerHasIt) {
  R80OnASocket r80(4096, QuickTiming(), true);
  ASSERT_TRUE(r80.Start()) << r80.Log();
  const int rounds = ChangeUntilTheR80FallsBehind(r80, [&r80](int round) { r80.ChangeAllOwn(round); });
  ASSERT_GE(r80.Logged("does not read what it is sent"), 1u) << "the R80 never fell behind in " << rounds << " rounds";
  const std::size_t changes = std::size_t(rounds) * R80OnASocket::kLevelOutputs;
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return r80.OwnChanges() >= changes; }, 20s)) << r80.OwnChanges();
  r80.Read(2s);
  EXPECT_EQ(R80OnASocket::Wrong(r80.Switched(), 1, rounds - 1), 0) << "destinations of the R80's own router left wrong";
}

// Changes that overflow the R80's queue while its state goes out empty the queue: the R80 is then
// sent the whole state again, and the changes after it.
TEST(R80Link, AnR80WhoseChangesOverflowedIsSentTheWholeStateAndTheChangesAfter) {
  R80LinkTiming timing = QuickTiming();
  timing.beforeNamesMs = 3000;  // no change goes out in this time after the state
  R80OnASocket r80(0, timing);
  ASSERT_TRUE(r80.Start()) << r80.Log();
  const int rounds = static_cast<int>(kMaxQueuedChanges / R80OnASocket::kLevelOutputs) + 2;
  for (int round = 0; round < rounds; ++round) r80.ChangeAll(round);
  ASSERT_EQ(r80.Logged("overflowed"), 1u) << "the window closed before the queue overflowed";
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return r80.Logged("LEVEL MAPPED") >= 2; }, 10s)) << r80.Log();
  r80.ChangeOne(1, 77);
  lx::testing::WaitUntil([&] { return r80.Logged("SRC:77 DST:1") >= 1; }, 10s);
  const std::map<std::int32_t, std::int32_t> shown = r80.Read(500ms);
  EXPECT_EQ(R80OnASocket::Wrong(shown, 2, rounds - 1), 0) << "destinations the R80 shows wrong";
  EXPECT_EQ(shown.count(1) ? shown.at(1) : -1, 77) << "the change after the whole state";
}

TEST(R80Link, ScriptedR80SwitchesThroughTheController) {
  std::string skip;
  auto site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::string error;
  const demo::testing::TableRows ownRouter = {
      {"ControlPoint", {{11, 1, "E,127.0.0.1,SSID=3", "R80 router"}}},
      {"Router", {{20, "SonyR80 A"}}},
      {"RouterControl", {{20, 11, 1, "", 1}}},
      {"PhysLevel", {{20, 20, 2, "R80", 1, 16, 1, 16, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0}}}};
  ASSERT_EQ(demo::testing::TestSite::InsertRows(*site->OpenOwner(), ownRouter, &error), S_OK) << error;
  FakeEECPServer controller;
  controller.SetHandler(test::FakeController({{1, 1, kDestinations}}, TakeAndNotify));
  FakeEECPServer ownController;  // the one the link's adapter connects to
  ownController.SetHandler(test::FakeController({{20, 1, kDestinations}}, nullptr));

  const std::string dir = site->InstallRoot();
  const std::string portFile = dir + "/r80.port";
  const std::string output = dir + "/r80_peer.out";
  auto peer = ChildProcess::Start("/usr/bin/python3", {LX_R80_PEER, portFile, "0", "fake"}, &error, output);
  ASSERT_TRUE(peer) << error;
  for (int i = 0; i < 500 && !std::filesystem::exists(portFile); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(std::filesystem::exists(portFile)) << ReadFile(output);
  const auto peerPort = static_cast<std::uint16_t>(std::stoi(ReadFile(portFile)));

  SonyR80Params r80;
  r80.ssid = 7;
  r80.r80Ip = "127.0.0.1";
  r80.r80Addr = inet_addr("127.0.0.1");
  r80.sendNames = true;
  r80.numNames = 4;
  r80.slotToPhysLevel = {{0, 1}};
  r80.physLevelToSlot = {{1, 0}};
  r80.physLevelEnabled = {{1, 1}};
  r80.physLevelNumbers = {{1, 1}};

  std::mutex linesLock;
  std::vector<std::string> lines;
  const SbusLogSink log = [&](LxLocalLogMode, const std::string& text) {
    const std::lock_guard lock(linesLock);
    lines.push_back(text);
  };
  R80LinkTiming timing;
  timing.startDelayMs = 10;
  timing.validPollMs = 20;
  timing.beforeStateMs = 10;
  timing.beforeNamesMs = 10;
  // The adapter's first opening finds the controller standby: it opens on its next try.
  const auto ownAnswers = std::make_shared<std::atomic<int>>(0);
  const std::function<bool()> ownActive = [ownAnswers] { return ++*ownAnswers > 1; };
  extitf::RequestWorkers takes(1);
  std::unique_ptr<R80Link> link;
  std::vector<bool> connections;  // each change the link tells of its connection, under linesLock
  CLX4000Crosspoints model({0x7F000001, controller.Port(), [] { return true; }, 0}, log,
                           {[&](CLX4000Crosspoints& crosspoints) {
                              crosspoints.ResetChangeQueues({r80});
                              link = std::make_unique<R80Link>(r80, crosspoints, takes, ControllerSettings{0x7F000001, ownController.Port(), ownActive, 0},
                                                              log, dir + "/", peerPort, timing);
                              link->SetConnectionListener([&, made = link.get()] {
                                const std::lock_guard lock(linesLock);
                                connections.push_back(made->IsConnected());
                              });
                            },
                            [&] { link.reset(); }},
                           {50ms, 100ms});

  // Once the adapter follows level 20 (the model and the adapter each have the state of their
  // levels) and the R80 has its state, level 20's destination 7 changes.
  const auto logged = [&](const std::string& text) {
    const std::lock_guard lock(linesLock);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  for (int i = 0; i < 1500 && !(logged("Successfully established status") >= 2 && logged("Sent Switch Result Msg") > 0); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  CEECPBuffer change;
  change.StartRequest(kRtrStatusChange, 900);
  AppendFields(change, RtrStatusChangeMessage{kRtrStatusChange, {{0, 20, 7, 2, 0, 0, 0}}});
  ownController.Send(change);

  std::optional<int> code = peer->WaitFor(60s);
  if (!code) code = peer->Stop(SIGKILL);
  // The R80 gone, the link tells it is no longer connected (what the service's mark follows).
  EXPECT_TRUE(lx::testing::WaitUntil([&] {
    const std::lock_guard lock(linesLock);
    return !connections.empty() && !connections.back();
  }, 30s)) << "the loss of the R80 was never told";
  std::string all;
  {
    const std::lock_guard lock(linesLock);
    for (const std::string& line : lines) all += line + "\n";
  }
  EXPECT_EQ(*code, 0) << ReadFile(output) << "\nlink log:\n" << all;
  EXPECT_NE(ReadFile(output).find("PASS"), std::string::npos) << ReadFile(output);
  EXPECT_EQ(logged("Msglen (263) greater than MAX of 262"), 1);
  EXPECT_EQ(logged("Sony level 8 is not configured for this R80"), 1) << "logged once for its two requests";
}

}  // namespace
}  // namespace lx::sbus

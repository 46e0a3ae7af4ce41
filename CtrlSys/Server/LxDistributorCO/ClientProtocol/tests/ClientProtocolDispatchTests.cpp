// The client protocol server's connections on a loopback port of their own, in front of an
// in-process distributor that records what it is asked: the dispatch on an active and a standby
// controller, the user rule of device takes, and the refusal of an unknown user name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "EECPInterface.h"
#include "EECPServerLinks.h"
#include "EECPProtocol.h"
#include "RawEECPClient.h"
#include "RecordingDevControl.h"
#include "Utilities/EECP/EECPStatus.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

namespace {

using namespace lx::eecp;

class ClientProtocolDispatch : public ::testing::Test {
 protected:
  void Start(bool active) {
    m_distributor = MakeComObject<RecordingDevControl>();
    auto services = std::make_shared<EECPServices>();
    services->isActive = [active] { return active; };
    services->makeDistributor = [d = m_distributor] { return d->AsUnknown(); };
    services->UseTables(std::make_shared<EECPLookupTables>(), EECPServices::ReadTemporaryMnemonicsFile());
    // No panel or router server: whatever runs on this host is never reached.
    services->log = m_log;
    services->panelServer = m_panelServer;
    services->routerServer = m_routerServer;
    lx::lxep::LxepServerSettings settings = CEECPInterface::PortSettings(m_log);
    settings.port = 0;
    ASSERT_TRUE(m_server.Start(settings, CEECPInterface::MakeFactory(services)));
    m_client = std::make_unique<RawEECPClient>(m_server.BoundPort());
  }
  void TearDown() override {
    m_client.reset();
    m_server.Stop();
  }

  std::vector<std::uint8_t> Ask(std::vector<std::uint32_t> words) {
    m_client->SendWords(std::move(words));
    return m_client->Receive();
  }

  CEECPServerLink m_nowhere{0, "nowhere"};
  CLogFileManager2* m_log = nullptr;
  CEECPServerLink* m_panelServer = &m_nowhere;
  CEECPServerLink* m_routerServer = &m_nowhere;
  CLxepIOCPServer m_server;
  ComPtr<RecordingDevControl> m_distributor;
  std::unique_ptr<RawEECPClient> m_client;
};

// The port serves as soon as it listens: the first request of a client that connected at once
// is answered at once, not after a start delay.
TEST_F(ClientProtocolDispatch, TheFirstRequestIsAnsweredAsSoonAsThePortListens) {
  const auto start = std::chrono::steady_clock::now();
  Start(true);
  const std::vector<std::uint8_t> reply = Ask({14, 1, 0, kGetSoftwareVersion, 0});
  EXPECT_EQ(WordOf(reply, 3), ReplyCode(kGetSoftwareVersion));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

struct DispatchCase {
  const char* what;
  std::vector<std::uint32_t> request;
  std::uint32_t activeReply, activeWord5;    // reply code and word 5 on the active controller
  std::uint32_t standbyReply, standbyWord5;  // and on a standby one
};

const DispatchCase kDispatchCases[] = {
    {"version", {14, 1, 0, kGetSoftwareVersion, 0}, ReplyCode(kGetSoftwareVersion), 0, ReplyCode(kGetSoftwareVersion), 0},
    {"unknown code", {14, 2, 0, 0x12345}, kErrorReply, kStatusUnknownCode, kErrorReply, kStatusNotActive},
    {"take", {14, 3, 0, kDevTake, 7, 33, 1, 1, 5, 1, 1}, ReplyCode(kDevTake), 1, kErrorReply, kStatusNotActive},
    {"tieline register", {14, 4, 0, kTielineRegister}, kAckReply, 0xDEADBEEF, kAckReply, 0xDEADBEEF},
    {"reserve paths without tielines", {14, 5, 0, kReservePaths, 7, 1, 1, 1, 1, 2, 1, 1}, kErrorReply, 21, kErrorReply,
     kStatusNotActive},
};

// A frame of `length` bytes of an unknown code, its body zeros.
std::vector<std::uint8_t> FrameOfLength(std::uint32_t sequence, std::uint32_t length) {
  std::vector<std::uint8_t> frame(length);
  const std::uint32_t header[] = {kProtocolId, sequence, length, 0x12345};
  for (std::size_t i = 0; i < 4; ++i) lx::eecp::PutWord(frame.data() + 4 * i, header[i]);
  return frame;
}

// The lines of the log file at `path` that hold `text`.
std::size_t LinesHolding(CLogFileManager2& log, const std::filesystem::path& path, const std::string& text) {
  log.FlushLogFile();
  std::ifstream file(path);
  std::size_t count = 0;
  for (std::string line; std::getline(file, line);) count += line.find(text) != std::string::npos;
  return count;
}

// Clients take frames of at most 131071 bytes, and so does the port: a client that sends a longer
// one waits for no answer, its connection is closed at once (long before the 30 s a message may
// stay unfinished), and the close is a warning of the component's log that names the length.
TEST_F(ClientProtocolDispatch, AFrameOfTheLargestLengthIsAnsweredAndALongerOneClosesAtOnce) {
  namespace fs = std::filesystem;
  const fs::path logPath = fs::temp_directory_path() / ("lxcpoversize." + std::to_string(::getpid()) + ".log");
  CLogFileManager2 log;
  ASSERT_EQ(log.OpenLog(CModuleVersionInfo(), "OVERSIZE", logPath.string(), llmLxWarnings), sLxSuccess);
  m_log = &log;
  Start(true);
  m_client->Send(FrameOfLength(1, kMaxFrameLength));
  const auto reply = m_client->Receive();
  EXPECT_EQ(WordOf(reply, 3), kErrorReply);
  EXPECT_EQ(WordOf(reply, 4), 1u);
  EXPECT_EQ(WordOf(reply, 5), kStatusUnknownCode);
  const auto closesAtOnce = [](RawEECPClient& client, std::uint32_t length) {
    const auto sent = std::chrono::steady_clock::now();
    try {
      client.Send(FrameOfLength(2, length));
    } catch (const asio::system_error&) {
      // closed while the rest of the frame was still being sent
    }
    EXPECT_TRUE(client.Receive(std::chrono::seconds(25)).empty()) << "a frame of " << length << " bytes was answered";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10))
        << "a frame of " << length << " bytes was left to the frame timer";
  };
  for (const std::uint32_t length : {kMaxFrameLength + 1, kMaxFrameLength + 13}) {
    RawEECPClient fresh(m_server.BoundPort());
    closesAtOnce(fresh, length);
  }
  closesAtOnce(*m_client, kMaxFrameLength + 1);  // served before
  TearDown();
  m_log = nullptr;
  for (const std::uint32_t length : {kMaxFrameLength + 1, kMaxFrameLength + 13}) {
    EXPECT_GE(LinesHolding(log, logPath, "sent a message of " + std::to_string(length) +
                                             " bytes, longer than the 131071 bytes a message may have"),
              1u)
        << length;
  }
  EXPECT_EQ(LinesHolding(log, logPath, "longer than the 131071 bytes a message may have"), 3u);
  fs::remove(logPath);
}

TEST_F(ClientProtocolDispatch, AnswersEachCodeAsTheControllerRoleAllows) {
  for (bool active : {true, false}) {
    Start(active);
    for (const DispatchCase& c : kDispatchCases) {
      SCOPED_TRACE(std::string(c.what) + (active ? " (active)" : " (standby)"));
      const auto reply = Ask(c.request);
      EXPECT_EQ(WordOf(reply, 3), active ? c.activeReply : c.standbyReply);
      EXPECT_EQ(WordOf(reply, 4), c.request[1]);
      EXPECT_EQ(WordOf(reply, 5), active ? c.activeWord5 : c.standbyWord5);
    }
    TearDown();
  }
}

TEST_F(ClientProtocolDispatch, ClientRepliesAreNotAnsweredAndTwoRequestsInOneWriteBothAre) {
  Start(true);
  std::vector<std::uint8_t> both;
  for (std::uint32_t seq : {1u, 2u}) {
    std::vector<std::uint8_t> frame(16);
    for (std::size_t i = 0; i < 4; ++i) {
      PutWord(frame.data() + 4 * i, std::array<std::uint32_t, 4>{14, seq, 16, kTielineUnregister}[i]);
    }
    both.insert(both.end(), frame.begin(), frame.end());
  }
  m_client->SendWords({14, 9, 0, ReplyCode(kDevStatusChange)});  // a client's answer: nothing comes back
  m_client->Send(both);
  EXPECT_EQ(WordOf(m_client->Receive(), 4), 1u) << "the first answer is the first request's, not the client reply's";
  EXPECT_EQ(WordOf(m_client->Receive(), 4), 2u);
}

// Bit 24 of a take's flags forbids tielines; a take without it carries the low byte of the
// user and is made as the client's address.
TEST_F(ClientProtocolDispatch, DeviceTakesFollowTheUserRule) {
  constexpr std::uint32_t kUser = 300, kNoTielines = 0x1000000;
  const std::int32_t clientAddress = 0x0100007F;  // 127.0.0.1, first octet lowest
  struct Case {
    const char* what;
    std::uint32_t flags1, flags2;
    std::int32_t user;
    LxBoolean allow;
    std::int8_t reserved2First;
    LxTakeMode mode1;
  };
  const Case cases[] = {
      {"tielines allowed", 0x00000201, 0x00000001, clientAddress, lxbTrue, 44, tmLxAutomatic},
      {"no tielines", kNoTielines | 0x00020001, kNoTielines, static_cast<std::int32_t>(kUser), lxbFalse, 0, tmLxFreeSrc},
      {"mixed", kNoTielines, 0x00000000, clientAddress, lxbFalse, 0, tmLxManual},
  };
  Start(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = Ask({14, 1, 0, kDevTake, kUser, 33, 2, 1, 5, 1, c.flags1, 1, 6, 1, c.flags2});
    ASSERT_EQ(WordOf(reply, 3), ReplyCode(kDevTake));
    EXPECT_EQ(WordOf(reply, 5), 2u);
    std::lock_guard guard(m_distributor->m_lock);
    const TakeCall& call = m_distributor->takes.back();
    EXPECT_EQ(call.user, c.user);
    EXPECT_EQ(call.allowTielines, c.allow);
    ASSERT_EQ(call.takes.size(), 2u);
    EXPECT_EQ(call.takes[0].oTakeFlags.cReserved2, c.reserved2First);
    EXPECT_EQ(call.takes[0].eTakeMode, c.mode1);
  }
  std::lock_guard guard(m_distributor->m_lock);
  EXPECT_EQ(m_distributor->takes[0].takes[0].oTakeFlags.cMCRouterFlag, 2);
}

// One call for the request, the items of each destination device together in their order, each
// item answering its own status in the request's order; a user rule that changes the user or the
// tieline choice midway starts a second call.
TEST_F(ClientProtocolDispatch, TakesByLevelGoToTheDistributorInOneCallGroupedByDestinationDevice) {
  constexpr std::uint32_t kNoTielines = 0x1000000;
  Start(true);
  {
    std::lock_guard guard(m_distributor->m_lock);
    // The source level stands for the status the take answers.
    m_distributor->takeAnswer = [](std::int32_t, const LxDevTakeData2& take) { return static_cast<LxStatus>(take.lSrcVLID); };
  }
  //                                                   dst  dstVL src srcVL flags
  const auto reply = Ask({14, 1, 0, kDevTakeSrcToDstByLevel, 7, 6, 33, 1, 5, 0, kNoTielines,
                                                                 34, 1, 5, 21, kNoTielines,
                                                                 33, 2, 5, 31, kNoTielines,
                                                                 34, 2, 5, 0, kNoTielines,
                                                                 35, 1, 5, 0, 1,
                                                                 33, 3, 5, 41, 1});
  ASSERT_EQ(WordOf(reply, 3), kMultiStatusReply);
  ASSERT_EQ(WordOf(reply, 5), 6u);
  std::vector<std::uint32_t> answered;
  for (std::size_t w = 6; w < 12; ++w) answered.push_back(WordOf(reply, w));
  const auto wire = [](int status) { return LxStatusToEECPStatus(static_cast<LxStatus>(status)); };
  EXPECT_EQ(answered, (std::vector<std::uint32_t>{wire(0), wire(21), wire(31), wire(0), wire(0), wire(41)}));
  std::lock_guard guard(m_distributor->m_lock);
  EXPECT_TRUE(m_distributor->takes.empty()) << "no call per destination";
  ASSERT_EQ(m_distributor->multiTakes.size(), 2u);
  const auto destinations = [](const MultiTakeCall& call) {
    std::vector<std::pair<std::int32_t, std::int32_t>> dstAndLevel;
    for (const LxDstDevTakeData2& t : call.takes) dstAndLevel.emplace_back(t.lDstDevID, t.oTakeData.lDstVLID);
    return dstAndLevel;
  };
  using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
  EXPECT_EQ(destinations(m_distributor->multiTakes[0]), (Pairs{{33, 1}, {33, 2}, {34, 1}, {34, 2}}));
  EXPECT_EQ(m_distributor->multiTakes[0].user, 7);
  EXPECT_EQ(m_distributor->multiTakes[0].allowTielines, lxbFalse);
  EXPECT_EQ(destinations(m_distributor->multiTakes[1]), (Pairs{{35, 1}, {33, 3}}));
  EXPECT_EQ(m_distributor->multiTakes[1].user, 0x0100007F) << "made as the client's address from here on";
  EXPECT_EQ(m_distributor->multiTakes[1].allowTielines, lxbFalse) << "no tielines once one take forbade them";
}

// A distributor that refuses a list request answers only its overall status: every item of the
// reply carries that refusal, none a success.
TEST_F(ClientProtocolDispatch, EveryItemOfARefusedListRequestAnswersTheRefusal) {
  Start(true);
  m_distributor->refusal = sLxNotInitialized;
  const auto ask = [&](const auto& request) {
    static std::uint32_t seq = 0;
    m_client->SendRequest(++seq, request);
    return m_client->Receive();
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> reply;
  };
  const DevTakeItem take{1, 5, 1, 1};
  const LprItem lock{1, 33, 1};
  const Case cases[] = {
      {"device take", ask(DevTakeRequest{{7, 33}, {take, take}})},
      {"device take by level", ask(DevTakeSrcToDstByLevelRequest{{7}, {{33, 1, 5, 1, 1}, {34, 1, 5, 1, 1}}})},
      {"device lock", ask(SetDevLPRRequest{{7}, {lock, lock}})},
      {"router take", ask(RtrTakeRequest{{7}, {{1, 1, 2, 1}, {1, 1, 3, 1}}})},
      {"router lock", ask(SetRtrLPRRequest{{7}, {lock, lock}})},
      {"logical source", ask(SetLogicalSourceRequest{{}, {{1, 2, 0, 5, 1, 1, 2}, {1, 3, 0, 5, 1, 1, 3}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(WordOf(c.reply, 3), kErrorReply);
    ASSERT_EQ(WordOf(c.reply, 5), 2u);
    EXPECT_EQ(WordOf(c.reply, 6), LxStatusToEECPStatus(sLxNotInitialized));
    EXPECT_EQ(WordOf(c.reply, 7), LxStatusToEECPStatus(sLxNotInitialized));
  }
}

// A lock, protect or release refused because another user holds the port answers what holds it
// (destination or source, locked or protected), not the protocol's catch-all 2.
TEST_F(ClientProtocolDispatch, AChangeToAnotherUsersLockAnswersWhatHoldsThePort) {
  Start(true);
  m_distributor->lprAnswer = [](std::int32_t user) { return user == 9 ? sLxNotOwnerOfLockProtect : sLxSuccess; };
  const struct {
    const char* what;
    LxLockProtRel held;
    Word32 operation;  // the wire's operation word: 2 x operation + 1 for the source side
    bool byPort;
    std::uint32_t expected;
  } cases[] = {
      {"lock of a locked destination", lprLxLock, 0, false, 12},
      {"release of a protected destination", lprLxProtect, 4, false, 13},
      {"lock of a locked source", lprLxLock, 1, false, 14},
      {"protect of a path-protected source", lprLxPathProtect, 3, false, 15},
      {"router port: lock of a locked output", lprLxLock, 0, true, 12},
      {"router port: release of a protected input", lprLxProtect, 5, true, 15},
  };
  std::uint32_t seq = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_distributor->heldState = LxLPR{c.held, 3};
    const LprItem item{c.operation, 33, 1};
    if (c.byPort) m_client->SendRequest(++seq, SetRtrLPRRequest{{9}, {item}});
    else m_client->SendRequest(++seq, SetDevLPRRequest{{9}, {item}});
    const std::vector<std::uint8_t> reply = m_client->Receive();
    ASSERT_EQ(WordOf(reply, 5), 1u);
    EXPECT_EQ(WordOf(reply, 6), c.expected);
  }
  // The owner's own change passes as it was answered.
  m_client->SendRequest(++seq, SetDevLPRRequest{{3}, {LprItem{0, 33, 1}}});
  EXPECT_EQ(WordOf(m_client->Receive(), 6), 0u);
}

// A change notice is acknowledged at once; with the panel server out of reach nothing more is
// sent. A panel request, relayed after them in turn, has only its error to answer.
TEST_F(ClientProtocolDispatch, ChangeNoticesAreAnsweredOnceWhenThePanelServerIsAbsent) {
  Start(true);
  m_client->SendRequest(1, NotifyMnemonicChangeMessage{});
  m_client->SendRequest(2, NotifyDatabaseChangeMessage{});
  m_client->SendWords({14, 3, 0, kUpdatePanel, 1});
  const struct {
    std::uint32_t seq, code;
  } expected[] = {{1, kAckReply}, {2, kAckReply}, {3, kErrorReply}};
  for (const auto& e : expected) {
    const auto reply = m_client->Receive();
    EXPECT_EQ(WordOf(reply, 4), e.seq);
    EXPECT_EQ(WordOf(reply, 3), e.code);
  }
}

// A panel or router server on a loopback port of its own that refuses change notices (an error
// reply) while told to, and otherwise acknowledges and counts them by code.
class ChangeNoticeTarget {
 public:
  ChangeNoticeTarget() { Listen(0); }
  ~ChangeNoticeTarget() { m_server.Stop(); }

  // Listens again on the port it had, after Stop.
  void Restart() { Listen(m_port); }
  void Stop() { m_server.Stop(); }
  std::uint16_t Port() const { return m_port; }
  std::size_t Taken(std::uint32_t code) const {
    std::lock_guard guard(m_state->lock);
    return static_cast<std::size_t>(std::count(m_state->taken.begin(), m_state->taken.end(), code));
  }
  void Refuse(bool refuse) { m_state->refusing = refuse; }

 private:
  struct State {
    std::atomic<bool> refusing{false};
    mutable std::mutex lock;
    std::vector<std::uint32_t> taken;
  };
  struct Connection final : CLxepIOCPProtocol {
    explicit Connection(std::shared_ptr<State> state) : CLxepIOCPProtocol(kProtocolId), state(std::move(state)) {}
    void ProcessMessage(const lx::lxep::LxepMessage& message) override {
      if (state->refusing) {
        InitReplyHeader(lx::lxep::kErrorReply);
        SetErrorReply(1);
      } else {
        SetAckReply();
        std::lock_guard guard(state->lock);
        state->taken.push_back(message.Code());
      }
      SendReply();
    }
    void LogSocketError(const std::string&, const std::error_code&) override {}
    void LogMessage(const std::string&) override {}
    bool IsVerbose() override { return false; }
    std::shared_ptr<State> state;
  };
  struct Factory final : CLxepIOCPProtocolFactory {
    explicit Factory(std::shared_ptr<State> state) : state(std::move(state)) {}
    std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<Connection>(state); }
    std::shared_ptr<State> state;
  };

  void Listen(std::uint16_t port) {
    lx::lxep::LxepServerSettings settings;
    settings.port = port;
    settings.bindAddress = "127.0.0.1";
    ASSERT_TRUE(m_server.Start(settings, std::make_shared<Factory>(m_state)));
    m_port = m_server.BoundPort();
  }

  std::shared_ptr<State> m_state = std::make_shared<State>();
  CLxepIOCPServer m_server;
  std::uint16_t m_port = 0;
};

// The lines of the log file at `path` that hold `text`.
// A change notice the panel server or the router server does not take, refused or out of reach
// (the panel server gone after it had been reached, the router server never there), reaches it
// once it is back: each kind once, the newest of a kind, and not again after it was taken. The
// outage is logged once as it begins and once as it ends, not per notice or retry.
TEST_F(ClientProtocolDispatch, AChangeNoticeAServerMissedReachesItOnceItIsBack) {
  const struct {
    const char* what;
    bool refused;  // else out of reach
  } cases[] = {{"refused", true}, {"out of reach", false}};
  namespace fs = std::filesystem;
  const fs::path logDir = fs::temp_directory_path() / ("lxcpnotices." + std::to_string(::getpid()));
  fs::create_directories(logDir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path logPath = logDir / (std::string(c.refused ? "refused" : "unreachable") + ".log");
    CLogFileManager2 log;
    ASSERT_EQ(log.OpenLog(CModuleVersionInfo(), "NOTICES", logPath.string(), llmLxSystemEvents), sLxSuccess);
    m_log = &log;
    ChangeNoticeTarget panelTarget, routerTarget;
    CEECPServerLink panelServer(panelTarget.Port(), "panel server"), routerServer(routerTarget.Port(), "router server");
    m_panelServer = &panelServer;
    m_routerServer = &routerServer;
    Start(true);
    m_client->SendRequest(1, NotifyMnemonicChangeMessage{});
    for (int i = 0; i < 500 && panelTarget.Taken(kNotifyMnemonicChange) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(panelTarget.Taken(kNotifyMnemonicChange), 1u);

    for (ChangeNoticeTarget* target : {&panelTarget, &routerTarget}) {
      if (c.refused) target->Refuse(true);
      else target->Stop();
    }
    m_client->SendRequest(2, NotifyDatabaseChangeMessage{});
    m_client->SendRequest(3, NotifyMnemonicChangeMessage{});
    m_client->SendRequest(4, NotifyMnemonicChangeMessage{});
    // A panel request, relayed after the notices on the same thread, answers once they went.
    m_client->SendWords({14, 5, 0, kUpdatePanel, 1});
    std::vector<std::uint8_t> reply;
    do reply = m_client->Receive();
    while (!reply.empty() && WordOf(reply, 4) != 5);
    ASSERT_EQ(WordOf(reply, 3), kErrorReply);
    std::this_thread::sleep_for(kChangeNoticeRetryInterval + std::chrono::milliseconds(200));
    for (ChangeNoticeTarget* target : {&panelTarget, &routerTarget}) {
      if (c.refused) target->Refuse(false);
      else target->Restart();
    }

    const auto delivered = [&] {
      return panelTarget.Taken(kNotifyDatabaseChange) == 1 && routerTarget.Taken(kNotifyDatabaseChange) == 1 &&
             panelTarget.Taken(kNotifyMnemonicChange) == 2;
    };
    for (int i = 0; i < 500 && !delivered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(delivered()) << "panel server: " << panelTarget.Taken(kNotifyDatabaseChange) << " database, "
                             << panelTarget.Taken(kNotifyMnemonicChange) << " mnemonic notices; router server: "
                             << routerTarget.Taken(kNotifyDatabaseChange);
    std::this_thread::sleep_for(kChangeNoticeRetryInterval + std::chrono::milliseconds(300));
    EXPECT_TRUE(delivered()) << "sent again after it was taken";
    EXPECT_EQ(routerTarget.Taken(kNotifyMnemonicChange), 0u);
    for (const char* server : {"The panel server", "The router server"}) {
      EXPECT_EQ(LinesHolding(log, logPath, std::string(server) + " did not take a change notice"), 1u) << server;
      EXPECT_EQ(LinesHolding(log, logPath, std::string(server) + " took the change notices it had missed"), 1u) << server;
    }
    TearDown();
    m_panelServer = m_routerServer = &m_nowhere;
    m_log = nullptr;
  }
  fs::remove_all(logDir);
}

// A batch of changes larger than a client's frame goes as several messages, each within it, all
// the changes once, in sequence-number order also when two batches cross.
TEST_F(ClientProtocolDispatch, ChangeBatchesGoWithinTheClientsFrameInSequenceOrder) {
  Start(true);
  m_client->SendRequest(1, DevRegisterRequest{{}, {{0, 33}}});
  ASSERT_EQ(WordOf(m_client->Receive(), 3), ReplyCode(kDevRegister));
  const ComPtr<ILxDevNotifySink2Itf> sink = m_distributor->DevSink();
  ASSERT_TRUE(sink);
  constexpr std::size_t kChanges = 10000;  // 280,000 bytes of records
  std::vector<LxDevNotifyData> changes(kChanges);
  for (std::size_t i = 0; i < kChanges; ++i) {
    changes[i].oNotifyRequest = {33, dncLxXPT};  // the registration it answers, as the router server sends
    changes[i].lDstDevID = 33;
    changes[i].lSrcDevID = static_cast<std::int32_t>(i);
  }
  std::vector<std::thread> senders;
  for (int k = 0; k < 2; ++k) {
    senders.emplace_back([&] {
      LxStatus status = sLxFailed;
      sink->DevNotifyEvent(changes, &status);
    });
  }
  for (std::thread& t : senders) t.join();
  std::size_t received = 0;
  std::uint32_t lastSequence = 0;
  while (received < 2 * kChanges) {
    const auto frame = m_client->Receive();
    ASSERT_EQ(WordOf(frame, 3), kDevStatusChange) << "after " << received << " changes";
    EXPECT_LE(frame.size(), kMaxFrameLength);
    EXPECT_GT(WordOf(frame, 1), lastSequence);
    lastSequence = WordOf(frame, 1);
    received += WordOf(frame, 4);
  }
  EXPECT_EQ(received, 2 * kChanges);
}

TEST_F(ClientProtocolDispatch, AnUnknownUserNameIsRefusedWithoutAskingTheDistributor) {
  Start(true);
  DevSetLPRByNameRequest request;
  request.user = "NOBODY";
  request.items = {{0, "VTR 1", 1}, {1, "VTR 2", 1}};
  m_client->SendRequest(1, request);
  const auto reply = m_client->Receive();
  ASSERT_EQ(WordOf(reply, 3), ReplyCode(kDevSetLPRByName));
  EXPECT_EQ(WordOf(reply, 5), 2u);
  EXPECT_EQ(WordOf(reply, 6), LxStatusToEECPStatus(sLxUnknownUser));
  std::lock_guard guard(m_distributor->m_lock);
  EXPECT_TRUE(m_distributor->lprUsers.empty());
}

// A file is read only from the folders whose logs EnumerateFiles lists and the live user-system
// folder (the workstations' and status clients' configuration), whatever its name says, only
// when it is a regular file lying directly in one of them, and only as far as one reply holds
// it: the rest of the install tree (the database logins) is no client's to read, and a FIFO
// would hold every client.
TEST_F(ClientProtocolDispatch, FilesAreReadOnlyFromTheServedFoldersAndWithinOneReply) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("lxcpfiles." + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "install/etc");
  fs::create_directories(base / "userlocal/logs/Routers");
  fs::create_directories(base / "userlocal/panels/Studio");
  ::setenv("LX_INSTALL_ROOT", (base / "install").c_str(), 1);
  ::setenv("LX_USERLOCAL_ROOT", (base / "userlocal").c_str(), 1);
  std::ofstream(base / "install/etc/dblogins") << "LxDataRdr=secret";
  fs::create_directories(base / "install/usersys/live");
  std::ofstream(base / "install/usersys/live/TemporaryMnemonics.dat") << "names";
  std::ofstream(base / "install/usersys/live/DEFAULT.390") << "FILE_TYPE KC5390\n";
  std::ofstream(base / "install/usersys/live/DEFAULT.300") << "FILE_TYPE KC5300\n";
  fs::create_directories(base / "install/usersys/live/panels");
  std::ofstream(base / "install/usersys/live/panels/desk1.cfg") << "not served";
  fs::create_symlink(base / "install/etc/dblogins", base / "install/usersys/live/Logins.300");
  std::ofstream(base / "install/etc/Other.390") << "not served";
  std::ofstream(base / "userlocal/Settings.txt") << "not a log";
  std::ofstream(base / "userlocal/logs/Host.log") << "log";
  std::ofstream(base / "userlocal/logs/St\xC3\xB6rung.log") << "fault";  // named in UTF-8
  std::ofstream(base / "userlocal/logs/Empty.log");
  std::ofstream(base / "userlocal/logs/Routers/Rtr1.log") << "router";
  std::ofstream(base / "userlocal/panels/Studio/Panel.log") << "panel";
  fs::create_symlink(base / "install/etc/dblogins", base / "userlocal/logs/Logins.log");
  ASSERT_EQ(::mkfifo((base / "userlocal/logs/Pipe.log").c_str(), 0600), 0);
  std::ofstream(base / "userlocal/logs/Big.log") << std::string(kMaxFrameLength, 'x');
  Start(true);

  struct Case {
    const char* path;
    std::uint32_t replyCode;
    std::uint32_t word5;  // the size, or the error status
  };
  const Case cases[] = {
      {"d:\\quorvex\\ardo\\userlocal\\logs\\host.log", ReplyCode(kGetFile), 3},
      {"D:\\QUORVEX\\ARDO\\USERLOCAL\\LOGS\\EMPTY.LOG", ReplyCode(kGetFile), 0},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\St\xF6rung.log", ReplyCode(kGetFile), 5},      // asked in Latin-1
      {"D:\\quorvex\\ardo\\userlocal\\logs\\St\xC3\xB6rung.log", ReplyCode(kGetFile), 5},  // and in UTF-8
      {"D:\\quorvex\\ardo\\userlocal\\logs\\Routers\\Rtr1.log", ReplyCode(kGetFile), 6},
      {"D:\\quorvex\\ardo\\userlocal\\panels\\Studio\\Panel.log", ReplyCode(kGetFile), 5},
      {"C:\\quorvex\\ardo\\usersys\\live\\TemporaryMnemonics.dat", ReplyCode(kGetFile), 5},
      {"C:\\quorvex\\ardo\\usersys\\live\\DEFAULT.390", ReplyCode(kGetFile), 17},
      {"C:\\quorvex\\ardo\\usersys\\live\\DEFAULT.300", ReplyCode(kGetFile), 17},
      {"C:\\quorvex\\ardo\\usersys\\live\\panels\\desk1.cfg", kErrorReply, kStatusBadRequest},
      {"C:\\quorvex\\ardo\\usersys\\live\\Logins.300", kErrorReply, kStatusBadRequest},
      {"C:\\quorvex\\ardo\\usersys\\live\\..\\..\\install\\etc\\dblogins", kErrorReply, kStatusBadRequest},
      {"C:\\quorvex\\ardo\\install\\etc\\Other.390", kErrorReply, kStatusBadRequest},
      {"C:\\quorvex\\ardo\\install\\etc\\dblogins", kErrorReply, kStatusBadRequest},
      {"D:\\quorvex\\ardo\\userlocal\\Settings.txt", kErrorReply, kStatusBadRequest},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\Logins.log", kErrorReply, kStatusBadRequest},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\..\\..\\install\\etc\\dblogins", kErrorReply, kStatusBadRequest},
      {"C:\\windows\\win.ini", kErrorReply, kStatusBadRequest},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\Pipe.log", kErrorReply, kStatusFileUnreadable},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\missing.log", kErrorReply, kStatusFileUnreadable},
      {"D:\\quorvex\\ardo\\userlocal\\logs\\Big.log", kErrorReply, kStatusUnreadable},
  };
  std::uint32_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    GetFileRequest request;
    request.bytes.assign(c.path, c.path + std::strlen(c.path));
    m_client->SendRequest(++seq, request);
    const auto reply = m_client->Receive();
    EXPECT_EQ(WordOf(reply, 3), c.replyCode);
    EXPECT_EQ(WordOf(reply, 5), c.word5);
  }
  m_client->SendRequest(++seq, EnumerateFilesRequest{{1}});
  auto reply = m_client->Receive();
  ASSERT_EQ(WordOf(reply, 3), ReplyCode(kEnumerateFiles));
  lx::eecp::Reader reader(std::span<const std::uint8_t>(reply).subspan(20));
  std::vector<std::string> listed = EnumerateFilesReply::Decode(reader).paths;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"D:\\quorvex\\ardo\\userlocal\\logs\\Big.log",
                                              "D:\\quorvex\\ardo\\userlocal\\logs\\Empty.log",
                                              "D:\\quorvex\\ardo\\userlocal\\logs\\Host.log",
                                              "D:\\quorvex\\ardo\\userlocal\\logs\\Routers\\Rtr1.log",
                                              "D:\\quorvex\\ardo\\userlocal\\logs\\St\xC3\xB6rung.log",
                                              "D:\\quorvex\\ardo\\userlocal\\panels\\Studio\\Panel.log"}))
      << "regular log files only, no link, no FIFO";
  m_client->SendRequest(++seq, EnumerateFilesRequest{{3}});
  EXPECT_EQ(WordOf(m_client->Receive(), 5), kStatusInternal);
  // More names than one reply holds: the reply would pass the client's frame, so it says so.
  for (int i = 0; i < 1200; ++i) std::ofstream(base / "userlocal/logs/Routers" / ("Rtr_ID_" + std::to_string(i) + ".log"));
  m_client->SendRequest(++seq, EnumerateFilesRequest{{1}});
  reply = m_client->Receive();
  EXPECT_EQ(WordOf(reply, 3), kErrorReply);
  EXPECT_EQ(WordOf(reply, 5), kStatusUnreadable);
  fs::remove_all(base);
}

// Temporary mnemonics are taken only while the file they make stays within what is read back,
// and the file is replaced whole.
TEST_F(ClientProtocolDispatch, PutMnemonicsIsBoundedAndFoundAgain) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("lxcpnames." + std::to_string(::getpid()));
  fs::remove_all(base);
  ::setenv("LX_INSTALL_ROOT", base.c_str(), 1);
  Start(true);
  constexpr Word32 kAliasTable = 513;
  PutMnemonicsExRequest put;
  put.head[0] = kAliasTable;
  put.items = {{5, "Camera \xC3\xA9"}, {6, "VTR"}};
  m_client->SendRequest(1, put);
  auto reply = m_client->Receive();
  EXPECT_EQ(WordOf(reply, 3), kMultiStatusReply);
  EXPECT_EQ((std::vector<std::uint32_t>{WordOf(reply, 5), WordOf(reply, 6), WordOf(reply, 7), WordOf(reply, 8)}),
            (std::vector<std::uint32_t>{0, 2, 0, 0}));
  const fs::path file = base / "drives/c/inetpub/ftproot/configs/TemporaryMnemonics.dat";
  EXPECT_TRUE(fs::exists(file));

  FindMnemonicsExRequest find;
  find.head[0] = kAliasTable;
  find.items = {6, 99, 5};
  m_client->SendRequest(2, find);
  reply = m_client->Receive();
  ASSERT_EQ(WordOf(reply, 3), ReplyCode(kGetMnemonicsEx));
  lx::eecp::Reader reader(std::span<const std::uint8_t>(reply).subspan(20));
  const auto found = MnemonicsExReply::Decode(reader);
  ASSERT_EQ(found.items.size(), 2u);
  EXPECT_EQ(found.items[0].name, "VTR");
  EXPECT_EQ(found.items[1].name, "Camera \xC3\xA9");

  // Requests of about 100 KB each: the one that would pass the bound is refused whole.
  std::uint32_t status = 0;
  for (Word32 round = 0; round < 20 && status == 0; ++round) {
    put.items.clear();
    for (Word32 i = 0; i < 100; ++i) put.items.push_back({1000 + round * 100 + i, std::string(1000, 'n')});
    m_client->SendRequest(10 + round, put);
    reply = m_client->Receive();
    status = WordOf(reply, 3) == kErrorReply ? WordOf(reply, 5) : 0;
  }
  EXPECT_EQ(status, kStatusUnreadable);
  EXPECT_LE(fs::file_size(file), CLxMnemonicManager::kMaxFileBytes);
  fs::remove_all(base);
}

// The relays wait for one thread: while it is busy they queue up to their bound, and the next is
// refused (its request is answered at once) rather than held without end.
TEST(RelayQueue, TakesUpToItsBoundWhileBusyAndRefusesTheNext) {
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(RunRelayed([&started, released] {
    started.set_value();
    released.wait();
  }));
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::atomic<std::size_t> ran{0};
  for (std::size_t i = 0; i < kMaxQueuedRelays; ++i) ASSERT_TRUE(RunRelayed([&ran] { ++ran; }));
  EXPECT_FALSE(RunRelayed([&ran] { ++ran; })) << "beyond the bound";
  release.set_value();
  for (int i = 0; i < 1000 && ran < kMaxQueuedRelays; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ran.load(), kMaxQueuedRelays);
  EXPECT_TRUE(RunRelayed([] {})) << "room again once they ran";
}

}  // namespace

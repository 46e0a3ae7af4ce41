// The client protocol server on TCP 9193 of the real distributor, end to end: clients in this
// process (the protocol's own client, and raw frames for what that client never sends or where a
// reply is awaited longer than that client waits) against the distributor in front of the real
// router server and its virtual router, a single active controller, all in a network namespace
// of the test's own (root only). One case per process: ctest runs each case on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DistributorTestSupport.h"
#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"
#include "RawEECPClient.h"
#include "SingleControllerRig.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/EECPStatus.h"

namespace {

using namespace std::chrono_literals;
using namespace lx::eecp;

// Demo site: sources 1..32 and destinations 33..64; video (level 1) on the virtual router 1.
constexpr std::int32_t kVideo = 1, kAudio1 = 2;
constexpr std::int32_t kDst = 33;
constexpr std::int32_t kOperator = 2;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint16_t kPort = 9193;

LxDevTakeData2 Take(std::int32_t srcDev) { return lx::distributor::testing::Take(kVideo, srcDev, kVideo); }

// Counts the crosspoint changes of the video level of kDst, by source.
class CountingSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      for (const LxDevNotifyData& c : changes) {
        if (c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstDevID == kDst && c.lDstVLID == kVideo) m_sources.push_back(c.lSrcDevID);
      }
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // The sources seen once the last one is `last` (or after 15 s).
  std::vector<std::int32_t> WaitForLast(std::int32_t last) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, 15s, [&] { return !m_sources.empty() && m_sources.back() == last; });
    return m_sources;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::int32_t> m_sources;
};

class ClientProtocolServer : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(m_rig.WaitUntilClientProtocolServes()) << "the client protocol port never answered";
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
};

TEST_F(ClientProtocolServer, TakesLocksQueriesAndSalvosGoThroughTheServerToTheRouters) {
  CEECPProtocolClient client(kLoopback, kPort);
  ASSERT_TRUE(client.IsConnected());
  auto sink = MakeComObject<CountingSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(client.DevRegisterNotify(sink.Get(), {{kDst, dncLxXPT}}, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);

  std::vector<LxStatus> statuses;
  ASSERT_EQ(client.TakeByMode(kOperator, kDst, lxbFalse, {Take(5)}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  EXPECT_EQ(sink->WaitForLast(5), std::vector<std::int32_t>{5}) << "the change came back to the client once";

  // The first audio level is on the demo's Ethernet router, the LXEP emulator here.
  ASSERT_EQ(client.TakeByMode(kOperator, kDst, lxbFalse, {lx::distributor::testing::Take(kAudio1, 6, kAudio1)},
                              &statuses, &status),
            S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

  // The router's thread carries the take out after the call answered: the model shows it once the
  // emulated router confirmed it.
  std::vector<LxDevDstXPTInfo> xpt;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;;) {
    ASSERT_EQ(client.GetXPTForDsts({{kDst, kVideo}, {kDst, kAudio1}}, &xpt, &status), S_OK);
    ASSERT_EQ(xpt.size(), 2u);
    if (xpt[1].lSrcDevID == 6 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(xpt[0].lSrcDevID, 5);
  EXPECT_EQ(xpt[1].lSrcDevID, 6) << "the emulated router switched";

  ASSERT_EQ(client.SetLockProtect(kOperator, {{kDst, kVideo, lprLxLock, ddLxDestination}}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  std::vector<LxLPRInfo> lpr;
  ASSERT_EQ(client.GetLockProtectInfo({{kDst, kVideo, ddLxDestination}}, &lpr, &status), S_OK);
  ASSERT_EQ(lpr.size(), 1u);
  EXPECT_EQ(lpr[0].oLPR.eState, lprLxLock);
  EXPECT_EQ(lpr[0].oLPR.lUserID, kOperator);
  // Another user's lock or release of it is refused, and the reason names what holds it.
  for (const LxLockProtRel operation : {lprLxLock, lprLxRelease}) {
    ASSERT_EQ(client.SetLockProtect(kOperator + 1, {{kDst, kVideo, operation, ddLxDestination}}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxDstLocked}) << "operation " << operation;
  }
  ASSERT_EQ(client.SetLockProtect(kOperator, {{kDst, kVideo, lprLxRelease, ddLxDestination}}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

  // The distributor's salvo execution answers as it stands; the server passes its status on.
  LxStatus direct = sLxUnknownSWError;
  ASSERT_EQ(m_rig.DevControl()->ExecuteSalvo(kOperator, lxbTrue, 1, nullptr, &direct), S_OK);
  ASSERT_EQ(client.ExecuteSalvo(kOperator, lxbTrue, 1, nullptr, &status), S_OK);
  EXPECT_EQ(LxStatusToEECPStatus(status), LxStatusToEECPStatus(direct));
}

// The destination changes a client hears: (level, source, status) of kDst.
class OutcomeSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  struct Heard {
    std::int32_t level, source;
    LxStatus status;
  };
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      for (const LxDevNotifyData& c : changes) {
        if (c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstDevID == kDst) m_heard.push_back({c.lDstVLID, c.lSrcDevID, c.eDstStatus});
      }
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // The first change of `level` heard with a status other than success, or none after 15 s.
  std::optional<Heard> WaitForRefusal(std::int32_t level) {
    std::unique_lock guard(m_lock);
    std::optional<Heard> found;
    m_changed.wait_for(guard, 15s, [&] {
      for (const Heard& h : m_heard) {
        if (h.level == level && h.status != sLxSuccess) found = h;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Heard> m_heard;
};

// The emulated Ethernet router (the audio levels) has every output locked at the router.
class RefusingRouter : public ClientProtocolServer {
 protected:
  void SetUp() override {
    m_rig.LockEthernetRouterOutputs();
    ClientProtocolServer::SetUp();
  }
};

// The controller queues a take the router then refuses: the reply could only say "queued", so a
// client registered for the destination hears the refusal, and the crosspoint stays as it was.
TEST_F(RefusingRouter, ATakeTheRouterRefusesIsToldToTheDestinationsClientsAndChangesNothing) {
  CEECPProtocolClient client(kLoopback, kPort);
  ASSERT_TRUE(client.IsConnected());
  auto sink = MakeComObject<OutcomeSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(client.DevRegisterNotify(sink.Get(), {{kDst, dncLxXPT}}, &status), S_OK);
  std::vector<LxStatus> statuses;
  constexpr std::int32_t kSrc = 20;
  ASSERT_EQ(client.TakeByMode(kOperator, kDst, lxbFalse, {lx::distributor::testing::Take(kAudio1, kSrc, kAudio1)},
                              &statuses, &status),
            S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess}) << "queued: the router has not answered yet";
  const std::optional<OutcomeSink::Heard> refusal = sink->WaitForRefusal(kAudio1);
  ASSERT_TRUE(refusal) << "the refusal never reached the client";
  EXPECT_EQ(refusal->status, sLxDstLocked) << "the router's reason";
  EXPECT_NE(refusal->source, kSrc);
  std::vector<LxDevDstXPTInfo> xpt;
  ASSERT_EQ(client.GetXPTForDsts({{kDst, kAudio1}}, &xpt, &status), S_OK);
  ASSERT_EQ(xpt.size(), 1u);
  EXPECT_NE(xpt[0].lSrcDevID, kSrc) << "nothing was made";
}

// A take over the tieline from video output 33 to first-audio input 33: the virtual router makes
// the first hop, the Ethernet router refuses the second. The refusal is final: the client is
// answered at once with the router's reason.
TEST_F(RefusingRouter, ATielineTakeWhoseLaterHopTheRouterRefusesIsAnsweredAtOnceWithTheRefusal) {
  CEECPProtocolClient client(kLoopback, kPort);
  ASSERT_TRUE(client.IsConnected());
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(client.TakeByMode(kOperator, kDst, lxbTrue, {lx::distributor::testing::Take(kAudio1, 5, kVideo)}, &statuses,
                              &status),
            S_OK);
  const auto answeredAfter = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxDstLocked}) << "the router's reason";
  // Before the hop's confirmation would be overdue (one second per hop): no retry was waited for.
  EXPECT_LT(answeredAfter, 2s);
}

// The pairs of a simple take go to the distributor together, yet each pair answers its own status
// and a pair to the destination of the pair before it is taken after it: the last one stands.
TEST_F(ClientProtocolServer, ASimpleTakeOfManyPairsAnswersEachPairAndTakesThemInOrder) {
  RawEECPClient client(kPort);
  DeviceSimpleTakeRequest request;
  request.head = {kOperator, kTakeAutomatic | kTakeSimple};
  request.items = {{5, kDst}, {6, kDst}, {7, kDst + 1}, {999, kDst + 2}};  // no device 999
  client.SendRequest(1, request);
  const auto reply = client.Receive();
  ASSERT_EQ(WordOf(reply, 3), ReplyCode(kDeviceSimpleTake));
  ASSERT_EQ(WordOf(reply, 5), 4u);
  EXPECT_EQ((std::vector<std::uint32_t>{WordOf(reply, 6), WordOf(reply, 7), WordOf(reply, 8), WordOf(reply, 9)}),
            (std::vector<std::uint32_t>{LxStatusToEECPStatus(sLxSuccess), LxStatusToEECPStatus(sLxSuccess),
                                        LxStatusToEECPStatus(sLxSuccess), LxStatusToEECPStatus(sLxInvalidArgument)}));

  // The routers carry the takes out after the reply: read until both destinations show theirs.
  std::vector<LxDevDstXPTInfo> xpt;
  LxStatus status = sLxUnknownSWError;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;;) {
    ASSERT_EQ(m_rig.DevControl()->GetXPTForDsts({{kDst, kVideo}, {kDst, kAudio1}, {kDst + 1, kVideo}}, &xpt, &status),
              S_OK);
    ASSERT_EQ(xpt.size(), 3u);
    if ((xpt[0].lSrcDevID == 6 && xpt[1].lSrcDevID == 6 && xpt[2].lSrcDevID == 7) ||
        std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(xpt[0].lSrcDevID, 6) << "the later pair to the destination stands on the virtual router";
  EXPECT_EQ(xpt[1].lSrcDevID, 6) << "and on the emulated router";
  EXPECT_EQ(xpt[2].lSrcDevID, 7);
}

TEST_F(ClientProtocolServer, MalformedRequestsGetTheirErrorAndTheConnectionStaysUsable) {
  RawEECPClient client(kPort);
  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;  // the whole frame; word 2 becomes its length
    std::uint32_t replyCode;
    std::uint32_t word5;
  };
  const Case cases[] = {
      {"unknown code", {14, 1, 0, 0x12345}, kErrorReply, kStatusUnknownCode},
      {"take count beyond the frame", {14, 2, 0, kDevTake, kOperator, kDst, 1000, 1, 5, 1, 1}, kErrorReply, kStatusInternal},
      {"negative take count", {14, 3, 0, kDevTake, kOperator, kDst, 0xFFFFFFFF}, kErrorReply, kStatusInternal},
      {"no take", {14, 4, 0, kDevTake, kOperator, kDst, 0}, kErrorReply, kStatusInternal},
      {"names beyond the frame", {14, 5, 0, kDevLPRRequestByName, 7, 1}, kErrorReply, kStatusInternal},
      {"no registration items", {14, 6, 0, kDevRegister, 0}, ReplyCode(kDevRegister), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.SendWords(c.words);
    const auto reply = client.Receive();
    EXPECT_EQ(WordOf(reply, 3), c.replyCode);
    EXPECT_EQ(WordOf(reply, 4), c.words[1]) << "the reply answers the request's number";
    EXPECT_EQ(WordOf(reply, 5), c.word5);
  }
  // Bytes of another protocol are dropped; the next request is served as usual.
  client.Send(std::vector<std::uint8_t>(24, 0x5A));
  client.SendRequest(9, GetSoftwareVersionRequest{});
  const auto version = client.Receive();
  EXPECT_EQ(WordOf(version, 3), ReplyCode(kGetSoftwareVersion));
  EXPECT_EQ(WordOf(version, 10), 8u);
}

// The rig has no panel server: its entries are missing and its requests are refused, while the
// controller's own entries are answered.
TEST_F(ClientProtocolServer, SystemStatusAnswersWhatItCanReach) {
  RawEECPClient client(kPort);
  client.SendWords({14, 1, 0, kSystemStatus, 2, 6, 6});
  auto reply = client.Receive();
  EXPECT_EQ(WordOf(reply, 3), ReplyCode(kSystemStatus));
  EXPECT_EQ((std::vector<std::uint32_t>{WordOf(reply, 5), WordOf(reply, 6), WordOf(reply, 7), WordOf(reply, 8), WordOf(reply, 9)}),
            (std::vector<std::uint32_t>{2, 6, 1, 6, 1}));
  client.SendWords({14, 2, 0, kSystemStatus, 1, 1});
  reply = client.Receive();
  EXPECT_EQ(WordOf(reply, 3), ReplyCode(kSystemStatus));
  EXPECT_EQ(WordOf(reply, 5), 0u);
  EXPECT_EQ(reply.size(), 24u);
  client.SendWords({14, 3, 0, kUpdatePanel, 4});
  reply = client.Receive();
  EXPECT_EQ(WordOf(reply, 3), kErrorReply);
  EXPECT_EQ(WordOf(reply, 4), 3u);
  client.SendWords({14, 4, 0, kReadSystemStatus});
  reply = client.Receive();
  EXPECT_EQ((std::vector<std::uint32_t>{WordOf(reply, 3), WordOf(reply, 5), WordOf(reply, 7)}),
            (std::vector<std::uint32_t>{ReplyCode(kReadSystemStatus), 4096, 0}));
}

// A telnet client of the traffic echo that asks for Debug sees the messages dumped.
TEST_F(ClientProtocolServer, TheTrafficEchoDumpsMessagesForItsTelnetClients) {
  asio::io_context io;
  asio::ip::tcp::socket telnet(io);
  telnet.connect({asio::ip::address_v4::loopback(), 46824});
  asio::write(telnet, asio::buffer(std::string("6\r\n")));
  const std::vector<std::string> dumped{"Received (127.0.0.1):  0000000e", "Sent (127.0.0.1):"};
  std::string seen;
  // One request at a time until the echo has shown both of its lines: it dumps for the telnet
  // client only once it has read the client's choice of Debug.
  const auto echoShowsARequestAndItsReply = [&, seq = std::uint32_t{0}]() mutable {
    RawEECPClient client(kPort);
    client.SendRequest(++seq, GetSoftwareVersionRequest{});
    client.Receive();
    std::this_thread::sleep_for(100ms);
    while (telnet.available() > 0) {
      std::array<char, 4096> chunk{};
      const std::size_t n = telnet.read_some(asio::buffer(chunk));
      // The echo sends UTF-16 (little-endian): its ASCII text is every other byte.
      for (std::size_t i = 0; i < n; ++i) {
        if (chunk[i] != '\0') seen += chunk[i];
      }
    }
    return std::all_of(dumped.begin(), dumped.end(), [&](const std::string& line) { return seen.find(line) != std::string::npos; });
  };
  EXPECT_TRUE(lx::testing::WaitUntil(echoShowsARequestAndItsReply, 20s)) << seen;
}

// A distributor started again takes its first client in as the active controller it is: the
// port asks the controller-state service at once and a request waits for its answer, instead of
// answering "not active" (which sends a client off to look for another controller) until the
// first poll has come back.
TEST_F(ClientProtocolServer, AClientTakenInRightAfterTheStartIsServedAsTheActiveController) {
  ASSERT_EQ(m_rig.RestartDistributor(), "");
  std::unique_ptr<RawEECPClient> client;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s; !client && std::chrono::steady_clock::now() < deadline;) {
    try {
      client = std::make_unique<RawEECPClient>(kPort);
    } catch (const std::exception&) {
      std::this_thread::sleep_for(10ms);  // the new process's port is not open yet
    }
  }
  ASSERT_TRUE(client) << "the distributor started again never opened its port";
  client->SendRequest(1, RegisterForDBChangesRequest{});
  const auto reply = client->Receive();
  ASSERT_GE(reply.size(), 16u) << "no reply";
  EXPECT_EQ(WordOf(reply, 3), ExpectedReplyCode(kRegisterForDBChanges))
      << "answered with code " << WordOf(reply, 3) << ", status " << (reply.size() >= 24 ? WordOf(reply, 5) : 0u);
}

// The peer control-system plug-in drives this controller's virtual router through the port as
// if it were one router: a take by level and port, read back.
TEST_F(ClientProtocolServer, ThePeerPluginTakesAndReadsBackThroughThePort) {
  constexpr std::uint32_t kLevel = 1, kInput = 5, kOutput = 3;
  RtrProtocolCtrlSys peer;
  ASSERT_EQ(peer.Initialize(18, "E,127.0.0.1,T2000:" + std::to_string(kPort)), sLxSuccess);
  ASSERT_EQ(peer.OpenCommChannel(true), sLxSuccess);
  const LxShareRtrXPT take{kLevel, kOperator, kInput, kOutput};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(peer.SetOutputXPTs({&take, 1}, {&status, 1}), sLxSuccess);
  EXPECT_EQ(status, sLxSuccess);
  LxOutputXPT xpt{};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    ASSERT_EQ(peer.GetOutputXPTs(kLevel, kOutput, {&xpt, 1}), sLxSuccess);
  } while (xpt.lInput != static_cast<std::int32_t>(kInput) && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(xpt.lInput, static_cast<std::int32_t>(kInput));
  EXPECT_EQ(xpt.eOutputStatus, sLxSuccess);
  peer.CloseCommChannel();
}

TEST_F(ClientProtocolServer, HundredClientsEachReceiveEveryChangeOnceAndAGoneClientNone) {
  constexpr int kClients = 100;
  std::vector<ComPtr<CountingSink>> sinks;
  std::vector<std::unique_ptr<CEECPProtocolClient>> clients;
  auto connect = [&](ComPtr<CountingSink> sink) {
    auto client = std::make_unique<CEECPProtocolClient>(kLoopback, kPort);
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(client->DevRegisterNotify(sink.Get(), {{kDst, dncLxXPT}}, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    return client;
  };
  for (int i = 0; i < kClients; ++i) {
    sinks.push_back(MakeComObject<CountingSink>());
    clients.push_back(connect(sinks.back()));
  }
  // A client that registers and goes: its registrations go with it.
  auto goneSink = MakeComObject<CountingSink>();
  connect(goneSink).reset();

  // The takes go as raw frames, each reply awaited as long as the test chooses. A take's reply
  // comes back over the bus from the router server beside the hundred clients' notifications of
  // the takes before it; in a sanitizer's build on a loaded host that has taken seconds, past the
  // protocol client's own reply wait, and that client then reports a take it made as unanswered.
  // The distributor answers a take, made or refused, within its call time-out to the router
  // server (25 s): a refused take, or one never answered, still fails here.
  constexpr auto kTakeReplyWait = 30s;
  RawEECPClient taker(kPort);
  std::uint32_t seq = 0;
  for (const std::int32_t src : {5, 7, 12}) {
    SCOPED_TRACE("the take of source " + std::to_string(src));
    DevTakeRequest request;
    request.head = {kOperator, kDst};
    request.items = {{kVideo, static_cast<std::uint32_t>(src), kVideo, kTakeAutomatic | kTakeNoTielines}};
    taker.SendRequest(++seq, request);
    const auto reply = taker.Receive(kTakeReplyWait);
    ASSERT_EQ(WordOf(reply, 3), ReplyCode(kDevTake));
    EXPECT_EQ(WordOf(reply, 4), seq);
    EXPECT_EQ((std::vector<std::uint32_t>{WordOf(reply, 5), WordOf(reply, 6)}),
              (std::vector<std::uint32_t>{1, LxStatusToEECPStatus(sLxSuccess)}));
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(sinks[static_cast<std::size_t>(i)]->WaitForLast(12), (std::vector<std::int32_t>{5, 7, 12})) << "client " << i;
  }
  EXPECT_TRUE(goneSink->WaitForLast(12).empty());
}

}  // namespace

namespace {

// One request of the burst: what it sends (true when the reply is a success) and how its effect
// is read back once the router server is back.
struct BurstRequest {
  std::string what;
  bool isLock;
  std::function<bool(CEECPProtocolClient&)> send;
  std::function<bool(CEECPProtocolClient&)> happened;
};

// Whether a request of one item answered success: `send` makes the call with the item's status
// list and the overall status.
template <class Send>
bool AnsweredSuccess(Send send) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  return SUCCEEDED(send(&statuses, &overall)) && statuses == std::vector<LxStatus>{sLxSuccess};
}

// The input an output shows, or -1 when it cannot be read.
std::int32_t InputOf(CEECPProtocolClient& client, std::int32_t level, std::int32_t output) {
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxUnknownSWError;
  if (FAILED(client.GetXPTForOutputs({{level, output}}, &xpts, &status)) || xpts.size() != 1) return -1;
  return xpts[0].lInput;
}

}  // namespace

// The router server is killed in the middle of a burst of device, router-level and tieline takes
// and lock requests from clients of the port. A lock answered as made is read back once the
// router server is back (it is saved before it is answered), and so is every request sent once
// the router server was killed: while it is gone nothing is answered as a success that is not
// made. A take answered before the kill was accepted and queued, which is all its success says:
// one still queued when the router server died may be lost (its subscribers then see the
// crosspoint the router reports). The crosspoints are read on the
// Ethernet router, whose emulator outlives the router server; every output starts on input 32,
// which no request of the burst asks for.
TEST_F(ClientProtocolServer, ARouterServerKilledDuringABurstLeavesNoSuccessThatWasNotMade) {
  constexpr std::int32_t kAudio2 = 3;        // virtual and physical level of the second audio
  constexpr std::int32_t kParked = 32;       // the input every output starts on
  constexpr std::int32_t kTielineInputs[] = {33, 34};
  CEECPProtocolClient setup(kLoopback, kPort);
  ASSERT_TRUE(setup.IsConnected());
  std::vector<LxRtrTakeData2> park;
  for (std::int32_t output = 1; output <= 28; ++output) {
    for (std::int32_t level : {kAudio1, kAudio2}) park.push_back({level, kParked, output, tmLxAutomatic, {}});
  }
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(setup.TakeByMode(kOperator, park, &statuses, &status), S_OK);
  ASSERT_EQ(statuses, std::vector<LxStatus>(park.size(), sLxSuccess));
  for (const auto deadline = std::chrono::steady_clock::now() + 15s;
       InputOf(setup, kAudio2, 28) != kParked && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(InputOf(setup, kAudio2, 28), kParked);

  std::vector<std::vector<BurstRequest>> streams(3);
  // Device takes: destinations 33 to 60 on the second audio level (output d - 32).
  for (std::int32_t dst = 33; dst <= 60; ++dst) {
    const std::int32_t src = 1 + dst % 31;
    streams[0].push_back({"device take " + std::to_string(dst), false,
                          [=](CEECPProtocolClient& c) {
                            return AnsweredSuccess([&](auto* s, auto* overall) {
                              return c.TakeByMode(kOperator, dst, lxbFalse,
                                                  {lx::distributor::testing::Take(kAudio2, src, kAudio2)}, s, overall);
                            });
                          },
                          [=](CEECPProtocolClient& c) { return InputOf(c, kAudio2, dst - 32) == src; }});
  }
  // Tieline takes, video sources onto the first audio level of destinations 33 and 34, then
  // router-level takes of the first audio level's outputs 3 to 28.
  for (std::int32_t dst : {33, 34}) {
    streams[1].push_back({"tieline take " + std::to_string(dst), false,
                          [=](CEECPProtocolClient& c) {
                            return AnsweredSuccess([&](auto* s, auto* overall) {
                              return c.TakeByMode(kOperator, dst, lxbTrue,
                                                  {lx::distributor::testing::Take(kAudio1, dst - 28, kVideo)}, s, overall);
                            });
                          },
                          [=](CEECPProtocolClient& c) {
                            const std::int32_t input = InputOf(c, kAudio1, dst - 32);
                            return std::find(std::begin(kTielineInputs), std::end(kTielineInputs), input) !=
                                   std::end(kTielineInputs);
                          }});
  }
  for (std::int32_t output = 3; output <= 28; ++output) {
    const std::int32_t input = 1 + output % 31;
    streams[1].push_back({"router take " + std::to_string(output), false,
                          [=](CEECPProtocolClient& c) {
                            return AnsweredSuccess([&](auto* s, auto* overall) {
                              return c.TakeByMode(kOperator, {{kAudio1, input, output, tmLxAutomatic, {}}}, s, overall);
                            });
                          },
                          [=](CEECPProtocolClient& c) { return InputOf(c, kAudio1, output) == input; }});
  }
  // Locks of the video level of destinations 33 to 64.
  for (std::int32_t dst = 33; dst <= 64; ++dst) {
    streams[2].push_back({"lock " + std::to_string(dst), true,
                          [=](CEECPProtocolClient& c) {
                            return AnsweredSuccess([&](auto* s, auto* overall) {
                              return c.SetLockProtect(kOperator, {{dst, kVideo, lprLxLock, ddLxDestination}}, s, overall);
                            });
                          },
                          [=](CEECPProtocolClient& c) {
                            std::vector<LxLPRInfo> lpr;
                            LxStatus overall = sLxUnknownSWError;
                            return SUCCEEDED(c.GetLockProtectInfo({{dst, kVideo, ddLxDestination}}, &lpr, &overall)) &&
                                   lpr.size() == 1 && lpr[0].oLPR.eState == lprLxLock && lpr[0].oLPR.lUserID == kOperator;
                          }});
  }

  std::atomic<std::size_t> sent{0};
  std::atomic<bool> routerServerKilled{false};
  std::vector<std::vector<bool>> succeeded(streams.size());
  std::vector<std::vector<bool>> sentAfterTheKill(streams.size());
  // Each stream's successes so far: the kill waits for one of every kind (a loaded host answers
  // the locks, which are saved first, well behind the takes).
  std::vector<std::atomic<int>> streamSuccesses(streams.size());
  std::vector<std::thread> clients;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    clients.emplace_back([&, k] {
      CEECPProtocolClient client(kLoopback, kPort);
      for (const BurstRequest& request : streams[k]) {
        sentAfterTheKill[k].push_back(routerServerKilled);
        succeeded[k].push_back(client.IsConnected() && request.send(client));
        if (succeeded[k].back()) ++streamSuccesses[k];
        ++sent;
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  const auto everyKindSucceeded = [&] {
    return std::all_of(streamSuccesses.begin(), streamSuccesses.end(), [](const auto& n) { return n > 0; });
  };
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       (sent < 20 || !everyKindSucceeded()) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(1ms);
  }
  const bool killed = m_rig.KillRouterServer();
  routerServerKilled = true;
  for (std::thread& t : clients) t.join();
  ASSERT_TRUE(killed);
  ASSERT_EQ(m_rig.RestartRouterServer(), "");

  CEECPProtocolClient reader(kLoopback, kPort);
  ASSERT_TRUE(reader.IsConnected());
  // The restarted router server learns the Ethernet router's crosspoints from its first reads.
  const auto readBackLimit = std::chrono::steady_clock::now() + 20s;
  const auto madeBeforeTheLimit = [&](const BurstRequest& request) {
    while (!request.happened(reader)) {
      if (std::chrono::steady_clock::now() > readBackLimit) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  };
  int successes = 0, failures = 0, locksChecked = 0;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    for (std::size_t i = 0; i < streams[k].size(); ++i) {
      if (!succeeded[k][i]) {
        ++failures;
        continue;
      }
      ++successes;
      const BurstRequest& request = streams[k][i];
      if (!request.isLock && !sentAfterTheKill[k][i]) continue;  // accepted and queued, see above
      locksChecked += request.isLock ? 1 : 0;
      EXPECT_TRUE(madeBeforeTheLimit(request)) << request.what << " answered success and was not made";
    }
  }
  EXPECT_GT(successes, 0) << "requests before the router server went";
  EXPECT_GT(failures, 0) << "requests while it was gone";
  EXPECT_GT(locksChecked, 0);
}

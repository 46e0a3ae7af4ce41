#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"
#include "Utilities/Core/testutils/WaitUntil.h"

using namespace lx::eecp;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

using lx::testing::WaitUntil;

struct RecordingDevSink : ILxDevNotifySink2Itf {
  std::mutex lock;
  std::vector<LxDevNotifyData> events;
  // Set when its owner has let it go: nothing may call it then.
  std::atomic<bool> gone{false};
  std::atomic<int> callsAfterGone{0};
  void Called() { callsAfterGone += gone ? 1 : 0; }
  HRESULT QueryInterface(REFIID, void**) override { Called(); return E_NOINTERFACE; }
  ULONG AddRef() override { Called(); return 1; }
  ULONG Release() override { Called(); return 1; }
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* s) override {
    Called();
    std::lock_guard g(lock);
    events.insert(events.end(), data.begin(), data.end());
    *s = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* s) override { *s = sLxSuccess; return S_OK; }
  std::size_t Count() { std::lock_guard g(lock); return events.size(); }
};

// The controller's answer to a device registration it accepts: a success per item.
void AcceptingDeviceRegistrations(FakeEECPServer& s, const CEECPBuffer& req) {
  s.Reply(req, DevRegisterReply{{}, std::vector<Word32>(Decode<DevRegisterRequest>(req).items.size(), 0)});
}

std::vector<LxDevTakeData2> ThreeTakes() {
  std::vector<LxDevTakeData2> takes(3);
  for (int i = 0; i < 3; ++i) takes[i] = {i + 1, 200, i + 1, tmLxAutomatic, {}};
  return takes;
}

}  // namespace

TEST(EECPClient, TakeStatusesGivePartialSuccessAndLateRepliesAreNotTaken) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    // A stale reply to an earlier request first: it must not answer this one.
    CEECPBuffer stale;
    EncodeReply(stale, 100, req.Sequence() - 1, DevTakeReply{{}, {12, 12, 12}});
    s.Send(stale);
    s.Reply(req, DevTakeReply{{}, {0, 12, 0}});
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  ASSERT_EQ(client.TakeByMode(5, 100, lxbFalse, ThreeTakes(), &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxDstLocked, sLxSuccess}));
  EXPECT_EQ(overall, sLxPartialSuccess);
  auto sent = Decode<DevTakeRequest>(server.Received(kDevTake).at(0));
  EXPECT_EQ(sent.items[0].flags, kTakeAutomatic | kTakeNoTielines);
}

TEST(EECPClient, UnansweredTakeReportsFailureForEveryTakeAndIsSentOnce) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration(nullptr));
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxSuccess;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &overall);
  EXPECT_EQ(statuses, std::vector<LxStatus>(3, sLxUnknownSWError));
  EXPECT_EQ(overall, sLxUnknownSWError);
  EXPECT_EQ(server.Received(kDevTake).size(), 1u);
  EXPECT_EQ(client.DeviceSimpleTake(1, tmLxAutomatic, {}, 100, 200), sLxCommReadWriteError);
}

// Every item of a list call that the controller did not answer as a success fails, whatever the
// caller's list held before: a reply short of items fails the rest, and an error reply fails
// every item with the controller's reason.
TEST(EECPClient, ItemsTheReplyDoesNotAnswerFailWithTheReasonGiven) {
  struct Case {
    const char* what;
    std::function<void(FakeEECPServer&, const CEECPBuffer&)> answer;
    std::vector<LxStatus> statuses;
    LxStatus overall;
  };
  const std::vector<Case> cases = {
      {"short reply", [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, DevTakeReply{{}, {0, 12}}); },
       {sLxSuccess, sLxDstLocked, sLxFailed}, sLxPartialSuccess},
      {"error reply", [](FakeEECPServer& s, const CEECPBuffer& req) { s.ErrorReply(req, 12); },
       {sLxDstLocked, sLxDstLocked, sLxDstLocked}, sLxDstLocked},
  };
  for (const Case& c : cases) {
    FakeEECPServer server;
    server.SetHandler(AckingRegistration(c.answer));
    CEECPProtocolClient client(kLoopback, server.Port());
    std::vector<LxStatus> statuses(3, sLxSuccess);  // a caller's list left from an earlier call
    LxStatus overall = sLxSuccess;
    ASSERT_EQ(client.TakeByMode(5, 100, lxbFalse, ThreeTakes(), &statuses, &overall), S_OK) << c.what;
    EXPECT_EQ(statuses, c.statuses) << c.what;
    EXPECT_EQ(overall, c.overall) << c.what;
  }
}

// A controller under load answers a take late: the take was carried out, so the client reports
// its outcome and never sends it a second time.
TEST(EECPClient, ASlowReplyAnswersTheTakeSentOnce) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    std::this_thread::sleep_for(1600ms);
    s.Reply(req, DevTakeReply{{}, {0, 0, 0}});
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &overall);
  EXPECT_EQ(overall, sLxSuccess);
  EXPECT_EQ(server.Received(kDevTake).size(), 1u);
}

// The connection ends while a take waits: the take fails then, not at the end of the reply wait.
TEST(EECPClient, ALostConnectionFailsTheWaitingRequestAtOnce) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer&) { s.Disconnect(); }));
  CEECPProtocolClient client(kLoopback, server.Port());
  auto take = std::async(std::launch::async, [&] {
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxSuccess;
    client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &overall);
    return overall;
  });
  ASSERT_EQ(take.wait_for(3s), std::future_status::ready) << "the take waited for its reply after the connection ended";
  EXPECT_EQ(take.get(), sLxUnknownSWError);
}

// The controller keeps a registration for database changes per connection: a client that
// connects again (to the same controller after a restart, or to the other one) registers again,
// once per connection.
TEST(EECPClient, EachNewConnectionRegistersForDatabaseChangesOnce) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration(nullptr));
  CEECPProtocolClient client(kLoopback, server.Port());
  ASSERT_TRUE(client.IsConnected());
  ASSERT_TRUE(WaitUntil([&] { return server.Received(kRegisterForDBChanges).size() == 1; }));
  server.Disconnect();
  ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
  client.Connect();
  ASSERT_TRUE(client.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return server.Received(kRegisterForDBChanges).size() == 2; }));
  std::this_thread::sleep_for(100ms);  // nothing more follows
  EXPECT_EQ(server.Received(kRegisterForDBChanges).size(), 2u);
}

TEST(EECPClient, RegistrationsGoInFramesOf256) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration(AcceptingDeviceRegistrations));
  RecordingDevSink sink;  // outlives the client that calls it
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<DevNotifyRequest> requests(300, DevNotifyRequest{7, dncLxXPT});
  LxStatus status = sLxFailed;
  client.DevRegisterNotify(&sink, requests, &status);
  EXPECT_EQ(status, sLxSuccess);
  auto frames = server.Received(kDevRegister);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Decode<DevRegisterRequest>(frames[0]).items.size(), 256u);
  EXPECT_EQ(Decode<DevRegisterRequest>(frames[1]).items.size(), 44u);
  EXPECT_EQ(Decode<DevRegisterRequest>(frames[1]).items[0].code, 0u);
}

// A caller that presets success (as the notification manager does) hears of a frame refused,
// and of one item the controller refused in a frame it answered.
TEST(EECPClient, ARegistrationWithAFrameOrAnItemRefusedFails) {
  FakeEECPServer server;
  std::atomic<int> frames = 0;
  server.SetHandler(AckingRegistration([&frames](FakeEECPServer& s, const CEECPBuffer& req) {
    const int frame = ++frames;
    if (frame == 2) return s.ErrorReply(req, 2);
    if (frame == 3) return s.Reply(req, DevRegisterReply{{}, {0, 12}});
    AcceptingDeviceRegistrations(s, req);
  }));
  RecordingDevSink sink;  // outlives the client that calls it
  CEECPProtocolClient client(kLoopback, server.Port());
  LxStatus status = sLxSuccess;
  client.DevRegisterNotify(&sink, std::vector<DevNotifyRequest>(300, DevNotifyRequest{7, dncLxXPT}), &status);
  EXPECT_NE(status, sLxSuccess);
  status = sLxSuccess;
  client.DevRegisterNotify(&sink, {DevNotifyRequest{8, dncLxXPT}, DevNotifyRequest{9, dncLxXPT}}, &status);
  EXPECT_EQ(status, sLxDstLocked) << "the refused item's reason";
  status = sLxFailed;
  client.DevRegisterNotify(&sink, {DevNotifyRequest{8, dncLxXPT}}, &status);
  EXPECT_EQ(status, sLxSuccess);
}

TEST(EECPClient, AsynchronousMessagesArriveAfterTheOperation) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() == kDevRegister) {
      s.Reply(req, DevRegisterReply{{}, {0}});
      return;
    }
    s.Push(DevStatusChangeMessage{{}, {{0, 100, 1, 200, 1, 0, 0}, {4, 300, 2, 0, 0, 9, 0}}});
    s.Reply(req, DevTakeReply{{}, {0, 0, 0}});
  }));
  RecordingDevSink sink;  // outlives the client that calls it
  CEECPProtocolClient client(kLoopback, server.Port());
  LxStatus status;
  client.DevRegisterNotify(&sink, {DevNotifyRequest{100, dncLxXPT}}, &status);
  std::vector<LxStatus> statuses;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
  EXPECT_EQ(sink.events[0].oNotifyRequest.eCriteria, dncLxXPT);
  EXPECT_EQ(sink.events[0].lSrcDevID, 200);
  EXPECT_EQ(sink.events[1].oNotifyRequest.eCriteria, dncLxSrcLPR);
  EXPECT_EQ(sink.events[1].oLPR.eState, lprLxLock);
  EXPECT_EQ(sink.events[1].oLPR.lUserID, 9);
  EXPECT_TRUE(WaitUntil([&] { return server.Received(ReplyCode(kDevStatusChange)).size() == 1; }));
}

// The controller's messages reach the sinks as they arrive, also while a request waits for its
// reply, and on a thread on which a sink may call the client itself.
TEST(EECPClient, ANotificationReachesItsSinkWhileARequestWaitsAndTheSinkMayCallTheClient) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() == kDevRegister) {
      s.Reply(req, DevRegisterReply{{}, {0}});
    } else if (req.Code() == kGetSoftwareVersion) {
      s.Reply(req, GetSoftwareVersionReply{{0, 0, 4, 2}});
    } else if (req.Code() == kDevTake) {
      s.Push(DevStatusChangeMessage{{}, {{0, 100, 1, 200, 1, 0, 0}}});
      std::this_thread::sleep_for(1s);
      s.Reply(req, DevTakeReply{{}, {0, 0, 0}});
    }
  }));
  struct AskingSink : RecordingDevSink {
    CEECPProtocolClient* client = nullptr;
    std::atomic<bool> takeDone{false}, heardWhileTakeWaited{false};
    std::atomic<LxStatus> versionStatus{sLxFailed};
    HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* s) override {
      heardWhileTakeWaited = !takeDone;
      std::array<std::uint32_t, 10> version{};
      versionStatus = client->GetSoftwareVersion(version);
      return RecordingDevSink::DevNotifyEvent(data, s);
    }
  } sink;
  CEECPProtocolClient client(kLoopback, server.Port());
  sink.client = &client;
  LxStatus status = sLxFailed;
  client.DevRegisterNotify(&sink, {DevNotifyRequest{100, dncLxXPT}}, &status);
  std::vector<LxStatus> statuses;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  sink.takeDone = true;
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
  EXPECT_TRUE(sink.heardWhileTakeWaited);
  EXPECT_EQ(sink.versionStatus, sLxSuccess);
  client.DevCancelNotify(&sink, &status);
}

// A sink is the caller's: once cancelled it hears nothing more, and the client's destruction
// calls nothing on it (its owner may have let it go before the client).
TEST(EECPClient, ACancelledSinkIsNotCalledAgainNorByTheClientsDestruction) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    s.Reply(req, DevRegisterReply{{}, {0}});
    s.Push(DevStatusChangeMessage{{}, {{0, 100, 1, 200, 1, 0, 0}}});
  }));
  RecordingDevSink cancelled, dropped;
  {
    CEECPProtocolClient client(kLoopback, server.Port());
    LxStatus status = sLxFailed;
    client.DevRegisterNotify(&cancelled, {DevNotifyRequest{100, dncLxXPT}}, &status);
    ASSERT_TRUE(WaitUntil([&] { return cancelled.Count() == 1; }));
    client.DevCancelNotify(&cancelled, &status);
    cancelled.gone = true;
    client.DevRegisterNotify(&dropped, {DevNotifyRequest{100, dncLxXPT}}, &status);
    ASSERT_TRUE(WaitUntil([&] { return dropped.Count() >= 1; }));
    dropped.gone = true;
  }
  EXPECT_EQ(cancelled.callsAfterGone, 0);
  EXPECT_EQ(dropped.callsAfterGone, 0);
}

TEST(EECPClient, SplitHeadersAndJoinedFramesBothDecode) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    CEECPBuffer reply;
    EncodeReply(reply, 50, req.Sequence(), GetTielineStatusReply{{0}, {}});
    if (req.Code() == kTielineRegister) {
      CEECPBuffer note, ack;
      EncodeRequest(note, 51, NotifyDatabaseChangeMessage{});
      EncodeReply(ack, 52, req.Sequence(), AckReply{});
      std::vector<std::uint8_t> joined(note.Bytes().begin(), note.Bytes().end());
      joined.insert(joined.end(), ack.Bytes().begin(), ack.Bytes().end());
      s.SendRaw(joined);  // two messages in one segment
      return;
    }
    auto bytes = reply.Bytes();
    s.SendRaw(bytes.first(10));  // the header split over two segments
    std::this_thread::sleep_for(20ms);
    s.SendRaw(bytes.subspan(10));
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<LxTielineStatus> list;
  EXPECT_EQ(client.GetTielineStatus(list), sLxSuccess);
  EXPECT_EQ(server.Received(kGetTielineStatus).size(), 1u);
  EXPECT_EQ(client.GetTielineStatus(list), sLxSuccess);  // the joined acknowledgement was read whole
  EXPECT_EQ(server.Received(kGetTielineStatus).size(), 2u);
}

TEST(EECPClient, FramesUpTo131071BytesPassAndLongerAreRefused) {
  for (std::uint32_t length : {131071u, 131072u}) {
    FakeEECPServer server;
    server.SetHandler(AckingRegistration([length](FakeEECPServer& s, const CEECPBuffer& req) {
      std::vector<std::uint8_t> frame(length, 0);
      PutWord(frame.data(), kProtocolId);
      PutWord(frame.data() + 4, 1);
      PutWord(frame.data() + 8, length);
      PutWord(frame.data() + 12, ReplyCode(kGetFile));
      PutWord(frame.data() + 16, req.Sequence());
      PutWord(frame.data() + 20, length - 24);
      s.SendRaw(frame);
    }));
    CEECPProtocolClient client(kLoopback, server.Port());
    std::vector<std::uint8_t> contents;
    EXPECT_EQ(client.GetFile("\\QUORVEX\\ARDO\\x", contents), length == 131071u) << length;
    if (length == 131071u) {
      EXPECT_EQ(contents.size(), length - 24);
    }
  }
}

// The most takes one take request carries: a frame of one take more would be longer than the
// controller takes (so long that it could not answer it).
namespace {
std::size_t MostTakesInOneFrame() {
  DevTakeRequest request;
  request.head = {5, 100};
  while (kHeaderSize + EncodedFields(request).size() <= kMaxFrameLength) request.items.push_back({1, 200, 1, 0});
  return request.items.size() - 1;
}
}  // namespace

// A request longer than a frame may be is refused by the client itself: nothing is sent, and the
// caller learns at once that its request was at fault; one take fewer goes and is answered.
TEST(EECPClient, ARequestLongerThanAFrameIsNotSentAndTheCallerIsToldAtOnce) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    s.Reply(req, DevTakeReply{{}, std::vector<Word32>(Decode<DevTakeRequest>(req).items.size(), 0)});
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  const std::size_t most = MostTakesInOneFrame();
  EXPECT_EQ(MostItemsInOneFrame(DevTakeRequest{{5, 100}, {}}, DevTakeItem{1, 200, 1, 0}), most);
  for (const std::size_t count : {most, most + 1}) {
    SCOPED_TRACE(count);
    std::vector<LxDevTakeData2> takes(count, {1, 200, 1, tmLxAutomatic, {}});
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxFailed;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(client.TakeByMode(5, 100, lxbFalse, takes, &statuses, &overall), S_OK);
    const bool fits = count == most;
    EXPECT_EQ(overall, fits ? sLxSuccess : sLxInvalidArgument);
    EXPECT_EQ(statuses, std::vector<LxStatus>(count, fits ? sLxSuccess : sLxInvalidArgument));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  }
  EXPECT_EQ(server.Received(kDevTake).size(), 1u) << "the request longer than a frame was sent";
  EXPECT_TRUE(client.IsConnected());
}

TEST(EECPClient, NotActiveMovesTheClientToTheOtherController) {
  FakeEECPServer first("127.0.0.1");
  FakeEECPServer second("127.0.0.2", first.Port());
  first.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) { s.ErrorReply(req, 20); }));
  second.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    s.Reply(req, DevTakeReply{{}, {0, 0, 0}});
  }));
  int pings = 0;
  EECPControllerDirectory dir;
  dir.readSetting = [](const std::string& name) -> std::string {
    if (name == "PrimaryHostIP") return "127.0.0.1";  // Controller1IP empty: the host IP counts
    if (name == "Controller2IP") return "127.0.0.2";
    return "";
  };
  dir.resolve = [](const std::string& host) -> std::optional<std::uint32_t> {
    return asio::ip::make_address_v4(host).to_uint();
  };
  dir.ping = [&](std::uint32_t, int) { ++pings; return true; };
  CEECPProtocolClient client(dir, true, false, nullptr, nullptr, first.Port());
  ASSERT_TRUE(client.IsConnected());
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  EXPECT_EQ(status, sLxNotActive);  // the controller's own reason
  // The search for the other controller runs on the client's own thread.
  ASSERT_TRUE(WaitUntil([&] { return client.ConnectedAddress() == 0x7F000002; }));
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(second.Received(kDevTake).size(), 1u);
}

// A controller that answers "not active" to everything (a standby, or one that has not learnt its
// role yet) is connected to again after a pause that doubles, not again and again at once, and
// the client keeps coming back, so it is served once the controller is active.
TEST(EECPClient, AControllerAnsweringNotActiveIsAskedAgainAfterAGrowingPause) {
  FakeEECPServer server;
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> registrations;
  std::atomic<bool> active{false};
  server.SetHandler([&](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() == kRegisterForDBChanges) {
      std::lock_guard guard(lock);
      registrations.push_back(std::chrono::steady_clock::now());
    }
    if (!active) {
      s.ErrorReply(req, 20);
    } else if (req.Code() == kRegisterForDBChanges) {
      s.Reply(req, AckReply{});
    } else {
      s.Reply(req, DevTakeReply{{}, {0, 0, 0}});
    }
  });
  const auto connections = [&] {
    std::lock_guard guard(lock);
    return registrations.size();
  };
  CEECPProtocolClient client(kLoopback, server.Port());
  ASSERT_TRUE(WaitUntil([&] { return connections() >= 5; }, 30s));
  {
    std::lock_guard guard(lock);
    // Each connection registers first; the pauses before the 2nd to 5th are 100, 200, 400 and
    // 800 ms at least.
    EXPECT_GE(registrations[4] - registrations[0], 1500ms);
    EXPECT_GE(registrations[4] - registrations[3], 800ms);
  }
  active = true;
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_TRUE(WaitUntil([&] {
    client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
    return status == sLxSuccess;
  }, 30s));
}

TEST(EECPClient, SixPassesWithoutAnswerTryTheFirstControllerThreeTimes) {
  std::map<std::string, int> tries;
  EECPControllerDirectory dir;
  dir.readSetting = [](const std::string& name) -> std::string {
    return name == "PrimaryHostName" ? "one" : name == "SecondaryHostName" ? "two" : "";
  };
  dir.resolve = [&](const std::string& host) -> std::optional<std::uint32_t> {
    ++tries[host];
    return kLoopback;
  };
  dir.ping = [](std::uint32_t, int) { return false; };
  CEECPProtocolClient client(dir, true);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(tries["one"], 3);
  EXPECT_EQ(tries["two"], 6);
  LxStatus status = sLxSuccess;
  std::vector<LxStatus> statuses;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_EQ(client.GetLogicalSrcForInputs({}, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(client.DevCancelNotify(nullptr, &status), S_OK);
}

namespace {

struct CountingSubscriber : CLxTielineChangeSubscriberItf {
  std::atomic<int> changes{0};
  void TielineStatusChange(const std::vector<LxTielineStatus>& list) override {
    if (!list.empty() && list[0].lTielineID == 7) ++changes;
  }
};

}  // namespace

// Subscribers join and leave while change messages stream in on the timer's thread (a race the
// thread sanitizer build shows); a null subscriber is refused before anything is sent.
TEST(EECPClient, TielineSubscribersChangeWhileChangesArriveAndNullIsRefused) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    s.Reply(req, AckReply{});
    TielineStatusChangeMessage change;
    change.items.push_back({7, {}, {}});
    s.Push(change);
  }));
  // Declared before the client: it stays registered, so it must outlive the client's threads.
  CountingSubscriber kept;
  CEECPProtocolClient client(kLoopback, server.Port());
  EXPECT_EQ(client.RegisterTielineChangeSubscriber(nullptr), sLxInvalidArgument);
  EXPECT_EQ(client.UnregisterTielineChangeSubscriber(nullptr), sLxInvalidArgument);
  EXPECT_TRUE(server.Received(kTielineRegister).empty());

  ASSERT_EQ(client.RegisterTielineChangeSubscriber(&kept), sLxSuccess);
  for (int round = 0; round < 40; ++round) {
    CountingSubscriber passing;
    ASSERT_EQ(client.RegisterTielineChangeSubscriber(&passing), sLxSuccess);
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(client.UnregisterTielineChangeSubscriber(&passing), sLxSuccess);
  }
  EXPECT_TRUE(WaitUntil([&] { return kept.changes >= 80; }));  // one change per request answered
}

// A subscriber whose unregistration the controller refuses is forgotten all the same: the client
// never calls an object that its owner was told it may let go.
TEST(EECPClient, ARefusedUnregistrationStillForgetsTheSubscriber) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() == kTielineUnregister) {
      s.ErrorReply(req, 2);
    } else {
      s.Reply(req, AckReply{});
    }
    TielineStatusChangeMessage change;
    change.items.push_back({7, {}, {}});
    s.Push(change);
  }));
  CountingSubscriber witness, leaving;  // outlive the client, which still calls the witness
  CEECPProtocolClient client(kLoopback, server.Port());
  ASSERT_EQ(client.RegisterTielineChangeSubscriber(&witness), sLxSuccess);
  ASSERT_EQ(client.RegisterTielineChangeSubscriber(&leaving), sLxSuccess);
  ASSERT_TRUE(WaitUntil([&] { return leaving.changes >= 1; }));
  EXPECT_EQ(client.UnregisterTielineChangeSubscriber(&leaving), sLxFailed);
  const int leavingChanges = leaving.changes, witnessChanges = witness.changes;
  // A change pushed after the refusal reaches the subscriber that stayed, not the one that left.
  EXPECT_EQ(client.NotifyMnemonicChange(), sLxSuccess);
  ASSERT_TRUE(WaitUntil([&] { return witness.changes > witnessChanges; }));
  std::this_thread::sleep_for(100ms);  // past the rest of that delivery
  EXPECT_EQ(leaving.changes, leavingChanges);
}

// While the client searches for a controller (here: a ping that takes its time), an operation
// fails at once instead of waiting for the search.
TEST(EECPClient, DisconnectedClientFailsAtOnceWhileItSearches) {
  std::promise<void> pingEntered, pingRelease;
  std::shared_future<void> release = pingRelease.get_future().share();
  std::atomic<bool> firstPing{true}, pingReturned{false};
  EECPControllerDirectory dir;
  dir.readSetting = [](const std::string& name) -> std::string { return name == "Controller1IP" ? "127.0.0.1" : ""; };
  dir.resolve = [](const std::string&) -> std::optional<std::uint32_t> { return kLoopback; };
  dir.ping = [&](std::uint32_t, int) {
    if (!firstPing.exchange(false)) return false;
    pingEntered.set_value();
    release.wait_for(5s);
    pingReturned = true;
    return false;
  };
  CEECPProtocolClient client(dir, false);  // searches on its connection thread
  pingEntered.get_future().wait();
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  client.TakeByMode(5, 100, lxbTrue, ThreeTakes(), &statuses, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_FALSE(pingReturned) << "the operation waited for the controller search";
  pingRelease.set_value();
}


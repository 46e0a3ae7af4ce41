// The router interface, the device queries, salvos, reservations and the asynchronous change
// messages, each against the fake controller port: what goes on the wire and what the caller gets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"
#include "Utilities/Core/testutils/WaitUntil.h"

using namespace lx::eecp;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
// An error reply with a status that moves nothing: the request counts as unanswered.
constexpr std::uint32_t kRefusedStatus = 2;

using lx::testing::WaitUntil;

// Answers requests by code; a code without a handler gets the refusing error reply.
using Handlers = std::map<Word32, FakeEECPServer::Handler>;

// Pairs one fake controller with one client. The usual course is to give the answers through
// Connect, drive the client, then check both its results and the frames read back with Sent or
// server.Received.
class Controller : public ::testing::Test {
 protected:
  // The handler is installed before the client is built, so the client's first frame already finds
  // an answer. AckingRegistration takes the change registration out of the stream; `handlers` sees
  // just the other requests.
  CEECPProtocolClient& Connect(Handlers handlers) {
    server.SetHandler(AckingRegistration([handlers = std::move(handlers)](FakeEECPServer& s, const CEECPBuffer& req) {
      auto found = handlers.find(req.Code());
      if (found != handlers.end()) found->second(s, req);
      else s.ErrorReply(req, kRefusedStatus);
    }));
    client = std::make_unique<CEECPProtocolClient>(kLoopback, server.Port());
    EXPECT_TRUE(client->IsConnected());
    return *client;
  }
  // Router changes come in two forms, told apart by their code.
  void PushRouterChange(const RtrStatusChangeMessage& change) {
    // The code comes from the message value and not from its type, so one message type serves both
    // kRtrStatusChange and kRtrStatusChangeEx.
    CEECPBuffer frame;
    frame.StartRequest(change.code, 900);
    AppendFields(frame, change);
    server.Send(frame);
  }
  // Decodes the frames the server has received with the code of `Msg`, in order of arrival. The
  // result is a copy, so frames that arrive later do not change it.
  template <class Msg>
  std::vector<Msg> Sent() {
    std::vector<Msg> out;
    for (const CEECPBuffer& f : server.Received(Msg::kCode)) out.push_back(Decode<Msg>(f));
    return out;
  }

  // Declared before the client and so destroyed after it: the client closes down while its peer
  // still exists.
  FakeEECPServer server;
  std::unique_ptr<CEECPProtocolClient> client;
};

// Answers every frame of a list request with one status per item: `status(frame, item)`.
template <class Request, class Reply>
FakeEECPServer::Handler StatusPerItem(std::function<Word32(std::size_t frame, std::size_t item)> status) {
  // The counter is shared because the server copies its handler for every frame. A counter held by
  // value would be counted up in the copy and read 0 again at the next frame.
  auto frames = std::make_shared<std::size_t>(0);
  return [status, frames](FakeEECPServer& s, const CEECPBuffer& req) {
    const std::size_t frame = (*frames)++;
    Reply reply;
    for (std::size_t i = 0; i < Decode<Request>(req).items.size(); ++i) reply.items.push_back(status(frame, i));
    s.Reply(req, reply);
  };
}

// Six takes go in one call, and the controller refuses just the second with status 12. This shows
// the flag word of each take, the mapping of each status, and the partial success that a mix of
// results gives.
TEST_F(Controller, RouterTakeSendsEachTakesFlagsAndReadsItsStatus) {
  auto& c = Connect({{kRtrTake, StatusPerItem<RtrTakeRequest, RtrTakeReply>(
                                    [](std::size_t, std::size_t i) { return i == 1 ? 12u : 0u; })}});
  // The machine-control flag and chop have bytes of their own in a router take's word.
  const struct {
    // Inputs of one take and the flag word expected for them. The last row shows that manual mode
    // with machine-control value 3 sets no bit at all.
    LxTakeMode mode;
    std::int8_t sync;
    std::int8_t machineControl;
    std::int8_t chop;
    Word32 flags;
  } takes[] = {{tmLxAutomatic, 0, 0, 0, kTakeAutomatic},
               {tmLxManual, 1, 0, 0, kTakeSync1},
               {tmLxAutomatic, 2, 0, 0, kTakeAutomatic | kTakeSync2},
               {tmLxAutomatic, 0, 1, 0, kTakeAutomatic | kTakeMCFlag1},
               {tmLxAutomatic, 0, 2, 1, kTakeAutomatic | kTakeMCFlag2 | kTakeChop},
               {tmLxManual, 0, 3, 0, 0}};
  std::vector<LxRtrTakeData2> data;
  for (const auto& t : takes) {
    LxTakeFlags flags{};
    flags.cSyncTakeFlag = t.sync;
    flags.cMCRouterFlag = t.machineControl;
    flags.cChop = t.chop;
    // The size is read before the new entry goes in, so take i has source port 10 + i: 10 for the
    // first, 15 for the last. The check on srcPort below relies on this to prove that the order is
    // kept.
    data.push_back({4, 10 + static_cast<std::int32_t>(data.size()), 20, t.mode, flags});
  }
  std::vector<LxStatus> statuses;
  // Preset to a value that is not the expected one, so the check on it fails if the call leaves it
  // untouched. The other tests preset their statuses for the same reason.
  LxStatus overall = sLxFailed;
  ASSERT_EQ(c.TakeByMode(7, data, &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxDstLocked, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess}));
  EXPECT_EQ(overall, sLxPartialSuccess);
  const auto sent = Sent<RtrTakeRequest>();
  // Six takes make one frame, not one frame each.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].head[0], 7u);
  for (std::size_t i = 0; i < std::size(takes); ++i) {
    EXPECT_EQ(sent[0].items[i].flags, takes[i].flags) << i;
    EXPECT_EQ(sent[0].items[i].srcPort, 10 + i);
    EXPECT_EQ(sent[0].items[i].physLevel, 4u);
    EXPECT_EQ(sent[0].items[i].dstPort, 20u);
  }
}

// With no handlers, every request but the registration gets the refusing error reply, so this
// covers what the caller sees when the controller gives no usable answer, and then the arguments
// that are turned down before anything is sent.
TEST_F(Controller, UnansweredRouterOperationsReportTheFailure) {
  auto& c = Connect({});
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  // Two default takes are enough: the failure has to show both in the overall status and in an
  // entry for each take.
  c.TakeByMode(7, std::vector<LxRtrTakeData2>(2), &statuses, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_EQ(statuses, std::vector<LxStatus>(2, sLxUnknownSWError));
  std::vector<LxLPRInfo> info;
  // Set back to success, as the failure left by the take would otherwise satisfy the next check.
  status = sLxSuccess;
  c.GetLPRInfo({{4, 10, ddLxSource}}, &info, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  // A null sink is reported through the return value, unlike an unanswered request, which shows in
  // the status.
  EXPECT_EQ(c.RtrPortRegisterNotify(nullptr, {{4, 10, rncLxOutputXPT}}, &status), E_POINTER);
  // Nothing asked, nothing sent and the status is left alone.
  status = sLxInvalidArgument;
  EXPECT_EQ(c.SetLPR(7, {}, &statuses, &status), S_OK);
  // The missing result vector decides here, although the list of outputs is empty too. The status
  // still holds the value set before both calls.
  EXPECT_EQ(c.GetXPTForOutputs({}, nullptr, &status), E_POINTER);
  EXPECT_EQ(status, sLxInvalidArgument);
  EXPECT_TRUE(server.Received(kSetRtrLPR).empty());
}

// SetLPR goes in frames of at most 10919 items; the worst frame decides the overall status and
// the items of a frame that was not answered fail.
TEST_F(Controller, RouterLockProtectGoesInFramesAndTheWorstFrameDecides) {
  // Each case lets the first frame succeed and varies the second: its status for the last item, or
  // whether it is answered at all.
  const struct {
    const char* name;
    Word32 secondFrameStatus;
    bool secondFrameAnswered;
    LxStatus overall;
    LxStatus lastItem;  // an item of the second frame
  } cases[] = {{"all set", 0, true, sLxSuccess, sLxSuccess},
               {"one refused", 13, true, sLxPartialSuccess, sLxDstProtected},
               {"second frame unanswered", 0, false, sLxUnknownSWError, sLxUnknownSWError}};
  for (const auto& k : cases) {
    // A server and client for each case, so the recorded frames and the frame counter belong to
    // that case alone. The server is declared first and thus outlives its client.
    FakeEECPServer own;
    auto frames = std::make_shared<int>(0);
    own.SetHandler(AckingRegistration([&k, frames](FakeEECPServer& s, const CEECPBuffer& req) {
      // The counter goes up for every frame, whatever the rest of the condition gives. The second
      // frame finds it at 1 here.
      if ((*frames)++ == 1 && !k.secondFrameAnswered) return s.ErrorReply(req, kRefusedStatus);
      SetRtrLPRReply reply;
      const std::size_t n = Decode<SetRtrLPRRequest>(req).items.size();
      reply.items.assign(n, 0);
      // The counter has already been raised above, so 2 here means the same second frame that the
      // earlier test knew as 1. Only its last item gets the case's status.
      if (*frames == 2) reply.items.back() = k.secondFrameStatus;
      s.Reply(req, reply);
    }));
    CEECPProtocolClient c(kLoopback, own.Port());
    // 10921 items are two more than one frame holds, so the split is 10919 and 2, and items 10919
    // and 10920 travel in the second frame.
    std::vector<LxRtrLPRSetData> data(10921, {4, 10, lprLxLock, ddLxDestination});
    // The second and third items differ in operation and direction, so the checks below can tell
    // the operation codes apart: the second is a source, the third a destination.
    data[1] = {5, 11, lprLxProtect, ddLxSource};
    data[2] = {5, 12, lprLxForceRel, ddLxDestination};
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxFailed;
    c.SetLPR(9, data, &statuses, &overall);
    EXPECT_EQ(overall, k.overall) << k.name;
    ASSERT_EQ(statuses.size(), data.size()) << k.name;
    // The last item is number 10920, in the second frame. Status 13 reads as sLxDstProtected; with
    // no answer it becomes sLxUnknownSWError.
    EXPECT_EQ(statuses.back(), k.lastItem) << k.name;
    // What the first frame achieved stands, even when the second is not answered and the overall
    // status is a failure.
    EXPECT_EQ(statuses.front(), sLxSuccess) << k.name;
    std::vector<SetRtrLPRRequest> sent;
    for (const CEECPBuffer& f : own.Received(kSetRtrLPR)) sent.push_back(Decode<SetRtrLPRRequest>(f));
    ASSERT_EQ(sent.size(), 2u) << k.name;
    EXPECT_EQ(sent[0].items.size(), 10919u);
    EXPECT_EQ(sent[1].items.size(), 2u);
    // The head is repeated in the second frame, so each frame can be carried out by itself.
    EXPECT_EQ(sent[1].head[0], 9u);
    EXPECT_EQ(sent[0].items[0].operation, LprOperationCode(lprLxLock, false));
    EXPECT_EQ(sent[0].items[1].operation, LprOperationCode(lprLxProtect, true));
    EXPECT_EQ(sent[0].items[1].id, 5u);
    EXPECT_EQ(sent[0].items[1].sub, 11u);
    EXPECT_EQ(sent[0].items[2].operation, LprOperationCode(lprLxForceRel, false));
  }
}

// Outputs go in frames of 256; an entry the reply does not confirm is unknown, an unanswered
// frame keeps its entries' inputs and fails them; with no frame answered the query fails.
TEST_F(Controller, OutputCrosspointsMatchByPortFramesOf256) {
  // Counts the frames over both queries of this test, and is set by hand before the second one to
  // have its frame refused.
  auto frames = std::make_shared<int>(0);
  auto& c = Connect({{kRtrXPTStatus, [frames](FakeEECPServer& s, const CEECPBuffer& req) {
                        if ((*frames)++ == 1) return s.ErrorReply(req, kRefusedStatus);
                        RtrXPTStatusReply reply;
                        // Output p is answered with input p + 100. Output 1 comes back under the
                        // wrong number 999 and output 2 carries status 13, to show a mismatch and
                        // a refused entry beside the good ones.
                        for (const IdPair& p : Decode<RtrXPTStatusRequest>(req).items)
                          reply.items.push_back({p.id, p.sub == 1 ? 999 : p.sub, p.sub + 100, p.sub == 2 ? 13u : 0u});
                        s.Reply(req, reply);
                      }}});
  std::vector<LxRtrPort2> outputs;
  for (std::int32_t port = 0; port < 300; ++port) outputs.push_back({4, port});
  // The entries start at input -1 and a failed status, so an input that the call left alone can be
  // told from one it set to 0.
  std::vector<LxOutputXPT> xpt(300, LxOutputXPT{-1, sLxFailed});
  LxStatus status = sLxFailed;
  ASSERT_EQ(c.GetXPTForOutputs(outputs, &xpt, &status), S_OK);
  // One answered frame is enough for overall success. The failure of the second frame shows only
  // in its own entries.
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpt[0], (LxOutputXPT{100, sLxSuccess}));
  EXPECT_EQ(xpt[1], (LxOutputXPT{0, sLxUnknownPortStatus}));  // the reply named output 999
  EXPECT_EQ(xpt[2], (LxOutputXPT{102, sLxDstProtected}));
  // Output 255 is the last entry of the first frame: 255 + 100 = 355.
  EXPECT_EQ(xpt[255], (LxOutputXPT{355, sLxSuccess}));
  EXPECT_EQ(xpt[256], (LxOutputXPT{-1, sLxUnknownSWError}));  // its frame was not answered
  const auto sent = Sent<RtrXPTStatusRequest>();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].items.size(), 256u);
  // 300 outputs less the 256 of the first frame leave 44, beginning with port 256.
  EXPECT_EQ(sent[1].items.size(), 44u);
  EXPECT_EQ(sent[1].items[0].sub, 256u);

  *frames = 1;  // the next frame is refused
  // Empty this time, so the entry has to be created by the call. With no earlier input to keep, it
  // reads 0.
  std::vector<LxOutputXPT> unanswered;
  ASSERT_EQ(c.GetXPTForOutputs({{4, 7}}, &unanswered, &status), S_OK);
  EXPECT_EQ(status, sLxUnknownSWError);
  // The same failure as entry 256 above, but with input 0 in place of the caller's -1.
  EXPECT_EQ(unanswered, (std::vector<LxOutputXPT>{{0, sLxUnknownSWError}}));
}

// Lock/protect queries by device and by router port: entries match by position and key; the
// direction code is 1 for a source.
TEST_F(Controller, LockProtectQueriesMatchEntriesByPositionAndKey) {
  // Builds the handler for either kind of query. The request object is passed for its type alone,
  // which gives the frame to decode and the reply code.
  const auto answer = [](auto request) {
    return [](FakeEECPServer& s, const CEECPBuffer& req) {
      // The reply type is spelled out here because its code depends on the request type; the entry
      // layout is the same for both queries.
      ListMessage<ReplyCode(decltype(request)::kCode), 0, LprEntry, 16> reply;
      // A source is answered with code 5 and a destination with code 1, which the client reads as
      // protect and lock. Item 11 comes back as 99, so its key does not match and it must end as
      // released, with holder 0 and an unknown status.
      for (const LprQuery& q : Decode<decltype(request)>(req).items)
        reply.items.push_back({q.id, q.sub == 11 ? 99 : q.sub, q.direction == 1 ? 5u : 1u, q.sub + 1000});
      s.Reply(req, reply);
    };
  };
  auto& c = Connect({{kDevLPRStatus, answer(DevLPRStatusRequest{})}, {kRtrLPRStatus, answer(RtrLPRStatusRequest{})}});
  const std::vector<LxLPRInfo> expected{{{lprLxProtect, 1010}, sLxSuccess},
                                        {{lprLxRelease, 0}, sLxUnknownPortStatus},
                                        {{lprLxLock, 1012}, sLxSuccess}};
  std::vector<LxLPRInfo> byDevice, byPort;
  LxStatus deviceStatus = sLxFailed, portStatus = sLxFailed;
  c.GetLockProtectInfo({{300, 10, ddLxSource}, {300, 11, ddLxDestination}, {300, 12, ddLxDestination}}, &byDevice,
                       &deviceStatus);
  c.GetLPRInfo({{4, 10, ddLxSource}, {4, 11, ddLxDestination}, {4, 12, ddLxDestination}}, &byPort, &portStatus);
  // The same expectation serves both queries: the two answers differ just in the ids asked for,
  // 300 for the device and 4 for the port.
  EXPECT_EQ(byDevice, expected);
  EXPECT_EQ(byPort, expected);
  EXPECT_EQ(deviceStatus, sLxSuccess);
  EXPECT_EQ(portStatus, sLxSuccess);
  // The items are copied out, since Sent returns a temporary that is gone at the end of the
  // statement.
  const auto devSent = Sent<DevLPRStatusRequest>().at(0).items;
  const auto rtrSent = Sent<RtrLPRStatusRequest>().at(0).items;
  EXPECT_EQ(devSent[0].id, 300u);
  EXPECT_EQ(rtrSent[0].id, 4u);
  for (const auto* sent : {&devSent, &rtrSent}) {
    EXPECT_EQ((*sent)[0].direction, 1u);
    EXPECT_EQ((*sent)[1].direction, 0u);
  }
}

// Registrations go in frames of 10920 with one code per criteria; the first sink is kept and
// hears both router change forms, each answered in its own way. A change before any sink is
// only answered.
struct RecordingRtrSink : ILxRtrPortNotifySink4Itf {
  // Guards `events`: a notification may add to it while the test is polling Events().
  std::mutex lock;
  std::vector<LxRtrNotifyData3> events;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // References are not counted. The sinks are locals of the tests, so releasing one must not
  // destroy it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& data, LxStatus* s) override {
    std::lock_guard g(lock);
    // Appended and not replaced, so the events of several change messages add up in order of
    // arrival.
    events.insert(events.end(), data.begin(), data.end());
    *s = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* s) override {
    *s = sLxSuccess;
    return S_OK;
  }
  // Hands out a copy made under the lock, so the caller can examine it while further events
  // arrive.
  std::vector<LxRtrNotifyData3> Events() {
    std::lock_guard g(lock);
    return events;
  }
};

// The status is preset to success and the registration is refused, so only a status written by the
// call itself can make the check pass.
TEST_F(Controller, ARefusedRouterRegistrationFailsWhateverTheCallerPreset) {
  auto& c = Connect({});
  RecordingRtrSink sink;
  // The client belongs to the fixture and would outlive the sink on this stack. Locals are
  // destroyed in reverse order, so this one drops the client before the sink goes, also when an
  // assertion leaves the test early.
  struct ClientGoesFirst {
    std::unique_ptr<CEECPProtocolClient>& client;
    ~ClientGoesFirst() { client.reset(); }
  } clientGoesFirst{client};
  LxStatus status = sLxSuccess;
  c.RtrPortRegisterNotify(&sink, {{4, 10, rncLxOutputXPT}}, &status);
  EXPECT_NE(status, sLxSuccess);
}

// Follows the sinks through their life: a change before any is registered, a registration large
// enough to be split, a second sink that is not taken, and then one change message of each form.
TEST_F(Controller, RouterRegistrationsKeepTheFirstSinkWhichHearsBothChangeForms) {
  auto& c = Connect(
      {{kRtrRegisterEx, [](FakeEECPServer& s, const CEECPBuffer& req) {
        s.Reply(req, RtrRegisterReply{{}, std::vector<Word32>(Decode<RtrRegisterExRequest>(req).items.size(), 0)});
      }}});
  // The criteria and the codes expected for them, pair by pair: input lock/protect is 2, output
  // lock/protect 1, input crosspoint 3, output crosspoint 0.
  const LxRtrNotifyCriteria criteria[] = {rncLxInputLPR, rncLxOutputLPR, rncLxInputXPT, rncLxOutputXPT};
  const Word32 codes[] = {2, 1, 3, 0};
  std::vector<LxRtrNotifyRequest2> requests;
  // 10921 requests are one more than a frame holds, so a second frame with a single item must
  // follow. The criteria repeat every four requests.
  for (std::int32_t i = 0; i < 10921; ++i) requests.push_back({4, i, criteria[i % 4]});
  RecordingRtrSink first, second;
  // The client releases the sinks it holds when it goes, so it goes before they do.
  struct ClientGoesFirst {
    std::unique_ptr<CEECPProtocolClient>& client;
    ~ClientGoesFirst() { client.reset(); }
  } clientGoesFirst{client};
  PushRouterChange({kRtrStatusChange, {{0, 4, 20, 3, 0, 0, 0}}});
  // The answer proves that the change was dealt with while there was no sink. Without this wait
  // the registration could overtake it, and the first sink would hear one event too many.
  ASSERT_TRUE(WaitUntil([&] { return server.Received(ReplyCode(kRtrStatusChange)).size() == 1; }));
  LxStatus status = sLxFailed;
  c.RtrPortRegisterNotify(&first, requests, &status);
  EXPECT_EQ(status, sLxSuccess);
  // This registration still goes to the controller, although its sink is not kept.
  c.RtrPortRegisterNotify(&second, {{4, 1, rncLxOutputXPT}}, &status);
  const auto sent = Sent<RtrRegisterExRequest>();
  // Two frames for the large registration, 10920 and 1 items, and one for the second sink's.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].items.size(), 10920u);
  EXPECT_EQ(sent[1].items.size(), 1u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[0].items[i].code, codes[i]) << i;
    EXPECT_EQ(sent[0].items[i].port, i);
  }

  // Type 0 an output crosspoint, 11 an output added to an input, 5 a protected input; an
  // unknown type is skipped.
  PushRouterChange({kRtrStatusChange, {{0, 4, 20, 3, 0, 0, 0}, {77, 4, 1, 1, 0, 0, 0}}});
  // One event from two entries: type 77 yields nothing and does not stop the entry before it from
  // being delivered.
  ASSERT_TRUE(WaitUntil([&] { return first.Events().size() == 1; }));
  PushRouterChange({kRtrStatusChangeEx, {{11, 4, 3, 21, 8, 0, 0}, {5, 4, 3, 0, 0, 9, 0}}});
  // Both entries of the extended form are added to the earlier event, which makes three.
  ASSERT_TRUE(WaitUntil([&] { return first.Events().size() == 3; }));
  const auto events = first.Events();
  EXPECT_EQ(events[0].eCriteria, rncLxOutputXPT);
  // For an output crosspoint the entry names the output first and then the input: 20, then 3.
  EXPECT_EQ(events[0].lOutput, 20);
  EXPECT_EQ(events[0].lInput, 3);
  EXPECT_EQ(events[1].eCriteria, rncLxInputXPT);
  // For an output added to an input the order is the other way round: input 3, then output 21,
  // with the actual router input 8 after them.
  EXPECT_EQ(events[1].lInput, 3);
  EXPECT_EQ(events[1].lOutput, 21);
  EXPECT_EQ(events[1].lActualRouterInput, 8);
  EXPECT_EQ(events[1].eProperty, rnpLxOutputAdded);
  EXPECT_EQ(events[2].eCriteria, rncLxInputLPR);
  // Type 5 gives protect, and the holder 9 comes from the sixth value of the entry.
  EXPECT_EQ(events[2].oLPR, (LxLPR{lprLxProtect, 9}));
  EXPECT_TRUE(second.Events().empty());
  // The plain form is answered with its own reply code, once before the sinks and once after. The
  // extended form gets the general acknowledgement, counted next.
  EXPECT_TRUE(WaitUntil([&] { return server.Received(ReplyCode(kRtrStatusChange)).size() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return server.Received(kAckReply).size() == 1; }));
}

// Destination queries: unmatched entries are unknown; the combined query goes in groups of 128,
// a lock query for each, and a group without both answers fails the whole call's status.
TEST_F(Controller, DestinationQueriesMatchByPositionAndGroupBy128) {
  // Counts the lock queries so that the second, which belongs to the second group, can be refused
  // while its crosspoint query is answered.
  auto lprFrames = std::make_shared<int>(0);
  auto& c = Connect(
      {{kDevXPTStatus,
        [](FakeEECPServer& s, const CEECPBuffer& req) {
          DevXPTStatusReply reply;
          // The source is always device 200 with the destination's second number plus 10. Number 2
          // comes back under device 555 and so does not match; number 3 carries status 12, which
          // reads as locked.
          for (const IdPair& d : Decode<DevXPTStatusRequest>(req).items)
            reply.items.push_back({d.sub == 2 ? 555 : d.id, d.sub, 200, d.sub + 10, d.sub == 3 ? 12u : 0u});
          s.Reply(req, reply);
        }},
       {kDevLPRStatus, [lprFrames](FakeEECPServer& s, const CEECPBuffer& req) {
          if ((*lprFrames)++ == 1) return s.ErrorReply(req, kRefusedStatus);
          DevLPRStatusReply reply;
          for (const LprQuery& q : Decode<DevLPRStatusRequest>(req).items) reply.items.push_back({q.id, q.sub, 1, 42});
          s.Reply(req, reply);
        }}});
  std::vector<LxDevDstXPTInfo> xpt;
  LxStatus status = sLxFailed;
  c.GetXPTForDsts({{100, 1}, {100, 2}, {100, 3}}, &xpt, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpt, (std::vector<LxDevDstXPTInfo>{
                     {200, 11, sLxSuccess}, {0, 0, sLxUnknownPortStatus}, {200, 13, sLxDstLocked}}));

  std::vector<LxDevIDAndVLID> dsts;
  // 130 destinations make one group of 128 and one of 2. The numbers start at 100, which keeps
  // them clear of 2 and 3, the two that the handler treats specially.
  for (std::int32_t vl = 100; vl < 230; ++vl) dsts.push_back({100, vl});
  std::vector<LxDevDstXPTAndLPRInfo> info;
  c.GetXPTAndLPRForDsts(dsts, &info, &status);
  EXPECT_EQ(status, sLxUnknownSWError);  // the second group's lock query was not answered
  ASSERT_EQ(info.size(), 130u);
  // The first group has both answers: source 200 with 100 + 10 = 110, and lock code 1 with holder
  // 42.
  EXPECT_EQ(info[0].lSrcDevID, 200);
  EXPECT_EQ(info[0].lSrcVLID, 110);
  EXPECT_EQ(info[0].eDstStatus, sLxSuccess);
  EXPECT_EQ(info[0].oDstLPR, (LxLPR{lprLxLock, 42}));
  // The lock queries ask about destinations, and the source's lock stays at released with holder
  // 0.
  EXPECT_EQ(info[0].oSrcLPR, (LxLPR{lprLxRelease, 0}));
  // The unanswered group says nothing it does not know: no lock, no source, an unknown status.
  for (std::size_t i = 128; i < 130; ++i) {
    EXPECT_EQ(info[i].eDstStatus, sLxUnknownPortStatus) << i;
    EXPECT_EQ(info[i].oDstLPR, (LxLPR{lprLxRelease, 0})) << i;
    // The crosspoint query of this group was answered with source 200. It is dropped all the same,
    // because the lock query that goes with it was not.
    EXPECT_EQ(info[i].lSrcDevID, 0) << i;
  }
  std::vector<std::size_t> xptCounts, lprCounts;
  for (const auto& m : Sent<DevXPTStatusRequest>()) xptCounts.push_back(m.items.size());
  for (const auto& m : Sent<DevLPRStatusRequest>()) {
    lprCounts.push_back(m.items.size());
    EXPECT_EQ(m.items[0].direction, 0u);
  }
  // The 3 is the plain crosspoint query at the start, which sends no lock query; hence the lock
  // list has just the two groups.
  EXPECT_EQ(xptCounts, (std::vector<std::size_t>{3, 128, 2}));
  EXPECT_EQ(lprCounts, (std::vector<std::size_t>{128, 2}));
}

// Records the completions in order and counts its references without destroying itself, as it is a
// local of the test.
struct SalvoClient : ILxSalvoClient2Itf {
  std::vector<std::pair<std::int32_t, LxStatus>> completions;
  // Starts at 0 and not at 1, so a balanced use brings it back to 0.
  int references = 0;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Answers to its own interface id alone. By the COM rule, a pointer handed out carries a
    // reference that the receiver must release.
    if (riid != ILxSalvoClient2Itf::kIid) return E_NOINTERFACE;
    *ppv = static_cast<ILxSalvoClient2Itf*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT SalvoCompleteCallback(std::int32_t salvo, LxStatus status) override {
    completions.emplace_back(salvo, status);
    return S_OK;
  }
  HRESULT SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>&) override { return S_OK; }
};

// Checks that the caller's status and the client's callback tell the same outcome for a salvo that
// succeeds, one that is refused with a status and one that is not answered.
TEST_F(Controller, SalvoReportsItsOutcomeToTheCallerAndItsClient) {
  auto& c = Connect({{kSalvo, [](FakeEECPServer& s, const CEECPBuffer& req) {
                        // The second word is the salvo number and selects the answer: 66 gets the
                        // error reply, 65 status 12, the rest status 0.
                        const auto ask = Decode<SalvoRequest>(req);
                        if (ask.words[1] == 66) return s.ErrorReply(req, kRefusedStatus);
                        s.Reply(req, SalvoReply{{ask.words[1] == 65 ? 12u : 0u}});
                      }}});
  const struct {
    std::int32_t salvo;
    LxStatus status;
  } cases[] = {{64, sLxSuccess}, {65, sLxDstLocked}, {66, sLxFailed}};
  SalvoClient salvoClient;
  for (const auto& k : cases) {
    // None of the cases expects this value, so a status left unwritten is noticed.
    LxStatus status = sLxInvalidArgument;
    // The call returns S_OK in all three cases; the outcome is in the status.
    ASSERT_EQ(c.ExecuteSalvo(8, lxbTrue, k.salvo, &salvoClient, &status), S_OK);
    EXPECT_EQ(status, k.status) << k.salvo;
  }
  EXPECT_EQ(salvoClient.completions,
            (std::vector<std::pair<std::int32_t, LxStatus>>{{64, sLxSuccess}, {65, sLxDstLocked}, {66, sLxFailed}}));
  EXPECT_EQ(salvoClient.references, 0);  // each callback's reference was given back
  LxStatus status = sLxInvalidArgument;
  EXPECT_EQ(c.ExecuteSalvo(8, lxbTrue, 64, nullptr, &status), S_OK);  // no client to tell
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(Sent<SalvoRequest>().at(0).words, (std::array<Word32, 2>{8, 64}));
}

// Of nine words per path, the first word of the first path goes in the head and words 3 to 8 make
// up the items. The results are read back, then a refused and an empty request follow.
TEST_F(Controller, PathReservationsSendWordsThreeToEightAndCollectTheResults) {
  auto& c = Connect({{kReservePaths, [](FakeEECPServer& s, const CEECPBuffer& req) {
                        const auto ask = Decode<ReservePathsRequest>(req);
                        // A head of 0 is this test's signal to refuse; the last part sets the
                        // first word of the first path to 0 to bring it about.
                        if (ask.head[0] == 0) return s.ErrorReply(req, kRefusedStatus);
                        ReservePathsReply reply;
                        // Echoes the first two words of the item, so each result can be traced to
                        // its path.
                        for (const WordArray6& w : ask.items) reply.items.push_back({w[0], w[1], 1, 2, 3});
                        s.Reply(req, reply);
                      }}});
  std::vector<LxTielinePathRequest> paths(2);
  // Path 0 holds 10 to 18 and path 1 holds 20 to 28, so a word's value shows which path and
  // position it came from.
  for (std::int32_t i = 0; i < 9; ++i) {
    paths[0].words[i] = 10 + i;
    paths[1].words[i] = 20 + i;
  }
  std::vector<LxTielineReservation> results;
  EXPECT_EQ(c.ReservePaths(paths, results), sLxSuccess);
  ASSERT_EQ(results.size(), 2u);
  // 23 and 24 are words 3 and 4 of the second path; 1, 2 and 3 come from the handler.
  EXPECT_EQ(results[1].words, (std::array<std::int32_t, 5>{23, 24, 1, 2, 3}));
  const auto sent = Sent<ReservePathsRequest>().at(0);
  EXPECT_EQ(sent.head[0], 10u);
  EXPECT_EQ(sent.items[0], (WordArray6{13, 14, 15, 16, 17, 18}));

  paths[0].words[0] = 0;  // refused by the controller
  // A refused request is reported as no tieline available, while an empty one fails outright
  // without a frame.
  EXPECT_EQ(c.ReservePaths(paths, results), sLxNoTielineAvailable);
  EXPECT_EQ(c.ReservePaths({}, results), sLxFailed);
  // Neither failed call empties the caller's results.
  EXPECT_EQ(results.size(), 2u);
  // The first call and the refused one; the empty request sent nothing.
  EXPECT_EQ(server.Received(kReservePaths).size(), 2u);
}

struct CountingSocketClient : CEECPSocketClient {
  // Atomic, as the callbacks may run on a thread of the client while the test reads the counts.
  std::atomic<int> lost{0}, made{0}, database{0}, mnemonics{0};
  void ConnectionLost() override { ++lost; }
  void ConnectionMade() override { ++made; }
  void DatabaseChanged() override { ++database; }
  void MnemonicsChanged() override { ++mnemonics; }
};

// A change notice is sound without a body; it is acknowledged and told to the socket client,
// else refused with status 1. A frame of another protocol is unreadable (status 7).
TEST_F(Controller, SoundChangeMessagesReachTheSocketClient) {
  // One frame per row, sent over the same connection. A refusal of 0 stands for an
  // acknowledgement; another value is the status expected in the error reply.
  const struct {
    const char* name;
    Word32 code;
    Word32 sender;
    bool withBody;
    int database, mnemonics;
    Word32 refusal;
  } cases[] = {
      {"database change", kNotifyDatabaseChange, kProtocolId, false, 1, 0, 0},
      {"mnemonic change", kNotifyMnemonicChange, kProtocolId, false, 0, 1, 0},
      {"manual data change", kManualNotifyDataChange, kProtocolId, false, 1, 0, 0},
      {"with a body", kNotifyMnemonicChange, kProtocolId, true, 0, 0, 1},
      {"another protocol", kNotifyDatabaseChange, 11, false, 0, 0, 7},
  };
  auto& c = Connect({});
  CountingSocketClient socketClient;
  c.SetSocketClient(&socketClient);
  for (const auto& k : cases) {
    // Acknowledgements and refusals are counted together, since the wait below has to end
    // whichever of the two comes.
    const std::size_t answersBefore = server.Received(kAckReply).size() + server.Received(kErrorReply).size();
    CEECPBuffer frame;
    frame.StartRequest(k.code, 500);
    // Overwrites the protocol id in the first word, which lets the last row pose as another
    // protocol.
    frame.SetWord(0, k.sender);
    // One extra word is enough of a body to make the notice unsound.
    if (k.withBody) frame.AppendStatus(0);
    server.Send(frame);
    ASSERT_TRUE(WaitUntil([&] {
      return server.Received(kAckReply).size() + server.Received(kErrorReply).size() == answersBefore + 1;
    })) << k.name;
    // Since exactly one answer was awaited after the frame was sent, the last frame received is
    // the answer to this row.
    const CEECPBuffer answer = server.Received().back();
    EXPECT_EQ(answer.Code(), k.refusal == 0 ? Word32{kAckReply} : Word32{kErrorReply}) << k.name;
    if (k.refusal != 0) {
      // Word 5 of an error reply holds its status.
      EXPECT_EQ(answer.Word(5), k.refusal) << k.name;
    }
  }
  // The database change and the manual data change make two. The refused frames, one with a body
  // and one of another protocol, must not be counted here or below.
  EXPECT_EQ(socketClient.database, 2);
  EXPECT_EQ(socketClient.mnemonics, 1);
  // Neither the refused body nor the unreadable frame costs the connection.
  ASSERT_TRUE(c.IsConnected());

  // Without a socket client the notice is neither used nor answered.
  c.SetSocketClient(nullptr);
  // Silence cannot be waited for, so a request that is sure to be answered follows the notice. One
  // new frame, and that an error reply, means the notice itself drew no answer.
  const std::size_t framesBefore = server.Received().size();
  server.Push(NotifyDatabaseChangeMessage{});
  server.Push(GetTielineStatusRequest{});  // an unknown code is answered: everything before it was read
  ASSERT_TRUE(WaitUntil([&] { return server.Received().size() == framesBefore + 1; }));
  EXPECT_EQ(server.Received().back().Code(), Word32{kErrorReply});
}

}  // namespace

// The port's one registration: what reaches the router server's source, and which connection
// hears which change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NotifyFanOut.h"

namespace {

using lx::eecp::server::CEECPNotifyFanOut;

// The distributor's notification sources as the fan-out sees them: every call written down as
// text, with the sink it named; a registration answers `answer`.
class RecordingSource : public ComObject<ILxDevNotifySource2Itf, ILxRtrPortNotifySource4Itf> {
 public:
  LxStatus answer = sLxSuccess;
  std::vector<std::string> calls;
  std::vector<const void*> sinks;

  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* s, const std::vector<DevNotifyRequest>& r, LxStatus* st) override {
    return Record("dev+", s, Text(r), st, answer);
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* s, const std::vector<DevNotifyRequest>& r, LxStatus* st) override {
    return Record("dev-", s, Text(r), st, sLxSuccess);
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* s, LxStatus* st) override { return Record("dev cancel", s, "", st, sLxSuccess); }
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* s, const std::vector<LxRtrNotifyRequest2>& r,
                                LxStatus* st) override {
    return Record("port+", s, Text(r), st, answer);
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* s, const std::vector<LxRtrNotifyRequest2>& r,
                                  LxStatus* st) override {
    return Record("port-", s, Text(r), st, sLxSuccess);
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* s, LxStatus* st) override {
    return Record("port cancel", s, "", st, sLxSuccess);
  }

 private:
  static std::string Text(const std::vector<DevNotifyRequest>& requests) {
    std::string text;
    for (const auto& r : requests) text += " " + std::to_string(r.lDevID) + "/" + std::to_string(r.eCriteria);
    return text;
  }
  static std::string Text(const std::vector<LxRtrNotifyRequest2>& requests) {
    std::string text;
    for (const auto& r : requests)
      text += " " + std::to_string(r.lPhysLvlID) + "." + std::to_string(r.lPort) + "/" + std::to_string(r.eCriteria);
    return text;
  }
  HRESULT Record(const char* what, const void* sink, const std::string& requests, LxStatus* status, LxStatus answer) {
    calls.push_back(what + requests);
    sinks.push_back(sink);
    *status = answer;
    return S_OK;
  }
};

// A connection's sink: the changes it was handed, as text, and the disconnects.
class RecordingSink : public ComObject<ILxDevNotifySink2Itf, ILxRtrPortNotifySink4Itf> {
 public:
  std::vector<std::string> changes;
  int disconnects = 0;

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* status) override {
    for (const auto& d : data) changes.push_back("dev " + std::to_string(d.oNotifyRequest.lDevID) + " src " + std::to_string(d.lSrcDevID));
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    ++disconnects;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& data, LxStatus* status) override {
    for (const auto& d : data)
      changes.push_back("port " + std::to_string(d.lOutput) + " in " + std::to_string(d.lInput) + " c" + std::to_string(d.eCriteria));
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override {
    ++disconnects;
    *status = sLxSuccess;
    return S_OK;
  }
};

LxRtrNotifyRequest2 Port(std::int32_t port, LxRtrNotifyCriteria criterion = rncLxOutputXPT) { return {1, port, criterion}; }

LxRtrNotifyData3 Change(std::int32_t output, std::int32_t input, LxRtrNotifyCriteria criterion = rncLxOutputXPT) {
  LxRtrNotifyData3 d{};
  d.lPhysLvlID = 1;
  d.lOutput = output;
  d.lInput = input;
  d.eCriteria = criterion;
  return d;
}

class DistributorNotifyFanOut : public ::testing::Test {
 protected:
  void SetUp() override {
    fanOut->Attach(a.Get());  // as their connections open
    fanOut->Attach(b.Get());
  }
  HRESULT RegisterPorts(RecordingSink& sink, const std::vector<LxRtrNotifyRequest2>& requests, LxStatus* status) {
    return fanOut->Ports().Register(source.Get(), &sink, requests, status);
  }
  void Watch(RecordingSink& sink, const std::vector<LxRtrNotifyRequest2>& requests) {
    LxStatus status = sLxFailed;
    ASSERT_EQ(RegisterPorts(sink, requests, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  void Drop(RecordingSink& sink, const std::vector<LxRtrNotifyRequest2>& requests) {
    LxStatus status = sLxFailed;
    ASSERT_EQ(fanOut->Ports().Unregister(source.Get(), &sink, requests, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  void Send(const std::vector<LxRtrNotifyData3>& batch) {
    LxStatus status = sLxFailed;
    ASSERT_EQ(fanOut->RtrPortNotifyEvent(batch, &status), S_OK);
  }
  const void* OwnPortSink() const { return static_cast<ILxRtrPortNotifySink4Itf*>(fanOut.Get()); }

  ComPtr<RecordingSource> source = MakeComObject<RecordingSource>();
  ComPtr<CEECPNotifyFanOut> fanOut = MakeComObject<CEECPNotifyFanOut>();
  ComPtr<RecordingSink> a = MakeComObject<RecordingSink>();
  ComPtr<RecordingSink> b = MakeComObject<RecordingSink>();
};

TEST_F(DistributorNotifyFanOut, ConnectionsShareOneSinkAtTheRouterServerWhichLetsGoOnlyWithTheLastOfAPort) {
  Watch(*a, {Port(1), Port(2)});
  Watch(*b, {Port(1)});
  Drop(*a, {Port(1)});  // b still wants port 1
  Drop(*b, {Port(1)});
  fanOut->Ports().Cancel(source.Get(), a.Get());  // a's port 2 was the last request held
  EXPECT_EQ(source->calls, (std::vector<std::string>{"port+ 1.1/3 1.2/3", "port+ 1.1/3", "port- 1.1/3", "port cancel"}));
  for (const void* sink : source->sinks) EXPECT_EQ(sink, OwnPortSink());
  Send({Change(1, 5), Change(2, 5)});
  EXPECT_TRUE(a->changes.empty());
  EXPECT_TRUE(b->changes.empty());
}

TEST_F(DistributorNotifyFanOut, EachConnectionGetsOnlyTheChangesItAskedForInTheirOrder) {
  Watch(*a, {Port(1), Port(5, rncLxInputLPR)});  // an input criterion is keyed by the input
  Watch(*b, {Port(2), Port(1)});
  Send({Change(1, 3), Change(2, 7), Change(9, 5, rncLxInputLPR), Change(1, 4), Change(5, 8), Change(3, 1)});
  EXPECT_EQ(a->changes, (std::vector<std::string>{"port 1 in 3 c3", "port 9 in 5 c0", "port 1 in 4 c3"}));
  EXPECT_EQ(b->changes, (std::vector<std::string>{"port 1 in 3 c3", "port 2 in 7 c3", "port 1 in 4 c3"}));

  LxStatus status = sLxFailed;
  ASSERT_EQ(fanOut->Devices().Register(source.Get(), a.Get(), {{33, dncLxXPT}}, &status), S_OK);
  LxDevNotifyData theirs{}, ours{};
  theirs.oNotifyRequest = {33, dncLxDstLPR};
  ours.oNotifyRequest = {33, dncLxXPT};
  ours.lSrcDevID = 4;
  ASSERT_EQ(fanOut->DevNotifyEvent({theirs, ours}, &status), S_OK);
  EXPECT_EQ(a->changes.back(), "dev 33 src 4");
  EXPECT_EQ(a->changes.size(), 4u);
  EXPECT_EQ(b->changes.size(), 3u);

  ASSERT_EQ(fanOut->RtrPortNotifyDisconnect(&status), S_OK);
  EXPECT_EQ(a->disconnects, 1);
  EXPECT_EQ(b->disconnects, 1);
}

// Connections that asked alike share one copy of their changes; each still hears exactly its own,
// in the batch's order, whether what it asked for equals, contains or begins another's.
TEST_F(DistributorNotifyFanOut, ConnectionsThatAskedAlikeOrNotEachHearTheirOwnChangesInOrder) {
  ComPtr<RecordingSink> c = MakeComObject<RecordingSink>(), d = MakeComObject<RecordingSink>();
  fanOut->Attach(c.Get());
  fanOut->Attach(d.Get());
  Watch(*a, {Port(1), Port(2)});
  Watch(*b, {Port(1)});
  Watch(*c, {Port(2), Port(1)});
  Watch(*d, {Port(2), Port(3)});
  Send({Change(1, 4), Change(2, 5), Change(1, 6), Change(3, 7)});
  const struct {
    RecordingSink* sink;
    std::vector<std::string> heard;
  } cases[] = {
      {a.Get(), {"port 1 in 4 c3", "port 2 in 5 c3", "port 1 in 6 c3"}},
      {b.Get(), {"port 1 in 4 c3", "port 1 in 6 c3"}},
      {c.Get(), {"port 1 in 4 c3", "port 2 in 5 c3", "port 1 in 6 c3"}},
      {d.Get(), {"port 2 in 5 c3", "port 3 in 7 c3"}},
  };
  for (const auto& row : cases) EXPECT_EQ(row.sink->changes, row.heard);
}

TEST_F(DistributorNotifyFanOut, ARefusedRegistrationIsTakenBackLeavingWhatOthersHold) {
  Watch(*a, {Port(1)});
  source->answer = sLxFailed;
  LxStatus status = sLxSuccess;
  ASSERT_EQ(RegisterPorts(*b, {Port(1), Port(2)}, &status), S_OK);
  EXPECT_EQ(status, sLxFailed);
  // Only port 2, which no one else holds, is given back to the router server.
  EXPECT_EQ(source->calls.back(), "port- 1.2/3");
  Send({Change(1, 3), Change(2, 3)});
  EXPECT_EQ(a->changes, (std::vector<std::string>{"port 1 in 3 c3"}));
  EXPECT_TRUE(b->changes.empty());

  // A connection's own refused registration takes back only what it added: its port 1 stays.
  ASSERT_EQ(RegisterPorts(*a, {Port(1), Port(3)}, &status), S_OK);
  EXPECT_EQ(status, sLxFailed);
  EXPECT_EQ(source->calls.back(), "port- 1.3/3");
  Send({Change(1, 4), Change(3, 4)});
  EXPECT_EQ(a->changes, (std::vector<std::string>{"port 1 in 3 c3", "port 1 in 4 c3"}));
}

// A request still being handled when its connection closed comes after the connection's cancel:
// it is refused, passes nothing on and leaves no sink of a closed connection registered.
TEST_F(DistributorNotifyFanOut, ARegistrationAfterTheConnectionsCancelIsRefused) {
  Watch(*b, {Port(1)});
  fanOut->Ports().Cancel(source.Get(), a.Get());
  const std::size_t calls = source->calls.size();
  LxStatus status = sLxSuccess;
  ASSERT_EQ(RegisterPorts(*a, {Port(1), Port(2)}, &status), S_OK);
  EXPECT_EQ(status, sLxFailed);
  EXPECT_EQ(source->calls.size(), calls);
  Send({Change(1, 3), Change(2, 3)});
  EXPECT_TRUE(a->changes.empty());
  // Once the only other connection goes too, the port's sink is cancelled: nothing was left behind.
  fanOut->Ports().Cancel(source.Get(), b.Get());
  EXPECT_EQ(source->calls.back(), "port cancel");
}

TEST_F(DistributorNotifyFanOut, ACancelledConnectionHearsNothingAndGivesBackOnlyItsOwnPorts) {
  Watch(*a, {Port(1), Port(2)});
  Watch(*b, {Port(1)});
  fanOut->Ports().Cancel(source.Get(), a.Get());
  EXPECT_EQ(source->calls.back(), "port- 1.2/3");
  Send({Change(1, 3), Change(2, 3)});
  EXPECT_TRUE(a->changes.empty());
  EXPECT_EQ(b->changes, (std::vector<std::string>{"port 1 in 3 c3"}));
  // Without a source (the connection never reached a distributor object) nothing is passed on.
  const std::size_t calls = source->calls.size();
  fanOut->Ports().Cancel(nullptr, b.Get());
  EXPECT_EQ(source->calls.size(), calls);
  Send({Change(1, 4)});
  EXPECT_EQ(b->changes.size(), 1u);
}

}  // namespace

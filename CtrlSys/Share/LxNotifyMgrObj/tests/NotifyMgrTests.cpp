// The manager's bookkeeping and delivery, against an in-process source and recording sinks.
#include <gtest/gtest.h>

#include "NotifyFakes.h"

using namespace lx::notifymgr::testing;

namespace {

using DevCall = UpstreamCall<DevNotifyRequest>;

// The fields start at -1 so that a number the manager did not write cannot pass for a count of
// zero.
struct Metrics {
  std::int32_t devRequests = -1, rtrRequests = -1, devUsage = -1, rtrUsage = -1;
};

Metrics MetricsOf(CLxNotifyMgr& mgr) {
  Metrics m;
  EXPECT_EQ(mgr.GetNotificationClientMetrics(&m.devRequests, &m.rtrRequests, &m.devUsage, &m.rtrUsage), S_OK);
  return m;
}

// Each test starts with the source already connected and no requests recorded, so DevCalls()[0] is
// the first registration the test itself causes.
class NotifyMgr : public ::testing::Test {
 protected:
  void SetUp() override { mgr->SetNotifySource(source->GetUnknown(), 0); }

  // The HRESULT is checked here and must be S_OK even when the upstream fails; what became of the
  // request is in the returned status. That starts as sLxFailed, so a success must have been
  // written by the manager.
  LxStatus Register(ILxDevNotifySink2Itf* sink, std::vector<DevNotifyRequest> requests) {
    LxStatus status = sLxFailed;
    EXPECT_EQ(mgr->DevRegisterNotify(sink, requests, &status), S_OK);
    return status;
  }
  LxStatus Unregister(ILxDevNotifySink2Itf* sink, std::vector<DevNotifyRequest> requests) {
    LxStatus status = sLxFailed;
    EXPECT_EQ(mgr->DevUnregisterNotify(sink, requests, &status), S_OK);
    return status;
  }
  // Plays the source's part by calling the manager's sink side on the test's own thread. The sinks
  // have been called by the time it returns, so tests read Batches() without waiting.
  void Deliver(const std::vector<LxDevNotifyData>& events) {
    LxStatus status = sLxSuccess;
    EXPECT_EQ(mgr->DevNotifyEvent(events, &status), S_OK);
  }

  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  ComPtr<FakeSource> source = MakeComObject<FakeSource>();
  ComPtr<RecordingDevSink> a = MakeComObject<RecordingDevSink>();
  ComPtr<RecordingDevSink> b = MakeComObject<RecordingDevSink>();
};

TEST_F(NotifyMgr, SharedRequestIsRegisteredUpstreamOnceAndUnregisteredWithItsLastSink) {
  source->status = sLxNotActive;  // the upstream's answer is the caller's status
  EXPECT_EQ(Register(a.Get(), {{5, dncLxXPT}}), sLxNotActive);
  // The source would still answer sLxNotActive; success here shows that a request already recorded
  // is answered without asking upstream.
  EXPECT_EQ(Register(b.Get(), {{5, dncLxXPT}}), sLxSuccess);
  ASSERT_EQ(source->DevCalls().size(), 1u);
  EXPECT_EQ(source->DevCalls()[0].sink, static_cast<ILxDevNotifySink2Itf*>(mgr.Get()));
  Metrics m = MetricsOf(*mgr);
  EXPECT_EQ(m.devRequests, 1);
  // Requests are counted once however many sinks share them, usage once per sink and request: one
  // request held by two sinks gives 1 and 2.
  EXPECT_EQ(m.devUsage, 2);
  EXPECT_EQ(m.rtrRequests, 0);

  source->status = sLxSuccess;
  EXPECT_EQ(Unregister(a.Get(), {{5, dncLxXPT}, {9, dncLxXPT}}), sLxSuccess);  // 9 was never asked for
  // Sink b still holds device 5 and device 9 was not recorded, so there is nothing to tell the
  // source.
  EXPECT_EQ(source->DevCalls().size(), 1u);
  EXPECT_EQ(Unregister(b.Get(), {{5, dncLxXPT}}), sLxSuccess);
  ASSERT_EQ(source->DevCalls().size(), 2u);
  EXPECT_EQ(source->DevCalls()[1].what, DevCall::kUnregister);
  EXPECT_EQ(source->DevCalls()[1].requests, (std::vector<DevNotifyRequest>{{5, dncLxXPT}}));
  EXPECT_EQ(MetricsOf(*mgr).devUsage, 0);
}

TEST_F(NotifyMgr, RegisteringSeveralRequestsAsksOnlyForTheNewOnesInOneCall) {
  Register(a.Get(), {{5, dncLxXPT}});
  Register(b.Get(), {{5, dncLxXPT}, {6, dncLxDstLPR}, {7, dncLxSrcLPR}});
  ASSERT_EQ(source->DevCalls().size(), 2u);
  EXPECT_EQ(source->DevCalls()[1].requests,
            (std::vector<DevNotifyRequest>{{6, dncLxDstLPR}, {7, dncLxSrcLPR}}));
  Register(b.Get(), {{6, dncLxDstLPR}});  // again: no second reference, no call
  EXPECT_EQ(source->DevCalls().size(), 2u);
  // Sink a holds device 5 and sink b holds 5, 6 and 7, which makes four; the repeated registration
  // of 6 adds nothing.
  EXPECT_EQ(MetricsOf(*mgr).devUsage, 4);
}

TEST_F(NotifyMgr, EachSinkGetsOneCallWithExactlyTheEventsOfItsRequestsInBatchOrder) {
  ComPtr<RecordingDevSink> c = MakeComObject<RecordingDevSink>();
  Register(a.Get(), {{5, dncLxXPT}});
  Register(b.Get(), {{5, dncLxDstLPR}});
  Register(c.Get(), {{6, dncLxXPT}, {5, dncLxXPT}});
  // The last argument becomes lSrcDevID and serves as a mark for the order. Sink a gets 1, 3, 4
  // and c gets 1, 2, 3, 4, in batch order although c asked for device 6 first. Sink b asked for
  // device 5 under another criterion and is not called at all.
  Deliver({DevEvent(5, dncLxXPT, 1), DevEvent(6, dncLxXPT, 2), DevEvent(5, dncLxXPT, 3), DevEvent(5, dncLxXPT, 4)});

  ASSERT_EQ(a->Batches().size(), 1u);
  ASSERT_EQ(a->Batches()[0].size(), 3u);
  EXPECT_EQ(a->Batches()[0][0].lSrcDevID, 1);
  EXPECT_EQ(a->Batches()[0][2].lSrcDevID, 4);
  EXPECT_TRUE(b->Batches().empty());
  ASSERT_EQ(c->Batches().size(), 1u);
  EXPECT_EQ(c->Batches()[0].size(), 4u);
  EXPECT_EQ(c->Batches()[0][1].lSrcDevID, 2);
}

TEST(NotifyMgrRouter, EventsMatchTheirRequestByInputOrByOutputAsTheCriteriaSay) {
  struct Case {
    LxRtrNotifyCriteria criteria;
    std::int32_t input, output;
    bool reaches;  // a sink of {2, 17, criteria}
  };
  // Output criteria compare the request's 17 with the event's output, input criteria with its
  // input. So {3, 17} reaches an output request and {17, 3} does not, and the other way round for
  // input.
  const Case cases[] = {
      {rncLxOutputXPT, 3, 17, true},  {rncLxOutputXPT, 99, 17, true}, {rncLxOutputXPT, 17, 3, false},
      {rncLxOutputLPR, 0, 17, true},  {rncLxInputXPT, 17, 3, true},   {rncLxInputXPT, 3, 17, false},
      {rncLxInputLPR, 17, 0, true},   {rncLxInputLPR, 0, 17, false},
  };
  for (const Case& c : cases) {
    // A fresh manager and sink for each case keep the batch count free of earlier cases.
    ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
    ComPtr<RecordingRtrSink> sink = MakeComObject<RecordingRtrSink>();
    LxStatus status;
    mgr->RtrPortRegisterNotify(sink.Get(), {{2, 17, c.criteria}}, &status);
    // Carries 17 as input and as output, so it would match under any of the criteria; only its
    // level, 3 instead of 2, keeps it out.
    LxRtrNotifyData3 onOtherLevel = RtrEvent(3, c.criteria, 17, 17);
    mgr->RtrPortNotifyEvent({RtrEvent(2, c.criteria, c.input, c.output), onOtherLevel}, &status);
    SCOPED_TRACE(::testing::Message() << "criteria " << c.criteria << " input " << c.input << " output " << c.output);
    ASSERT_EQ(sink->Batches().size(), c.reaches ? 1u : 0u);
    if (c.reaches) {
      EXPECT_EQ(sink->Batches()[0].size(), 1u);
    }
  }
}

TEST(NotifyMgrSource, RequestsRecordedBeforeAnySourceAreRegisteredInOneCallPerMapInMapOrder) {
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  ComPtr<RecordingDevSink> dev = MakeComObject<RecordingDevSink>();
  ComPtr<RecordingRtrSink> rtr = MakeComObject<RecordingRtrSink>();
  LxStatus status = sLxFailed;
  EXPECT_EQ(mgr->DevRegisterNotify(dev.Get(), {{9, dncLxXPT}, {3, dncLxDstLPR}, {3, dncLxSrcLPR}}, &status), S_OK);
  // With no source to ask, recording the request is enough for success.
  EXPECT_EQ(status, sLxSuccess);
  mgr->RtrPortRegisterNotify(rtr.Get(), {{4, 1, rncLxOutputXPT}, {2, 8, rncLxInputLPR}}, &status);

  ComPtr<FakeSource> source = MakeComObject<FakeSource>();
  mgr->SetNotifySource(source->GetUnknown(), 1);
  ASSERT_EQ(source->DevCalls().size(), 1u);
  // Ordered by device and then by criteria, not as registered: 9 was asked for first but comes
  // last, and for device 3 dncLxSrcLPR precedes dncLxDstLPR.
  EXPECT_EQ(source->DevCalls()[0].requests,
            (std::vector<DevNotifyRequest>{{3, dncLxSrcLPR}, {3, dncLxDstLPR}, {9, dncLxXPT}}));
  ASSERT_EQ(source->RtrCalls().size(), 1u);
  EXPECT_EQ(source->RtrCalls()[0].requests,
            (std::vector<LxRtrNotifyRequest2>{{2, 8, rncLxInputLPR}, {4, 1, rncLxOutputXPT}}));
}

TEST_F(NotifyMgr, ReplacingTheSourceCancelsAtTheOldOneOnlyWhenAskedTo) {
  Register(a.Get(), {{5, dncLxXPT}});
  ComPtr<FakeSource> second = MakeComObject<FakeSource>();
  mgr->SetNotifySource(second->GetUnknown(), 0);
  EXPECT_EQ(source->DevCalls().size(), 1u) << "the old source is not told";
  ASSERT_EQ(second->DevCalls().size(), 1u);

  ComPtr<FakeSource> third = MakeComObject<FakeSource>();
  // The second argument concerns the source being replaced: 1 cancels the manager's sink there,
  // while the 0 above left the old source alone. Either way the new source is given the recorded
  // requests.
  mgr->SetNotifySource(third->GetUnknown(), 1);
  ASSERT_EQ(second->DevCalls().size(), 2u);
  EXPECT_EQ(second->DevCalls()[1].what, DevCall::kCancel);
  EXPECT_EQ(second->DevCalls()[1].sink, static_cast<ILxDevNotifySink2Itf*>(mgr.Get()));
  EXPECT_EQ(third->DevRegistered().size(), 1u);
}

TEST_F(NotifyMgr, DisconnectDropsTheSourceAndKeepsTheRequestsForTheNext) {
  Register(a.Get(), {{5, dncLxXPT}});
  LxStatus status = sLxFailed;
  EXPECT_EQ(mgr->DevNotifyDisconnect(&status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  Register(b.Get(), {{6, dncLxXPT}});
  EXPECT_EQ(source->DevCalls().size(), 1u) << "nothing more reaches a source that went away";
  EXPECT_EQ(MetricsOf(*mgr).devRequests, 2);
  ComPtr<FakeSource> next = MakeComObject<FakeSource>();
  mgr->SetNotifySource(next->GetUnknown(), 0);
  EXPECT_EQ(next->DevRegistered().size(), 2u);
}

TEST_F(NotifyMgr, FailingUpstreamGivesComErrorAndKeepsTheRecord) {
  source->hr = RPC_S_SERVER_UNAVAILABLE;
  // The failed HRESULT of the source turns into this status, while the manager's own call still
  // returns S_OK. The request stays recorded, so a later event for it is delivered.
  EXPECT_EQ(Register(a.Get(), {{5, dncLxXPT}}), sLxUnknownCOMError);
  EXPECT_EQ(MetricsOf(*mgr).devRequests, 1);
  Deliver({DevEvent(5, dncLxXPT)});
  EXPECT_EQ(a->Batches().size(), 1u);
}

TEST_F(NotifyMgr, CancelRemovesTheSinkEverywhereInOneUpstreamCall) {
  Register(a.Get(), {{5, dncLxXPT}, {6, dncLxXPT}, {7, dncLxXPT}});
  Register(b.Get(), {{6, dncLxXPT}});
  LxStatus status = sLxFailed;
  EXPECT_EQ(mgr->DevCancelNotify(a.Get(), &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(source->DevCalls().size(), 2u);
  EXPECT_EQ(source->DevCalls()[1].what, DevCall::kUnregister);
  // Device 6 is left out because sink b still needs it. The source sees an unregistration of 5 and
  // 7, not a cancel, which would also end b's request.
  EXPECT_EQ(source->DevCalls()[1].requests, (std::vector<DevNotifyRequest>{{5, dncLxXPT}, {7, dncLxXPT}}));
  Metrics m = MetricsOf(*mgr);
  EXPECT_EQ(m.devRequests, 1);
  EXPECT_EQ(m.devUsage, 1);
}

TEST_F(NotifyMgr, WithoutAShimEventsAreDropped) {
  Register(a.Get(), {{5, dncLxXPT}});
  EXPECT_EQ(mgr->SetDevNotifyShim(nullptr), S_OK);
  Deliver({DevEvent(5, dncLxXPT)});
  // An object that is no device shim leaves none either.
  EXPECT_EQ(mgr->SetDevNotifyShim(source->GetUnknown()), E_NOINTERFACE);
  Deliver({DevEvent(5, dncLxXPT)});
  EXPECT_TRUE(a->Batches().empty());
}

TEST_F(NotifyMgr, SinkReleasedByItsClientAfterUnregisteringIsFreedAndNeverCalled) {
  std::atomic<bool> destroyed{false};
  {
    ComPtr<RecordingDevSink> sink = MakeComObject<RecordingDevSink>();
    sink->destroyed = &destroyed;
    Register(sink.Get(), {{5, dncLxXPT}, {6, dncLxXPT}});
    Unregister(sink.Get(), {{5, dncLxXPT}});
    EXPECT_FALSE(destroyed) << "one request still holds it";
    Unregister(sink.Get(), {{6, dncLxXPT}});
  }
  EXPECT_TRUE(destroyed) << "the manager keeps no reference after the last unregister";
  Deliver({DevEvent(5, dncLxXPT), DevEvent(6, dncLxXPT)});  // would touch freed memory
}

TEST(NotifyMgrLifetime, FinalReleaseCancelsUpstreamLetsShimsGoAndReleasesRecordedSinks) {
  struct AdviseCountingShim : ComObject<ILxDevNotifyShim2Itf> {
    // Points to a vector outside the scope below, so the flags can still be read after the shim is
    // gone. It has to be set before the manager gets the shim, since DevNotifyAdvise writes
    // through it unchecked.
    std::vector<std::int32_t>* advised;
    HRESULT PerformDevNotifications(ILxDevNotifySink2Itf*, const std::vector<LxDevNotifyData>&) override { return S_OK; }
    HRESULT DevNotifyAdvise(ILxDevNotifySource2Itf* source, std::int32_t flag) override {
      ComPtr<ILxDevNotifySource2Itf> held(source);  // a reference taken and dropped during the end
      advised->push_back(flag);
      return S_FALSE;
    }
  };
  std::vector<std::int32_t> advised;
  std::atomic<bool> sinkGone{false};
  ComPtr<FakeSource> source = MakeComObject<FakeSource>();
  {
    ComPtr<CLxNotifyMgr> mgr = MakeComObject<CLxNotifyMgr>();
    ComPtr<AdviseCountingShim> shim = MakeComObject<AdviseCountingShim>();
    shim->advised = &advised;
    mgr->SetDevNotifyShim(shim->GetUnknown());
    ComPtr<RecordingDevSink> sink = MakeComObject<RecordingDevSink>();
    sink->destroyed = &sinkGone;
    LxStatus status;
    mgr->DevRegisterNotify(sink.Get(), {{5, dncLxXPT}}, &status);
    // The request was recorded before this source existed, so it goes upstream here as the first
    // call; the cancel during the final release is the second.
    mgr->SetNotifySource(source->GetUnknown(), 0);
  }
  EXPECT_TRUE(sinkGone);
  // Advised with 1 while in use and with 0 when let go, exactly once each.
  EXPECT_EQ(advised, (std::vector<std::int32_t>{1, 0}));
  ASSERT_EQ(source->DevCalls().size(), 2u);
  EXPECT_EQ(source->DevCalls()[1].what, DevCall::kCancel);
}

TEST(NotifyMgrMetrics, NothingIsWrittenThroughAPairWithANullPointer) {
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  std::int32_t dev = 7, rtr = 7, devUsage = 7;
  EXPECT_EQ(mgr->GetNotificationRequestMetrics(&dev, nullptr), S_OK);
  EXPECT_EQ(dev, 7);
  // The request counts and the usage counts are two separate pairs. The first is complete and gets
  // its zeros; the second lacks a pointer, so devUsage keeps its 7.
  EXPECT_EQ(mgr->GetNotificationClientMetrics(&dev, &rtr, &devUsage, nullptr), S_OK);
  EXPECT_EQ(dev, 0);
  EXPECT_EQ(devUsage, 7);
}

}  // namespace

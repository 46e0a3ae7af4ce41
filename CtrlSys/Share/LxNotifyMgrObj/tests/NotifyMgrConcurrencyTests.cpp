// The manager under deliveries from one thread while others register and unregister: sinks
// stay alive while called and are not called after their unregistration returned, sinks may
// call back into the manager, and the upstream ends up with exactly the manager's requests.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <random>
#include <set>
#include <thread>

#include "NotifyFakes.h"

using namespace lx::notifymgr::testing;

namespace {

TEST(NotifyMgrConcurrency, UnregisterReturnsOnlyAfterADeliveryUnderWayToThatSinkEnded) {
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  ComPtr<RecordingDevSink> sink = MakeComObject<RecordingDevSink>();
  std::atomic<bool> inHandler{false};
  std::latch entered(1), release(1);
  sink->onEvent = [&] {
    inHandler = true;
    entered.count_down();
    release.wait();
    inHandler = false;
  };
  LxStatus status;
  mgr->DevRegisterNotify(sink.Get(), {{5, dncLxXPT}}, &status);
  std::thread delivery([&] { mgr->DevNotifyEvent({DevEvent(5, dncLxXPT)}, &status); });
  entered.wait();

  std::atomic<bool> handlerBusyAtReturn{true};
  std::thread unregister([&] {
    LxStatus st;
    mgr->DevUnregisterNotify(sink.Get(), {{5, dncLxXPT}}, &st);
    handlerBusyAtReturn = inHandler.load();
  });
  // Give the unregistration the chance to return early; it must not.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.count_down();
  unregister.join();
  delivery.join();
  EXPECT_FALSE(handlerBusyAtReturn);
}

// A sink its owner holds without reference counting (as a command-line tool's command does):
// it counts the calls of Release() made after its owner was told it may let it go.
struct OwnedDevSink : ILxDevNotifySink2Itf {
  std::function<void()> onEvent;
  std::atomic<bool> cancelled{false};
  std::atomic<int> releasesAfterCancel{0};
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IUnknown::kIid && riid != ILxDevNotifySink2Itf::kIid) return E_NOINTERFACE;
    *ppv = static_cast<ILxDevNotifySink2Itf*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override {
    releasesAfterCancel += cancelled ? 1 : 0;
    return 1;
  }
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus* st) override {
    if (onEvent) onEvent();
    *st = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* st) override {
    *st = sLxSuccess;
    return S_OK;
  }
};

// A delivery to two sinks: the first one's call has ended and it is cancelled while the second
// one's call still runs. Once the cancel returned, the delivery touches the first one no more,
// not even to let its reference go.
TEST(NotifyMgrConcurrency, ACancelledSinkIsNotReleasedByADeliveryStillUnderWay) {
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  OwnedDevSink one, two;
  // The sinks are called in the order of their addresses.
  OwnedDevSink& first = &one < &two ? one : two;
  OwnedDevSink& second = &one < &two ? two : one;
  std::latch entered(1), release(1);
  second.onEvent = [&] {
    entered.count_down();
    release.wait();
  };
  LxStatus status;
  mgr->DevRegisterNotify(&first, {{5, dncLxXPT}}, &status);
  mgr->DevRegisterNotify(&second, {{5, dncLxXPT}}, &status);
  std::thread delivery([&] { mgr->DevNotifyEvent({DevEvent(5, dncLxXPT)}, &status); });
  entered.wait();
  LxStatus st;
  mgr->DevCancelNotify(&first, &st);
  first.cancelled = true;
  release.count_down();
  delivery.join();
  EXPECT_EQ(first.releasesAfterCancel, 0);
  mgr->DevCancelNotify(&second, &st);
}

TEST(NotifyMgrConcurrency, SinkMayUnregisterItselfAndRegisterAnotherFromItsHandler) {
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  ComPtr<FakeSource> source = MakeComObject<FakeSource>();
  mgr->SetNotifySource(source->GetUnknown(), 0);
  ComPtr<RecordingDevSink> sink = MakeComObject<RecordingDevSink>();
  ComPtr<RecordingDevSink> other = MakeComObject<RecordingDevSink>();
  sink->onEvent = [&] {
    LxStatus st;
    mgr->DevCancelNotify(sink.Get(), &st);
    mgr->DevRegisterNotify(other.Get(), {{5, dncLxXPT}}, &st);
  };
  LxStatus status;
  mgr->DevRegisterNotify(sink.Get(), {{5, dncLxXPT}}, &status);
  mgr->DevNotifyEvent({DevEvent(5, dncLxXPT)}, &status);
  mgr->DevNotifyEvent({DevEvent(5, dncLxXPT)}, &status);
  EXPECT_EQ(sink->Batches().size(), 1u);
  EXPECT_EQ(other->Batches().size(), 1u);
  EXPECT_EQ(source->DevRegistered().size(), 1u);
}

// Many sinks registering, unregistering and being released while batches keep arriving: a sink
// is never called once its client let it go, and the upstream holds exactly what the manager
// records.
TEST(NotifyMgrConcurrency, ReleasedSinksAreNeverCalledAndUpstreamMatchesTheRequests) {
  struct GuardedSink : RecordingDevSink {
    std::atomic<bool> letGo{false};
    std::atomic<int>* lateCalls = nullptr;
    HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& e, LxStatus* st) override {
      if (letGo) ++*lateCalls;
      return RecordingDevSink::DevNotifyEvent(e, st);
    }
  };
  constexpr int kDevices = 40;
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
  ComPtr<FakeSource> source = MakeComObject<FakeSource>();
  source->slow = true;
  mgr->SetNotifySource(source->GetUnknown(), 0);
  std::atomic<int> lateCalls{0};
  std::atomic<bool> stop{false};

  std::thread upstream([&] {
    LxStatus st;
    while (!stop) {
      std::vector<LxDevNotifyData> batch;
      for (int d = 0; d < kDevices; ++d) batch.push_back(DevEvent(d, dncLxXPT));
      mgr->DevNotifyEvent(batch, &st);
    }
  });
  // Every tenth sink stays registered: the upstream must end with exactly their requests.
  std::mutex keptLock;
  std::set<DevNotifyRequest, TieLess> kept;
  std::vector<ComPtr<GuardedSink>> keptSinks;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      std::mt19937 random(c);
      for (int round = 0; round < 300; ++round) {
        ComPtr<GuardedSink> sink = MakeComObject<GuardedSink>();
        sink->lateCalls = &lateCalls;
        const std::vector<DevNotifyRequest> requests{{static_cast<std::int32_t>(random() % kDevices), dncLxXPT},
                                                     {static_cast<std::int32_t>(random() % kDevices), dncLxXPT}};
        LxStatus st;
        mgr->DevRegisterNotify(sink.Get(), requests, &st);
        if (round % 10 == 9) {
          std::lock_guard lock(keptLock);
          kept.insert(requests.begin(), requests.end());
          keptSinks.push_back(sink);
          continue;
        }
        if (round % 2 == 0) mgr->DevUnregisterNotify(sink.Get(), requests, &st);
        else mgr->DevCancelNotify(sink.Get(), &st);
        sink->letGo = true;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  stop = true;
  upstream.join();

  EXPECT_EQ(lateCalls, 0);
  std::int32_t devRequests = -1, rtrRequests = -1;
  mgr->GetNotificationRequestMetrics(&devRequests, &rtrRequests);
  EXPECT_EQ(devRequests, static_cast<std::int32_t>(kept.size()));
  EXPECT_EQ(source->DevRegistered(), kept) << "upstream calls arrived out of order";
}

}  // namespace

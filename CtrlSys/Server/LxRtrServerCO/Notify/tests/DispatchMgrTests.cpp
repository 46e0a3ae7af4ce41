// The dispatch manager with in-process sinks.
#include "Server/LxRtrServerCO/Notify/NotifyFamilies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Com/HResult.h"

namespace {

using namespace std::chrono_literals;
using lx::rtrnotify::CRtrPortNotifyDispatchMgr2;

class CFakeSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& data, LxStatus* peStatus) override {
    std::unique_lock lock(m_lock);
    ++m_entered;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
    m_batches.push_back(data);
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return m_answer;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus*) override { return S_OK; }

  void Answer(HRESULT hr) {
    std::lock_guard guard(m_lock);
    m_answer = hr;
  }
  // A closed sink blocks in its call until opened.
  void SetOpen(bool open) {
    {
      std::lock_guard guard(m_lock);
      m_open = open;
    }
    m_changed.notify_all();
  }
  void WaitForCallsEntered(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 5s, [&] { return m_entered >= n; });
  }
  std::vector<std::vector<LxRtrNotifyData3>> WaitForBatches(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 5s, [&] { return m_batches.size() >= n; });
    return m_batches;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = true;
  std::size_t m_entered = 0;
  HRESULT m_answer = S_OK;
  std::vector<std::vector<LxRtrNotifyData3>> m_batches;
};

constexpr LxRtrNotifyRequest2 kRequest{3, 12, rncLxOutputXPT};

LxRtrNotifyData3 Change(std::int32_t input) {
  LxRtrNotifyData3 d{};
  d.lPhysLvlID = 3;
  d.lOutput = 12;
  d.eCriteria = rncLxOutputXPT;
  d.lInput = input;
  return d;
}

std::vector<std::int32_t> Inputs(const std::vector<LxRtrNotifyData3>& batch) {
  std::vector<std::int32_t> inputs;
  for (const auto& d : batch) inputs.push_back(d.lInput);
  return inputs;
}

TEST(DispatchMgr, ChangesOfOneHoldWindowGoOutAsOneBatchInOrder) {
  CRtrPortNotifyDispatchMgr2 manager(4, nullptr);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  manager.Register(kRequest, sink.Get());  // twice changes nothing
  manager.SetHold(true);
  manager.Notify(kRequest, Change(1));
  manager.Notify(kRequest, Change(2));
  manager.Notify({3, 13, rncLxOutputXPT}, Change(99));  // nobody registered
  manager.SetHold(false);
  const auto batches = sink->WaitForBatches(1);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(Inputs(batches[0]), (std::vector<std::int32_t>{1, 2}));
}

TEST(DispatchMgr, ADisconnectedSinkIsCancelledAndATransientFailureIsNot) {
  CRtrPortNotifyDispatchMgr2 manager(2, nullptr);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());

  sink->Answer(E_FAIL);  // the sink itself failed, it is still there
  manager.Notify(kRequest, Change(1));
  sink->WaitForBatches(1);
  manager.Notify(kRequest, Change(2));
  EXPECT_EQ(sink->WaitForBatches(2).size(), 2u) << "still registered after a transient failure";
  EXPECT_EQ(manager.SinkCount(), 1u);

  sink->Answer(RPC_E_DISCONNECTED);  // its object is gone for good
  manager.Notify(kRequest, Change(3));
  sink->WaitForBatches(3);
  manager.Cancel(nullptr);  // an unknown sink changes nothing
  for (int i = 0; i < 100 && manager.SinkCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(manager.SinkCount(), 0u);
  EXPECT_EQ(manager.LostCount(), 3u) << "the three failed batches";

  sink->Answer(S_OK);
  manager.Register(kRequest, sink.Get());  // a new registration gets a new dispatcher
  manager.Notify(kRequest, Change(4));
  const auto batches = sink->WaitForBatches(4);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(Inputs(batches[3]), std::vector<std::int32_t>{4});
}

TEST(DispatchMgr, ASlowSinksWaitingChangesAreBoundedAndItsLossesCounted) {
  CRtrPortNotifyDispatchMgr2 manager(2, nullptr, /*pendingLimit=*/5);
  auto slow = MakeComObject<CFakeSink>();
  auto quick = MakeComObject<CFakeSink>();
  constexpr LxRtrNotifyRequest2 kOther{3, 13, rncLxOutputXPT};
  manager.Register(kRequest, slow.Get());
  manager.Register(kOther, quick.Get());
  slow->SetOpen(false);
  manager.Notify(kRequest, Change(0));  // the slow sink's first call blocks
  slow->WaitForCallsEntered(1);
  for (std::int32_t i = 1; i <= 20; ++i) manager.Notify(kRequest, Change(i));
  manager.Notify(kOther, Change(100));
  EXPECT_EQ(quick->WaitForBatches(1).size(), 1u) << "the quick sink is served while the slow one blocks";
  slow->SetOpen(true);
  const auto batches = slow->WaitForBatches(2);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Inputs(batches[1]), (std::vector<std::int32_t>{16, 17, 18, 19, 20})) << "the newest changes are kept";
  EXPECT_EQ(manager.LostCount(), 15u);
}

TEST(DispatchMgr, UnregisteringTheLastRequestKeepsTheSinkUntilCancelled) {
  CRtrPortNotifyDispatchMgr2 manager(1, nullptr);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  manager.Unregister(kRequest, sink.Get());
  EXPECT_EQ(manager.SinkCount(), 1u);
  manager.Notify(kRequest, Change(1));
  manager.Cancel(sink.Get());
  EXPECT_EQ(manager.SinkCount(), 0u);
  EXPECT_TRUE(sink->WaitForBatches(0).empty());
}

}  // namespace

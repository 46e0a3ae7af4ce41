// The dispatch manager with in-process sinks.
#include "Server/LxRtrServerCO/Notify/NotifyFamilies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "Platform/Com/HResult.h"

namespace {

using namespace std::chrono_literals;
using lx::rtrnotify::CRtrPortNotifyDispatchMgr2;
using lx::rtrnotify::kDefaultPendingLimit;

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
    if (m_answers.empty()) return m_answer;
    const HRESULT next = m_answers.front();
    m_answers.pop_front();
    return next;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus*) override { return S_OK; }

  void Answer(HRESULT hr) {
    std::lock_guard guard(m_lock);
    m_answer = hr;
  }
  // The next call alone answers `hr`.
  void AnswerOnce(HRESULT hr) {
    std::lock_guard guard(m_lock);
    m_answers.push_back(hr);
  }
  // A closed sink blocks in its call until opened.
  void SetOpen(bool open) {
    {
      std::lock_guard guard(m_lock);
      m_open = open;
    }
    m_changed.notify_all();
  }
  bool WaitForCallsEntered(std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_entered >= n; });
  }
  std::vector<std::vector<LxRtrNotifyData3>> WaitForBatches(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 5s, [&] { return m_batches.size() >= n; });
    return m_batches;
  }
  // The batches once they carry `n` changes together (or after five seconds).
  std::vector<std::vector<LxRtrNotifyData3>> WaitForChanges(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 5s, [&] {
      std::size_t changes = 0;
      for (const auto& b : m_batches) changes += b.size();
      return changes >= n;
    });
    return m_batches;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = true;
  std::size_t m_entered = 0;
  HRESULT m_answer = S_OK;
  std::deque<HRESULT> m_answers;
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

// The worker still sending a sink's earlier change takes nothing of a burst under way: the burst
// goes out whole once released.
TEST(DispatchMgr, AWorkerStillSendingTakesNoPartOfAHeldBurst) {
  CRtrPortNotifyDispatchMgr2 manager(2, nullptr);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  sink->SetOpen(false);
  manager.Notify(kRequest, Change(0));
  ASSERT_TRUE(sink->WaitForCallsEntered(1));
  manager.SetHold(true);
  manager.Notify(kRequest, Change(1));
  sink->SetOpen(true);
  EXPECT_FALSE(sink->WaitForCallsEntered(2, 300ms)) << "a call went out with part of the burst";
  manager.Notify(kRequest, Change(2));
  manager.SetHold(false);
  const auto batches = sink->WaitForBatches(2);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Inputs(batches[1]), (std::vector<std::int32_t>{1, 2}));
}

// A sink that fell behind catches up in calls of at most the batch bound, each carrying what
// waited in the order it came.
TEST(DispatchMgr, ABacklogGoesOutInBoundedBatchesInOrder) {
  CRtrPortNotifyDispatchMgr2 manager(2, nullptr, kDefaultPendingLimit, /*batchLimit=*/4);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  sink->SetOpen(false);
  manager.Notify(kRequest, Change(0));
  sink->WaitForCallsEntered(1);
  for (std::int32_t i = 1; i <= 10; ++i) manager.Notify(kRequest, Change(i));
  sink->SetOpen(true);
  const auto batches = sink->WaitForBatches(4);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(Inputs(batches[1]), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Inputs(batches[2]), (std::vector<std::int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(Inputs(batches[3]), (std::vector<std::int32_t>{9, 10}));
  EXPECT_EQ(manager.LostCount(), 0u);
}

// A burst from several threads, each its own sink's changes. The quick sink gets all of its
// changes while the two slow ones are stuck in their first calls; the slow ones then get theirs
// in few calls of the bound. Every sink gets every change, in order, none lost.
TEST(DispatchMgr, ABurstReachesEverySinkWholeAndInOrderInFewCalls) {
  constexpr std::int32_t kSinks = 3, kChanges = 3000;
  constexpr std::size_t kBatchLimit = 256;
  CRtrPortNotifyDispatchMgr2 manager(kSinks, nullptr, kDefaultPendingLimit, kBatchLimit);
  std::vector<ComPtr<CFakeSink>> sinks;
  for (std::int32_t s = 0; s < kSinks; ++s) {
    sinks.push_back(MakeComObject<CFakeSink>());
    sinks.back()->SetOpen(s == 0);
    manager.Register({3, 12 + s, rncLxOutputXPT}, sinks.back().Get());
  }
  std::vector<std::thread> producers;
  for (std::int32_t s = 0; s < kSinks; ++s) {
    producers.emplace_back([&, s] {
      for (std::int32_t i = 1; i <= kChanges; ++i) {
        LxRtrNotifyData3 change = Change(i);
        change.lOutput = 12 + s;
        manager.Notify({3, 12 + s, rncLxOutputXPT}, change);
      }
    });
  }
  for (std::thread& t : producers) t.join();
  std::vector<std::int32_t> expected(kChanges);
  std::iota(expected.begin(), expected.end(), 1);
  const auto received = [&](std::int32_t s) {
    std::vector<std::int32_t> inputs;
    const auto batches = sinks[s]->WaitForChanges(kChanges);
    for (const auto& batch : batches) {
      EXPECT_LE(batch.size(), kBatchLimit);
      const auto part = Inputs(batch);
      inputs.insert(inputs.end(), part.begin(), part.end());
    }
    return std::pair{inputs, batches.size()};
  };
  EXPECT_EQ(received(0).first, expected) << "the quick sink, while the slow ones block";
  for (std::int32_t s = 1; s < kSinks; ++s) {
    SCOPED_TRACE("slow sink " + std::to_string(s));
    sinks[s]->SetOpen(true);
    const auto [inputs, calls] = received(s);
    EXPECT_EQ(inputs, expected);
    EXPECT_LE(calls, 1 + (kChanges + kBatchLimit - 1) / kBatchLimit) << "what waited went out together";
  }
  EXPECT_EQ(manager.LostCount(), 0u);
}

// The current state of a sink registered for more than one call carries goes out in calls of
// the bound too.
TEST(DispatchMgr, AResentStateGoesOutInBoundedBatches) {
  CRtrPortNotifyDispatchMgr2 manager(1, nullptr, kDefaultPendingLimit, /*batchLimit=*/2);
  manager.SetStateSource([](const std::set<CRtrPortNotifyDispatchMgr2::Key>&) {
    return std::vector<LxRtrNotifyData3>{Change(41), Change(42), Change(43)};
  });
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  sink->AnswerOnce(RPC_E_TIMEOUT);
  manager.Notify(kRequest, Change(1));
  const auto batches = sink->WaitForBatches(3);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(Inputs(batches[1]), (std::vector<std::int32_t>{41, 42}));
  EXPECT_EQ(Inputs(batches[2]), std::vector<std::int32_t>{43});
  manager.SetStateSource({});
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

// A sink that lost changes gets the current state of what it registered for, at once and without
// waiting for the next change of those ports; the changes still waiting are not sent beside it.
TEST(DispatchMgr, ASinkThatLostChangesIsSentTheCurrentStateOfItsRegistrations) {
  enum class Loss { kFailedBatch, kOverflow };
  for (const Loss loss : {Loss::kFailedBatch, Loss::kOverflow}) {
    SCOPED_TRACE(loss == Loss::kFailedBatch ? "failed batch" : "overflow");
    CRtrPortNotifyDispatchMgr2 manager(2, nullptr, /*pendingLimit=*/5);
    std::mutex keysLock;
    std::set<CRtrPortNotifyDispatchMgr2::Key> asked;
    manager.SetStateSource([&](const std::set<CRtrPortNotifyDispatchMgr2::Key>& keys) {
      std::lock_guard guard(keysLock);
      asked = keys;
      return std::vector<LxRtrNotifyData3>{Change(42)};
    });
    auto sink = MakeComObject<CFakeSink>();
    auto other = MakeComObject<CFakeSink>();
    constexpr LxRtrNotifyRequest2 kOther{3, 13, rncLxOutputXPT};
    manager.Register(kRequest, sink.Get());
    manager.Register(kOther, other.Get());
    if (loss == Loss::kFailedBatch) {
      sink->AnswerOnce(RPC_E_TIMEOUT);
      manager.Notify(kRequest, Change(1));
    } else {
      sink->SetOpen(false);
      manager.Notify(kRequest, Change(0));
      sink->WaitForCallsEntered(1);
      for (std::int32_t i = 1; i <= 20; ++i) manager.Notify(kRequest, Change(i));
      sink->SetOpen(true);
    }
    const auto batches = sink->WaitForBatches(2);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(Inputs(batches[1]), std::vector<std::int32_t>{42});
    {
      std::lock_guard guard(keysLock);
      EXPECT_EQ(asked, (std::set<CRtrPortNotifyDispatchMgr2::Key>{lx::rtrnotify::RtrPortNotifyFamily::Key(kRequest)}));
    }
    manager.Notify(kRequest, Change(7));
    EXPECT_EQ(Inputs(sink->WaitForBatches(3).back()), std::vector<std::int32_t>{7}) << "then changes as before";
    EXPECT_TRUE(other->WaitForBatches(0).empty()) << "the other sink lost nothing and is sent nothing";
    manager.SetStateSource({});
  }
}

// A sink registered for kRequest whose next two calls time out: a batch, then the resend.
ComPtr<CFakeSink> SinkFailingTwice(CRtrPortNotifyDispatchMgr2& manager) {
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  sink->AnswerOnce(RPC_E_TIMEOUT);
  sink->AnswerOnce(RPC_E_TIMEOUT);
  return sink;
}

// A sink whose change and the resend of its state (input 42) both failed; `reads` counts the
// state's reads.
ComPtr<CFakeSink> SinkWithAFailedResend(CRtrPortNotifyDispatchMgr2& manager, std::atomic<int>& reads) {
  manager.SetStateSource([&reads](const std::set<CRtrPortNotifyDispatchMgr2::Key>&) {
    ++reads;
    return std::vector<LxRtrNotifyData3>{Change(42)};
  });
  auto sink = SinkFailingTwice(manager);
  manager.Notify(kRequest, Change(1));
  sink->WaitForBatches(2);
  return sink;
}

// A resend that fails too is not repeated in a loop: the sink's next change brings it.
TEST(DispatchMgr, AFailedResendWaitsForTheNextChange) {
  CRtrPortNotifyDispatchMgr2 manager(1, nullptr);
  std::atomic<int> reads{0};
  auto sink = SinkWithAFailedResend(manager, reads);
  manager.Notify(kRequest, Change(2));
  const auto batches = sink->WaitForBatches(3);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(Inputs(batches[2]), std::vector<std::int32_t>{42}) << "the state again instead of the change";
  EXPECT_EQ(reads.load(), 2);
  manager.SetStateSource({});
}

// A resend that failed goes again when retried, with no change of the sink to bring it.
TEST(DispatchMgr, AFailedResendGoesAgainWhenRetried) {
  CRtrPortNotifyDispatchMgr2 manager(1, nullptr);
  std::atomic<int> reads{0};
  auto sink = SinkWithAFailedResend(manager, reads);
  // As the registry does while no change comes (the failure is judged by then or at a later try).
  std::atomic<bool> done{false};
  std::thread retrier([&] {
    while (!done) {
      manager.RetryWaitingResends();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto batches = sink->WaitForBatches(3);
  done = true;
  retrier.join();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(Inputs(batches[2]), std::vector<std::int32_t>{42}) << "the state again";
  manager.SetStateSource({});
}

// A change that comes while a resend is under way is not left waiting when that resend fails: it
// is the next change, and the state goes out again for it.
TEST(DispatchMgr, AChangeDuringAFailedResendBringsTheNextResend) {
  CRtrPortNotifyDispatchMgr2 manager(1, nullptr);
  std::mutex lock;
  std::condition_variable changed;
  int reads = 0;
  bool released = false;
  manager.SetStateSource([&](const std::set<CRtrPortNotifyDispatchMgr2::Key>&) {
    std::unique_lock guard(lock);
    ++reads;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
    return std::vector<LxRtrNotifyData3>{Change(42)};
  });
  auto sink = SinkFailingTwice(manager);
  manager.Notify(kRequest, Change(1));
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 5s, [&] { return reads == 1; }));
  }
  manager.Notify(kRequest, Change(2));  // while the resend is being read
  {
    std::lock_guard guard(lock);
    released = true;
  }
  changed.notify_all();
  const auto batches = sink->WaitForBatches(3);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(Inputs(batches[2]), std::vector<std::int32_t>{42});
  manager.SetStateSource({});
}

// A family whose calls stay under way until the test answers them, as calls sent to another
// process without waiting do.
struct HeldCallsFamily : lx::rtrnotify::RtrPortNotifyFamily {
  struct Call {
    std::vector<std::int32_t> inputs;
    std::size_t callsAhead;
    lx::bus::CallDone done;
  };
  static inline std::mutex lock;
  static inline std::condition_variable sent;
  static inline std::vector<Call> calls;

  static void Send(Sink*, const std::vector<Data>& batch, lx::bus::CallDone done, std::size_t callsAhead) {
    std::lock_guard guard(lock);
    calls.push_back({Inputs(batch), callsAhead, std::move(done)});
    sent.notify_all();
  }
  static void Subscribed(Sink*) {}
  // The calls once `n` were sent (or after five seconds).
  static std::size_t WaitForCalls(std::size_t n) {
    std::unique_lock guard(lock);
    sent.wait_for(guard, 5s, [&] { return calls.size() >= n; });
    return calls.size();
  }
  static void Answer(std::size_t call, HRESULT hr) {
    lx::bus::CallDone done;
    {
      std::lock_guard guard(lock);
      done = std::move(calls.at(call).done);
    }
    done(hr);
  }
};

// A sink's calls go out without waiting for the answers, up to the window; what comes while the
// window is full goes together in the next call once one is answered, in order; a failed answer
// loses its batch and the sink stays.
TEST(DispatchMgr, CallsUnderWayAreBoundedByTheWindowAndWhatWaitsGoesTogetherInOrder) {
  lx::rtrnotify::CDispatchMgr<HeldCallsFamily> manager(2, nullptr, kDefaultPendingLimit, 2048, /*window=*/2);
  auto sink = MakeComObject<CFakeSink>();
  manager.Register(kRequest, sink.Get());
  manager.Notify(kRequest, Change(1));
  ASSERT_EQ(HeldCallsFamily::WaitForCalls(1), 1u);
  manager.Notify(kRequest, Change(2));
  ASSERT_EQ(HeldCallsFamily::WaitForCalls(2), 2u) << "the second call goes while the first is under way";
  manager.Notify(kRequest, Change(3));
  manager.Notify(kRequest, Change(4));
  EXPECT_EQ(HeldCallsFamily::WaitForCalls(3), 2u) << "no third call while two are under way";
  HeldCallsFamily::Answer(1, RPC_S_SERVER_UNAVAILABLE);  // answered out of order: a time-out, say
  ASSERT_EQ(HeldCallsFamily::WaitForCalls(3), 3u);
  HeldCallsFamily::Answer(0, S_OK);
  manager.Notify(kRequest, Change(5));
  ASSERT_EQ(HeldCallsFamily::WaitForCalls(4), 4u);
  HeldCallsFamily::Answer(2, S_OK);
  HeldCallsFamily::Answer(3, S_OK);
  std::lock_guard guard(HeldCallsFamily::lock);
  const auto& calls = HeldCallsFamily::calls;
  EXPECT_EQ(calls[0].inputs, std::vector<std::int32_t>{1});
  EXPECT_EQ(calls[1].inputs, std::vector<std::int32_t>{2});
  EXPECT_EQ(calls[2].inputs, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(calls[3].inputs, std::vector<std::int32_t>{5});
  // Each call's time-out counts the calls the sink answers before it.
  EXPECT_EQ(calls[0].callsAhead, 0u);
  EXPECT_EQ(calls[1].callsAhead, 1u);
  EXPECT_EQ(calls[2].callsAhead, 1u);
  EXPECT_EQ(manager.LostCount(), 1u) << "the failed call's change";
  EXPECT_EQ(manager.SinkCount(), 1u);
}

}  // namespace


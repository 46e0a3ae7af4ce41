// The command queue, take batching and the router commands, on a fake plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "Model/RtrCommand.h"
#include "Model/testutils/ControlFixture.h"
#include "Platform/Sys/testutils/ThreadScheduling.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::FakeRouterHardware;
using rtr_testing::SmallLevel;
using lx::testing::OnOneProcessor;
using lx::testing::VoluntarySwitchesOfThisThread;
using lx::testing::WaitUntilAsleep;

LxDevTakeData2 Take(std::int8_t chop = 0, std::int8_t sync = 0) {
  LxDevTakeData2 take{};
  take.oTakeFlags.cChop = chop;
  take.oTakeFlags.cSyncTakeFlag = sync;
  return take;
}

std::int32_t SourceOf(CRtrPhysLvl& level, std::int32_t output) {
  const CRtrPortAdvIn* source = level.GetOutputPort(output)->GetSourcePort();
  return source ? source->GetPort() : -1;
}

TEST(CommandQueue, RefusesTheCommandPastItsLimitWithRetry) {
  ControlFixture f(SmallLevel(1, 1, 4));
  for (std::size_t i = 0; i < CRtrCmdQueue::kMaxCommands; ++i)
    ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 1, 1), sLxSuccess);
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(), 2, 2), sLxRetry);
  EXPECT_EQ(f.Queue().GetCount(), static_cast<std::int32_t>(CRtrCmdQueue::kMaxCommands));
  EXPECT_EQ(f.Queue().AddCommand(nullptr), sLxMemoryError);
  f.Queue().CancelAll();
  EXPECT_TRUE(f.Queue().IsEmpty());
  EXPECT_EQ(f.Primary().takes, 0);
}

// A take the router refuses changes nothing, and the output's subscribers hear the refusal (the
// requester was told only that the take was queued); one the router makes is heard as made.
TEST(CommandQueue, ATakeTheRouterRefusesIsToldToTheOutputsSubscribersWithTheRefusal) {
  const struct {
    const char* what;
    bool batched;
  } cases[] = {{"a take alone", false}, {"a take in a batch", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ControlFixture f(SmallLevel(1, 1, 4));
    f.Level().SetXPT({0, 0}, 1, 1, sLxSuccess, true);
    f.Fixture().Sink().Clear();
    if (c.batched) {
      f.Primary().batchAnswers = {sLxInvalidSrc, sLxSuccess};
      ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 3, 1), sLxSuccess);
      ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 3, 2), sLxSuccess);
    } else {
      f.Primary().takeAnswers = {sLxInvalidSrc};
      ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 3, 1), sLxSuccess);
    }
    f.RunQueue();
    EXPECT_EQ(SourceOf(f.Level(), 1), 1) << "nothing changed";
    std::vector<std::pair<std::int32_t, LxStatus>> heard;  // (output, status)
    for (const LxRtrNotifyData3& r : f.Fixture().Sink().RouterRecords()) {
      if (r.eCriteria == rncLxOutputXPT) heard.emplace_back(r.lOutput, r.ePortStatus);
    }
    std::vector<std::pair<std::int32_t, LxStatus>> expected{{1, sLxInvalidSrc}};
    if (c.batched) expected.emplace_back(2, sLxSuccess);
    EXPECT_EQ(heard, expected);
  }
}

// On a level whose router keeps its crosspoints on disk a request hears how each take ended:
// the status the router gave it in the batch, or a failure for one cancelled before it ran; an
// entry refused before it was queued keeps its refusal. Elsewhere a take answers once queued.
TEST(CommandQueue, ARequestOnALevelThatAnswersOnceMadeHearsHowEachTakeEnded) {
  const struct {
    const char* what;
    bool answersWhenMade;
    bool cancelled;
    std::vector<LxStatus> answered;
  } cases[] = {
      {"made or refused by the router", true, false, {sLxSuccess, sLxInvalidSrc, sLxInvalidDst}},
      {"cancelled before it ran", true, true, {sLxFailed, sLxFailed, sLxInvalidDst}},
      {"a level answered once queued", false, false, {sLxSuccess, sLxSuccess, sLxInvalidDst}},
  };
  const std::pair<std::int32_t, std::int32_t> takes[] = {{2, 1}, {3, 2}, {2, 99}};  // (input, output)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ControlFixture f(SmallLevel(1, 1, 4));
    f.Level().Info().answersWhenMade = c.answersWhenMade;
    f.Primary().batchAnswers = {sLxSuccess, sLxInvalidSrc};
    std::vector<LxStatus> statuses(std::size(takes), sLxUnknownSWError);
    std::thread router;
    {
      CRtrTakeBatch request;
      request.Hold(&f.Queue());
      for (std::size_t i = 0; i < std::size(takes); ++i) {
        request.Entry(i);
        statuses[i] = f.Level().DevXPT(1, 0, Take(), takes[i].first, takes[i].second);
      }
      // The router's thread, once the request let the queue go.
      router = std::thread([&] {
        while (f.Queue().IsHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.cancelled) f.Queue().CancelAll();
        else f.RunQueue();
      });
      request.AwaitAnswers(statuses);
    }
    router.join();
    EXPECT_EQ(statuses, c.answered);
    EXPECT_EQ(f.Primary().batches, c.cancelled ? 0 : 1);
  }
}

// A level whose router saves behind its answer: the router's thread applies the next take while
// the one before it waits for its save, and a chop (no such take) waits until both ended. Each
// take is shown and answered as its own save ended, in order: a failed save fails only its take.
TEST(CommandQueue, ATakeSavedBehindItsAnswerLetsTheNextOnAndEndsAsItsOwnSaveDid) {
  ControlFixture f(SmallLevel(1, 1, 8), false, [](FakeRouterHardware& hw) {
    hw.offersUnsavedTakes = true;
    hw.holdSaves = true;
    hw.savedAnswers = {sLxFailedFileIO, sLxSuccess};
  });
  f.Level().Info().answersWhenMade = true;
  f.Level().SetXPT({0, 0}, 1, 3, sLxSuccess, true);  // the chop's first source
  const std::int32_t before = SourceOf(f.Level(), 1);
  const auto primary = [&](const auto& read) {
    std::lock_guard guard(f.Primary().lock);
    return read(f.Primary());
  };
  std::vector<LxStatus> statuses(2, sLxUnknownSWError);
  std::thread chop;
  {
    CRtrTakeBatch request;
    request.Entry(0);
    statuses[0] = f.Level().DevXPT(1, 0, Take(), 2, 1);
    EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
    request.Entry(1);
    statuses[1] = f.Level().DevXPT(1, 0, Take(), 3, 2);
    EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxSuccess) << "applied while the first save is held";
    ASSERT_EQ(f.Level().DevXPT(1, 0, Take(1), 4, 3), sLxSuccess);  // a chop from input 1
    chop = std::thread([&] { f.Queue().ExecuteFirstCommandInQueue(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (primary([](auto& hw) { return hw.savesWaited.empty(); }) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(primary([](auto& hw) { return hw.batches; }), 2);
    EXPECT_EQ(SourceOf(f.Level(), 1), before) << "not shown before its save ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(primary([](auto& hw) { return hw.chops; }), 0) << "the chop waits for the saves before it";
    primary([](auto& hw) { return hw.holdSaves = false; });
    f.Primary().savesLetGo.notify_all();
    request.AwaitAnswers(statuses);
  }
  chop.join();
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxFailedFileIO, sLxSuccess}));
  EXPECT_EQ(SourceOf(f.Level(), 1), before) << "its save failed";
  EXPECT_EQ(SourceOf(f.Level(), 2), 3);
  EXPECT_EQ(primary([](auto& hw) { return hw.savesWaited; }), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(primary([](auto& hw) { return hw.chops; }), 1);
}

TEST(CommandQueue, BatchesOnlyTheLeadingRunOfStandardTakes) {
  ControlFixture f(SmallLevel(1, 1, 8));
  f.Level().SetXPT({0, 0}, 1, 3, sLxSuccess, true);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 2, 1), sLxSuccess);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 2, 2), sLxSuccess);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(1), 4, 3), sLxSuccess);  // a chop from input 1
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 5, 4), sLxSuccess);
  EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
  EXPECT_EQ(f.Primary().batches, 1);
  EXPECT_EQ(f.Primary().lastBatch.size(), 2u);
  EXPECT_EQ(f.Queue().GetCount(), 2);
  EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
  EXPECT_EQ(f.Primary().chops, 1);
  EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);  // a single take is never batched
  EXPECT_EQ(f.Primary().takes, 1);
  EXPECT_EQ(SourceOf(f.Level(), 4), 5);
  EXPECT_EQ(f.Level().GetOutputPort(3)->StoredStatus(), sLxSrcChop);
}

TEST(CommandQueue, AChopInFrontIsExecutedAlone) {
  ControlFixture f(SmallLevel(1, 1, 8));
  f.Level().SetXPT({0, 0}, 1, 3, sLxSuccess, true);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(1), 4, 3), sLxSuccess);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 2, 1), sLxSuccess);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 2, 2), sLxSuccess);
  f.Queue().ExecuteFirstCommandInQueue();
  EXPECT_EQ(f.Primary().chops, 1);
  EXPECT_EQ(f.Primary().batches, 0);
  EXPECT_EQ(f.Queue().GetCount(), 2);
}

TEST(CommandQueue, AHeldQueueWaitsForItsLastReleaseAndHoldsBackNoOtherRoutersQueue) {
  ControlFixture held(SmallLevel(1, 1, 8));
  ControlFixture other(SmallLevel(2, 1, 8));
  {
    CRtrTakeBatch batch;
    batch.Hold(&held.Queue());
    batch.Hold(&held.Queue());  // once per queue
    ASSERT_EQ(held.Level().DevXPT(1, 0, Take(), 2, 1), sLxSuccess);
    ASSERT_EQ(held.Level().DevXPT(1, 0, Take(), 3, 2), sLxSuccess);
    EXPECT_EQ(held.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
    EXPECT_EQ(held.Queue().GetCount(), 2);
    ASSERT_EQ(other.Level().DevXPT(1, 0, Take(), 2, 1), sLxSuccess);
    EXPECT_EQ(other.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
    EXPECT_TRUE(other.Queue().IsEmpty()) << "another request's hold reached this router";
  }
  EXPECT_FALSE(held.Queue().IsHeld());
  EXPECT_TRUE(held.Queue().WaitForCmd(0)) << "the release wakes the router's thread";
  EXPECT_EQ(held.Queue().ExecuteFirstCommandInQueue(), sLxSuccess);
  EXPECT_EQ(held.Primary().batches, 1);
  EXPECT_TRUE(held.Queue().IsEmpty());
}

// Runs WaitForCmd on a thread of its own, as the router's thread does, with a wait far longer
// than the test may take; `wake` runs once that thread is about to wait. Whether the wait ended
// within the bound (a lost wake-up leaves it waiting) and what it answered.
std::pair<bool, bool> WaitEndedBy(CRtrCmdQueue& queue, const std::function<void()>& wake) {
  std::atomic<bool> waiting{false};
  auto waited = std::async(std::launch::async, [&] {
    waiting = true;
    return queue.WaitForCmd(60000);
  });
  while (!waiting) std::this_thread::yield();
  wake();
  const bool ended = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) queue.SignalHasData();
  return {ended, waited.get()};
}

TEST(CommandQueue, TheWaitingThreadIsWokenByACommandByTheLastReleaseAndBySignal) {
  ControlFixture f(SmallLevel(1, 1, 8));
  EXPECT_EQ(WaitEndedBy(f.Queue(), [&] { f.Level().DevXPT(1, 0, Take(), 2, 1); }), std::pair(true, true));
  f.Queue().CancelAll();
  f.Queue().Hold();
  f.Queue().Hold();
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 3, 1), sLxSuccess);
  EXPECT_EQ(WaitEndedBy(f.Queue(), [&] {
              f.Queue().Release();
              f.Queue().Release();
            }),
            std::pair(true, true));
  f.Queue().CancelAll();
  EXPECT_EQ(WaitEndedBy(f.Queue(), [&] { f.Queue().SignalHasData(); }), std::pair(true, false));
}

// The router's thread, woken for a command, must find the queue free: woken while its waker
// still holds the queue's lock (or the wake-up's own), it runs only to block on that lock and
// is woken once more when the lock is let go, a round trip of two switches each time. With both
// threads on one processor the woken thread preempts its waker at once, so such a hand-back
// shows in nearly every round; without one each wait costs one switch, its own sleep.
TEST(CommandQueue, TheWokenThreadRunsOnWithoutBlockingAgain) {
  ControlFixture f(SmallLevel(1, 1, 8));
  constexpr int kRounds = 40;
  const OnOneProcessor pinned;
  std::atomic<pid_t> waiterId{0};
  std::atomic<int> roundsDone{0};
  long switches = 0;
  std::thread waiter([&] {
    pinned.Join();
    waiterId = gettid();
    for (int i = 0; i < kRounds; ++i) {
      const long before = VoluntarySwitchesOfThisThread();
      f.Queue().WaitForCmd(60000);
      switches += VoluntarySwitchesOfThisThread() - before;
      f.Queue().CancelAll();
      ++roundsDone;
    }
  });
  while (waiterId == 0) std::this_thread::yield();
  bool waited = true;
  for (int i = 0; i < kRounds && waited; ++i) {
    waited = WaitUntilAsleep(waiterId);
    if (f.Level().DevXPT(1, 0, Take(), 2, 1) != sLxSuccess) {
      ADD_FAILURE() << "the take was refused";
      break;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (roundsDone <= i && (waited = std::chrono::steady_clock::now() < deadline)) std::this_thread::yield();
  }
  while (roundsDone < kRounds) {
    f.Queue().SignalHasData();
    std::this_thread::yield();
  }
  waiter.join();
  ASSERT_TRUE(waited) << "the waiting thread was not woken in time";
  EXPECT_LT(switches, 2 * kRounds) << "the woken thread blocked again on a lock its waker held";
}

TEST(Commands, EachBatchMemberGetsItsOwnStatus) {
  ControlFixture f(SmallLevel(1, 1, 8));
  f.Primary().batchAnswers = {sLxSuccess, sLxInvalidDst, sLxSuccess};
  f.Primary().batchOverall = sLxPartialSuccess;
  for (std::int32_t output : {1, 2, 3}) ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 4, output), sLxSuccess);
  EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxPartialSuccess);
  EXPECT_EQ(SourceOf(f.Level(), 1), 4);
  EXPECT_EQ(f.Level().GetOutputPort(1)->StoredStatus(), sLxSuccess);
  EXPECT_EQ(f.Level().GetOutputPort(2)->StoredStatus(), sLxInvalidDst);
  EXPECT_EQ(SourceOf(f.Level(), 3), 4);
  EXPECT_EQ(f.Level().GetOutputPort(3)->StoredStatus(), sLxSuccess);
}

TEST(Commands, APlugInExceptionIsAFailureAndLeavesTheModelAlone) {
  ControlFixture f(SmallLevel(1, 1, 8));
  f.Primary().throwOnTake = true;
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(), 4, 1), sLxSuccess);
  EXPECT_EQ(f.Queue().ExecuteFirstCommandInQueue(), sLxUnknownSWError);
  EXPECT_EQ(SourceOf(f.Level(), 1), -1);
  EXPECT_NE(f.Fixture().LogText().find("Router has failed to execute Take command."), std::string::npos);
}

TEST(Commands, ChopFallsBackToTheSecondSourceWhenTheRouterCannotChop) {
  ControlFixture f(SmallLevel(1, 1, 8));
  f.Primary().chopStatus = sLxFeatureNotSupported;
  f.Level().SetXPT({0, 0}, 1, 3, sLxSuccess, true);
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(1), 4, 3), sLxSuccess);
  EXPECT_EQ(f.RunQueue(), sLxSuccess);
  EXPECT_EQ(SourceOf(f.Level(), 3), 4);
  EXPECT_EQ(f.Level().GetOutputPort(3)->StoredStatus(), sLxSuccess);
  EXPECT_FALSE(f.Level().Info().chopIntervalEnabled);
  EXPECT_NE(f.Fixture().LogText().find("Router does not support Chop, attempted take of 2nd source -> dest instead."),
            std::string::npos);
  // Later chops on the level carry interval 0 and never call the router's chop.
  ASSERT_EQ(f.Level().DevXPT(1, 0, Take(1), 5, 3), sLxSuccess);
  f.RunQueue();
  EXPECT_EQ(f.Primary().chops, 1);
  EXPECT_EQ(SourceOf(f.Level(), 3), 5);
}

TEST(Commands, SyncTakesAreNotLoggedAsTransactions) {
  ControlFixture f(SmallLevel(1, 1, 8));
  CRtrCommandSetStandardXPT take(&f.Fixture().Log(), 1, 0, Take(0, 2), 3, 2, &f.Level());
  EXPECT_EQ(f.Manager().ExecuteCommand(take), sLxSuccess);
  EXPECT_EQ(SourceOf(f.Level(), 2), 3);
  EXPECT_EQ(f.Fixture().LogText().find("Router has successfully executed Take command."), std::string::npos);
}

TEST(Commands, ALockKeptInTheServerNeverCallsThePlugIn) {
  ControlFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().MakeLPRCommand(7, lprLxLock, ddLxDestination, 2), sLxSuccess);
  EXPECT_EQ(f.RunQueue(), sLxSuccess);
  EXPECT_EQ(f.Primary().lprSets, 0);
  EXPECT_EQ(f.Level().GetOutputPort(2)->StoredLPR().eState, lprLxLock);
  EXPECT_EQ(f.Level().MakeLPRCommand(8, lprLxRelease, ddLxDestination, 2), sLxNotOwnerOfLockProtect);
  EXPECT_EQ(f.Level().MakeLPRCommand(8, lprLxLock, static_cast<LxDevDirection>(5), 2), sLxInvalidArgument);
}

// A lock or protect kept in the server is in force once it is answered, queued behind nothing:
// another user's take checked after the answer is refused, the queue holds no command for it,
// and it is saved and announced by then.
TEST(Commands, ALockKeptInTheServerIsInForceWhenAnswered) {
  ControlFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().DevXPT(8, 0, Take(), 3, 1), sLxSuccess);  // a take still queued in front
  ASSERT_EQ(f.Level().MakeLPRCommand(7, lprLxLock, ddLxDestination, 2), sLxSuccess);
  ASSERT_EQ(f.Level().MakeLPRCommand(7, lprLxLock, ddLxSource, 5), sLxSuccess);
  EXPECT_EQ(f.Level().GetOutputPort(2)->StoredLPR().eState, lprLxLock);
  EXPECT_EQ(f.Level().DevXPT(8, 0, Take(), 4, 2), sLxDstLocked);
  EXPECT_EQ(f.Level().DevXPT(8, 0, Take(), 5, 3), sLxSourceLocked);
  f.RunQueue();
  EXPECT_EQ(SourceOf(f.Level(), 1), 3) << "the take accepted before the locks is made";
  EXPECT_EQ(SourceOf(f.Level(), 2), -1);
  EXPECT_EQ(f.Primary().takes + f.Primary().batches, 1);
}

}  // namespace

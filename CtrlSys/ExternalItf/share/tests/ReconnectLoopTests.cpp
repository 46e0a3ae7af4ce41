// The reconnect loop under a held clock: time passes only when the test lets it, so each pause is
// shown to last exactly its length and no step runs early or twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "ReconnectLoop.h"

namespace {

using lx::extitf::ReconnectClock;
using lx::extitf::ReconnectLoop;
using lx::extitf::ReconnectSteps;
using lx::extitf::ReconnectTiming;
using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// A clock that stands still until the test advances it. It knows the wait the loop is in, so the
// test can wait (in real time, bounded) until the loop has come to rest in a given wait.
class HeldClock final : public ReconnectClock {
 public:
  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Ms delay,
            const std::function<bool()>& done) override {
    Ms deadline{};
    {
      const std::lock_guard held(m_lock);
      deadline = m_now + delay;
      m_waiter = {++m_waits, delay, lock.mutex(), &wake};
    }
    m_changed.notify_all();
    wake.wait(lock, [&] { return done() || (delay.count() > 0 && Now() >= deadline); });
    const std::lock_guard held(m_lock);
    m_waiter = {};
  }

  Ms Now() const {
    const std::lock_guard held(m_lock);
    return m_now;
  }

  // Waits until the loop rests in a new wait of `delay`; false when it does not within 5 s.
  bool WaitsFor(Ms delay) {
    std::unique_lock held(m_lock);
    const bool waiting = m_changed.wait_for(held, 5s, [&] { return m_waiter.id > m_seen && m_waiter.delay == delay; });
    if (waiting) m_seen = m_waiter.id;
    return waiting;
  }

  // Lets `step` pass and wakes the loop to see it.
  void Advance(Ms step) {
    Waiter waiter;
    {
      const std::lock_guard held(m_lock);
      m_now += step;
      waiter = m_waiter;
    }
    if (waiter.mutex == nullptr) return;
    const std::lock_guard woken(*waiter.mutex);
    waiter.wake->notify_all();
  }

 private:
  struct Waiter {
    unsigned id = 0;
    Ms delay{};
    std::mutex* mutex = nullptr;
    std::condition_variable* wake = nullptr;
  };
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  Ms m_now{};
  unsigned m_waits = 0;
  unsigned m_seen = 0;
  Waiter m_waiter;
};

constexpr ReconnectTiming kTiming{Ms(300), Ms(700), Ms(100)};

// The steps as a journal of what ran, with the time it ran at; the test chooses what open and
// check answer.
class Journal {
 public:
  explicit Journal(HeldClock& clock) : m_clock(clock) {}

  ReconnectSteps Steps(bool withCheck) {
    ReconnectSteps steps{[this] { return Note("open"), m_opens.fetch_add(1) >= m_failedOpens.load(); },
                         [this] { Note("up"); },
                         {},
                         [this] { Note("down"); },
                         [this] { Note("close"); }};
    if (withCheck) steps.check = [this] { return Note("check"), m_linkHolds.load(); };
    return steps;
  }
  void FailOpens(int count) { m_failedOpens = count; }
  void LoseLink() { m_linkHolds = false; }
  void HoldLink() { m_linkHolds = true; }

  std::vector<std::string> Entries() const {
    const std::lock_guard held(m_lock);
    return m_entries;
  }

 private:
  void Note(const std::string& step) {
    const std::lock_guard held(m_lock);
    m_entries.push_back(step + "@" + std::to_string(m_clock.Now().count()));
  }

  HeldClock& m_clock;
  mutable std::mutex m_lock;
  std::vector<std::string> m_entries;
  std::atomic<int> m_opens{0};
  std::atomic<int> m_failedOpens{0};
  std::atomic<bool> m_linkHolds{true};
};

using Entries = std::vector<std::string>;

TEST(ReconnectLoop, AFailedOpeningIsTriedAgainOnlyOnceTheRetryPauseHasPassed) {
  HeldClock clock;
  Journal journal(clock);
  journal.FailOpens(2);
  ReconnectLoop loop(journal.Steps(false), kTiming, clock);
  loop.Start();
  ASSERT_TRUE(clock.WaitsFor(Ms(300)));
  clock.Advance(Ms(299));  // a moment short of the pause: nothing runs
  EXPECT_EQ(journal.Entries(), (Entries{"open@0"}));
  clock.Advance(Ms(1));
  ASSERT_TRUE(clock.WaitsFor(Ms(300)));
  clock.Advance(Ms(300));
  ASSERT_TRUE(clock.WaitsFor(Ms(0)));  // up, held until something happens
  EXPECT_EQ(journal.Entries(), (Entries{"open@0", "open@300", "open@600", "up@600"}));
  loop.Stop();
  EXPECT_EQ(journal.Entries(), (Entries{"open@0", "open@300", "open@600", "up@600", "down@600", "close@600"}));
}

TEST(ReconnectLoop, ALinkFoundLostIsTakenDownAndOpenedAgainAfterTheRestartPause) {
  HeldClock clock;
  Journal journal(clock);
  ReconnectLoop loop(journal.Steps(true), kTiming, clock);
  loop.Start();
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  clock.Advance(Ms(100));
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  journal.LoseLink();
  clock.Advance(Ms(100));
  ASSERT_TRUE(clock.WaitsFor(Ms(700)));
  journal.HoldLink();
  clock.Advance(Ms(699));
  EXPECT_EQ(journal.Entries(), (Entries{"open@0", "up@0", "check@0", "check@100", "check@200", "down@200", "close@200"}));
  clock.Advance(Ms(1));
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  EXPECT_EQ(journal.Entries().back(), "check@900");
  EXPECT_EQ(journal.Entries().size(), 10u);  // open, up and check again at 900
}

TEST(ReconnectLoop, ARebuildIsOneCycleAndOneAskedForWhileTheLinkIsDownIsTheNextOpening) {
  HeldClock clock;
  Journal journal(clock);
  journal.FailOpens(1);
  ReconnectLoop loop(journal.Steps(false), kTiming, clock);
  loop.Start();
  ASSERT_TRUE(clock.WaitsFor(Ms(300)));
  loop.AskRebuild();  // while the link is down: no cycle of its own
  clock.Advance(Ms(300));
  ASSERT_TRUE(clock.WaitsFor(Ms(0)));
  loop.AskRebuild();
  ASSERT_TRUE(clock.WaitsFor(Ms(700)));
  loop.AskRebuild();  // in the restart pause: the opening after it is that rebuild
  clock.Advance(Ms(700));
  ASSERT_TRUE(clock.WaitsFor(Ms(0)));
  EXPECT_EQ(journal.Entries(),
            (Entries{"open@0", "open@300", "up@300", "down@300", "close@300", "open@1000", "up@1000"}));
}

TEST(ReconnectLoop, StopEndsEveryWaitAtOnceAndTakesDownOnlyWhatWasUp) {
  struct Case {
    const char* name;
    int failedOpens;
    Ms restingIn;
    Entries expected;
  };
  const Case cases[] = {
      {"in the retry pause", 1, Ms(300), {"open@0"}},
      {"while up", 0, Ms(0), {"open@0", "up@0", "down@0", "close@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldClock clock;
    Journal journal(clock);
    journal.FailOpens(c.failedOpens);
    ReconnectLoop loop(journal.Steps(false), kTiming, clock);
    loop.Start();
    ASSERT_TRUE(clock.WaitsFor(c.restingIn));
    loop.Stop();  // returns although the held clock never moves
    EXPECT_EQ(journal.Entries(), c.expected);
    loop.AskRebuild();
    loop.Stop();
    EXPECT_EQ(journal.Entries(), c.expected);
  }
}

// A nudge ends the wait the loop rests in, between openings or between checks, and only that one:
// the waits after it last their length again.
TEST(ReconnectLoop, ANudgeRunsTheNextOpeningOrCheckAtOnce) {
  HeldClock clock;
  Journal journal(clock);
  journal.FailOpens(1);
  ReconnectLoop loop(journal.Steps(true), kTiming, clock);
  loop.Start();
  ASSERT_TRUE(clock.WaitsFor(Ms(300)));
  clock.Advance(Ms(10));
  loop.Nudge();
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  EXPECT_EQ(journal.Entries(), (Entries{"open@0", "open@10", "up@10", "check@10"}));
  clock.Advance(Ms(20));
  loop.Nudge();
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  clock.Advance(Ms(99));
  EXPECT_EQ(journal.Entries(), (Entries{"open@0", "open@10", "up@10", "check@10", "check@30"}));
  clock.Advance(Ms(1));
  ASSERT_TRUE(clock.WaitsFor(Ms(100)));
  EXPECT_EQ(journal.Entries().back(), "check@130");
}

TEST(ReconnectLoop, APauseOfAStepLastsItsLengthAndEndsFalseOnStop) {
  HeldClock clock;
  std::atomic<int> pauses{0};
  std::atomic<bool> lastPause{true};
  ReconnectLoop* self = nullptr;
  ReconnectLoop loop({[] { return true; },
                      [&] {
                        pauses += self->Pause(Ms(50)) ? 1 : 0;
                        lastPause = self->Pause(Ms(50));
                      },
                      {},
                      {},
                      {}},
                     kTiming, clock);
  self = &loop;
  loop.Start();
  ASSERT_TRUE(clock.WaitsFor(Ms(50)));
  clock.Advance(Ms(50));
  ASSERT_TRUE(clock.WaitsFor(Ms(50)));
  EXPECT_EQ(pauses, 1);
  loop.Stop();
  EXPECT_FALSE(lastPause);
}

}  // namespace

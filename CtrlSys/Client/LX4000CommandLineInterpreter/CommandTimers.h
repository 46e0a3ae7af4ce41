// The periodic work of commands that keep working after their run (an importer's fetch, say):
// timers whose ticks run on the program's main thread, between the steps of the run, while the
// driver or a WAIT waits. No tick ever overlaps a command's parse or run step or another tick.
// A timer can also be woken from another thread, to hand work that arrived there to the main
// thread at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace lx::cli {

class CommandTimers {
 public:
  using Clock = std::chrono::steady_clock;

  // The shortest period: a shorter one (0, say) is taken as this.
  static constexpr std::chrono::milliseconds kShortestPeriod{10};

  // The first tick comes one period after the start. Returns the timer's ID (never 0).
  std::uint32_t Start(std::chrono::milliseconds period, std::function<void()> tick);
  // A timer that ticks only when woken (Wake), not by the clock.
  std::uint32_t StartOnWake(std::function<void()> tick);
  void Stop(std::uint32_t id);
  // Runs the ticks that are due and those woken, each timer once, in the order they fell due.
  void RunDue();
  // When the next tick falls due; nothing without timers.
  std::optional<Clock::time_point> NextDue() const;

  // From any thread: the timer ticks at the next RunDue, and `waker` (see SetWaker) is called so
  // that the main thread's wait ends now.
  void Wake(std::uint32_t id);
  bool Woken() const;
  // Set once, before any Wake: how a Wake ends the main thread's wait.
  void SetWaker(std::function<void()> waker) { m_waker = std::move(waker); }

 private:
  struct Timer {
    Clock::duration period;
    Clock::time_point due;
    std::function<void()> tick;
  };
  std::map<std::uint32_t, Timer> m_timers;
  std::uint32_t m_lastId = 0;
  std::function<void()> m_waker;
  mutable std::mutex m_wokenLock;
  std::set<std::uint32_t> m_woken;
};

}  // namespace lx::cli

// The periodic work of commands that keep working after their run (an importer's fetch, say):
// timers whose ticks run on the program's main thread, between the steps of the run, while the
// driver or a WAIT waits. No tick ever overlaps a command's parse or run step or another tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace lx::cli {

class CommandTimers {
 public:
  using Clock = std::chrono::steady_clock;

  // The shortest period: a shorter one (0, say) is taken as this.
  static constexpr std::chrono::milliseconds kShortestPeriod{10};

  // The first tick comes one period after the start. Returns the timer's ID (never 0).
  std::uint32_t Start(std::chrono::milliseconds period, std::function<void()> tick);
  void Stop(std::uint32_t id);
  // Runs the ticks that are due, each timer once, in the order they fell due.
  void RunDue();
  // When the next tick falls due; nothing without timers.
  std::optional<Clock::time_point> NextDue() const;

 private:
  struct Timer {
    Clock::duration period;
    Clock::time_point due;
    std::function<void()> tick;
  };
  std::map<std::uint32_t, Timer> m_timers;
  std::uint32_t m_lastId = 0;
};

}  // namespace lx::cli

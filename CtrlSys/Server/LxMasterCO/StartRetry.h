// When a component whose start keeps failing is tried again, and which of its failures its log
// tells at the warnings level: the first of a series, then one every kReminderPeriod with the
// count, and the start that ends the series. A controller configured without something a
// component needs (a fresh one without routers) would otherwise start it again at every round
// and log every failure. Used by one component representation, under its lock.
#pragma once

#include <chrono>
#include <cstdint>

#include "Platform/Sys/RestartBackOff.h"

namespace lx::master {

class StartRetry {
 public:
  using Clock = std::chrono::steady_clock;
  // 1 s after the first failure, doubling up to 60 s; a component that ran a minute starts over.
  static constexpr RestartBackOff::Settings kPauses{std::chrono::seconds(1), std::chrono::seconds(60),
                                                    std::chrono::minutes(1)};
  static constexpr std::chrono::minutes kReminderPeriod{10};

  struct Failure {
    std::chrono::seconds pause;  // before the next try
    std::uint64_t count;         // failures in the series, this one included
    bool tell;                   // the first of the series, or the first after kReminderPeriod
  };

  // A start (or an initialisation) failed at `now`.
  Failure Failed(Clock::time_point now);
  // A start succeeded at `now`: the failures of the series it ends (0: there was none).
  std::uint64_t Succeeded(Clock::time_point now);
  // Whether `now` is before the next try may be made.
  bool Waiting(Clock::time_point now) const { return now < m_notBefore; }

 private:
  RestartBackOff m_backOff{kPauses};
  Clock::time_point m_notBefore{};
  Clock::time_point m_lastStart{};
  bool m_startedSinceFailure = false;
  std::uint64_t m_failures = 0;  // of the current series
  Clock::time_point m_lastTold{};
};

}  // namespace lx::master

// Keeps a repeated log line from flooding the log: the first event of a kind is reported, then
// at most one in each interval, with the number of events since the last report.
#pragma once

#include <chrono>
#include <optional>

namespace lx::dhcp {

class ReportThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ReportThrottle(Clock::duration interval) : m_interval(interval) {}

  // Counts one event; when it is to be reported, the events counted since the last report
  // (this one included).
  std::optional<unsigned> Count(Clock::time_point now) {
    ++m_unreported;
    if (m_lastReport && now - *m_lastReport < m_interval) return std::nullopt;
    m_lastReport = now;
    const unsigned count = m_unreported;
    m_unreported = 0;
    return count;
  }

 private:
  Clock::duration m_interval;
  std::optional<Clock::time_point> m_lastReport;
  unsigned m_unreported = 0;
};

}  // namespace lx::dhcp

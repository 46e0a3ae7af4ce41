/*
 * Turns each failed start into a pause before the next try and decides which failures are told.
 */
#include "StartRetry.h"

namespace lx::master {

StartRetry::Failure StartRetry::Failed(Clock::time_point now) {
  // Only the first failure after a successful start has a running time; repeated failures pass
  // zero to the back-off.
  const Clock::duration ranFor = m_startedSinceFailure ? now - m_lastStart : Clock::duration::zero();
  m_startedSinceFailure = false;
  const std::chrono::seconds pause = m_backOff.Next(ranFor);
  m_notBefore = now + pause;
  ++m_failures;
  const bool tell = m_failures == 1 || now - m_lastTold >= kReminderPeriod;
  if (tell) m_lastTold = now;
  return {pause, m_failures, tell};
}

std::uint64_t StartRetry::Succeeded(Clock::time_point now) {
  m_lastStart = now;
  m_startedSinceFailure = true;
  const std::uint64_t ended = m_failures;
  m_failures = 0;
  return ended;
}

}  // namespace lx::master

/*
 * Keeps timers in a map by ID and runs their ticks from RunDue on the calling thread. Only the set
 * of woken IDs is locked, so Wake and Woken suit other threads, while the rest must stay on the
 * thread that calls RunDue. A due time of time_point::max() marks a timer that ticks only when
 * woken.
 */
#include "LX4000CommandLineInterpreter/CommandTimers.h"

#include <algorithm>
#include <vector>

namespace lx::cli {

std::uint32_t CommandTimers::Start(std::chrono::milliseconds period, std::function<void()> tick) {
  const std::uint32_t id = ++m_lastId;
  period = std::max(period, kShortestPeriod);
  m_timers[id] = Timer{period, Clock::now() + period, std::move(tick)};
  return id;
}

std::uint32_t CommandTimers::StartOnWake(std::function<void()> tick) {
  const std::uint32_t id = ++m_lastId;
  m_timers[id] = Timer{Clock::duration::max(), Clock::time_point::max(), std::move(tick)};
  return id;
}

void CommandTimers::Stop(std::uint32_t id) { m_timers.erase(id); }

void CommandTimers::Wake(std::uint32_t id) {
  {
    std::lock_guard lock(m_wokenLock);
    m_woken.insert(id);
  }
  // Called after the lock is released, so a waker that calls Woken does not deadlock.
  if (m_waker) m_waker();
}

bool CommandTimers::Woken() const {
  std::lock_guard lock(m_wokenLock);
  return !m_woken.empty();
}

void CommandTimers::RunDue() {
  const Clock::time_point now = Clock::now();
  std::set<std::uint32_t> woken;
  {
    std::lock_guard lock(m_wokenLock);
    // Taking the set whole leaves a Wake that arrives during the ticks for the next RunDue.
    woken.swap(m_woken);
  }
  std::vector<std::pair<Clock::time_point, std::uint32_t>> due;
  for (const auto& [id, timer] : m_timers) {
    // A woken timer sorts as due now, behind overdue ones.
    if (timer.due <= now || woken.contains(id)) due.emplace_back(std::min(timer.due, now), id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& entry : due) {
    const auto found = m_timers.find(entry.second);
    // The copy keeps the function alive if the tick stops its own timer.
    if (found == m_timers.end()) continue;  // stopped by an earlier tick
    // A tick that took longer than its period is not made up for: the next comes one period on.
    const std::function<void()> tick = found->second.tick;
    tick();
    const auto still = m_timers.find(entry.second);
    if (still != m_timers.end() && still->second.due != Clock::time_point::max())
      still->second.due = Clock::now() + still->second.period;
  }
}

std::optional<CommandTimers::Clock::time_point> CommandTimers::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& entry : m_timers) {
    if (entry.second.due == Clock::time_point::max()) continue;  // ticks only when woken
    if (!next || entry.second.due < *next) next = entry.second.due;
  }
  return next;
}

}  // namespace lx::cli

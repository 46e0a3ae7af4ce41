/*
 * Runs a connection's life on one thread: open, hold until a check fails or a rebuild is asked
 * for, close, pause and open again. Other threads only set flags under the lock and wake the
 * thread, which calls the steps itself without holding that lock.
 */
#include "ReconnectLoop.h"

namespace lx::extitf {
namespace {

class SteadyClock final : public ReconnectClock {
 public:
  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::milliseconds delay,
            const std::function<bool()>& done) override {
    // A zero delay means no timeout here: only the condition ends the wait.
    if (delay.count() == 0) {
      wake.wait(lock, done);
    } else {
      wake.wait_for(lock, delay, done);
    }
  }
};

}  // namespace

ReconnectClock& SteadyReconnectClock() {
  static SteadyClock clock;
  return clock;
}

ReconnectLoop::ReconnectLoop(ReconnectSteps steps, ReconnectTiming timing, ReconnectClock& clock)
    : m_steps(std::move(steps)), m_timing(timing), m_clock(clock) {}

void ReconnectLoop::Start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

ReconnectLoop::~ReconnectLoop() { Stop(); }

void ReconnectLoop::Stop() {
  {
    // Set under the lock, so the change cannot fall between a waiter's test of its condition and
    // its sleep, where the wake-up would be lost.
    const std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ReconnectLoop::AskRebuild() {
  {
    const std::lock_guard lock(m_lock);
    m_rebuild = true;
  }
  m_wake.notify_all();
}

void ReconnectLoop::Nudge() {
  {
    const std::lock_guard lock(m_lock);
    m_nudged = true;
  }
  m_wake.notify_all();
}

bool ReconnectLoop::Pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(m_lock);
  // A zero delay must not reach the clock, which would wait without limit; it makes this a plain
  // test for stopping.
  if (delay.count() > 0 && !m_stopping) m_clock.Wait(lock, m_wake, delay, [this] { return m_stopping; });
  return !m_stopping;
}

bool ReconnectLoop::HoldUp() {
  const auto interval = m_steps.check ? m_timing.checkInterval : std::chrono::milliseconds(0);
  for (;;) {
    if (m_steps.check && !m_steps.check()) return Pause(std::chrono::milliseconds(0));
    std::unique_lock lock(m_lock);
    // A nudge brings the next check forward; without a check step it does not end the wait.
    m_clock.Wait(lock, m_wake, interval, [this] { return m_stopping || m_rebuild || (m_nudged && m_steps.check); });
    m_nudged = false;
    if (m_stopping) return false;
    if (m_rebuild) return true;
  }
}

bool ReconnectLoop::RetryPause() {
  std::unique_lock lock(m_lock);
  // A nudge that came while the opening was failing is still set and skips the pause.
  if (m_timing.openRetry.count() > 0 && !m_stopping && !m_nudged) {
    m_clock.Wait(lock, m_wake, m_timing.openRetry, [this] { return m_stopping || m_nudged; });
  }
  m_nudged = false;
  return !m_stopping;
}

void ReconnectLoop::Run() {
  while (Pause(std::chrono::milliseconds(0))) {
    {
      // A rebuild asked for before this opening is this opening.
      const std::lock_guard lock(m_lock);
      m_rebuild = false;
    }
    if (!m_steps.open()) {
      if (!RetryPause()) break;
      continue;
    }
    if (m_steps.up) m_steps.up();
    const bool running = HoldUp();
    // Runs on a stop too, so every successful opening is paired with its down and close steps.
    if (m_steps.down) m_steps.down();
    if (m_steps.close) m_steps.close();
    if (!running || !Pause(m_timing.restartPause)) break;
  }
}

}  // namespace lx::extitf

/*
 * Runs one thread that alternates between opening a controller side and holding it up, with every
 * pause going through WaitFor. Stop and AskRebuild set flags under the lock and notify, so a pause
 * ends at once on stop, while a rebuild request only ends the wait that holds the side up.
 */
#include "ExternalItf/LxSonyROT16SBus/ReopeningLoop.h"

#include <chrono>

namespace lx::sbus {

ReopeningLoop::ReopeningLoop(ReopeningSteps steps, ReopeningTiming timing) : m_steps(std::move(steps)), m_timing(timing) {}

void ReopeningLoop::Start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

ReopeningLoop::~ReopeningLoop() { Stop(); }

void ReopeningLoop::Stop() {
  {
    const std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ReopeningLoop::AskRebuild() {
  {
    const std::lock_guard lock(m_lock);
    m_rebuild = true;
  }
  m_wake.notify_all();
}

bool ReopeningLoop::WaitFor(std::uint32_t ms, bool untilRebuild) {
  std::unique_lock lock(m_lock);
  const auto done = [&] { return m_stopping || (untilRebuild && m_rebuild); };
  // Zero means no time limit: only stop, or a rebuild when untilRebuild is set, ends the wait.
  if (ms == 0) {
    m_wake.wait(lock, done);
  } else {
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), done);
  }
  m_rebuild = false;
  return !m_stopping;
}

void ReopeningLoop::Run() {
  // Each wait forgets a rebuild asked for meanwhile: the next opening is that rebuild.
  while (WaitFor(1, false)) {
    if (!m_steps.open()) {
      if (!WaitFor(m_timing.openRetryMs, false)) break;
      continue;
    }
    if (m_steps.up) m_steps.up();
    const bool running = WaitFor(0, true);
    // Runs on stop as well as on rebuild, so the side is taken down before the thread ends.
    if (m_steps.down) m_steps.down();
    m_steps.close();
    if (!running || !WaitFor(m_timing.restartPauseMs, false)) break;
  }
}

}  // namespace lx::sbus

/*
 * Producers append under one mutex and the consumer takes items out one at a time, so the lock
 * covers only the deque and the drop counters, never running work or a hook. Post signals only on
 * the step from empty to filled, which relies on RunQueued draining until TakeNext reports
 * nothing. Drops go into two counters: a running total, and one that the resync takes and zeroes.
 */
#include "HandOverQueue.h"

#include <utility>

namespace lx::client {

// A queue of no room would never wake its consumer to see what it dropped.
HandOverQueue::HandOverQueue(std::string name, std::size_t capacity, Hooks hooks)
    : m_name(std::move(name)), m_capacity(capacity == 0 ? 1 : capacity), m_hooks(std::move(hooks)) {}

bool HandOverQueue::Post(Work work) {
  bool queued = false;
  bool wake = false;
  bool firstDrop = false;
  {
    std::lock_guard lock(m_lock);
    if (m_queue.size() >= m_capacity) {
      ++m_dropped;
      // With room for 3 and six posts in a row, the fourth makes this 1 and is logged; the fifth
      // and sixth are only counted.
      firstDrop = ++m_droppedSinceResync == 1;
    } else {
      queued = true;
      wake = m_queue.empty();
      m_queue.push_back(std::move(work));
    }
  }
  if (firstDrop && m_hooks.log) {
    m_hooks.log(m_name + ": queue full (" + std::to_string(m_capacity) +
                "); hand-overs are dropped until the state is read again.");
  }
  if (wake && m_hooks.wake) m_hooks.wake();
  return queued;
}

std::size_t HandOverQueue::Dropped() const {
  std::lock_guard lock(m_lock);
  return m_dropped;
}

HandOverQueue::Next HandOverQueue::TakeNext(Work& work, std::size_t& dropped) {
  std::lock_guard lock(m_lock);
  if (!m_queue.empty()) {
    work = std::move(m_queue.front());
    m_queue.pop_front();
    return Next::Work;
  }
  // Reached only with an empty deque, which puts the resync behind the queued work.
  if (m_droppedSinceResync == 0) return Next::Nothing;
  dropped = std::exchange(m_droppedSinceResync, 0);
  return Next::Resync;
}

void HandOverQueue::RunQueued() {
  if (m_running) return;
  m_running = true;
  // Clears the flag even when work throws; left set, it would make each later run return at once.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{m_running};
  for (;;) {
    Work work;
    std::size_t dropped = 0;
    const Next next = TakeNext(work, dropped);
    if (next == Next::Nothing) break;
    if (next == Next::Work) {
      work();
      continue;
    }
    if (m_hooks.log) m_hooks.log(m_name + ": " + std::to_string(dropped) + " hand-overs dropped; reading the state again.");
    if (m_hooks.resync) m_hooks.resync();
  }
}

}  // namespace lx::client

/*
 * Passes work through a locked queue to the context's thread. Post wakes that thread, and
 * RunQueued there takes the whole queue at once and runs it in order.
 */
#include "UiHandOver.h"

#include <QMetaObject>

#include "StatusDeckLog.h"

namespace lx::statusdeck {

UiHandOver::UiHandOver(QObject* context, std::size_t capacity) : m_context(context), m_capacity(capacity) {}

bool UiHandOver::Post(std::function<void()> work) {
  std::size_t dropped = 0;
  bool wake = false;
  {
    std::lock_guard lock(m_lock);
    if (m_queue.size() >= m_capacity) {
      dropped = ++m_dropped;
    } else {
      // Only the first entry needs a wake-up; later ones go with the same batch.
      wake = m_queue.empty();
      m_queue.push_back(std::move(work));
    }
  }
  if (dropped != 0) {
    Log(llmLxErrors, "User-interface queue full: " + std::to_string(dropped) + " hand-overs dropped so far.");
    return false;
  }
  if (wake) QMetaObject::invokeMethod(m_context, [this] { RunQueued(); }, Qt::QueuedConnection);
  return true;
}

std::size_t UiHandOver::Dropped() const {
  std::lock_guard lock(m_lock);
  return m_dropped;
}

void UiHandOver::RunQueued() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(m_lock);
    // The work runs unlocked, so it may call Post itself.
    batch.swap(m_queue);
  }
  for (const auto& work : batch) work();
}

}  // namespace lx::statusdeck

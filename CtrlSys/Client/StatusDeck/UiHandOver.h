// UiHandOver: runs work that other threads hand in (the client protocol's delivery thread) on
// the user-interface thread, in order. The queue is bounded: what does not fit is dropped,
// counted and logged.
#pragma once

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace lx::statusdeck {

class UiHandOver {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // Runs the work with `context` on its thread; nothing runs once `context` is gone.
  explicit UiHandOver(QObject* context, std::size_t capacity = kCapacity);

  // Any thread. False when the queue was full and the work was dropped.
  bool Post(std::function<void()> work);
  std::size_t Dropped() const;

 private:
  void RunQueued();

  QObject* const m_context;
  const std::size_t m_capacity;
  mutable std::mutex m_lock;
  std::deque<std::function<void()>> m_queue;
  std::size_t m_dropped = 0;
};

}  // namespace lx::statusdeck

// HandOverQueue: work that other threads hand in, run in arrival order by one consumer thread.
// Qt-free, so that ThreadSanitizer sees every access; UiHandOver.h puts Qt's event loop at its end.
//
// The queue is bounded. Work that does not fit is dropped and counted, the first drop of a run of
// drops is logged, and once the consumer has run what was queued it calls the resync hook, which
// reads the state the dropped work would have changed again (and logs how much was dropped).
// Work that opens a nested event loop (a modal box) does not let later work overtake the rest of
// the queue: a nested RunQueued returns at once and the outer one goes on after the box.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace lx::client {

class HandOverQueue {
 public:
  using Work = std::function<void()>;
  struct Hooks {
    // Any thread, no lock held: the queue went from empty to holding work; RunQueued is due.
    std::function<void()> wake;
    // Consumer thread: work was dropped since the last resync; read the state again.
    std::function<void()> resync;
    // Any thread, no lock held: one line for the log.
    std::function<void(const std::string&)> log;
  };

  HandOverQueue(std::string name, std::size_t capacity, Hooks hooks);

  // Any thread. False when the queue was full and the work was dropped.
  bool Post(Work work);
  // Consumer thread: runs the queued work in order, then the resync when work was dropped.
  void RunQueued();

  std::size_t Dropped() const;
  std::size_t Capacity() const { return m_capacity; }

 private:
  enum class Next { Work, Resync, Nothing };
  Next TakeNext(Work& work, std::size_t& dropped);

  const std::string m_name;
  const std::size_t m_capacity;
  const Hooks m_hooks;
  mutable std::mutex m_lock;
  std::deque<Work> m_queue;
  std::size_t m_dropped = 0;         // in all
  std::size_t m_droppedSinceResync = 0;
  bool m_running = false;            // consumer thread only
};

}  // namespace lx::client

// UiHandOver: a HandOverQueue whose consumer is the user-interface thread's event loop. Other
// threads (the client protocol's delivery threads) post; the work and the resync run on the thread
// that built this object, in order. Nothing runs once the object is gone. Build and destroy it on
// the user-interface thread.
//
// The wake-up is an eventfd that a posting thread writes and a QSocketNotifier of the building
// thread watches, not an event posted to that thread through Qt: the work then never touches Qt's
// list of posted events from another thread, whose lock (inside the uninstrumented library)
// ThreadSanitizer cannot see, and everything that crosses threads passes the queue's own lock or
// the descriptor, both of which it sees.
#pragma once

#include <QSocketNotifier>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "HandOverQueue.h"

namespace lx::client {

class UiHandOver {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // `log` writes one line to the program's log; `resync` reads the state again after a drop.
  UiHandOver(std::string name, std::function<void(const std::string&)> log, std::size_t capacity = kCapacity);
  ~UiHandOver();
  UiHandOver(const UiHandOver&) = delete;
  UiHandOver& operator=(const UiHandOver&) = delete;

  // User-interface thread, before work that can be dropped is posted.
  void SetResync(std::function<void()> resync) { m_resync = std::move(resync); }

  // Any thread. False when the queue was full and the work was dropped.
  bool Post(HandOverQueue::Work work) { return m_queue.Post(std::move(work)); }
  std::size_t Dropped() const { return m_queue.Dropped(); }

 private:
  void Wake();     // any thread
  void OnWoken();  // the building thread

  const int m_wake;  // eventfd: each write from a posting thread makes m_notifier fire
  std::unique_ptr<QSocketNotifier> m_notifier;  // on the building thread; stops firing with it
  std::function<void()> m_resync;
  HandOverQueue m_queue;
};

}  // namespace lx::client

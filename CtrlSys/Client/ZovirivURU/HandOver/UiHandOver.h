// UiHandOver: a HandOverQueue whose consumer is the user-interface thread's event loop. Other
// threads (the client protocol's delivery threads) post; the work and the resync run on the thread
// that built this object, in order. Nothing runs once the object is gone. Build and destroy it on
// the user-interface thread.
#pragma once

#include <QObject>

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
  std::unique_ptr<QObject> m_receiver;  // lives on the building thread; its queued calls die with it
  std::function<void()> m_resync;
  HandOverQueue m_queue;
};

}  // namespace lx::client

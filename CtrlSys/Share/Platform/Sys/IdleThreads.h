// Threads waiting for work under their owner's mutex, each on a wake-up of its own. With one
// condition variable shared by every waiting thread, a signal can wait until threads signalled
// before it have run (the condition's waiters move between groups), so handing out work would
// wait for a thread woken on another, idle processor. Here waking one thread never waits for
// another, the wake-up is given after the owner's mutex is let go (the woken thread never runs
// only to wait for its waker's lock), and the thread that became idle last, whose caches are the
// warmest, is woken first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace lx {

class IdleThreads {
 public:
  // One thread's wake-up. The owner keeps it until the owner itself goes: a wake-up is given
  // after the owner's mutex is let go, when the woken thread may already have moved on.
  class Waiter {
    friend class IdleThreads;
    std::condition_variable m_wake;
    bool m_woken = false;
  };

  // With `lock` (the owner's mutex) held: waits on `self` until it is taken and woken.
  void Wait(std::unique_lock<std::mutex>& lock, Waiter& self);
  // The same, but false when `deadline` passed first; the thread is then off the list again.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, Waiter& self, std::chrono::steady_clock::time_point deadline);

  // With the owner's mutex held: the thread to wake once the mutex is let go, the last to become
  // idle; nullptr when none waits.
  Waiter* TakeOne();
  // With the owner's mutex held: every waiting thread, to be woken once the mutex is let go.
  std::vector<Waiter*> TakeAll();
  // With the owner's mutex held.
  std::size_t Count() const { return m_idle.size(); }

  // Without the owner's mutex: wakes what TakeOne or TakeAll gave.
  static void Wake(Waiter* waiter) {
    if (waiter != nullptr) waiter->m_wake.notify_one();
  }
  static void Wake(const std::vector<Waiter*>& waiters) {
    for (Waiter* w : waiters) Wake(w);
  }

 private:
  std::vector<Waiter*> m_idle;  // the last to wait last
};

}  // namespace lx

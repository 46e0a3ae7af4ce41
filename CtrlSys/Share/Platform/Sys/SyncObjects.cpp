/*
 * Builds waitable events and semaphores on a mutex and a condition variable, plus a re-entrant
 * lock. Each waitable supplies TryTakeLocked, which tests and consumes its signal in one step
 * under its mutex; Set and Release end in NotifyLocked, which wakes single waiters and threads in
 * WaitForAny alike. A woken thread has no claim on the signal: it must look again, and may find it
 * already taken.
 */
#include "Platform/Sys/SyncObjects.h"

#include <algorithm>
#include <chrono>

namespace lx {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(std::uint32_t timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

}  // namespace

struct Waitable::MultiWaiter {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
};

bool Waitable::Wait(std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto taken = [this] { return TryTakeLocked(); };
  if (timeoutMs == INFINITE) {
    changed_.wait(lock, taken);
    return true;
  }
  // The predicate runs before any sleep, so a time-out of 0 still takes a signal that is already
  // there.
  return changed_.wait_until(lock, DeadlineAfter(timeoutMs), taken);
}

void Waitable::NotifyLocked() {
  changed_.notify_all();
  // Lock order is object first, then waiter. WaitForAny never holds the waiter's mutex while it
  // locks an object, so the two cannot deadlock.
  for (MultiWaiter* waiter : multiWaiters_) {
    std::lock_guard lock(waiter->mutex);
    waiter->signalled = true;
    waiter->changed.notify_one();
  }
}

int WaitForAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs) {
  return WaitForAny(std::vector<Waitable*>(objects), timeoutMs);
}

int WaitForAny(const std::vector<Waitable*>& objects, std::uint32_t timeoutMs) {
  if (objects.empty()) return -1;
  const auto deadline = DeadlineAfter(timeoutMs == INFINITE ? 0 : timeoutMs);
  Waitable::MultiWaiter waiter;
  // Registered before the first look, so that a signal between a look and the sleep is not lost.
  for (Waitable* object : objects) {
    std::lock_guard lock(object->mutex_);
    object->multiWaiters_.push_back(&waiter);
  }
  int taken = -1;
  for (;;) {
    {
      std::lock_guard lock(waiter.mutex);
      // Cleared before the look, not after it: a signal that arrives during the look sets the flag
      // again, and the wait below then returns at once for another look.
      waiter.signalled = false;
    }
    for (std::size_t i = 0; i < objects.size() && taken < 0; ++i) {
      std::lock_guard lock(objects[i]->mutex_);
      if (objects[i]->TryTakeLocked()) taken = static_cast<int>(i);
    }
    if (taken >= 0) break;
    std::unique_lock lock(waiter.mutex);
    const auto signalled = [&waiter] { return waiter.signalled; };
    if (timeoutMs == INFINITE) {
      waiter.changed.wait(lock, signalled);
    } else if (!waiter.changed.wait_until(lock, deadline, signalled)) {
      break;
    }
  }
  // The waiter lives in this stack frame, so its registrations must go before the return, on a
  // time-out too. An object listed twice was registered twice, and each pass erases one entry.
  for (Waitable* object : objects) {
    std::lock_guard lock(object->mutex_);
    auto& list = object->multiWaiters_;
    list.erase(std::find(list.begin(), list.end(), &waiter));
  }
  return taken;
}

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  NotifyLocked();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Event::TryTakeLocked() {
  if (!set_) return false;
  if (!manualReset_) set_ = false;
  return true;
}

Semaphore::Semaphore(std::int32_t initialCount, std::int32_t maximumCount)
    : count_(std::clamp(initialCount, 0, std::max(maximumCount, 0))), maximum_(maximumCount) {}

bool Semaphore::Release(std::int32_t count, std::int32_t* previousCount) {
  std::lock_guard lock(mutex_);
  // Compared by subtraction so that no sum can overflow. With a maximum of 5 and a count of 3,
  // releasing 2 passes and releasing 3 is refused.
  if (count < 1 || count > maximum_ - count_) return false;
  if (previousCount != nullptr) *previousCount = count_;
  count_ += count;
  NotifyLocked();
  return true;
}

bool Semaphore::TryTakeLocked() {
  if (count_ == 0) return false;
  --count_;
  return true;
}

void RecursiveTimedMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  // The owner passes straight through and only deepens the count; other threads sleep until depth_
  // is 0. Each lock therefore needs its own unlock.
  if (owner_ != self) free_.wait(guard, [this] { return depth_ == 0; });
  owner_ = self;
  ++depth_;
}

bool RecursiveTimedMutex::TryLockFor(std::chrono::nanoseconds timeout) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  if (owner_ != self && !free_.wait_for(guard, timeout, [this] { return depth_ == 0; })) return false;
  owner_ = self;
  ++depth_;
  return true;
}

void RecursiveTimedMutex::unlock() {
  {
    const std::lock_guard guard(mutex_);
    if (--depth_ > 0) return;
    owner_ = {};
  }
  free_.notify_one();
}

}  // namespace lx

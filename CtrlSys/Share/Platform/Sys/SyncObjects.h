// Events and semaphores with millisecond time-outs, a wait for the first of several of them, and
// a recursive mutex with time-outs, for code written around the Windows wait functions.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

// The time-out that never expires.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

namespace lx {

// Something a thread can wait for. Wait takes the signal: an auto-reset event resets, a
// semaphore's count goes down by one.
class Waitable {
 public:
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // True when the object was signalled within timeoutMs (INFINITE: no limit); 0 only tests.
  bool Wait(std::uint32_t timeoutMs = INFINITE);

 protected:
  Waitable() = default;
  ~Waitable() = default;

  // Called with mutex_ held: takes the signal when there is one.
  virtual bool TryTakeLocked() = 0;
  // Called with mutex_ held after the object became signalled: wakes every waiter to look again.
  void NotifyLocked();

  std::mutex mutex_;

 private:
  struct MultiWaiter;
  friend int WaitForAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs);
  friend int WaitForAny(const std::vector<Waitable*>& objects, std::uint32_t timeoutMs);

  std::condition_variable changed_;
  std::vector<MultiWaiter*> multiWaiters_;
};

// Waits until one of the objects is signalled and takes that one signal. Gives the index of the
// object taken (the lowest index when several are signalled), or -1 when timeoutMs passed first.
int WaitForAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs = INFINITE);
int WaitForAny(const std::vector<Waitable*>& objects, std::uint32_t timeoutMs = INFINITE);

// A manual-reset event stays signalled until Reset; an auto-reset event lets one wait through
// per Set.
class Event final : public Waitable {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);

  void Set();
  void Reset();
  bool IsSet();

 private:
  bool TryTakeLocked() override;

  const bool manualReset_;
  bool set_;
};

// A counting semaphore with a maximum count.
class Semaphore final : public Waitable {
 public:
  Semaphore(std::int32_t initialCount, std::int32_t maximumCount);

  // Adds count (at least 1). Fails, changing nothing, when the count would pass the maximum.
  // previousCount (may be null) receives the count before the release.
  bool Release(std::int32_t count = 1, std::int32_t* previousCount = nullptr);

 private:
  bool TryTakeLocked() override;

  std::int32_t count_;
  const std::int32_t maximum_;
};

// A recursive mutex whose waits may give up after a time, for std::unique_lock and
// std::lock_guard. std::recursive_timed_mutex has this interface, but its timed wait goes through
// a call that ThreadSanitizer does not follow: the sanitizer would see an unlock without its lock
// and none of the ordering the lock gives. This one is a plain mutex and a condition.
class RecursiveTimedMutex {
 public:
  RecursiveTimedMutex() = default;
  RecursiveTimedMutex(const RecursiveTimedMutex&) = delete;
  RecursiveTimedMutex& operator=(const RecursiveTimedMutex&) = delete;

  void lock();
  bool try_lock() { return TryLockFor(std::chrono::nanoseconds::zero()); }
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
    return TryLockFor(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout));
  }
  void unlock();

 private:
  bool TryLockFor(std::chrono::nanoseconds timeout);

  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  int depth_ = 0;
};

}  // namespace lx

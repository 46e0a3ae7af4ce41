// QueuedCall: a call queued to a QObject's thread (Qt::QueuedConnection) that ThreadSanitizer sees
// handed over. Qt orders the posting thread's writes before the receiving thread's call with its
// own futex-based locks, which the sanitizer cannot see in an uninstrumented Qt: the call's
// captures and the block Qt holds them in would look written on one thread and read and freed
// on another unordered. The sanitizer is told instead: a release once the call sits in Qt's
// block (the last write of the posting thread, in the call's move into it) and an acquire when
// the call starts on the receiving thread. Without ThreadSanitizer both are nothing.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define LX_QUEUED_CALL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LX_QUEUED_CALL_TSAN 1
#endif
#endif
#ifdef LX_QUEUED_CALL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace lx::qt {
namespace detail {

inline void HandOverRelease([[maybe_unused]] void* at) {
#ifdef LX_QUEUED_CALL_TSAN
  __tsan_release(at);
#endif
}

inline void HandOverAcquire([[maybe_unused]] void* at) {
#ifdef LX_QUEUED_CALL_TSAN
  __tsan_acquire(at);
#endif
}

// The call as Qt stores it: each move or copy (the last is into Qt's block) releases at the
// copy's address, where the call acquires when it runs.
template <typename Call>
class HandedCall {
 public:
  explicit HandedCall(Call call) : m_call(std::move(call)) {}
  HandedCall(HandedCall&& other) noexcept : m_call(std::move(other.m_call)) { HandOverRelease(this); }
  HandedCall(const HandedCall& other) : m_call(other.m_call) { HandOverRelease(this); }
  HandedCall& operator=(const HandedCall&) = delete;
  HandedCall& operator=(HandedCall&&) = delete;
  ~HandedCall() = default;

  void operator()() {
    HandOverAcquire(this);
    m_call();
  }

 private:
  Call m_call;
};

}  // namespace detail

// Queues `call` to run on `receiver`'s thread from its event loop (any thread may queue); false
// when Qt refused it. Nothing runs once `receiver` is gone. The one way a program queues a call to
// a QObject's thread.
template <typename Call>
bool QueueCall(QObject* receiver, Call call) {
  return QMetaObject::invokeMethod(receiver, detail::HandedCall<Call>(std::move(call)), Qt::QueuedConnection);
}

}  // namespace lx::qt

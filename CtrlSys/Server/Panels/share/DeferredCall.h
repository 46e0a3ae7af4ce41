// CDeferredCall: runs one callback a given time after it is armed, on a thread of its own that
// the first arming starts (one thread per owner, however often it is armed). Arming while armed
// keeps the earlier time, so that a stream of arms cannot put the call off for ever. The callback
// runs with no lock of this object held, so it may take its owner's locks; Stop, which waits for a
// running call, must then not be called under them. No call runs once Stop has returned.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace lx::panel {

class CDeferredCall {
 public:
  explicit CDeferredCall(std::function<void()> call);
  ~CDeferredCall();
  CDeferredCall(const CDeferredCall&) = delete;
  CDeferredCall& operator=(const CDeferredCall&) = delete;

  // The call runs `delay` from now, or earlier when it was armed for an earlier time; ignored
  // after Stop.
  void Arm(std::chrono::milliseconds delay);
  void Stop();

 private:
  void Run();

  std::function<void()> m_call;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::optional<std::chrono::steady_clock::time_point> m_due;
  bool m_stopped = false;
  std::thread m_thread;
};

}  // namespace lx::panel

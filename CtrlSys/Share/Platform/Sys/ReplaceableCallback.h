// A callback that its owner sets, replaces or clears from any thread while other threads call
// it. Set waits for a call under way, so that what the callback it replaced reaches may go once
// Set has returned. A callback must not set its own holder.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace lx {

template <class... Args>
class ReplaceableCallback {
 public:
  void Set(std::function<void(Args...)> callback) {
    const std::lock_guard held(m_lock);
    m_callback = std::move(callback);
  }
  // Calls the callback set, if any.
  void operator()(Args... args) {
    const std::lock_guard held(m_lock);
    if (m_callback) m_callback(args...);
  }

 private:
  std::mutex m_lock;
  std::function<void(Args...)> m_callback;  // under m_lock
};

}  // namespace lx

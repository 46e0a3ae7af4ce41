// lx::net::Timer: a one-shot timer on an IoContext; its expiry handler runs on the loop thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Net/IoContext.h"

namespace lx::net {

class Timer {
 public:
  explicit Timer(IoContext& context);
  // Cancels: the handler does not run after the destructor returns.
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Any thread: runs `expired` once `after` has passed; a timer already running is replaced and
  // its handler never runs.
  void Start(std::chrono::milliseconds after, std::function<void()> expired);
  // Any thread: the pending handler, if any, never runs.
  void Cancel();

  struct State;

 private:
  IoContext& m_context;
  std::shared_ptr<State> m_state;
};

}  // namespace lx::net

// A thread that is asked to stop, never killed: its body watches a stop event and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "Platform/Sys/SyncObjects.h"

namespace lx {

class StoppableThread {
 public:
  // The body runs on the new thread. It should return soon after stopEvent is set, typically by
  // waiting on it (alone, or with WaitForAny beside its work events) instead of sleeping.
  using Body = std::function<void(Event& stopEvent)>;

  StoppableThread() = default;
  explicit StoppableThread(Body body) { Start(std::move(body)); }
  // Asks the body to stop and waits for it to return.
  ~StoppableThread();

  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  // Starts the body; false when a body was already started (a thread is started once).
  bool Start(Body body);
  void RequestStop() { stop_.Set(); }
  bool StopRequested() { return stop_.IsSet(); }
  // True when the body has returned within timeoutMs (also when it was never started).
  bool WaitForExit(std::uint32_t timeoutMs = INFINITE);
  // Set once the body has returned: lets a caller wait for the first of several threads to end.
  Waitable& ExitedEvent() { return exited_; }
  // Asks the body to stop and waits for it to return.
  void Stop();

 private:
  Event stop_{true};
  Event exited_{true, true};
  std::jthread thread_;
};

}  // namespace lx

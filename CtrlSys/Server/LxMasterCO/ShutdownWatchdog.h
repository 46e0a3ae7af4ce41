// Ends the process when the stop it watches has not finished within its limit. Each step of the
// master's stop is bounded, but a call into a hung process waits out the bus's time-out once per
// call; the service manager must see the master end within its own limit, having been told why.
#pragma once

#include <chrono>
#include <functional>

#include "Platform/Sys/StoppableThread.h"

namespace lx::master {

class ShutdownWatchdog {
 public:
  // The exit status of a stop that overran its limit.
  static constexpr int kOverrunStatus = 1;

  // Armed from here on: once `limit` has passed, `overrun` runs (to say so) and the process ends
  // at once with kOverrunStatus.
  ShutdownWatchdog(std::chrono::milliseconds limit, std::function<void()> overrun);
  // Disarms it: the stop finished in time.
  ~ShutdownWatchdog() = default;
  ShutdownWatchdog(const ShutdownWatchdog&) = delete;
  ShutdownWatchdog& operator=(const ShutdownWatchdog&) = delete;

 private:
  StoppableThread m_thread;
};

}  // namespace lx::master

#include "ShutdownWatchdog.h"

#include <cstdlib>

namespace lx::master {

ShutdownWatchdog::ShutdownWatchdog(std::chrono::milliseconds limit, std::function<void()> overrun)
    : m_thread([limit, overrun = std::move(overrun)](Event& disarmed) {
        if (disarmed.Wait(static_cast<std::uint32_t>(limit.count()))) return;
        if (overrun) overrun();
        // The stop is stuck in a call that would outlast the service manager's patience: no
        // destructor may run now, as the stuck thread still uses what they would free.
        std::_Exit(kOverrunStatus);
      }) {}

}  // namespace lx::master

// What the master allows its host representation to do: the start order's flags (which kinds of
// component may be started), whether the rounds check components at all, and how long a round
// waits for the next one. The master's start-up and shut-down write them, the host
// representation's thread reads them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace lx::master {

struct StartPermissions {
  std::atomic<bool> routerServers{false};
  std::atomic<bool> databaseServer{false};
  std::atomic<bool> distributors{false};
  std::atomic<bool> panelServers{false};
  std::atomic<bool> applications{false};
  std::atomic<bool> checking{false};
  std::atomic<std::uint32_t> pollPeriodMs{5};

  void StopEverything() {
    checking = false;
    routerServers = false;
    databaseServer = false;
    distributors = false;
    panelServers = false;
    applications = false;
  }
};

// A round every 5 ms while the master starts, every 500 ms afterwards.
inline constexpr std::uint32_t kStartUpPollPeriodMs = 5;
inline constexpr std::uint32_t kRunningPollPeriodMs = 500;

}  // namespace lx::master

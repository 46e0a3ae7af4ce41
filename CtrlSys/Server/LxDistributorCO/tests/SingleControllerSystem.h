// The pieces a test or benchmark needs to run the real router server on one controller: the
// controller-state service of a single active controller (lx::testing::SingleControllerService,
// in a network namespace of the caller's own, so that UDP port 6557 is its alone), the router
// protocol plug-ins registered, and the wait until the router server serves a router.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Database/DemoSite.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Com/Activation.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"

namespace lx::distributor::testing {

// The demo site's Ethernet router (router 2) as the LXEP router emulator serves it for tests: its
// two levels, the first audio level with the inputs 33 and 34 that the demo's tielines reach, on
// the port of the router's init string.
constexpr std::uint16_t kDemoEthernetRouterPort = 5194;
inline std::vector<std::string> DemoEthernetRouterLevels() { return lx::demo::EthernetRouterEmulatorLevels(); }

// Ends a process the test started (SIGTERM) and reaps it.
inline void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Writes the registration of a plug-in through its DllRegisterServer; false with the reason.
inline bool RegisterPlugin(const char* path, std::string* why) {
  if (lx::RegisterPluginLibrary(path) == S_OK) return true;
  *why = std::string("DllRegisterServer of ") + path + " failed";
  return false;
}

// True once the router server reports `router` active, within 20 s.
inline bool WaitUntilRouterActive(ILxRtrServer6Itf* rtrServer, std::int32_t router) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus status = sLxUnknownSWError;
    if (SUCCEEDED(rtrServer->GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
        std::find(ids.begin(), ids.end(), router) != ids.end()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace lx::distributor::testing

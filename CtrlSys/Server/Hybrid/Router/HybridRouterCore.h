// The working parts of one hybrid router object over its shared state: the frame crosspoint
// operations, the core units and the take engine, plus what the controller link keeps.
#pragma once

#include <atomic>
#include <mutex>

#include "Server/Hybrid/Router/CoreClearing.h"
#include "Server/Hybrid/Router/CoreUnits.h"
#include "Server/Hybrid/Router/CrosspointReports.h"
#include "Server/Hybrid/Router/CrosspointStatus.h"
#include "Server/Hybrid/Router/FrameCrosspoints.h"
#include "Server/Hybrid/Router/HybridRouterState.h"
#include "Server/Hybrid/Router/HybridTake.h"

namespace lx::hybrid {

struct HybridRouterCore {
  explicit HybridRouterCore(const HybridLogger& logger) : state(logger) {}
  HybridRouterCore(const HybridRouterCore&) = delete;
  HybridRouterCore& operator=(const HybridRouterCore&) = delete;

  HybridRouterState state;
  FrameCrosspoints crosspoints{state};
  CoreUnits coreUnits{state, crosspoints};
  HybridTakeEngine takeEngine{state, crosspoints, coreUnits};
  CrosspointStatus crosspointStatus{state, coreUnits};
  CrosspointReports reports{state, coreUnits, crosspointStatus};
  CoreClearing clearing{state, crosspoints};

  std::mutex controllerRequests;          // the router server's requests, one at a time
  std::atomic<int> frameFailureCount{0};  // consecutive requests whose frame exchange was lost
  std::atomic<bool> initializing{false};
  std::atomic<bool> rtrServerConnected{false};
  std::atomic<bool> rtrServerLinkStarted{false};
};

}  // namespace lx::hybrid

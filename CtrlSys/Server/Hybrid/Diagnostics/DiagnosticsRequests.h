// The answers to the diagnostics requests: a hybrid router's frame configuration, state flags,
// levels, ports, crosspoints and core units in use, the list of routers, and the clearing of
// core units. Each request gives the responses to send, in order.
#pragma once

#include <string>
#include <vector>

#include "Server/Hybrid/Diagnostics/ZrkdMessage.h"
#include "Server/Hybrid/Router/HybridRouterCore.h"

namespace lx::hybrid {

struct DiagnosticsRouter {
  std::string key;  // the listen port text
  HybridRouterCore* core = nullptr;
  bool healthy = false;
};

// The routers the diagnostics server may name, in key (text) order. They outlive the server.
class IRouterDirectory {
 public:
  virtual ~IRouterDirectory() = default;
  virtual std::vector<DiagnosticsRouter> Routers() = 0;
};

// The responses to one request from the client at `peer` (its address, for the log).
std::vector<zrkd::Message> AnswerDiagnosticsRequest(const zrkd::Message& request, IRouterDirectory& routers,
                                                    const std::string& peer, const HybridLogger& log);

}  // namespace lx::hybrid

// The controller link of one hybrid router: the LXEP router port on which the router server's
// Ethernet router plug-in reaches this router. Requests are answered here (with "Command Not
// Supported" where the router offers no function), relayed to the frame unchanged (system
// status, port present, physical level dimensions, set controller state), carried out (takes),
// or answered in the model's terms (crosspoint and change queries).
#pragma once

#include <cstdint>
#include <memory>

#include "Server/Hybrid/Router/HybridRouterCore.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

namespace lx::hybrid {

// One router-server connection of the link, not attached to a socket yet: until the server
// attaches it, what it answers goes nowhere (the fuzz target drives one this way).
std::shared_ptr<CLxepIOCPProtocol> MakeControllerLinkConnection(HybridRouterCore& router);

class ControllerLinkServer {
 public:
  explicit ControllerLinkServer(HybridRouterCore& router) : m_router(router) {}
  ~ControllerLinkServer() { Stop(); }

  // Listens on `port` for this host and the partner controller; false when it cannot be bound.
  bool Start(std::uint16_t port, lx::lxep::LxepAdmission admission = lx::lxep::LxepAdmission::ThisHostAndPartnerController());
  void Stop() { m_server.Stop(); }
  std::uint16_t BoundPort() const { return m_server.BoundPort(); }

 private:
  HybridRouterCore& m_router;
  CLxepIOCPServer m_server;
};

}  // namespace lx::hybrid

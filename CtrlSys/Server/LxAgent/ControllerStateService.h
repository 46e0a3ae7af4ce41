// The controller-state service as the agent runs it for the redundant pair: the datastore, the
// manager deciding the active controller, a serial monitor server for every COM port listed as
// SerialMonitor0, SerialMonitor1, ... (up to the first that is missing or 0), and the UDP server
// of the local components (port 6557). The manager comes first: it has taken the controller's
// initial role by the time the connectors answer for it.
#pragma once

#include <memory>
#include <vector>

#include "Platform/Service/ServiceStateQuery.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/ControllerStateManager.h"
#include "Utilities/CtrlState/ServerConnector.h"

class CLocalLogFile2;

namespace lx::agent {

class ControllerStateService {
 public:
  explicit ControllerStateService(CLocalLogFile2* log);
  // Asks every thread to stop, then ends them in order: connectors, manager, datastore.
  ~ControllerStateService();
  ControllerStateService(const ControllerStateService&) = delete;
  ControllerStateService& operator=(const ControllerStateService&) = delete;

 private:
  std::unique_ptr<lx::IServiceStateQuery> m_services;
  std::unique_ptr<LxControllerStateDatastore> m_datastore;
  std::unique_ptr<LxControllerStateManager> m_manager;
  std::vector<std::unique_ptr<LxControllerStateSerialServerConnector>> m_serialMonitors;
  std::unique_ptr<LxControllerStateUDPServerConnector> m_udpServer;
};

}  // namespace lx::agent

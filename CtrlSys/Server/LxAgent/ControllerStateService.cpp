#include "Server/LxAgent/ControllerStateService.h"

#include <string>

#include "Platform/Registry/CtrlSysConfig.h"

namespace lx::agent {

ControllerStateService::ControllerStateService(CLocalLogFile2* log)
    : m_services(lx::MakeServiceStateQuery()),
      m_datastore(std::make_unique<LxControllerStateDatastore>(log)),
      m_manager(std::make_unique<LxControllerStateManager>(m_datastore.get(), *m_services)) {
  for (int n = 0;; ++n) {
    const std::uint32_t port = ReadCtrlSysConfigDword("SerialMonitor" + std::to_string(n));
    if (port == 0) break;
    m_serialMonitors.push_back(
        std::make_unique<LxControllerStateSerialServerConnector>(m_datastore.get(), static_cast<int>(port)));
  }
  m_udpServer = std::make_unique<LxControllerStateUDPServerConnector>(m_datastore.get());
}

ControllerStateService::~ControllerStateService() {
  for (auto& monitor : m_serialMonitors) monitor->SetStop();
  m_udpServer->SetStop();
  m_manager->StopMonitoring();
  // Each destructor joins its own thread before anything it uses goes away.
  m_serialMonitors.clear();
  m_udpServer.reset();
  m_manager.reset();
  m_datastore.reset();
}

}  // namespace lx::agent

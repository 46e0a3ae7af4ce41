/*
 * Hands each callback that the port's sink receives to the fan-out of its family, devices or
 * router ports, which calls the connections' sinks.
 */
#include "NotifyFanOut.h"

namespace lx::eecp::server {

HRESULT CEECPNotifyFanOut::DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) {
  m_devices.Deliver(poNotifyData);
  // Deliver returns nothing, so success here says nothing about single connections; the status
  // pointer may be null.
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPNotifyFanOut::DevNotifyDisconnect(LxStatus* peStatus) {
  // Tells the sinks only; their registrations stay in the table.
  m_devices.Disconnect();
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPNotifyFanOut::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) {
  m_ports.Deliver(poNotifyData);
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPNotifyFanOut::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  m_ports.Disconnect();
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

}  // namespace lx::eecp::server

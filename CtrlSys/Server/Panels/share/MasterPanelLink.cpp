/*
 * Looks the master up through the host for each call and passes it the client's presses and
 * registrations.
 */
#include "MasterPanelLink.h"

namespace lx::panel {

std::shared_ptr<CLxPanelModel> CMasterPanelLink::Master(IPanelHost* host) const {
  if (!host || !IsClient()) return nullptr;
  // A panel under this ID that is not a CLxPanelModel casts to null, so callers treat it like a
  // master that is not running.
  return std::dynamic_pointer_cast<CLxPanelModel>(host->GetPanelById(m_masterId.load()));
}

bool CMasterPanelLink::RelayPress(const LxPanelStartParams& client, std::int32_t buttonCount,
                                  std::int32_t index) const {
  const std::shared_ptr<CLxPanelModel> master = Master(client.host);
  if (!master) return false;
  if (!master->PassExpansionBtnPress(client.panelId, index)) {
    master->RegisterExpansionPanel(client.panelId, client.ipAddress, buttonCount);
  }
  return true;
}

bool CMasterPanelLink::Register(const LxPanelStartParams& client, std::int32_t buttonCount) const {
  const std::shared_ptr<CLxPanelModel> master = Master(client.host);
  if (!master) return false;
  master->RegisterExpansionPanel(client.panelId, client.ipAddress, buttonCount);
  return true;
}

}  // namespace lx::panel

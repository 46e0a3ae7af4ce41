// CPanelCallbacks: the face a panel shows the distributor: device notifications and the results
// of the salvos it starts. The distributor holds references to it, so it may outlive its panel;
// the panel detaches it before it goes, and later calls are answered without a panel.
// Detach waits for a call in progress, so the panel detaches it without holding its own lock.
#pragma once

#include <mutex>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"

namespace lx::panel {

class CLx470xPanel;

class CPanelCallbacks final : public ComObject<ILxDevNotifySink2Itf, ILxSalvoClient2Itf> {
 public:
  explicit CPanelCallbacks(CLx470xPanel* panel) : m_panel(panel) {}
  void Detach();

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override;
  HRESULT DevNotifyDisconnect(LxStatus* status) override;
  HRESULT SalvoCompleteCallback(std::int32_t salvoId, LxStatus status) override;
  HRESULT SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& errors) override;

 private:
  std::mutex m_lock;  // held while a call is with the panel
  CLx470xPanel* m_panel;
};

}  // namespace lx::panel

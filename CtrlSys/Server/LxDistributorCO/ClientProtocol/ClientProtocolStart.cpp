#include "ClientProtocolStart.h"

#include "EECPInterface.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

namespace lx::eecp::server {

namespace {

// This controller's role and health as the host's controller-state service tells them.
LxControllerStateReaderWriter& ControllerState() {
  static LxControllerStateReaderWriter state("LxDistributorCO");
  return state;
}

}  // namespace

void StartClientProtocolServer(CLogFileManager2* log, ComPtr<ILxLocalDB6Itf> localDb, CPresetMapper* presetMapper,
                               std::function<ComPtr<IUnknown>()> makeDistributor) {
  auto services = std::make_shared<EECPServices>();
  services->log = log;
  services->localDb = std::move(localDb);
  services->presetMapper = presetMapper;
  services->makeDistributor = std::move(makeDistributor);
  // Made now, so that its watchdog has asked the service by the time the first client is taken in.
  ControllerState();
  services->isActive = [] { return ControllerState().GetControllerActive(); };
  services->isHealthy = [] { return ControllerState().QueryControllerHealthyState(); };
  CEECPInterface::StartInterface(std::move(services));
}

}  // namespace lx::eecp::server

#include "ClientProtocolStart.h"

#include "EECPInterface.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::eecp::server {

namespace {

constexpr std::uint16_t kTrafficEchoPort = 46824;
constexpr std::uint32_t kEchoHistoryLines = 1000;

// This controller's role and health as the host's controller-state service tells them.
LxControllerStateReaderWriter& ControllerState() {
  static LxControllerStateReaderWriter state("LxDistributorCO");
  return state;
}

}  // namespace

void StartClientProtocolServer(CLogFileManager2* log, ComPtr<ILxLocalDB6Itf> localDb, CPresetMapper* presetMapper,
                               std::function<ComPtr<IUnknown>()> makeDistributor, CLxTielineManagerItf* tielines) {
  auto services = std::make_shared<EECPServices>();
  services->log = log;
  services->localDb = std::move(localDb);
  services->presetMapper = presetMapper;
  services->makeDistributor = std::move(makeDistributor);
  services->tielines = tielines;
  // Made now, so that its watchdog has asked the service by the time the first client is taken in.
  ControllerState();
  services->isActive = [] { return ControllerState().GetControllerActive(); };
  services->isHealthy = [] { return ControllerState().QueryControllerHealthyState(); };
  services->trafficEcho = std::make_shared<CLxLogFileWithEcho>(kTrafficEchoPort, kEchoHistoryLines);
  services->trafficEcho->SetEchoOnly(true);
  CEECPInterface::StartInterface(std::move(services));
}

}  // namespace lx::eecp::server

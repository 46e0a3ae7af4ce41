#include "ClientProtocolStart.h"

#include <chrono>

#include "EECPInterface.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::eecp::server {

namespace {

constexpr std::uint16_t kTrafficEchoPort = 46824;
constexpr std::uint32_t kEchoHistoryLines = 1000;
// How long after the start a request waits for the controller-state service's first answer; a
// service still silent then (its agent down) leaves the port serving as a standby meanwhile.
constexpr std::chrono::milliseconds kFirstRoleAnswerWait{3000};

// This controller's role and health as the host's controller-state service tells them.
LxControllerStateReaderWriter& ControllerState() {
  static LxControllerStateReaderWriter state("LxDistributorCO", LxControllerStateReaderWriter::FirstPoll::kAtOnce);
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
  // Made now, so that its first poll of the service is on its way before the port opens.
  ControllerState();
  services->isActive = [] {
    // A client taken in before the service's first answer waits for it rather than being sent
    // away to look for another controller.
    ControllerState().WaitForFirstAnswer(kFirstRoleAnswerWait);
    return ControllerState().GetControllerActive();
  };
  services->isHealthy = [] { return ControllerState().QueryControllerHealthyState(); };
  services->trafficEcho = std::make_shared<CLxLogFileWithEcho>(kTrafficEchoPort, kEchoHistoryLines);
  services->trafficEcho->SetEchoOnly(true);
  CEECPInterface::StartInterface(std::move(services));
}

}  // namespace lx::eecp::server

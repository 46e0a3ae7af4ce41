// A controller-state service as the host agent runs it, for tests that need one in another
// process or network namespace: datastore, manager, serial monitor connectors and the UDP server.
// The master service counts as running while the file "LxMasterCO" exists in the flag folder.
// Usage: LxCtrlStateServiceHost <log file> <flag folder>; the registry comes from LX_REGISTRY_DIR.
// Ends on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/Signals.h"
#include "Utilities/CtrlState/ControllerStateManager.h"
#include "Utilities/CtrlState/SerialConnectors.h"
#include "Utilities/CtrlState/testutils/FakeControllerHost.h"
#include "Utilities/Log/LocalLogFile2.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <log file> <flag folder>\n", argv[0]);
    return 2;
  }
  const lx::SignalSet stopSignals{SIGTERM, SIGINT};
  stopSignals.Block();  // before any thread starts

  CLocalLogFile2 log(true);
  log.SetFileName(argv[1]);
  log.SetLogMode(llmLxDebug);
  log.Open();

  lx::testing::FileFlagServiceState services(argv[2]);
  auto datastore = std::make_unique<LxControllerStateDatastore>(&log);
  auto manager = std::make_unique<LxControllerStateManager>(datastore.get(), services);
  std::vector<std::unique_ptr<LxControllerStateSerialServerConnector>> monitors;
  for (int n = 0;; ++n) {
    const std::uint32_t port = ReadCtrlSysConfigDword("SerialMonitor" + std::to_string(n));
    if (port == 0) break;
    monitors.push_back(std::make_unique<LxControllerStateSerialServerConnector>(datastore.get(), static_cast<int>(port)));
  }
  auto udpServer = std::make_unique<LxControllerStateUDPServerConnector>(datastore.get());

  while (stopSignals.Wait(std::nullopt) == 0) {  // 0: interrupted, not asked to stop
  }

  for (auto& monitor : monitors) monitor->SetStop();
  udpServer->SetStop();
  manager->StopMonitoring();
  monitors.clear();
  udpServer.reset();
  manager.reset();
  datastore.reset();
  log.Close(false);
  return 0;
}

// LxNPExternal: the native-protocol interface as a system service (LxExternalNP). Without an
// argument it runs in the foreground until SIGTERM; -Service, -InstallService and
// -UninstallService register, install and remove it (README.md).
#include <string>
#include <vector>

#include "ExternalItf/NativeProtocol/NpService.h"
#include "Platform/ServiceWrapper/ServiceWrapper.h"

int main(int argc, char** argv) {
  lx::ServiceWrapper wrapper(lx::np::kServiceName);
  wrapper.SetReportToEventLog(true);
  lx::Event stop(true);
  bool served = true;
  const int code = wrapper.RunCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), [&] { served = lx::np::RunNativeProtocolService(stop); },
      [&stop] { stop.Set(); },
      std::string("  ") + lx::np::kServiceName + " [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]");
  // A service that could not take its port ends as failed, so that it is started again.
  return code == lx::kServiceExitDone && !served ? lx::kServiceExitFailed : code;
}

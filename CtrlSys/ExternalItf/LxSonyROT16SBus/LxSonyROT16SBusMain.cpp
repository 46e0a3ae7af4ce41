// LxSonyROT16SBus: the S-Bus interface toward R80 router controllers as a system service.
// Without an argument it runs in the foreground until SIGTERM; -Service, -InstallService and
// -UninstallService register, install and remove it (README.md).
#include <iostream>
#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/SBusService.h"
#include "Platform/ServiceWrapper/ServiceWrapper.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (lx::ParseServiceCommand(arguments) == lx::ServiceCommand::kUnknownOption) {
    std::cout << "Not a valid option" << std::endl;  // this service prints no usage line with it
    return lx::kServiceExitBadUsage;
  }
  lx::ServiceWrapper wrapper(lx::sbus::kServiceName);
  wrapper.SetReportToEventLog(true);
  lx::Event stop(true);
  return wrapper.RunCommandLine(arguments, [&stop] { lx::sbus::RunSBusService(stop); }, [&stop] { stop.Set(); },
                                std::string(lx::sbus::kServiceName) +
                                    " [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]");
}

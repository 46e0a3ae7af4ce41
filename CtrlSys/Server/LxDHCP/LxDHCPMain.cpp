// LxDHCP: the control network's DHCP service. Without an argument it serves in the foreground
// until SIGTERM or SIGINT; -Service, -InstallService and -UninstallService register, install and
// remove it (README.md).
#include <string>
#include <vector>

#include "Platform/ServiceWrapper/ServiceWrapper.h"
#include "Server/LxDHCP/DhcpService.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  lx::ServiceWrapper wrapper(lx::dhcp::kServiceName);
  lx::dhcp::DhcpService service([&wrapper](const std::string& line) { wrapper.LogMessage(line); });
  return wrapper.RunCommandLine(
      arguments, [&service] { service.Run(); }, [&service] { service.Stop(); },
      "LxDHCP [-Service | -InstallService | -UninstallService]");
}

#include "Platform/Sys/CapabilityLauncher.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace lx {

bool CutsProgramsToTheirCapabilities() {
  const char* keep = std::getenv(kKeepRootCapabilitiesVariable);
  return (::getuid() == 0 || ::geteuid() == 0) && (keep == nullptr || std::string_view(keep) != "1");
}

ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher) {
  if (!throughLauncher) {
    const std::string path = folder + "/" + program;
    return {path, {path}};
  }
  const std::string launcher = folder + "/" + kCapabilityLauncher;
  return {launcher, {launcher, program}};
}

}  // namespace lx

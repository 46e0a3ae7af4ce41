#include "Platform/Sys/CapabilityLauncher.h"

#include <unistd.h>

namespace lx {

bool StartsProgramsAsRoot() { return ::getuid() == 0 || ::geteuid() == 0; }

ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher) {
  if (!throughLauncher) {
    const std::string path = folder + "/" + program;
    return {path, {path}};
  }
  const std::string launcher = folder + "/" + kCapabilityLauncher;
  return {launcher, {launcher, program}};
}

}  // namespace lx

// The start line a local server's registration writes into its service file for a bus other than
// the system's: the program itself, or, where this process starts it through the capability
// launcher beside it (LauncherUseIn), the launcher.
#pragma once

#include <filesystem>
#include <string>

#include "Platform/Sys/CapabilityLauncher.h"

namespace lx::bus::testing {

inline std::string ExpectedServiceStartLine(const std::string& program) {
  const std::filesystem::path path(program);
  if (!StartsThroughLauncher(path.parent_path().string(), path.filename().string())) return "Exec=\"" + program + "\"\n";
  return "Exec=\"" + (path.parent_path() / kCapabilityLauncher).string() + "\" \"" + path.filename().string() + "\"\n";
}

}  // namespace lx::bus::testing

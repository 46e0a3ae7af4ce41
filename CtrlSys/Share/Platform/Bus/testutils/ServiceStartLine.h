// The start line a local server's registration writes into its service file for a bus other than
// the system's: the program itself, or, registered by root, the capability launcher beside it,
// which cuts the program to its own capabilities.
#pragma once

#include <filesystem>
#include <string>

#include "Platform/Sys/CapabilityLauncher.h"

namespace lx::bus::testing {

inline std::string ExpectedServiceStartLine(const std::string& program) {
  if (!CutsProgramsToTheirCapabilities()) return "Exec=\"" + program + "\"\n";
  const std::filesystem::path path(program);
  return "Exec=\"" + (path.parent_path() / kCapabilityLauncher).string() + "\" \"" + path.filename().string() + "\"\n";
}

}  // namespace lx::bus::testing

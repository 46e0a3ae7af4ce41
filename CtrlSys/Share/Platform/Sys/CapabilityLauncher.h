// The launcher beside the programs (LxWithCapabilities) that runs one of them with exactly the
// capabilities its CMakeLists declares (lx_program_capabilities): what starters without a unit
// run a program through, so that it gets the capabilities it needs, and no more.
#pragma once

#include <string>
#include <vector>

namespace lx {

inline constexpr const char* kCapabilityLauncher = "LxWithCapabilities";

// Set to "1" by a run on an installed host's own files (LxRun --installed): they are the services'
// account's, which root's programs can read and write only with root's capabilities.
inline constexpr const char* kKeepRootCapabilitiesVariable = "LX_KEEP_ROOT_CAPABILITIES";

// True when this process runs as root, where a program it execs would get every capability, and
// kKeepRootCapabilitiesVariable is not "1": its starters (the supervisor, the private bus it
// registered with) then run each program through the launcher.
bool CutsProgramsToTheirCapabilities();

// The program file and argument vector (argv[0] first) that start `program` of `folder`:
// through the launcher of that folder when `throughLauncher`, else the program itself.
struct ProgramLaunch {
  std::string file;
  std::vector<std::string> arguments;
};
ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher);

}  // namespace lx

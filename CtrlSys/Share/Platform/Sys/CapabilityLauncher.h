// The launcher beside the programs (LxWithCapabilities) that runs one of them with exactly the
// capabilities its CMakeLists declares (lx_program_capabilities): what starters without a unit
// run a program through, so that it gets the capabilities it needs, and no more.
#pragma once

#include <string>
#include <vector>

namespace lx {

inline constexpr const char* kCapabilityLauncher = "LxWithCapabilities";

// True when this process runs as root: a program it execs would get every capability, so its
// starters (the supervisor, the private bus it registered with) run each through the launcher.
bool StartsProgramsAsRoot();

// The program file and argument vector (argv[0] first) that start `program` of `folder`:
// through the launcher of that folder when `throughLauncher`, else the program itself.
struct ProgramLaunch {
  std::string file;
  std::vector<std::string> arguments;
};
ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher);

}  // namespace lx

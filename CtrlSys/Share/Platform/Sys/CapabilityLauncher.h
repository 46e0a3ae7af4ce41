// The launcher beside the programs (LxWithCapabilities) that runs one of them with exactly the
// capabilities its CMakeLists declares (lx_program_capabilities): what starters without a unit
// run a program through, so that it gets the capabilities it needs, and no more.
#pragma once

#include <string>
#include <vector>

namespace lx {

inline constexpr const char* kCapabilityLauncher = "LxWithCapabilities";

// Whether `program` (a program's file name) declares capabilities, and which (<linux/capability.h>
// numbers; none for a program that declares none).
bool DeclaresCapabilities(const std::string& program);
std::vector<int> DeclaredCapabilities(const std::string& program);

// Which programs of a folder this process's starters (the supervisor, the private bus it
// registered with) run through the launcher there:
// - every one when this process runs as root, where an exec would give a program every
//   capability: the launcher cuts each to its own;
// - as another account, those that declare capabilities, when the launcher there carries
//   capabilities on its file (the installed one: the setup program gives it them) and this
//   account may run it; they get theirs from it, as the services' units give them theirs;
// - else none: the programs run as this account, with no capability.
enum class LauncherUse { kEveryProgram, kProgramsWithCapabilities, kNone };
LauncherUse LauncherUseIn(const std::string& folder);
bool StartsThroughLauncher(const std::string& folder, const std::string& program);
// Words for a LauncherUse ("every program", ...).
const char* LauncherUseName(LauncherUse use);

// The program file and argument vector (argv[0] first) that start `program` of `folder`:
// through the launcher of that folder when `throughLauncher`, else the program itself.
struct ProgramLaunch {
  std::string file;
  std::vector<std::string> arguments;
};
ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher);

}  // namespace lx

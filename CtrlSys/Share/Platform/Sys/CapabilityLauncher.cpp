/*
 * Decides whether a program starts directly or through the capability launcher in its folder, and
 * builds the matching command line. LauncherUseIn looks at this process's account and at the
 * launcher file, StartsThroughLauncher combines that with what the program declares, and LaunchOf
 * turns the resulting flag into a file and its argument vector.
 */
#include "Platform/Sys/CapabilityLauncher.h"

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Platform/Sys/DeclaredCapabilities.h"

namespace lx {

namespace {

// Whether the file carries capabilities of its own (what setcap gives it).
bool CarriesFileCapabilities(const std::string& file) {
  // A null buffer of size 0 asks for the attribute's length alone; a missing attribute or file
  // gives -1, which counts as no capabilities.
  return ::getxattr(file.c_str(), "security.capability", nullptr, 0) > 0;
}

}  // namespace

bool DeclaresCapabilities(const std::string& program) { return DeclarationOf(program) != nullptr; }

std::vector<int> DeclaredCapabilities(const std::string& program) {
  const DeclaredProgramCapabilities* declared = DeclarationOf(program);
  return declared != nullptr ? declared->capabilities : std::vector<int>{};
}

LauncherUse LauncherUseIn(const std::string& folder) {
  // Root, real or effective, is settled first, so the launcher file is not looked at in that case.
  if (::getuid() == 0 || ::geteuid() == 0) return LauncherUse::kEveryProgram;
  const std::string launcher = folder + "/" + kCapabilityLauncher;
  if (::access(launcher.c_str(), X_OK) == 0 && CarriesFileCapabilities(launcher)) {
    return LauncherUse::kProgramsWithCapabilities;
  }
  return LauncherUse::kNone;
}

bool StartsThroughLauncher(const std::string& folder, const std::string& program) {
  switch (LauncherUseIn(folder)) {
    case LauncherUse::kEveryProgram:
      return true;
    case LauncherUse::kProgramsWithCapabilities:
      return DeclaresCapabilities(program);
    case LauncherUse::kNone:
      break;
  }
  return false;
}

const char* LauncherUseName(LauncherUse use) {
  switch (use) {
    case LauncherUse::kEveryProgram:
      return "every program";
    case LauncherUse::kProgramsWithCapabilities:
      return "the programs that declare capabilities";
    case LauncherUse::kNone:
      break;
  }
  return "none";
}

ProgramLaunch LaunchOf(const std::string& folder, const std::string& program, bool throughLauncher) {
  if (!throughLauncher) {
    const std::string path = folder + "/" + program;
    return {path, {path}};
  }
  const std::string launcher = folder + "/" + kCapabilityLauncher;
  // The launcher is handed the bare file name, not a path: folder /opt/x and program P give the
  // words /opt/x/LxWithCapabilities and P.
  return {launcher, {launcher, program}};
}

}  // namespace lx

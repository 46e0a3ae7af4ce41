#include "Platform/Sys/CapabilityLauncher.h"

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lx {

namespace {

// Whether the file carries capabilities of its own (what setcap gives it).
bool CarriesFileCapabilities(const std::string& file) {
  return ::getxattr(file.c_str(), "security.capability", nullptr, 0) > 0;
}

struct ProgramCapabilities {
  const char* program;
  std::vector<int> capabilities;
};

const ProgramCapabilities* DeclarationOf(const std::string& program) {
  static const ProgramCapabilities kDeclared[] = {
#define LX_PROGRAM_CAPABILITIES(program, names, ...) {program, {__VA_ARGS__}},
#include "Registration/ProgramCapabilities.def"
#undef LX_PROGRAM_CAPABILITIES
  };
  for (const ProgramCapabilities& declared : kDeclared) {
    if (program == declared.program) return &declared;
  }
  return nullptr;
}

}  // namespace

bool DeclaresCapabilities(const std::string& program) { return DeclarationOf(program) != nullptr; }

std::vector<int> DeclaredCapabilities(const std::string& program) {
  const ProgramCapabilities* declared = DeclarationOf(program);
  return declared != nullptr ? declared->capabilities : std::vector<int>{};
}

LauncherUse LauncherUseIn(const std::string& folder) {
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
  return {launcher, {launcher, program}};
}

}  // namespace lx

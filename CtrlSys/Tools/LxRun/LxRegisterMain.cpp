// LxRegister: registers the system's programs and modules of this install tree with the bus and
// the registry in use (SystemRegistration.h); once after each install, as root. The install root
// is this tree's prefix unless LX_INSTALL_ROOT names another.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Sys/ProgramUsage.h"
#include "SystemRegistration.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "Registers the programs and modules of this install tree with the bus and the registry.",
                                   0};
  if (const std::optional<int> answered = lx::CheckCommandLine(argc, argv, rules)) return *answered;
  std::error_code ec;
  const std::string binDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  std::string prefix = (std::filesystem::path(binDir) / LX_BIN_TO_PREFIX).lexically_normal().string();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  ::setenv("LX_INSTALL_ROOT", prefix.c_str(), 0);
  std::string error;
  const bool registered = lx::run::RegisterSystem(
      binDir, lx::run::ModuleFolderOf(binDir), [](const std::string& step) { std::printf("%s\n", step.c_str()); },
      &error);
  if (!registered) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

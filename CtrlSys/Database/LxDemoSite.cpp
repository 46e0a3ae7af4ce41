// LxDemoSite <folder>: creates the demo site in <folder> (registry, both catalogs, the salvo file)
// and prints the environment that points the system's programs at it. `--help` prints the usage;
// any other option is refused, never taken for a folder.
#include <cstdio>
#include <string>

#include "Database/DemoSite.h"
#include "Platform/Sys/ProgramUsage.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{
      "<folder for the demo site>",
      "Creates the demo site in the folder and prints the environment for the system's programs.", 1};
  if (const std::optional<int> answered = lx::CheckCommandLine(argc, argv, rules)) return *answered;
  if (argc != 2 || *argv[1] == '\0') {
    return lx::RefuseCommandLine(lx::ProgramName(argv[0]), "no folder named",
                                 lx::ProgramName(argv[0]) + " " + std::string(rules.synopsis), rules.description);
  }
  const std::string argument = argv[1];
  std::string error;
  if (FAILED(lx::demo::BuildDemoSite(argument, &error))) {
    std::fprintf(stderr, "LxDemoSite: %s\n", error.c_str());
    return 1;
  }
  const std::string install = lx::demo::SiteInstallRoot(argument);
  std::printf("LX_INSTALL_ROOT=%s\nLX_USERLOCAL_ROOT=%s\nLX_REGISTRY_DIR=%s/etc\n", install.c_str(),
              lx::demo::SiteUserLocalRoot(argument).c_str(), install.c_str());
  return 0;
}

// LxDemoSite <folder>: creates the demo site in <folder> (registry, both catalogs, the salvo file)
// and prints the environment that points the system's programs at it. `--help` prints the usage;
// any other option is refused, never taken for a folder.
#include <cstdio>
#include <string>

#include "Database/DemoSite.h"

namespace {

constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s <folder for the demo site>\n"
               "Creates the demo site in the folder and prints the environment for the system's programs.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string argument = argc == 2 ? argv[1] : "";
  if (argument == "--help" || argument == "-h") {
    PrintUsage(stdout, argv[0]);
    return 0;
  }
  if (argc != 2 || argument.empty() || argument.front() == '-') {
    if (!argument.empty()) std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argument.c_str());
    PrintUsage(stderr, argv[0]);
    return kExitUsage;
  }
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

// LxDemoSite <folder>: creates the demo site in <folder> (registry, both catalogs, the salvo file)
// and prints the environment that points the system's programs at it.
#include <cstdio>
#include <string>

#include "Database/DemoSite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder for the demo site>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (FAILED(lx::demo::BuildDemoSite(argv[1], &error))) {
    std::fprintf(stderr, "LxDemoSite: %s\n", error.c_str());
    return 1;
  }
  const std::string install = lx::demo::SiteInstallRoot(argv[1]);
  std::printf("LX_INSTALL_ROOT=%s\nLX_USERLOCAL_ROOT=%s\nLX_REGISTRY_DIR=%s/etc\n", install.c_str(),
              lx::demo::SiteUserLocalRoot(argv[1]).c_str(), install.c_str());
  return 0;
}

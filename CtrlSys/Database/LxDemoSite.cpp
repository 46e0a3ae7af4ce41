// LxDemoSite <folder>: creates the demo site's SQLite catalogs in <folder>.
#include <cstdio>
#include <string>

#include "Database/DemoSite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder for control.db and ErrorMsgs.db>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (FAILED(lx::demo::BuildSqliteSite(argv[1], &error))) {
    std::fprintf(stderr, "LxDemoSite: %s\n", error.c_str());
    return 1;
  }
  std::printf("LxDemoSite: catalogs created in %s\n", argv[1]);
  return 0;
}

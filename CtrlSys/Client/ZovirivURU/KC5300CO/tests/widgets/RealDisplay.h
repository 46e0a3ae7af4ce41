// For the test programs whose windows need a real X display: without one the program runs itself
// again under xvfb-run; with one, Qt is made to use it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kc5300::testing {

// Returns only when a display is there (or the new start failed: then false).
inline bool UseRealDisplay(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return false;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

}  // namespace kc5300::testing

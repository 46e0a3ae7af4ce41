#pragma once

#include <initializer_list>
#include <vector>

namespace lx::testutils {

// For a fuzz target's LLVMFuzzerInitialize: puts the target's own libFuzzer options before those
// of the command line, so that an option given on the command line still wins. The arguments live
// for the whole run, as libFuzzer keeps the pointers.
inline void PrependFuzzerOptions(int* argc, char*** argv, std::initializer_list<const char*> options) {
  static std::vector<char*> arguments;
  arguments.assign(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, options.size(), nullptr);
  std::size_t at = 1;
  for (const char* option : options) arguments[at++] = const_cast<char*>(option);
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
}

}  // namespace lx::testutils

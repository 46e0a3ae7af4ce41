#include "TempUserLocal.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace rtr_testing {

const std::string& TempUserLocalRoot() {
  // Never destroyed: the exit handler registered while it is made runs after the destructors of
  // statics made later, so it must not read a string that has already gone.
  static const std::string* const root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lx-rtr-model-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    ::setenv("LX_USERLOCAL_ROOT", pattern.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(TempUserLocalRoot()); });
    return new std::string(std::move(pattern));
  }();
  return *root;
}

namespace {

// Linked into each test program: set before any test resolves a directory.
const bool kRootSet = (TempUserLocalRoot(), true);

}  // namespace

std::string SavedStatePath(const char* fileName) { return TempUserLocalRoot() + "/state/" + fileName; }

}  // namespace rtr_testing

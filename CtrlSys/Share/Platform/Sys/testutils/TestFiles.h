// Where a test makes its files and folders: in the test's own files folder (TEST_TMPDIR, gtest's
// TempDir()), which the test launcher gives each test and removes with everything in it once the
// test's last process has ended, else in the temporary folder. What a process of the test leaves
// there (a death test's child, which ends without destroying its fixture) goes all the same.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace lx::testing {

inline std::filesystem::path TestFilesFolder() {
  const char* own = std::getenv("TEST_TMPDIR");
  return own && *own ? std::filesystem::path(own) : std::filesystem::temp_directory_path();
}

}  // namespace lx::testing

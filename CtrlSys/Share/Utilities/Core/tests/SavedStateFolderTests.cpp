/*
 * Checks that saved state lives in the folder "state" beside "logs" below the user-local root, and
 * that asking for a file's path also deals with a copy found in the logs folder. Each case plants
 * the files its row names, asks for the path and checks both folders, then asks again to show that
 * the outcome is stable.
 */
#include "Utilities/Core/SavedStateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

namespace fs = std::filesystem;

// Creates the folders above the file first, since an ofstream makes none.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// An absent file gives nullopt, which the comparisons tell apart from an empty file.
std::optional<std::string> Contents(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return lx::testing::TempInstallRoots::ReadFile(file);
}

TEST(SavedStateFolder, IsAFolderOfItsOwnBesideTheLogs) {
  lx::testing::TempInstallRoots roots;
  const fs::path state = roots.UserLocalRoot() / "state";
  // The path ends in a slash so that a file name can be appended, and the folder must exist once
  // it has been returned.
  EXPECT_EQ(SavedStateFolder(), state.string() + "/");
  EXPECT_TRUE(fs::is_directory(state));
  EXPECT_EQ(SavedStatePath("LPRPersist.dat"), (state / "LPRPersist.dat").string());
}

// What an earlier version left in the logs folder, where clients may fetch it: read from the
// saved-state folder from then on, and gone from the logs.
TEST(SavedStateFolder, AFileLeftInTheLogsFolderMovesOnceAndNeverOverwritesANewerOne) {
  const struct {
    const char* name;
    std::optional<std::string> inLogs, inState;
    std::optional<std::string> stateAfter;
  } cases[] = {
      {"none.dat", std::nullopt, std::nullopt, std::nullopt},
      {"moved.dat", "1\t4\r\n", std::nullopt, "1\t4\r\n"},
      {"newer.dat", "old\r\n", "new\r\n", "new\r\n"},
      {"kept.dat", std::nullopt, "kept\r\n", "kept\r\n"},
  };
  lx::testing::TempInstallRoots roots;
  const fs::path logs = roots.UserLocalRoot() / "logs", state = roots.UserLocalRoot() / "state";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inLogs) WriteFile(logs / c.name, *c.inLogs);
    if (c.inState) WriteFile(state / c.name, *c.inState);
    EXPECT_EQ(SavedStatePath(c.name), (state / c.name).string());
    EXPECT_EQ(Contents(state / c.name), c.stateAfter);
    // When both folders hold the file, the state copy wins and the logs copy still goes: for
    // newer.dat "new" stays and "old" is gone.
    EXPECT_FALSE(fs::exists(logs / c.name)) << "left where clients fetch logs";
    // A second look finds it where the first put it.
    EXPECT_EQ(SavedStatePath(c.name), (state / c.name).string());
    EXPECT_EQ(Contents(state / c.name), c.stateAfter);
  }
}

}  // namespace

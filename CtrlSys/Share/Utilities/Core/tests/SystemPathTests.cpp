/*
 * Checks how path ids and Windows-style directory names become directories on the host: resolved
 * below temporary install and user-local roots, created if missing and returned with a trailing
 * slash. An unknown id gives an empty string. The client test also changes the per-user switch and
 * XDG_DATA_HOME, which outlive it within the process, so it ends by resetting both.
 */
#include "Utilities/Core/SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

namespace fs = std::filesystem;

TEST(SystemPath, ResolvesEveryIdBelowTheRootsAndCreatesIt) {
  lx::testing::TempInstallRoots roots;
  const fs::path install = roots.InstallRoot(), userLocal = roots.UserLocalRoot();
  const struct {
    int id;
    fs::path path;
  } cases[] = {
      {0, install},
      {7, install / "usersys" / "live"},
      {12, install / "drives" / "c" / "winnt" / "system32"},
      {14, userLocal},
      {16, userLocal / "logs"},
      {17, install / "usersys" / "configstatus"},
  };
  for (const auto& c : cases) {
    const std::string& path = GetSystemPath(c.id, false);
    EXPECT_EQ(path, c.path.string() + "/") << c.id;
    EXPECT_TRUE(fs::is_directory(c.path)) << c.id;
    // Compares addresses: a second call must hand out the same stored string, not an equal copy.
    EXPECT_EQ(&GetSystemPath(c.id, false), &path) << "cached";
  }
  // 18 and -1 lie just outside the valid ids.
  for (int id : {18, -1}) EXPECT_EQ(GetSystemPath(id, false), "") << id;
}

TEST(SystemPath, UserLocalFallsBackToTheInstallDrive) {
  lx::testing::TempInstallRoots roots;
  roots.MakeUserLocalUnusable();
  std::string output;
  // The user-local root is unusable here, so the part from "userlocal" on is placed below the
  // install root. The last argument, false, permits this fallback.
  ResolveDirectory("D:\\quorvex\\ardo\\userlocal\\logs\\", output, false);
  EXPECT_EQ(output, (roots.InstallRoot() / "userlocal" / "logs").string() + "/");
  EXPECT_TRUE(fs::is_directory(roots.InstallRoot() / "userlocal" / "logs"));

  // The folder made by the first half must go, or the last check could not tell whether the second
  // call had created it.
  fs::remove_all(roots.InstallRoot() / "userlocal");
  ResolveDirectory("D:\\quorvex\\ardo\\userlocal\\logs\\", output, true);
  // Without the fallback the path still names the unusable root, which lies below a plain file,
  // and nothing appears below the install root.
  EXPECT_NE(output.find("plain-file/userlocal/logs/"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(roots.InstallRoot() / "userlocal"));
}

// The per-user folder is used only when the program is a client, the registry value is present and
// not zero, the fallback is allowed and the id is 14. The ids 15 and 16 stay in the shared folder
// even then.
TEST(SystemPath, ClientProgramsGiveEachLoggedOnUserTheirOwnUserLocal) {
  lx::testing::TempInstallRoots roots;
  const fs::path appData = roots.InstallRoot().parent_path() / "home" / ".local" / "share";
  const fs::path own = appData / "quorvex" / "ardo" / "userlocal", shared = roots.UserLocalRoot();
  const char* previous = std::getenv("XDG_DATA_HOME");
  // The pointer from getenv may not survive the setenv below, so the old value is copied; nullopt
  // records that the variable was not set.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_DATA_HOME", appData.c_str(), 1);
  const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  const struct {
    bool client;
    std::optional<std::uint32_t> useLogin;
    bool noFallback;
    int id;
    fs::path path;
  } cases[] = {
      {true, 1, false, 14, own},
      {true, 7, false, 14, own},
      {true, std::nullopt, false, 14, shared},
      {true, 0, false, 14, shared},
      {true, 1, true, 14, shared},
      {false, 1, false, 14, shared},
      {true, 1, false, 15, shared / "panels"},
      {true, 1, false, 16, shared / "logs"},
  };
  for (const auto& c : cases) {
    // Clears what an earlier case created, so that the existence check below speaks for this case
    // alone.
    fs::remove_all(appData.parent_path());
    SetPerUserLocalPath(c.client);
    if (c.useLogin) {
      ASSERT_EQ(key.WriteDword("ZovirivURUUseLogin", *c.useLogin), 0);
    } else {
      // Values persist from case to case, so a row that wants none has to delete what the row
      // before it wrote.
      key.DeleteValue("ZovirivURUUseLogin");
    }
    std::string output;
    ResolveSystemPath(c.id, output, c.noFallback);
    const std::string label = std::to_string(c.client) + "/" + std::to_string(c.useLogin.value_or(99)) + "/" +
                              std::to_string(c.noFallback) + "/" + std::to_string(c.id);
    EXPECT_EQ(output, c.path.string() + "/") << label;
    EXPECT_TRUE(fs::is_directory(c.path)) << label;
    EXPECT_EQ(fs::exists(appData), c.path == own) << label;
  }

  ASSERT_EQ(key.WriteDword("ZovirivURUUseLogin", 1), 0);
  SetPerUserLocalPath(true);
  // The last case left no .local folder, but its parent remains from the first cases, so a plain
  // file can take its place.
  std::ofstream(appData.parent_path()) << "x";  // the folder cannot be made below a plain file
  std::string output = "stale";
  ResolveSystemPath(kLxPathUserLocal, output, false);
  // A per-user folder that cannot be made empties the output; the shared folder is not used
  // instead, although the fallback is allowed.
  EXPECT_EQ(output, "");
  ResolveSystemPath(kLxPathCount, output, false);
  EXPECT_EQ(output, "");

  SetPerUserLocalPath(false);
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(SystemPath, CreatePathMakesOnlyTheMissingLevels) {
  lx::testing::TempInstallRoots roots;
  const fs::path deep = roots.InstallRoot() / "a" / "b" / "c";
  CPathCreator creator;
  EXPECT_TRUE(creator.CreatePath(deep.string() + "/"));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(creator.CreatePath(deep.string()));  // every level exists
  // The leading slash is a component of its own, while doubled and trailing slashes add none.
  creator.SplitPath("/var//opt/x/");
  EXPECT_EQ(creator.GetComponents(), (std::deque<std::string>{"/", "var", "opt", "x"}));
  roots.MakeUserLocalUnusable();
  // The variable is read only now, after the call above has led the root below a plain file, where
  // no folder can be made.
  EXPECT_FALSE(creator.CreatePath(std::string(std::getenv("LX_USERLOCAL_ROOT")) + "/logs"));
}

TEST(SystemPath, PredecessorOnlyForExactlyLX400) {
  lx::testing::TempInstallRoots roots;
  EXPECT_FALSE(IsPredecessorProduct());  // no value
  const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  // The comparison is exact: a longer name, other letter case or a trailing blank does not match.
  for (const auto& [name, expected] : {std::pair{"LX400", true}, {"LX4000", false}, {"lx400", false}, {"LX400 ", false}}) {
    ASSERT_EQ(key.WriteString("ProductName", name), 0);
    EXPECT_EQ(IsPredecessorProduct(), expected) << name;
  }
}

}  // namespace

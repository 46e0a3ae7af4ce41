#include "Utilities/Core/SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(&GetSystemPath(c.id, false), &path) << "cached";
  }
  for (int id : {18, -1}) EXPECT_EQ(GetSystemPath(id, false), "") << id;
}

TEST(SystemPath, UserLocalFallsBackToTheInstallDrive) {
  lx::testing::TempInstallRoots roots;
  roots.MakeUserLocalUnusable();
  std::string output;
  ResolveDirectory("D:\\quorvex\\ardo\\userlocal\\logs\\", output, false);
  EXPECT_EQ(output, (roots.InstallRoot() / "userlocal" / "logs").string() + "/");
  EXPECT_TRUE(fs::is_directory(roots.InstallRoot() / "userlocal" / "logs"));

  fs::remove_all(roots.InstallRoot() / "userlocal");
  ResolveDirectory("D:\\quorvex\\ardo\\userlocal\\logs\\", output, true);
  EXPECT_NE(output.find("plain-file/userlocal/logs/"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(roots.InstallRoot() / "userlocal"));
}

TEST(SystemPath, CreatePathMakesOnlyTheMissingLevels) {
  lx::testing::TempInstallRoots roots;
  const fs::path deep = roots.InstallRoot() / "a" / "b" / "c";
  CPathCreator creator;
  EXPECT_TRUE(creator.CreatePath(deep.string() + "/"));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(creator.CreatePath(deep.string()));  // every level exists
  creator.SplitPath("/var//opt/x/");
  EXPECT_EQ(creator.GetComponents(), (std::deque<std::string>{"/", "var", "opt", "x"}));
  roots.MakeUserLocalUnusable();
  EXPECT_FALSE(creator.CreatePath(std::string(std::getenv("LX_USERLOCAL_ROOT")) + "/logs"));
}

TEST(SystemPath, PredecessorOnlyForExactlyLX400) {
  lx::testing::TempInstallRoots roots;
  EXPECT_FALSE(IsPredecessorProduct());  // no value
  const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  for (const auto& [name, expected] : {std::pair{"LX400", true}, {"LX4000", false}, {"lx400", false}, {"LX400 ", false}}) {
    ASSERT_EQ(key.WriteString("ProductName", name), 0);
    EXPECT_EQ(IsPredecessorProduct(), expected) << name;
  }
}

}  // namespace

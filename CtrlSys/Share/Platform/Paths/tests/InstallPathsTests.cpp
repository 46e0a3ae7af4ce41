/*
 * Checks the root lookup and both directions of the path translation against real folders under
 * /tmp. The fixture gives each of its tests a fresh tree and points the environment at it; tests
 * may change those variables freely, since the next SetUp sets them again. The help page test
 * stands outside the fixture because its folder depends on where the test executable lies.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"

namespace {

namespace fs = std::filesystem;

// Two roots in a fresh folder, a registry of their own, and a few entries whose case differs
// from the way the Windows-form paths write them.
class InstallPathsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lx-paths-XXXXXX";
    // mkdtemp writes the final name into the array, so pattern cannot be a string literal. If it
    // fails, the assertion leaves SetUp and the test body does not run.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    install_ = dir_ + "/install";
    userLocal_ = dir_ + "/userlocal";
    fs::create_directories(install_ + "/usersys/Live");
    fs::create_directories(userLocal_ + "/logs");
    // The stored case, "Live/Studio.SAL", differs from the "live\studio.sal" asked for below, so a
    // match shows that the name came from the disk.
    std::ofstream(install_ + "/usersys/Live/Studio.SAL") << "salvo";
    setenv("LX_REGISTRY_DIR", (dir_ + "/etc").c_str(), 1);
    // The slash at the end is one that InstallRoot has to strip: expected values are built from
    // install_ without it.
    setenv("LX_INSTALL_ROOT", (install_ + "/").c_str(), 1);
    setenv("LX_USERLOCAL_ROOT", userLocal_.c_str(), 1);
  }
  // The environment belongs to the whole process, so variables left set would reach later tests
  // that do not use this fixture.
  void TearDown() override {
    for (const char* name : {"LX_REGISTRY_DIR", "LX_INSTALL_ROOT", "LX_USERLOCAL_ROOT"}) unsetenv(name);
    fs::remove_all(dir_);
  }

  std::string dir_, install_, userLocal_;
};

TEST_F(InstallPathsTest, RootsComeFromEnvironmentThenRegistryThenDefault) {
  EXPECT_EQ(lx::InstallRoot(), install_);
  EXPECT_EQ(lx::UserLocalRoot(), userLocal_);
  const lx::RegistryKey config = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  ASSERT_EQ(config.WriteString("InstallRoot", "/srv/site/install"), ERROR_SUCCESS);
  // Written with a trailing slash and expected back without it, as for the environment.
  ASSERT_EQ(config.WriteString("UserLocalRoot", "/srv/site/local/"), ERROR_SUCCESS);
  EXPECT_EQ(lx::InstallRoot(), install_) << "the environment wins";
  // The registry values were already there during the checks above; only now, with the variables
  // gone, do they show.
  unsetenv("LX_INSTALL_ROOT");
  unsetenv("LX_USERLOCAL_ROOT");
  EXPECT_EQ(lx::InstallRoot(), "/srv/site/install");
  EXPECT_EQ(lx::UserLocalRoot(), "/srv/site/local");
  ASSERT_EQ(config.DeleteValue("InstallRoot"), ERROR_SUCCESS);
  ASSERT_EQ(config.DeleteValue("UserLocalRoot"), ERROR_SUCCESS);
  EXPECT_EQ(lx::InstallRoot(), LX_CONFIGURED_PREFIX);
  EXPECT_EQ(lx::UserLocalRoot(), "/var/opt/quorvex/ardo/userlocal");
}

TEST_F(InstallPathsTest, WindowsFormPathsMapOntoTheRoots) {
  struct Case {
    const char* windows;
    std::string linux;
  };
  // Existing entries come back in their stored case, missing ones as written. In the row with
  // "etc", three of the four ".." remove usersys, ardo and quorvex and the fourth has nothing left
  // to remove, which leaves etc/passwd on drive C and outside the install root. "C:" alone gains a
  // trailing slash because it names the drive's top folder.
  const Case cases[] = {
      {"C:\\quorvex\\ardo\\usersys\\live\\studio.sal", install_ + "/usersys/Live/Studio.SAL"},
      {"c:\\QUORVEX\\ARDO\\USERSYS\\LIVE\\", install_ + "/usersys/Live/"},
      {"C:\\quorvex\\ardo\\bin\\LxAgent", install_ + "/bin/LxAgent"},
      {"C:\\quorvex\\ardo", install_},
      {"C:/quorvex/ardo/web/images/", install_ + "/web/images/"},
      {"\\quorvex\\ardo\\data\\bak\\", install_ + "/data/bak/"},
      {"D:\\QUORVEX\\ARDO\\userlocal\\LOGS", userLocal_ + "/logs"},
      {"D:\\quorvex\\ardo\\userlocal\\panels\\panel_id12\\local.709", userLocal_ + "/panels/panel_id12/local.709"},
      {"C:\\quorvex\\ardo\\userlocal\\logs\\", install_ + "/userlocal/logs/"},
      {"C:\\inetpub\\ftproot\\configs\\", install_ + "/drives/c/inetpub/ftproot/configs/"},
      {"D:\\panels\\studio12.cfg", install_ + "/drives/d/panels/studio12.cfg"},
      {"e:\\", install_ + "/drives/e/"},
      {"C:", install_ + "/drives/c/"},
      {"C:\\quorvex\\ardo\\.\\usersys\\..\\..\\..\\..\\etc\\passwd", install_ + "/drives/c/etc/passwd"},
      {"usersys\\no-such\\x.sal", "usersys/no-such/x.sal"},
      {"..\\data\\", "../data/"},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::ToLinuxPath(c.windows), c.linux) << c.windows;
  // In turn: no text, a UNC name in both separator styles, and a path relative to the current
  // folder of a drive.
  for (const char* refused : {"", "\\\\server\\share\\x", "//server/share", "C:relative"}) {
    EXPECT_EQ(lx::ToLinuxPath(refused), std::nullopt) << refused;
  }
}

TEST_F(InstallPathsTest, LinuxPathsUnderTheRootsMapBackToWindowsForm) {
  struct Case {
    std::string linux;
    std::optional<std::string> windows;
  };
  // "drives/cc" is no drive because its name has two letters, so it maps as an ordinary install
  // folder. The "2/bin" row shares the root's characters but not its last component, and
  // "/../userlocal2" leaves the root once its dots are resolved; both are refused.
  const Case cases[] = {
      {install_ + "/usersys/Live/Studio.SAL", "C:\\quorvex\\ardo\\usersys\\Live\\Studio.SAL"},
      {install_, "C:\\quorvex\\ardo"},
      {install_ + "/bin/../web/", "C:\\quorvex\\ardo\\web\\"},
      {userLocal_ + "/logs/", "D:\\quorvex\\ardo\\userlocal\\logs\\"},
      {install_ + "/drives/c/inetpub/ftproot", "C:\\inetpub\\ftproot"},
      {install_ + "/drives/d/", "D:\\"},
      {install_ + "/drives/cc/x", "C:\\quorvex\\ardo\\drives\\cc\\x"},
      {"usersys/live", "usersys\\live"},
      {"/etc/passwd", std::nullopt},
      {install_ + "2/bin", std::nullopt},
      {install_ + "/../userlocal2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::ToWindowsPath(c.linux), c.windows) << c.linux;
}

TEST_F(InstallPathsTest, UserLocalInsideTheInstallRootStillMapsToDriveD) {
  // The user-local root now lies inside the install root, so its files are below both and the
  // deeper root must win, while a neighbour such as usersys stays on C:. This folder is never
  // created: translation does not need the path to exist.
  setenv("LX_USERLOCAL_ROOT", (install_ + "/userlocal").c_str(), 1);
  EXPECT_EQ(lx::ToWindowsPath(install_ + "/userlocal/panels/a.cfg"), "D:\\quorvex\\ardo\\userlocal\\panels\\a.cfg");
  EXPECT_EQ(lx::ToWindowsPath(install_ + "/usersys"), "C:\\quorvex\\ardo\\usersys");
  EXPECT_EQ(lx::ToLinuxPath("D:\\quorvex\\ardo\\userlocal\\panels\\a.cfg"), install_ + "/userlocal/panels/a.cfg");
}

// Help pages lie in the data folder beside the program's folder, as the install lays them out:
// one that is there is opened, one that is not is never handed to the opener, and a failed
// opening fails; the path comes back either way.
TEST(HelpPages, OpenedFromTheDataFolderBesideTheProgramFolder) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  // Must name the same place as LX_BIN_TO_DATA does for the running test program. It lies beside
  // the real executable, not under /tmp, hence the removal at the end.
  const fs::path folder = program.parent_path().parent_path() / "share" / "LxPathsTests Help";
  fs::create_directories(folder);
  std::ofstream(folder / "index.html") << "<html></html>";
  struct Case {
    const char* page;
    bool opens, opened;
    // The last field is how often the opener may be called. The second row reaches it once
    // although it fails; the third never does, even though its opener would succeed.
    int asked;
  } cases[] = {{"index.html", true, true, 1}, {"index.html", false, false, 1}, {"missing.html", true, false, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    std::string path;
    const bool opened = lx::OpenHelpPage("LxPathsTests Help", c.page, [&](const std::string& p) {
      asked.push_back(p);
      return c.opens;
    }, path);
    // EXPECT rather than ASSERT, so that a mismatch still lets the loop finish and the folder be
    // removed.
    EXPECT_EQ(opened, c.opened) << c.page;
    EXPECT_EQ(path, (folder / c.page).string());
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(c.asked)) << c.page;
    if (!asked.empty()) EXPECT_EQ(asked[0], path);
  }
  fs::remove_all(folder);
}

}  // namespace

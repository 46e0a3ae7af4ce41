// The client's folders: a workstation whose users log in keeps the user-local folder per user,
// decided once by the first request for the life of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ClientPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

namespace fs = std::filesystem;
using lx::kc5300::GetClientSystemPath;

TEST(ClientPaths, TheUserLocalFolderIsTheUsersOwnOnceAndForAll) {
  lx::testing::TempInstallRoots roots;
  const fs::path appData = roots.InstallRoot().parent_path() / "home" / ".local" / "share";
  ::setenv("XDG_DATA_HOME", appData.c_str(), 1);
  const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  ASSERT_EQ(key.WriteString("ZovirivURUUseLogin", "1"), 0);
  EXPECT_EQ(lx::kc5300::ReadZovirivURUUseLogin(), 0u);  // not a REG_DWORD
  ASSERT_EQ(key.WriteDword("ZovirivURUUseLogin", 1), 0);
  EXPECT_EQ(lx::kc5300::ReadZovirivURUUseLogin(), 1u);

  const std::string own = (appData / "quorvex" / "ardo" / "userlocal").string() + "/";
  EXPECT_EQ(GetClientSystemPath(14, false), own);
  EXPECT_EQ(GetClientSystemPath(16, false), (roots.UserLocalRoot() / "logs").string() + "/");
  EXPECT_EQ(GetClientSystemPath(15, false), (roots.UserLocalRoot() / "panels").string() + "/");
  EXPECT_EQ(GetClientSystemPath(18, false), "");
  ASSERT_EQ(key.WriteDword("ZovirivURUUseLogin", 0), 0);
  EXPECT_EQ(GetClientSystemPath(14, true), own);  // the first answer stays
  ::unsetenv("XDG_DATA_HOME");
}

// A user whose own folder cannot be made (here: his data folder is a file) still gets one: the
// workstation's shared user-local folder.
TEST(ClientPaths, WithoutTheUsersOwnFolderTheSharedOneServes) {
  lx::testing::TempInstallRoots roots;
  const fs::path notAFolder = roots.InstallRoot().parent_path() / "data-file";
  std::ofstream(notAFolder) << "x";
  ::setenv("XDG_DATA_HOME", notAFolder.c_str(), 1);
  ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("ZovirivURUUseLogin", 1), 0);
  EXPECT_EQ(GetClientSystemPath(14, false), roots.UserLocalRoot().string() + "/");
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

// What the client keeps in and reads from the registry: the main window's position, and the
// files registered for the components that the Environment page names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "HelpPage.h"
#include "PageTestSupport.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "SingleInstance.h"
#include "WindowPosition.h"

namespace {

// Also the last part of the registry path spelled out in WriteEdges and in the first test; the
// three must agree.
constexpr const char* kModel = "KC5300";

// Writes only the values it is given, so that a case can leave edges out. A TempRegistry must be
// alive in the caller, or the values would go to the user's real key.
void WriteEdges(std::initializer_list<std::pair<const char*, std::uint32_t>> values) {
  const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_CURRENT_USER, "SOFTWARE\\Quorvex\\KC5300");
  for (const auto& [name, value] : values) key.WriteDword(name, value);
}

TEST(WindowPosition, IsSavedAndRestoredByItsTopLeftCorner) {
  lx::testing::TempRegistry registry;
  EXPECT_EQ(lx::ardo::SavedWindowPosition(kModel), std::nullopt) << "nothing saved yet";
  // QRect takes both corners as inside the rectangle: 100 to 899 is 800 pixels wide, 50 to 649 is
  // 600 high.
  lx::ardo::SaveWindowPosition(kModel, QRect(QPoint(100, 50), QPoint(899, 649)));
  EXPECT_EQ(lx::ardo::SavedWindowPosition(kModel), QPoint(100, 50));
  const lx::RegistryKey key = lx::RegistryKey::Open(HKEY_CURRENT_USER, "SOFTWARE\\Quorvex\\KC5300");
  // The right edge is stored inclusive, 899 and not 100 + 800 = 900.
  EXPECT_EQ(key.ReadDword("WindowPos_R"), 899u);
  EXPECT_EQ(key.ReadDword("WindowPos_B"), 649u);
}

// Only the left edge is required. In the first case the right edge reads as 0 and lies left of
// 120, yet the position is restored; in the last the width is 9 - 10 + 1 = 0 and it is not.
TEST(WindowPosition, MissingEdgesCountAsZero) {
  const struct {
    std::initializer_list<std::pair<const char*, std::uint32_t>> values;
    std::optional<QPoint> restored;
  } cases[] = {
      {{{"WindowPos_L", 120}}, QPoint(120, 0)},
      {{{"WindowPos_R", 500}, {"WindowPos_T", 40}}, std::nullopt},  // no left edge: not restored
      {{{"WindowPos_L", 10}, {"WindowPos_R", 9}, {"WindowPos_T", 5}, {"WindowPos_B", 300}}, std::nullopt},  // no width
  };
  for (const auto& c : cases) {
    // An empty registry for each case, or edges written by the one before would fill in those left
    // out here.
    lx::testing::TempRegistry registry;
    WriteEdges(c.values);
    EXPECT_EQ(lx::ardo::SavedWindowPosition(kModel), c.restored);
  }
}

// The single-instance lock is never in a folder another user can write: the session's runtime
// folder, else one of the user's own that only the user may enter.
TEST(SingleInstance, TheLockIsInAPrivateFolder) {
  namespace fs = std::filesystem;
  ardo::testing::TemporaryFolder home;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the first setenv, which may invalidate the pointer from getenv; after that the
  // pointer is only compared with null.
  const std::string savedRuntime = runtime != nullptr ? runtime : "";
  ::setenv("XDG_DATA_HOME", (home.path + "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home.path + "session").c_str(), 1);
  EXPECT_EQ(lx::ardo::SingleInstanceLockPath(), home.path + "session/SingleInstanceObject");
  ::unsetenv("XDG_RUNTIME_DIR");
  // Without a session folder the path falls back to the user's data folder.
  const std::string path = lx::ardo::SingleInstanceLockPath();
  EXPECT_EQ(path, home.path + "data/quorvex/ardo/run/SingleInstanceObject");
  // An exact match with 0700. The folder has to exist for this, so asking for the path also
  // creates it.
  EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions(), fs::perms::owner_all);
  ::unsetenv("XDG_DATA_HOME");
  // Put back only if it was set before; otherwise the unsetenv above has already left it as it
  // was.
  if (runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(EnvironmentPage, NamesTheRegisteredFileOrNotFound) {
  lx::testing::TempRegistry registry;
  const std::string classId = CEnvironment_Page::kComponents[0].classId;
  EXPECT_EQ(CEnvironment_Page::RegisteredLocation(classId), "Not Found") << "not registered";
  // The location is read from the unnamed value of this key, which the writes below replace one
  // after another.
  const lx::RegistryKey server =
      lx::RegistryKey::Create(HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\InProcServer32");
  server.WriteString("", "/opt/quorvex/ardo/lib/missing/KC5300CO.so");
  EXPECT_EQ(CEnvironment_Page::RegisteredLocation(classId), "/opt/quorvex/ardo/lib/missing/KC5300CO.so")
      << "a registered file is named even when it is missing";
  // One slash and 511 letters make 512 characters, and that length is already refused.
  server.WriteString("", "/" + std::string(511, 'x'));
  EXPECT_EQ(CEnvironment_Page::RegisteredLocation(classId), "Not Found") << "longer than the reading buffer";
  // Replaces the same value with one of another type, so only the type can be the cause of "Not
  // Found".
  server.WriteDword("", 7);
  EXPECT_EQ(CEnvironment_Page::RegisteredLocation(classId), "Not Found") << "not a string";
}

}  // namespace

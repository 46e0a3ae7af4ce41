/*
 * Runs ResolveSystemSalvoPath on a real folder tree, since links can only be resolved on disk.
 * SetUp builds the tree and points the environment at it; the test then walks a table of stored
 * paths, each with the Linux path it must give or nullopt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Database/testutils/ScopedEnv.h"
#include "SalvoTestFolder.h"
#include "Utilities/Salvo/SalvoPath.h"

namespace {

namespace fs = std::filesystem;
using lx::salvo::ResolveSystemSalvoPath;
using lx::salvo::testing::TestFolder;
using lx::salvo::testing::WriteBytes;

// An install tree whose salvo folder holds a salvo, a sub-folder and a link that leads out.
class SystemSalvoPath : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = folder_.Path() + "/install";
    live_ = install_ + "/usersys/live";
    fs::create_directories(live_ + "/news");
    fs::create_directories(install_ + "/usersys/edit");
    WriteBytes(live_ + "/DEMO.sal", "");
    WriteBytes(live_ + "/news/late.sal", "");
    WriteBytes(install_ + "/usersys/edit/draft.sal", "");
    // The link lies in the salvo folder but its target does not, so only resolving it shows that
    // it leads out.
    fs::create_symlink(install_ + "/usersys/edit/draft.sal", live_ + "/escape.sal");
    env_.Set("LX_INSTALL_ROOT", install_);
    env_.Set("LX_REGISTRY_DIR", folder_.Path() + "/etc");
  }

  TestFolder folder_;
  // Members are destroyed in reverse order, so env_ goes before the folder its values point into.
  lx::demo::testing::ScopedEnv env_;
  std::string install_, live_;
};

// A missing first backslash, other letter case and a file that does not exist yet are accepted;
// the folder itself is not. Results have their links resolved, so the expected values hold only
// where the temporary folder's own path contains no link.
TEST_F(SystemSalvoPath, OnlyPathsIntoTheSalvoFolderAreFollowed) {
  const struct {
    const char* stored;
    std::optional<std::string> expected;
  } cases[] = {
      {"\\quorvex\\ardo\\usersys\\live\\DEMO.sal", live_ + "/DEMO.sal"},
      {"quorvex\\ardo\\usersys\\live\\DEMO.sal", live_ + "/DEMO.sal"},
      {"\\QUORVEX\\Ardo\\UserSys\\LIVE\\demo.SAL", live_ + "/DEMO.sal"},
      {"\\quorvex\\ardo\\usersys\\live\\news\\late.sal", live_ + "/news/late.sal"},
      {"\\quorvex\\ardo\\usersys\\live\\new.sal", live_ + "/new.sal"},
      {"\\quorvex\\ardo\\usersys\\live\\..\\edit\\draft.sal", std::nullopt},
      {"\\quorvex\\ardo\\usersys\\live\\..\\..\\..\\..\\..\\etc\\passwd", std::nullopt},
      {"\\quorvex\\ardo\\etc\\HKLM.reg", std::nullopt},
      {"\\quorvex\\ardo\\usersys\\live\\escape.sal", std::nullopt},
      {"\\quorvex\\ardo\\usersys\\live\\", std::nullopt},
      {"\\\\server\\share\\x.sal", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ResolveSystemSalvoPath(c.stored), c.expected);
  }
}

}  // namespace

// The folder of the direct sockets: used only when it is this user's and nobody else's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Bus/DirectLink.h"

namespace {

namespace fs = std::filesystem;

TEST(DirectLinkFolder, IsUsedOnlyWhenNobodyElseMayWriteToIt) {
  std::string pattern = (fs::temp_directory_path() / "lxdirect.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  ::setenv("LX_BUS_ADDRESS", ("unix:path=" + (base / "bus").string()).c_str(), 1);
  const fs::path folder = base / ("lxdirect-" + std::to_string(::geteuid()));
  const fs::path elsewhere = base / "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);

  // Made on first use with rights for the owner only.
  EXPECT_EQ(lx::bus::DirectLinkFolder(), folder.string());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const struct {
    mode_t mode;
    bool used;
  } cases[] = {{0700, true}, {0750, false}, {0705, false}, {0777, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(lx::bus::DirectLinkFolder().empty(), !c.used) << std::oct << c.mode;
  }
  // A link put in its place could lead anywhere.
  fs::remove(folder);
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_EQ(lx::bus::DirectLinkFolder(), "");

  ::unsetenv("LX_BUS_ADDRESS");
  fs::remove_all(base);
}

}  // namespace

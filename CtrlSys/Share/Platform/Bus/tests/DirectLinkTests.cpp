// The folder of the direct sockets: used only when it is this user's and nobody else's, and
// cleared of the sockets of processes that were killed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Bus/DirectLink.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder named as the bus's socket folder (LX_BUS_ADDRESS) for the test's length.
struct BusFolder {
  BusFolder() {
    std::string pattern = (fs::temp_directory_path() / "lxdirect.XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    base = pattern;
    ::setenv("LX_BUS_ADDRESS", ("unix:path=" + (base / "bus").string()).c_str(), 1);
  }
  ~BusFolder() {
    ::unsetenv("LX_BUS_ADDRESS");
    fs::remove_all(base);
  }
  fs::path base;
};

void MakeSocketFile(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

TEST(DirectLinkFolder, IsUsedOnlyWhenNobodyElseMayWriteToIt) {
  BusFolder bus;
  const fs::path& base = bus.base;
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
}

TEST(DirectLinkFolder, ListeningRemovesOnlyTheSocketsOfEndedProcesses) {
  BusFolder bus;
  const fs::path folder = lx::bus::DirectLinkFolder();
  ASSERT_FALSE(folder.empty());
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string running = std::to_string(::getppid());
  const struct {
    std::string name;
    bool kept;
  } cases[] = {
      {"p" + std::to_string(ended), false},
      {"g" + std::to_string(ended) + "-3", false},
      {"p" + running, true},
      {"g" + running + "-0", true},
      {"q" + std::to_string(ended), true},  // not one of ours
  };
  for (const auto& c : cases) MakeSocketFile(folder / c.name);
  {
    lx::bus::DirectListener listener(":1.7", [](lx::bus::PeerSocket peer) { ::close(peer.fd); });
    EXPECT_TRUE(fs::exists(listener.Path()));
  }
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
}

}  // namespace

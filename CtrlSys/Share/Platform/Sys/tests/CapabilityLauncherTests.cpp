// Which programs a starter runs through the capability launcher, by who it runs as and what the
// launcher's file carries; and taking the services' account as a unit's User= does. Root only:
// the cases give a file capabilities and run a child as another account.
#include <gtest/gtest.h>

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Sys/CapabilityLauncher.h"
#include "Platform/Sys/UserAccount.h"
#include "Platform/Sys/testutils/ProcessCapabilities.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOtherAccount = "nobody";

// The exit code of `check` run in a child that took kOtherAccount first (100 when it could not).
int AsOtherAccount(const std::function<int()>& check, const std::vector<int>& keep = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    ::_exit(lx::TakeAccount(kOtherAccount, keep, &error) ? check() : 100);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LauncherUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file capabilities and taking another account need root";
    if (std::system("command -v setcap >/dev/null") != 0) GTEST_SKIP() << "no setcap";
    char folder[] = "/tmp/lxlauncheruse.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    m_dir = folder;
    fs::permissions(m_dir, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
  }
  // A launcher file in the folder with `mode`, given a capability when `capable`.
  void PlaceLauncher(fs::perms mode, bool capable) {
    const std::string launcher = m_dir + "/" + lx::kCapabilityLauncher;
    fs::copy_file("/bin/true", launcher, fs::copy_options::overwrite_existing);
    fs::permissions(launcher, mode);
    if (capable) ASSERT_EQ(std::system(("setcap cap_net_bind_service=p " + launcher).c_str()), 0);
  }
  std::string m_dir;
};

TEST_F(LauncherUseTest, RootStartsEveryProgramThroughItAnotherAccountOnlyThoseDeclaringCapabilitiesWhereItGivesThem) {
  EXPECT_EQ(lx::LauncherUseIn(m_dir), lx::LauncherUse::kEveryProgram);
  EXPECT_TRUE(lx::StartsThroughLauncher(m_dir, "LxDistributor"));
  struct Case {
    const char* what;
    fs::perms mode;
    bool capable;
    lx::LauncherUse expected;
  };
  const Case cases[] = {
      {"a launcher without capabilities (a build's)", fs::perms(0755), false, lx::LauncherUse::kNone},
      {"a launcher with capabilities the account may run", fs::perms(0755), true,
       lx::LauncherUse::kProgramsWithCapabilities},
      {"a launcher with capabilities only root's group may run", fs::perms(0750), true, lx::LauncherUse::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceLauncher(c.mode, c.capable);
    EXPECT_EQ(AsOtherAccount([&] { return static_cast<int>(lx::LauncherUseIn(m_dir)); }), static_cast<int>(c.expected));
  }
  // With a capable launcher the account may run: a declared program goes through it, another does not.
  PlaceLauncher(fs::perms(0755), true);
  EXPECT_EQ(AsOtherAccount([&] {
              return (lx::StartsThroughLauncher(m_dir, "LxCPServer") ? 1 : 0) +
                     (lx::StartsThroughLauncher(m_dir, "LxDistributor") ? 2 : 0);
            }),
            1);
}

// Taken as a unit's User= takes it: the account's uid and group, the groups the group database
// gives it, of root's capabilities only those kept (none to pass on), and no way back to root.
TEST(TakeAccount, GivesTheAccountItsGroupsAndOnlyTheCapabilitiesKeptForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another account needs root";
  const passwd* entry = ::getpwnam(kOtherAccount);
  if (entry == nullptr) GTEST_SKIP() << "no account " << kOtherAccount;
  const uid_t uid = entry->pw_uid;
  const gid_t gid = entry->pw_gid;
  const std::string home = entry->pw_dir;
  int count = 64;
  std::vector<gid_t> expected(static_cast<std::size_t>(count));
  ASSERT_GE(::getgrouplist(kOtherAccount, gid, expected.data(), &count), 0);
  expected.resize(static_cast<std::size_t>(count));
  std::sort(expected.begin(), expected.end());
  const int code = AsOtherAccount([&] {
    uid_t r = 0, e = 0, s = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    ::getresuid(&r, &e, &s);
    ::getresgid(&rg, &eg, &sg);
    if (r != uid || e != uid || s != uid || rg != gid || eg != gid || sg != gid) return 1;
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    std::sort(groups.begin(), groups.end());
    if (groups != expected) return 2;
    const std::optional<lx::testing::ProcessCapabilities> held = lx::testing::CapabilitiesOf(::getpid());
    const std::uint64_t kept = std::uint64_t{1} << CAP_NET_BIND_SERVICE;
    if (!held) return 3;
    if (held->effective != kept || held->permitted != kept || held->ambient != 0) return 4;
    if (::setuid(0) == 0) return 5;
    const char* homeSet = std::getenv("HOME");
    const char* userSet = std::getenv("USER");
    if (homeSet == nullptr || homeSet != home || userSet == nullptr || userSet != std::string(kOtherAccount)) return 6;
    return 0;
  }, {CAP_NET_BIND_SERVICE});
  EXPECT_EQ(code, 0) << "1 ids, 2 groups, 3-4 capabilities, 5 root again, 6 environment; 100 not taken";
}

TEST(TakeAccount, RefusesAnAccountThatIsNotThere) {
  std::string error;
  EXPECT_FALSE(lx::TakeAccount("lx-no-such-account", {}, &error));
  EXPECT_NE(error.find("no account lx-no-such-account"), std::string::npos) << error;
}

}  // namespace

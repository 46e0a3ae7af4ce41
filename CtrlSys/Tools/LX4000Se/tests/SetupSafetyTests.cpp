// What the setup program, run as root, does in folders the services account writes: links that
// account plants there send none of root's changes elsewhere; the install log holds the whole
// run; back-ups are bounded.
#include <sys/stat.h>
#include <unistd.h>

#include "CommandLine.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "RegistryAccess.h"
#include "SetupFixture.h"
#include "SetupRun.h"

namespace lx::setup::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserLocal = "var/opt/quorvex/ardo/userlocal/";
constexpr const char* kInstallLog = "var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log";

class SetupAsRoot : public ScratchRoot {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the services account plants, root runs the steps";
    ScratchRoot::SetUp();
    fs::permissions(Path(""), fs::perms(0755));  // the services account reaches its own tree
  }
  int Install(std::vector<std::string> arguments) {
    arguments.push_back("--root=" + options.root.string());
    return RunInstallation(ParseCommandLine(arguments));
  }
  // What the run must not change: a folder and a file of root's alone.
  struct Kept {
    std::string entries;
    mode_t mode;
    uid_t uid;
  };
  Kept Secret() {
    struct stat st {};
    EXPECT_EQ(::stat(Path("secret").c_str(), &st), 0);
    std::string entries;
    for (const auto& e : fs::directory_iterator(Path("secret"))) entries += e.path().filename().string() + " ";
    return {entries + Read("secret/keep"), st.st_mode, st.st_uid};
  }
};

TEST_F(SetupAsRoot, LinksTheServicesAccountPlantsChangeNothingOutsideItsTree) {
  struct Case {
    const char* name;
    const char* link;    // under the user-local tree
    const char* target;  // under the scratch root
  };
  const Case cases[] = {
      {"the logs folder", "logs", "secret"},
      {"the install log", "logs/installation/Lx4000Install.log", "secret/keep"},
      {"the folder of the saved start types", "install", "secret"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Install({"/cu", "/i"}), 0);
    fs::create_directory(Path("secret"));
    Write("secret/keep", "root's own\n");
    fs::permissions(Path("secret"), fs::perms(0700));
    fs::permissions(Path("secret/keep"), fs::perms(0600));
    const Kept before = Secret();
    const std::string link = Path(std::string(kUserLocal) + k.link);
    const std::string target = Path(k.target);
    AsServicesAccount([&] {
      return ::rename(link.c_str(), (link + ".moved").c_str()) == 0 && ::symlink(target.c_str(), link.c_str()) == 0;
    });
    EXPECT_EQ(Install({"/i"}), 1);
    const Kept after = Secret();
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.uid, 0u);
  }
}

TEST_F(SetupAsRoot, AnAdministratorsLinkAboveTheTreeIsFollowed) {
  fs::create_directories(Path("data/opt"));
  fs::create_directories(Path("var"));
  fs::create_symlink(Path("data/opt"), Path("var/opt"));
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("data/opt/quorvex/ardo/userlocal/install/StartTypes")));
}

TEST_F(SetupAsRoot, TheFirstLogHoldsTheWholeRunAndWhatItsCommandsSaid) {
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
  const std::string log = Read(kInstallLog);
  EXPECT_NE(log.find("\t********************\tLX4000 INSTALL\t********************\t_START_\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tCreating users, groups, and login rights.\n"), std::string::npos) << log;
  // systemd-sysusers says what it made.
  EXPECT_NE(log.find("Creating user '" LX_SETUP_SERVICE_USER "'"), std::string::npos) << log;
}

TEST_F(SetupAsRoot, AWholeRunKeepsTheNewestFewBackupsOnlyAndCopiesLinksAsLinks) {
  Write("opt/quorvex/ardo/etc/settings", "kept\n");
  Write("secret", "root's own\n");
  fs::create_directories(Path("opt/quorvex/ardo/db"));
  fs::create_symlink(Path("secret"), Path("opt/quorvex/ardo/db/planted"));
  {
    SetupLog log(InstallLogPath(options));
    UseRootRegistry(SetupContext{options, log});
    ASSERT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteString("InstalledVersion", "3.9"),
              ERROR_SUCCESS);
  }
  for (int time = 100; time < 106; ++time) Write(std::string(kUserLocal) + "install/backup/3.9_" + std::to_string(time) + "/etc/x", "old\n");
  Write(std::string(kUserLocal) + "install/backup/notes/x", "the operator's\n");
  Install({});  // whatever the later steps make of a scratch root, the back-up comes first
  std::vector<std::string> backups;
  for (const auto& e : fs::directory_iterator(Path(std::string(kUserLocal) + "install/backup"))) {
    backups.push_back(e.path().filename().string());
  }
  std::sort(backups.begin(), backups.end());
  ASSERT_EQ(backups.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(backups.begin(), backups.begin() + 4),
            (std::vector<std::string>{"3.9_102", "3.9_103", "3.9_104", "3.9_105"}));
  EXPECT_EQ(backups[5], "notes");
  const std::string backup = std::string(kUserLocal) + "install/backup/" + backups[4];
  EXPECT_EQ(Read(backup + "/etc/settings"), "kept\n");
  EXPECT_TRUE(fs::is_symlink(Path(backup + "/db/planted")));
}

}  // namespace
}  // namespace lx::setup::test

// What the setup program, run as root, does in folders the services account writes: links that
// account plants there send none of root's changes elsewhere; the install log holds the whole
// run; back-ups are bounded.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <iostream>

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
// An account of the host that is neither root nor the services account.
constexpr uid_t kThirdAccount = 4321;

// The kinds of entry planted in place of another.
enum class Kind { File, Folder, Fifo, Socket, Device, Link, SecondName };
const char* NameOf(Kind kind) {
  static const char* const names[] = {"OfTheOtherKind", "Folder", "Fifo", "Socket", "Device", "Link", "SecondName"};
  return names[static_cast<int>(kind)];
}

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
  // Install() in a child process, ended by an alarm after `limit`: its exit code, -1 for the alarm.
  int InstallWithin(std::chrono::seconds limit, const std::vector<std::string>& arguments) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(static_cast<unsigned>(limit.count()));
      const int code = Install(arguments);
      std::cout.flush();
      ::_exit(code);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the services account (or root as that account, for what the account cannot make)
  // plants in place of an entry of its folders. The entry is renamed aside first, when there.
  void Plant(Kind kind, const std::string& entry) {
    AsServicesAccount([&] { return ::rename(entry.c_str(), (entry + ".moved").c_str()) == 0 || errno == ENOENT; });
    if (kind == Kind::Device) {
      // The account cannot make one; root plants it as the account's, a null device.
      ASSERT_EQ(::mknod(entry.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
      ASSERT_EQ(::chown(entry.c_str(), uid, gid), 0);
      return;
    }
    if (kind == Kind::Link || kind == Kind::SecondName) {
      // To a folder and a file of root's alone; a second name as the account could where hard
      // links to others' files are allowed.
      MakeRootsOwn();
      if (kind == Kind::SecondName) {
        fs::create_hard_link(Path("secret/keep"), entry);
        return;
      }
    }
    AsServicesAccount([&] {
      switch (kind) {
        case Kind::File: return static_cast<bool>(std::ofstream(entry));
        case Kind::Folder: return ::mkdir(entry.c_str(), 0755) == 0;
        case Kind::Fifo: return ::mkfifo(entry.c_str(), 0644) == 0;
        case Kind::Link: return ::symlink(Path("secret").c_str(), entry.c_str()) == 0;
        default: break;
      }
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (entry.size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, entry.c_str());
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (s >= 0) ::close(s);
      return bound;
    });
  }
  // A folder and a file of root's alone (once), which Secret() shows.
  void MakeRootsOwn() {
    if (fs::exists(Path("secret"))) return;
    fs::create_directory(Path("secret"));
    Write("secret/keep", "root's own\n");
    fs::permissions(Path("secret"), fs::perms(0700));
    fs::permissions(Path("secret/keep"), fs::perms(0600));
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

// Also: such a link holds up no removal or upgrade (the package's scripts run these steps), it is
// skipped with a line and the run goes on.
TEST_F(SetupAsRoot, LinksTheServicesAccountPlantsChangeNothingOutsideItsTreeAndAreSkipped) {
  struct Case {
    const char* name;
    const char* link;    // under the scratch root
    const char* target;  // under the scratch root
  };
  const Case cases[] = {
      {"the logs folder", "var/opt/quorvex/ardo/userlocal/logs", "secret"},
      {"the install log", "var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log", "secret/keep"},
      {"a folder the services write", "opt/quorvex/ardo/usersys/live", "secret"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Install({"/cu", "/i"}), 0);
    MakeRootsOwn();
    const Kept before = Secret();
    const std::string link = Path(k.link);
    const std::string target = Path(k.target);
    AsServicesAccount([&] {
      return ::rename(link.c_str(), (link + ".moved").c_str()) == 0 && ::symlink(target.c_str(), link.c_str()) == 0;
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Install({"/i", "/s"}), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(link + " is a symbolic link that another account could have made"), std::string::npos) << said;
    const Kept after = Secret();
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.uid, 0u);
  }
}

// What the services account plants as a file root's setup opens in that account's folders (the
// catalogs, also as the firewall step reads one, the registry and its lock): a plain file of its
// own is used; a link, a second name of root's file, a FIFO or a file of a third account is
// refused with one line naming it, at once, and nothing of root's changes.
TEST_F(SetupAsRoot, AFileTheServicesAccountPlantsIsUsedOnlyWhenPlainAndRefusedWithOneLineElse) {
  enum class Plant { OwnCopy, Link, SecondName, Fifo, ThirdAccount };
  struct Case {
    const char* name;
    const char* entry;  // under the install root
    const char* step;
    Plant plant;
    bool replaced = false;  // the registry's own files, which the account's child writes anew
  };
  const Case cases[] = {
      {"the control catalog, the account's own copy", "db/control.db", "/db", Plant::OwnCopy},
      {"the control catalog as a link", "db/control.db", "/db", Plant::Link},
      {"the control catalog as a second name", "db/control.db", "/db", Plant::SecondName},
      {"the control catalog as a FIFO", "db/control.db", "/db", Plant::Fifo},
      {"the control catalog as a third account's file", "db/control.db", "/db", Plant::ThirdAccount},
      {"the messages catalog as a third account's file", "db/ErrorMsgs.db", "/db", Plant::ThirdAccount},
      {"the control catalog the firewall step reads, as a link", "db/control.db", "/w", Plant::Link},
      {"the control catalog the firewall step reads, as a FIFO", "db/control.db", "/w", Plant::Fifo},
      {"the messages catalog as a link", "db/ErrorMsgs.db", "/db", Plant::Link},
      {"the messages catalog as a second name", "db/ErrorMsgs.db", "/db", Plant::SecondName},
      {"the registry, the account's own copy", "etc/HKLM.reg", "/k", Plant::OwnCopy},
      {"the registry as a link", "etc/HKLM.reg", "/k", Plant::Link, true},
      {"the registry as a second name", "etc/HKLM.reg", "/k", Plant::SecondName, true},
      {"the registry's lock as a FIFO", "etc/HKLM.reg.lock", "/k", Plant::Fifo, true},
      {"the registry's secrets as a link", "etc/HKLM.secrets.reg", "/k", Plant::Link, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    ASSERT_EQ(Install({"/cu", "/i", "/k", "/db"}), 0);
    // Root's own file, empty as a new catalog is: written through, it would grow.
    Write("secret", "");
    fs::permissions(Path("secret"), fs::perms(0600));
    const std::string entry = Path(std::string("opt/quorvex/ardo/") + k.entry);
    const std::string secret = Path("secret");
    if (k.plant == Plant::SecondName) {
      // As the account could where hard links to others' files are allowed.
      fs::rename(entry, entry + ".moved");
      fs::create_hard_link(secret, entry);
    } else if (k.plant == Plant::ThirdAccount) {
      // A readable copy that neither root nor the services account owns.
      fs::copy_file(entry, entry + ".third");
      fs::rename(entry + ".third", entry);
      ASSERT_EQ(::chown(entry.c_str(), kThirdAccount, kThirdAccount), 0);
      fs::permissions(entry, fs::perms(0644));
    } else {
      AsServicesAccount([&] {
        const std::string moved = entry + ".moved";
        if (::rename(entry.c_str(), moved.c_str()) != 0 && errno != ENOENT) return false;
        if (k.plant == Plant::Link) return ::symlink(secret.c_str(), entry.c_str()) == 0;
        if (k.plant == Plant::Fifo) return ::mkfifo(entry.c_str(), 0644) == 0;
        std::ifstream from(moved, std::ios::binary);
        std::ofstream to(entry, std::ios::binary);
        return static_cast<bool>(to << from.rdbuf());
      });
    }
    const std::size_t logBefore = Read(kInstallLog).size();
    EXPECT_EQ(InstallWithin(std::chrono::seconds(30), {k.step}), k.plant == Plant::OwnCopy || k.replaced ? 0 : 1);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::vector<std::string> failures;
    std::istringstream log(Read(kInstallLog).substr(logBefore));
    for (std::string line; std::getline(log, line);) {
      if (line.find("[FAILURE] - ") != std::string::npos) failures.push_back(line);
    }
    if (k.plant == Plant::OwnCopy || k.replaced) {
      EXPECT_TRUE(failures.empty()) << Read(kInstallLog).substr(logBefore);
      if (k.replaced && ::lstat(entry.c_str(), &st) != 0) continue;  // a lock or secrets not written again
      EXPECT_EQ(::lstat(entry.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "a file of its own";
      EXPECT_EQ(st.st_uid, AccountIds(LX_SETUP_SERVICE_USER).first) << "the account's file stays its own";
    } else {
      EXPECT_EQ(failures.size(), 1u) << Read(kInstallLog).substr(logBefore);
      EXPECT_TRUE(!failures.empty() && failures[0].find(entry) != std::string::npos) << Read(kInstallLog).substr(logBefore);
    }
  }
}

// Entries of every other kind than a plain file, planted where root's steps open a file in the
// services account's folders: the install log is skipped with one line and a removal's steps
// succeed; a catalog is refused with one failure line naming it, and nothing of what was
// planted is changed; the registry's file is removed by the account's child and written anew, and
// so is what lies where SQLite keeps a catalog's journal or write-ahead log (none of SQLite's).
// Nothing is waited on.
TEST_F(SetupAsRoot, AnEntryOfAnotherKindIsNeverOpenedForGoodNorWaitedOn) {
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::Fifo, "a FIFO"}, {Kind::Folder, "a folder"}, {Kind::Socket, "a socket"}, {Kind::Device, "a device"}};
  struct Place {
    const char* entry;  // under the scratch root
    std::vector<std::string> steps;
    enum { Skipped, Refused, Replaced, Removed } outcome;
  };
  const Place places[] = {
      {kInstallLog, {"/i", "/s", "/u"}, Place::Skipped},
      {"opt/quorvex/ardo/db/control.db", {"/db"}, Place::Refused},
      {"opt/quorvex/ardo/db/ErrorMsgs.db", {"/db"}, Place::Refused},
      {"opt/quorvex/ardo/db/control.db", {"/w"}, Place::Refused},
      {"opt/quorvex/ardo/etc/HKLM.reg", {"/k"}, Place::Replaced},
      {"opt/quorvex/ardo/db/control.db-journal", {"/db"}, Place::Removed},
      {"opt/quorvex/ardo/db/ErrorMsgs.db-wal", {"/db"}, Place::Removed},
      {"opt/quorvex/ardo/db/control.db-journal", {"/w"}, Place::Removed},
  };
  for (const Place& place : places) {
    for (const std::pair<Kind, const char*>& planted : kinds) {
      SCOPED_TRACE(std::string(planted.second) + " at " + place.entry + " for " + place.steps[0]);
      TearDown();
      SetUp();
      ASSERT_EQ(Install({"/cu", "/i", "/k", "/db"}), 0);
      const std::string entry = Path(place.entry);
      ASSERT_EQ(fs::remove(entry), place.outcome != Place::Removed);
      Plant(planted.first, entry);
      struct stat before {};
      ASSERT_EQ(::lstat(entry.c_str(), &before), 0);
      ::testing::internal::CaptureStdout();
      const int code = InstallWithin(std::chrono::seconds(30), place.steps);
      const std::string said = ::testing::internal::GetCapturedStdout();
      std::vector<std::string> failures;
      std::size_t namings = 0;
      std::istringstream lines(said);
      for (std::string line; std::getline(lines, line);) {
        if (line.find("[FAILURE] - ") != std::string::npos) failures.push_back(line);
        if (line.find(entry) != std::string::npos) ++namings;
      }
      if (place.outcome == Place::Removed) {
        EXPECT_EQ(code, 0) << said;
        EXPECT_TRUE(failures.empty()) << said;
        EXPECT_EQ(namings, 1u) << said;
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry))) << said;
        continue;
      }
      if (place.outcome == Place::Replaced) {
        EXPECT_EQ(code, 0) << said;
        EXPECT_TRUE(failures.empty()) << said;
        struct stat now {};
        ASSERT_EQ(::lstat(entry.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode) && now.st_nlink == 1) << said;
        continue;
      }
      if (place.outcome == Place::Skipped) {
        EXPECT_EQ(code, 0) << said;
        EXPECT_TRUE(failures.empty()) << said;
        EXPECT_NE(said.find("The install log is not written (this run's lines are on the console only): " + entry),
                  std::string::npos) << said;
      } else {
        EXPECT_EQ(code, 1) << said;
        EXPECT_EQ(failures.size(), 1u) << said;
        EXPECT_TRUE(!failures.empty() && failures[0].find(entry) != std::string::npos) << said;
      }
      EXPECT_GE(namings, 1u);
      struct stat after {};
      ASSERT_EQ(::lstat(entry.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
}

// The services account's own registry with a second name of the account's (a hard-linked copy
// it keeps, say) holds the site's values: an upgrade's /k keeps them, under the one name.
TEST_F(SetupAsRoot, TheAccountsOwnRegistryWithASecondNameKeepsItsValues) {
  ASSERT_EQ(Install({"/cu", "/i", "/k"}), 0);
  const std::string root = "--root=" + options.root.string();
  ASSERT_EQ(RunValueCommand(ParseCommandLine({"/set", "EsBusSerialPort", "/dev/ttyS7", root})), 0);
  const std::string registry = Path("opt/quorvex/ardo/etc/HKLM.reg");
  AsServicesAccount([&] { return ::link(registry.c_str(), (registry + ".kept").c_str()) == 0; });
  const std::size_t logBefore = Read(kInstallLog).size();
  EXPECT_EQ(InstallWithin(std::chrono::seconds(30), {"/k"}), 0) << Read(kInstallLog).substr(logBefore);
  struct stat st {};
  ASSERT_EQ(::lstat(registry.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "a file of one name";
  EXPECT_EQ(st.st_uid, AccountIds(LX_SETUP_SERVICE_USER).first);
  EXPECT_NE(Read(registry).find("/dev/ttyS7"), std::string::npos) << "the site's value is kept";
  EXPECT_EQ(Read(kInstallLog).substr(logBefore).find("[FAILURE]"), std::string::npos) << Read(kInstallLog).substr(logBefore);
}

// A value the services account's child cannot write (its registry's folder closed to it) is
// said with the registry's file.
TEST_F(SetupAsRoot, AValueThatCannotBeWrittenIsSaidWithTheRegistrysFile) {
  ASSERT_EQ(Install({"/cu", "/i", "/k"}), 0);
  const std::string etc = Path("opt/quorvex/ardo/etc");
  fs::permissions(etc, fs::perms(0555));
  ::testing::internal::CaptureStdout();
  const int code = RunValueCommand(ParseCommandLine({"/set", "EsBusSerialPort", "/dev/ttyS1", "--root=" + options.root.string()}));
  const std::string said = ::testing::internal::GetCapturedStdout();
  fs::permissions(etc, fs::perms(0755));
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("[FAILURE] - Adding registry item: EsBusSerialPort with a value of: /dev/ttyS1. Error setting value in " +
                      etc + "/HKLM.reg: "),
            std::string::npos)
      << said;
}

// An operator's /show reads the registry (every account reads it; only root and the services'
// account its secrets): the values are shown, nothing is said of a file it cannot read. Where the
// registry cannot be read (the account planted a FIFO there), /show fails, saying so once.
TEST_F(SetupAsRoot, ShowReadsAsAnOperatorAndFailsSayingSoWhereTheRegistryCannotBeRead) {
  ASSERT_EQ(Install({"/cu", "/i", "/k"}), 0);
  const CommandLine show = ParseCommandLine({"/show", "--root=" + options.root.string()});
  const auto shown = lx::testing::RunAsAccount(kThirdAccount, kThirdAccount, [&] { return RunValueCommand(show); }, {1, 2});
  std::string said = shown.output;
  EXPECT_EQ(shown.code, 0) << said;
  EXPECT_NE(said.find("ControllerNumber = 1\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot be"), std::string::npos) << said;

  const std::string registry = Path("opt/quorvex/ardo/etc/HKLM.reg");
  Plant(Kind::Fifo, registry);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunValueCommand(show), 1);
  said = ::testing::internal::GetCapturedStdout();
  const std::string failure = "[FAILURE] - The registry cannot be read: " + registry + " is not a regular file";
  const std::size_t at = said.find(failure);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(failure, at + 1), std::string::npos) << said;
}

// The install log's folder planted as an entry of another kind: every write of the log meets a
// non-folder on its way (ENOTDIR, not a refusal), and the run says once that the log is not
// written, and goes on: a removal's steps succeed.
TEST_F(SetupAsRoot, TheInstallLogIsSkippedWhereItsFolderIsNotAFolder) {
  for (const Kind kind : {Kind::File, Kind::Fifo, Kind::Socket, Kind::Device}) {
    SCOPED_TRACE(NameOf(kind));
    TearDown();
    SetUp();
    ASSERT_EQ(Install({"/cu", "/i"}), 0);
    const std::string folder = Path(std::string(kUserLocal) + "logs/installation");
    Plant(kind, folder);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(InstallWithin(std::chrono::seconds(30), {"/i", "/s", "/u"}), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    const std::string skip = "The install log is not written (this run's lines are on the console only): " + folder +
                             ": " + std::strerror(ENOTDIR) + "\n";
    const std::size_t at = said.find(skip);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(skip, at + 1), std::string::npos) << said;
    EXPECT_EQ(said.find("[FAILURE]"), std::string::npos) << said;
    EXPECT_EQ(said.find(folder + " is skipped"), std::string::npos) << "the log's own line says it: " << said;
  }
}

// Every entry of the services account's folders as a controller has them once it has been
// installed and upgraded (the back-up folder and its copies among them), and the files SQLite
// makes beside each catalog while it writes it (which no run leaves behind), planted in turn as
// each other kind of entry (the account may replace any entry of a folder of its own): a file
// for a folder and a folder for a file, a FIFO, a socket, a link to root's folder and a second
// name of root's file. Root's steps of an upgrade (the package's stop before, then the whole
// installation), a removal's and a purge's end as they do with nothing planted, each run saying
// at most one line more of the planted entry, and nothing of root's changes. (The scratch root
// has no programs to register: its installation fails the same way every time.) The places are
// split in two halves, the tree as installed and what comes later, to keep each case short.
enum class Part { AsInstalled, MadeLater };
using Planting = std::tuple<Kind, Part>;

class AnEntryPlantedInTheAccountsTree : public SetupAsRoot, public ::testing::WithParamInterface<Planting> {
 protected:
  static constexpr const char* kBackups = "var/opt/quorvex/ardo/userlocal/backup/";
  static constexpr const char* kCatalogs = "opt/quorvex/ardo/db/";
  // What each of root's runs said (the scratch root's path as "<root>") and how it ended: the
  // upgrade's stop and installation, the removal's steps, the purge.
  struct Said {
    const char* run;
    std::string text;
    int code;
  };
  // A place: an entry (relative to the scratch root) and whether it is a folder.
  using Place = std::pair<std::string, bool>;

  std::vector<Said> UpgradeRemoveAndPurge() {
    std::vector<Said> said = {{"the upgrade's stop", "", -1}, {"the upgrade's installation", "", -1},
                              {"the removal", "", -1}, {"the purge", "", -1}};
    said[0].code = Capture([&] { return Install({"/i", "/s"}); }, &said[0].text);
    said[1].code = Capture([&] { return Install({}); }, &said[1].text);
    said[2].code = Capture([&] { return Install({"/i", "/s", "/u"}); }, &said[2].text);
    said[3].code = Capture([&] { return Purge(); }, &said[3].text);
    return said;
  }
  template <class Work>
  int Capture(Work work, std::string* said) {
    ::testing::internal::CaptureStdout();
    const int code = work();
    *said = ::testing::internal::GetCapturedStdout();
    const std::string root = options.root.string();
    for (std::size_t at; (at = said->find(root)) != std::string::npos;) said->replace(at, root.size(), "<root>");
    return code;
  }
  void InstallQuietly() {
    std::string ignored;
    Capture([&] { return Install({}); }, &ignored);
  }
  // The package's purge, under the scratch root.
  int Purge() {
    const std::string command = "DPKG_ROOT=" + options.root.string() + " sh " LX_SETUP_POSTRM " purge 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return -1;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) std::cout.write(buffer, static_cast<std::streamsize>(n));
    std::cout.flush();
    const int status = ::pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The entries of the services account's folders under the scratch root.
  std::vector<Place> AccountsEntries() {
    const uid_t account = AccountIds(LX_SETUP_SERVICE_USER).first;
    std::vector<Place> entries;
    for (const char* top : {"opt", "var"}) {
      for (auto e = fs::recursive_directory_iterator(Path(top)); e != fs::recursive_directory_iterator(); ++e) {
        struct stat parent {};
        if (::lstat(e->path().parent_path().c_str(), &parent) != 0 || parent.st_uid != account) continue;
        entries.emplace_back(fs::relative(e->path(), Path("")).string(), e->is_directory() && !e->is_symlink());
      }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // Whether the file `relative` is one of the catalogs (as its file tells), not a copy of one.
  bool IsCatalog(const std::string& relative) {
    if (fs::path(relative).parent_path() != fs::path(kCatalogs).parent_path()) return false;
    char head[16] = {};
    std::ifstream(Path(relative), std::ios::binary).read(head, sizeof head);
    return std::string(head, sizeof head) == std::string("SQLite format 3\0", 16);
  }
  // The places of the tree as installed, or of what an upgrade adds to it (its back-up) and
  // what SQLite makes beside each catalog as it writes it.
  std::vector<Place> Places(Part part) {
    InstallQuietly();
    const std::vector<Place> installed = AccountsEntries();
    if (part == Part::AsInstalled) return installed;
    InstallQuietly();
    std::vector<Place> later;
    for (const Place& place : AccountsEntries()) {
      if (std::find(installed.begin(), installed.end(), place) == installed.end()) later.push_back(place);
      if (!place.second && IsCatalog(place.first)) {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) later.emplace_back(place.first + suffix, false);
      }
    }
    return later;
  }
  // `relative` with the name of the back-up it lies in (which holds its time) that of this
  // scratch root's one back-up.
  std::string InThisRoot(const std::string& relative) {
    const std::string backups = kBackups;
    if (relative.rfind(backups, 0) != 0) return relative;
    const std::size_t end = relative.find('/', backups.size());
    const std::string name = fs::directory_iterator(Path(backups))->path().filename().string();
    return backups + name + (end == std::string::npos ? "" : relative.substr(end));
  }
  // The lines of `said` that name `entry` itself (not an entry below it).
  static std::size_t Namings(const std::string& said, const std::string& entry) {
    std::size_t lines = 0;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) {
      for (std::size_t at = line.find(entry); at != std::string::npos; at = line.find(entry, at + 1)) {
        const char next = at + entry.size() < line.size() ? line[at + entry.size()] : ' ';
        if (next != '/' && next != '.' && next != '-' && !std::isalnum(static_cast<unsigned char>(next))) {
          ++lines;
          break;
        }
      }
    }
    return lines;
  }
  static std::vector<std::string> Failures(const std::string& said) {
    std::vector<std::string> failures;
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) {
      if (line.find("[FAILURE]") != std::string::npos) failures.push_back(line);
    }
    return failures;
  }
};

TEST_P(AnEntryPlantedInTheAccountsTree, HoldsUpNoUpgradeRemovalNorPurge) {
  const auto [param, part] = GetParam();
  const std::vector<Place> places = Places(part);
  ASSERT_FALSE(places.empty());
  if (part == Part::MadeLater) {
    // An upgrade's back-up is among them, and SQLite's journals.
    ASSERT_NE(std::find(places.begin(), places.end(), Place(std::string(kBackups).substr(0, std::strlen(kBackups) - 1), true)),
              places.end());
    ASSERT_NE(std::find(places.begin(), places.end(), Place(std::string(kCatalogs) + "control.db-journal", false)),
              places.end());
  }
  const std::vector<Said> plain = UpgradeRemoveAndPurge();
  for (const Said& run : plain) ASSERT_EQ(run.code, run.text.find("[FAILURE]") == std::string::npos ? 0 : 1) << run.text;
  for (const auto& [listed, folder] : places) {
    const Kind kind = param == Kind::File && !folder ? Kind::Folder : param;
    SCOPED_TRACE(listed + (folder ? " (a folder)" : " (a file)"));
    TearDown();
    SetUp();
    InstallQuietly();
    if (part == Part::MadeLater) InstallQuietly();
    MakeRootsOwn();
    const Kept before = Secret();
    const std::string relative = InThisRoot(listed);
    // A catalog the upgrade cannot go on without, and a second name of root's file beside one
    // (it may be a journal that holds the catalog's last transaction, which is not the
    // account's to roll back), are refused by the installation, one failure line naming it;
    // anything else it replaces or skips.
    const bool companion = relative.rfind(kCatalogs, 0) == 0 && relative.find(".db-") != std::string::npos;
    const bool refused = !folder && (IsCatalog(relative) || (companion && kind == Kind::SecondName));
    Plant(kind, Path(relative));
    const std::vector<Said> planted = UpgradeRemoveAndPurge();
    const std::string entry = "<root>/" + relative;
    for (std::size_t i = 0; i < planted.size(); ++i) {
      SCOPED_TRACE(planted[i].run);
      std::vector<std::string> added;
      const std::vector<std::string> was = Failures(plain[i].text);
      for (const std::string& line : Failures(planted[i].text)) {
        if (std::find(was.begin(), was.end(), line) == was.end()) added.push_back(line);
      }
      // The upgrade makes its back-up whatever lies where it goes.
      const std::string saved = "Previous LX4000 settings are saved in <root>/" + std::string(kBackups);
      EXPECT_EQ(planted[i].text.find(saved) == std::string::npos, plain[i].text.find(saved) == std::string::npos)
          << planted[i].text;
      if (!refused || i != 1) {
        EXPECT_EQ(planted[i].code, plain[i].code) << planted[i].text;
        EXPECT_TRUE(added.empty()) << planted[i].text;
        EXPECT_LE(Namings(planted[i].text, entry), Namings(plain[i].text, entry) + 1) << planted[i].text;
      } else {
        EXPECT_EQ(planted[i].code, 1) << planted[i].text;
        ASSERT_EQ(added.size(), 1u) << planted[i].text;
        EXPECT_EQ(Namings(added[0], entry), 1u) << planted[i].text;
      }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("opt/quorvex")))) << "left by the purge";
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("var/opt/quorvex")))) << "left by the purge";
    const Kept after = Secret();
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.uid, 0u);
  }
}

void PrintTo(Kind kind, std::ostream* out) { *out << NameOf(kind); }
void PrintTo(Part part, std::ostream* out) { *out << (part == Part::AsInstalled ? "AsInstalled" : "MadeLater"); }
std::string PlantingName(const ::testing::TestParamInfo<Planting>& p) {
  return std::string(NameOf(std::get<0>(p.param))) +
         (std::get<1>(p.param) == Part::AsInstalled ? "AsInstalled" : "MadeLater");
}
INSTANTIATE_TEST_SUITE_P(EveryKind, AnEntryPlantedInTheAccountsTree,
                         ::testing::Combine(::testing::Values(Kind::File, Kind::Fifo, Kind::Socket, Kind::Link,
                                                              Kind::SecondName),
                                            ::testing::Values(Part::AsInstalled, Part::MadeLater)),
                         PlantingName);

// The account races root's /db: it takes its catalogs' folder out of its own reach and back,
// and swaps the control catalog between a file and a link to a file of root's alone, as fast as
// it can. Whatever root's runs end with, root's file is never written, and no run hangs.
TEST_F(SetupAsRoot, TheAccountRacingTheCatalogsStepNeverReachesRootsFile) {
  constexpr int kTries = 500;
  ASSERT_EQ(Install({"/cu", "/i", "/db"}), 0);
  Write("secret", "");
  fs::permissions(Path("secret"), fs::perms(0600));
  const std::string secret = Path("secret");
  const std::string db = Path("opt/quorvex/ardo/db");
  const std::string catalog = db + "/control.db";
  const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
  const pid_t racer = ::fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(1);
    const std::string link = db + "/.link";
    const std::string file = db + "/.file";
    for (;;) {
      ::chmod(db.c_str(), 0700);
      if (::symlink(secret.c_str(), link.c_str()) == 0) ::rename(link.c_str(), catalog.c_str());
      ::chmod(db.c_str(), 0600);
      ::chmod(db.c_str(), 0700);
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0 && ::close(fd) == 0) ::rename(file.c_str(), catalog.c_str());
      ::chmod(db.c_str(), 0600);
    }
  }
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE("try " + std::to_string(i + 1));
    EXPECT_NE(InstallWithin(std::chrono::seconds(30), {"/db"}), -1);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    ASSERT_EQ(st.st_uid, 0u);
    ASSERT_EQ(st.st_mode & 07777, 0600u);
  }
  ::kill(racer, SIGKILL);
  ::waitpid(racer, nullptr, 0);
}

// The start types and the units that ran choose what root enables and starts: they lie where
// only root writes. What the services account writes in its own tree (where they used to lie)
// chooses nothing, and a records folder that is not root's alone is refused, its records unused.
TEST_F(SetupAsRoot, TheRecordsRootTrustsLieWhereOnlyRootWrites) {
  for (const char* unit : {"LxAgent.service", "LxExternalNP.service"}) {
    Write(std::string("opt/quorvex/ardo/lib/systemd/system/") + unit, "[Service]\nExecStart=/bin/true\n");
  }
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
  const std::string forged = Path(std::string(kUserLocal) + "install").string();
  AsServicesAccount([&] {
    return ::mkdir(forged.c_str(), 0755) == 0 &&
           static_cast<bool>(std::ofstream(forged + "/StartTypes") << "LxExternalNP.service=enabled\nLxAgent.service=disabled\n") &&
           static_cast<bool>(std::ofstream(forged + "/StoppedUnits") << "LxExternalNP.service\n");
  });
  ASSERT_TRUE(RunStep(LinkUnits));
  const auto enabled = [&](const std::string& unit) {
    return fs::is_symlink(Path("etc/systemd/system/multi-user.target.wants/" + unit));
  };
  EXPECT_TRUE(enabled("LxAgent.service"));
  EXPECT_FALSE(enabled("LxExternalNP.service"));
  const std::string records = Path("opt/quorvex/ardo/setup").string();
  struct stat st {};
  ASSERT_EQ(::stat(records.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_NE(Read("opt/quorvex/ardo/setup/StartTypes").find("LxAgent.service=enabled"), std::string::npos);

  const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
  for (const std::string& entry : {records, records + "/StartTypes"}) ASSERT_EQ(::chown(entry.c_str(), uid, gid), 0);
  AsServicesAccount([&] {
    return static_cast<bool>(std::ofstream(records + "/StartTypes", std::ios::trunc) << "LxExternalNP.service=enabled\n");
  });
  int failures = 0;
  EXPECT_FALSE(RunStep(LinkUnits, &failures));
  EXPECT_EQ(failures, 2) << "refused as it is read and as it would be written";
  EXPECT_FALSE(enabled("LxExternalNP.service"));
  EXPECT_EQ(Read("opt/quorvex/ardo/setup/StartTypes"), "LxExternalNP.service=enabled\n") << "left as it is";
}

// The FTP folder's copies of the live configuration: what the account plants in place of a copy
// (a link, a second name of root's file) is replaced by a new file of the account's, and what it
// plants in the live configuration as a second name of root's file is not copied; root's file
// stays as it was.
TEST_F(SetupAsRoot, TheFtpFoldersCopiesReplaceWhatTheAccountPlantsAndCopyNoSecondName) {
  constexpr const char* kLive = "opt/quorvex/ardo/usersys/live/";
  constexpr const char* kConfigs = "opt/quorvex/ardo/drives/c/inetpub/ftproot/configs/";
  ASSERT_EQ(Install({"/cu", "/i", "/f"}), 0);
  Write("secret", "root's own\n");
  fs::permissions(Path("secret"), fs::perms(0600));
  for (const char* name : {"plain.cfg", "link.cfg", "second.cfg"}) Write(std::string(kLive) + name, "live\n");
  fs::create_symlink(Path("secret"), Path(std::string(kConfigs) + "link.cfg"));
  fs::create_hard_link(Path("secret"), Path(std::string(kConfigs) + "second.cfg"));
  fs::create_hard_link(Path("secret"), Path(std::string(kLive) + "root.cfg"));
  int failures = 0;
  EXPECT_FALSE(RunStep(PrepareFtpFolder, &failures));
  EXPECT_EQ(failures, 1) << "the second name in the live configuration, once";
  const uid_t account = AccountIds(LX_SETUP_SERVICE_USER).first;
  for (const char* name : {"plain.cfg", "link.cfg", "second.cfg"}) {
    SCOPED_TRACE(name);
    const std::string copy = Path(std::string(kConfigs) + name);
    struct stat st {};
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == account);
    EXPECT_EQ(Read(std::string(kConfigs) + name), "live\n");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path(std::string(kConfigs) + "root.cfg"))));
  struct stat st {};
  ASSERT_EQ(::stat(Path("secret").c_str(), &st), 0);
  EXPECT_EQ(Read("secret"), "root's own\n");
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SetupAsRoot, AnAdministratorsLinkAboveTheTreeIsFollowed) {
  fs::create_directories(Path("data/opt"));
  fs::create_directories(Path("var"));
  fs::create_symlink(Path("data/opt"), Path("var/opt"));
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("data/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log")));
}

TEST_F(SetupAsRoot, TheFirstLogHoldsTheWholeRunAndWhatItsCommandsSaid) {
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
  const std::string log = Read(kInstallLog);
  EXPECT_NE(log.find("\t********************\tLX4000 INSTALL\t********************\t_START_\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tCreating users, groups, and login rights.\n"), std::string::npos) << log;
  // systemd-sysusers says what it made.
  EXPECT_NE(log.find("Creating user '" LX_SETUP_SERVICE_USER "'"), std::string::npos) << log;
}

// The back-ups are the services account's copies of its own folders, made by that account.
TEST_F(SetupAsRoot, AWholeRunKeepsTheNewestFewBackupsOnlyAndCopiesLinksAsLinks) {
  ASSERT_EQ(Install({"/cu", "/i"}), 0);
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
  for (int time = 100; time < 106; ++time) Write(std::string(kUserLocal) + "backup/3.9_" + std::to_string(time) + "/etc/x", "old\n");
  Write(std::string(kUserLocal) + "backup/notes/x", "the operator's\n");
  const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
  for (const char* part : {"backup", "backup/notes", "backup/notes/x"}) {
    ASSERT_EQ(::chown(Path(std::string(kUserLocal) + part).c_str(), uid, gid), 0);
  }
  for (int time = 100; time < 106; ++time) {
    for (const char* part : {"", "/etc", "/etc/x"}) {
      const std::string old = std::string(kUserLocal) + "backup/3.9_" + std::to_string(time) + part;
      ASSERT_EQ(::chown(Path(old).c_str(), uid, gid), 0);
    }
  }
  Install({});  // whatever the later steps make of a scratch root, the back-up comes first
  std::vector<std::string> backups;
  for (const auto& e : fs::directory_iterator(Path(std::string(kUserLocal) + "backup"))) {
    backups.push_back(e.path().filename().string());
  }
  std::sort(backups.begin(), backups.end());
  ASSERT_EQ(backups.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(backups.begin(), backups.begin() + 4),
            (std::vector<std::string>{"3.9_102", "3.9_103", "3.9_104", "3.9_105"}));
  EXPECT_EQ(backups[5], "notes");
  const std::string backup = std::string(kUserLocal) + "backup/" + backups[4];
  EXPECT_EQ(Read(backup + "/etc/settings"), "kept\n");
  EXPECT_TRUE(fs::is_symlink(Path(backup + "/db/planted")));
  struct stat st {};
  ASSERT_EQ(::lstat(Path(backup + "/etc/settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid) << "copied by the services account";
}

}  // namespace
}  // namespace lx::setup::test

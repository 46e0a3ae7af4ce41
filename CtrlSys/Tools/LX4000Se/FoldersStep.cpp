// The folders of the installed system and the drop folder of the panels and cards.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "../LxRun/ControllerSite.h"
#include "HostFiles.h"
#include "Platform/Sys/SafeFiles.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {
namespace fs = std::filesystem;

// The FTP root as the installed programs name it (C:\inetpub\ftproot), under the install root.
constexpr const char* kFtpRoot = "drives/c/inetpub/ftproot";
// The configuration the running system uses (C:\quorvex\ardo\usersys\live).
constexpr const char* kLiveConfiguration = "usersys/live";
// The FTP server's settings for the FTP root, beside the host's own (never in their place), and
// the PAM service its logins go through.
constexpr const char* kFtpServerSettings = "/etc/lx4000-vsftpd.conf";
constexpr const char* kFtpPamService = "lx4000-vsftpd";
// How long making the account's folders as that account may take.
constexpr std::chrono::seconds kFolderWorkLimit{30};

// Whether `path` is there as something other than a folder (a link, a file, a FIFO, a socket):
// in the services account's folders that is the account's doing, and it is left alone.
bool NotAFolder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && fs::exists(st) && st.type() != fs::file_type::directory;
}

// Why `path`, in place of a folder, is skipped.
std::string NotAFolderSkipped(const fs::path& path) {
  std::error_code ec;
  const bool link = fs::is_symlink(path, ec);
  return path.string() + " is skipped: " + path.string() +
         (link ? " is a symbolic link that another account could have made: it is not followed"
               : " is not a folder: it is left alone");
}

// Whether `folder` holds `path`, at any depth.
bool IsAbove(const fs::path& folder, const fs::path& path) {
  for (fs::path above = path.parent_path(); above != above.parent_path(); above = above.parent_path()) {
    if (above == folder) return true;
  }
  return false;
}

// Whether a folder of `folders` above `folder` is not a folder (what lies below it was skipped
// with it).
bool BelowANonFolder(const fs::path& folder, const std::vector<fs::path>& folders) {
  for (fs::path above = folder.parent_path(); std::find(folders.begin(), folders.end(), above) != folders.end();
       above = above.parent_path()) {
    if (NotAFolder(above)) return true;
  }
  return false;
}
}  // namespace

bool InitializeFolders(SetupContext& c) {
  c.log.Print("Installation version " + std::string(LX_SETUP_VERSION));
  // The user-local tree is the services' own: they write their logs and state there. What the
  // services write in the install tree lies in folders of their own account. Files there are
  // replaced by renaming, so the folder's owner may write them whoever made them.
  std::vector<fs::path> folders = {c.Host(c.options.userLocalRoot), c.UserLocal("logs"), c.UserLocal("logs/installation")};
  for (const char* folder : run::kServiceWrittenFolders) folders.push_back(c.Install(folder));
  // A folder in one of root's is made by root and given to the account; one inside the account's
  // own folders is the account's to make, by a process of that account (what it planted there
  // then reaches nothing of root's; a link it planted is skipped with a line).
  std::vector<fs::path> nested;
  bool ok = true;
  for (const fs::path& folder : folders) {
    const bool inAccountsFolder = std::find(folders.begin(), folders.end(), folder.parent_path()) != folders.end();
    if (inAccountsFolder) {
      nested.push_back(folder);
    } else {
      ok = MakeFolder(c, folder, fs::perms(0755), kServiceAccount) && ok;
    }
  }
  ok = RunAsAccount(c, kServiceAccount, kFolderWorkLimit, [&](SetupContext& as) {
         for (const fs::path& folder : nested) {
           // A link or another kind of entry in place of one of these folders is the account's
           // own doing, even where the account may follow it: skipped with a line, and what
           // would lie in it too.
           if (NotAFolder(folder)) {
             // The install log says once that it is not written when its own folders are not.
             if (!IsAbove(folder, InstallLogPath(as.options))) as.log.Print(NotAFolderSkipped(folder));
           } else if (!BelowANonFolder(folder, folders)) {
             MakeFolder(as, folder, fs::perms(0755));
           }
         }
         return true;  // a failure is a failure line of its own
       }) && ok;
  if (ok) c.log.Print("DONE");
  return ok;
}

// The live configuration's files (not its folders, nor links) copied into the FTP folder, where
// the panels and cards fetch them; the copies are the services account's like the folder (given
// to it when this process is root).
bool CopyLiveConfiguration(SetupContext& c, const fs::path& configs) {
  c.log.Print("Copying live configuration files to ftp config directory");
  const fs::path live = c.Install(kLiveConfiguration);
  if (NotAFolder(live)) return true;  // the account's doing, which the folders' step says: nothing to copy
  std::string error;
  const std::vector<std::string> names = EntriesSafely(live, EntryKind::RegularFile, &error);
  std::error_code ec;
  if (!error.empty() && fs::exists(fs::symlink_status(live, ec))) {  // there, but refused or unreadable
    c.log.Failure("Cannot read the live configuration: " + error);
    return false;
  }
  bool ok = true;
  for (const std::string& name : names) {
    const std::optional<std::string> text = ReadFileSafely(live / name, &error);
    if (!text || !WriteFileSafely(configs / name, *text, WriteMode::Replace, 0644, &error)) {
      c.log.Failure("Cannot copy " + (live / name).string() + ": " + error);
      ok = false;
      continue;
    }
    ok = GiveTo(c, configs / name, kServiceAccount) && ok;
  }
  return ok;
}

namespace {

// The settings Debian's vsftpd serves the FTP root with: logins only (no anonymous access), each
// kept inside the root; uploads are written with a umask that lets the services account read
// them. Only the upload group may write, and only in configs: the folders' modes say so.
std::string FtpServerSettings(const fs::path& ftpRoot) {
  return "# The LX4000 FTP site, written by LX4000Se /f: members of " + std::string(kUploadGroup) +
         " upload configuration\n"
         "# archives into configs, where the host agent picks them up. No anonymous access.\n"
         "listen=NO\n"
         "listen_ipv6=YES\n"
         "anonymous_enable=NO\n"
         "local_enable=YES\n"
         "write_enable=YES\n"
         "local_umask=022\n"
         "chroot_local_user=YES\n"
         "local_root=" + ftpRoot.string() + "\n"
         "pasv_min_port=" + std::to_string(kFtpPassiveFirstPort) + "\n"
         "pasv_max_port=" + std::to_string(kFtpPassiveLastPort) + "\n"
         "secure_chroot_dir=/var/run/vsftpd/empty\n"
         "pam_service_name=" + std::string(kFtpPamService) + "\n";
}

// The logins of that site: members of the upload group only (any other local account with a
// password is refused at its login), then the checks Debian's vsftpd service makes.
std::string FtpPamService() {
  return "# Logins to the LX4000 FTP site, written by LX4000Se /f: members of " + std::string(kUploadGroup) +
         " only.\n"
         "auth\trequired\tpam_succeed_if.so quiet user ingroup " + kUploadGroup + "\n"
         "auth\trequired\tpam_listfile.so item=user sense=deny file=/etc/ftpusers onerr=succeed\n"
         "@include common-account\n"
         "@include common-session\n"
         "@include common-auth\n"
         "auth\trequired\tpam_shells.so\n";
}

bool WriteFtpServerSettings(SetupContext& c, const fs::path& ftpRoot) {
  const std::pair<fs::path, std::string> files[] = {
      {c.Host(kFtpServerSettings), FtpServerSettings(ftpRoot)},
      {c.Host(std::string("/etc/pam.d/") + kFtpPamService), FtpPamService()},
  };
  for (const auto& [file, text] : files) {
    std::string error;
    if (!MakeFolder(c, file.parent_path(), fs::perms(0755)) ||
        !WriteFileSafely(file, text, WriteMode::Replace, 0644, &error)) {
      if (!error.empty()) c.log.Failure("Cannot write " + file.string() + ": " + error);
      return false;
    }
  }
  c.log.Print("Written " + files[0].first.string() + ": vsftpd run with these settings serves the FTP folder");
  return true;
}

// Whether `folder` kept the mode it was given, so that no one else may write there.
bool KeptAsMade(SetupContext& c, const fs::path& folder, fs::perms mode) {
  std::error_code ec;
  const fs::perms found = fs::status(folder, ec).permissions();
  if (ec || found != mode) {
    c.log.Failure(folder.string() + " does not have the mode it was given: others than those it is for may write there");
    return false;
  }
  return true;
}


// Whether `configs` is there as made: a folder of the services account's with the upload group
// and `mode`. The services account looks (the FTP root is its folder).
bool ConfigsAsMade(SetupContext& c, const fs::path& configs, fs::perms mode) {
  const std::vector<GroupEntry> groups = ReadGroups(c);
  const auto upload = std::find_if(groups.begin(), groups.end(), [](const GroupEntry& g) { return g.name == kUploadGroup; });
  if (upload == groups.end()) return false;
  const gid_t group = upload->gid;
  const std::optional<std::string> answer =
      FetchAsAccount(c, kServiceAccount, kFolderWorkLimit, [&](SetupContext&) -> std::optional<std::string> {
        struct stat st {};
        const bool made = ::lstat(configs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                          st.st_gid == group && (st.st_mode & 07777) == static_cast<mode_t>(mode);
        return std::string(made ? "made" : "");
      });
  return answer && *answer == "made";
}
// What lies at `path` in one of root's folders in place of a folder, removed (the entry
// itself, never what a link names) with a line. False after a failure line.
bool RemoveNonFolder(SetupContext& c, const fs::path& path) {
  if (!NotAFolder(path)) return true;
  std::string error;
  if (!RemoveTreeSafely(path, &error)) {
    c.log.Failure("Cannot remove " + path.string() + ", which is not a folder: " + error);
    return false;
  }
  c.log.Print("Removed " + path.string() + ": it was not a folder");
  return true;
}
}  // namespace

bool PrepareFtpFolder(SetupContext& c) {
  c.log.Print("Making sure the ftp config directory exists.");
  const fs::path root = c.Install(kFtpRoot);
  const fs::path configs = root / "configs";
  // The root a login sees, written by the services account alone.
  const fs::perms rootMode = fs::perms(0755);
  // The upload group writes in configs and what it puts there takes the group; the services
  // account owns the folder, so it reads and removes what was uploaded; others only read.
  const fs::perms configsMode = fs::perms(02775);
  // The FTP root, root's own when it is new (an existing one keeps its owner until it is given
  // to the account below).
  bool ok = MakeFolder(c, root, rootMode);
  if (ok && !ConfigsAsMade(c, configs, configsMode)) {
    // Made or mended by root in the FTP root taken back from the account first, so that nothing
    // the account plants there meanwhile is followed or changed; what it planted before in
    // place of the folder (a file, a link...) is removed, never followed.
    ok = GiveTo(c, root, "root") && RemoveNonFolder(c, configs) &&
         MakeFolder(c, configs, configsMode, kServiceAccount, kUploadGroup);
  }
  ok = MakeFolder(c, root, rootMode, kServiceAccount) && ok;
  // The live configuration and the FTP folder are both the services account's: the copy is
  // that account's to make, and to check.
  ok = ok && RunAsAccount(c, kServiceAccount, kFolderWorkLimit, [&](SetupContext& as) {
         return CopyLiveConfiguration(as, configs) && KeptAsMade(as, configs, configsMode);
       });
  ok = ok && WriteFtpServerSettings(c, root);
  ok = ok && KeptAsMade(c, root, rootMode);
  if (ok) c.log.Print("DONE");
  return ok;
}

const std::vector<Step>& Steps() {
  // The accounts come first: the folders are given to the services account.
  static const std::vector<Step> steps = {
      {"/cu", "Create LX4000 Users", CreateAccounts, true},
      {"/i", "Initialize Installation", [](SetupContext& c) { return InitializeFolders(c) && SaveStartTypes(c); }, true},
      {"/s", "Stops LX4000 Software", StopServices, false},
      {"/u", "Unregister LX4000 Software", UnregisterServices, false, true},
      {"/k", "Set Registry Keys", WriteRegistrySettings, true},
      {"/f", "Set FTP Permissions", PrepareFtpFolder, true},
      {"/w", "Configure Firewall", WriteFirewallRules, true},
      {"/db", "Create DB", CreateDatabases, true},
      {"/r", "Register LX4000 Software", RegisterServices, true},
      {"/cs", "Set Client Computer Settings", WriteClientSettings, false},
  };
  return steps;
}

}  // namespace lx::setup

// The folders of the installed system and the drop folder of the panels and cards.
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
}  // namespace

bool InitializeFolders(SetupContext& c) {
  c.log.Print("Installation version " + std::string(LX_SETUP_VERSION));
  bool ok = true;
  // The user-local tree is the services' own: they write their logs and state there.
  for (const char* folder : {"", "logs", "logs/installation"}) {
    ok = MakeFolder(c, c.UserLocal(folder), fs::perms(0755), kServiceAccount) && ok;
  }
  // What the services write in the install tree lies in folders of their own account. Files
  // there are replaced by renaming, so the folder's owner may write them whoever made them.
  for (const char* folder : run::kServiceWrittenFolders) {
    ok = MakeFolder(c, c.Install(folder), fs::perms(0755), kServiceAccount) && ok;
  }
  if (ok) c.log.Print("DONE");
  return ok;
}

// The live configuration's files (not its folders, nor links) copied into the FTP folder, where
// the panels and cards fetch them; the copies are the services account's like the folder.
bool CopyLiveConfiguration(SetupContext& c, const fs::path& configs) {
  c.log.Print("Copying live configuration files to ftp config directory");
  const fs::path live = c.Install(kLiveConfiguration);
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

bool PrepareFtpFolder(SetupContext& c) {
  c.log.Print("Making sure the ftp config directory exists.");
  // Written by the services account only (the FTP server logs on as it); others may read.
  const fs::perms mode = fs::perms(0755);
  bool ok = MakeFolder(c, c.Install(kFtpRoot), mode, kServiceAccount);
  ok = ok && MakeFolder(c, c.Install(std::string(kFtpRoot) + "/configs"), mode, kServiceAccount);
  ok = ok && CopyLiveConfiguration(c, c.Install(std::string(kFtpRoot) + "/configs"));
  std::error_code ec;
  for (const fs::path& folder : {c.Install(kFtpRoot), c.Install(std::string(kFtpRoot) + "/configs")}) {
    const fs::perms found = fs::status(folder, ec).permissions();
    if (ec || (found & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none) {
      c.log.Failure(folder.string() + " is writable by others than its owner");
      ok = false;
    }
  }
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

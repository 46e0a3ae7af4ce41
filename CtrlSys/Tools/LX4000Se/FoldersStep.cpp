// The folders of the installed system and the drop folder of the panels and cards.
#include "../LxRun/ControllerSite.h"
#include "HostFiles.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {
namespace fs = std::filesystem;

// The FTP root as the installed programs name it (C:\inetpub\ftproot), under the install root.
constexpr const char* kFtpRoot = "drives/c/inetpub/ftproot";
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

bool PrepareFtpFolder(SetupContext& c) {
  c.log.Print("Making sure the ftp config directory exists.");
  // Written by the services account only (the FTP server logs on as it); others may read.
  const fs::perms mode = fs::perms(0755);
  bool ok = MakeFolder(c, c.Install(kFtpRoot), mode, kServiceAccount);
  ok = ok && MakeFolder(c, c.Install(std::string(kFtpRoot) + "/configs"), mode, kServiceAccount);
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
  };
  return steps;
}

}  // namespace lx::setup

// The system's groups and accounts, made by systemd-sysusers from a file of the install tree:
// system accounts (below the first person's uid), no password (locked), no login shell. An
// account of the same name (in any letter case) that is not such an account is someone's own:
// it is refused, never changed or given the system's groups.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "HostFiles.h"
#include "SetupSteps.h"
#include "Utilities/Db/DbSettings.h"

namespace lx::setup {

namespace {

// Used both to recognise the system's own accounts before the run and to check them after it.
constexpr std::uint32_t kFirstPersonUid = 1000;
// Compared as exact text, so an account with a different no-login program counts as someone
// else's.
constexpr const char* kNoLoginShell = "/usr/sbin/nologin";

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::vector<std::string> Groups() {
  std::vector<std::string> groups = {"ArdoEngineers", kUploadGroup, kCatalogReadersGroup};
  for (const Account& a : SystemAccounts()) {
    // Accounts may share a group or have none (""). ArdoAdmins is named by three accounts and is
    // listed once.
    if (*a.group && std::find(groups.begin(), groups.end(), a.group) == groups.end()) groups.emplace_back(a.group);
  }
  return groups;
}

// Builds the sysusers lines: g for a group, u for an account, m for a membership. ArdoServices
// gives a u line with its quoted comment and a line "m ArdoServices ArdoAdmins"; LxCPBoot has no
// group and gets no m line. The "-" leaves the choice of the id to systemd-sysusers.
std::string SysusersText() {
  std::string text = "# The system's groups and accounts (made by LX4000Se; again is harmless).\n";
  for (const std::string& g : Groups()) text += "g " + g + " -\n";
  for (const Account& a : SystemAccounts()) {
    text += std::string("u ") + a.name + " - \"" + a.comment + "\" / " + kNoLoginShell + "\n";
    if (*a.group) text += std::string("m ") + a.name + " " + a.group + "\n";
  }
  return text;
}

// Refuses accounts whose name is taken by one that is not the system's own.
bool NoForeignAccounts(SetupContext& c) {
  bool clear = true;
  // Goes on after a conflict so that one run reports all of them.
  for (const PasswdEntry& e : ReadPasswd(c)) {
    for (const Account& a : SystemAccounts()) {
      if (Lower(e.name) != Lower(a.name)) continue;
      // Lets through the accounts of an earlier run, so setup can be repeated. The name must match
      // exactly here: "ardoadmin" is refused even with a system uid and no login shell, and so is
      // uid 0.
      if (e.name == a.name && e.uid < kFirstPersonUid && e.uid != 0 && e.shell == kNoLoginShell) continue;
      c.log.Failure("The account " + e.name + " exists and is not a system account without login: it is left as it is, "
                    "and " + a.name + " is not made");
      clear = false;
    }
  }
  return clear;
}

// Reads the users and groups again after systemd-sysusers has run, so success rests on what is
// there and not only on the exit of the program.
bool Verify(SetupContext& c) {
  const std::vector<PasswdEntry> users = ReadPasswd(c);
  const auto groups = ReadGroups(c);
  bool ok = true;
  for (const Account& a : SystemAccounts()) {
    const auto user = std::find_if(users.begin(), users.end(), [&](const PasswdEntry& e) { return e.name == a.name; });
    if (user == users.end() || user->shell != kNoLoginShell || user->uid >= kFirstPersonUid) {
      c.log.Failure("The account " + std::string(a.name) + " is missing or may log in");
      ok = false;
      continue;
    }
    if (!*a.group) continue;
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.name == a.group; });
    // Looks in the group's member list; an account that has the group only as its primary group
    // would not be found.
    if (group == groups.end() ||
        std::find(group->members.begin(), group->members.end(), a.name) == group->members.end()) {
      c.log.Failure("The account " + std::string(a.name) + " is not a member of " + a.group);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

// The one list behind the conflict check, the sysusers text and the verification. A group of ""
// means none; it must not be null, since its first character is read.
const std::vector<Account>& SystemAccounts() {
  static const std::vector<Account> accounts = {
      {"ArdoAdmin", "LX4000 system administrator account", "ArdoAdmins"},
      {"ArdoServices", "LX4000 system services account", "ArdoAdmins"},
      {"ArdoSupport", "LX4000 support account", "ArdoAdmins"},
      {"LxCPBoot", "LX4000 control panel account", ""},
  };
  return accounts;
}

bool CreateAccounts(SetupContext& c) {
  c.log.Print("Creating users, groups, and login rights.");
  // Comes before anything is written, so a name conflict leaves neither a file nor a new account
  // behind.
  if (!NoForeignAccounts(c)) return false;
  const std::filesystem::path file = c.Install("lib/sysusers.d/lx4000-accounts.conf");
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0755))) return false;
  // The temporary stream is destroyed with the condition, so the file is closed before
  // systemd-sysusers reads it.
  if (!(std::ofstream(file, std::ios::trunc) << SysusersText())) {
    c.log.Failure("Cannot write " + file.string());
    return false;
  }
  std::vector<std::string> arguments;
  // For an install under another root, the accounts go into that root and not into this computer's
  // own files.
  if (!c.OnThisHost()) arguments.push_back("--root=" + c.options.root.string());
  arguments.push_back(file.string());
  if (!Run(c, "/usr/bin/systemd-sysusers", arguments)) return false;
  const bool ok = Verify(c);
  if (ok) c.log.Print("DONE");
  return ok;
}

}  // namespace lx::setup

#include "SetupRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "HostFiles.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "RegistryAccess.h"
#include "Platform/Sys/SafeFiles.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {
namespace fs = std::filesystem;

// The version the registry names, read as the services account (the registry is in its folder).
// Root finds none before that account exists: an installation makes it before it writes there.
std::optional<std::string> InstalledVersion(SetupContext& c) {
  if (::geteuid() == 0 && !OwnerOf(c.options, kServiceAccount)) return std::nullopt;
  const auto stored = ReadConfigValuesAsAccount(c, {{kCtrlSysConfigKey, "InstalledVersion"}});
  if (!stored || !(*stored)[0] || !std::holds_alternative<std::string>(*(*stored)[0])) return std::nullopt;
  return TextOf((*stored)[0]);
}

}  // namespace

std::string BackupFolderName(const std::string& installedVersion, long long seconds) {
  std::string name = installedVersion.empty() ? "Unknown_Version" : installedVersion.substr(0, 64);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') ch = '_';
  }
  return name + "_" + std::to_string(seconds);
}

namespace {

// The back-ups kept in <user-local>/backup: the newest, the one a run has just made among them.
constexpr std::size_t kBackupsKept = 5;
// How long copying the settings and catalogs aside may take: far more than a copy needs.
constexpr std::chrono::seconds kBackupLimit{300};

// The time a back-up folder's name ends in; nothing for a folder that is not a back-up.
std::optional<long long> BackupTime(const std::string& name) {
  const auto underscore = name.rfind('_');
  if (underscore == std::string::npos) return std::nullopt;
  const std::string digits = name.substr(underscore + 1);
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(digits);
}

void PruneBackups(SetupContext& c, const fs::path& folder) {
  std::string error;
  std::vector<std::pair<long long, std::string>> backups;
  for (const std::string& name : EntriesSafely(folder, EntryKind::Folder, &error)) {
    if (const auto time = BackupTime(name)) backups.emplace_back(*time, name);
  }
  std::sort(backups.rbegin(), backups.rend());  // the newest first
  for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
    const fs::path old = folder / backups[i].second;
    // An old copy that cannot go (what the account made of it) is no reason to fail the
    // installation, nor every one after it: it is kept, and said.
    if (RemoveTreeSafely(old, &error)) {
      c.log.Print("Removed the old back-up " + old.string());
    } else {
      c.log.Print("The old back-up " + old.string() + " is kept: it cannot be removed (" + error +
                  "); remove it by hand");
    }
  }
}

// The folder the back-ups go in, made when missing. It is the services account's own, and this
// process is that account: whatever lies there in place of it (a file, a FIFO, a socket, a link,
// a second name of another account's file) holds no back-up, which are folders in it, and is
// removed (a link itself, never what it names) with a line, so that the copy is made and no
// upgrade is held up by it. False after a failure line.
bool MakeBackupFolder(SetupContext& as, const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    std::string error;
    if (!RemoveTreeSafely(folder, &error)) {
      as.log.Failure(folder.string() + " is not a folder and cannot be removed (" + error +
                     "): move it away and run the setup again");
      return false;
    }
    as.log.Print(folder.string() + " was not a folder: it is removed, and the back-ups are kept in a new folder there");
  }
  return MakeFolder(as, folder, fs::perms(0755));
}

// Its settings and catalogs copied aside (links as links), and the oldest back-ups beyond the
// few kept removed.
bool CopySettingsAside(SetupContext& c, const std::string& version) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path folder = c.UserLocal("backup");
  if (!MakeBackupFolder(c, folder)) return false;
  std::error_code ec;
  // Two runs in one second: the second takes the next free second.
  while (fs::exists(fs::symlink_status(folder / BackupFolderName(version, seconds), ec))) ++seconds;
  const fs::path backup = folder / BackupFolderName(version, seconds);
  if (!MakeFolder(c, backup, fs::perms(0700))) return false;
  bool ok = true;
  for (const char* part : {"etc", "db"}) {
    if (!fs::exists(c.Install(part), ec)) continue;
    std::string error;
    if (!CopyTreeSafely(c.Install(part), backup / part, &error)) {
      c.log.Failure("Cannot back up " + c.Install(part).string() + ": " + error);
      ok = false;
    }
  }
  c.log.Print("Previous LX4000 settings are saved in " + backup.string());
  PruneBackups(c, folder);
  return ok;
}

// Before a whole installation over an installed one. What is copied, and where to, are the
// services account's folders: the copy is made by that account, never by root.
void BackUpSettings(SetupContext& c, const std::string& version) {
  RunAsAccount(c, kServiceAccount, kBackupLimit, [&version](SetupContext& as) { return CopySettingsAside(as, version); });
}

// The closing lines: a whole installation says it installed; a run of chosen steps (a removal's
// or an upgrade's stopping and unregistering, say) names the steps it did.
void ReportResult(SetupContext& c, const std::vector<std::string>& chosen) {
  if (c.log.Failures() > 0) {
    c.log.Print("LX4000 Verification is a FAILURE");
    c.log.Print("Search for \"[FAILURE]\" in the log file to find the errors that occurred during installation");
  } else if (chosen.empty()) {
    c.log.Print("LX4000 Verification is a SUCCESS");
    c.log.Print("Successfully Installed " + std::string(LX_SETUP_VERSION) + " LX4000 Software");
  } else {
    std::string done;
    for (const Step& s : Steps()) {
      if (std::find(chosen.begin(), chosen.end(), s.switchText) != chosen.end()) done += (done.empty() ? "" : ", ") + std::string(s.usage);
    }
    c.log.Print("LX4000 Verification is a SUCCESS");
    c.log.Print("Successfully done: " + done);
  }
  c.log.Print("LX4000 Installation Log is located at " + c.log.File().parent_path().string());
}

}  // namespace

int RunInstallation(const CommandLine& line) {
  SetupLog log(InstallLogPath(line.options));
  SetupContext c{line.options, log};
  const bool whole = line.steps.empty();
  log.Print("********************\tLX4000 INSTALL\t********************\t_START_");
  if (c.OnThisHost() && !c.SystemdRuns()) {
    log.Print("No systemd on this host (no /run/systemd/system): skipped telling systemd of the units and "
              "stopping or starting services; the units take effect when the host boots with systemd");
  }
  if (whole) {
    // An installed tree is backed up even where its registry names no version (the account put
    // something else in its place): its catalogs are migrated all the same.
    const std::optional<std::string> version = InstalledVersion(c);
    if (fs::exists(c.Install("etc"))) BackUpSettings(c, version.value_or(""));
  }
  for (const Step& s : Steps()) {
    const bool selected = std::find(line.steps.begin(), line.steps.end(), s.switchText) != line.steps.end();
    if (whole ? !s.inInstallation : !selected) continue;
    if (s.onlyAfterSuccess && log.Failures() > 0) {
      log.Failure(std::string(s.usage) + " not done: an earlier step failed, and the software stays registered");
      continue;
    }
    s.run(c);  // a step that fails says so in its own failure lines
  }
  const bool failed = log.Failures() > 0;
  const bool started = whole && c.SystemdRuns() && !failed && StartServices(c);
  if (whole && failed) StartServicesThatRan(c);
  ReportResult(c, line.steps);
  if (started) log.Print("Finished Installation of LX4000. No restart is needed: its services are started.");
  log.Print("********************\tLX4000 INSTALL\t********************\t_END_");
  return log.Failures() == 0 ? 0 : 1;
}

namespace {

// The values /show prints, a line each, read as the services account; the answer begins with '+',
// or is '-' and the name of a value asked for by name that is not there.
std::optional<std::string> ShownValues(SetupContext& c, const std::string& valueName) {
  return ReadRootRegistryAsAccount(c, [&valueName](SetupContext& as) -> std::optional<std::string> {
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    if (!key && key.Status() != ERROR_FILE_NOT_FOUND) {
      const std::string why = lx::GetRegistryRefusal();
      as.log.Failure("The registry cannot be read: " +
                     (why.empty() ? "error " + std::to_string(key.Status()) : why));
      return std::nullopt;
    }
    const std::vector<std::string> names = valueName.empty() ? key.ValueNames() : std::vector{valueName};
    std::string shown = "+";
    for (const std::string& name : names) {
      if (const auto text = key.ReadString(name)) {
        shown += name + " = \"" + *text + "\"\n";
      } else if (const auto number = key.ReadDword(name)) {
        shown += name + " = " + std::to_string(*number) + "\n";
      } else if (!valueName.empty()) {
        return "-" + name;
      }
    }
    return shown;
  });
}

}  // namespace

int RunValueCommand(const CommandLine& line) {
  SetupLog log(InstallLogPath(line.options));
  SetupContext c{line.options, log};
  if (line.action == CommandLine::Action::ShowValues) {
    const std::optional<std::string> shown = ShownValues(c, line.valueName);
    if (!shown) return 1;
    if ((*shown)[0] == '-') {
      std::cerr << "No value " << shown->substr(1) << "\n";
      return 1;
    }
    std::cout << shown->substr(1);
    return 0;
  }
  const ConfigValue value = line.action == CommandLine::Action::SetString
                                ? ConfigValue(line.value)
                                : ConfigValue(static_cast<std::uint32_t>(std::stoul(line.value)));
  const bool written = InRootRegistryAsAccount(c, [&](SetupContext& as) {
    return WriteConfigValue(as, RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey), line.valueName, value);
  });
  return written ? 0 : 1;
}

}  // namespace lx::setup

// The units of the install tree made known to systemd (linked into /etc/systemd/system, as
// `systemctl link` does), each enabled or not as its start type says, and the components'
// registration. A start type is whether the unit is wanted by multi-user.target; the ones found
// before an installation are kept in a folder of root's alone and given back after it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "../LxRun/ControllerSite.h"
#include "../LxRun/SystemRegistration.h"
#include "HostFiles.h"
#include "InstallRecords.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/UserAccount.h"
#include "RegistryAccess.h"
#include "Platform/Sys/SafeFiles.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnitFolder = "/etc/systemd/system";
constexpr const char* kWantsFolder = "/etc/systemd/system/multi-user.target.wants";

// Interfaces an operator enables where the site has the equipment, and the DHCP service, enabled
// on the controllers that serve addresses.
bool OptionalByDefault(const std::string& unit) {
  return unit == "LxExternalNP.service" || unit == "LxSonyROT16SBus.service" || unit == "LxDHCP.service" ||
         unit.rfind("LxHybridCardSVC", 0) == 0;
}

// The record of the units that ran when the services were stopped before an upgrade, started
// again after it.
fs::path StoppedUnitsFile(const SetupContext& c) { return RecordsFolder(c) / "StoppedUnits"; }

std::string UnitTarget(const SetupContext& c, const std::string& unit) {
  return c.options.installRoot + "/lib/systemd/system/" + unit;
}

// The saved start types (none when there are none, or they are refused).
std::map<std::string, bool> ReadSaved(SetupContext& c) {
  std::map<std::string, bool> saved;
  std::istringstream in(
      ReadInstallRecord(c, "StartTypes", "The saved start types are not read").value_or(std::string()));
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string value = line.substr(eq + 1);
    if (value == "enabled" || value == "disabled") saved[line.substr(0, eq)] = value == "enabled";
  }
  return saved;
}

bool WriteSaved(SetupContext& c, const std::map<std::string, bool>& saved) {
  std::string text;
  for (const auto& [unit, enabled] : saved) text += unit + '=' + (enabled ? "enabled" : "disabled") + '\n';
  return WriteInstallRecord(c, "StartTypes", text, "Unable to save Startup Type Settings");
}

// Forgets which units ran before: the next start takes the enabled ones.
bool ForgetStoppedUnits(SetupContext& c) {
  std::string error;
  if (RemoveTreeSafely(StoppedUnitsFile(c), &error)) return true;
  c.log.Failure("Cannot remove " + StoppedUnitsFile(c).string() + ": " + error);
  return false;
}

// Makes `link` point at `target`, replacing a link that points elsewhere.
bool Link(SetupContext& c, const fs::path& link, const std::string& target) {
  std::error_code ec;
  if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) return true;
  fs::create_directories(link.parent_path(), ec);
  fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
  if (ec) c.log.Failure("Cannot link " + link.string() + ": " + ec.message());
  return !ec;
}

bool Unlink(SetupContext& c, const fs::path& link) {
  std::error_code ec;
  if (!fs::is_symlink(link, ec)) return true;
  fs::remove(link, ec);
  if (ec) c.log.Failure("Cannot remove " + link.string() + ": " + ec.message());
  return !ec;
}

bool ApplyStartType(SetupContext& c, const std::string& unit, bool enabled) {
  const fs::path wants = c.Host(std::string(kWantsFolder) + "/" + unit);
  return enabled ? Link(c, wants, std::string(kUnitFolder) + "/" + unit) : Unlink(c, wants);
}

// The system bus's policy of the install tree, and the link to it where the bus reads it.
const std::string kBusPolicy = std::string(LX_SETUP_BUS_PREFIX) + ".lx.conf";
fs::path BusPolicyLink(const SetupContext& c) { return c.Host("/etc/dbus-1/system.d/" + kBusPolicy); }

bool LinkBusPolicy(SetupContext& c) {
  std::error_code ec;
  if (!fs::exists(c.Install("share/dbus-1/system.d/" + kBusPolicy), ec)) return true;
  return Link(c, BusPolicyLink(c), c.options.installRoot + "/share/dbus-1/system.d/" + kBusPolicy);
}

// The tree is registered (its bus policy or one of its units linked) rather than unregistered
// by a removal.
bool Registered(const SetupContext& c, const std::vector<std::string>& units) {
  std::error_code ec;
  if (fs::is_symlink(BusPolicyLink(c), ec)) return true;
  return std::any_of(units.begin(), units.end(), [&](const std::string& u) {
    return fs::is_symlink(c.Host(std::string(kUnitFolder) + "/" + u), ec);
  });
}

bool ReloadSystemd(SetupContext& c) {
  return !c.SystemdRuns() || Run(c, c.ServiceManager(), {"daemon-reload"});
}

// Where the system bus of the root reads the service files of the programs it starts.
fs::path BusServiceFolder(const SetupContext& c) { return c.Host("/usr/share/dbus-1/system-services"); }

// How long the registration of every program and module may take as the services account.
constexpr std::chrono::seconds kRegistrationLimit{300};

// The programs and modules register their classes in the registry, which lies in the services
// account's folder: a child of that account runs them, and the bus service files they write go
// to a scratch folder of its own, dropped after.
bool RegisterInRegistry(SetupContext& c, const std::string& binDir) {
  return RunAsAccount(c, kServiceAccount, kRegistrationLimit, [&binDir](SetupContext& as) {
    UseRootRegistry(as);
    char scratch[] = "/tmp/lx4000-registration.XXXXXX";
    if (::mkdtemp(scratch) == nullptr) {
      as.log.Failure(std::string("Cannot make a scratch folder for the registration: ") + std::strerror(errno));
      return false;
    }
    ::setenv("LX_BUS_SERVICE_DIR", scratch, 1);
    std::string error;
    const bool registered = run::RegisterSystem(binDir, run::ModuleFolderOf(binDir),
                                                [&](const std::string& s) { as.log.Print(s); }, &error);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!registered) as.log.Failure("Registration failed: " + error);
    return registered;
  });
}

// The system bus's service files say what the bus runs, and as whom: root's own, written here
// from the package's list of programs, each as its registration would write it.
bool WriteBusServiceFiles(SetupContext& c, const std::string& binDir) {
  const std::string folder = BusServiceFolder(c).string();
  for (const run::SystemProgram& p : run::SystemPrograms()) {
    if (!run::HasRegistration(p)) continue;
    if (FAILED(bus::WriteServiceFile(folder, p.program, binDir + "/" + p.program))) {
      c.log.Failure("Cannot write the bus service file of " + std::string(p.program) + " in " + folder);
      return false;
    }
  }
  return true;
}

bool RegisterComponents(SetupContext& c) {
  const std::string binDir = c.Install("bin").string();
  return RegisterInRegistry(c, binDir) && WriteBusServiceFiles(c, binDir);
}

// Every capability a program of the list needs, as setcap names them ("cap_a,cap_b,..."), and
// cap_setpcap, with which the launcher cuts the bounding set of a program the system bus starts.
std::string AllCapabilities() {
  std::set<std::string> names = {"cap_setpcap"};
  for (const char* list : {
#define LX_PROGRAM_CAPABILITIES(program, capabilities, ...) capabilities,
#include "Registration/ProgramCapabilities.def"
#undef LX_PROGRAM_CAPABILITIES
       }) {
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) names.insert(name);
  }
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ",") + name;
  return all;
}

std::optional<std::uint32_t> ServiceGroup(const SetupContext& c) {
  for (const PasswdEntry& e : ReadPasswd(c)) {
    if (e.name == kServiceAccount) return e.gid;
  }
  return std::nullopt;
}

// The launcher that gives each program of the list its capabilities when the bus starts it
// (LxWithCapabilities) gets them all, once it is runnable by root and the services' group alone
// (a change of owner would drop them again).
bool GiveProgramCapabilities(SetupContext& c) {
  const std::optional<UserAccount> self = GetProcessUser();
  if (!self || self->name != "root") return true;  // files and capabilities are root's to give
  const std::optional<std::uint32_t> group = ServiceGroup(c);
  if (!group) {
    c.log.Failure(std::string("No account ") + kServiceAccount + " to give the programs' capabilities to");
    return false;
  }
  const std::string file = c.Install("bin/LxWithCapabilities").string();
  if (::chown(file.c_str(), 0, *group) != 0 || ::chmod(file.c_str(), 0750) != 0) {
    c.log.Failure("Cannot limit " + file + " to the services' group: " + std::strerror(errno));
    return false;
  }
  if (!Run(c, "/usr/sbin/setcap", {AllCapabilities() + "=p", file})) return false;
  if (::getxattr(file.c_str(), "security.capability", nullptr, 0) <= 0) {
    c.log.Failure(file + " has no capabilities after setcap");
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> InstalledUnits(const SetupContext& c) {
  std::vector<std::string> units;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(c.Install("lib/systemd/system"), ec)) {
    if (entry.path().extension() == ".service") units.push_back(entry.path().filename().string());
  }
  std::sort(units.begin(), units.end());
  return units;
}

std::map<std::string, bool> DefaultStartTypes(const std::vector<std::string>& units) {
  std::map<std::string, bool> types;
  for (const std::string& u : units) types[u] = !OptionalByDefault(u);
  return types;
}

std::map<std::string, bool> ReadStartTypes(const SetupContext& c, const std::vector<std::string>& units) {
  std::map<std::string, bool> types;
  std::error_code ec;
  for (const std::string& u : units) {
    if (fs::is_symlink(c.Host(std::string(kUnitFolder) + "/" + u), ec)) {
      types[u] = fs::is_symlink(c.Host(std::string(kWantsFolder) + "/" + u), ec);
    }
  }
  return types;
}

bool SaveStartTypes(SetupContext& c) {
  c.log.Print("Loading LX4000 Previous Startup Settings");
  std::map<std::string, bool> saved = ReadSaved(c);
  const std::vector<std::string> units = InstalledUnits(c);
  std::map<std::string, bool> found = ReadStartTypes(c, units);
  // `systemctl disable` of a linked unit removes its link too: a unit linked before (every linked
  // unit is saved) that lost its link while the tree stays registered was disabled.
  if (Registered(c, units)) {
    for (const std::string& unit : units) {
      if (saved.count(unit) && !found.count(unit)) found[unit] = false;
    }
  }
  for (const auto& [unit, enabled] : found) {
    c.log.Print("Found Existing Startup Type Settings for " + unit + ": " + (enabled ? "enabled" : "disabled"));
    saved[unit] = enabled;
  }
  return WriteSaved(c, saved);
}

bool LinkUnits(SetupContext& c) {
  const std::vector<std::string> units = InstalledUnits(c);
  if (units.empty()) {
    c.log.Failure("No units in " + c.Install("lib/systemd/system").string());
    return false;
  }
  std::map<std::string, bool> saved = ReadSaved(c);
  std::map<std::string, bool> wanted = DefaultStartTypes(units);
  for (const auto& [unit, enabled] : saved) {
    if (wanted.count(unit)) wanted[unit] = enabled;
  }
  bool ok = true;
  for (const auto& [unit, enabled] : wanted) {
    ok = Link(c, c.Host(std::string(kUnitFolder) + "/" + unit), UnitTarget(c, unit)) && ok;
    ok = ApplyStartType(c, unit, enabled) && ok;
  }
  if (ReadStartTypes(c, units) != wanted) {
    c.log.Failure("LX4000 Services' Startup Types do not match the saved settings");
    ok = false;
  }
  // Every linked unit is saved, so that a unit whose link is gone later was disabled.
  for (const auto& [unit, enabled] : wanted) saved[unit] = enabled;
  ok = WriteSaved(c, saved) && ok;
  ok = LinkBusPolicy(c) && ok;
  return ReloadSystemd(c) && ok;
}

bool RegisterServices(SetupContext& c) {
  c.log.Print("Registering new QUORVEX LX4000 software...");
  bool ok = LinkUnits(c);
  ok = GiveProgramCapabilities(c) && ok;
  ok = RegisterComponents(c) && ok;
  if (ok) c.log.Print("DONE");
  return ok;
}

namespace {

// Which of `units` run now, kept for the start after the installation.
bool KeepRunningUnits(SetupContext& c, const std::vector<std::string>& units) {
  const std::optional<std::vector<std::string>> running = RunningUnits(c, units);
  if (!running) return false;
  std::string text;
  for (const std::string& unit : *running) text += unit + '\n';
  return WriteInstallRecord(c, "StoppedUnits", text, "Unable to keep which services ran");
}

// The units that ran before the installation, as kept when they were stopped; nothing when none
// were kept (a first installation). Only units of the tree that are linked count.
std::optional<std::vector<std::string>> UnitsThatRan(SetupContext& c, const std::map<std::string, bool>& linked) {
  const std::optional<std::string> kept =
      ReadInstallRecord(c, "StoppedUnits", "Which services ran before is not read");
  if (!kept) return std::nullopt;
  std::vector<std::string> units;
  std::istringstream in(*kept);
  for (std::string unit; std::getline(in, unit);) {
    if (linked.count(unit)) units.push_back(unit);
  }
  return units;
}

// After an upgrade the units that ran before it; after a first installation (nothing kept) the
// enabled ones.
std::vector<std::string> UnitsToStart(SetupContext& c) {
  const std::map<std::string, bool> linked = ReadStartTypes(c, InstalledUnits(c));
  if (std::optional<std::vector<std::string>> ran = UnitsThatRan(c, linked)) return *ran;
  std::vector<std::string> units;
  for (const auto& [unit, enabled] : linked) {
    if (enabled) units.push_back(unit);
  }
  return units;
}

// The bus told of the policy of the services' names (it reads it before they claim them), then
// `units` started.
bool StartUnits(SetupContext& c, const std::vector<std::string>& units) {
  if (!Run(c, c.ServiceManager(), {"reload", "dbus.service"})) return false;
  std::vector<std::string> arguments = {"start"};
  arguments.insert(arguments.end(), units.begin(), units.end());
  if (units.empty()) {
    c.log.Print("No LX4000 service to start: none ran before and none is enabled");
    return true;
  }
  if (!Run(c, c.ServiceManager(), arguments)) return false;
  std::string started;
  for (const std::string& u : units) started += " " + u;
  c.log.Print("Started" + started);
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> RunningUnits(SetupContext& c, const std::vector<std::string>& units) {
  std::vector<std::string> argv = {c.ServiceManager(), "is-active"};
  argv.insert(argv.end(), units.begin(), units.end());
  std::string error;
  const std::optional<ProgramOutput> out = RunProgramForOutput(argv.front(), argv, &error);
  if (!out) {
    c.log.Failure("Cannot ask systemd which services run: " + error);
    return std::nullopt;
  }
  // "systemctl is-active" answers a line for each, in order.
  std::istringstream answers(out->output);
  std::vector<std::string> running;
  for (const std::string& unit : units) {
    std::string state;
    if (!std::getline(answers, state)) break;
    if (state == "active" || state == "activating" || state == "reloading") running.push_back(unit);
  }
  return running;
}

bool StopServices(SetupContext& c) {
  c.log.Print("Shutting down QUORVEX LX4000 Services...");
  if (!c.SystemdRuns()) return true;
  std::vector<std::string> units;
  for (const auto& [unit, enabled] : ReadStartTypes(c, InstalledUnits(c))) units.push_back(unit);
  if (units.empty()) return true;
  if (!KeepRunningUnits(c, units)) return false;
  std::vector<std::string> arguments = {"stop"};
  arguments.insert(arguments.end(), units.begin(), units.end());
  const bool ok = Run(c, c.ServiceManager(), arguments);
  if (ok) c.log.Print("DONE");
  return ok;
}

bool StartServices(SetupContext& c) {
  if (!c.SystemdRuns()) return true;
  return StartUnits(c, UnitsToStart(c)) && ForgetStoppedUnits(c);
}

bool StartServicesThatRan(SetupContext& c) {
  if (!c.SystemdRuns()) return true;
  const std::optional<std::vector<std::string>> ran = UnitsThatRan(c, ReadStartTypes(c, InstalledUnits(c)));
  if (!ran || ran->empty()) return true;
  c.log.Print("The installation failed: the services that ran before it are started again");
  return StartUnits(c, *ran);
}

// The bus's service files of the programs of this install tree.
bool RemoveBusServiceFiles(SetupContext& c) {
  const std::string exec = "Exec=\"" + c.Install("bin").string() + "/";
  bool ok = true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(BusServiceFolder(c), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(std::string(LX_SETUP_BUS_PREFIX) + ".", 0) != 0 || entry.path().extension() != ".service") continue;
    std::ifstream in(entry.path());
    bool ours = false;
    for (std::string line; !ours && std::getline(in, line);) ours = line.rfind(exec, 0) == 0;
    if (ours && !fs::remove(entry.path(), ec)) {
      c.log.Failure("Cannot remove " + entry.path().string() + ": " + ec.message());
      ok = false;
    }
  }
  return ok;
}

bool UnregisterServices(SetupContext& c) {
  c.log.Print("Unregistering old QUORVEX LX4000 software...");
  bool ok = RemoveBusServiceFiles(c);
  for (const std::string& unit : InstalledUnits(c)) {
    ok = Unlink(c, c.Host(std::string(kWantsFolder) + "/" + unit)) && ok;
    ok = Unlink(c, c.Host(std::string(kUnitFolder) + "/" + unit)) && ok;
  }
  ok = Unlink(c, BusPolicyLink(c)) && ok;
  // A later installation is a first one: it starts the enabled units, not what ran before.
  ok = ForgetStoppedUnits(c) && ok;
  ok = ReloadSystemd(c) && ok;
  ok = UnloadFirewall(c) && ok;
  if (ok) c.log.Print("DONE");
  return ok;
}

}  // namespace lx::setup

// The installation steps, written once: the setup program runs them from its command line and
// the Debian package's maintainer scripts through it. Each step checks first and changes only
// what is missing or different, so a second run changes nothing; each ends by verifying what it
// made and answers false (after its "[FAILURE]" lines) when that does not hold.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SetupContext.h"

namespace lx::db {
class Connection;
}

namespace lx::setup {

// Folders of the installed system: the user-local tree with its logs and the install tree's
// folders the services write (run::kServiceWrittenFolders), owned by the services account where
// it exists.
bool InitializeFolders(SetupContext& c);
// The CTRLSYS\CONFIG values every component reads.
bool WriteRegistrySettings(SetupContext& c);
// The system's groups and accounts: system accounts with no password and no login shell.
bool CreateAccounts(SetupContext& c);
// The start types (enabled or not) of the installed units, kept for the services step.
bool SaveStartTypes(SetupContext& c);
// The units of every program linked where systemd reads them, their start types (saved ones
// first, else the defaults), the capabilities of the launcher that gives them to the programs the
// bus starts (root and the services' group alone may run it), the components' registration with
// the bus and the registry.
bool RegisterServices(SetupContext& c);
// Its first half: the units linked and their start types applied.
bool LinkUnits(SetupContext& c);
// The units stopped (this host only), which of them ran kept for StartServices.
bool StopServices(SetupContext& c);
// After an installation (this host only): the bus told of the new policy, then the units that ran
// before it started again, or, after a first installation, the enabled ones.
bool StartServices(SetupContext& c);
// After an installation that failed (this host only): the units that ran before it started again,
// their record kept for the next run, so that a failed upgrade leaves the controller running as
// it was. Nothing after a first installation.
bool StartServicesThatRan(SetupContext& c);
// Which of `units` systemd runs now (where it runs: SystemdRuns); nothing after a failure line.
std::optional<std::vector<std::string>> RunningUnits(SetupContext& c, const std::vector<std::string>& units);
// The registration undone: units unlinked and their start types dropped, and the firewall no
// longer loaded (UnloadFirewall).
bool UnregisterServices(SetupContext& c);
// The firewall file for the control network's interface; loaded, now and at boot, only when asked
// for (no longer, once asked not to). Refused, after a failure line, when the control catalog is
// there but its interfaces' ports cannot be read from it.
bool WriteFirewallRules(SetupContext& c);
// The settings of root's records that keep the ports the firewall opens where an operator may
// move them (what the registry or the catalog asks for is only named until one is set), and the
// options of /w that set them.
inline constexpr const char* kPanelServerPortSetting = "panel-server-port";
inline constexpr const char* kSnmpPortSetting = "snmp-port";
inline constexpr const char* kProbelPortsSetting = "probel-ports";
// The ports of a comma-separated list ("": none); nothing when an item is no port (1-65535).
std::optional<std::vector<int>> ParsePortList(const std::string& text);
// At a removal: where the firewall is loaded, its table unloaded and the rules loaded at boot no
// longer including it; its file and the choices kept, so that an installation again loads it.
bool UnloadFirewall(SetupContext& c);
// Makes the rules Debian's nftables.service loads at boot (/etc/nftables.conf) include that file
// (once). False after a failure line, e.g. without nftables.
bool IncludeFirewallAtBoot(SetupContext& c);
// The control and log catalogs created or brought up to the newest migration.
bool CreateDatabases(SetupContext& c);
// What `read` answers from the control catalog the databases step makes, opened read-only where
// nothing in it holds root up: the SQLite file by a child of the services account (whose folder
// holds it), killed once options.catalogReadLimit has passed; on PostgreSQL, the server root's
// records name, each statement limited. The answer is the account's (its catalog's): root shows
// it or takes from it only what the account may have. Nothing when the catalog is not there yet
// (*there false), and nothing after a failure line when it is there but cannot be read.
using CatalogReader = std::function<std::optional<std::string>(SetupContext&, db::Connection&)>;
std::optional<std::string> ReadInstalledControlCatalog(SetupContext& c, const CatalogReader& read, bool* there);
// The panels' and cards' drop folder, writable by the services account only.
bool PrepareFtpFolder(SetupContext& c);
// A client computer's settings: the controllers' addresses, the control GUI's per-user or
// per-computer configurations and its single instance, the version (not part of an installation).
bool WriteClientSettings(SetupContext& c);

using StepFunction = bool (*)(SetupContext&);
struct Step {
  const char* switchText;
  const char* usage;
  StepFunction run;
  bool inInstallation;  // run by a run without step switches (stopping and unregistering are not)
  // Skipped after an earlier failure: unregistering the units of services that could not be
  // stopped (or whose start types were not saved) would leave a package neither installed nor removed.
  bool onlyAfterSuccess = false;
};
// In the order every run takes them.
const std::vector<Step>& Steps();

// Start types: unit name to enabled. The defaults: every unit enabled but the optional
// interfaces and the DHCP service, which an operator enables where the site has them or the
// controller serves addresses.
std::map<std::string, bool> DefaultStartTypes(const std::vector<std::string>& units);
std::map<std::string, bool> ReadStartTypes(const SetupContext& c, const std::vector<std::string>& units);
// The units the install tree holds (<install root>/lib/systemd/system/*.service), sorted.
std::vector<std::string> InstalledUnits(const SetupContext& c);

// The accounts the accounts step makes, in order, and the groups they join.
struct Account {
  const char* name;
  const char* comment;
  const char* group;  // "" for none
};
const std::vector<Account>& SystemAccounts();

}  // namespace lx::setup

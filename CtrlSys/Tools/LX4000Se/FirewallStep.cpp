// The firewall file: a table of its own that, on the control network's interface only, lets in
// the system's ports and what belongs to connections already made, and drops the rest. Other
// interfaces are left to the host's own rules. Written every time; loaded only when asked for.
#include <iterator>
#include <optional>
#include <sstream>
#include <variant>

#include <net/if.h>

#include "../LxRun/ControllerSite.h"
#include "HostFiles.h"
#include "InstallRecords.h"
#include "Platform/Db/Db.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "RegistryAccess.h"
#include "../../SNMP/agent/Frame/AgentSettings.h"
#include "Platform/Sys/SafeFiles.h"
#include "Utilities/Comm/ProbelSetupText.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

struct Port {
  const char* protocol;
  int first;
  int last;
  const char* what;
  // A port the operator may move: the registry value (under that key) that names it instead.
  const char* key = nullptr;
  const char* setting = nullptr;
};

// The system's inbound ports.
const Port kPorts[] = {
    {"tcp", 7, 7, "echo"},
    {"tcp", 20, 21, "FTP for the panels' and cards' files"},
    {"tcp", kFtpPassiveFirstPort, kFtpPassiveLastPort, "FTP passive data"},
    {"udp", 67, 67, "DHCP for the panels and cards (LxDHCP)"},
    {"udp", 6556, 6557, "host agent and controller status"},
    {"udp", 813, 814, "control panels"},
    {"udp", 7700, 7700, "SNMP", snmp::kSettingsKey, "ListeningPort"},
    {"udp", 49999, 49999, "discovery"},
    {"tcp", 9192, 9194, "log file server and client protocols"},
    {"tcp", 9195, 9195, "panel server", kCtrlSysConfigKey, "PanelServerPort"},
    {"tcp", 9196, 9196, "client protocols"},
    {"tcp", 50001, 50002, "master control"},
    {"tcp", 5555, 5555, "router redundancy"},
    {"tcp", 12345, 12345, "native protocol"},
    {"tcp", 9165, 9169, "log echoes"},
    {"tcp", 9175, 9175, "log echo"},
    {"tcp", 46821, 46830, "log echoes"},
};

bool SafeInterfaceName(const std::string& name) {
  return !name.empty() && name.size() < 16 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") == std::string::npos;
}

constexpr const char* kFirewallFile = "/etc/nftables.d/lx4000.nft";
// What Debian's nftables.service loads at boot, and the line that makes it load this file too.
// The pattern matches nothing once the file is purged, which nft takes as no error.
constexpr const char* kBootRules = "/etc/nftables.conf";
constexpr const char* kIncludeLine = "include \"/etc/nftables.d/*.nft\"";
// What IncludeFirewallAtBoot adds at the end of those rules (the package's purge and
// ExcludeFirewallAtBoot take it away again): the include line, after a comment that names it ours.
std::string IncludeLines() {
  return std::string("# The LX4000 control network's rules (LX4000Se /w --load-firewall).\n") + kIncludeLine + "\n";
}

// The App_Type of the Probel interface's applications.
int ProbelAppType() {
  for (const run::SystemProgram& p : run::SystemPrograms()) {
    if (std::string(p.program) == "LxExternalProbelCO") return p.appType;
  }
  return -1;
}

// Whether a port the services account names (a setting of its registry, an interface of its
// catalog) is one the firewall opens for it: not one below 1024, which belong to root's own
// services (the remote logins among them), nor one that is no port.
bool AccountMayOpen(std::uint32_t port) { return port >= 1024 && port <= 65535; }

// The ports the Probel interfaces of the control catalog listen on, read from their control
// points' setup texts as the interface reads them (where the catalog is read: ReadInstalledControlCatalog),
// a line each.
std::optional<std::string> ProbelPortLines(SetupContext& c, db::Connection& catalog) {
  ResultTable rows;
  std::string error;
  const HRESULT hr = catalog.Query("SELECT cp.ControlPoint_SetupParams FROM App a JOIN ControlPoint cp ON "
                                   "cp.ControlPoint_ID = a.App_ControlPoint WHERE a.App_Type = " +
                                       std::to_string(ProbelAppType()),
                                   &rows, &error);
  if (FAILED(hr) && hr != E_NOCURRENTRECORD) {
    c.log.Failure("Cannot read the configured interfaces from the control catalog: " + error);
    return std::nullopt;
  }
  std::string lines;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    std::string setup;
    if (!rows.At(0, row).ToText(setup)) continue;
    if (const ProbelSetup parsed = ParseProbelSetup(setup); parsed.tcp) lines += std::to_string(parsed.tcp->port) + "\n";
  }
  return lines;
}

// The TCP ports the Probel interfaces of the control catalog listen on; none before there is a
// catalog (a first installation writes the firewall before it makes the catalogs) and none for a
// catalog without such an interface. What the catalog names is the services account's: only
// ports it may open are taken. Nothing, after a failure line, when the catalog is there but cannot
// be read: rules without those ports would shut the interfaces out.
std::optional<std::vector<int>> ConfiguredTcpPorts(SetupContext& c) {
  bool there = false;
  const std::optional<std::string> answer = ReadInstalledControlCatalog(c, ProbelPortLines, &there);
  if (!answer) {
    if (there) return std::nullopt;
    c.log.Print("No control catalog yet to read the configured interfaces from: a later /w opens their ports");
    return std::vector<int>{};
  }
  std::vector<int> ports;
  std::istringstream lines(*answer);
  for (std::string line; std::getline(lines, line);) {
    const bool number = !line.empty() && line.size() <= 5 && line.find_first_not_of("0123456789") == std::string::npos;
    if (number && AccountMayOpen(static_cast<std::uint32_t>(std::stoul(line)))) {
      ports.push_back(std::stoi(line));
    } else {
      c.log.Print("The control catalog names the port \"" + line.substr(0, 16) + "\" for a Probel interface: not opened "
                  "(a port of 1024 or above is)");
    }
  }
  return ports;
}

// The operator's choices of this step, kept in the installation's records (root's alone) so that
// a later run that names none (an upgrade) takes them again; nothing the services account writes
// changes them.
constexpr const char* kFirewallRecord = "Firewall";
constexpr const char* kInterfaceSetting = "interface";
constexpr const char* kLoadSetting = "load";
constexpr const char* kDefaultInterface = "ctrlnet";

struct FirewallChoices {
  std::string controlInterface;
  bool load;
  bool loadedBefore;  // what the earlier run chose: loaded, and included at boot
  // For each of kPorts, the port the operator moved it to (0 for one not moved, or not movable).
  std::vector<std::uint32_t> movedPorts;
};

// What root's own files say an earlier run chose, for an installation whose records do not hold
// the choices yet (one made before they were kept there): loaded when the rules loaded at boot
// have the lines this step adds, and the interface the firewall file written then names. Else
// not loaded, and no interface.
void ChoicesOfRootsFiles(SetupContext& c, RecordedSettings& record) {
  std::string error;
  if (!record.count(kLoadSetting)) {
    const std::optional<std::string> boot = ReadFileSafely(c.Host(kBootRules), &error);
    record[kLoadSetting] = boot && boot->find(IncludeLines()) != std::string::npos ? "yes" : "no";
  }
  if (record.count(kInterfaceSetting)) return;
  const std::optional<std::string> rules = ReadFileSafely(c.Host(kFirewallFile), &error);
  std::istringstream lines(rules.value_or(std::string()));
  const std::string before = "    iifname != \"";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(before, 0) == 0 && line.size() > before.size()) {
      record[kInterfaceSetting] = line.substr(before.size(), line.find('"', before.size()) - before.size());
      return;
    }
  }
}

// The choices: the command line's, else what the records keep. The ports the operator moved are
// the services account's settings (read as that account, whose folder holds the registry): a
// port it may not open is not taken. Nothing after a failure line.
std::optional<FirewallChoices> ChooseFirewall(SetupContext& c) {
  std::optional<RecordedSettings> record = ReadRecordedSettings(c, kFirewallRecord, "The firewall's choices are not read");
  if (!record) return std::nullopt;
  ChoicesOfRootsFiles(c, *record);
  const bool loadedBefore = (*record)[kLoadSetting] == "yes";
  FirewallChoices choices{c.options.controlInterface, c.options.loadFirewall.value_or(loadedBefore), loadedBefore, {}};
  if (choices.controlInterface.empty()) {
    choices.controlInterface = record->count(kInterfaceSetting) ? (*record)[kInterfaceSetting] : kDefaultInterface;
  }
  std::vector<ConfigName> names;
  for (const Port& p : kPorts) names.push_back(p.setting ? ConfigName{p.key, p.setting} : ConfigName{});
  const auto stored = ReadConfigValuesAsAccount(c, names);
  if (!stored) return std::nullopt;
  for (std::size_t i = 0; i < stored->size(); ++i) {
    const std::uint32_t moved = NumberOf((*stored)[i]).value_or(0) & 0xFFFF;
    if (moved != 0 && moved != static_cast<std::uint32_t>(kPorts[i].first) && !AccountMayOpen(moved)) {
      c.log.Print(std::string("The registry moves the port of ") + kPorts[i].what + " to " + std::to_string(moved) +
                  ": not opened (a port of 1024 or above is); " + std::to_string(kPorts[i].first) + " is");
    }
    choices.movedPorts.push_back(AccountMayOpen(moved) ? moved : 0);
  }
  return choices;
}

bool KeepFirewallChoices(SetupContext& c, const FirewallChoices& choices) {
  return WriteRecordedSettings(c, kFirewallRecord,
                               {{kInterfaceSetting, choices.controlInterface}, {kLoadSetting, choices.load ? "yes" : "no"}},
                               "Unable to keep the firewall's choices");
}

// The rules loaded at boot given `text`, their mode kept. False after a failure line.
bool ReplaceBootRules(SetupContext& c, const std::string& text) {
  const std::filesystem::path conf = c.Host(kBootRules);
  std::error_code ec;
  std::string error;
  const auto mode = static_cast<mode_t>(std::filesystem::symlink_status(conf, ec).permissions());
  if (ec || !WriteFileSafely(conf, text, WriteMode::Replace, mode, &error)) {
    c.log.Failure("Cannot replace " + conf.string() + ": " + (ec ? ec.message() : error));
    return false;
  }
  return true;
}

// The rules loaded at boot without the lines IncludeFirewallAtBoot added (a host without them,
// or without nftables, has nothing to take away). False after a failure line.
bool ExcludeFirewallAtBoot(SetupContext& c) {
  std::string error;
  const std::optional<std::string> text = ReadFileSafely(c.Host(kBootRules), &error);
  if (!text) {
    if (!error.empty()) c.log.Failure(c.Host(kBootRules).string() + ": " + error);
    return error.empty();
  }
  const std::string added = IncludeLines();
  for (auto at = text->find(added); at != std::string::npos; at = text->find(added, at + 1)) {
    if (at == 0 || (*text)[at - 1] == '\n') return ReplaceBootRules(c, text->substr(0, at) + text->substr(at + added.size()));
  }
  return true;
}

// Once the operator no longer wants the rules loaded: not at boot, and, on this host, no longer
// now (a root prepared for another host has no table of this kernel's).
bool StopLoadingFirewall(SetupContext& c) {
  if (!ExcludeFirewallAtBoot(c)) return false;
  return !c.OnThisHost() || Run(c, "/usr/sbin/nft", {"add table inet lx4000; delete table inet lx4000"});
}

// The nftables text of the firewall file: the system's ports (where the operator moved one, the
// port the program that listens on it reads: the low 16 bits of its setting) and `extraTcpPorts`
// (the configured interfaces' own).
std::string FirewallRules(const FirewallChoices& choices, const std::vector<int>& extraTcpPorts) {
  std::ostringstream out;
  out << "# The LX4000 ports on the control network (" << choices.controlInterface << "), written by LX4000Se.\n"
      << "table inet lx4000\n"
      << "delete table inet lx4000\n"
      << "table inet lx4000 {\n"
      << "  chain input {\n"
      << "    type filter hook input priority filter; policy accept;\n"
      << "    iifname != \"" << choices.controlInterface << "\" accept\n"
      << "    ct state established,related accept\n"
      // By number: nft resolves protocol names through /etc/protocols, which a host may lack.
      << "    meta l4proto { 1, 58 } accept comment \"ICMP and ICMPv6\"\n";
  for (std::size_t i = 0; i < std::size(kPorts); ++i) {
    Port p = kPorts[i];
    if (choices.movedPorts[i] != 0) p.first = p.last = static_cast<int>(choices.movedPorts[i]);
    out << "    " << p.protocol << " dport " << p.first;
    if (p.last != p.first) out << '-' << p.last;
    out << " accept comment \"" << p.what << "\"\n";
  }
  for (int port : extraTcpPorts) out << "    tcp dport " << port << " accept comment \"Probel interface\"\n";
  out << "    drop\n  }\n}\n";
  return out.str();
}

}  // namespace

bool IncludeFirewallAtBoot(SetupContext& c) {
  const std::filesystem::path conf = c.Host(kBootRules);
  std::string error;
  const std::optional<std::string> text = ReadFileSafely(conf, &error);
  if (!text) {
    c.log.Failure(conf.string() + (error.empty() ? " is missing (is nftables installed?)" : ": " + error) +
                  ": the firewall is not loaded at boot");
    return false;
  }
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line == kIncludeLine) return true;
  }
  return ReplaceBootRules(c, *text + (text->empty() || text->back() == '\n' ? "" : "\n") + IncludeLines());
}

bool WriteFirewallRules(SetupContext& c) {
  const std::optional<FirewallChoices> chosen = ChooseFirewall(c);
  if (!chosen) return false;
  const FirewallChoices& choices = *chosen;
  c.log.Print("Configuring the firewall for the control network " + choices.controlInterface + "...");
  if (!SafeInterfaceName(choices.controlInterface)) {
    c.log.Failure("Not an interface name: " + choices.controlInterface);
    return false;
  }
  if (::if_nametoindex(choices.controlInterface.c_str()) == 0) {
    c.log.Print("This host has no interface " + choices.controlInterface + ": its rules take effect once it is "
                "there (--control-interface= names the control network's interface)");
  }
  const std::optional<std::vector<int>> interfacePorts = ConfiguredTcpPorts(c);
  if (!interfacePorts) return false;
  const std::filesystem::path file = c.Host(kFirewallFile);
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0755))) return false;
  const std::string rules = FirewallRules(choices, *interfacePorts);
  std::string error;
  if (!WriteFileSafely(file, rules, WriteMode::Replace, 0644, &error)) {
    c.log.Failure("Cannot write " + file.string() + ": " + error);
    return false;
  }
  if (!choices.load) {
    if (choices.loadedBefore && !StopLoadingFirewall(c)) return false;
    c.log.Print("Written " + file.string() + ", not loaded, neither now nor at boot (--load-firewall loads it)");
    return KeepFirewallChoices(c, choices);
  }
  if (!Run(c, "/usr/sbin/nft", {"-f", file.string()}) || !IncludeFirewallAtBoot(c)) return false;
  c.log.Print("Loaded " + file.string() + "; " + kBootRules + " includes it, so nftables.service loads it at boot "
              "where it is enabled (systemctl enable nftables)");
  return KeepFirewallChoices(c, choices);
}

}  // namespace lx::setup

// The firewall file: a table of its own that, on the control network's interface only, lets in
// the system's ports and what belongs to connections already made, and drops the rest. Other
// interfaces are left to the host's own rules. Written every time; loaded only when asked for.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <regex>
#include <set>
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
  // A port the operator may move: the registry value (under that key) the program that listens
  // on it reads, and the setting of root's records (and option of /w) that keeps the port opened.
  const char* key = nullptr;
  const char* setting = nullptr;
  const char* record = nullptr;
};

// The system's inbound ports.
const Port kPorts[] = {
    {"tcp", 7, 7, "echo"},
    {"tcp", 20, 21, "FTP for the panels' and cards' files"},
    {"tcp", kFtpPassiveFirstPort, kFtpPassiveLastPort, "FTP passive data"},
    {"udp", 67, 67, "DHCP for the panels and cards (LxDHCP)"},
    {"udp", 6556, 6557, "host agent and controller status"},
    {"udp", 813, 814, "control panels"},
    {"udp", 7700, 7700, "SNMP", snmp::kSettingsKey, "ListeningPort", kSnmpPortSetting},
    {"udp", 49999, 49999, "discovery"},
    {"tcp", 9192, 9194, "log file server and client protocols"},
    {"tcp", 9195, 9195, "panel server", kCtrlSysConfigKey, "PanelServerPort", kPanelServerPortSetting},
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

// The TCP ports the Probel interfaces of the control catalog ask for; none before there is a
// catalog (a first installation writes the firewall before it makes the catalogs) and none for a
// catalog without such an interface. Nothing, after a failure line, when the catalog is there but
// cannot be read.
std::optional<std::vector<int>> CatalogProbelPorts(SetupContext& c) {
  bool there = false;
  const std::optional<std::string> answer = ReadInstalledControlCatalog(c, ProbelPortLines, &there);
  if (!answer) {
    if (there) return std::nullopt;
    c.log.Print("No control catalog yet to read the configured interfaces from: a later /w names their ports");
    return std::vector<int>{};
  }
  std::vector<int> ports;
  std::istringstream lines(*answer);
  for (std::string line; std::getline(lines, line);) {
    const std::optional<std::vector<int>> port = ParsePortList(line);
    if (port && port->size() == 1) {
      ports.push_back(port->front());
    } else {
      c.log.Print("The control catalog names \"" + line.substr(0, 16) + "\" as a Probel interface's port, which is no port");
    }
  }
  return ports;
}

std::string JoinPorts(const std::vector<int>& ports, const char* between = ",") {
  std::string text;
  for (int port : ports) text += (text.empty() ? "" : between) + std::to_string(port);
  return text;
}

std::string Upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// The operator's choices of this step, kept in the installation's records (root's alone) so that
// a later run that names none (an upgrade) takes them again; nothing the services account writes
// changes them.
constexpr const char* kFirewallRecord = "Firewall";
constexpr const char* kInterfaceSetting = "interface";
constexpr const char* kLoadSetting = "load";
constexpr const char* kDefaultInterface = "ctrlnet";
constexpr const char* kProbelRule = "Probel interface";

// The settings of the ports root opens where an operator may move them, each with the ports a
// controller opens before an administrator sets it, and the rules' comment that names them.
struct PortSetting {
  std::string name;
  std::vector<int> defaults;
  std::string rule;
};
std::vector<PortSetting> PortSettings() {
  std::vector<PortSetting> settings;
  for (const Port& p : kPorts) {
    if (p.record) settings.push_back({p.record, {p.first}, p.what});
  }
  settings.push_back({kProbelPortsSetting, {}, kProbelRule});
  return settings;
}

struct FirewallChoices {
  std::string controlInterface;
  bool load;
  bool loadedBefore;  // what the earlier run chose: loaded, and included at boot
  // The ports opened for each of PortSettings(), as root's records or the command line set them.
  std::map<std::string, std::vector<int>> ports;
};

// The ports of each of PortSettings() the firewall file root wrote opens (its lines
// "    tcp dport 9195 accept comment \"panel server\"").
std::map<std::string, std::vector<int>> PortsOfTheFirewallFile(const std::string& rules) {
  static const std::regex rule("    (tcp|udp) dport ([0-9]{1,5}) accept comment \"([^\"]*)\"");
  std::map<std::string, std::vector<int>> ports;
  std::istringstream lines(rules);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, rule)) continue;
    for (const PortSetting& s : PortSettings()) {
      if (m[3] == s.rule) ports[s.name].push_back(std::stoi(m[2]));
    }
  }
  return ports;
}

// What root's own files say an earlier run chose, for an installation whose records do not hold
// the choices yet (one made before they were kept there): loaded when the rules loaded at boot
// have the lines this step adds, and the interface and the movable ports the firewall file
// written then names. Else not loaded, no interface, and the default ports.
void ChoicesOfRootsFiles(SetupContext& c, RecordedSettings& record) {
  std::string error;
  if (!record.count(kLoadSetting)) {
    const std::optional<std::string> boot = ReadFileSafely(c.Host(kBootRules), &error);
    record[kLoadSetting] = boot && boot->find(IncludeLines()) != std::string::npos ? "yes" : "no";
  }
  const std::string rules = ReadFileSafely(c.Host(kFirewallFile), &error).value_or(std::string());
  const std::map<std::string, std::vector<int>> written = PortsOfTheFirewallFile(rules);
  for (const PortSetting& s : PortSettings()) {
    if (record.count(s.name)) continue;
    const auto it = written.find(s.name);
    record[s.name] = JoinPorts(it != written.end() ? it->second : s.defaults);
  }
  if (record.count(kInterfaceSetting)) return;
  std::istringstream lines(rules);
  const std::string before = "    iifname != \"";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(before, 0) == 0 && line.size() > before.size()) {
      record[kInterfaceSetting] = line.substr(before.size(), line.find('"', before.size()) - before.size());
      return;
    }
  }
}

// The choices: the command line's, else what the records keep. Nothing after a failure line.
std::optional<FirewallChoices> ChooseFirewall(SetupContext& c) {
  std::optional<RecordedSettings> record = ReadRecordedSettings(c, kFirewallRecord, "The firewall's choices are not read");
  if (!record) return std::nullopt;
  ChoicesOfRootsFiles(c, *record);
  const bool loadedBefore = (*record)[kLoadSetting] == "yes";
  FirewallChoices choices{c.options.controlInterface, c.options.loadFirewall.value_or(loadedBefore), loadedBefore, {}};
  if (choices.controlInterface.empty()) {
    choices.controlInterface = record->count(kInterfaceSetting) ? (*record)[kInterfaceSetting] : kDefaultInterface;
  }
  for (const PortSetting& s : PortSettings()) {
    const auto given = c.options.firewallPorts.find(s.name);
    const std::string text = given != c.options.firewallPorts.end() ? JoinPorts(given->second) : (*record)[s.name];
    const std::optional<std::vector<int>> ports = ParsePortList(text);
    if (!ports) {
      c.log.Failure("The firewall's records give " + s.name + " \"" + text.substr(0, 40) + "\", which are no ports (LX4000Se /w --" +
                    s.name + "= sets them)");
      return std::nullopt;
    }
    choices.ports[s.name] = *ports;
  }
  return choices;
}

bool Opens(const std::vector<int>& ports, int port) { return std::find(ports.begin(), ports.end(), port) != ports.end(); }

// The ports the services account's registry and catalog ask for that the choices do not open,
// each named with the root's command that opens it: the account's programs listen where its
// settings say, but only root chooses what its firewall lets in. False after a failure line.
bool NamePortsAsked(SetupContext& c, const FirewallChoices& choices, const std::vector<int>& probelAsked) {
  std::vector<ConfigName> names;
  std::vector<const Port*> movable;
  for (const Port& p : kPorts) {
    if (p.record) {
      names.push_back({p.key, p.setting});
      movable.push_back(&p);
    }
  }
  const auto stored = ReadConfigValuesAsAccount(c, names);
  if (!stored) return false;
  for (std::size_t i = 0; i < movable.size(); ++i) {
    const Port& p = *movable[i];
    // The program listens on the low 16 bits of its setting, on its default without one.
    const std::uint32_t low = NumberOf((*stored)[i]).value_or(0) & 0xFFFF;
    const int asked = low != 0 ? static_cast<int>(low) : p.first;
    const std::vector<int>& opened = choices.ports.at(p.record);
    if (Opens(opened, asked)) continue;
    const std::string protocol = Upper(p.protocol) + " ";
    c.log.Print("The registry's " + std::string(p.setting) + " asks the firewall for " + protocol + std::to_string(asked) +
                " (" + p.what + "): not opened, " + (opened.empty() ? "none" : protocol + JoinPorts(opened, ", ")) +
                " is; to open it instead, confirm it as root: LX4000Se /w --" + p.record + "=" + std::to_string(asked));
  }
  const std::vector<int>& opened = choices.ports.at(kProbelPortsSetting);
  std::vector<int> unconfirmed;
  for (int port : probelAsked) {
    if (!Opens(opened, port) && !Opens(unconfirmed, port)) unconfirmed.push_back(port);
  }
  if (unconfirmed.empty()) return true;
  std::set<int> all(opened.begin(), opened.end());
  all.insert(unconfirmed.begin(), unconfirmed.end());
  c.log.Print("The control catalog asks the firewall for TCP " + JoinPorts(unconfirmed, ", ") +
              " for its Probel interfaces: not opened; to open them, confirm them as root: LX4000Se /w --" +
              kProbelPortsSetting + "=" + JoinPorts(std::vector<int>(all.begin(), all.end())));
  return true;
}

bool KeepFirewallChoices(SetupContext& c, const FirewallChoices& choices) {
  RecordedSettings settings{{kInterfaceSetting, choices.controlInterface}, {kLoadSetting, choices.load ? "yes" : "no"}};
  for (const auto& [name, ports] : choices.ports) settings[name] = JoinPorts(ports);
  return WriteRecordedSettings(c, kFirewallRecord, settings, "Unable to keep the firewall's choices");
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

void RuleLine(std::ostringstream& out, const char* protocol, int first, int last, const std::string& what) {
  out << "    " << protocol << " dport " << first;
  if (last != first) out << '-' << last;
  out << " accept comment \"" << what << "\"\n";
}

// The nftables text of the firewall file: the system's ports, the movable ones and the Probel
// interfaces' where the choices put them.
std::string FirewallRules(const FirewallChoices& choices) {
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
  for (const Port& p : kPorts) {
    if (!p.record) {
      RuleLine(out, p.protocol, p.first, p.last, p.what);
      continue;
    }
    for (int port : choices.ports.at(p.record)) RuleLine(out, p.protocol, port, port, p.what);
  }
  for (int port : choices.ports.at(kProbelPortsSetting)) RuleLine(out, "tcp", port, port, kProbelRule);
  out << "    drop\n  }\n}\n";
  return out.str();
}

}  // namespace

bool UnloadFirewall(SetupContext& c) {
  std::optional<RecordedSettings> record = ReadRecordedSettings(c, kFirewallRecord, "The firewall's choices are not read");
  if (!record) return false;
  ChoicesOfRootsFiles(c, *record);
  if ((*record)[kLoadSetting] != "yes") return true;
  if (!StopLoadingFirewall(c)) return false;
  c.log.Print("The firewall's table is unloaded and no longer loaded at boot; " + c.Host(kFirewallFile).string() +
              " and the choices stay, so that installing again loads it again (a purge removes them)");
  return true;
}

std::optional<std::vector<int>> ParsePortList(const std::string& text) {
  std::vector<int> ports;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    int port = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), port);
    if (ec != std::errc() || end != item.data() + item.size() || port < 1 || port > 65535) return std::nullopt;
    ports.push_back(port);
  }
  if (!text.empty() && text.back() == ',') return std::nullopt;
  return ports;
}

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
  const std::optional<std::vector<int>> probelAsked = CatalogProbelPorts(c);
  if (!probelAsked || !NamePortsAsked(c, choices, *probelAsked)) return false;
  const std::filesystem::path file = c.Host(kFirewallFile);
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0755))) return false;
  const std::string rules = FirewallRules(choices);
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

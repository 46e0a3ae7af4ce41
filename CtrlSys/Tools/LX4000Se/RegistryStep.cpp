// The CTRLSYS\CONFIG values. Values an operator may have changed since (addresses, the
// database, DroppedPanel, RouterOffline) are written only when missing, so an upgrade keeps them;
// the version and the fixed client settings are written every time. The controller's role is
// the installed one, unless the command line names one (--redundant).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

#include "HostFiles.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/SafeFiles.h"
#include "RegistryAccess.h"
#include "../../SNMP/agent/Frame/AgentSettings.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

// Which stored value a run keeps: none (written every time), any, or any but an empty text (a
// pair's partner address that a single controller left empty).
enum class Keep { Never, Stored, Filled };
struct Setting {
  std::string name;
  ConfigValue value;
  Keep keep;
};

std::string Describe(const ConfigValue& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<std::uint32_t>(v));
}

bool SameAsStored(const RegistryKey& key, const Setting& s) { return HoldsConfigValue(key, s.name, s.value); }

bool Exists(const RegistryKey& key, const std::string& name) { return key.ReadRaw(name).has_value(); }

LONG Write(const RegistryKey& key, const std::string& name, const ConfigValue& value) {
  if (std::holds_alternative<std::string>(value)) return key.WriteString(name, std::get<std::string>(value));
  return key.WriteDword(name, std::get<std::uint32_t>(value));
}

bool Kept(const RegistryKey& key, const Setting& s) {
  if (s.keep == Keep::Never || !Exists(key, s.name)) return false;
  return s.keep == Keep::Stored || key.ReadString(s.name).value_or(std::string()) != "";
}

// The controller numbers: a first installation, and a run that names a pair (--redundant), take
// the operator's choice; any other run keeps the installed controller's own. A pair named
// without a number keeps the installed number (controller 1 on a first installation).
struct Role {
  bool redundant;
  std::uint32_t number;
};
Role ChooseRole(const RegistryKey& key, const SetupOptions& o) {
  const std::uint32_t number = key.ReadDword("ControllerNumber").value_or(0);
  const std::uint32_t installed = number == 0 || number == 1 ? 1u : 2u;
  if (number == 0 || o.redundant) return {o.redundant, o.redundant && o.controllerNumber != 0 ? o.controllerNumber : installed};
  const bool redundant = key.ReadDword("PartnerControllerNumber").value_or(0) != 0;
  return {redundant, redundant ? (number == 1 ? 1u : 2u) : 1u};
}

std::vector<Setting> Settings(const SetupContext& c, const Role& role) {
  const bool r = role.redundant;
  const Keep partner = r ? Keep::Filled : Keep::Stored;
  std::vector<Setting> s = {
      {"InstalledVersion", std::string(LX_SETUP_VERSION), Keep::Never},
      {"ProductName", std::string("LX4000"), Keep::Never},
      {"ZovirivURUDontUseDCOM", 1u, Keep::Never},
      {"DroppedPanel", 2u, Keep::Stored},
      {"RouterOffline", 2u, Keep::Stored},
      {"MemoryLimit", 95u, Keep::Never},
      {"StatusMonitorTime", 150u, Keep::Never},
      {"ZovirivURUUseLogin", 0u, Keep::Never},
      {"UseAgentLog", 1u, Keep::Never},
      {"Controller1IP", std::string("172.16.1.1"), Keep::Stored},
      {"Controller2IP", std::string(r ? "172.16.1.2" : ""), partner},
      {"PrimaryHostIP", std::string("172.16.1.1"), Keep::Stored},
      {"SecondaryHostIP", std::string(r ? "172.16.1.2" : ""), partner},
      {"PrimaryHostName", std::string(), Keep::Stored},
      {"SecondaryHostName", std::string(), Keep::Stored},
      {"MuteAgent", r ? 0u : 1u, Keep::Never},
      {"ControllerNumber", role.number, Keep::Never},
      {"InstallRoot", c.options.installRoot, Keep::Stored},
      {"UserLocalRoot", c.options.userLocalRoot, Keep::Stored},
      {"DbBackend", std::string(c.options.postgresql ? "postgresql" : "sqlite"), Keep::Stored},
      {"DbSqliteDir", c.options.installRoot + "/db", Keep::Stored},
  };
  if (r) s.push_back({"PartnerControllerNumber", role.number == 1 ? 2u : 1u, Keep::Never});
  return s;
}

// The registry is the services' account's. Its file of the SNMP agents' pass phrases and
// communities is readable by no other account but its group's; the rest by every account, as
// operators' tools read it (a tree installed before kept everything in one file, 0640: the
// registry's next write moved the secrets out).
bool ProtectRegistryFile(SetupContext& c) {
  bool ok = true;
  for (const auto& [name, mode] : {std::pair{"etc/HKLM.reg", 0644u}, std::pair{"etc/HKLM.secrets.reg", 0640u}}) {
    const std::filesystem::path file = c.Install(name);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) continue;
    std::string error;
    if (!ChmodSafely(file, mode, &error)) {
      c.log.Failure("Cannot give " + file.string() + " its mode: " + error);
      ok = false;
      continue;
    }
    ok = GiveTo(c, file, kServiceAccount) && ok;
  }
  return ok;
}

}  // namespace

namespace {
bool WriteRegistrySettingsHere(SetupContext& c) {
  c.log.Print("Preparing registry settings for Quorvex Control System installation.");
  RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  if (!key) {
    c.log.Failure("Error opening the registry key: " + RegistryStatus(key.Status()) + ".");
    return false;
  }
  const Role role = ChooseRole(key, c.options);
  const std::vector<Setting> settings = Settings(c, role);
  for (const Setting& s : settings) {
    if (Kept(key, s) || SameAsStored(key, s)) continue;
    WriteConfigValue(c, key, s.name, s.value);
  }
  bool verified = true;
  for (const Setting& s : settings) {
    if (!Exists(key, s.name) || (!Kept(key, s) && !SameAsStored(key, s))) {
      c.log.Failure("The registry value " + s.name + " does not hold what was written");
      verified = false;
    }
  }
  return ProtectRegistryFile(c) && verified;
}
}  // namespace

bool WriteRegistrySettings(SetupContext& c) { return InRootRegistryAsAccount(c, WriteRegistrySettingsHere); }

bool HoldsConfigValue(const RegistryKey& key, const std::string& name, const ConfigValue& value) {
  if (std::holds_alternative<std::string>(value)) return key.ReadString(name) == std::get<std::string>(value);
  return key.ReadDword(name) == std::get<std::uint32_t>(value);
}

bool WriteConfigValue(SetupContext& c, const RegistryKey& key, const std::string& name, const ConfigValue& value) {
  const std::string line = "Adding registry item: " + name + " with a value of: " + Describe(value);
  if (const LONG status = Write(key, name, value); status != ERROR_SUCCESS) {
    c.log.Failure(line + ". Error setting value in " + lx::GetRegistryDirectory() + "/HKLM.reg: " +
                  RegistryStatus(status) + ".");
    return false;
  }
  c.log.Print(line + ".  Added successfully.");
  return true;
}

bool KeepConfigValue(SetupContext& c, const RegistryKey& key, const std::string& name, const ConfigValue& value) {
  return HoldsConfigValue(key, name, value) || WriteConfigValue(c, key, name, value);
}

std::string RegistryStatus(LONG status) {
  const bool refused = status == ERROR_ACCESS_DENIED || status == ERROR_TIMEOUT;
  const std::string refusal = refused ? GetRegistryRefusal() : std::string();
  return std::to_string(status) + (refusal.empty() ? "" : " (" + refusal + ")");
}

void UseRootRegistry(const SetupContext& c) {
  ::setenv("LX_REGISTRY_DIR", c.Install("etc").c_str(), 1);
}

namespace {
// How long the registry's work as the services account may take: more than its lock waits.
constexpr std::chrono::seconds kRegistryWorkLimit{60};

// Copies the account's own `file`, which has another name too, to a new file of one name put in
// its place, so that the registry reads it again with all it holds. False when it cannot.
bool KeepUnderOneName(SetupContext& as, const std::filesystem::path& file) {
  const std::filesystem::path copy = file.string() + ".onename";
  std::error_code error;
  std::filesystem::remove(copy, error);
  if (std::filesystem::copy_file(file, copy, error)) std::filesystem::rename(copy, file, error);
  if (error) {
    std::filesystem::remove(copy, error);
    return false;
  }
  as.log.Print(file.string() + " had another name too: it is kept under this name alone");
  return true;
}

// The registry's files are the services account's own, and hold nothing the account could not
// write again: an entry of another kind in place of one (a FIFO, socket, link, an empty folder,
// a second name of another account's file), which the registry refuses, is removed by the
// account's child so that the registry is written anew there, and the setup goes on. A file of
// the account's own that has a second name too keeps what it holds: the child copies it to a
// file of one name in its place. False after a failure line.
bool ReplacePlantedRegistryFiles(SetupContext& as) {
  for (const char* name : {"HKLM.reg", "HKLM.reg.lock", "HKLM.secrets.reg"}) {
    const std::filesystem::path file = as.Install("etc") / name;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1)) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && KeepUnderOneName(as, file)) continue;
    if ((S_ISDIR(st.st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str())) != 0) {
      as.log.Failure(file.string() + " is not a file of the registry's and cannot be removed (" + std::strerror(errno) +
                     "): move it away and run the setup again");
      return false;
    }
    as.log.Print(file.string() + " was not a file of the registry's: it is removed and the registry written anew");
  }
  return true;
}
}  // namespace

std::optional<std::string> ReadRootRegistryAsAccount(
    SetupContext& c, const std::function<std::optional<std::string>(SetupContext&)>& work) {
  return FetchAsAccount(c, kServiceAccount, kRegistryWorkLimit, [&work](SetupContext& as) {
    UseRootRegistry(as);
    return work(as);
  });
}

namespace {

// The values as one text, a line each: "-" for none, "d" and the number, "s" and the text with
// '\\' and line ends escaped.
std::string Encoded(const std::vector<std::optional<ConfigValue>>& values) {
  std::string text;
  for (const std::optional<ConfigValue>& v : values) {
    if (!v) {
      text += '-';
    } else if (const auto* number = std::get_if<std::uint32_t>(&*v)) {
      text += 'd' + std::to_string(*number);
    } else {
      text += 's';
      for (char ch : std::get<std::string>(*v)) {
        if (ch == '\\') text += "\\\\";
        else if (ch == '\n') text += "\\n";
        else text += ch;
      }
    }
    text += '\n';
  }
  return text;
}

std::optional<ConfigValue> DecodedLine(const std::string& line) {
  if (line.empty() || line[0] == '-') return std::nullopt;
  if (line[0] == 'd') return ConfigValue(static_cast<std::uint32_t>(std::stoul(line.substr(1))));
  std::string text;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      text += line[i] == 'n' ? '\n' : line[i];
    } else {
      text += line[i];
    }
  }
  return ConfigValue(std::move(text));
}

}  // namespace

const std::vector<AccountValue>& AccountValues() {
  static const std::vector<AccountValue> values = {
      {snmp::kSettingsKey, "ListeningPort", AccountValue::Use::NamedPortAsked},
      {kCtrlSysConfigKey, "PanelServerPort", AccountValue::Use::NamedPortAsked},
      {kCtrlSysConfigKey, "InstalledVersion", AccountValue::Use::HandedBack},
      {kCtrlSysConfigKey, "DbBackend", AccountValue::Use::ShownWhereRootsRecordsDoNotSettle},
      {kCtrlSysConfigKey, "DbServer", AccountValue::Use::ShownWhereRootsRecordsDoNotSettle},
      {kCtrlSysConfigKey, "DbPort", AccountValue::Use::ShownWhereRootsRecordsDoNotSettle},
      {kCtrlSysConfigKey, "DbSuperuser", AccountValue::Use::ShownWhereRootsRecordsDoNotSettle},
  };
  return values;
}

std::optional<std::vector<std::optional<ConfigValue>>> ReadConfigValuesAsAccount(SetupContext& c,
                                                                                 const std::vector<ConfigName>& names) {
  for (const ConfigName& n : names) {
    const auto listed = [&n](const AccountValue& v) { return n.key == v.key && n.name == v.name; };
    if (!n.name.empty() && std::none_of(AccountValues().begin(), AccountValues().end(), listed)) {
      c.log.Failure("The setup reads the value " + n.name + " of the services account's registry, which it does not list");
      return std::nullopt;
    }
  }
  const std::optional<std::string> answer = ReadRootRegistryAsAccount(c, [&names](SetupContext& as) {
    if (!ReplacePlantedRegistryFiles(as)) return std::optional<std::string>();
    std::vector<std::optional<ConfigValue>> values;
    for (const ConfigName& n : names) {
      if (n.name.empty()) {
        values.emplace_back();
        continue;
      }
      const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, n.key);
      if (const auto text = key.ReadString(n.name)) {
        values.emplace_back(*text);
      } else if (const auto number = key.ReadDword(n.name)) {
        values.emplace_back(*number);
      } else {
        values.emplace_back();
      }
    }
    return std::optional<std::string>(Encoded(values));
  });
  if (!answer) return std::nullopt;
  std::vector<std::optional<ConfigValue>> values;
  std::istringstream lines(*answer);
  for (std::string line; values.size() < names.size() && std::getline(lines, line);) values.push_back(DecodedLine(line));
  values.resize(names.size());
  return values;
}

bool InRootRegistryAsAccount(SetupContext& c, const std::function<bool(SetupContext&)>& work) {
  return RunAsAccount(c, kServiceAccount, kRegistryWorkLimit, [&work](SetupContext& as) {
    UseRootRegistry(as);
    return ReplacePlantedRegistryFiles(as) && work(as);
  });
}

}  // namespace lx::setup

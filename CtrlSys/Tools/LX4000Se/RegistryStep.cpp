// The CTRLSYS\CONFIG values. Values an operator may have changed since (addresses, the
// database, DroppedPanel, RouterOffline) are written only when missing, so an upgrade keeps them;
// the version and the fixed client settings are written every time.
#include <cstdlib>
#include <optional>
#include <variant>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "RegistryAccess.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

using Value = std::variant<std::uint32_t, std::string>;
struct Setting {
  std::string name;
  Value value;
  bool keepExisting;
};

std::string Describe(const Value& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<std::uint32_t>(v));
}

bool SameAsStored(const RegistryKey& key, const Setting& s) {
  if (std::holds_alternative<std::string>(s.value)) return key.ReadString(s.name) == std::get<std::string>(s.value);
  return key.ReadDword(s.name) == std::get<std::uint32_t>(s.value);
}

bool Exists(const RegistryKey& key, const std::string& name) { return key.ReadRaw(name).has_value(); }

LONG Write(const RegistryKey& key, const Setting& s) {
  if (std::holds_alternative<std::string>(s.value)) return key.WriteString(s.name, std::get<std::string>(s.value));
  return key.WriteDword(s.name, std::get<std::uint32_t>(s.value));
}

// The controller numbers: an installed controller keeps its own; a first installation takes
// the operator's choice.
struct Role {
  bool redundant;
  std::uint32_t number;
};
Role ChooseRole(const RegistryKey& key, const SetupOptions& o) {
  const std::uint32_t number = key.ReadDword("ControllerNumber").value_or(0);
  if (number == 0) return {o.redundant, o.redundant ? o.controllerNumber : 1};
  const bool redundant = key.ReadDword("PartnerControllerNumber").value_or(0) != 0;
  return {redundant, redundant ? (number == 1 ? 1u : 2u) : 1u};
}

std::vector<Setting> Settings(const SetupContext& c, const Role& role) {
  const bool r = role.redundant;
  std::vector<Setting> s = {
      {"InstalledVersion", std::string(LX_SETUP_VERSION), false},
      {"ProductName", std::string("LX4000"), false},
      {"ZovirivURUDontUseDCOM", 1u, false},
      {"DroppedPanel", 2u, true},
      {"RouterOffline", 2u, true},
      {"MemoryLimit", 95u, false},
      {"StatusMonitorTime", 150u, false},
      {"ZovirivURUUseLogin", 0u, false},
      {"UseAgentLog", 1u, false},
      {"Controller1IP", std::string("172.16.1.1"), true},
      {"Controller2IP", std::string(r ? "172.16.1.2" : ""), true},
      {"PrimaryHostIP", std::string("172.16.1.1"), true},
      {"SecondaryHostIP", std::string(r ? "172.16.1.2" : ""), true},
      {"PrimaryHostName", std::string(), true},
      {"SecondaryHostName", std::string(), true},
      {"MuteAgent", r ? 0u : 1u, false},
      {"ControllerNumber", role.number, false},
      {"InstallRoot", c.options.installRoot, true},
      {"UserLocalRoot", c.options.userLocalRoot, true},
      {"DbBackend", std::string(c.options.postgresql ? "postgresql" : "sqlite"), true},
      {"DbSqliteDir", c.options.installRoot + "/db", true},
  };
  if (r) s.push_back({"PartnerControllerNumber", role.number == 1 ? 2u : 1u, false});
  return s;
}

}  // namespace

bool WriteRegistrySettings(SetupContext& c) {
  UseRootRegistry(c);
  c.log.Print("Preparing registry settings for Quorvex Control System installation.");
  RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  if (!key) {
    c.log.Failure("Error opening the registry key: " + std::to_string(key.Status()) + ".");
    return false;
  }
  const Role role = ChooseRole(key, c.options);
  const std::vector<Setting> settings = Settings(c, role);
  for (const Setting& s : settings) {
    if ((s.keepExisting && Exists(key, s.name)) || SameAsStored(key, s)) continue;
    const std::string line = "Adding registry item: " + s.name + " with a value of: " + Describe(s.value);
    if (const LONG status = Write(key, s); status != ERROR_SUCCESS) {
      c.log.Failure(line + ". Error setting value: " + std::to_string(status) + ".");
    } else {
      c.log.Print(line + ".  Added successfully.");
    }
  }
  bool verified = true;
  for (const Setting& s : settings) {
    if (!Exists(key, s.name) || (!s.keepExisting && !SameAsStored(key, s))) {
      c.log.Failure("The registry value " + s.name + " does not hold what was written");
      verified = false;
    }
  }
  return verified;
}

void UseRootRegistry(const SetupContext& c) {
  ::setenv("LX_REGISTRY_DIR", c.Install("etc").c_str(), 1);
}

}  // namespace lx::setup

// A client computer's settings: the controllers its programs reach, whether the control GUI
// keeps a configuration per user or per computer and whether it runs once at a time, and the
// installed version. The operator's answers are the options (an address is required); the
// secondary controller's values stay as they are unless a second address is given.
#include <arpa/inet.h>

#include <filesystem>
#include <optional>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/SafeFiles.h"
#include "RegistryAccess.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

// `text` as dotted-decimal IPv4 text; nothing when it is not an IPv4 address.
std::optional<std::string> Ipv4Address(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  char shown[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &address, shown, sizeof shown) ? std::optional<std::string>(shown) : std::nullopt;
}

// The values with the line each is announced by ("" for none).
struct ClientValue {
  const char* line;
  std::string name;
  ConfigValue value;
};

std::vector<ClientValue> ClientValues(const SetupOptions& o, const std::string& primary,
                                      const std::optional<std::string>& secondary) {
  std::vector<ClientValue> values = {
      {"Getting LX4000 host names.", "PrimaryHostName", primary},
      {"", "PrimaryHostIP", primary},
  };
  if (secondary) {
    values.push_back({"", "SecondaryHostName", *secondary});
    values.push_back({"", "SecondaryHostIP", *secondary});
  }
  values.push_back({"Configuring KC5300 to use TCP/IP.", "ZovirivURUDontUseDCOM", 1u});
  values.push_back({o.perUserConfigurations ? "Configuring KC5300 to use per-user configurations."
                                            : "Configuring KC5300 to use per-computer configurations.",
                    "ZovirivURUUseLogin", o.perUserConfigurations ? 1u : 0u});
  values.push_back({"Setting KC5300 single instance key.", "ZovirivURUSingleInstance", o.singleInstance ? 1u : 0u});
  values.push_back({"", "InstalledVersion", std::string(LX_SETUP_VERSION)});
  return values;
}

// The operators' programs read a client computer's registry as their own accounts. A
// controller's (its setup gave it a controller number) holds the SNMP agents' pass phrases and
// communities, and stays as it is.
bool LetOperatorsRead(SetupContext& c, const RegistryKey& key) {
  if (key.ReadDword("ControllerNumber")) return true;
  const std::filesystem::path file = c.Install("etc/HKLM.reg");
  std::string error;
  if (ChmodSafely(file, 0644, &error)) return true;
  c.log.Failure("Cannot let the operators' programs read " + file.string() + ": " + error);
  return false;
}

}  // namespace

bool WriteClientSettings(SetupContext& c) {
  c.log.Print("Preparing the client computer's settings.");
  const std::optional<std::string> primary = Ipv4Address(c.options.primaryHostIp);
  const std::optional<std::string> secondary =
      c.options.secondaryHostIp.empty() ? std::nullopt : Ipv4Address(c.options.secondaryHostIp);
  if (!primary || (!c.options.secondaryHostIp.empty() && !secondary)) {
    c.log.Failure("The controllers' addresses are IPv4 addresses (--primary-ip=, and --secondary-ip= for a redundant "
                  "system); given: \"" + c.options.primaryHostIp + "\", \"" + c.options.secondaryHostIp + "\"");
    return false;
  }
  const bool ok = InRootRegistryAsAccount(c, [&](SetupContext& as) {
    const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    if (!key) {
      as.log.Failure("Error opening the registry key: " + RegistryStatus(key.Status()) + ".");
      return false;
    }
    bool written = true;
    for (const ClientValue& v : ClientValues(as.options, *primary, secondary)) {
      if (*v.line) as.log.Print(v.line);
      written = KeepConfigValue(as, key, v.name, v.value) && written;
      if (!HoldsConfigValue(key, v.name, v.value)) {
        as.log.Failure("The registry value " + v.name + " does not hold what was written");
        written = false;
      }
    }
    return LetOperatorsRead(as, key) && written;
  });
  if (ok) c.log.Print("DONE");
  return ok;
}

}  // namespace lx::setup

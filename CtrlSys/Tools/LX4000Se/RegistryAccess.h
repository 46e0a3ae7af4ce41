// The registry the steps read and write: the one of the install tree under the root.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Registry/RegistryKey.h"
#include "SetupContext.h"

namespace lx::setup {

// Points this process's registry at <root><install root>/etc.
void UseRootRegistry(const SetupContext& c);
// Runs `work` on that registry in a child process of the services account, whose folder holds
// it (HostFiles.h, RunAsAccount): nothing planted there reaches anything of root's. False after
// a failure line.
bool InRootRegistryAsAccount(SetupContext& c, const std::function<bool(SetupContext&)>& work);
// Its answer: what `work` read there, nothing after a failure line.
std::optional<std::string> ReadRootRegistryAsAccount(
    SetupContext& c, const std::function<std::optional<std::string>(SetupContext&)>& work);

using ConfigValue = std::variant<std::uint32_t, std::string>;
// A value of the registry: its key (under HKEY_LOCAL_MACHINE) and its name.
struct ConfigName {
  std::string key;
  std::string name;
};
// Every value of that registry (the services account's, in its folder) root's setup reads by
// name, and what root does with it: none chooses what root enacts. /show reads the rest, and only
// shows them. ReadConfigValuesAsAccount refuses any other name, so that a new one is listed here
// (and forged by the tests that forge every one of them).
struct AccountValue {
  enum class Use {
    // A port the account's own program listens on: named to the administrator where root's
    // records do not open it, never opened for it.
    NamedPortAsked,
    HandedBack,              // given back to the account's own work (the back-up folder's name)
    // What an installation made before root kept its database choice in its records chose there:
    // named in the failure line of a database step whose own records do not settle the choice
    // (which then changes nothing), never taken as the choice.
    ShownWhereRootsRecordsDoNotSettle,
  };
  const char* key;
  const char* name;
  Use use;
};
const std::vector<AccountValue>& AccountValues();

// The values `names` name, read there as the services account (as ReadRootRegistryAsAccount),
// one for each name: nothing for a value that is missing or neither a text nor a number (and for
// an empty name). Nothing at all after a failure line (also for a name AccountValues does not list).
std::optional<std::vector<std::optional<ConfigValue>>> ReadConfigValuesAsAccount(SetupContext& c,
                                                                                 const std::vector<ConfigName>& names);
// A value read so as a text ("" for none or a number), or as a number (nothing for none or a text).
inline std::string TextOf(const std::optional<ConfigValue>& v) {
  const std::string* text = v ? std::get_if<std::string>(&*v) : nullptr;
  return text ? *text : std::string();
}
inline std::optional<std::uint32_t> NumberOf(const std::optional<ConfigValue>& v) {
  const std::uint32_t* number = v ? std::get_if<std::uint32_t>(&*v) : nullptr;
  return number ? std::optional<std::uint32_t>(*number) : std::nullopt;
}
// Writes one value of `key` with its "Adding registry item" line; false after a failure line.
bool WriteConfigValue(SetupContext& c, const RegistryKey& key, const std::string& name, const ConfigValue& value);
// A registry call's status as a failure line shows it: the code, and why a hive file was refused
// (a link or FIFO planted in the registry's folder, say) when it was.
std::string RegistryStatus(LONG status);
// Whether `key` holds that value, of that type.
bool HoldsConfigValue(const RegistryKey& key, const std::string& name, const ConfigValue& value);
// Writes the value (WriteConfigValue) unless `key` holds it already; false after a failure line.
bool KeepConfigValue(SetupContext& c, const RegistryKey& key, const std::string& name, const ConfigValue& value);

}  // namespace lx::setup

// The registry the steps read and write: the one of the install tree under the root.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

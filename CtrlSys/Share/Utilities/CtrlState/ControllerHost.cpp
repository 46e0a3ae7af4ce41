/*
 * Answers questions about the host from the registry configuration, the service control, the
 * network adapters and /proc/meminfo, and keeps the controller's role across restarts. SaveRole
 * and ReadSavedRole share one registry value, 1 for active and 0 for not active.
 */
#include "Utilities/CtrlState/ControllerHost.h"

#include <fstream>
#include <sstream>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx {
namespace {
constexpr const char* kSavedRoleValue = "SavedControllerRole";
}  // namespace

std::uint32_t SystemControllerHost::ReadConfigDword(const std::string& name) {
  return name == "ControllerNumber" ? ReadControllerNumber() : ReadCtrlSysConfigDword(name);
}

std::string SystemControllerHost::ReadConfigString(const std::string& name) { return ReadCtrlSysConfigString(name); }

bool SystemControllerHost::IsMasterServiceRunning() {
  try {
    return m_services.IsServiceRunning("LxMasterCO");
  } catch (...) {
    return false;  // any failure on the way counts as not running
  }
}

// No value means that the adapters could not be read, which differs from an empty list. The
// addresses are turned into host order.
std::optional<std::vector<std::uint32_t>> SystemControllerHost::ReadHostAddresses() {
  const auto adapters = GetAdapterIpv4Addresses();
  if (!adapters) return std::nullopt;
  std::vector<std::uint32_t> addresses;
  for (const auto& entry : *adapters) {
    addresses.push_back(NetworkToHostOrder(entry.address));
  }
  return addresses;
}

std::optional<std::uint32_t> SystemControllerHost::ReadMemoryLoad() {
  std::ifstream file("/proc/meminfo");
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return ParseMemoryLoad(text.str());
}

std::optional<bool> SystemControllerHost::ReadSavedRole() {
  const std::optional<std::uint32_t> role = RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).ReadDword(kSavedRoleValue);
  // A missing or unexpected value gives no role, so the caller can tell it from a saved inactive
  // one.
  if (!role || *role > 1) return std::nullopt;
  return *role == 1;
}

void SystemControllerHost::SaveRole(bool active) {
  RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword(kSavedRoleValue, active ? 1 : 0);
}

std::optional<std::uint32_t> ParseMemoryLoad(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string key;
  std::uint64_t value = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> available;
  // Reads a name and a number from each line and stops at the first line that does not fit; the
  // unit after the number is skipped with the rest of the line.
  while (lines >> key >> value) {
    if (key == "MemTotal:") total = value;
    if (key == "MemAvailable:") available = value;
    lines.ignore(1 << 10, '\n');
  }
  // Keeps the division from a zero total and the unsigned subtraction from going below zero.
  if (!total || !available || *total == 0 || *available > *total) return std::nullopt;
  // A total of 16000000 with 4000000 available gives 75; fractions are cut off.
  return static_cast<std::uint32_t>((*total - *available) * 100 / *total);
}

}  // namespace lx

/*
 * Puts configured IPv4 addresses on the host's adapters and takes them off again, working from a
 * fresh adapter list on each call instead of remembering what it added. Dotted text is first
 * converted to network byte order, the form in which rows are compared and changes are made
 * through IAdapterControl. Activate and Deactivate can therefore be repeated: an address already
 * present is not added twice, and an absent one is not deleted.
 */
#include "VirtualAddresses.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::master {

namespace {

constexpr int kVirtualIpSettings = 6;

class HostAdapterControl final : public IAdapterControl {
 public:
  std::optional<std::vector<AdapterIpv4Address>> List() override { return GetAdapterIpv4Addresses(); }
  AddressChange Add(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) override {
    return AddIpv4Address(adapter, address, netmask);
  }
  AddressChange Delete(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) override {
    return DeleteIpv4Address(adapter, address, netmask);
  }
};

std::optional<std::uint32_t> NetworkOrderAddress(const std::string& text) {
  const std::optional<std::uint32_t> address = ParseDottedIPv4(text);
  if (!address) return std::nullopt;
  return HostToNetworkOrder(*address);
}

const char* ActivationFailureText(AddressChange result) {
  switch (result) {
    case AddressChange::kNotPermitted: return " : The user attempting to make the function call is not an administrator.";
    case AddressChange::kNoSuchAdapter: return " : The adapter does not exist.";
    case AddressChange::kInvalid: return " : One or more of the parameters is invalid.";
    case AddressChange::kAlreadyExists: return " : The address attempting to be added already exists.";
    default: return " : Unknown error.";
  }
}

}  // namespace

std::unique_ptr<IAdapterControl> MakeHostAdapterControl() { return std::make_unique<HostAdapterControl>(); }

std::vector<std::string> ReadVirtualIpSettings() {
  std::vector<std::string> addresses;
  // Empty settings leave no gap: with only VirtualIP1 and VirtualIP3 set, the result has two
  // entries and VirtualIP1 comes first.
  for (int i = 0; i < kVirtualIpSettings; ++i) {
    std::string value = ReadCtrlSysConfigString("VirtualIP" + std::to_string(i));
    if (!value.empty()) addresses.push_back(std::move(value));
  }
  return addresses;
}

VirtualAddresses::VirtualAddresses(CLogFileManager2* log, std::unique_ptr<IAdapterControl> adapters)
    : m_log(log), m_adapters(std::move(adapters)) {}

void VirtualAddresses::Log(int level, const std::string& text) {
  if (m_log) m_log->Log(static_cast<LxLocalLogMode>(level), text);
}

bool VirtualAddresses::IsCarried(const std::string& address) {
  const std::optional<std::uint32_t> wanted = NetworkOrderAddress(address);
  if (!wanted) return false;
  const auto list = m_adapters->List();
  // An unreadable adapter list counts as not carried, the same answer as for an address that is
  // absent.
  if (!list) return false;
  for (const AdapterIpv4Address& row : *list) {
    if (row.address == *wanted) return true;
  }
  return false;
}

bool VirtualAddresses::Activate(const std::string& address) {
  const std::optional<std::uint32_t> wanted = NetworkOrderAddress(address);
  if (!wanted) {
    Log(llmLxErrors, "Failed to activate Virtual IP at " + address + " : One or more of the parameters is invalid.");
    return false;
  }
  Log(llmLxDebug, "Starting ActivateVirtualIP() for IP " + address);
  const auto list = m_adapters->List();
  if (!list) return false;
  // The whole list is searched before anything is added, since the address may sit on a later
  // adapter than the first one with a matching subnet.
  for (const AdapterIpv4Address& row : *list) {
    if (row.address == *wanted) return false;
  }
  for (const AdapterIpv4Address& row : *list) {
    if (row.address == 0 || (row.netmask & row.address) != (row.netmask & *wanted)) continue;
    const AddressChange result = m_adapters->Add(row.adapterName, *wanted, row.netmask);
    if (result == AddressChange::kDone) {
      Log(llmLxSystemEvents, "Activated Virtual IP at " + address);
      return true;
    }
    // The list showed no such address, yet the add was refused as a duplicate. Whatever a new list
    // shows is removed, but this call still reports failure; adding it is left to a later call.
    if (result == AddressChange::kAlreadyExists) Deactivate(address);
    Log(llmLxErrors, "Failed to activate Virtual IP at " + address + ActivationFailureText(result));
    return false;
  }
  return false;
}

void VirtualAddresses::Deactivate(const std::string& address) {
  const std::optional<std::uint32_t> wanted = NetworkOrderAddress(address);
  // Activate skips rows whose address is 0, and a zero address here would match and delete exactly
  // those rows.
  if (!wanted || *wanted == 0) return;
  const auto list = m_adapters->List();
  if (!list) return;
  // The loop goes on after a match or a failed delete, so copies on other adapters are tried too,
  // each with its own row's netmask.
  for (const AdapterIpv4Address& row : *list) {
    if (row.address != *wanted) continue;
    const AddressChange result = m_adapters->Delete(row.adapterName, row.address, row.netmask);
    if (result == AddressChange::kDone) {
      Log(llmLxSystemEvents, "Deactivated Virtual IP at " + address);
    } else {
      Log(llmLxErrors, "Failed to deactivate Virtual IP at " + address + " (" + AddressChangeText(result) + ")");
    }
  }
}

}  // namespace lx::master

/*
 * Reads the module's versions and port settings into one readout, and writes a new address and
 * mask for port 0. Writing runs in a strict order: check the address, send the record, wait for
 * the settle time, then ask about the reset.
 */
#include "KzmbDiag/Core/ModuleConfiguration.h"

#include <thread>

namespace lx::kzmbdiag {

namespace {

constexpr std::uint32_t kReadTimeoutMs = 500;
constexpr std::uint32_t kWriteTimeoutMs = 10000;
constexpr std::uint8_t kEthernetPort = 0;
constexpr std::uint8_t kPortEnabled = 1;

// The last record of port 0 wins, as the module may list it more than once.
const ModuleNetworkSettings* EthernetPort(const std::vector<ModuleNetworkSettings>& records) {
  // The result points into the caller's vector, so that vector must stay unchanged while it is
  // used; it is null when no record has port 0.
  const ModuleNetworkSettings* found = nullptr;
  for (const ModuleNetworkSettings& r : records) {
    if (r.port == kEthernetPort) found = &r;
  }
  return found;
}

bool IsUsableAddress(const AddressBytes& a) {
  const bool allZero = a == AddressBytes{0, 0, 0, 0};
  const bool allOnes = a == AddressBytes{255, 255, 255, 255};
  return !allZero && !allOnes;
}

}  // namespace

std::string DottedText(const AddressBytes& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

void ModuleConfiguration::Show(const std::string& text) {
  m_doc.Messages().Show(kToolTitle, text, lx::omniconfig::MessageIcon::kExclamation);
}

ModuleReadout ModuleConfiguration::ReadAll(bool withDescriptions) {
  ModuleReadout readout;
  std::vector<CVersionListEntry> entries;
  // Without versions the port settings are not tried, and the readout stays empty.
  if (!m_doc.ReadSoftwareVersions(entries)) {
    Show("Unable to read the software versions.");
    return readout;
  }
  for (const CVersionListEntry& e : entries) {
    e.ToText(readout.versionLines.emplace_back(), withDescriptions);
  }
  std::vector<ModuleNetworkSettings> records;
  if (!m_doc.ReadNetworkSettings(records, kReadTimeoutMs)) {
    Show("Unable to read the Ethernet settings.");
  }
  if (const ModuleNetworkSettings* port = EthernetPort(records)) {
    readout.address = port->address;
    readout.mask = port->mask;
  }
  return readout;
}

bool ModuleConfiguration::WriteAll(const AddressBytes& address, const AddressBytes& mask) {
  if (!IsUsableAddress(address)) {
    Show("Unable to write IP data. IP address is invalid for 10/100 BaseT port.");
    return false;
  }
  const ModuleNetworkSettings wanted{kEthernetPort, kPortEnabled, address, mask};
  if (!m_doc.WriteNetworkSettings({&wanted, 1}, kWriteTimeoutMs)) return false;
  // Blocks the calling thread. The wait comes before the question because a quick yes could
  // otherwise reset the module while it is still storing the settings.
  std::this_thread::sleep_for(m_settle);
  m_doc.SoftReset(
      "The CPU must be reset for configuration changes to take effect.\nDo you want to reset now?",
      0);
  // True stands for the acknowledged write alone; SoftReset returns nothing, so a declined reset
  // does not change it.
  return true;
}

}  // namespace lx::kzmbdiag

// The document's commands on the card's settings over LXEP parameters.
#include <algorithm>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kSettingsTimeoutMs = 500;
constexpr std::uint32_t kMaxSwitchPointCode = 3;
constexpr std::size_t kIpValues = 3;  // reserved, address, mask

}  // namespace

bool RouterConfigDoc::ReadExpansion(ExpansionSettings& settings) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  if (!ReadParameter(m_enet, kCardGroup, kExpansionId, settings.size(), values, status,
                     kSettingsTimeoutMs)) {
    return false;
  }
  std::copy_n(values.begin(), settings.size(), settings.begin());
  m_main = settings[0] == kMainExpanded || settings[0] == kMainStandalone;
  m_standalone = settings[0] == kMainStandalone;
  return true;
}

bool RouterConfigDoc::WriteExpansion(const ExpansionSettings& settings) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!WriteParameter(m_enet, kCardGroup, kExpansionId, {settings.begin(), settings.end()},
                      status, kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ReadDualReference() {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  m_dualReferenceRead =
      ReadParameter(m_enet, kCardGroup, kDualReferenceId, 1, values, status, kSettingsTimeoutMs);
  if (m_dualReferenceRead) m_dualReferenceOn = values[0] == kDualReferenceOn;
  return m_dualReferenceRead;
}

bool RouterConfigDoc::WriteDualReference() {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  const std::uint32_t value = m_dualReferenceOn ? kDualReferenceOn : 0;
  if (!WriteParameter(m_enet, kCardGroup, kDualReferenceId, {value}, status,
                      kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ReadSwitchPoints() {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  bool read = false;
  for (std::uint32_t reference = 1; reference < kSwitchPoints; ++reference) {
    CEnetConnLxepStatus status;
    std::uint32_t code = 0;
    read = ReadIndexedParameter(m_enet, kCardGroup, kSwitchPointId, reference, code, status,
                                kSettingsTimeoutMs);
    if (!read) continue;
    m_switchPoints[reference] = {reference, code};
    if (code > kMaxSwitchPointCode) return false;
  }
  return read;
}

bool RouterConfigDoc::WriteSwitchPoints() {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  for (std::uint32_t reference = 1; reference < kSwitchPoints; ++reference) {
    const SwitchPoint& point = m_switchPoints[reference];
    const std::uint32_t code = m_dualReferenceOn ? point.code : m_switchPoints[1].code;
    CEnetConnLxepStatus status;
    if (!WriteParameter(m_enet, kCardGroup, kSwitchPointId, {point.reference, code}, status,
                        kSettingsTimeoutMs)) {
      return Failed(status);
    }
  }
  return true;
}

bool RouterConfigDoc::ReadBusType(std::uint32_t& value) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  if (!ReadParameter(m_enet, kCardGroup, kBusTypeId, 1, values, status, kSettingsTimeoutMs)) {
    return false;
  }
  value = values[0];
  return true;
}

bool RouterConfigDoc::WriteBusType(std::uint32_t value) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!WriteParameter(m_enet, kCardGroup, kBusTypeId, {value}, status, kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ReadIpSettings(std::vector<NetworkSettings>& settings) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  if (!ReadParameter(m_enet, kNetworkGroup, kIpSettingsId, kIpValues, values, status,
                     kSettingsTimeoutMs)) {
    return false;
  }
  settings = {NetworkSettings{0, 0, AddressOf(values[1]), AddressOf(values[2])}};
  return true;
}

bool RouterConfigDoc::WriteIpSettings(const std::vector<NetworkSettings>& settings) {
  if (!m_ethernetMode || settings.empty()) return false;
  BusyScope busy(*this);
  const NetworkSettings& first = settings.front();
  const LxepRecord record{kIpSettingsId,
                          {first.reserved, AddressWord(first.address), AddressWord(first.mask)}};
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  CEnetConnLxepStatus status;
  // A card that took the request but refused the record has not changed its address.
  return m_enet.WriteRecords(kNetworkGroup, {&record, 1}, overall, results, status,
                             kSettingsTimeoutMs) &&
         overall == 0 && std::ranges::all_of(results, [](std::uint32_t r) { return r == 0; });
}

bool RouterConfigDoc::ReadRouterName(std::u16string& name) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  return ReadParameter(m_enet, kNetworkGroup, kRouterNameId, 1, values, status,
                       kSettingsTimeoutMs) &&
         DecodeRouterName(values, name);
}

bool RouterConfigDoc::WriteRouterName(const std::u16string& name, std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return false;
  const auto values = EncodeRouterName(name);
  if (!values) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!WriteParameterRecord(m_enet, kNetworkGroup, kRouterNameId, *values, status, timeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::SetControllerState(std::uint32_t state) {
  constexpr std::uint32_t kMaxState = 3;
  if (!m_ethernetMode || state > kMaxState) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!m_enet.SetStandbyControl(static_cast<int>(state), status, kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

}  // namespace lx::omniconfig

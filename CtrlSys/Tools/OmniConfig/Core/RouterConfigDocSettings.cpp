// The document's commands on the card's settings over LXEP parameters.
#include <algorithm>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kSettingsTimeoutMs = 500;
constexpr std::uint32_t kMaxSwitchPointCode = 3;
constexpr std::size_t kIpValues = 3;  // reserved, address, mask
constexpr std::uint8_t kDualReferenceParameter = 1;  // the card's configuration parameter
constexpr std::uint32_t kSerialParameterTimeoutMs = 500;

// The serial statuses of a card that has no such feature: count error, command not supported.
bool NotSupported(int status) {
  return status == lx::lxsp::kErrorCountError || status == lx::lxsp::kErrorCommandNotSupported;
}

// Each port setting is a parameter of the card group with the port (1 Control 1, 2 Control 2,
// 3 the rear diagnostic port) as first value, the setting as second.
struct PortParameter {
  std::uint32_t id, port;
  std::uint32_t SerialPortSettings::*number;
  bool SerialPortSettings::*flag;
};
constexpr PortParameter kPortParameters[] = {
    {0x1101, 1, &SerialPortSettings::control12Baud, nullptr},
    {0x1101, 2, &SerialPortSettings::control2Baud, nullptr},
    {0x1101, 3, &SerialPortSettings::rearBaud, nullptr},
    {0x1100, 1, nullptr, &SerialPortSettings::control1Enabled},
    {0x1100, 2, nullptr, &SerialPortSettings::control2Enabled},
    {0x1102, 1, &SerialPortSettings::control1Reply, nullptr},
    {0x1102, 2, &SerialPortSettings::control2Reply, nullptr},
    {0x1104, 3, &SerialPortSettings::rearPortType, nullptr},
    {0x1103, 1, &SerialPortSettings::control1Protocol, nullptr},
};

void Store(SerialPortSettings& ports, const PortParameter& p, std::uint32_t value) {
  if (p.number) {
    ports.*p.number = value;
  } else {
    ports.*p.flag = value != 0;
  }
}

std::uint32_t Load(const SerialPortSettings& ports, const PortParameter& p) {
  return p.number ? ports.*p.number : std::uint32_t{ports.*p.flag};
}

bool EchoesItsRequest(const std::vector<LxepRecord>& records) {
  if (records.size() != std::size(kPortParameters)) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LxepRecord& r = records[i];
    if (r.key != kPortParameters[i].id || r.values.size() != 2 ||
        r.values[0] != kPortParameters[i].port) {
      return false;
    }
  }
  return true;
}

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
  if (!m_ethernetMode) return ReadDualReferenceOverSerial();
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  m_dualReferenceRead =
      ReadParameter(m_enet, kCardGroup, kDualReferenceId, 1, values, status, kSettingsTimeoutMs);
  if (m_dualReferenceRead) m_dualReferenceOn = values[0] == kDualReferenceOn;
  return m_dualReferenceRead;
}

bool RouterConfigDoc::WriteDualReference() {
  const std::uint32_t value = m_dualReferenceOn ? kDualReferenceOn : 0;
  if (!m_ethernetMode) return WriteDualReferenceOverSerial(static_cast<std::uint8_t>(value));
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!WriteParameter(m_enet, kCardGroup, kDualReferenceId, {value}, status,
                      kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ReadDualReferenceOverSerial() {
  BusyScope busy(*this);
  std::uint8_t value = 0;
  const int status =
      m_serial.Read4F(kCardAddress, kDualReferenceParameter, value, kSerialParameterTimeoutMs);
  m_dualReferenceRead = status == lx::lxsp::kSuccess;
  if (m_dualReferenceRead) {
    m_dualReferenceOn = value == kDualReferenceOn;
    m_dualReferenceSupported = true;
    return true;
  }
  if (NotSupported(status)) {
    m_dualReferenceSupported = false;
  } else {
    ShowOwn("Unable to read the Config Parameter: " + std::to_string(kDualReferenceParameter));
  }
  return false;
}

bool RouterConfigDoc::WriteDualReferenceOverSerial(std::uint8_t value) {
  BusyScope busy(*this);
  const int status = m_serial.Command4F22(kCardAddress, kDualReferenceParameter, value);
  if (status == lx::lxsp::kSuccess) return true;
  if (NotSupported(status)) {
    m_dualReferenceSupported = m_dualReferenceRead = false;
  } else {
    ShowOwn("Unable to write the Dual Reference Config Parameter.");
  }
  return false;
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
  CEnetConnLxepStatus status;
  // A card that took the request but refused the record has not changed its address.
  return WriteRecordsAccepted(m_enet, kNetworkGroup, {record}, status, kSettingsTimeoutMs);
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

bool RouterConfigDoc::ReadRearPortSettings() {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const PortParameter& p : kPortParameters) pairs.emplace_back(p.id, p.port);
  std::vector<LxepRecord> records;
  CEnetConnLxepStatus status;
  if (!m_enet.QueryPairs(kCardGroup, pairs, records, status, kSettingsTimeoutMs) ||
      !EchoesItsRequest(records)) {
    m_ports.control1Protocol = kUnknownProtocol;
    if (status.m_status == lx::lxep::kStatusSuccess) status.m_status = lx::lxep::kStatusInvalidData;
    return Failed(status);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    Store(m_ports, kPortParameters[i], records[i].values[1]);
  }
  return true;
}

bool RouterConfigDoc::WriteRearPortSettings() {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  std::vector<LxepRecord> records;
  for (const PortParameter& p : kPortParameters) {
    records.push_back({p.id, {p.port, Load(m_ports, p)}});
  }
  CEnetConnLxepStatus status;
  if (WriteRecordsAccepted(m_enet, kCardGroup, records, status, kSettingsTimeoutMs)) return true;
  m_ports.control1Protocol = kUnknownProtocol;
  return Failed(status);
}

bool RouterConfigDoc::ReadSwitchPointTable(std::uint32_t count, std::uint32_t first,
                                           std::vector<SwitchPointEntry>& entries) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<SwitchPointEntry> read;
  if (!ReadSwitchPointEntries(m_enet, first, count, read, status, kSettingsTimeoutMs)) {
    return Failed(status);
  }
  entries.insert(entries.end(), read.begin(), read.end());
  return true;
}

bool RouterConfigDoc::WriteSwitchPointTable(std::uint32_t first,
                                            const std::vector<SwitchPointEntry>& entries) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> refused;
  if (!WriteSwitchPointEntries(m_enet, first, entries, status, overall, refused,
                               kSettingsTimeoutMs)) {
    return Failed(status);
  }
  if (overall == 0 && refused.empty()) return true;
  ShowOwn(refused.empty() ? std::string("Unable to write the switch point table.")
                          : "Unable to write the switch point table: entry " +
                                std::to_string(refused.front()) + " refused.");
  return false;
}

bool RouterConfigDoc::SetControllerState(std::uint32_t state) {
  constexpr std::uint32_t kMaxState = 3;
  if (state > kMaxState) return false;
  BusyScope busy(*this);
  if (!m_ethernetMode) {
    return ReportCommResult(m_messages, m_serial.Command06(kCardAddress, static_cast<std::uint8_t>(state)),
                            true);
  }
  CEnetConnLxepStatus status;
  if (!m_enet.SetStandbyControl(static_cast<int>(state), status, kSettingsTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

}  // namespace lx::omniconfig

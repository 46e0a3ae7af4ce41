// The document's commands that every control card understands beside the router's own: the
// soft reset, the log modes and the Ethernet settings table.
#include <algorithm>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kResetTimeoutMs = 100;
constexpr std::uint32_t kLogModesTimeoutMs = 500;
constexpr std::uint32_t kLogModeGroup = 0x100;

NetworkSettings FromTableEntry(const LxepTableEntry& e) {
  return {e.first, e.second, e.third, e.fourth};
}

LxepTableEntry ToTableEntry(const NetworkSettings& s) {
  return {s.reserved, s.enabled, s.address, s.mask};
}

NetworkSettings FromSerialEntry(const lx::lxsp::SettingsEntry& e) {
  NetworkSettings s{e.first, e.second, {}, {}};
  std::copy_n(e.bytes.begin(), 4, s.address.begin());
  std::copy_n(e.bytes.begin() + 4, 4, s.mask.begin());
  return s;
}

lx::lxsp::SettingsEntry ToSerialEntry(const NetworkSettings& s) {
  lx::lxsp::SettingsEntry e{static_cast<std::uint8_t>(s.reserved),
                            static_cast<std::uint8_t>(s.enabled), {}};
  std::copy(s.address.begin(), s.address.end(), e.bytes.begin());
  std::copy(s.mask.begin(), s.mask.end(), e.bytes.begin() + 4);
  return e;
}

}  // namespace

bool RouterConfigDoc::SoftReset(const std::string& question, std::uint32_t argument) {
  CardHold hold(*this);  // the card asked about is the card reset
  // A card chosen while the command ran waits for this answer: the question names the card
  // that is reset, which need not be the one the card tree shows.
  if (!m_messages.Ask(kApplicationTitle, question + "\n\nCard: " + CardText(), MessageIcon::kExclamation)) {
    return false;
  }
  BusyScope busy(*this);
  if (m_ethernetMode) {
    CEnetConnLxepStatus status;
    const bool reset = m_enet.Select(argument, status, kResetTimeoutMs);
    m_enet.Close();  // the card is restarting, whether or not it said so
    return reset || Failed(status);
  }
  if (argument != 0) {
    ShowOwn("Unable to perform soft reset via serial connection.");
    return false;
  }
  return ReportCommResult(m_messages, m_serial.Command4E(kCardAddress), true);
}

bool RouterConfigDoc::ReadLogModes(std::vector<LogModeRecord>& records, bool showErrors) {
  if (!EthernetOnly()) {
    if (showErrors) ShowOwn("Unable to read the Log Modes from the board.");
    return false;
  }
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<LxepRecord> read;
  if (!m_enet.QueryAllPairs(read, status, kLogModesTimeoutMs)) {
    if (showErrors) {
      ReportLxepResult(m_messages, status, true);
      ShowOwn("Unable to read the Log Modes from the board.");
    }
    return false;
  }
  for (const LxepRecord& r : read) records.push_back({r.key, r.values[0], r.values[1]});
  return true;
}

bool RouterConfigDoc::WriteLogModes(const std::vector<LogModeRecord>& records, bool showErrors) {
  if (!EthernetOnly()) {
    if (showErrors) ShowOwn("Unable to write the Log Modes to the board.");
    return false;
  }
  BusyScope busy(*this);
  std::vector<LxepRecord> written;
  for (const LogModeRecord& r : records) written.push_back({r.category, {r.index, r.level}});
  CEnetConnLxepStatus status;
  if (!WriteRecordsAccepted(m_enet, kLogModeGroup, written, status, kLogModesTimeoutMs)) {
    if (showErrors) {
      ReportLxepResult(m_messages, status, true);
      ShowOwn("Unable to write the Log Modes to the board.");
    }
    return false;
  }
  return true;
}

bool RouterConfigDoc::ReadEthernetParams(std::vector<NetworkSettings>& settings,
                                         std::uint32_t timeoutMs) {
  BusyScope busy(*this);
  if (!m_ethernetMode) {
    std::vector<lx::lxsp::SettingsEntry> entries;
    if (!ReportCommResult(m_messages, m_serial.Read45Entries(kCardAddress, entries, timeoutMs),
                          true)) {
      return false;
    }
    std::ranges::transform(entries, std::back_inserter(settings), FromSerialEntry);
    return true;
  }
  CEnetConnLxepStatus status;
  std::vector<LxepTableEntry> entries;
  if (!m_enet.ReadTable(entries, status, timeoutMs)) return Failed(status);
  std::ranges::transform(entries, std::back_inserter(settings), FromTableEntry);
  return true;
}

bool RouterConfigDoc::WriteEthernetParams(const std::vector<NetworkSettings>& settings,
                                          std::uint32_t timeoutMs) {
  BusyScope busy(*this);
  if (!m_ethernetMode) {
    std::vector<lx::lxsp::SettingsEntry> entries;
    std::ranges::transform(settings, std::back_inserter(entries), ToSerialEntry);
    return ReportCommResult(m_messages, m_serial.Write45Entries(kCardAddress, entries, timeoutMs),
                            true);
  }
  std::vector<LxepTableEntry> entries;
  std::ranges::transform(settings, std::back_inserter(entries), ToTableEntry);
  CEnetConnLxepStatus status;
  if (!m_enet.WriteTable(entries, status, timeoutMs)) return Failed(status);
  return true;
}

}  // namespace lx::omniconfig

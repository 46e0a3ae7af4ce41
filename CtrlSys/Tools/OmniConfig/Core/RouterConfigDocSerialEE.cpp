// The serial EEPROM update: the card is asked to commit its configuration and its EEPROMs'
// states are read until every one has completed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kSerialEEStatusId = 0x1006;
constexpr std::uint32_t kSerialEEUpdateCode = 148;
constexpr std::uint32_t kUnsupportedCommand = 8;
constexpr std::uint32_t kSingleEECardType = 666;
constexpr std::uint32_t kRequestTimeoutMs = 500;
constexpr std::size_t kStatusValues = 8;
enum EEState : std::uint32_t { kCompleted = 0, kDeviceError = 1, kChecksumError = 2, kWriting = 3 };


std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

std::string RecordReport(const SerialEEStatusRecord& r) {
  return " Serial EENumber  = " + std::to_string(r[0]) + "\r\n Serial EE Size   = " +
         std::to_string(r[1]) + "\r\n\t\t\t\t\t\t\t Number Of Bytes Written = " + Hex(r[2]) +
         "\r\n Serial EE Status Code = " + std::to_string(r[3]) +
         "\r\n\t\t\t\t\t\t\t Serial EE Error Value   = " + std::to_string(r[4]) +
         "\r\n\t\t\t\t\t\t\t Address Of First Error  = " + Hex(r[5]) +
         "\r\n\t\t\t\t\t\t\t EE Data Value Of First Error  = " + std::to_string(r[6]) +
         "\r\n\t\t\t\t\t\t\t Ram Data Value Of First Error = " + std::to_string(r[7]) + "\r\n";
}

}  // namespace

bool RouterConfigDoc::ReadSerialEEStatus(std::vector<SerialEEStatusRecord>& records) {
  records.clear();
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  const std::uint32_t devices = m_identity.controlCardType == kSingleEECardType ? 1 : 2;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t d = 1; d <= devices; ++d) pairs.emplace_back(kSerialEEStatusId, d);
  std::vector<LxepRecord> read;
  CEnetConnLxepStatus status;
  if (!m_enet.QueryPairs(kCardGroup, pairs, read, status, kRequestTimeoutMs)) {
    return Failed(status);
  }
  for (const LxepRecord& record : read) {
    if (record.key != kSerialEEStatusId || record.values.size() != kStatusValues) {
      records.clear();
      status.m_status = lx::lxep::kStatusInvalidData;
      return Failed(status);
    }
    SerialEEStatusRecord r{};
    std::copy(record.values.begin(), record.values.end(), r.begin());
    records.push_back(r);
  }
  return true;
}

SerialEEUpdateResult RouterConfigDoc::UpdateSerialEE(std::uint32_t mode, std::uint32_t limitMs,
                                                     std::uint32_t periodMs,
                                                     const SerialEEProgress& follow) {
  if (!m_ethernetMode) return kSerialEENotApplicable;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  const std::uint32_t body[] = {mode};
  if (!m_enet.TransactExpectAck(m_enet.BuildRequest(kSerialEEUpdateCode, body), status,
                                kRequestTimeoutMs, 0, 0)) {
    // A card without the update has nothing to commit; any other refusal is told.
    if (status.m_errorId == kUnsupportedCommand) return kSerialEENotApplicable;
    Failed(status);
    return kSerialEEFailed;
  }
  std::string report = "Write in Progress\r\n";
  const auto following = [&] { return !follow || follow(report); };
  std::size_t device = 1;
  std::uint32_t elapsed = 0;
  std::vector<SerialEEStatusRecord> records;
  bool done = false;
  while (following() && ReadSerialEEStatus(records) && device <= records.size()) {
    const SerialEEStatusRecord& r = records[device - 1];
    const std::string d = std::to_string(device), e = std::to_string(elapsed);
    if (r[3] == kCompleted) {
      report += "Completed writing Serial EE " + d + "..(" + e + " msec)\r\n";
      elapsed = 0;
      if (++device > records.size()) {
        report += "Done writing all devices...\r\n";
        done = true;
        break;
      }
    } else if (r[3] == kDeviceError || r[3] == kChecksumError) {
      report += r[3] == kDeviceError ? "Serial EE: Device Error\r\n" : "Serial EE: Checksum Error\r\n";
      break;
    } else {
      // Writing, or a state without a meaning: asked again until the limit.
      if (r[3] == kWriting) report += "Writing Serial EE " + d + "..(" + e + " msec)\r\n";
      if (elapsed > limitMs || !following()) break;
      elapsed += periodMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
  }
  if (done) {
    report += follow ? "Write Successful!!!!\r\n" : "";
  } else {
    report += device > records.size() ? std::string("Additional Serial EE information unavailable\r\n")
                                      : RecordReport(records[device - 1]);
  }
  m_lastSerialEEStatus = report;
  if (follow) {
    follow(report);
  } else if (done) {
    m_messages.Show(kApplicationTitle, "Write Sucessful!", MessageIcon::kExclamation);
  } else {
    m_messages.Show(kApplicationTitle, "Problem occured while writing Serial EE: Device Error.",
                    MessageIcon::kExclamation);
  }
  return done ? kSerialEEDone : kSerialEEFailed;
}

void RouterConfigDoc::EndConfigurationWrite(SerialEEUpdateResult update) {
  constexpr std::uint32_t kSlowCommitProtocol = 10;
  CardHold hold(*this);
  if (update == kSerialEEFailed) return;
  if (update == kSerialEENotApplicable) {
    {
      BusyScope busy(*this);
      const bool slow = m_ports.control1Protocol == kSlowCommitProtocol;
      std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 5000 : 3000));
    }
    m_messages.Show(kApplicationTitle, "Write successful.", MessageIcon::kInformation);
  }
  SoftReset(kResetQuestion, 0);
}

}  // namespace lx::omniconfig

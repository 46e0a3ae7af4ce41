// The health of a router frame as its control card reports it (the status query's values),
// and the texts the system status view shows for it. Qt-free: the view only places the lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

inline constexpr std::uint32_t kNotFitted = 0xFFFF;  // a power supply the frame has no slot for

struct SystemStatus {
  CardIdentity card;
  std::uint32_t thisState = 0;  // 0 active, 1 standby, 2 offline, 3 ineligible
  bool primarySlot = false;
  bool thisHealthOk = false;
  bool otherHealthOk = false;
  std::uint32_t otherState = 0;  // 0 active, any other not active
  std::uint32_t lastTimestamp = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> alarms;         // type, on
  std::vector<std::pair<std::uint32_t, std::uint32_t>> powerSupplies;  // presence, temperature
  std::vector<std::uint32_t> fans;                                     // 1 ok
  std::vector<std::uint32_t> videoReferences, aesReferences, tdmClocks;  // presence codes
  std::vector<std::uint32_t> cpuReset;  // element 0 non-zero: the CPU was reset
};

// The values of the status query (parameter 2), after the echoed parameter: ten fixed words,
// six counts, then the lists. A reply short of its fixed words or of what its counts announce
// is refused (nothing is taken).
std::optional<SystemStatus> ParseSystemStatus(std::span<const std::uint32_t> values);

// The serial status reply's data bytes b0 to b7 (b8 and b9 with a length byte of 12 or more):
// CPU reset (b0 bits 5 to 7), the references' presence (b1), states, slot and health (b2),
// the time stamp (b3, b4), the power supplies (b5 present, b7 fitted, b9 temperature ok) and
// the alarms (b8). Product 66 reports TDM clocks where the others report AES references.
SystemStatus SerialSystemStatus(std::span<const std::uint8_t> bytes, std::uint8_t length,
                                std::uint32_t productId);

// "Unknown", "Present", "MISSING", "Does not apply", or empty for another code.
std::string PresenceText(std::uint32_t code);
// "Active", "Standby", "Offline", "Ineligible", "Unknown".
std::string CardStateText(std::uint32_t state);
// "ok", "Device Error", ..., "Unknown status (num=<n>)".
std::string SerialEEStatusText(std::uint32_t code);
// "KM0529", "-03" appended when card word 2 is 1.
std::string CardDesignation(const CardIdentity& card);
// The routers whose status of alarms, fans and power supplies only the active card reports.
bool ReportsOnActiveCardOnly(std::uint32_t productId);

// What the general status dialog shows before any read.
struct StatusLayout {
  std::string frameId, controlCard;
  std::string aes1Label, aes2Label;  // empty: hidden
  bool showVideoRef2 = true;
  bool showTimestamp = true;
};
StatusLayout StatusLayoutFor(const CardIdentity& card);

// What the dialog shows after a read: every line and text; an empty optional text is hidden.
struct StatusTexts {
  std::vector<std::string> powerSupplies, alarms, fans;
  bool showAlarms = false, showSupplies = true, showFans = true;
  std::string message;  // empty: hidden
  std::string videoRef1, videoRef2, aesRef1, aesRef2;
  std::optional<std::string> cpuReset;
  std::string cardSlot, thisHealth, thisState, otherHealth, otherState, timestamp;
};
// `serial` is the link the status came over; `aesShown` what the layout showed.
StatusTexts StatusTextsFor(const SystemStatus& status, std::uint32_t productId, bool serial,
                           bool aesShown);

// The serial EEPROM lines, "Serial EE 1:  ok"; nothing for an EEPROM not reported.
std::pair<std::optional<std::string>, std::optional<std::string>> SerialEELines(
    const std::vector<SerialEEStatusRecord>& records, std::uint32_t productId);

}  // namespace lx::omniconfig

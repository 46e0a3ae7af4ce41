#include "OmniConfig/Core/SystemStatus.h"

#include <algorithm>
#include <cstdio>

#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

namespace {

constexpr std::size_t kFixedWords = 10, kCounts = 6;
constexpr std::size_t kMaxAlarmLines = 7;
constexpr std::uint32_t kTdmProduct = 66;
constexpr std::uint32_t kFrameWithoutRef2 = 15;

constexpr const char* kAlarmTypes[] = {"",
                                       " - Major",
                                       " - Minor",
                                       " - Power Supply",
                                       " - Video Ref",
                                       " - AES Ref/Clock/Timecode",
                                       " - Fans/Temperature",
                                       " - Control Card Health"};

std::string Ok(bool ok) { return ok ? "ok" : "PROBLEM"; }

// Takes `n` words from `at`, or none when fewer remain.
bool Take(std::span<const std::uint32_t> values, std::size_t& at, std::size_t n,
          std::vector<std::uint32_t>& out) {
  if (n > values.size() - at) return false;
  out.assign(values.begin() + static_cast<std::ptrdiff_t>(at),
             values.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  return true;
}

bool TakePairs(std::span<const std::uint32_t> values, std::size_t& at, std::size_t n,
               std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
  std::vector<std::uint32_t> words;
  if (n > (values.size() - at) / 2 || !Take(values, at, 2 * n, words)) return false;
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(words[2 * i], words[2 * i + 1]);
  return true;
}

std::string PowerSupplyLine(std::size_t number, const std::pair<std::uint32_t, std::uint32_t>& ps) {
  std::string line = "PS" + std::to_string(number) + " :  ";
  if (ps.first == 2) return line + "MISSING";
  if (ps.first != 1) return line;
  line += "Present, Temp :  ";
  return line + (ps.second == 1 ? "ok" : ps.second == 3 ? "PROBLEM" : "unknown");
}

std::string AlarmLine(std::size_t number, const std::pair<std::uint32_t, std::uint32_t>& alarm) {
  std::string line = "Alarm " + std::to_string(number) + (alarm.second ? " :  ON" : " :  Off");
  return line + (alarm.first >= 1 && alarm.first <= 7 ? kAlarmTypes[alarm.first] : " - Unknown");
}

const std::vector<std::string> kEthernetOnly = {"Status available in", "Ethernet Mode"};
const std::vector<std::string> kActiveCardOnly = {"Status available in", "Ethernet Mode",
                                                  "on Active Card", "only"};

}  // namespace

std::optional<SystemStatus> ParseSystemStatus(std::span<const std::uint32_t> values) {
  if (values.size() < kFixedWords + kCounts) return std::nullopt;
  SystemStatus s;
  s.card = {values[0], values[1], values[2], values[3]};
  s.thisState = values[4];
  s.primarySlot = values[5] != 0;
  s.thisHealthOk = values[6] != 0;
  s.otherHealthOk = values[7] != 0;
  s.otherState = values[8];
  s.lastTimestamp = values[9];
  const std::uint32_t* counts = values.data() + kFixedWords;
  std::size_t at = kFixedWords + kCounts;
  if (!TakePairs(values, at, counts[0], s.alarms) ||
      !TakePairs(values, at, counts[1], s.powerSupplies) || !Take(values, at, counts[2], s.fans) ||
      !Take(values, at, counts[3], s.videoReferences) ||
      !Take(values, at, counts[4], s.aesReferences) || !Take(values, at, counts[5], s.tdmClocks)) {
    return std::nullopt;
  }
  return s;
}

SystemStatus SerialSystemStatus(std::span<const std::uint8_t> b, std::uint8_t length,
                                std::uint32_t productId) {
  constexpr std::uint8_t kLongReply = 12;
  constexpr std::size_t kSupplies = 8;
  const auto bit = [&](std::size_t byte, unsigned n) { return (b[byte] >> n & 1) != 0; };
  const auto presence = [&](unsigned n) -> std::uint32_t { return bit(1, n) ? 1 : 2; };
  SystemStatus s;
  s.cpuReset = {b[0] & 0x20u, b[0] & 0x40u, b[0] & 0x80u};
  s.videoReferences = {presence(1), presence(0)};
  if (productId == kTdmProduct) {
    s.tdmClocks = {presence(6), presence(7)};
  } else {
    s.aesReferences = {presence(5), presence(4)};
  }
  s.thisState = b[2] & 3u;
  s.thisHealthOk = bit(2, 3);
  s.otherHealthOk = bit(2, 5);
  s.primarySlot = bit(2, 6);
  s.otherState = bit(2, 7) ? 0 : 1;
  s.lastTimestamp = b[3] * 256u + b[4];
  const bool long_ = length >= kLongReply && b.size() >= 10;
  for (unsigned i = 0; i < kSupplies; ++i) {
    const std::uint32_t present = b[7] != 0 && !bit(7, i) ? kNotFitted : bit(5, i) ? 1 : 2;
    const std::uint32_t temperature = !long_ ? 0 : bit(9, i) ? 1 : 3;
    s.powerSupplies.emplace_back(present, temperature);
  }
  if (long_) {
    for (unsigned k = 1; k <= 7; ++k) s.alarms.emplace_back(k, bit(8, k - 1) ? 1 : 0);
  }
  return s;
}

std::string PresenceText(std::uint32_t code) {
  switch (code) {
    case 0: return "Unknown";
    case 1: return "Present";
    case 2: return "MISSING";
    case kNotFitted: return "Does not apply";
    default: return {};
  }
}

std::string CardStateText(std::uint32_t state) {
  constexpr const char* kStates[] = {"Active", "Standby", "Offline", "Ineligible"};
  return state < std::size(kStates) ? kStates[state] : "Unknown";
}

std::string SerialEEStatusText(std::uint32_t code) {
  constexpr const char* kTexts[] = {"ok", "Device Error", "Checksum Error", "Write in Progress",
                                    "Image Compare Error"};
  if (code < std::size(kTexts)) return kTexts[code];
  return "Unknown status (num=" + std::to_string(code) + ")";
}

std::string CardDesignation(const CardIdentity& card) {
  const auto type = static_cast<std::int32_t>(card.controlCardType);
  if (type < 0) return "unknown";
  char text[16];
  std::snprintf(text, sizeof text, "KM%04d", type);
  return std::string(text) + (card.cardWord2 == 1 ? "-03" : "");
}

bool ReportsOnActiveCardOnly(std::uint32_t productId) {
  return (productId >= 73 && productId <= 77) || productId == 79 ||
         (productId >= 4169 && productId <= 4173) || productId == 4175;
}

StatusLayout StatusLayoutFor(const CardIdentity& card) {
  StatusLayout layout;
  if (card.frameId == kUnknownFrameId) {
    layout.frameId = "Frame ID:  Unknown";
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "Frame ID: 0x%02x", card.frameId);
    layout.frameId = text;
  }
  layout.controlCard = "Control Card: " + CardDesignation(card);
  constexpr std::uint32_t kAesProducts[] = {99, 65, 78, 100, 102};
  if (std::find(std::begin(kAesProducts), std::end(kAesProducts), card.productId) !=
      std::end(kAesProducts)) {
    layout.aes1Label = "AES Ref 1:";
    layout.aes2Label = "AES Ref 2:";
  } else if (card.productId == kTdmProduct) {
    layout.aes1Label = "TDM PRI:";
    layout.aes2Label = "TDM SEC:";
  }
  layout.showTimestamp = FindRouterModel(card.productId).machineControlPorts == 0;
  layout.showVideoRef2 = card.frameId != kFrameWithoutRef2;
  return layout;
}

StatusTexts StatusTextsFor(const SystemStatus& s, std::uint32_t productId, bool serial,
                           bool aesShown) {
  StatusTexts t;
  const bool activeOnly = ReportsOnActiveCardOnly(productId);
  if (activeOnly && serial) {
    t.powerSupplies = kActiveCardOnly;
  } else {
    for (std::size_t i = 0; i < s.powerSupplies.size(); ++i) {
      if (s.powerSupplies[i].first != kNotFitted) {
        t.powerSupplies.push_back(PowerSupplyLine(i + 1, s.powerSupplies[i]));
      }
    }
  }
  if (s.thisState != 0) {
    if (activeOnly) {
      t.showSupplies = t.showFans = false;
      t.message = "Alarm, Fan and Power Supply status reported on Active Control Card only";
    }
  } else {
    t.showAlarms = true;
    for (std::size_t i = 0; i < s.alarms.size() && i < kMaxAlarmLines; ++i) {
      t.alarms.push_back(AlarmLine(i + 1, s.alarms[i]));
    }
  }
  t.videoRef1 = "Video Ref 1 :  ";
  if (!s.videoReferences.empty()) t.videoRef1 += PresenceText(s.videoReferences[0]);
  t.videoRef2 = "Video Ref 2 :  ";
  if (s.videoReferences.size() > 1) t.videoRef2 += PresenceText(s.videoReferences[1]);
  if (aesShown) {
    if (!s.aesReferences.empty()) t.aesRef1 = "AES Ref 1 :  " + PresenceText(s.aesReferences[0]);
    if (s.aesReferences.size() > 1) t.aesRef2 = "AES Ref 2 :  " + PresenceText(s.aesReferences[1]);
  }
  if (!s.tdmClocks.empty()) {
    t.aesRef1 = "TDM PRI 1 :  " + PresenceText(s.tdmClocks[0]);
    if (s.tdmClocks.size() > 1) t.aesRef2 = "TDM SEC :  " + PresenceText(s.tdmClocks[1]);
  }
  if (!s.cpuReset.empty()) {
    t.cpuReset = std::string("CPU Reset :  ") + (s.cpuReset[0] ? "TRUE" : "False");
  }
  t.cardSlot = std::string("Card Slot :  ") + (s.primarySlot ? "Primary" : "Secondary");
  t.thisHealth = "Health :  " + Ok(s.thisHealthOk);
  t.thisState = "State :  " + CardStateText(s.thisState);
  t.otherHealth = "Health :  " + Ok(s.otherHealthOk);
  t.otherState = std::string("State :  ") + (s.otherState == 0 ? "Active" : "Not Active");
  t.timestamp = "Last Timestamp :  " + std::to_string(static_cast<std::int32_t>(s.lastTimestamp));
  for (std::size_t i = 0; i < s.fans.size(); ++i) {
    t.fans.push_back("Fan " + std::to_string(i + 1) + (s.fans[i] == 1 ? " :  ok" : " :  PROBLEM"));
  }
  if (s.fans.empty()) t.fans = activeOnly ? kActiveCardOnly : kEthernetOnly;
  return t;
}

std::pair<std::optional<std::string>, std::optional<std::string>> SerialEELines(
    const std::vector<SerialEEStatusRecord>& records, std::uint32_t productId) {
  constexpr std::size_t kNumber = 0, kStatus = 3;
  std::pair<std::optional<std::string>, std::optional<std::string>> lines;
  if (!records.empty() && records[0][kNumber] == 1) {
    lines.first = "Serial EE 1:  " + SerialEEStatusText(records[0][kStatus]);
  }
  if (records.size() > 1 && records[1][kNumber] == 2 && !IsLx32Family(productId)) {
    lines.second = "Serial EE 2:  " + SerialEEStatusText(records[1][kStatus]);
  }
  return lines;
}

}  // namespace lx::omniconfig

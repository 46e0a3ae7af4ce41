// The status record a frame's control card answers to the LXEP status query (0x5000, query 2):
// 16 fixed words, then the alarms (code, on/off), the power supplies (presence, temperature),
// the fans, video, AES and TDM references. Decoding checks every count against the words that
// arrived, so a card cannot make the subagent read past its reply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lx::snmp::router {

struct Alarm {
  std::uint32_t code = 0;
  std::uint32_t on = 0;
  bool operator==(const Alarm&) const = default;
};
struct PowerSupply {
  std::uint32_t presence = 0;
  std::uint32_t temperature = 0;
  bool operator==(const PowerSupply&) const = default;
};

struct FrameStatus {
  std::uint32_t deviceId = 0, frameId = 0, cardId = 0, cardRev = 0;
  std::uint32_t ctrlState = 0, activeCard = 0, health = 0, otherHealth = 0, otherState = 0;
  std::vector<Alarm> alarms;
  std::vector<PowerSupply> powerSupplies;
  std::vector<std::uint32_t> fans, videoRefs, aesRefs, tdmRefs;
  bool operator==(const FrameStatus&) const = default;

  // The monitored elements: one row per alarm, two per power supply, one per reference or fan.
  std::size_t ElementCount() const;
};

inline constexpr std::uint32_t kStatusQuery = 2;
inline constexpr std::size_t kMaxStatusWords = 2043;

// Null (with the reason) when the record is shorter than its counts say or longer than a reply
// can be.
std::optional<FrameStatus> DecodeFrameStatus(std::span<const std::uint32_t> words, std::string& problem);
std::vector<std::uint32_t> EncodeFrameStatus(const FrameStatus& status);

// A fan reported failed while the fan alarm is on is shown present, and the alarm cleared, until
// it has been reported failed in more status replies than the threshold (at most 10 count).
struct FanDebounce {
  static constexpr std::uint32_t kMaxCount = 10;
  std::vector<std::uint32_t> counters;  // per fan
  std::uint32_t savedMajor = 0;         // the major alarm's on/off word while no fan alarm is on
};
// Applies the debounce to `status` in place; `lines` gets what it did.
void DebounceFanAlarm(FrameStatus& status, FanDebounce& debounce, std::uint32_t threshold,
                      std::vector<std::string>& lines);

}  // namespace lx::snmp::router

/*
 * Converts a control card's status record between its word form and FrameStatus, and holds back
 * short fan failures. DecodeFrameStatus checks the counts first and then reads the lists in a
 * fixed order, which EncodeFrameStatus writes in the same way. DebounceFanAlarm works on a decoded
 * status and carries its memory from reply to reply in the caller's FanDebounce, so it should see
 * the replies of one frame in sequence.
 */
#include "LxRouterSubagent/FrameStatus.h"

#include <algorithm>

namespace lx::snmp::router {

namespace {

constexpr std::size_t kFixedWords = 16;
enum AlarmCode : std::uint32_t { kMajor = 1, kMinor = 2, kFans = 6 };
// The alarms whose state keeps the summary alarms (major, minor) on.
constexpr std::uint32_t kSummarisedAlarms[] = {3, 4, 5, 7};

// Compares only the low five bits, as AlarmCodeText does, so code 0x21 is found as 1. The pointer
// leads into status.alarms and holds only while that vector is not resized; null means the frame
// does not list the alarm.
Alarm* FindAlarm(FrameStatus& status, std::uint32_t code) {
  for (Alarm& alarm : status.alarms) {
    if ((alarm.code & 0x1F) == code) return &alarm;
  }
  return nullptr;
}

}  // namespace

// Must agree with the rows BuildAttributes makes. For example, 7 alarms, 2 supplies, 3 fans and 1
// video reference give 7 + 4 + 3 + 1 = 15.
std::size_t FrameStatus::ElementCount() const {
  return alarms.size() + 2 * powerSupplies.size() + fans.size() + videoRefs.size() + aesRefs.size() + tdmRefs.size();
}

std::optional<FrameStatus> DecodeFrameStatus(std::span<const std::uint32_t> words, std::string& problem) {
  if (words.size() < kFixedWords) {
    problem = "status of " + std::to_string(words.size()) + " words, fewer than its 16 fixed words";
    return std::nullopt;
  }
  // Words past the limit are cut off before the counts are checked, so counts that reach beyond it
  // are refused.
  if (words.size() > kMaxStatusWords) words = words.first(kMaxStatusWords);
  FrameStatus s;
  s.deviceId = words[0], s.frameId = words[1], s.cardId = words[2], s.cardRev = words[3];
  s.ctrlState = words[4], s.activeCard = words[5], s.health = words[6], s.otherHealth = words[7];
  s.otherState = words[8];
  // Word 9 is skipped on reading and written as 0. The counts are widened to 64 bits because in 32
  // bits a count of 0x80000000 doubled would wrap to 0 and pass the check below.
  const std::uint64_t alarms = words[10], supplies = words[11], fans = words[12], video = words[13], aes = words[14],
                      tdm = words[15];
  // With 2 alarms, 2 supplies, 3 fans and 1 video reference this is 16 + 4 + 4 + 3 + 1 = 28.
  // Surplus words after that are ignored.
  const std::uint64_t needed = kFixedWords + 2 * alarms + 2 * supplies + fans + video + aes + tdm;
  if (needed > words.size()) {
    problem = "status counts need " + std::to_string(needed) + " words, the reply holds " + std::to_string(words.size());
    return std::nullopt;
  }
  std::size_t at = kFixedWords;
  for (std::uint64_t i = 0; i < alarms; ++i, at += 2) s.alarms.push_back({words[at], words[at + 1]});
  for (std::uint64_t i = 0; i < supplies; ++i, at += 2) s.powerSupplies.push_back({words[at], words[at + 1]});
  // Copies the next `count` words and moves `at` past them, so the calls below must keep the
  // record's order. The range is valid because of the check on `needed`.
  const auto take = [&](std::uint64_t count, std::vector<std::uint32_t>& into) {
    into.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
  };
  take(fans, s.fans);
  take(video, s.videoRefs);
  take(aes, s.aesRefs);
  take(tdm, s.tdmRefs);
  return s;
}

// The inverse of DecodeFrameStatus: a status that fits in kMaxStatusWords decodes back to an equal
// one. The size is not checked here.
std::vector<std::uint32_t> EncodeFrameStatus(const FrameStatus& s) {
  std::vector<std::uint32_t> words{s.deviceId,
                                   s.frameId,
                                   s.cardId,
                                   s.cardRev,
                                   s.ctrlState,
                                   s.activeCard,
                                   s.health,
                                   s.otherHealth,
                                   s.otherState,
                                   0,
                                   static_cast<std::uint32_t>(s.alarms.size()),
                                   static_cast<std::uint32_t>(s.powerSupplies.size()),
                                   static_cast<std::uint32_t>(s.fans.size()),
                                   static_cast<std::uint32_t>(s.videoRefs.size()),
                                   static_cast<std::uint32_t>(s.aesRefs.size()),
                                   static_cast<std::uint32_t>(s.tdmRefs.size())};
  for (const Alarm& a : s.alarms) words.insert(words.end(), {a.code, a.on});
  for (const PowerSupply& p : s.powerSupplies) words.insert(words.end(), {p.presence, p.temperature});
  for (const auto* list : {&s.fans, &s.videoRefs, &s.aesRefs, &s.tdmRefs}) words.insert(words.end(), list->begin(), list->end());
  return words;
}

void DebounceFanAlarm(FrameStatus& status, FanDebounce& debounce, std::uint32_t threshold,
                      std::vector<std::string>& lines) {
  Alarm* fanAlarm = FindAlarm(status, kFans);
  Alarm* major = FindAlarm(status, kMajor);
  // Without an active fan alarm the counting starts over, and the major alarm's present state is
  // kept as the one to restore while a later fan failure is held back.
  if (!fanAlarm || fanAlarm->on != 1) {
    std::fill(debounce.counters.begin(), debounce.counters.end(), 0);
    debounce.savedMajor = major ? major->on : 0;
    return;
  }
  debounce.counters.resize(status.fans.size(), 0);
  bool passed = false;
  for (std::size_t f = 0; f < status.fans.size(); ++f) {
    std::uint32_t& counter = debounce.counters[f];
    const std::string which = std::to_string(f + 1);
    if (status.fans[f] == 2) {
      // The cap means that a threshold of 10 or more never lets a failure pass. With a threshold
      // of 3, replies one to three give 1, 2 and 3 and are suppressed; the fourth gives 4 > 3 and
      // passes.
      counter = std::min(counter + 1, FanDebounce::kMaxCount);
      const std::string tally = which + ", T=" + std::to_string(counter) + "/" + std::to_string(threshold);
      if (counter > threshold) {
        passed = true;
        lines.push_back("Pass Fan Alarm " + tally);
      } else {
        status.fans[f] = 1;
        lines.push_back("Supress Fan Alarm " + tally);
        if (major) major->on = debounce.savedMajor == 1 ? 1 : 0;
      }
    } else if (status.fans[f] == 1) {
      counter = 0;
    }
  }
  if (passed) return;
  fanAlarm->on = 0;
  // The summary alarms are cleared only if no other alarm accounts for them. An alarm the frame
  // does not list counts as off.
  const bool othersOff = std::all_of(std::begin(kSummarisedAlarms), std::end(kSummarisedAlarms), [&](std::uint32_t code) {
    const Alarm* alarm = FindAlarm(status, code);
    return !alarm || alarm->on == 0;
  });
  if (othersOff) {
    if (major) major->on = 0;
    if (Alarm* minor = FindAlarm(status, kMinor)) minor->on = 0;
  }
}

}  // namespace lx::snmp::router

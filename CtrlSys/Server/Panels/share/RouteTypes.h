// What the panel routes hand their owner to send to the distributor: notification requests
// (each once), lock/protect entries, take entries.
#pragma once

#include <set>
#include <tuple>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Interfaces/LxTypes.h"

namespace lx::panel {

struct NotifyRequestLess {
  bool operator()(const DevNotifyRequest& a, const DevNotifyRequest& b) const {
    return std::tie(a.lDevID, a.eCriteria) < std::tie(b.lDevID, b.eCriteria);
  }
};

using NotifyRequestSet = std::set<DevNotifyRequest, NotifyRequestLess>;
using LprRequestList = std::vector<LxLPRSetData>;
using TakeEntryList = std::vector<LxDevTakeData2>;

// The fixed 8-character display words.
inline constexpr const char* kFreeSourceWord = "FREE    ";
inline constexpr const char* kOfflineWord = "Offline ";
inline constexpr const char* kEmbedderOffWord = "EmbedOff";
inline constexpr const char* kUnnamedSourceWord = "********";
inline constexpr const char* kFreePresetWord = "Free    ";
inline constexpr const char* kNoPresetWord = "        ";

}  // namespace lx::panel

/*
 * Turns identifiers, names, positions and level numbers into table entries, and keeps each
 * destination's status as one entry per source with a bitmap of the levels it feeds.
 * ApplyAppParams fixes which bit stands for which level; LevelBit and LevelsOf translate between
 * the two, so status built before that list is loaded has no level bits. StatusFromLevels builds a
 * status from scratch, while ApplyLevelChange edits an existing one in place. Lookups return
 * pointers into the tables' own vectors, which hold only while those vectors are unchanged.
 */
#include <algorithm>
#include <cstdlib>

#include "ExternalItf/NativeProtocol/NpLink.h"

namespace lx::np {

// The first non-zero entry outranks the overall status, which counts only when no entry refused. A
// non-zero status that equals one of the two success codes would read as success to the caller, so
// it becomes kResultFailed.
int ProtectResult(int overall, const std::vector<int>& entries) {
  const auto refused = std::find_if(entries.begin(), entries.end(), [](int status) { return status != 0; });
  const int status = refused != entries.end() ? *refused : overall;
  if (status == 0) return kResultProtectDone;
  return status == kResultDone || status == kResultProtectDone ? kResultFailed : status;
}

// An unlisted level gives 0, so OR-ing the result in changes nothing and callers can test for 0.
std::uint32_t NpTables::LevelBit(std::int32_t levelId) const {
  const auto found = bitOfLevel.find(levelId);
  return found == bitOfLevel.end() ? 0 : 1u << found->second;
}

namespace {
const NpDevice* At(const std::vector<NpDevice>& list, std::size_t index) {
  return index < list.size() ? &list[index] : nullptr;
}
template <class Key>
const NpDevice* Find(const std::vector<NpDevice>& list, const std::map<Key, int>& byKey, const Key& key) {
  const auto found = byKey.find(key);
  // A negative position becomes a huge unsigned one here, so At's range check rejects it too.
  return found == byKey.end() ? nullptr : At(list, static_cast<std::size_t>(found->second));
}
}  // namespace

const NpDevice* NpTables::Destination(std::int32_t id) const { return Find(destinations, destinationById, id); }
const NpDevice* NpTables::Source(std::int32_t id) const { return Find(sources, sourceById, id); }
const NpDevice* NpTables::DestinationNamed(const std::string& name) const {
  return Find(destinations, destinationByName, name);
}
const NpDevice* NpTables::SourceNamed(const std::string& name) const { return Find(sources, sourceByName, name); }
const NpDevice* NpTables::DestinationAt(std::uint32_t index) const { return At(destinations, index); }
const NpDevice* NpTables::SourceAt(std::uint32_t index) const { return At(sources, index); }

// Levels come out in ascending bit order, not by level id. A negative levelIdOfBit marks a bit
// with no level, and such bits are skipped.
std::vector<std::int32_t> NpTables::LevelsOf(std::uint32_t bitmap) const {
  std::vector<std::int32_t> levels;
  for (int bit = 0; bit < kMaxLevels; ++bit) {
    if ((bitmap >> bit & 1u) != 0 && levelIdOfBit[static_cast<std::size_t>(bit)] >= 0) {
      levels.push_back(levelIdOfBit[static_cast<std::size_t>(bit)]);
    }
  }
  return levels;
}

// The position in the list decides the bit, and an empty place still uses one up: "L={5,,7}" gives
// level 5 bit 0 and level 7 bit 2. Echo is set even when there is no level list.
void ApplyAppParams(const std::string& params, NpTables& tables) {
  tables.echo = params.find("ECHO") != std::string::npos;
  const std::size_t open = params.find("L={");
  if (open == std::string::npos) return;
  std::string list = params.substr(open + 3);
  while (!list.empty() && list.back() == '}') list.pop_back();
  int bit = 0;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    // After the last comma find returns npos; the minimum turns that into the end of the list,
    // which also ends the loop below.
    const std::size_t comma = std::min(list.find(',', pos), list.size());
    const std::string token = list.substr(pos, comma - pos);
    if (!token.empty()) {
      const long levelId = std::strtol(token.c_str(), nullptr, 10);
      // A bit that already has a level keeps it, so applying the parameters again does not
      // reassign it.
      const bool fresh = bit < kMaxLevels && tables.levelIdOfBit[static_cast<std::size_t>(bit)] < 0;
      if (fresh && levelId >= 0 && levelId <= kMaxLevelId) {
        tables.levelIdOfBit[static_cast<std::size_t>(bit)] = static_cast<std::int32_t>(levelId);
        tables.bitOfLevel[static_cast<std::int32_t>(levelId)] = bit;
        tables.levels.push_back({bit, static_cast<std::int32_t>(levelId), {}});
      }
    }
    if (comma >= list.size()) break;
    ++bit;
    pos = comma + 1;
  }
}

// The peer address runs from the first comma to the next blank or the end: "A,host !ZMX" gives
// "host" and sets zmx. Modifiers are matched anywhere in the text, in any order.
NpSetup ParseSetupParams(const std::string& params) {
  NpSetup setup;
  const std::size_t comma = params.find(',');
  if (comma != std::string::npos) {
    const std::size_t blank = params.find(' ', comma + 1);
    setup.peerAddress = params.substr(comma + 1, blank == std::string::npos ? std::string::npos : blank - comma - 1);
  }
  const auto has = [&](const char* modifier) { return params.find(modifier) != std::string::npos; };
  setup.modes.zmx = has("!ZMX");
  setup.modes.pembrin = has("!PEMBRIN") || has("!DORAVIN");
  setup.modes.v833 = has("!833");
  return setup;
}

namespace {
// An unknown source keeps its id, so its levels still show in the status. The bitmap starts at 0
// for the caller to fill.
NpStatusEntry EntryFor(const NpTables& tables, std::int32_t sourceId) {
  if (const NpDevice* source = tables.Source(sourceId)) return {sourceId, source->index, source->name, 0};
  return {sourceId, 0, "UNKNOWN", 0};
}

// For an unknown destination the name stays empty, which ApplyLevelChange takes as the sign to
// look it up again.
NpDestinationStatus EmptyStatus(const NpTables& tables, std::int32_t destinationId) {
  NpDestinationStatus status;
  status.destinationId = destinationId;
  if (const NpDevice* destination = tables.Destination(destinationId)) {
    status.destinationIndex = destination->index;
    status.destinationName = destination->name;
  }
  return status;
}
}  // namespace

NpDestinationStatus StatusFromLevels(const NpTables& tables, std::int32_t destinationId,
                                     const std::vector<NpLevelState>& levels) {
  NpDestinationStatus status = EmptyStatus(tables, destinationId);
  std::map<std::int32_t, std::uint32_t> bitmaps;  // by source, in ascending order
  // Levels fed by one source merge into one bitmap: bits 0 and 2 give 0x5. A level without a bit
  // still creates its source's entry, with nothing added.
  for (const NpLevelState& level : levels) bitmaps[level.sourceId] |= tables.LevelBit(level.sourceLevel);
  for (const auto& [sourceId, bitmap] : bitmaps) {
    // When there are more sources than kMaxLevels, those with the highest ids are left out.
    if (status.entries.size() >= static_cast<std::size_t>(kMaxLevels)) break;
    NpStatusEntry entry = EntryFor(tables, sourceId);
    entry.bitmap = bitmap;
    status.entries.push_back(std::move(entry));
  }
  return status;
}

// Moves one level to a new source so that its bit stays in one entry only. If source 3 holds 0x3
// and bit 1 goes to source 9, source 3 keeps 0x1 and source 9 gets 0x2.
void ApplyLevelChange(const NpTables& tables, NpDestinationStatus& status, std::int32_t sourceId,
                      std::int32_t sourceLevel) {
  if (status.destinationName.empty()) {
    const NpDestinationStatus named = EmptyStatus(tables, status.destinationId);
    status.destinationIndex = named.destinationIndex;
    status.destinationName = named.destinationName;
  }
  const std::uint32_t bit = tables.LevelBit(sourceLevel);
  if (bit == 0) return;  // a level the application does not list
  auto& entries = status.entries;
  for (NpStatusEntry& entry : entries) {
    if (entry.sourceId != sourceId) entry.bitmap &= ~bit;
  }
  // Entries left without levels go before the size check below, which frees their places for the
  // new source. The new source's own entry is spared even at 0, because it is about to receive the
  // bit.
  std::erase_if(entries, [&](const NpStatusEntry& e) { return e.bitmap == 0 && e.sourceId != sourceId; });
  const auto own = std::find_if(entries.begin(), entries.end(), [&](const NpStatusEntry& e) { return e.sourceId == sourceId; });
  if (own != entries.end()) {
    own->bitmap |= bit;
  } else if (entries.size() < static_cast<std::size_t>(kMaxLevels)) {
    NpStatusEntry entry = EntryFor(tables, sourceId);
    entry.bitmap = bit;
    entries.push_back(std::move(entry));
  }
}

}  // namespace lx::np

/*
 * Holds the route of one destination device as a set of level objects, found by level ID in one
 * map, which owns them, and by slot in another, which points to them. SetDestinationDevice builds
 * or reuses the objects from the device's level set and has to come before presets, which are laid
 * onto the levels present. Takes, lock/protect queries and notifications are gathered level by
 * level, and the answers are handed back to the levels by ID, by device and level pair, or by
 * position in the list. A second pair of maps holds another view of the destination and goes
 * through the same helpers.
 */
#include "SingleDstRoute.h"

#include <algorithm>
#include <type_traits>

#include "Utilities/Core/ComHresult.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSourceSide = 1;
constexpr std::int32_t kDestinationSide = 2;

// Device and level must both match: device 12 on level 1 and device 12 on level 2 are different
// ends.
bool Same(const LxDevIDAndVLID& a, const LxDevIDAndVLID& b) { return a.lDevID == b.lDevID && a.lVLID == b.lVLID; }

// Both ends belong to the range, so the callers name the first and last status of a block of the
// enumeration.
bool InRange(LxStatus status, int first, int last) { return status >= first && status <= last; }

// Works on maps whose values point to levels; an empty map counts 0.
template <class Map, class Pred>
std::int32_t CountIf(const Map& levels, Pred pred) {
  std::int32_t count = 0;
  for (const auto& [id, level] : levels) count += pred(*level) ? 1 : 0;
  return count;
}

// False for an empty map, which decides what the queries built on it answer while no levels are
// loaded.
template <class Map, class Pred>
bool AnyOf(const Map& levels, Pred pred) {
  return CountIf(levels, pred) != 0;
}

}  // namespace

CSingleDstRoute::CSingleDstRoute(const LevelRouteContext& context, std::int32_t ownUserId,
                                 std::int32_t presetTimeoutTicks)
    : m_context(context), m_localDb(context.localDb), m_ownUser(ownUserId), m_presetTimeout(presetTimeoutTicks) {}

// The method is const, yet `op` may change the levels: constness of the map does not reach through
// the pointers it holds. `op` must not add or remove levels, as the loop runs over the map itself.
template <class Op>
void CSingleDstRoute::ForEachLevel(Op op) const {
  for (const auto& [id, level] : m_levels) op(*level);
}

// The pointer belongs to the level map, so it must not be kept across a rebuild of the levels. A
// slot without a level gives nullptr.
CSingleLevelRoute* CSingleDstRoute::Find(const SlotMap& slots, std::int32_t slot) {
  auto found = slots.find(slot);
  return found == slots.end() ? nullptr : found->second;
}

CSingleLevelRoute* CSingleDstRoute::FindLevelById(std::int32_t levelId) const {
  auto found = m_levels.find(levelId);
  return found == m_levels.end() ? nullptr : found->second.get();
}

// The highest slot plus one, not the number of entries: slots 0, 1 and 5 give 6, so a loop up to
// the count meets slots without a level. A highest slot below 0 gives 0.
std::int32_t CSingleDstRoute::SlotCount(const SlotMap& slots) {
  return slots.empty() ? 0 : std::max(slots.rbegin()->first + 1, 0);
}

// ---- level maps

bool CSingleDstRoute::ReadLevels(std::int32_t device, std::int32_t levelType, bool useGroups,
                                 std::vector<tagLEVELINFO>* levels) const {
  // Without a database nothing is read, and the caller sees the same false as for a failed query.
  if (!m_localDb) return false;
  std::int32_t count = 0;
  CLoggingHresult hr(m_context.log);
  hr = useGroups ? m_localDb->GetDeviceLevelsUsingGroups(device, levelType, &count, levels)
                 : m_localDb->GetDeviceLevels(device, levelType, &count, levels);
  hr.LogIfFailed(__FILE__, __LINE__);
  return SUCCEEDED(hr);
}

void CSingleDstRoute::PurgeLevels(Views views) {
  // Clearing cannot throw, so there is no error to carry.
  static_assert(std::is_nothrow_destructible_v<CSingleLevelRoute>);
  // The slots go first because they hold plain pointers to the objects that clearing the level map
  // destroys.
  views.slots->clear();
  views.levels->clear();
}

// Prepares the maps for a level set. For the set already loaded the objects stay, and with them
// their presets and selection; just destination, source and, without manual selection,
// availability are reset. For another set the objects are made anew, so presets and selections are
// gone. The caller stores the new set in m_levelSet afterwards, since the comparison here needs
// the old one.
void CSingleDstRoute::BuildLevelMaps(std::int32_t levelSet, Views views, bool useGroups) {
  if (levelSet == m_levelSet) {
    for (auto& [id, level] : *views.levels) {
      level->ClearDestination();
      level->ClearSource();
      // Under manual selection the availability is left alone; otherwise FillDestinationLevels
      // turns it on again for the levels the new device has.
      if (!m_manualLevelSelect) level->SetAvailable(false);
    }
    return;
  }
  // Emptied before the query, so a failed one leaves no levels rather than those of another level
  // set.
  PurgeLevels(views);
  if (!m_localDb) return;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> infos;
  CLoggingHresult hr(m_context.log);
  hr = useGroups ? m_localDb->GetVirtualLevelsForLevelsetUsingGroups(levelSet, &count, &infos)
                 : m_localDb->GetLevelSetLevels(levelSet, &count, &infos);
  hr.LogIfFailed(__FILE__, __LINE__);
  if (FAILED(hr)) return;
  for (const tagLEVELINFO& info : infos) {
    auto level = std::make_unique<CSingleLevelRoute>(m_context, m_ownUser, m_presetTimeout);
    level->SetSlot(info.fSelectionIndex);
    // For an ID of 0 or less the object keeps its initial level and preset level, though it is
    // still entered in both maps.
    if (info.fLevelID > 0) {
      level->SetLevelId(info.fLevelID);
      level->SetPresetLevel(info.fLevelID);
    }
    // SetPresetHold reaches just the objects that exist at that moment, so new ones take over the
    // stored setting here.
    level->SetPresetHold(m_presetHold);
    (*views.slots)[info.fSelectionIndex] = level.get();
    (*views.levels)[info.fLevelID] = std::move(level);
  }
}

// Marks the levels the device has as available and gives them their destination. The number handed
// out covers every level read, also those the maps do not hold. If the reading fails, neither the
// number nor a level is touched.
bool CSingleDstRoute::FillDestinationLevels(std::int32_t device, Views views, bool useGroups, std::int32_t* count) {
  std::vector<tagLEVELINFO> infos;
  if (!ReadLevels(device, kDestinationSide, useGroups, &infos)) return false;
  *count = static_cast<std::int32_t>(infos.size());
  for (const tagLEVELINFO& info : infos) {
    auto found = views.levels->find(info.fLevelID);
    // The device may report a level outside the loaded set; there is no object to fill for it.
    if (found == views.levels->end()) continue;
    CSingleLevelRoute& level = *found->second;
    level.ClearSource();
    level.SetAvailable(true);
    level.SetDestinationDevice(device);
    level.SetDestinationLevel(info.fLevelID);
    // Without manual selection each level of the new destination starts selected, so the route
    // starts with no breakaway.
    if (!m_manualLevelSelect) level.SetSelected(true);
  }
  return true;
}

// Loads the levels of the device's level set and fills in its destinations. When the level set
// cannot be found, maps, device and first slot stay as they were. When just the device's levels
// cannot be read, m_destDevice and m_destLevelCount keep their old values.
void CSingleDstRoute::SetDestinationDevice(std::int32_t device) {
  std::int32_t levelSet = 0;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb ? m_localDb->GetDeviceLevelSetID(device, &levelSet) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  if (SUCCEEDED(hr)) {
    BuildLevelMaps(levelSet, {&m_levels, &m_slots}, m_useGroups);
    // Set after BuildLevelMaps, which compares the new set with the old one to tell whether the
    // objects can be reused.
    m_levelSet = levelSet;
    std::int32_t count = 0;
    if (FillDestinationLevels(device, {&m_levels, &m_slots}, m_useGroups, &count)) {
      m_destDevice = device;
      m_destLevelCount = count;
    }
    // The first available level is searched in slot order, not by level ID: if slot 0 is
    // unavailable and slot 1 holds level 7, the results are 7 and 1. Both stay 0 when no level is
    // available.
    m_firstLevel = 0;
    m_firstSlot = 0;
    for (const auto& [slot, level] : m_slots) {
      if (!level->IsAvailable()) continue;
      m_firstLevel = level->LevelId();
      m_firstSlot = slot;
      break;
    }
  }
  // A reused object may still be selected from the previous destination. A level the device lacks
  // must not stay selected, or it would count as selected and take part in presets.
  ForEachLevel([](CSingleLevelRoute& level) {
    if (!level.IsAvailable()) level.SetSelected(false);
  });
}

// Fills the second maps alone; m_destDevice, m_levelSet, the level count and the first slot go on
// describing the first view.
void CSingleDstRoute::SetSecondaryDestinationDevice(std::int32_t device) {
  std::int32_t levelSet = 0;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb ? m_localDb->GetDeviceLevelSetID(device, &levelSet) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  if (SUCCEEDED(hr)) {
    BuildLevelMaps(levelSet, {&m_secondLevels, &m_secondSlots}, false);
    std::int32_t count = 0;
    FillDestinationLevels(device, {&m_secondLevels, &m_secondSlots}, false, &count);
  }
  for (auto& [id, level] : m_secondLevels) {
    if (!level->IsAvailable()) level->SetSelected(false);
  }
}

// The maps and m_levelSet stay, so a later destination of the same level set reuses the objects.
void CSingleDstRoute::ClearDestination() {
  ForEachLevel([](CSingleLevelRoute& level) { level.ClearDestination(); });
  m_destLevelCount = 0;
  m_destDevice = 0;
}

void CSingleDstRoute::SetUserID(std::int32_t user) {
  // A user of 0 leaves the present one in place.
  if (user != 0) m_ownUser = user;
}

void CSingleDstRoute::SetPresetHold(bool on) {
  // Kept as well as passed on, for the levels that BuildLevelMaps creates later.
  m_presetHold = on;
  ForEachLevel([on](CSingleLevelRoute& level) { level.SetPresetHold(on); });
}

void CSingleDstRoute::SetFlipFlop(bool on) {
  ForEachLevel([on](CSingleLevelRoute& level) { level.SetFlipFlop(on); });
}

void CSingleDstRoute::HoldLevelValues() {
  ForEachLevel([](CSingleLevelRoute& level) { level.SetHoldValues(true); });
}

void CSingleDstRoute::SetTakeMode(LxTakeMode mode) {
  m_takeMode = mode;
  ForEachLevel([mode](CSingleLevelRoute& level) { level.SetTakeMode(mode); });
}

// ---- presets

bool CSingleDstRoute::UseGroupsFor(std::int32_t presetDevice, bool allowTielines) const {
  // Group levels come into question just with a destination set and tielines allowed; otherwise
  // the plain levels are used.
  if (m_destDevice == 0 || !allowTielines) return false;
  return CPresetMapper::AreGroupLevelsCovered(presetDevice, m_destDevice, m_localDb.Get());
}

// Lays a source device onto the levels. Suppose levels 1, 2 and 3 are available and 3 is
// deselected: that is a breakaway, so nothing is cleared beforehand, levels 1 and 2 are mapped
// from the device with {1, 2} as the selected destinations, and level 3 goes through the secondary
// mapping. With toAllLevels level 3 is mapped like the others, but the selected destinations
// handed over are still {1, 2}.
void CSingleDstRoute::MapPreset(std::int32_t device, bool toAllLevels) {
  // No device means clear, and just on the selected levels, so a breakaway keeps its other
  // presets.
  if (device < 1) {
    ClearSelectedPresets();
    return;
  }
  std::int32_t sourceLevelSet = 0;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb ? m_localDb->GetDeviceLevelSetID(device, &sourceLevelSet) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  std::vector<tagLEVELINFO> infos;
  // Both lookups come before any clearing, so a failure leaves the old presets standing.
  if (FAILED(hr) || !ReadLevels(device, kSourceSide, m_useGroups, &infos)) return;
  // With all available levels selected the new source replaces the whole preset, including what
  // remains on levels it does not cover.
  if (!IsBreakaway()) ClearAllPresets();
  // The full set is gathered before the first level is mapped, because each mapping is given all
  // the selected destinations.
  LxLevelSet selectedDestinations;
  ForEachLevel([&](CSingleLevelRoute& level) {
    if (level.IsSelected()) selectedDestinations.insert(level.Destination().lVLID);
  });
  LxLevelSet sourceLevels;
  for (const tagLEVELINFO& info : infos) sourceLevels.insert(info.fLevelID);
  ForEachLevel([&](CSingleLevelRoute& level) {
    if (toAllLevels || level.IsSelected()) {
      level.MapPresetFromDevice(device, sourceLevelSet, m_levelSet, selectedDestinations, &sourceLevels);
    } else {
      level.MapSecondaryPresetFromDevice(device, sourceLevelSet, m_levelSet);
    }
  });
}

// Chooses between plain and group levels for this source, then maps it. True tells the caller that
// the mode changed and the levels were loaded again, so level pointers or slot contents read
// earlier no longer hold.
bool CSingleDstRoute::SetPresetDevice(std::int32_t device, bool allowTielines) {
  // Clearing the preset with a device of 0 keeps the choice made for the last real device.
  if (device > 0) m_lastPresetContracted = allowTielines;
  bool rebuilt = false;
  const bool useGroups = UseGroupsFor(device, allowTielines);
  if (useGroups != m_useGroups) {
    m_useGroups = useGroups;
    // No level set matches -1, which makes BuildLevelMaps load the levels again; otherwise it
    // would keep the objects of the other mode for the same set. This has to precede the mapping,
    // as new objects start without presets.
    m_levelSet = -1;
    SetDestinationDevice(m_destDevice);
    rebuilt = true;
  }
  MapPreset(device, false);
  // Read after the mapping, which gives the levels their preset status. One level in need of a
  // tieline is enough.
  m_tielinePreset = device > 0 && std::any_of(m_levels.begin(), m_levels.end(), [](const auto& entry) {
    return entry.second->PresetStatus() == sLxNeedsTieline;
  });
  return rebuilt;
}

// Unlike SetPresetDevice this neither changes the group mode nor updates m_tielinePreset.
void CSingleDstRoute::SetPresetDeviceAllLevels(std::int32_t device) { MapPreset(device, true); }

bool CSingleDstRoute::UpdateSecondaryGroupMode(std::int32_t device, bool allowTielines) {
  const bool useGroups = UseGroupsFor(device, allowTielines);
  if (useGroups == m_useGroupsSecondary) return false;
  m_useGroupsSecondary = useGroups;
  SetSecondaryDestinationDevice(m_destDevice);
  return true;
}

// Has one destination level take its preset from another source level. The device is the target's
// own preset, else that of the source level, else the argument: with no preset on the target and
// device 40 on the source level, 40 is used whatever `device` says. An unknown destination level
// does nothing.
void CSingleDstRoute::AddPresetMapping(std::int32_t device, std::int32_t sourceLevel, std::int32_t destinationLevel) {
  CSingleLevelRoute* target = FindLevelById(destinationLevel);
  if (!target) return;
  const CSingleLevelRoute* other = FindLevelById(sourceLevel);
  std::int32_t presetDevice = target->Preset().lDevID;
  if (presetDevice == 0 && other) presetDevice = other->Preset().lDevID;
  if (presetDevice == 0) presetDevice = device;
  if (presetDevice != 0) {
    std::vector<tagLEVELINFO> infos;
    // The device is accepted just when its source levels include the wanted one. A failed reading
    // counts as not offered and clears the target's preset.
    bool offered = false;
    if (ReadLevels(presetDevice, kSourceSide, m_useGroups, &infos)) {
      for (const tagLEVELINFO& info : infos) offered = offered || info.fLevelID == sourceLevel;
    }
    if (offered) {
      target->SetPresetDevice(presetDevice);
    } else {
      target->ClearPreset();
    }
  }
  // Done whether or not a device was found, so the level choice is kept for a device preset later.
  // A source level of 0 or less leaves the preset level alone.
  if (sourceLevel > 0) target->SetPresetLevel(sourceLevel);
}

// Presets the free source of each level, for the selected levels or for all. It needs a loaded
// level set; -1 means there is none.
void CSingleDstRoute::PresetFreeSources(bool allLevels) {
  if (m_levelSet < 0 || !m_localDb) return;
  std::int32_t count = 0;
  std::vector<LxFreeSrcInfo> freeSources;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb->GetFreeSrcForLevelSet(m_levelSet, &count, &freeSources);
  hr.LogIfFailed(__FILE__, __LINE__);
  if (FAILED(hr)) return;
  // Cleared after the query has succeeded, so a failure keeps the presets. In a breakaway the
  // levels not selected keep theirs.
  if (!IsBreakaway()) ClearAllPresets();
  for (const LxFreeSrcInfo& free : freeSources) {
    CSingleLevelRoute* level = FindLevelById(free.lLevelID);
    if (!level || !(allLevels || level->IsSelected())) continue;
    // A level with a free source device gets it as an ordinary preset on its own level. With
    // device 0 there is nothing to preset, and the take mode tmLxFreeSrc carries the request
    // instead.
    if (free.lFreeSrcDevID != 0) {
      level->SetPreset(free.lFreeSrcDevID, free.lLevelID);
    } else {
      level->SetTakeMode(tmLxFreeSrc);
      level->SetPresetDevice(0);
    }
  }
}

void CSingleDstRoute::ApplyPreviousXpt(LevelMap& levels, bool* statusOut,
                                       const std::vector<LxDevIDAndVLID>& destinations,
                                       const std::vector<LxDevDstXPTInfo>& infos, bool allLevels) {
  // Entry i of one list belongs to entry i of the other, and the shorter list sets the end: three
  // destinations with two infos handle the first two.
  const std::size_t count = std::min(destinations.size(), infos.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto found = levels.find(destinations[i].lVLID);
    // Levels that are not loaded, or not selected unless allLevels is set, keep their preset.
    if (found == levels.end() || !(allLevels || found->second->IsSelected())) continue;
    CSingleLevelRoute& level = *found->second;
    const LxDevDstXPTInfo& info = infos[i];
    const LxStatus status = info.eDstStatus;
    // With these statuses the info's source device and level become the preset as they are.
    if (status == sLxSuccess || status == sLxTLSuccess || status == sLxTLFanInBreakaway ||
        InRange(status, sLxEmbedderBypassed, sLxDestIsReEmbedder)) {
      level.SetPreset(info.lSrcDevID, info.lSrcVLID);
    } else if (status == sLxFreeSrc) {
      // A free source is preset through the take mode with device 0, as in PresetFreeSources.
      level.SetTakeMode(tmLxFreeSrc);
      level.SetPresetDevice(0);
    } else if (InRange(status, sLxMCPortMasterPointToPoint, sLxMCPortMasterBroadcast) ||
               InRange(status, sLxMCPortSlavePointToPoint, sLxMCPortSlaveBroadcast)) {
      level.SetPreset(info.lSrcDevID, info.lSrcVLID);
      // For these port statuses the level also keeps the status itself, not just the source.
      level.SetPresetStatus(status);
      // The flag is set for the slave statuses and not reset for others, so the caller has to
      // start it at false. Null is allowed when nobody asks.
      if (status >= sLxMCPortSlavePointToPoint && statusOut) *statusOut = true;
    } else {
      // Whatever other status comes back offers no source to return to, so an earlier preset is
      // removed as well.
      level.ClearPreset();
    }
  }
}

void CSingleDstRoute::ApplyPreviousXpt(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                                       const std::vector<LxDevDstXPTInfo>& infos, bool allLevels) {
  ApplyPreviousXpt(m_levels, statusOut, destinations, infos, allLevels);
}

void CSingleDstRoute::ApplyPreviousXptSecondary(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                                                const std::vector<LxDevDstXPTInfo>& infos, bool allLevels) {
  ApplyPreviousXpt(m_secondLevels, statusOut, destinations, infos, allLevels);
}

void CSingleDstRoute::PresetPreviousSources() {
  ForEachLevel([](CSingleLevelRoute& level) { level.PresetPreviousSource(); });
}

void CSingleDstRoute::PresetSavedSources() {
  ForEachLevel([](CSingleLevelRoute& level) { level.PresetLastTakenPreset(); });
}

void CSingleDstRoute::ClearAllPresets() {
  ForEachLevel([](CSingleLevelRoute& level) { level.ClearPreset(); });
}

// In a breakaway the presets of the deselected levels survive this, unlike ClearAllPresets.
void CSingleDstRoute::ClearSelectedPresets() {
  ForEachLevel([](CSingleLevelRoute& level) {
    if (level.IsSelected()) level.ClearPreset();
  });
}

// A slot without a level is passed over in silence, as in the other methods that act on one slot.
void CSingleDstRoute::ClearPresetAtSlot(std::int32_t slot) {
  if (CSingleLevelRoute* level = FindLevelAtSlot(slot)) level->ClearPreset();
}

void CSingleDstRoute::ClearAllSecondaryPresets() {
  for (auto& [id, level] : m_secondLevels) level->ClearPreset();
}

void CSingleDstRoute::ClearSelectedSecondaryPresets() {
  for (auto& [id, level] : m_secondLevels) {
    if (level->IsSelected()) level->ClearPreset();
  }
}

void CSingleDstRoute::ClearAllSources() {
  ForEachLevel([](CSingleLevelRoute& level) { level.ClearSource(); });
}

// Undoes the level crossings of AddPresetMapping: if level 3 was to take source level 1, it takes
// source level 3 again.
void CSingleDstRoute::ResetPresetLevels() {
  ForEachLevel([](CSingleLevelRoute& level) { level.SetPresetLevel(level.LevelId()); });
}

void CSingleDstRoute::ClearTakeLatch() {
  ForEachLevel([](CSingleLevelRoute& level) { level.ClearTakeLatch(); });
}

void CSingleDstRoute::ClearTakeLatchAtSlot(std::int32_t slot) {
  if (CSingleLevelRoute* level = FindLevelAtSlot(slot)) level->ClearTakeLatch();
}

// ---- selection

void CSingleDstRoute::SelectAllLevels() {
  ForEachLevel([](CSingleLevelRoute& level) {
    // Levels the destination lacks stay deselected, in keeping with SetDestinationDevice.
    if (level.IsAvailable()) level.SetSelected(true);
  });
}

void CSingleDstRoute::SelectLevel(std::int32_t levelId) {
  CSingleLevelRoute* level = FindLevelById(levelId);
  if (level && level->IsAvailable()) level->SetSelected(true);
}

void CSingleDstRoute::SelectLevelAtSlotClearPreset(std::int32_t slot) {
  CSingleLevelRoute* level = FindLevelAtSlot(slot);
  if (!level) return;
  if (level->IsAvailable()) level->SetSelected(true);
  // The preset goes even when the level is unavailable and was therefore not selected.
  level->ClearPreset();
}

void CSingleDstRoute::DeselectLevel(std::int32_t levelId) {
  if (CSingleLevelRoute* level = FindLevelById(levelId)) level->SetSelected(false);
}

void CSingleDstRoute::DeselectLevelAtSlot(std::int32_t slot) {
  if (CSingleLevelRoute* level = FindLevelAtSlot(slot)) level->SetSelected(false);
}

void CSingleDstRoute::DeselectAllLevels() {
  ForEachLevel([](CSingleLevelRoute& level) { level.SetSelected(false); });
}

// True when at least one available level is deselected. With levels 1 and 2 selected and 3
// unavailable it is false; if 3 becomes available without being selected, it is true. Without
// levels it is false.
bool CSingleDstRoute::IsBreakaway(const LevelMap& levels) {
  return AnyOf(levels, [](const CSingleLevelRoute& l) { return l.IsAvailable() && !l.IsSelected(); });
}

// Compares the levels' sources with the one at the first available slot, in the second view when
// that has levels. Sources 12, 12 and 0 are not mixed, as a level without a source is skipped; 12
// and 15 are. If the first slot itself has no source, a source on another level makes the result
// true.
bool CSingleDstRoute::HasMixedSources() const {
  const bool physical = !m_secondLevels.empty();
  const CSingleLevelRoute* current =
      physical ? FindLevelAtSecondSlot(FirstAvailableSlot()) : FindLevelAtSlot(FirstAvailableSlot());
  if (!current) return false;
  const std::int32_t currentSource = current->Source().lDevID;
  return AnyOf(physical ? m_secondLevels : m_levels, [currentSource](const CSingleLevelRoute& level) {
    return level.Source().lDevID > 0 && level.Source().lDevID != currentSource;
  });
}

std::int32_t CSingleDstRoute::CountSelectedLevels() const {
  return CountIf(m_levels, [](const CSingleLevelRoute& l) { return l.IsSelected(); });
}

bool CSingleDstRoute::IsLevelSelected(std::int32_t levelId) const {
  // An unknown level and a deselected one give the same false.
  const CSingleLevelRoute* level = FindLevelById(levelId);
  return level && level->IsSelected();
}

bool CSingleDstRoute::IsLevelSelectedAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level && level->IsSelected();
}

bool CSingleDstRoute::IsLevelAvailable(std::int32_t levelId) const {
  const CSingleLevelRoute* level = FindLevelById(levelId);
  return level && level->IsAvailable();
}

bool CSingleDstRoute::IsLevelAvailableAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level && level->IsAvailable();
}

bool CSingleDstRoute::IsLevelAvailableSecondary(std::int32_t levelId) const {
  auto found = m_secondLevels.find(levelId);
  return found != m_secondLevels.end() && found->second->IsAvailable();
}

// The lowest selected slot. The result 0 stands for slot 0 as well as for no selection;
// IsLevelSelectedAtSlot(0) tells them apart.
std::int32_t CSingleDstRoute::GetFirstSelectedSlot() const {
  for (const auto& [slot, level] : m_slots) {
    if (level->IsSelected()) return slot;
  }
  return 0;
}

// ---- accessors

std::int32_t CSingleDstRoute::GetDestLevelAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  // Without a level the answer is 0, the same as for a level without a destination; the other
  // getters of IDs by slot follow this rule.
  return level ? level->Destination().lVLID : 0;
}

std::int32_t CSingleDstRoute::GetDestLevelAtSecondSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSecondSlot(slot);
  return level ? level->Destination().lVLID : 0;
}

std::int32_t CSingleDstRoute::GetSourceDevice(std::int32_t levelId) const {
  const CSingleLevelRoute* level = FindLevelById(levelId);
  return level ? level->Source().lDevID : 0;
}

std::int32_t CSingleDstRoute::GetSourceDeviceSecondary(std::int32_t levelId) const {
  auto found = m_secondLevels.find(levelId);
  return found == m_secondLevels.end() ? 0 : found->second->Source().lDevID;
}

std::int32_t CSingleDstRoute::GetSourceLevelAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->Source().lVLID : 0;
}

std::int32_t CSingleDstRoute::GetSourceLevelAtSecondSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSecondSlot(slot);
  return level ? level->Source().lVLID : 0;
}

std::int32_t CSingleDstRoute::GetPresetDeviceAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->Preset().lDevID : 0;
}

std::int32_t CSingleDstRoute::GetPresetLevelAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->Preset().lVLID : 0;
}

std::int32_t CSingleDstRoute::GetMappedLevelAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  // Just the first mapped preset is reported, and 0 when the level has none.
  return level && !level->MappedPresets().empty() ? level->MappedPresets().front().lVLID : 0;
}

// A slot without a level reads as released, so callers need not test the slot first.
LxLockProtRel CSingleDstRoute::GetDestLprStateAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->DestLprState() : lprLxRelease;
}

LxLockProtRel CSingleDstRoute::GetSourceLprStateAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->SourceLprState() : lprLxRelease;
}

LxLockProtRel CSingleDstRoute::GetPresetLprStateAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->PresetLprState() : lprLxRelease;
}

std::string CSingleDstRoute::GetLevelNameAtSlot(std::int32_t slot) const {
  CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->GetLevelNameText() : std::string();
}

std::string CSingleDstRoute::GetPresetNameAtSlot(std::int32_t slot) const {
  CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->GetPresetNameText() : std::string();
}

std::string CSingleDstRoute::GetPresetNameById(std::int32_t levelId) const {
  CSingleLevelRoute* level = FindLevelById(levelId);
  return level ? level->GetPresetNameText() : std::string();
}

std::string CSingleDstRoute::GetStatusTextAtSlot(std::int32_t slot) const {
  CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->GetStatusText() : std::string();
}

std::string CSingleDstRoute::GetStatusTextById(std::int32_t levelId) const {
  CSingleLevelRoute* level = FindLevelById(levelId);
  return level ? level->GetStatusText() : std::string();
}

const std::string* CSingleDstRoute::GetFirstDestName() const {
  for (const auto& [slot, level] : m_slots) {
    // A level counts just with a destination device and a name that is not empty; the search runs
    // in slot order and gives nullptr when no level qualifies.
    if (level->Destination().lDevID == 0) continue;
    const std::string& name = level->GetDestDeviceNameText();
    if (!name.empty()) return &name;
  }
  return nullptr;
}

bool CSingleDstRoute::GetErrorMessages(std::vector<std::string>* list) const {
  ForEachLevel([list](const CSingleLevelRoute& level) {
    std::string text;
    if (level.GetErrorText(&text)) list->push_back(text);
  });
  // The list is added to, not emptied, so the result is also true for messages it held before the
  // call.
  return !list->empty();
}

bool CSingleDstRoute::HasInfoMessage() const {
  return AnyOf(m_levels, [](const CSingleLevelRoute& l) { return l.HasInfoMessage(); });
}

bool CSingleDstRoute::HasError() const {
  return AnyOf(m_levels, [](const CSingleLevelRoute& l) { return l.HasError(); });
}

bool CSingleDstRoute::CanTake() const {
  return AnyOf(m_levels, [](const CSingleLevelRoute& l) { return l.CanTake(); });
}

bool CSingleDstRoute::HasCurrentSource() const {
  return AnyOf(m_levels, [](const CSingleLevelRoute& l) { return l.IsSourceSelected(); });
}

bool CSingleDstRoute::ArePresetsUnlocked() const {
  // Protected presets count against this as well as locked ones. With no levels the answer is
  // true.
  return !AnyOf(m_levels, [](const CSingleLevelRoute& l) { return l.PresetLprState() != lprLxRelease; });
}

std::int32_t CSingleDstRoute::CountTakeableLevels() const {
  return CountIf(m_levels, [](const CSingleLevelRoute& l) { return l.CanTake(); });
}

std::int32_t CSingleDstRoute::CountDestinationsSelected() const {
  return CountIf(m_levels, [](const CSingleLevelRoute& l) { return l.IsDestinationSelected(); });
}

std::int32_t CSingleDstRoute::CountPresetsSelected() const {
  return CountIf(m_levels, [](const CSingleLevelRoute& l) { return l.IsPresetSelected(); });
}

std::int32_t CSingleDstRoute::CountSourcesSelected() const {
  return CountIf(m_levels, [](const CSingleLevelRoute& l) { return l.IsSourceSelected(); });
}

std::int32_t CSingleDstRoute::CountPresets(const LevelMap& levels) {
  // Counts levels, not different devices: one device preset on three levels gives 3.
  return CountIf(levels, [](const CSingleLevelRoute& l) { return l.Preset().lDevID != 0; });
}

std::int32_t CSingleDstRoute::CountSources(const LevelMap& levels) {
  return CountIf(levels, [](const CSingleLevelRoute& l) { return l.Source().lDevID != 0; });
}

// ---- distributor bookkeeping

void CSingleDstRoute::CollectDestinations(const LevelMap& levels, std::vector<LxDevIDAndVLID>* list) {
  for (const auto& [id, level] : levels) {
    // Levels without a destination are left out, so a position in this list is not a slot number.
    if (level->Destination().lDevID != 0) list->push_back(level->Destination());
  }
}

void CSingleDstRoute::CollectDestLprQueries(std::vector<LxLockProtectRequest>* out) const {
  ForEachLevel([out](const CSingleLevelRoute& level) {
    LxLockProtectRequest query{};
    // The level itself decides whether there is something to ask; just then is the query appended.
    // The other collectors work the same way.
    if (level.GetDestLprQuery(&query)) out->push_back(query);
  });
}

void CSingleDstRoute::CollectPresetLprQueries(std::vector<LxLockProtectRequest>* out) const {
  ForEachLevel([out](const CSingleLevelRoute& level) {
    LxLockProtectRequest query{};
    if (level.GetPresetLprQuery(&query)) out->push_back(query);
  });
}

void CSingleDstRoute::CollectPresetLprQueriesSecondary(std::vector<LxLockProtectRequest>* out) const {
  for (const auto& [id, level] : m_secondLevels) {
    LxLockProtectRequest query{};
    if (level->GetPresetLprQuery(&query)) out->push_back(query);
  }
}

void CSingleDstRoute::CollectSourceLprQueries(std::vector<LxLockProtectRequest>* out) const {
  ForEachLevel([out](const CSingleLevelRoute& level) {
    LxLockProtectRequest query{};
    if (level.GetSourceLprQuery(&query)) out->push_back(query);
  });
}

// Turns a lock or protect key into a toggle over the selected levels; `state` picks the
// destination, source or preset side. Asked to lock with one level locked and one released, it
// changes the operation to release. With one protected and none locked, the lock stands. The
// return value tells whether the operation has a level to work on.
bool CSingleDstRoute::LprToggle(LxLockProtRel (CSingleLevelRoute::*state)() const, LxLockProtRel* operation) const {
  bool locked = false, protectedLevel = false, other = false;
  ForEachLevel([&](const CSingleLevelRoute& level) {
    if (!level.IsSelected()) return;
    const LxLockProtRel current = (level.*state)();
    locked = locked || current == lprLxLock;
    protectedLevel = protectedLevel || current == lprLxProtect;
    other = other || (current != lprLxLock && current != lprLxProtect);
  });
  if (*operation == lprLxLock) {
    if (locked) *operation = lprLxRelease;
    // False just when no level is selected, since each selected level sets one of the three flags.
    return locked || protectedLevel || other;
  }
  if (*operation == lprLxProtect) {
    if (protectedLevel) *operation = lprLxRelease;
    // If the selected levels are all locked there is nothing to protect: the result is false and
    // the operation stays lprLxProtect.
    return protectedLevel || other;
  }
  // An operation other than lock or protect, such as release, passes unchanged, whatever is
  // selected.
  return true;
}

bool CSingleDstRoute::GetDestLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleLevelRoute::DestLprState, operation);
}

bool CSingleDstRoute::GetSourceLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleLevelRoute::SourceLprState, operation);
}

bool CSingleDstRoute::GetPresetLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleLevelRoute::PresetLprState, operation);
}

void CSingleDstRoute::AddDestLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  ForEachLevel([&](const CSingleLevelRoute& level) { level.AddDestLprRequest(list, operation, fromLockKey); });
}

void CSingleDstRoute::AddSourceLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  ForEachLevel([&](const CSingleLevelRoute& level) { level.AddSourceLprRequest(list, operation, fromLockKey); });
}

void CSingleDstRoute::AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const {
  ForEachLevel([&](const CSingleLevelRoute& level) { level.AddPresetLprRequests(list, operation); });
}

// Shared by the three sides: `selected` filters the levels and `apply` takes the results. Each
// level is given the whole request list with its statuses, not a share of it, so both lists must
// keep the order in which the requests were sent.
void CSingleDstRoute::ApplyLprResults(void (CSingleLevelRoute::*apply)(const LprRequestList&,
                                                                       const std::vector<LxStatus>&),
                                      bool (CSingleLevelRoute::*selected)() const, const LprRequestList& requests,
                                      const std::vector<LxStatus>& statuses) {
  ForEachLevel([&](CSingleLevelRoute& level) {
    if ((level.*selected)()) (level.*apply)(requests, statuses);
  });
}

void CSingleDstRoute::ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ApplyLprResults(&CSingleLevelRoute::ApplyLprResultsForDest, &CSingleLevelRoute::IsDestinationSelected, requests,
                  statuses);
}

void CSingleDstRoute::ApplyLprResultsForPreset(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ApplyLprResults(&CSingleLevelRoute::ApplyLprResultsForPreset, &CSingleLevelRoute::IsPresetSelected, requests,
                  statuses);
}

void CSingleDstRoute::ApplyLprResultsForSource(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ApplyLprResults(&CSingleLevelRoute::ApplyLprResultsForSource, &CSingleLevelRoute::IsSourceSelected, requests,
                  statuses);
}

void CSingleDstRoute::ApplyDestLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  for (std::size_t i = 0; i < std::min(pairs.size(), lprs.size()); ++i) {
    // The level ID alone finds the level; the device of the pair is not compared here.
    if (CSingleLevelRoute* level = FindLevelById(pairs[i].lVLID)) level->ApplyDestLpr(lprs[i]);
  }
}

void CSingleDstRoute::ApplyPresetLpr(LevelMap& levels, const std::vector<LxDevIDAndVLID>& pairs,
                                     const std::vector<LxLPR>& lprs) {
  for (std::size_t i = 0; i < std::min(pairs.size(), lprs.size()); ++i) {
    for (auto& [id, level] : levels) {
      if (!Same(level->Preset(), pairs[i])) continue;
      level->ApplyPresetLpr(lprs[i]);
      break;
    }
  }
}

void CSingleDstRoute::ApplyPresetLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  ApplyPresetLpr(m_levels, pairs, lprs);
}

void CSingleDstRoute::ApplyPresetLprSecondary(const std::vector<LxDevIDAndVLID>& pairs,
                                              const std::vector<LxLPR>& lprs) {
  ApplyPresetLpr(m_secondLevels, pairs, lprs);
}

void CSingleDstRoute::ApplySourceLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  for (std::size_t i = 0; i < std::min(pairs.size(), lprs.size()); ++i) {
    // Several levels can carry the same source, so the search goes on after a match.
    ForEachLevel([&](CSingleLevelRoute& level) {
      if (Same(level.Source(), pairs[i])) level.ApplySourceLpr(lprs[i]);
    });
  }
}

void CSingleDstRoute::ApplyXptAndLprInfo(LevelMap& levels, const std::vector<LxDevIDAndVLID>& destinations,
                                         const std::vector<LxDevDstXPTAndLPRInfo>& infos) {
  for (std::size_t i = 0; i < std::min(destinations.size(), infos.size()); ++i) {
    auto found = levels.find(destinations[i].lVLID);
    // The destination asked for goes along with the answer, so the level has the device of the
    // query and not just its ID.
    if (found != levels.end()) found->second->ApplyXptAndLprInfo(destinations[i], infos[i]);
  }
}

void CSingleDstRoute::ApplyXptAndLprInfo(const std::vector<LxDevIDAndVLID>& destinations,
                                         const std::vector<LxDevDstXPTAndLPRInfo>& infos) {
  ApplyXptAndLprInfo(m_levels, destinations, infos);
}

void CSingleDstRoute::ApplyXptAndLprInfoSecondary(const std::vector<LxDevIDAndVLID>& destinations,
                                                  const std::vector<LxDevDstXPTAndLPRInfo>& infos) {
  ApplyXptAndLprInfo(m_secondLevels, destinations, infos);
}

// Spreads notifications over the levels. Most criteria concern a destination and go to the one
// level with that ID. A change of a source's lock/protect state concerns each level that has the
// source, either current or preset: with source 12 on level 1 current on one level and preset on
// another, both are told.
void CSingleDstRoute::OnDevNotify(LevelMap& levels, const std::vector<LxDevNotifyData>& records) {
  for (const LxDevNotifyData& record : records) {
    if (record.oNotifyRequest.eCriteria != dncLxSrcLPR) {
      auto found = levels.find(record.lDstVLID);
      if (found != levels.end()) found->second->OnCrosspointNotify(record);
      continue;
    }
    // The source's device comes from the request that was registered, its level from the record
    // itself.
    const LxDevIDAndVLID source{record.oNotifyRequest.lDevID, record.lSrcVLID};
    for (auto& [id, level] : levels) {
      // One condition for both uses, so a level whose current source and preset are the same gets
      // the record once.
      if (Same(level->Source(), source) || Same(level->Preset(), source)) level->OnCrosspointNotify(record);
    }
  }
}

void CSingleDstRoute::AddTakeEntries(TakeEntryList* list) const {
  ForEachLevel([list](const CSingleLevelRoute& level) {
    // The same test and the same walk over the levels as in ApplyTakeResults, which depends on
    // them to find each level's statuses.
    if (level.CanTake()) level.AddTakeEntries(list);
  });
}

// Hands the statuses of a take back by position, one for each preset of each level that can take.
// If the first level has two presets and the second one, the statuses sLxSuccess, sLxNeedsTieline,
// sLxSuccess give the first level sLxNeedsTieline and the second sLxSuccess. The levels must not
// change between AddTakeEntries and this call, or the positions shift.
void CSingleDstRoute::ApplyTakeResults(const std::vector<LxStatus>& statuses) {
  std::size_t next = 0;
  ForEachLevel([&](CSingleLevelRoute& level) {
    if (!level.CanTake()) return;
    LxStatus result = sLxSuccess;
    for (std::size_t entry = 0; entry < level.Presets().size(); ++entry, ++next) {
      // A list that is too short counts as failure for the entries it does not reach.
      const LxStatus status = next < statuses.size() ? statuses[next] : sLxFailed;
      // The first status other than success is kept, so a later success cannot hide it.
      if (result == sLxSuccess) result = status;
    }
    // Reported after the level's entries are counted off, so that whatever the level does with the
    // result cannot upset the count of its presets.
    level.OnTakeResult(result);
  });
}

void CSingleDstRoute::CollectNotifyRequests(const LevelMap& levels, NotifyRequestSet* requests) {
  for (const auto& [id, level] : levels) level->CollectNotifyRequests(requests);
}

void CSingleDstRoute::BuildStatusMessages() {
  for (auto& [slot, level] : m_slots) level->BuildStatusMessage();
}

void CSingleDstRoute::TimerTick() {
  ForEachLevel([](CSingleLevelRoute& level) { level.TimerTick(); });
}

}  // namespace lx::panel

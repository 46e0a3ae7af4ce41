/*
 * Turns a pair of device IDs into level pairs: it reads both devices' level sets and levels from
 * the database, then asks the mapper, one destination level at a time, which source levels feed
 * it. The take list and the take map share that one walk and differ just in the record they
 * append; the level list needs no mapper. A lookup that fails during the walk adds nothing and is
 * not reported as a failure, so the answer then tells what the caller's output held before.
 */
#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"

#include "Utilities/Routing/PresetMapper.h"

namespace {

// Selection indexes at or above this are never the primary level.
constexpr std::int32_t kNoSelection = 99999;
// GetDeviceLevels' level types.
constexpr std::int32_t kSourceLevels = 1;
constexpr std::int32_t kDestinationLevels = 2;

}  // namespace

bool CLxDeviceLogicProcessor::GetDeviceLevels(std::int32_t deviceID, bool destinationSide,
                                              std::set<std::int32_t>& levels) {
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> infos;
  const HRESULT hr = m_localDb->GetDeviceLevels(deviceID, destinationSide ? kDestinationLevels : kSourceLevels,
                                                &count, &infos);
  if (SUCCEEDED(hr)) {
    // The set drops repeated levels and sorts them, which gives the takes and level lists built
    // from it their ascending order.
    for (const tagLEVELINFO& info : infos) levels.insert(info.fLevelID);
  }
  return !levels.empty();
}

template <class Add>
void CLxDeviceLogicProcessor::ForEachMappedLevel(std::int32_t srcDevID, std::int32_t dstDevID, Add&& add) {
  std::int32_t dstLevelSet = 0;
  std::int32_t srcLevelSet = 0;
  // Compared with S_OK, so a success code such as S_FALSE ends the walk too, unlike the SUCCEEDED
  // test in GetDeviceLevels.
  if (m_localDb->GetDeviceLevelSetID(dstDevID, &dstLevelSet) != S_OK) return;
  if (m_localDb->GetDeviceLevelSetID(srcDevID, &srcLevelSet) != S_OK) return;
  std::set<std::int32_t> dstLevels;
  std::set<std::int32_t> srcLevels;
  // Both sets start empty here, so a false answer really means that this device has no levels on
  // that side.
  if (!GetDeviceLevels(dstDevID, true, dstLevels) || !GetDeviceLevels(srcDevID, false, srcLevels)) return;
  for (const std::int32_t level : dstLevels) {
    LxLevelList sources;
    bool tielineUsed = false;
    m_mapper->MapVirtualLevel(srcLevelSet, dstLevelSet, level, dstLevels, &srcLevels, &sources, &tielineUsed);
    for (const std::int32_t source : sources) add(level, source, tielineUsed);
  }
}

bool CLxDeviceLogicProcessor::BuildTakeList(std::int32_t srcDevID, std::int32_t dstDevID,
                                            std::vector<LxDevTakeData2>& takes) {
  ForEachMappedLevel(srcDevID, dstDevID, [&](std::int32_t dst, std::int32_t src, bool) {
    LxDevTakeData2 take;
    take.lDstVLID = dst;
    take.lSrcDevID = srcDevID;
    take.lSrcVLID = src;
    take.eTakeMode = tmLxAutomatic;
    takes.push_back(take);
  });
  return !takes.empty();
}

bool CLxDeviceLogicProcessor::BuildTakeMap(std::int32_t srcDevID, std::int32_t dstDevID,
                                           std::vector<LxLevelMapEntry>& entries) {
  ForEachMappedLevel(srcDevID, dstDevID, [&](std::int32_t dst, std::int32_t src, bool tielineUsed) {
    entries.push_back({src, dst, static_cast<std::uint8_t>(tielineUsed ? 1 : 0)});
  });
  return !entries.empty();
}

bool CLxDeviceLogicProcessor::BuildLevelListForDevice(std::int32_t dstDevID, std::vector<LxDevIDAndVLID>& levels,
                                                      bool withSelection) {
  std::set<std::int32_t> dstLevels;
  // The answer is not needed: with selection, a device without levels still goes on to the level
  // set and may end with level 0.
  GetDeviceLevels(dstDevID, true, dstLevels);
  if (!withSelection) {
    for (const std::int32_t level : dstLevels) levels.push_back({dstDevID, level});
    return !levels.empty();
  }
  std::int32_t levelSet = 0;
  if (FAILED(m_localDb->GetDeviceLevelSetID(dstDevID, &levelSet))) return !levels.empty();
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> setLevels;
  if (FAILED(m_localDb->GetLevelSetLevels(levelSet, &count, &setLevels))) return !levels.empty();
  std::int32_t chosen = 0;
  // The bound falls with each better entry. For device levels 3 and 7 and a level set of 3 (index
  // 4), 7 (index 2) and 9 (index 1), it goes 99999, 4, 2 and level 7 is chosen; 9 is passed over
  // because the device lacks it. The comparison is strict, so of equal indexes the first listed
  // wins.
  std::int32_t bound = kNoSelection;
  for (const tagLEVELINFO& entry : setLevels) {
    if (dstLevels.contains(entry.fLevelID) && entry.fSelectionIndex < bound) {
      chosen = entry.fLevelID;
      bound = entry.fSelectionIndex;
    }
  }
  levels.push_back({dstDevID, chosen});
  return true;
}

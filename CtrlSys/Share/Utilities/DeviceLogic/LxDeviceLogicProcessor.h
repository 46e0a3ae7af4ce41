// CLxDeviceLogicProcessor: works out the level takes that a device take means (source device S to
// destination device D): for every level on which D receives, the levels of S that feed it, from
// each device's level set and levels (local database object) and the level mapping between two
// level sets (preset mapper). Keeps no state of its own besides the two borrowed services.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxTypes.h"

class CPresetMapper;

// One pair of levels of a device take and whether the mapper went over tielines for it.
struct LxLevelMapEntry {
  std::int32_t srcVLID = 0;
  std::int32_t dstVLID = 0;
  std::uint8_t mapperFlag = 0;
};

class CLxDeviceLogicProcessor {
 public:
  // Both must outlive the processor; neither is owned nor counted.
  CLxDeviceLogicProcessor(ILxLocalDB6Itf* localDb, CPresetMapper* mapper) : m_localDb(localDb), m_mapper(mapper) {}
  virtual ~CLxDeviceLogicProcessor() = default;

  // Every operation appends to what the caller passes and answers whether the output holds at
  // least one entry afterwards.

  // The virtual levels on which the device is connected as destination (router outputs) or
  // as source (router inputs).
  bool GetDeviceLevels(std::int32_t deviceID, bool destinationSide, std::set<std::int32_t>& levels);
  // One automatic take per (destination level of D, source level of S that feeds it).
  bool BuildTakeList(std::int32_t srcDevID, std::int32_t dstDevID, std::vector<LxDevTakeData2>& takes);
  // The same pairs as (source level, destination level, the mapper's flag).
  bool BuildTakeMap(std::int32_t srcDevID, std::int32_t dstDevID, std::vector<LxLevelMapEntry>& entries);
  // Without selection: (D, level) for each destination level of D, ascending. With selection:
  // exactly one pair, D's destination level with the lowest selection index in its level set
  // (level 0 when none qualifies); nothing when the level set cannot be read.
  bool BuildLevelListForDevice(std::int32_t dstDevID, std::vector<LxDevIDAndVLID>& levels, bool withSelection);

 private:
  // Calls `add` (destination level, source level, tieline flag) for every mapped pair.
  template <class Add>
  void ForEachMappedLevel(std::int32_t srcDevID, std::int32_t dstDevID, Add&& add);

  ILxLocalDB6Itf* m_localDb;
  CPresetMapper* m_mapper;
};

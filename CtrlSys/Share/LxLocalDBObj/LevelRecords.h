// The records that describe routable devices and the virtual levels they use: CLevel (a
// virtual level), CDevice with its CDeviceLevels, and CLevelSet (the levels a device of that set
// offers, with selection indexes and a free-source device per level).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxLocalDBObj/NamedObject.h"

// Level kinds of the device level lists.
enum LxLevelKind : std::int32_t { kLevelKindSource = 1, kLevelKindDestination = 2, kLevelKindAll = 3 };

// Port directions of a device's connection on a level, as the connection table stores them.
enum LxConnectionDirection : std::int32_t { kPortSource = 1, kPortDestination = 2, kPortBoth = 3 };

using LxLevelInfoList = std::vector<tagLEVELINFO>;

namespace Level {

class CLevel : public NamedObject::CNamedObject {
 public:
  std::int32_t GetID() const { return m_lID; }
  void SetID(std::int32_t id) { m_lID = id; }
  void GetName(std::string* name) const override { *name = m_bstrName; }
  void SetName(const std::string& name) override { m_bstrName = name; }

 private:
  std::int32_t m_lID = 0;
  std::string m_bstrName;
};

}  // namespace Level

// A device's levels in three lists (sources, destinations, all), each in insertion order.
class CDeviceLevels {
 public:
  explicit CDeviceLevels(std::int32_t levelSetId) : m_lLevelSetID(levelSetId) {}

  std::int32_t GetLevelSetID() const { return m_lLevelSetID; }
  // Every level goes to the all list; direction 1 or 3 also to the sources, 2 or 3 also to the
  // destinations. A repeated level is added again.
  void AddLevel(const tagLEVELINFO& level, std::int32_t direction);
  // Copies the list of `kind` (1, 2 or 3); any other kind leaves the outputs as they were. An
  // allocation failure gives count 0 and an empty list.
  void GetLevels(std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels) const;
  const LxLevelInfoList& Sources() const { return m_oSourceLevels; }
  const LxLevelInfoList& Destinations() const { return m_oDestinationLevels; }

 private:
  std::int32_t m_lLevelSetID;
  LxLevelInfoList m_oSourceLevels;
  LxLevelInfoList m_oDestinationLevels;
  LxLevelInfoList m_oAllLevels;
};

namespace Device {

class CDevice : public NamedObject::CNamedObject {
 public:
  CDevice(std::int32_t id, const std::string& mnemonic);

  std::int32_t GetID() const { return m_lID; }
  void GetName(std::string* name) const override { *name = m_bstrName; }
  void SetName(const std::string& name) override { m_bstrName = name; }
  void SetLevels(std::unique_ptr<CDeviceLevels> levels) { m_pLevels = std::move(levels); }
  // -1 when the device has no level record.
  std::int32_t GetLevelSetID() const { return m_pLevels ? m_pLevels->GetLevelSetID() : -1; }
  // No level record: count 0 and an empty list; else CDeviceLevels::GetLevels.
  void GetLevels(std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels) const;
  bool HasSourceLevels() const { return m_pLevels && !m_pLevels->Sources().empty(); }
  bool HasDestinationLevels() const { return m_pLevels && !m_pLevels->Destinations().empty(); }

 private:
  std::int32_t m_lID;
  std::string m_bstrName;
  std::unique_ptr<CDeviceLevels> m_pLevels;
};

}  // namespace Device

namespace LevelSet {

class CLevelSet {
 public:
  virtual ~CLevelSet() = default;

  std::int32_t GetID() const { return m_lID; }
  void SetID(std::int32_t id) { m_lID = id; }
  void SetDisplayIndexBase(std::int32_t base) { m_lDisplayIndexBase = base; }
  // Adds a level not yet in the set with selection index = display index - the base at this
  // moment; the first row for a level wins.
  void AddLevel(std::int32_t levelId, std::int32_t displayIndex, std::int32_t freeSourceId);
  // (level, selection index) in ascending level ID; E_OUTOFMEMORY with count 0 on failure.
  HRESULT GetLevels(std::int32_t* count, LxLevelInfoList* levels) const;
  // (level, free-source device) in ascending level ID; E_OUTOFMEMORY with count 0 on failure.
  HRESULT GetFreeSources(std::int32_t* count, std::vector<LxFreeSrcInfo>* sources) const;
  // -1 when the set does not hold the level.
  std::int32_t GetSelectionIndex(std::int32_t levelId) const;

  struct Entry {
    std::int32_t selectionIndex;
    std::int32_t freeSourceId;
  };
  const std::map<std::int32_t, Entry>& Entries() const { return m_oEntries; }

 private:
  std::int32_t m_lID = 0;
  std::int32_t m_lDisplayIndexBase = 1;
  std::map<std::int32_t, Entry> m_oEntries;
};

}  // namespace LevelSet

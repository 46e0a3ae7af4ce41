// CSingleDstRoute: one destination device as a panel routes to it: a level route per level of
// the destination's level set, kept by virtual level and by display slot, in a primary view
// (with level groups when the preset asks for them) and a secondary view (the level set's own
// list); which levels take part in a take (all, or a breakaway subset); the preset device
// mapped onto the levels; and the fan-out of notifications, query answers, lock/protect and
// take bookkeeping to the levels. Not locked: its panel calls it from one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SingleLevelRoute.h"

namespace lx::panel {

class CSingleDstRoute {
 public:
  using LevelMap = std::map<std::int32_t, std::unique_ptr<CSingleLevelRoute>>;
  using SlotMap = std::map<std::int32_t, CSingleLevelRoute*>;

  CSingleDstRoute(const LevelRouteContext& context, std::int32_t ownUserId, std::int32_t presetTimeoutTicks);
  virtual ~CSingleDstRoute() = default;
  CSingleDstRoute(const CSingleDstRoute&) = delete;
  CSingleDstRoute& operator=(const CSingleDstRoute&) = delete;

  // Destination and level set. A destination of the same level set keeps the levels and
  // their presets; another level set builds them anew.
  virtual void SetDestinationDevice(std::int32_t device);
  virtual void SetSecondaryDestinationDevice(std::int32_t device);
  void ClearDestination();
  std::int32_t DestinationDevice() const { return m_destDevice; }
  std::int32_t DestinationLevelCount() const { return m_destLevelCount; }
  std::int32_t LevelSetId() const { return m_levelSet; }
  std::int32_t FirstAvailableLevel() const { return m_firstLevel; }
  std::int32_t FirstAvailableSlot() const { return m_firstSlot; }
  void SetUserID(std::int32_t user);
  void EnableManualLevelSelect() { m_manualLevelSelect = true; }
  void DisableManualLevelSelect() { m_manualLevelSelect = false; }
  void EnablePresetHold() { SetPresetHold(true); }
  void DisablePresetHold() { SetPresetHold(false); }
  void SetFlipFlop(bool on);
  void HoldLevelValues();
  void SetTakeMode(LxTakeMode mode);

  // Presets. SetPresetDevice is true when the level maps were rebuilt (the level-group mode
  // changed). With `allowTielines` (levels contracted) the route takes its levels in their
  // groups when every group of the preset device is a level of the destination; without, one
  // by one.
  virtual bool SetPresetDevice(std::int32_t device, bool allowTielines);
  // Whether the levels are taken in their groups now, and whether the last preset asked for
  // contracted levels (kept until the next preset of a device).
  bool GroupedLevelMode() const { return m_useGroups; }
  bool LastPresetContracted() const { return m_lastPresetContracted; }
  // The last preset device reaches some level of the destination only through a tieline (kept
  // until the next preset of a device or a clear).
  bool IsTielinePreset() const { return m_tielinePreset; }
  virtual bool UpdateSecondaryGroupMode(std::int32_t device, bool allowTielines);
  virtual void SetPresetDeviceAllLevels(std::int32_t device);
  void AddPresetMapping(std::int32_t device, std::int32_t sourceLevel, std::int32_t destinationLevel);
  void PresetFreeSources(bool allLevels);
  void ApplyPreviousXpt(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                        const std::vector<LxDevDstXPTInfo>& infos, bool allLevels);
  void ApplyPreviousXptSecondary(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                                 const std::vector<LxDevDstXPTInfo>& infos, bool allLevels);
  void PresetPreviousSources();
  void PresetSavedSources();
  void ClearAllPresets();
  void ClearSelectedPresets();
  void ClearPresetAtSlot(std::int32_t slot);
  void ClearAllSecondaryPresets();
  void ClearSelectedSecondaryPresets();
  void ClearAllSources();
  void ResetPresetLevels();
  void ClearTakeLatch();
  void ClearTakeLatchAtSlot(std::int32_t slot);

  // Selection.
  void SelectAllLevels();
  void SelectLevel(std::int32_t levelId);
  void SelectLevelAtSlotClearPreset(std::int32_t slot);
  void DeselectLevel(std::int32_t levelId);
  void DeselectLevelAtSlot(std::int32_t slot);
  void DeselectAllLevels();
  bool IsBreakaway() const { return IsBreakaway(m_levels); }
  // Whether some level of the level set's own list (the primary view when there is none) has a
  // current source (a device, above 0) other than the current level's: the levels take different
  // sources. A level without a source (0) is no other source, and without a current level
  // nothing is mixed.
  bool HasMixedSources() const;
  bool IsBreakawaySecondary() const { return IsBreakaway(m_secondLevels); }
  std::int32_t CountSelectedLevels() const;
  bool IsLevelSelected(std::int32_t levelId) const;
  bool IsLevelSelectedAtSlot(std::int32_t slot) const;
  bool IsLevelAvailable(std::int32_t levelId) const;
  bool IsLevelAvailableAtSlot(std::int32_t slot) const;
  bool IsLevelAvailableSecondary(std::int32_t levelId) const;
  std::int32_t GetFirstSelectedSlot() const;

  // Accessors: null, 0, empty or 2 (no lock) for an absent slot or level.
  CSingleLevelRoute* FindLevelAtSlot(std::int32_t slot) const { return Find(m_slots, slot); }
  CSingleLevelRoute* FindLevelAtSecondSlot(std::int32_t slot) const { return Find(m_secondSlots, slot); }
  CSingleLevelRoute* FindLevelById(std::int32_t levelId) const;
  std::int32_t GetSlotCount() const { return SlotCount(m_slots); }
  std::int32_t GetSecondSlotCount() const { return SlotCount(m_secondSlots); }
  std::int32_t GetDestLevelAtSlot(std::int32_t slot) const;
  std::int32_t GetDestLevelAtSecondSlot(std::int32_t slot) const;
  std::int32_t GetSourceDevice(std::int32_t levelId) const;
  std::int32_t GetSourceDeviceSecondary(std::int32_t levelId) const;
  std::int32_t GetSourceLevelAtSlot(std::int32_t slot) const;
  std::int32_t GetSourceLevelAtSecondSlot(std::int32_t slot) const;
  std::int32_t GetPresetDeviceAtSlot(std::int32_t slot) const;
  std::int32_t GetPresetLevelAtSlot(std::int32_t slot) const;
  std::int32_t GetMappedLevelAtSlot(std::int32_t slot) const;
  LxLockProtRel GetDestLprStateAtSlot(std::int32_t slot) const;
  LxLockProtRel GetSourceLprStateAtSlot(std::int32_t slot) const;
  LxLockProtRel GetPresetLprStateAtSlot(std::int32_t slot) const;
  std::string GetLevelNameAtSlot(std::int32_t slot) const;
  std::string GetPresetNameAtSlot(std::int32_t slot) const;
  std::string GetPresetNameById(std::int32_t levelId) const;
  std::string GetStatusTextAtSlot(std::int32_t slot) const;
  std::string GetStatusTextById(std::int32_t levelId) const;
  // The destination name of the first level (slot order) that has one; null when none.
  const std::string* GetFirstDestName() const;
  bool GetErrorMessages(std::vector<std::string>* list) const;

  bool HasInfoMessage() const;
  bool HasError() const;
  bool CanTake() const;
  bool HasCurrentSource() const;
  bool ArePresetsUnlocked() const;
  std::int32_t CountTakeableLevels() const;
  std::int32_t CountDestinationsSelected() const;
  std::int32_t CountPresetsSelected() const;
  std::int32_t CountSourcesSelected() const;
  std::int32_t CountPresets() const { return CountPresets(m_levels); }
  std::int32_t CountPresetsSecondary() const { return CountPresets(m_secondLevels); }
  std::int32_t CountSources() const { return CountSources(m_levels); }
  std::int32_t CountSourcesSecondary() const { return CountSources(m_secondLevels); }

  // Distributor bookkeeping.
  void CollectDestinations(std::vector<LxDevIDAndVLID>* list) const { CollectDestinations(m_levels, list); }
  void CollectDestinationsSecondary(std::vector<LxDevIDAndVLID>* list) const {
    CollectDestinations(m_secondLevels, list);
  }
  void CollectDestLprQueries(std::vector<LxLockProtectRequest>* out) const;
  void CollectPresetLprQueries(std::vector<LxLockProtectRequest>* out) const;
  void CollectPresetLprQueriesSecondary(std::vector<LxLockProtectRequest>* out) const;
  void CollectSourceLprQueries(std::vector<LxLockProtectRequest>* out) const;
  // The lock-key toggle: a lock asked of locked levels becomes a release (likewise a protect of
  // protected ones); false when the key has nothing to do.
  bool GetDestLprState(LxLockProtRel* operation) const;
  bool GetSourceLprState(LxLockProtRel* operation) const;
  bool GetPresetLprState(LxLockProtRel* operation) const;
  void AddDestLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  void AddSourceLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  void AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const;
  void ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForPreset(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForSource(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyDestLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void ApplyPresetLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void ApplyPresetLprSecondary(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void ApplySourceLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void ApplyXptAndLprInfo(const std::vector<LxDevIDAndVLID>& destinations,
                          const std::vector<LxDevDstXPTAndLPRInfo>& infos);
  void ApplyXptAndLprInfoSecondary(const std::vector<LxDevIDAndVLID>& destinations,
                                   const std::vector<LxDevDstXPTAndLPRInfo>& infos);
  void OnDevNotify(const std::vector<LxDevNotifyData>& records) { OnDevNotify(m_levels, records); }
  void OnDevNotifySecondary(const std::vector<LxDevNotifyData>& records) { OnDevNotify(m_secondLevels, records); }
  // One entry per preset of every level that can take, in level order.
  void AddTakeEntries(TakeEntryList* list) const;
  // The statuses of the entries AddTakeEntries built, in the same order; each level gets the
  // first failure among its own entries, and entries left unanswered fail.
  void ApplyTakeResults(const std::vector<LxStatus>& statuses);
  void CollectNotifyRequests(NotifyRequestSet* requests) const { CollectNotifyRequests(m_levels, requests); }
  void CollectNotifyRequestsSecondary(NotifyRequestSet* requests) const {
    CollectNotifyRequests(m_secondLevels, requests);
  }
  void BuildStatusMessages();
  void TimerTick();

  const LevelMap& Levels() const { return m_levels; }
  const LevelMap& SecondaryLevels() const { return m_secondLevels; }

 private:
  struct Views {
    LevelMap* levels;
    SlotMap* slots;
  };

  static CSingleLevelRoute* Find(const SlotMap& slots, std::int32_t slot);
  static std::int32_t SlotCount(const SlotMap& slots);
  static bool IsBreakaway(const LevelMap& levels);
  static std::int32_t CountPresets(const LevelMap& levels);
  static std::int32_t CountSources(const LevelMap& levels);
  static void CollectDestinations(const LevelMap& levels, std::vector<LxDevIDAndVLID>* list);
  static void CollectNotifyRequests(const LevelMap& levels, NotifyRequestSet* requests);
  static void OnDevNotify(LevelMap& levels, const std::vector<LxDevNotifyData>& records);
  static void ApplyPreviousXpt(LevelMap& levels, bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                               const std::vector<LxDevDstXPTInfo>& infos, bool allLevels);
  static void ApplyXptAndLprInfo(LevelMap& levels, const std::vector<LxDevIDAndVLID>& destinations,
                                 const std::vector<LxDevDstXPTAndLPRInfo>& infos);
  static void ApplyPresetLpr(LevelMap& levels, const std::vector<LxDevIDAndVLID>& pairs,
                             const std::vector<LxLPR>& lprs);

  void SetPresetHold(bool on);
  void BuildLevelMaps(std::int32_t levelSet, Views views, bool useGroups);
  void PurgeLevels(Views views);
  // Marks the destination's levels available (from the device's destination-side levels);
  // false when the device's levels cannot be read.
  bool FillDestinationLevels(std::int32_t device, Views views, bool useGroups, std::int32_t* count);
  bool ReadLevels(std::int32_t device, std::int32_t levelType, bool useGroups, std::vector<tagLEVELINFO>* levels) const;
  bool UseGroupsFor(std::int32_t presetDevice, bool allowTielines) const;
  void MapPreset(std::int32_t device, bool toAllLevels);
  bool LprToggle(LxLockProtRel (CSingleLevelRoute::*state)() const, LxLockProtRel* operation) const;
  void ApplyLprResults(void (CSingleLevelRoute::*apply)(const LprRequestList&, const std::vector<LxStatus>&),
                       bool (CSingleLevelRoute::*selected)() const, const LprRequestList& requests,
                       const std::vector<LxStatus>& statuses);
  template <class Op>
  void ForEachLevel(Op op) const;

  LevelRouteContext m_context;
  ComPtr<CLxLocalDB> m_localDb;
  LevelMap m_levels;
  LevelMap m_secondLevels;
  SlotMap m_slots;
  SlotMap m_secondSlots;
  std::int32_t m_destLevelCount = 0;
  std::int32_t m_levelSet = -1;
  std::int32_t m_destDevice = 0;
  std::int32_t m_firstLevel = 0;
  std::int32_t m_firstSlot = 0;
  bool m_presetHold = false;
  bool m_manualLevelSelect = false;
  std::int32_t m_ownUser;
  std::int32_t m_presetTimeout;
  LxTakeMode m_takeMode = tmLxAutomatic;
  bool m_useGroups = false;
  bool m_useGroupsSecondary = false;
  bool m_lastPresetContracted = false;
  bool m_tielinePreset = false;
};

}  // namespace lx::panel

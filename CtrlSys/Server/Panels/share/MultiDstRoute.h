// CMultiDstRoute: the multi-destination list of a panel: button slots each showing a
// destination (several slots may show one device), one or more entries selected, and a preset
// taken to every selected destination at once. Each destination is a CMultiDstRouteEntry; each
// slot has a display rule saying whether the panel may reprogram it, whether its entry may be
// selected and whether it belongs to the panel's own saved list. Not locked: its panel calls it
// from one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "SingleDstRoute.h"

namespace lx::panel {

struct CMultiDstDisplayRule {
  std::int32_t index = 0;
  bool userDefinable = true;  // the panel may reprogram or empty the slot
  bool selectable = true;     // an entry at the slot may be selected for takes
  bool local = false;         // the slot belongs to the panel's own saved list
};

class CMultiDstRouteEntry : public CSingleDstRoute {
 public:
  using CSingleDstRoute::CSingleDstRoute;

  // Fills both level views.
  void SetDestinationDevice(std::int32_t device) override;
  // Selected entries take part in takes with their available levels.
  void Select(bool on);
  bool IsSelected() const { return m_selected; }

  // The texts of the entry's first available level; null when it has none.
  const std::string* GetDestDeviceNameText() const;
  const std::string* GetPresetNameText() const;
  const std::string* GetStatusText() const;
  // The preset device of the first available level, else the first one set on any level.
  std::int32_t GetPresetDevice() const;
  std::string GetDestMessageAtSlot(std::int32_t slot) const;
  std::string GetSourceMessageAtSlot(std::int32_t slot) const;
  std::string GetPresetMessageAtSlot(std::int32_t slot) const;
  bool HasDestMessage() const;
  bool HasSourceMessage() const;
  bool HasPresetMessage() const;
  // Rebuilds the messages of the levels that show the first available level.
  void UpdateStatusMessages();

 private:
  CSingleLevelRoute* FirstLevel() const { return FindLevelAtSlot(FirstAvailableSlot()); }

  bool m_selected = false;
};

class CMultiDstRoute {
 public:
  static constexpr std::int32_t kDefaultLimit = 8;
  static constexpr std::int32_t kMaxLimit = 512;

  CMultiDstRoute(const LevelRouteContext& context, std::int32_t ownUserId, std::int32_t presetTimeoutTicks);
  virtual ~CMultiDstRoute() = default;
  CMultiDstRoute(const CMultiDstRoute&) = delete;
  CMultiDstRoute& operator=(const CMultiDstRoute&) = delete;

  // Shows `device` at `slot`; a selectable destination becomes the only selected entry.
  void AddEntry(std::int32_t device, std::int32_t slot, bool userDefinable, bool selectable, bool local);
  // Empties a user-definable slot; the entry goes with the last slot showing it.
  void RemoveEntryAtSlot(std::int32_t slot);
  void SetMultiDestLimit(std::int32_t limit);
  // The panel's user, whose own locks and protects the entries show as nobody else's.
  void SetUserID(std::int32_t user);
  std::int32_t MultiDestLimit() const { return static_cast<std::int32_t>(m_rules.size()); }
  bool IsSlotUserDefinable(std::int32_t slot) const;
  bool IsSlotSelectable(std::int32_t slot) const;
  bool IsSlotLocal(std::int32_t slot) const;
  CMultiDstRouteEntry* FindEntry(std::int32_t device) const;
  CMultiDstRouteEntry* FindEntryAtSlot(std::int32_t slot) const;
  const std::map<std::int32_t, CMultiDstRouteEntry*>& Slots() const { return m_slots; }

  // Selection.
  void DeselectAllMDDests();
  void SelectEntry(std::int32_t device);
  void DeselectEntry(std::int32_t device);
  void SelectEntryAtSlot(std::int32_t slot);
  void DeselectEntryAtSlot(std::int32_t slot);
  // A destination button of a panel that picks from the list: the entry of `device` is selected,
  // or deselected when it was (read before the others are let go, so that a second press
  // deselects it also when they are not kept); the others are deselected unless `keepOthers`.
  // Answers the destination the panel now shows (`device`, or 0 once deselected), nothing when
  // the list has no entry for it.
  std::optional<std::int32_t> PressDestination(std::int32_t device, bool keepOthers);
  CMultiDstRouteEntry* GetFirstSelectedEntry() const;
  // The n-th (from 1) selected entry in slot order; an entry shown at two slots counts twice.
  CMultiDstRouteEntry* GetNthSelectedEntry(std::int32_t n) const;
  std::int32_t CountSelectedEntries() const;
  void UpdateStatusMessages();

  // The route operations on every entry, in destination-device order.
  void ClearAllPresets();
  void ResetPresetLevels();
  void ClearTakeLatch();
  void SetFlipFlop(bool on);
  void SetTakeMode(LxTakeMode mode);
  void TimerTick();
  void PresetFreeSources();
  void CollectDestinations(std::vector<LxDevIDAndVLID>* list) const;
  void CollectDestinationsSecondary(std::vector<LxDevIDAndVLID>* list) const;
  void CollectNotifyRequests(NotifyRequestSet* requests) const;
  void CollectNotifyRequestsSecondary(NotifyRequestSet* requests) const;
  void OnDevNotify(const std::vector<LxDevNotifyData>& records);
  void OnDevNotifySecondary(const std::vector<LxDevNotifyData>& records);
  void AddDestLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  void AddSourceLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  void AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const;
  void ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForSource(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForPreset(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyPresetLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void ApplySourceLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);
  void CollectPresetLprQueries(std::vector<LxLockProtectRequest>* out) const;
  void CollectSourceLprQueries(std::vector<LxLockProtectRequest>* out) const;

  // At one slot's entry.
  void ClearAllPresetsAtSlot(std::int32_t slot);
  void ClearAllSourcesAtSlot(std::int32_t slot);
  bool GetErrorMessagesAtSlot(std::int32_t slot, std::vector<std::string>* list) const;

  // On the selected entries.
  void SetPresetDeviceWithTieline(std::int32_t device);
  void SetPresetDevice(std::int32_t device);
  // False as soon as one selected entry's key has nothing to do.
  bool GetDestLprState(LxLockProtRel* operation) const;
  bool GetSourceLprState(LxLockProtRel* operation) const;
  bool GetPresetLprState(LxLockProtRel* operation) const;

  // Records dispatched to the entry of their destination device.
  void ApplyXptAndLprInfo(const std::vector<LxDevIDAndVLID>& destinations,
                          const std::vector<LxDevDstXPTAndLPRInfo>& infos);
  void ApplyXptAndLprInfoSecondary(const std::vector<LxDevIDAndVLID>& destinations,
                                   const std::vector<LxDevDstXPTAndLPRInfo>& infos);
  void ApplyPreviousXpt(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                        const std::vector<LxDevDstXPTInfo>& infos);
  void ApplyDestLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs);

  bool HasInfoMessage() const;
  bool HasAnyDestination() const;
  bool CanTake() const;
  bool HasCurrentSource() const;
  bool ArePresetsUnlocked() const;
  std::int32_t CountTakeableLevels() const;
  std::int32_t CountPresets() const;
  std::int32_t CountPresetsSelected() const;
  std::int32_t CountSources() const;
  std::int32_t CountSourcesSelected() const;

  // One take list per destination that has something to take (one TakeByMode each), and the
  // statuses of all of them, in the same order, handed back.
  void BuildTakeLists(std::vector<std::int32_t>* devices, std::vector<TakeEntryList>* takeLists) const;
  void ApplyTakeResults(const std::vector<LxStatus>& statuses);

 private:
  template <class Op>
  void ForEachEntry(Op op) const;
  template <class Pred>
  bool AnyEntry(Pred pred) const;
  template <class Count>
  std::int32_t SumEntries(Count count) const;
  bool LprToggle(bool (CSingleDstRoute::*toggle)(LxLockProtRel*) const, LxLockProtRel* operation) const;
  template <class Record, class Apply>
  void DispatchByDevice(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<Record>& records, Apply apply);
  const CMultiDstDisplayRule* Rule(std::int32_t slot) const;

  LevelRouteContext m_context;
  std::int32_t m_ownUser;
  std::int32_t m_presetTimeout;
  std::map<std::int32_t, std::unique_ptr<CMultiDstRouteEntry>> m_entries;
  std::map<std::int32_t, CMultiDstRouteEntry*> m_slots;
  std::vector<CMultiDstDisplayRule> m_rules;
};

}  // namespace lx::panel

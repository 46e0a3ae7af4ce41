/*
 * Keeps a list of destinations, each with a route of its own, and the slots that show them, and
 * applies route operations to all entries, the selected ones, one slot or the device a record
 * names. m_entries owns the entries by device, while m_slots holds plain pointers to them, so
 * several slots can share one entry. m_rules says for each slot whether it may be cleared or
 * selected. Crosspoint and destination lock records find their entry by device, but take results
 * are matched by position alone, which ties ApplyTakeResults to the BuildTakeLists call before it.
 */
#include "MultiDstRoute.h"

namespace lx::panel {

// ---- entry

void CMultiDstRouteEntry::SetDestinationDevice(std::int32_t device) {
  SetSecondaryDestinationDevice(device);
  // The call must name the base class; unqualified it would come back to this method without end.
  CSingleDstRoute::SetDestinationDevice(device);
}

// The entry's own flag and its levels can differ: a level that is not available stays deselected
// although the entry is selected. Levels that become available later are not selected here until
// the next call.
void CMultiDstRouteEntry::Select(bool on) {
  m_selected = on;
  for (const auto& [id, level] : Levels()) level->SetSelected(on && level->IsAvailable());
}

// The pointer leads to the level's text, not to a copy, so it should be used at once. It is null
// when there is no first level.
const std::string* CMultiDstRouteEntry::GetDestDeviceNameText() const {
  CSingleLevelRoute* level = FirstLevel();
  return level ? &level->GetDestDeviceNameText() : nullptr;
}

const std::string* CMultiDstRouteEntry::GetPresetNameText() const {
  CSingleLevelRoute* level = FirstLevel();
  return level ? &level->GetPresetNameText() : nullptr;
}

const std::string* CMultiDstRouteEntry::GetStatusText() const {
  CSingleLevelRoute* level = FirstLevel();
  return level ? &level->GetStatusText() : nullptr;
}

// The first level's preset speaks for the entry; only when it has none does the first other level
// with one count. With presets 0, 0 and 7 the result is 7, and 0 means that no level has a preset.
std::int32_t CMultiDstRouteEntry::GetPresetDevice() const {
  if (const CSingleLevelRoute* level = FirstLevel(); level && level->Preset().lDevID != 0) {
    return level->Preset().lDevID;
  }
  for (const auto& [id, level] : Levels()) {
    if (level->Preset().lDevID != 0) return level->Preset().lDevID;
  }
  return 0;
}

std::string CMultiDstRouteEntry::GetDestMessageAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  // A slot without a level gives an empty text, which looks the same as a level whose message is
  // empty.
  return level ? level->DestMessage() : std::string();
}

std::string CMultiDstRouteEntry::GetSourceMessageAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->SourceMessage() : std::string();
}

std::string CMultiDstRouteEntry::GetPresetMessageAtSlot(std::int32_t slot) const {
  const CSingleLevelRoute* level = FindLevelAtSlot(slot);
  return level ? level->PresetMessage() : std::string();
}

bool CMultiDstRouteEntry::HasDestMessage() const {
  for (const auto& [id, level] : Levels()) {
    if (level->HasDestMessage()) return true;
  }
  return false;
}

bool CMultiDstRouteEntry::HasSourceMessage() const {
  for (const auto& [id, level] : Levels()) {
    if (level->HasSourceMessage()) return true;
  }
  return false;
}

bool CMultiDstRouteEntry::HasPresetMessage() const {
  for (const auto& [id, level] : Levels()) {
    if (level->HasPresetMessage()) return true;
  }
  return false;
}

// Only a level whose destination level is the first available one rebuilds its text; the others
// keep what they had.
void CMultiDstRouteEntry::UpdateStatusMessages() {
  for (const auto& [id, level] : Levels()) {
    if (level->Destination().lVLID == FirstAvailableLevel()) level->BuildStatusMessage();
  }
}

// ---- list

CMultiDstRoute::CMultiDstRoute(const LevelRouteContext& context, std::int32_t ownUserId,
                               std::int32_t presetTimeoutTicks)
    : m_context(context), m_ownUser(ownUserId), m_presetTimeout(presetTimeoutTicks) {
  // This creates the rules. Until then Rule() has no slot to accept and AddEntry would do nothing.
  SetMultiDestLimit(kDefaultLimit);
}

// The method is const, yet op gets entries it may change, because the constness of the list does
// not pass through the owning pointers. op must not remove the entry it is given, since the loop
// still stands on it.
template <class Op>
void CMultiDstRoute::ForEachEntry(Op op) const {
  for (const auto& [device, entry] : m_entries) op(*entry);
}

// Stops at the first entry that matches; an empty list gives false.
template <class Pred>
bool CMultiDstRoute::AnyEntry(Pred pred) const {
  for (const auto& [device, entry] : m_entries) {
    if (pred(*entry)) return true;
  }
  return false;
}

template <class Count>
std::int32_t CMultiDstRoute::SumEntries(Count count) const {
  std::int32_t sum = 0;
  ForEachEntry([&](const CMultiDstRouteEntry& entry) { sum += count(entry); });
  return sum;
}

// The range check for slots, which count from 0: with a limit of 16, slot 15 has a rule and slot
// 16 gives null. The pointer leads into m_rules, so it must not be kept across SetMultiDestLimit,
// which can move the rules.
const CMultiDstDisplayRule* CMultiDstRoute::Rule(std::int32_t slot) const {
  return slot >= 0 && slot < MultiDestLimit() ? &m_rules[static_cast<std::size_t>(slot)] : nullptr;
}

void CMultiDstRoute::SetMultiDestLimit(std::int32_t limit) {
  // Brings the limit into 0 to kMaxLimit, so a negative value leaves no slots instead of becoming
  // a huge size in resize().
  const std::int32_t size = limit < kMaxLimit + 1 ? std::max(limit, 0) : kMaxLimit;
  m_rules.resize(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i) {
    // A rule is replaced only when its index is not its position, so slots that stay within the
    // limit keep their flags when it changes.
    if (m_rules[static_cast<std::size_t>(i)].index != i) m_rules[static_cast<std::size_t>(i)] = {i};
  }
}

// Zero is ignored and keeps the current user. The stored ID serves entries created later, and the
// loop brings the existing ones into line.
void CMultiDstRoute::SetUserID(std::int32_t user) {
  if (user == 0) return;
  m_ownUser = user;
  ForEachEntry([user](CMultiDstRouteEntry& entry) { entry.SetUserID(user); });
}

bool CMultiDstRoute::IsSlotUserDefinable(std::int32_t slot) const {
  const CMultiDstDisplayRule* rule = Rule(slot);
  return rule && rule->userDefinable;
}

bool CMultiDstRoute::IsSlotSelectable(std::int32_t slot) const {
  const CMultiDstDisplayRule* rule = Rule(slot);
  return rule && rule->selectable;
}

bool CMultiDstRoute::IsSlotLocal(std::int32_t slot) const {
  const CMultiDstDisplayRule* rule = Rule(slot);
  return rule && rule->local;
}

CMultiDstRouteEntry* CMultiDstRoute::FindEntry(std::int32_t device) const {
  auto found = m_entries.find(device);
  return found == m_entries.end() ? nullptr : found->second.get();
}

// The entry still belongs to m_entries, and the pointer ends with it when its last slot is
// removed.
CMultiDstRouteEntry* CMultiDstRoute::FindEntryAtSlot(std::int32_t slot) const {
  auto found = m_slots.find(slot);
  return found == m_slots.end() ? nullptr : found->second;
}

// Shows a device at a slot. A device already in the list is not created again: device 7 added at
// slot 2 and then at slot 5 is one entry with one set of presets behind two slots. A slot outside
// the limit changes nothing.
void CMultiDstRoute::AddEntry(std::int32_t device, std::int32_t slot, bool userDefinable, bool selectable, bool local) {
  if (!Rule(slot)) return;
  CMultiDstDisplayRule& rule = m_rules[static_cast<std::size_t>(slot)];
  if (device == 0) {
    // One empty placeholder at a time: the slots showing it let it go. Compared by the entry
    // itself, since a device the database does not know also reports destination 0.
    const CMultiDstRouteEntry* placeholder = FindEntry(0);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
      // Only the slots are released. The placeholder entry stays in m_entries under 0, where
      // FindEntry below picks it up again.
      it = placeholder && it->second == placeholder ? m_slots.erase(it) : std::next(it);
    }
  }
  // The old occupant has to go first, because the emplace below does not overwrite a slot that is
  // taken.
  if (m_slots.count(slot) != 0) RemoveEntryAtSlot(slot);
  // Looked up only after the removal: when the slot was the last to show this same device, its
  // entry has just been destroyed, and a pointer fetched earlier would dangle.
  CMultiDstRouteEntry* entry = FindEntry(device);
  bool countsSelectable = selectable;
  if (!entry) {
    auto created = std::make_unique<CMultiDstRouteEntry>(m_context, m_ownUser, m_presetTimeout);
    entry = created.get();
    entry->SetDestinationDevice(device);
    // Moving the owner into the map does not move the entry itself, so the plain pointer stays
    // good.
    m_entries[device] = std::move(created);
    rule.selectable = selectable;
  } else {
    // An entry already on show follows the rule of the first slot found with it, not the argument.
    // If slot 2 is not selectable, adding its device at slot 5 with `selectable` true still ends
    // with the entry deselected and slot 5 marked not selectable.
    for (const auto& [shown, shownEntry] : m_slots) {
      if (shownEntry != entry) continue;
      countsSelectable = IsSlotSelectable(shown);
      break;
    }
  }
  rule.userDefinable = userDefinable;
  rule.local = local;
  m_slots.emplace(slot, entry);  // a slot kept by its rule keeps its entry
  // An entry that cannot be selected leaves the selection of the others alone.
  if (!countsSelectable) {
    entry->Select(false);
    rule.selectable = false;
    return;
  }
  // A newly added selectable destination becomes the only one selected, so the next preset goes to
  // it alone.
  DeselectAllMDDests();
  entry->Select(true);
}

// Empties a slot, unless its rule forbids it, and destroys the entry once no slot shows it. The
// slot's rule keeps its flags.
void CMultiDstRoute::RemoveEntryAtSlot(std::int32_t slot) {
  if (!Rule(slot) || !IsSlotUserDefinable(slot)) return;
  auto found = m_slots.find(slot);
  if (found == m_slots.end()) return;
  CMultiDstRouteEntry* entry = found->second;
  m_slots.erase(found);
  // Another slot still points to this entry, so destroying it now would leave that slot with a
  // dangling pointer.
  for (const auto& [other, shown] : m_slots) {
    if (shown == entry) return;
  }
  // Entries are kept under the device they were added with, which is not what an unknown or
  // deleted device reports as its destination.
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->second.get() != entry) continue;
    // The erase destroys the entry and ends the iterator, so the loop must not go on after it.
    m_entries.erase(it);
    return;
  }
}

// ---- selection

void CMultiDstRoute::DeselectAllMDDests() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.Select(false); });
}

void CMultiDstRoute::SelectEntry(std::int32_t device) {
  if (CMultiDstRouteEntry* entry = FindEntry(device)) entry->Select(true);
}

void CMultiDstRoute::DeselectEntry(std::int32_t device) {
  if (CMultiDstRouteEntry* entry = FindEntry(device)) entry->Select(false);
}

// Toggles a destination and tells what the press led to: the device when it is now selected, 0
// when it was switched off, nothing when the list does not have it. Without keepOthers the rest is
// deselected even for an unknown device.
std::optional<std::int32_t> CMultiDstRoute::PressDestination(std::int32_t device, bool keepOthers) {
  CMultiDstRouteEntry* entry = FindEntry(device);
  // Read before the others are deselected, since that clears this entry too. Otherwise a second
  // press on device 7 would select it again instead of switching it off.
  const bool wasSelected = entry && entry->IsSelected();
  if (!keepOthers) DeselectAllMDDests();
  if (!entry) return std::nullopt;
  entry->Select(!wasSelected);
  return wasSelected ? 0 : device;
}

void CMultiDstRoute::SelectEntryAtSlot(std::int32_t slot) {
  CMultiDstRouteEntry* entry = FindEntryAtSlot(slot);
  // Selecting by slot asks the slot's rule, which SelectEntry by device does not; deselecting is
  // allowed either way.
  if (entry && IsSlotSelectable(slot)) entry->Select(true);
}

void CMultiDstRoute::DeselectEntryAtSlot(std::int32_t slot) {
  if (CMultiDstRouteEntry* entry = FindEntryAtSlot(slot)) entry->Select(false);
}

CMultiDstRouteEntry* CMultiDstRoute::GetFirstSelectedEntry() const { return GetNthSelectedEntry(1); }

// Counts from 1 and goes by slots, not entries: a selected entry shown at two slots is found for n
// = 1 and again for n = 2, while CountSelectedEntries counts it once. n = 0 finds nothing, as the
// countdown starts below zero.
CMultiDstRouteEntry* CMultiDstRoute::GetNthSelectedEntry(std::int32_t n) const {
  for (const auto& [slot, entry] : m_slots) {
    if (entry->IsSelected() && --n == 0) return entry;
  }
  return nullptr;
}

std::int32_t CMultiDstRoute::CountSelectedEntries() const {
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.IsSelected() ? 1 : 0; });
}

void CMultiDstRoute::UpdateStatusMessages() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.UpdateStatusMessages(); });
}

// ---- on every entry

void CMultiDstRoute::ClearAllPresets() {
  // Reaches entries that are not selected as well, unlike SetPresetDevice below.
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.ClearAllPresets(); });
}

void CMultiDstRoute::ResetPresetLevels() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.ResetPresetLevels(); });
}

void CMultiDstRoute::ClearTakeLatch() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.ClearTakeLatch(); });
}

void CMultiDstRoute::SetFlipFlop(bool on) {
  ForEachEntry([on](CMultiDstRouteEntry& entry) { entry.SetFlipFlop(on); });
}

void CMultiDstRoute::SetTakeMode(LxTakeMode mode) {
  ForEachEntry([mode](CMultiDstRouteEntry& entry) { entry.SetTakeMode(mode); });
}

void CMultiDstRoute::TimerTick() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.TimerTick(); });
}

void CMultiDstRoute::PresetFreeSources() {
  ForEachEntry([](CMultiDstRouteEntry& entry) { entry.PresetFreeSources(false); });
}

void CMultiDstRoute::CollectDestinations(std::vector<LxDevIDAndVLID>* list) const {
  ForEachEntry([list](const CMultiDstRouteEntry& entry) { entry.CollectDestinations(list); });
}

void CMultiDstRoute::CollectDestinationsSecondary(std::vector<LxDevIDAndVLID>* list) const {
  ForEachEntry([list](const CMultiDstRouteEntry& entry) { entry.CollectDestinationsSecondary(list); });
}

void CMultiDstRoute::CollectNotifyRequests(NotifyRequestSet* requests) const {
  ForEachEntry([requests](const CMultiDstRouteEntry& entry) { entry.CollectNotifyRequests(requests); });
}

void CMultiDstRoute::CollectNotifyRequestsSecondary(NotifyRequestSet* requests) const {
  ForEachEntry([requests](const CMultiDstRouteEntry& entry) { entry.CollectNotifyRequestsSecondary(requests); });
}

void CMultiDstRoute::OnDevNotify(const std::vector<LxDevNotifyData>& records) {
  // Each entry gets the whole batch, whereas ApplyXptAndLprInfo hands a record only to the entry
  // of its device.
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.OnDevNotify(records); });
}

void CMultiDstRoute::OnDevNotifySecondary(const std::vector<LxDevNotifyData>& records) {
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.OnDevNotifySecondary(records); });
}

void CMultiDstRoute::AddDestLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  ForEachEntry([&](const CMultiDstRouteEntry& entry) { entry.AddDestLprRequests(list, operation, fromLockKey); });
}

void CMultiDstRoute::AddSourceLprRequests(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  ForEachEntry([&](const CMultiDstRouteEntry& entry) { entry.AddSourceLprRequests(list, operation, fromLockKey); });
}

void CMultiDstRoute::AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const {
  ForEachEntry([&](const CMultiDstRouteEntry& entry) { entry.AddPresetLprRequests(list, operation); });
}

void CMultiDstRoute::ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  // Requests and statuses go to each entry as complete lists, so unlike take results they need no
  // split by position here.
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.ApplyLprResultsForDest(requests, statuses); });
}

void CMultiDstRoute::ApplyLprResultsForSource(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.ApplyLprResultsForSource(requests, statuses); });
}

void CMultiDstRoute::ApplyLprResultsForPreset(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.ApplyLprResultsForPreset(requests, statuses); });
}

void CMultiDstRoute::ApplyPresetLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  // Entries are keyed by destination, so a preset device cannot be looked up among them, and
  // several entries may have the same one preset. Hence each entry sees all the pairs;
  // ApplyDestLpr can go by device instead.
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.ApplyPresetLpr(pairs, lprs); });
}

void CMultiDstRoute::ApplySourceLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  ForEachEntry([&](CMultiDstRouteEntry& entry) { entry.ApplySourceLpr(pairs, lprs); });
}

void CMultiDstRoute::CollectPresetLprQueries(std::vector<LxLockProtectRequest>* out) const {
  ForEachEntry([out](const CMultiDstRouteEntry& entry) { entry.CollectPresetLprQueries(out); });
}

void CMultiDstRoute::CollectSourceLprQueries(std::vector<LxLockProtectRequest>* out) const {
  ForEachEntry([out](const CMultiDstRouteEntry& entry) { entry.CollectSourceLprQueries(out); });
}

// ---- at one slot

void CMultiDstRoute::ClearAllPresetsAtSlot(std::int32_t slot) {
  if (CMultiDstRouteEntry* entry = FindEntryAtSlot(slot)) entry->ClearAllPresets();
}

void CMultiDstRoute::ClearAllSourcesAtSlot(std::int32_t slot) {
  if (CMultiDstRouteEntry* entry = FindEntryAtSlot(slot)) entry->ClearAllSources();
}

bool CMultiDstRoute::GetErrorMessagesAtSlot(std::int32_t slot, std::vector<std::string>* list) const {
  const CMultiDstRouteEntry* entry = FindEntryAtSlot(slot);
  // An empty slot gives false and leaves the list as it was.
  return entry && entry->GetErrorMessages(list);
}

// ---- selected entries

void CMultiDstRoute::SetPresetDeviceWithTieline(std::int32_t device) {
  ForEachEntry([device](CMultiDstRouteEntry& entry) {
    // Naming the base class picks its two-argument version directly, past anything the entry class
    // declares under that name. The flag is all that separates this method from SetPresetDevice.
    if (entry.IsSelected()) entry.CSingleDstRoute::SetPresetDevice(device, true);
  });
}

void CMultiDstRoute::SetPresetDevice(std::int32_t device) {
  ForEachEntry([device](CMultiDstRouteEntry& entry) {
    if (entry.IsSelected()) entry.CSingleDstRoute::SetPresetDevice(device, false);
  });
}

// Asks the selected entries one after another with the same *operation and gives up at the first
// that returns false. With nothing selected it returns true and never writes *operation, so the
// caller has to give it a value beforehand.
bool CMultiDstRoute::LprToggle(bool (CSingleDstRoute::*toggle)(LxLockProtRel*) const, LxLockProtRel* operation) const {
  for (const auto& [device, entry] : m_entries) {
    if (entry->IsSelected() && !((*entry).*toggle)(operation)) return false;
  }
  return true;
}

bool CMultiDstRoute::GetDestLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleDstRoute::GetDestLprState, operation);
}

bool CMultiDstRoute::GetSourceLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleDstRoute::GetSourceLprState, operation);
}

bool CMultiDstRoute::GetPresetLprState(LxLockProtRel* operation) const {
  return LprToggle(&CSingleDstRoute::GetPresetLprState, operation);
}

// ---- dispatch by destination device

template <class Record, class Apply>
void CMultiDstRoute::DispatchByDevice(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<Record>& records,
                                      Apply apply) {
  // pairs[i] belongs to records[i], and the shorter list sets the end: of three pairs with two
  // records the third is left out. Devices without an entry are skipped, for example when the
  // destination was removed between query and answer.
  for (std::size_t i = 0; i < std::min(pairs.size(), records.size()); ++i) {
    if (CMultiDstRouteEntry* entry = FindEntry(pairs[i].lDevID)) apply(*entry, pairs[i], records[i]);
  }
}

void CMultiDstRoute::ApplyXptAndLprInfo(const std::vector<LxDevIDAndVLID>& destinations,
                                        const std::vector<LxDevDstXPTAndLPRInfo>& infos) {
  DispatchByDevice(destinations, infos,
                   [](CMultiDstRouteEntry& entry, const LxDevIDAndVLID& pair, const LxDevDstXPTAndLPRInfo& info) {
                     // The entry takes lists, so each pair and its record travel as lists of one.
                     entry.ApplyXptAndLprInfo({pair}, {info});
                   });
}

void CMultiDstRoute::ApplyXptAndLprInfoSecondary(const std::vector<LxDevIDAndVLID>& destinations,
                                                 const std::vector<LxDevDstXPTAndLPRInfo>& infos) {
  DispatchByDevice(destinations, infos,
                   [](CMultiDstRouteEntry& entry, const LxDevIDAndVLID& pair, const LxDevDstXPTAndLPRInfo& info) {
                     entry.ApplyXptAndLprInfoSecondary({pair}, {info});
                   });
}

void CMultiDstRoute::ApplyPreviousXpt(bool* statusOut, const std::vector<LxDevIDAndVLID>& destinations,
                                      const std::vector<LxDevDstXPTInfo>& infos) {
  DispatchByDevice(destinations, infos,
                   [statusOut](CMultiDstRouteEntry& entry, const LxDevIDAndVLID& pair, const LxDevDstXPTInfo& info) {
                     entry.ApplyPreviousXpt(statusOut, {pair}, {info}, false);
                   });
}

void CMultiDstRoute::ApplyDestLpr(const std::vector<LxDevIDAndVLID>& pairs, const std::vector<LxLPR>& lprs) {
  DispatchByDevice(pairs, lprs, [](CMultiDstRouteEntry& entry, const LxDevIDAndVLID& pair, const LxLPR& lpr) {
    entry.ApplyDestLpr({pair}, {lpr});
  });
}

// ---- aggregates

bool CMultiDstRoute::HasInfoMessage() const {
  return AnyEntry([](const CMultiDstRouteEntry& entry) { return entry.HasInfoMessage(); });
}

bool CMultiDstRoute::HasAnyDestination() const {
  // Goes by what the entry reports, not by its key, so neither the placeholder nor a device the
  // database does not know counts as a destination.
  return AnyEntry([](const CMultiDstRouteEntry& entry) { return entry.DestinationDevice() != 0; });
}

bool CMultiDstRoute::CanTake() const {
  return AnyEntry([](const CMultiDstRouteEntry& entry) { return entry.CanTake(); });
}

bool CMultiDstRoute::HasCurrentSource() const {
  return AnyEntry([](const CMultiDstRouteEntry& entry) { return entry.HasCurrentSource(); });
}

bool CMultiDstRoute::ArePresetsUnlocked() const {
  // True when no entry has a locked preset, and so for an empty list too.
  return !AnyEntry([](const CMultiDstRouteEntry& entry) { return !entry.ArePresetsUnlocked(); });
}

std::int32_t CMultiDstRoute::CountTakeableLevels() const {
  // Sums run over entries, so the levels of an entry shown at two slots are counted once.
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.CountTakeableLevels(); });
}

std::int32_t CMultiDstRoute::CountPresets() const {
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.CountPresets(); });
}

std::int32_t CMultiDstRoute::CountPresetsSelected() const {
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.CountPresetsSelected(); });
}

std::int32_t CMultiDstRoute::CountSources() const {
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.CountSources(); });
}

std::int32_t CMultiDstRoute::CountSourcesSelected() const {
  return SumEntries([](const CMultiDstRouteEntry& entry) { return entry.CountSourcesSelected(); });
}

// ---- takes

void CMultiDstRoute::BuildTakeLists(std::vector<std::int32_t>* devices, std::vector<TakeEntryList>* takeLists) const {
  // Both lists grow together, so devices[i] is the destination of takeLists[i]. An entry without
  // takes adds to neither, and what the caller already had in the lists stays in front.
  ForEachEntry([&](const CMultiDstRouteEntry& entry) {
    TakeEntryList takes;
    entry.AddTakeEntries(&takes);
    if (takes.empty()) return;
    devices->push_back(entry.DestinationDevice());
    takeLists->push_back(std::move(takes));
  });
}

// Hands out a flat list with one status per take, in the order BuildTakeLists made them. The takes
// are built again just to count them, so entries, presets and selection must not change between
// the two calls, or the statuses reach the wrong entries. With 2, 0 and 3 takes the first entry
// gets statuses 0 and 1, the second none and the third 2 to 4.
void CMultiDstRoute::ApplyTakeResults(const std::vector<LxStatus>& statuses) {
  std::size_t next = 0;
  ForEachEntry([&](CMultiDstRouteEntry& entry) {
    TakeEntryList takes;
    entry.AddTakeEntries(&takes);
    if (takes.empty()) return;
    // Both ends are held to the list's size, so with too few statuses the later entries get a
    // short or empty range instead of reading past the end. In the example above, four statuses
    // leave the third entry with 2 and 3.
    const std::size_t begin = std::min(next, statuses.size());
    const std::size_t end = std::min(next + takes.size(), statuses.size());
    entry.ApplyTakeResults(std::vector<LxStatus>(statuses.begin() + static_cast<std::ptrdiff_t>(begin),
                                                 statuses.begin() + static_cast<std::ptrdiff_t>(end)));
    // Uses the count made before the results were applied, so a change they cause in the entry
    // cannot shift the next one's range.
    next += takes.size();
  });
}

}  // namespace lx::panel

// The operator's actions on the multi-destination tally: presses on the destinations column
// (choosing the destinations of the next take, or the slot for the next chosen destination), the
// command buttons, and the reactions to the control model's events.
#include "MultiDestTally.h"

// Events that arrive before creation are dropped, because the handlers work on the command buttons
// and the columns.
void CMultiDestTally::OnModelChanged(LxControlModelEventEnum event) {
  if (!IsCreated()) return;
  switch (event) {
    case cmcLxSrcDeviceChangedEvent: OnSourceChanged(); break;
    case cmcLxDstDeviceChangedEvent: OnDestinationChanged(); break;
    case cmcLxSelectionModeChangedEvent: OnSelectionModeChanged(); break;
    // A preset change can bring in other sources, so m_presetLocks is queried again once the
    // presets are loaded.
    case cmcLxDevicePresetChangedEvent:
      LoadPresets();
      UpdateNotifyRegistration();
      lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
      UpdateLockButtons();
      ConfigureColumns(true, false, false);
      break;
    default: break;
  }
}

// ---- destination and slot presses ----

// One destination's selection follows a press: levels enabled while selected, its old presets
// cleared when it becomes selected.
void CMultiDestTally::ToggleDestination(std::int32_t device, bool shownSelected) {
  if (auto destination = m_destinations.find(device); destination != m_destinations.end()) {
    // shownSelected is the state the button showed before the press, so the new state is its
    // opposite: a destination shown selected gets false here and has its levels disabled below.
    destination->second.selected = !shownSelected;
  }
  // Clearing has to come before enabling. Enabling makes the model preset the chosen source on the
  // levels, and clearing afterwards would wipe that new preset.
  if (!shownSelected) m_model->ClearAllDestinationLevels(device);
  m_model->EnableAllLevels(device, shownSelected ? 0 : 1);
}

// The pressed destination follows the press; every other one is deselected.
void CMultiDestTally::SelectOnly(std::int32_t device, bool shownSelected) {
  // A device with no entry, such as the -1 of an empty slot, matches nothing here; the call then
  // just deselects the others.
  for (auto& [other, destination] : m_destinations) {
    if (other == device) {
      ToggleDestination(device, shownSelected);
    } else if (destination.selected) {
      m_model->EnableAllLevels(other, 0);
      destination.selected = false;
    }
  }
}

// Runs after a press has changed the flags and the model's levels, since the presets loaded here
// result from them. Registration and the lock query come after the load so that they work from the
// new presets.
void CMultiDestTally::ReloadAfterSelection() {
  LoadPresets();
  UpdateNotifyRegistration();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
  ConfigureColumns(true, false, true);
}

void CMultiDestTally::SelectDestination(int index, bool shownSelected) {
  const auto slot = m_slots.find(index);
  if (slot == m_slots.end()) return;
  // With hold on, a press adds or removes one destination and leaves the rest. Without it,
  // pressing B while A is selected leaves B alone, and pressing B again leaves none.
  if (m_hold) {
    ToggleDestination(slot->second.device, shownSelected);
  } else {
    SelectOnly(slot->second.device, shownSelected);
  }
  ReloadAfterSelection();
}

void CMultiDestTally::SelectSlot(int index, bool shownSelected) {
  const auto slot = m_slots.find(index);
  // A slot that is not modifiable cannot receive a destination, so a press on it changes nothing.
  if (slot == m_slots.end() || !slot->second.modifiable) return;
  const std::int32_t device = slot->second.device;
  if (m_hold) {
    if (device > 0 && m_destinations.contains(device)) ToggleDestination(device, shownSelected);
    slot->second.slotSelected = !shownSelected;
  } else {
    // At most one slot stays selected. With slot 2 selected, a press on 5 clears 2 and sets 5; a
    // second press on 5 comes with shownSelected true and clears them all.
    for (auto& [other, s] : m_slots) s.slotSelected = !shownSelected && other == index;
    SelectOnly(device, shownSelected);
  }
  ReloadAfterSelection();
}

// ---- model events ----

void CMultiDestTally::OnDestinationChanged() {
  std::int32_t chosen = -1;
  m_model->GetDestinationDeviceID(&chosen);
  // In destination selection (mode 2) the chosen device is written into the selected slot and
  // saved to the configuration at once. A choice of -1 empties the slot; if it is empty already,
  // nothing is reloaded.
  if (m_selectionMode == 2) {
    bool refresh = true;
    if (const auto slot = m_slots.find(m_selectedSlot); slot != m_slots.end()) {
      std::int32_t status = 0;
      if (chosen == -1) {
        if (slot->second.device == -1) {
          refresh = false;
        } else {
          slot->second.device = -1;
          m_config->SetMultiDestInfo(slot->first, -1, &status);
        }
      } else if (chosen == m_lastDestination) {
        refresh = false;
      } else {
        // Integer division finds the first slot of the page: slot 11 gives 11 / 8 * 8 = 8, so
        // slots 8 to 15 are searched. If one of them holds the chosen device, the slot keeps its
        // old content, which preserves the rule of one showing per page. The same device may still
        // stand on another page.
        const int pageStart = slot->first / kSlotsPerPage * kSlotsPerPage;
        bool onPage = false;
        for (int i = pageStart; i < pageStart + kSlotsPerPage; ++i) onPage |= SlotDevice(i) == chosen;
        if (!onPage) {
          slot->second.device = chosen;
          m_config->SetMultiDestInfo(slot->first, chosen, &status);
        }
      }
    }
    if (!refresh) return;
    // The destinations must match the slots before the reload, because UpdateLockButtons walks
    // m_destinations.
    RebuildDestinations();
    ReloadDestinationState();
    ConfigureColumns(false, true, true);
    // Brings the model's levels for the chosen device in line with its selected flag, which a kept
    // entry carries over from before the rebuild.
    if (const auto destination = m_destinations.find(chosen); destination != m_destinations.end()) {
      m_model->EnableAllLevels(chosen, destination->second.selected ? 1 : 0);
    }
    return;
  }
  // Outside destination selection the slots stay untouched, and a repeated event for the same
  // destination costs no reload.
  if (chosen == m_lastDestination) return;
  m_lastDestination = chosen;
  ReloadDestinationState();
  SetButtonCounts();
  UpdatePageButtons();
  ConfigureColumns(true, true, true);
}

void CMultiDestTally::ReloadDestinationState() {
  LoadPresets();
  UpdateNotifyRegistration();
  // Both lock tables are queried before UpdateLockButtons, which reads them to set the four lock
  // and protect buttons.
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxDestination, m_destinationLocks);
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_statusLocks);
  UpdateLockButtons();
  LoadTally();
}

// Derives m_destinations anew from the slots. A device that is still in a slot keeps its selection
// and level records, a new one is added, and one that has left its last slot disappears with the
// old map.
void CMultiDestTally::RebuildDestinations() {
  std::map<std::int32_t, Destination> old = std::exchange(m_destinations, {});
  for (const auto& [index, slot] : m_slots) {
    // A device may stand on several pages but gets one entry: with device 40 in slots 3 and 11,
    // slot 11 is skipped here.
    if (slot.device == -1 || m_destinations.contains(slot.device)) continue;
    if (auto kept = old.find(slot.device); kept != old.end()) {
      // Moves the map node itself, so nothing of the entry is copied or reset.
      m_destinations.insert(old.extract(kept));
    } else {
      AddDestination(slot.device);
    }
  }
}

void CMultiDestTally::OnSourceChanged() {
  LoadPresets();
  UpdateNotifyRegistration();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
  UpdateLockButtons();
  ConfigureColumns(true, true, false);
}

void CMultiDestTally::OnSelectionModeChanged() {
  m_model->GetDeviceSelectionMode(&m_selectionMode);
  // Hold does not exist in destination selection, so it ends here and the button is set to match.
  if (m_selectionMode == 2) m_hold = false;
  m_commands[kHold]->setChecked(m_hold);
  for (auto& [index, slot] : m_slots) {
    // Drops selections that make no sense in the new mode: empty slots in source selection, and
    // slots that cannot be modified, with their destinations, in destination selection.
    if (m_selectionMode == 1 && slot.device == -1) slot.slotSelected = false;
    if (m_selectionMode == 2 && !slot.modifiable) {
      slot.slotSelected = false;
      if (auto destination = m_destinations.find(slot.device); destination != m_destinations.end()) {
        destination->second.selected = false;
      }
    }
  }
  UpdateLockButtons();
  // With no slot selected, a destination chosen in mode 2 would have nowhere to go, so listeners
  // are told that device selection is disabled.
  m_model->BroadcastEvent(m_selectionMode == 2 && m_selectedSlot == -1 ? cmcLxDevSelectDisabled
                                                                        : cmcLxDevSelectEnabled);
  ConfigureColumns(false, false, true);
}

// ---- commands ----

void CMultiDestTally::OnCommand(Command id) {
  switch (id) {
    case kClearPresets: ClearAllPresets(); break;
    case kSavePresets: m_savePresets = m_commands[id]->isChecked(); break;
    case kHold:
      // A press on hold in mode 2 is refused; setChecked then puts the button back up.
      m_hold = m_selectionMode != 2 && m_commands[id]->isChecked();
      m_commands[id]->setChecked(m_hold);
      break;
    case kPresetRelease: ReleasePresetSources(); break;
    case kSrcLock:
    case kSrcProtect:
    case kDstLock:
    case kDstProtect: LockProtect(id); break;
    case kLevelMap: break;  // the multi-destination tally has none
  }
}

void CMultiDestTally::ClearAllPresets() {
  m_commands[kClearPresets]->setChecked(false);
  // Covers the unselected destinations too, since they can still carry presets from an earlier
  // selection.
  for (auto& [device, destination] : m_destinations) {
    destination.selected = false;
    m_model->ClearAllDestinationLevels(device);
    m_model->EnableAllLevels(device, 0);
  }
  m_model->ClearLevelMap();
  LoadPresets();
  ConfigureColumns(true, false, true);
  m_model->SetSourceDeviceID(-1);
}

void CMultiDestTally::ReleasePresetSources() {
  std::vector<LxLPRSetData> list;
  for (const auto& [device, destination] : m_destinations) {
    // The source preset on the primary level stands for the whole destination. All levels of that
    // source are released, not just those preset here.
    const LevelRecord* record = destination.selected ? PrimaryRecord(destination) : nullptr;
    if (record == nullptr || record->presetDevice == -1) continue;
    std::int32_t count = 0;
    std::vector<tagLEVELINFO> levels;
    m_localDb->GetDeviceLevels(record->presetDevice, 1, &count, &levels);
    for (const tagLEVELINFO& level : levels) {
      list.push_back({record->presetDevice, level.fLevelID, m_releaseMode, ddLxSource});
    }
  }
  SendLockProtect(list);
  UpdateLockButtons();
}

void CMultiDestTally::LockProtect(Command id) {
  // The button has already changed when this runs: down means lock or protect, up means release.
  const bool down = m_commands[id]->isChecked();
  const bool lock = id == kSrcLock || id == kDstLock, sources = id == kSrcLock || id == kSrcProtect;
  const LxLockProtRel operation = down ? (lock ? lprLxLock : lprLxProtect) : m_releaseMode;
  // Acts on levels in the state the press starts from. Pressing protect down takes released levels
  // and skips locked ones; letting it up takes protected levels and leaves locks alone.
  const LxLockProtRel wanted = down ? lprLxRelease : (lock ? lprLxLock : lprLxProtect);
  std::vector<LxLPRSetData> list;
  for (const auto& [device, destination] : m_destinations) {
    if (!destination.selected) continue;
    for (const auto& [level, record] : destination.levels) {
      // Sources are looked up by the device and level routed now, destinations by their own device
      // and level. A level without a table entry is skipped.
      const lx::kc5300::LockKey key = sources ? lx::kc5300::LockKey{record.currentDevice, record.currentLevel}
                                              : lx::kc5300::LockKey{device, level};
      const lx::kc5300::LockTable& table = sources ? m_statusLocks : m_destinationLocks;
      const auto entry = table.find(key);
      if (entry == table.end() || entry->second.state != wanted) continue;
      list.push_back({key.first, key.second, operation, sources ? ddLxSource : ddLxDestination});
    }
  }
  SendLockProtect(list);
  // Sets the buttons back to what the lock tables hold, so the press alone does not decide how
  // they look.
  UpdateLockButtons();
}

void CMultiDestTally::UpdateLockButtons() {
  if (m_commands.Empty()) return;
  // One level is enough to light a button. If a selected destination has one level locked and
  // another protected, both destination buttons are down; with nothing selected, all four are up.
  bool dstLocked = false, dstProtected = false, srcLocked = false, srcProtected = false;
  for (const auto& [device, destination] : m_destinations) {
    if (!destination.selected) continue;
    for (const auto& [level, record] : destination.levels) {
      if (const auto entry = m_destinationLocks.find({device, level}); entry != m_destinationLocks.end()) {
        dstProtected |= entry->second.state == lprLxProtect;
        dstLocked |= entry->second.state == lprLxLock;
      }
      if (const auto entry = m_statusLocks.find({record.currentDevice, record.currentLevel});
          entry != m_statusLocks.end()) {
        srcProtected |= entry->second.state == lprLxProtect;
        srcLocked |= entry->second.state == lprLxLock;
      }
    }
  }
  // Release is a single action with no state to show, so its button comes back up.
  m_commands[kPresetRelease]->setChecked(false);
  m_commands[kSrcLock]->setChecked(srcLocked);
  m_commands[kSrcProtect]->setChecked(srcProtected);
  m_commands[kDstLock]->setChecked(dstLocked);
  m_commands[kDstProtect]->setChecked(dstProtected);
}

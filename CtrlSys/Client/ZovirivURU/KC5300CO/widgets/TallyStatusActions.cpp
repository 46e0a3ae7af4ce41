// The operator's actions on the tally status control: the command buttons below the columns and
// the presses on the level buttons, which choose the levels of the next take and map levels.
#include "TallyStatus.h"

void CTallyStatus::OnCommand(Command id) {
  switch (id) {
    case kHold: m_hold = m_commands[id]->isChecked(); break;
    case kSavePresets: m_savePresets = m_commands[id]->isChecked(); break;
    case kClearPresets: ClearAllPresets(); break;
    case kLevelMap: ToggleLevelMapMode(); break;
    case kPresetRelease: ReleasePresets(); break;
    case kSrcLock:
    case kSrcProtect:
    case kDstLock:
    case kDstProtect: OnLockProtect(id); break;
  }
}

// A press applies the lock or protect to the enabled levels that lack it; letting the button up
// releases those that hold it. With levels 1 to 3 enabled and level 1 already locked, pressing the
// destination lock sends requests for levels 2 and 3 only.
void CTallyStatus::OnLockProtect(Command id) {
  const bool down = m_commands[id]->isChecked();
  const bool lock = id == kSrcLock || id == kDstLock;
  const bool source = id == kSrcLock || id == kSrcProtect;
  const LxLockProtRel held = lock ? lprLxLock : lprLxProtect;
  const LxLockProtRel operation = down ? held : m_releaseMode;
  std::vector<LxLPRSetData> requests;
  for (const auto& [level, row] : m_rows) {
    if (!LevelEnabled(level)) continue;
    lx::kc5300::LockKey key;
    const lx::kc5300::LockTable* table = nullptr;
    if (source) {
      // A source lock belongs to the device and level now feeding the row, and that level can
      // differ from the row's own; -1 means there is none to lock.
      if (row.currentDevice == -1 || row.currentLevel == -1) continue;
      key = {row.currentDevice, row.currentLevel};
      table = &m_statusLocks;
    } else {
      if (!row.destinationHas) continue;
      key = {m_destination, level};
      table = &m_destinationLocks;
    }
    const auto entry = table->find(key);
    const bool isHeld = entry != table->end() && entry->second.state == held;
    // A protected level counts as not held when the lock button goes down, so it does get a lock
    // request.
    if (down != isHeld) {
      requests.push_back({key.first, key.second, operation, source ? ddLxSource : ddLxDestination});
    }
  }
  SendLockProtect(requests);
  UpdateLockProtectButtons();
}

// One enabled level in a state is enough to light its button: level 1 locked and level 2 protected
// lights both. Disabled levels do not count, so this has to run again when the enabled levels or
// the lock tables change.
void CTallyStatus::UpdateLockProtectButtons() {
  if (m_commands.Empty()) return;
  // Preset release is a momentary action, so its button is put up again here.
  m_commands[kPresetRelease]->setChecked(false);
  bool dstLock = false, dstProtect = false, srcLock = false, srcProtect = false;
  for (const auto& [level, row] : m_rows) {
    if (!LevelEnabled(level)) continue;
    if (const auto entry = m_destinationLocks.find({m_destination, level}); entry != m_destinationLocks.end()) {
      dstLock |= entry->second.state == lprLxLock;
      dstProtect |= entry->second.state == lprLxProtect;
    }
    if (const auto entry = m_statusLocks.find({row.currentDevice, row.currentLevel}); entry != m_statusLocks.end()) {
      srcLock |= entry->second.state == lprLxLock;
      srcProtect |= entry->second.state == lprLxProtect;
    }
  }
  m_commands[kDstLock]->setChecked(dstLock);
  m_commands[kDstProtect]->setChecked(dstProtect);
  m_commands[kSrcLock]->setChecked(srcLock);
  m_commands[kSrcProtect]->setChecked(srcProtect);
}

void CTallyStatus::ReleasePresets() {
  std::vector<LxLPRSetData> requests;
  for (const auto& [level, row] : m_rows) {
    if (!LevelEnabled(level) || row.presetDevice == -1 || row.presetLevel == -1) continue;
    // Unlike OnLockProtect, this sends the release without looking up whether the preset source is
    // held.
    requests.push_back({row.presetDevice, row.presetLevel, m_releaseMode, ddLxSource});
  }
  SendLockProtect(requests);
  UpdateLockProtectButtons();
}

void CTallyStatus::ClearAllPresets() {
  m_commands[kClearPresets]->setChecked(false);
  m_model->ClearAllDestinationLevels(m_destination);
  m_model->ClearLevelMap();
  LoadPresets();
  // Arms the next level press to choose that level alone; with hold on, the flag keeps its value.
  if (!m_hold) m_freshSelection = true;
  m_model->EnableAllLevels(m_destination, 1);
  ConfigureColumns(true, false, true);
  m_model->SetSourceDeviceID(-1);
  Broadcast("", cmmtLxStatusMsg);
}

void CTallyStatus::ToggleLevelMapMode() {
  m_levelMapMode = !m_levelMapMode;
  m_mapSourceLevel = -1;
  m_mapFallbackDevice = -1;
  // MapLevelPress also ends the mode through here, without a click on this button, so the checked
  // state is set explicitly.
  m_commands[kLevelMap]->setChecked(m_levelMapMode);
  Broadcast(m_levelMapMode ? "Select source level for Mapping" : "", cmmtLxStatusMsg);
  ConfigureColumns(true, false, true);
}

void CTallyStatus::OnLevelButtonPressed(int index, int state) {
  if (!IsCreated()) return;
  const auto button = m_levelOfButton.find(index);
  if (button == m_levelOfButton.end()) return;
  const std::int32_t level = button->second;
  const auto row = m_rows.find(level);
  if (m_levelMapMode) {
    // The first press needs a row to take the source level from; the second uses only the level
    // number, so a level without a row passes with an empty Row.
    if (row != m_rows.end() || m_mapSourceLevel != -1) MapLevelPress(level, row == m_rows.end() ? Row{} : row->second);
    return;
  }
  if (row == m_rows.end()) return;
  if (row->second.destinationHas) {
    const std::vector<std::int32_t> levels{level};
    // The first press after a clear narrows the take to one level: with 1 to 3 enabled, pressing 2
    // leaves only 2. Later presses change single levels: state 0 enables the level and drops its
    // old preset, another state disables it.
    if (m_freshSelection) {
      m_freshSelection = false;
      m_model->EnableAllLevels(m_destination, 0);
      m_model->EnableDestinationLevels(m_destination, 1, levels);
      m_model->ClearDestinationLevels(m_destination, levels);
    } else {
      if (state == 0) m_model->ClearDestinationLevels(m_destination, levels);
      m_model->EnableDestinationLevels(m_destination, state == 0 ? 1 : 0, levels);
    }
  }
  LoadPresets();
  UpdateNotifyRegistration();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
  UpdateLockProtectButtons();
  ConfigureColumns(true, false, true);
}

// Takes two presses, with m_mapSourceLevel at -1 while the first is awaited. A first press on a
// row with default preset level 3 and preset device 5, then one on level 1, calls MapLevels(5, 3,
// 1).
void CTallyStatus::MapLevelPress(std::int32_t level, const Row& row) {
  if (m_mapSourceLevel == -1) {
    m_mapSourceLevel = row.defaultPresetLevel != -1 ? row.defaultPresetLevel : MappedSourceLevel(level);
    m_mapFallbackDevice = row.presetDevice;
    Broadcast("Select destination level for Mapping", cmmtLxStatusMsg);
    return;
  }
  m_model->MapLevels(m_mapFallbackDevice, m_mapSourceLevel, level);
  // Resets m_mapSourceLevel and m_mapFallbackDevice, so it has to follow MapLevels, which is given
  // both.
  ToggleLevelMapMode();
  LoadPresets();
  UpdateNotifyRegistration();
  ConfigureColumns(true, false, true);
}

// The source level that the preset mapper maps onto `level` for the selected source; the level
// itself when it finds none.
std::int32_t CTallyStatus::MappedSourceLevel(std::int32_t level) const {
  std::int32_t source = -1, destinationSet = -1, sourceSet = -1, count = 0;
  m_model->GetSourceDeviceID(&source);
  m_localDb->GetDeviceLevelSetID(m_destination, &destinationSet);
  m_localDb->GetDeviceLevelSetID(source, &sourceSet);
  std::vector<tagLEVELINFO> levels;
  m_localDb->GetDeviceLevelsUsingGroups(source, 1, &count, &levels);
  LxLevelSet sourceLevels;
  for (const tagLEVELINFO& l : levels) sourceLevels.insert(l.fLevelID);
  LxLevelList mapped;
  bool tieline = false;
  CPresetMapper::MapVirtualLevel(sourceSet, destinationSet, level, LxLevelSet{level}, &sourceLevels, &mapped, &tieline);
  return mapped.empty() ? level : mapped.front();
}

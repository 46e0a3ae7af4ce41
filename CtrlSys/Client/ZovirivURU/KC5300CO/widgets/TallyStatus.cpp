/*
 * Keeps one row per virtual level of the selected destination and draws three columns from these
 * rows. Model events reload the rows from the database and the model, while router notifications
 * change single rows; both then renew the lock tables, the notification registration and the
 * columns concerned. The panels fetch their labels through GetButtonInfo, which reads the rows and
 * lock tables and broadcasts the column's collected sentences. A take runs in two steps: the take
 * event marks rows as pending, and a later crosspoint notification completes them. Rows must be
 * loaded before presets and tally, which only fill in existing rows.
 */
#include "TallyStatus.h"

#include <algorithm>

#include "ControlLook.h"
#include "StatusTexts.h"

using lx::kc5300::LockEntry;
using lx::kc5300::LockMarker;

namespace {

// Must stay equal to the 42 in GetDisplaySize, or the rows no longer fit the height asked for
// there.
constexpr int kRowHeight = 42;
constexpr int kLevelsBox = 163;

// A rectangle given by its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

}  // namespace

CTallyStatus::CTallyStatus(QWidget* parent)
    : CTallyControl(parent, {0, 0}) {
  // With the default of 8 rows this is 280 by 42 * 8 + 145 = 481.
  resize(GetDisplaySize());
}

// Only stores the count; it shows in GetDisplaySize at once and in the geometry at the next
// Layout.
void CTallyStatus::SetDisplayInfo(int levels, bool) { m_levelRows = levels; }

// ---- lifetime and layout ----

void CTallyStatus::Create() {
  // The user ID comes first because the lock sentences leave out locks set by this user.
  m_localDb->GetUserID(&m_userId);
  m_presetMapper.LoadFromDatabase(m_localDb.Get());
  // The children must exist before Layout, which places them through their pointers, and before
  // the destination is loaded, which sets the box title and the panels' button counts.
  CreateChildren();
  Layout();
  ApplyTallyConfiguration();
  OnDestinationChanged();
}

// Redraws from the rows and lock tables already in memory; nothing is loaded again except the user
// ID.
void CTallyStatus::Refresh() {
  m_localDb->GetUserID(&m_userId);
  ConfigureColumns(true, true, true);
  UpdatePageButtons();
  UpdateLockProtectButtons();
}

void CTallyStatus::CreateChildren() {
  // This box fills the whole control. Qt stacks later siblings on top, so it is created before the
  // columns and stays beneath them.
  m_destinationBox = new QGroupBox("Destination", this);
  m_destinationBox->setFont(lx::kc5300::ControlFont(700));
  m_destinationBox->show();
  CreateColumns("Levels", kLevelsBox, kLevelsPanelID, {79, 40}, true);
}

void CTallyStatus::Layout() {
  // With 8 rows P is 336, so the first box runs from y = 17 to 410; at the display height of 481
  // the upper button row starts just below it, at 481 - 68 = 413.
  const int L = 0, T = 0, R = width(), B = height(), P = kRowHeight * m_levelRows;
  m_destinationBox->setGeometry(rect());
  PlaceColumns(Edges(L + 3, T + 17, L + 92, T + 17 + P + 57), P);
  m_commands[kLevelMap]->setGeometry(Edges(L + 5, B - 35, L + 90, B - 5));
  m_commands[kClearPresets]->setGeometry(Edges(L + 5, B - 68, L + 5 + kClearPresetsWidth, B - 38));
  m_commands[kSavePresets]->setGeometry(Edges(R - 90, B - 35, R - 5, B - 5));
  m_commands[kHold]->setGeometry(Edges(R - 90, B - 68, R - 5, B - 38));
}

// ---- loading ----

void CTallyStatus::OnDestinationChanged() {
  // The order matters: the levels create the rows, presets and tally fill them, the registration
  // is derived from the filled rows, and the lock queries only ask for keys that the loading steps
  // have put into the tables.
  m_model->GetDestinationDeviceID(&m_destination);
  LoadDestinationLevels();
  LoadPresets();
  LoadTally();
  UpdateNotifyRegistration();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxDestination, m_destinationLocks);
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_statusLocks);
  UpdateLockProtectButtons();
  // Buttons are numbered by selection index, which may have gaps, so the count is the highest
  // index plus one: indexes 0, 1 and 5 give 6 buttons, and 2 to 4 find no row.
  const int buttons = m_levelOfButton.empty() ? 0 : m_levelOfButton.rbegin()->first + 1;
  for (CLxButtonPanel* panel : {m_presetPanel, m_statusPanel, m_panel}) panel->SetNumberOfVirtualButtons(buttons);
  m_presetPanel->SetButtonStyle(CLxButtonPanel::kFlatStyle);
  m_statusPanel->SetButtonStyle(CLxButtonPanel::kFlatStyle);
  UpdatePageButtons();
  // With Hold down the flag keeps its value across a change of destination.
  if (!m_hold) m_freshSelection = true;
  std::string name;
  if (FAILED(m_localDb->GetDeviceName(m_destination, &name))) name = "Unknown";
  m_destinationBox->setTitle(QString::fromStdString("Destination: " + name));
  ConfigureColumns(true, true, true);
}

// A new source touches only the preset side, so the tally is not read again and the level column
// is not redrawn.
void CTallyStatus::OnSourceChanged() {
  m_model->GetSourceDeviceID(&m_source);
  LoadPresets();
  UpdateNotifyRegistration();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
  UpdateLockProtectButtons();
  ConfigureColumns(true, true, false);
}

void CTallyStatus::LoadDestinationLevels() {
  // Works in two passes: the level set decides which rows exist, then the destination's own levels
  // mark the rows it really has. The others stay as rows labelled with dashes.
  m_levelOfButton.clear();
  m_rows.clear();
  std::int32_t levelSet = -1, count = 0;
  std::vector<tagLEVELINFO> levels;
  if (SUCCEEDED(m_localDb->GetDeviceLevelSetID(m_destination, &levelSet)) &&
      SUCCEEDED(m_localDb->GetVirtualLevelsForLevelsetUsingGroups(levelSet, &count, &levels))) {
    for (const tagLEVELINFO& level : levels) {
      m_rows[level.fLevelID] = Row{.selectionIndex = level.fSelectionIndex};
      m_levelOfButton[level.fSelectionIndex] = level.fLevelID;
    }
  }
  m_destinationLocks.clear();
  m_destinationLevels.clear();
  // Emptied before reuse because the result of the next call is not tested; entries left from the
  // level set would mark every row as present on the destination.
  levels.clear();
  m_localDb->GetDeviceLevelsUsingGroups(m_destination, 2, &count, &levels);
  for (const tagLEVELINFO& level : levels) {
    const auto row = m_rows.find(level.fLevelID);
    // A device level outside the level set has no row, and so gets neither a lock entry nor a
    // place in later requests.
    if (row == m_rows.end()) continue;
    row->second.destinationHas = true;
    m_destinationLocks[{m_destination, level.fLevelID}] = LockEntry{};
    m_destinationLevels.push_back(level.fLevelID);
  }
}

void CTallyStatus::LoadPresets() {
  for (auto& [level, row] : m_rows) {
    row.presetDevice = row.presetLevel = -1;
    row.presetRequiresTieline = false;
  }
  // The old table is kept aside so that a preset source that stays keeps its known lock state
  // through the rebuild. A key that is new starts as released until a query or notification sets
  // it.
  const lx::kc5300::LockTable known = std::exchange(m_presetLocks, {});
  bool anyPreset = false;
  if (!m_destinationLevels.empty()) {
    std::vector<tagPRESETINFO3> presets;
    for (std::int32_t level : m_destinationLevels) presets.push_back({level, -1, -1, 0, -1});
    std::int32_t destination = -1;
    m_model->GetDestinationDeviceID(&destination);
    m_model->GetDestinationPresets(destination, &presets);
    for (const tagPRESETINFO3& preset : presets) {
      // Only -1 means no preset. Device 0, shown as FREE, counts here and so can enable Level Map,
      // but it gets no lock entry below.
      if (preset.lPresetDeviceID != -1) anyPreset = true;
      const auto row = m_rows.find(preset.lLevelID);
      if (row == m_rows.end()) continue;
      row->second.presetLevel = preset.lPresetLevelID;
      row->second.presetDevice = preset.lPresetDeviceID;
      row->second.defaultPresetLevel = preset.lDefaultPresetLevelID;
      row->second.presetRequiresTieline = preset.lPresetRequiresTL != 0;
      if (preset.lPresetDeviceID <= 0) continue;
      const lx::kc5300::LockKey key{preset.lPresetDeviceID, preset.lPresetLevelID};
      const auto entry = known.find(key);
      m_presetLocks[key] = entry == known.end() ? LockEntry{} : entry->second;
    }
  }
  m_commands[kLevelMap]->setEnabled(anyPreset && m_commands.Allowed(kLevelMap));
}

void CTallyStatus::LoadTally() {
  // The reset comes before the early returns, so a failed or skipped query leaves rows without a
  // source rather than with the previous destination's sources.
  for (auto& [level, row] : m_rows) {
    row.currentDevice = row.currentLevel = -1;
    row.status = sLxSuccess;
  }
  m_statusLocks.clear();
  if (m_destination == -1 || m_destinationLevels.empty()) return;
  std::vector<LxDevIDAndVLID> requests;
  for (std::int32_t level : m_destinationLevels) requests.push_back({m_destination, level});
  std::vector<LxDevDstXPTInfo> answers;
  LxStatus status = sLxFailed;
  if (FAILED(m_model->GetDeviceTally(requests, &answers, &status))) return;
  if (status != sLxSuccess && status != sLxPartialSuccess) return;
  // Answers belong to requests by position, and the double bound guards against lists of different
  // length.
  for (std::size_t i = 0; i < answers.size() && i < requests.size(); ++i) {
    Row& row = m_rows[requests[i].lVLID];
    row.currentDevice = answers[i].lSrcDevID;
    row.currentLevel = answers[i].lSrcVLID;
    row.status = answers[i].eDstStatus;
    if (row.currentDevice > 0) m_statusLocks[{row.currentDevice, row.currentLevel}] = LockEntry{};
  }
}

void CTallyStatus::UpdateNotifyRegistration() {
  // A set, since several rows usually ask for the same pair: eight levels of one destination still
  // give one lock and one crosspoint entry for it.
  std::set<lx::kc5300::DevNotifyLink::Pair> wanted;
  for (const auto& [level, row] : m_rows) {
    if (row.destinationHas) {
      wanted.insert({m_destination, dncLxDstLPR});
      wanted.insert({m_destination, dncLxXPT});
    }
    if (row.presetDevice > 0 && row.presetLevel != -1) wanted.insert({row.presetDevice, dncLxSrcLPR});
    if (row.currentDevice > 0 && row.currentLevel != -1) wanted.insert({row.currentDevice, dncLxSrcLPR});
  }
  m_notify.Update(wanted);
}

void CTallyStatus::OnModelChanged(LxControlModelEventEnum event) {
  if (!IsCreated()) return;
  switch (event) {
    case cmcLxSrcDeviceChangedEvent: OnSourceChanged(); break;
    case cmcLxDstDeviceChangedEvent: OnDestinationChanged(); break;
    case cmcLxDevicePresetChangedEvent:
      LoadPresets();
      UpdateNotifyRegistration();
      lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
      UpdateLockProtectButtons();
      ConfigureColumns(true, true, true);
      break;
    case cmcLxTakeEvent:
      // The take only arms the rows the destination has. The source shown as routed changes when
      // the routers report the crosspoint.
      for (auto& [level, row] : m_rows) row.takePending = row.destinationHas;
      break;
    case cmcLxDatabaseChanged:
    case cmcLxMnemonicsChanged:
      OnSourceChanged();
      OnDestinationChanged();
      break;
    default: break;
  }
}

// ---- notifications ----

bool CTallyStatus::ApplyCrosspointNotify(const LxDevNotifyData& record, bool& changed) {
  // Reports for another destination, or for a level without a row, change nothing and complete
  // nothing.
  if (record.lDstDevID != m_destination) return false;
  const auto found = m_rows.find(record.lDstVLID);
  if (found == m_rows.end()) return false;
  Row& row = found->second;
  // A source can be reported under another device or level that is the same physical port. Such a
  // report leaves the row as it is, unless it names exactly the preset being taken, or the current
  // device on the destination's own level.
  const bool samePort = CPresetMapper::IsSamePhysicalPort(record.lSrcDevID, record.lSrcVLID, ddLxSource,
                                                          row.currentDevice, row.currentLevel);
  const bool pendingPreset =
      row.takePending && record.lSrcDevID == row.presetDevice && record.lSrcVLID == row.presetLevel;
  const bool sameLevelSameDevice = record.lDstVLID == record.lSrcVLID && record.lSrcDevID == row.currentDevice;
  if (!samePort || pendingPreset || sameLevelSameDevice) {
    m_statusLocks.erase({row.currentDevice, row.currentLevel});
    row.currentDevice = record.lSrcDevID;
    row.currentLevel = record.lSrcVLID;
    row.status = record.eDstStatus;
    m_statusLocks[{row.currentDevice, row.currentLevel}] = {record.oLPR.eState, record.oLPR.lUserID};
    changed = true;
  }
  if (!row.takePending) return false;
  // The take stays pending until the routed source equals the preset. With preset (12, 1), a
  // report that leaves (7, 1) routed keeps it pending, while a free-source status ends it whatever
  // the source.
  if ((row.presetDevice != row.currentDevice || row.presetLevel != row.currentLevel) &&
      record.eDstStatus != sLxFreeSrc) {
    return false;
  }
  row.takePending = false;
  // With Save Presets down the preset and its mapping outlive the take; otherwise just the
  // completed level is cleared, as other levels may still be pending.
  if (!m_savePresets) {
    m_model->ClearDestinationLevels(m_destination, {record.lDstVLID});
    m_model->ClearMappingForLevel(record.lDstVLID);
  }
  return true;
}

void CTallyStatus::OnDevNotify(const std::vector<LxDevNotifyData>& records) {
  if (!IsCreated()) return;
  LockChanges locks;
  bool crosspoints = false, completed = false;
  for (const LxDevNotifyData& record : records) {
    // Lock records are consumed by the base class; of the rest only crosspoint records go on.
    if (ApplyLockNotify(record, locks) || record.oNotifyRequest.eCriteria != dncLxXPT) continue;
    bool changed = false;
    // The compound assignment always evaluates its right side, so every record is applied even
    // after one has completed a take. A short-circuiting or would skip the rest of the batch.
    completed |= ApplyCrosspointNotify(record, changed);
    crosspoints = true;
  }
  // Done once after the whole batch, so a take over several levels reloads the presets a single
  // time.
  if (completed) {
    if (m_hold) {
      m_freshSelection = false;
    } else {
      m_model->EnableAllLevels(m_destination, 1);
      m_freshSelection = true;
    }
    if (!m_savePresets) {
      LoadPresets();
      // The preset lock table has a key for each preset with a real device, so empty means that
      // none is left and the source selection can be dropped.
      if (m_presetLocks.empty()) m_model->SetSourceDeviceID(-1);
    }
  }
  ConfigureColumns(locks.presetSources || completed, crosspoints || locks.statusSources,
                   locks.destinations || completed);
  if (locks.Any() || crosspoints) UpdateLockProtectButtons();
  // New routed sources need their own lock notifications, so the registration follows the rows.
  if (crosspoints) UpdateNotifyRegistration();
}

// ---- column texts ----

bool CTallyStatus::LevelEnabled(std::int32_t level) const {
  // The status starts at 0, so a level for which no answer is written counts as disabled.
  std::vector<tagENABLEINFO> enable{{level, 0}};
  m_model->GetLevelEnableStatus(m_destination, &enable);
  return enable[0].lEnableStatus != 0;
}

// Goes from button index to virtual level to row. The level is left untouched when the index has
// no button, which is why callers start it at -1.
CTallyStatus::Row* CTallyStatus::RowAt(int index, std::int32_t* level) {
  const auto button = m_levelOfButton.find(index);
  if (button == m_levelOfButton.end()) return nullptr;
  if (level != nullptr) *level = button->second;
  const auto row = m_rows.find(button->second);
  return row == m_rows.end() ? nullptr : &row->second;
}

void CTallyStatus::PresetInfo(int index, VirtualButtonInfo& button, std::string& text) {
  button.mFlags = VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled;
  std::int32_t level = -1;
  const Row* row = RowAt(index, &level);
  if (row == nullptr) return;
  if (!row->destinationHas) {
    button.mLabel = "------";
    return;
  }
  // A positive device is a real source, 0 is a preset to free the destination, and -1 is no
  // preset, which leaves the label empty.
  std::string name = row->presetDevice > 0    ? NameOnLevel(row->presetDevice, row->presetLevel)
                     : row->presetDevice == 0 ? "FREE"
                                              : "";
  const std::string levelPart = LevelName(row->presetLevel);
  // True for a source level mapped to another one: level 2 preset in the row of level 1 adds the
  // switch sentence and puts the source level's name on the label's second line.
  const bool differs = row->presetLevel != -1 && row->presetLevel != level;
  if (differs) {
    text += lx::kc5300::SwitchSentence(levelPart, name, LevelName(level), DeviceName(m_destination), true,
                                       row->presetRequiresTieline);
  }
  std::string marker;
  // The sentences are added before AppendMarker runs, since its plus sign depends on the text.
  // That text is shared by all rows of one GetButtonInfo call.
  if (const auto entry = m_presetLocks.find({row->presetDevice, row->presetLevel}); entry != m_presetLocks.end()) {
    marker = LockMarker(entry->second.state);
    text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, levelPart, name);
  }
  if (row->presetDevice > 0) {
    if (differs && !levelPart.empty()) name += "\n" + levelPart;
    lx::kc5300::AppendMarker(name, marker, text, differs);
  }
  button.mLabel = name;
}

void CTallyStatus::StatusInfo(int index, VirtualButtonInfo& button, std::string& text) {
  button.mFlags = VirtualButtonInfo::kInUse;
  std::int32_t level = -1;
  if (m_levelOfButton.contains(index)) button.mFlags |= VirtualButtonInfo::kEnabled;
  const Row* row = RowAt(index, &level);
  if (row == nullptr) return;
  if (!row->destinationHas) {
    button.mLabel = "------";
    return;
  }
  const std::int32_t source = row->currentDevice;
  // No source, or one the configuration does not report as visible, shows as asterisks, so the
  // name stays hidden in the sentences built from it too.
  std::string name = source <= 0 || m_config->IsVisibleSource(source) != S_OK
                         ? "********"
                         : NameOnLevel(source, row->currentLevel);
  const bool differs = row->currentLevel > 0 && row->currentLevel != level;
  // Falls back to the row's own level, so that the port status sentence below still has a level to
  // name.
  const std::string levelPart = differs ? LevelName(row->currentLevel) : LevelName(level);
  const std::string destination = DeviceName(m_destination);
  if (differs) text += lx::kc5300::SwitchSentence(levelPart, name, LevelName(level), destination, false, false);
  std::string marker;
  if (const auto entry = m_statusLocks.find({source, row->currentLevel}); entry != m_statusLocks.end()) {
    marker = LockMarker(entry->second.state);
    text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, LevelName(row->currentLevel), name);
  }
  const bool hasStatus = row->status != sLxSuccess;
  if (hasStatus && !levelPart.empty() && !name.empty()) {
    text += lx::kc5300::FormatPortStatusText(row->status, levelPart, destination);
    if (!text.empty()) text += "\n";
  }
  std::string suffix;
  // Must follow the sentences: it may replace the name by a word such as Offline, which would
  // otherwise appear in them as the source's name.
  lx::kc5300::ApplyStatusWords(row->status, source > 0 && differs, levelPart, name, &suffix);
  // Without a source only the status word remains; marker and arrow describe a source.
  if (source > 0) {
    lx::kc5300::AppendMarker(name, marker, text, (hasStatus || differs) && !text.empty());
    name += suffix;
  }
  button.mLabel = name;
}

void CTallyStatus::LevelInfo(int index, VirtualButtonInfo& button, std::string& text) {
  button.mFlags = VirtualButtonInfo::kInUse;
  std::int32_t level = -1;
  const Row* row = RowAt(index, &level);
  if (!m_levelOfButton.contains(index)) return;
  // In level map mode no button shows as selected, and levels the destination lacks become enabled
  // as well.
  if (LevelEnabled(level) && !m_levelMapMode) button.mFlags |= VirtualButtonInfo::kSelected;
  if (row != nullptr && (row->destinationHas || m_levelMapMode)) button.mFlags |= VirtualButtonInfo::kEnabled;
  std::string name = LevelName(level);
  if (const auto entry = m_destinationLocks.find({m_destination, level}); entry != m_destinationLocks.end()) {
    const std::string marker = LockMarker(entry->second.state);
    text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, name, DeviceName(m_destination));
    // Appended here directly, because this column has no plus sign for rows without a marker.
    if (!marker.empty() && !name.empty()) {
      name += marker;
      if (!text.empty()) name += "+";
    }
  }
  button.mLabel = name;
}

void CTallyStatus::GetButtonInfo(int panelId, int first, int, std::vector<VirtualButtonInfo>& info) {
  if (!IsCreated()) return;
  std::string text;
  // The number of entries handed in sets the range; the first index maps entry 0 to its button.
  for (std::size_t i = 0; i < info.size(); ++i) {
    info[i].mUpColor = lx::kc5300::ButtonFaceColor();
    info[i].mDownColor = lx::kc5300::ButtonHighlightColor();
    const int index = first + static_cast<int>(i);
    if (panelId == kPresetPanelID) {
      PresetInfo(index, info[i], text);
    } else if (panelId == kStatusPanelID) {
      StatusInfo(index, info[i], text);
    } else {
      LevelInfo(index, info[i], text);
    }
  }
  // One message per call carries the sentences of all rows asked for, typed by column, and it is
  // sent even when the text is empty. An ID other than the first two counts as the level column.
  Broadcast(text, panelId == kPresetPanelID   ? cmmtLxPresetMsg
                  : panelId == kStatusPanelID ? cmmtLxTallyMsg
                                              : cmmtLxLevelMsg);
}

void CTallyStatus::Broadcast(const std::string& text, LxControlModelMsgType type) {
  m_model->BroadcastMessage(text, type);
}

void CTallyStatus::ButtonPressed(int panelId, int index, int state) {
  // Presses in the preset and status columns have no effect.
  if (panelId == kLevelsPanelID) OnLevelButtonPressed(index, state);
}

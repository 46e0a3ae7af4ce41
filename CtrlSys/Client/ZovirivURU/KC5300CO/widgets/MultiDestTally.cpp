/*
 * Shows each slot in three columns: its preset source, the source now connected and the
 * destination itself. m_slots maps a slot to a device ID and m_destinations maps that ID to its
 * levels, each with a preset and a current source, so slots with the same device share one record.
 * Loading fills these maps, notifications change them, and GetButtonInfo turns them into labels,
 * flags and a message for the model. The lock maps are keyed by device and level taken from those
 * records, so Create loads presets and tally before it queries locks.
 */
#include "MultiDestTally.h"

#include <algorithm>
#include <set>

#include "ControlLook.h"
#include "StatusTexts.h"

using lx::kc5300::LockEntry;
using lx::kc5300::LockMarker;

namespace {

constexpr int kDestinationsBox = 127;

// The right and bottom edges are exclusive here: 0 to 56 gives a width of 56, while QRect::right()
// would report 55.
QRect Edges(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

}  // namespace

CMultiDestTally::CMultiDestTally(QWidget* parent)
    : CTallyControl(parent, {174, 300}) {}

// -1 stands for both an empty slot and an index without a slot.
std::int32_t CMultiDestTally::SlotDevice(int slot) const {
  const auto found = m_slots.find(slot);
  return found == m_slots.end() ? -1 : found->second.device;
}

// ---- lifetime, layout and loading ----

void CMultiDestTally::Create() {
  // The user ID comes first because AddDestination stores it in the lock entries, and the columns
  // precede LoadMultiDestConfig, which sets their button counts. The registration comes last: it
  // is worked out from the destinations, presets and current sources loaded before it.
  m_localDb->GetUserID(&m_userId);
  CreateColumns("Destinations", kDestinationsBox, kDestinationsPanelID, {75, 40}, false);
  Layout();
  LoadMultiDestConfig();
  ApplyTallyConfiguration();
  m_model->GetDestinationDeviceID(&m_lastDestination);
  LoadPresets();
  LoadTally();
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_presetLocks);
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxSource, m_statusLocks);
  lx::kc5300::QueryLockProtect(*m_model.Model(), ddLxDestination, m_destinationLocks);
  UpdateNotifyRegistration();
}

void CMultiDestTally::Refresh() {
  m_localDb->GetUserID(&m_userId);
  // ButtonPressed and DestinationInfo work from this copy of the mode, so it has to be read before
  // the columns are drawn again.
  m_model->GetDeviceSelectionMode(&m_selectionMode);
  ConfigureColumns(true, true, true);
  UpdatePageButtons();
  UpdateLockButtons();
}

void CMultiDestTally::Layout() {
  const int L = 0, T = 0, R = width(), B = height(), W = (R - L - 6) / 3;
  PlaceColumns(Edges(L, T, L + W, T + 393), 336);
  // Two rows of 30 pixels with 3 between them, counted from the bottom: at a height of 300 they
  // span 237 to 267 and 270 to 300.
  m_commands[kClearPresets]->setGeometry(Edges(L + 5, B - 63, L + 5 + kClearPresetsWidth, B - 33));
  m_commands[kSavePresets]->setGeometry(Edges(R - 90, B - 30, R - 5, B));
  m_commands[kHold]->setGeometry(Edges(R - 90, B - 63, R - 5, B - 33));
}

// A device is shown at most once per page of eight slots: a repeated entry leaves its slot empty.
void CMultiDestTally::LoadMultiDestConfig() {
  m_slots.clear();
  m_destinations.clear();
  std::vector<MultiDestInfo> entries;
  std::int32_t limit = 0, status = 0;
  m_config->GetMultiDestConfiguration(&entries, &limit, &status);
  // Slots exist for 0 to limit - 1, empty and modifiable; an entry with a higher display index
  // finds none to fill.
  for (int i = 0; i < limit; ++i) m_slots[i] = Slot{.device = -1, .modifiable = true, .slotSelected = false};
  std::set<std::int32_t> onPage;
  int page = 0;
  for (const MultiDestInfo& entry : entries) {
    // onPage covers one run of entries of the same page, so the check needs entries grouped by
    // page: indexes 1, 9, 2 would clear it at 9 and again at 2.
    if (entry.mDisplayIndex / kSlotsPerPage != page) {
      page = entry.mDisplayIndex / kSlotsPerPage;
      onPage.clear();
    }
    if (!onPage.insert(entry.mDeviceID).second) continue;
    if (entry.mDeviceID > 0) AddDestination(entry.mDeviceID);
    if (const auto slot = m_slots.find(entry.mDisplayIndex); slot != m_slots.end()) {
      slot->second.device = entry.mDeviceID;
      slot->second.modifiable = entry.mModifiable != 0;
    }
  }
  if (!entries.empty()) {
    LoadTally();
    UpdateNotifyRegistration();
  }
  SetButtonCounts();
  UpdatePageButtons();
}

void CMultiDestTally::AddDestination(std::int32_t device) {
  const auto [entry, added] = m_destinations.try_emplace(device);
  // A device already known from another page keeps its record, with its levels and selection.
  if (!added) return;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  // On failure the destination stays in the map without levels, and its preset and status buttons
  // then show "------".
  if (FAILED(m_localDb->GetDeviceLevels(device, 2, &count, &levels))) return;
  std::int32_t lowest = 0;
  for (const tagLEVELINFO& level : levels) {
    m_destinationLocks.try_emplace({device, level.fLevelID}, LockEntry{lprLxRelease, m_userId});
    entry->second.levels[level.fLevelID] = LevelRecord{};
    // The level with the lowest selection index becomes primary, the first one on a tie: level 3
    // with index 2, then 5 with 0, then 7 with 1 leaves 5.
    if (entry->second.primaryLevel == -1 || level.fSelectionIndex < lowest) {
      entry->second.primaryLevel = level.fLevelID;
      lowest = level.fSelectionIndex;
    }
  }
}

void CMultiDestTally::SetButtonCounts() {
  const int count = static_cast<int>(m_slots.size());
  for (CLxButtonPanel* panel : {m_presetPanel, m_statusPanel, m_panel}) panel->SetNumberOfVirtualButtons(count);
  // Presses on these two columns are ignored by ButtonPressed, so they are drawn flat.
  m_presetPanel->SetButtonStyle(CLxButtonPanel::kFlatStyle);
  m_statusPanel->SetButtonStyle(CLxButtonPanel::kFlatStyle);
}

void CMultiDestTally::LoadPresets() {
  m_presetLocks.clear();
  for (auto& [device, destination] : m_destinations) {
    std::vector<tagPRESETINFO3> presets;
    for (auto& [level, record] : destination.levels) {
      // Reset before the query, so a failed query or a level without an answer reads as no preset.
      record.presetDevice = record.presetLevel = -1;
      record.presetRequiresTieline = false;
      presets.push_back({level, -1, -1, 0, -1});
    }
    if (FAILED(m_model->GetDestinationPresets(device, &presets))) continue;
    for (const tagPRESETINFO3& preset : presets) {
      // -1 means no preset; 0 passes and is later shown as "FREE".
      if (preset.lPresetDeviceID == -1) continue;
      LevelRecord& record = destination.levels[preset.lLevelID];
      record.presetDevice = preset.lPresetDeviceID;
      record.presetLevel = preset.lPresetLevelID;
      record.presetRequiresTieline = preset.lPresetRequiresTL != 0;
      m_presetLocks.try_emplace({preset.lPresetDeviceID, preset.lPresetLevelID});
    }
  }
}

void CMultiDestTally::LoadTally() {
  m_statusLocks.clear();
  if (m_destinations.empty()) return;
  std::vector<LxDevIDAndVLID> requests;
  // records[i] is the record that requests[i] asks about, which is how an answer finds its level.
  // The pointers stay valid because std::map does not move its nodes, provided nothing erases them
  // during the call.
  std::vector<LevelRecord*> records;
  for (auto& [device, destination] : m_destinations) {
    for (auto& [level, record] : destination.levels) {
      requests.push_back({device, level});
      record.currentDevice = record.currentLevel = -1;
      record.status = sLxNotInitialized;
      records.push_back(&record);
    }
  }
  std::vector<LxDevDstXPTInfo> answers;
  // Starts as failed, so a call that leaves it untouched does not pass the test below.
  LxStatus status = sLxFailed;
  if (FAILED(m_model->GetDeviceTally(requests, &answers, &status))) return;
  if (status != sLxSuccess && status != sLxPartialSuccess) return;
  for (std::size_t i = 0; i < answers.size() && i < records.size(); ++i) {
    records[i]->currentDevice = answers[i].lSrcDevID;
    records[i]->currentLevel = answers[i].lSrcVLID;
    records[i]->status = answers[i].eDstStatus;
    if (answers[i].lSrcDevID > 0) m_statusLocks.try_emplace({answers[i].lSrcDevID, answers[i].lSrcVLID});
  }
}

void CMultiDestTally::UpdateNotifyRegistration() {
  std::set<lx::kc5300::DevNotifyLink::Pair> needed;
  for (const auto& [device, destination] : m_destinations) {
    needed.insert({device, dncLxDstLPR});
    needed.insert({device, dncLxXPT});
    for (const auto& [level, record] : destination.levels) {
      // IDs 0 and -1 name no source to watch. The set merges repeats: one source on four levels is
      // a single pair.
      if (record.presetDevice > 0 && record.presetLevel != -1) needed.insert({record.presetDevice, dncLxSrcLPR});
      if (record.currentDevice > 0 && record.currentLevel != -1) needed.insert({record.currentDevice, dncLxSrcLPR});
    }
  }
  m_notify.Update(needed);
}

// ---- notifications ----

bool CMultiDestTally::OnCrosspointNotify(const LxDevNotifyData& record) {
  const auto destination = m_destinations.find(record.lDstDevID);
  if (destination == m_destinations.end()) return false;
  const auto level = destination->second.levels.find(record.lDstVLID);
  if (level == destination->second.levels.end()) return false;
  LevelRecord& entry = level->second;
  // The old key is read from entry, so the erase must precede the assignments.
  m_statusLocks.erase({entry.currentDevice, entry.currentLevel});
  entry.currentDevice = record.lSrcDevID;
  entry.currentLevel = record.lSrcVLID;
  entry.status = record.eDstStatus;
  // try_emplace leaves an existing entry alone, so a source already listed for another level keeps
  // the state it has there.
  m_statusLocks.try_emplace({record.lSrcDevID, record.lSrcVLID}, LockEntry{record.oLPR.eState, record.oLPR.lUserID});
  // True when the preset has arrived, as with preset device 12 on level 3 and a record from 12 on
  // 3, or when the status is sLxFreeSrc. OnDevNotify may then drop selections and presets.
  const bool reached = (entry.presetDevice == record.lSrcDevID && entry.presetLevel == record.lSrcVLID) ||
                       record.eDstStatus == sLxFreeSrc;
  if (!m_savePresets) m_model->ClearMappingForLevel(record.lDstVLID);
  return reached;
}

void CMultiDestTally::OnDevNotify(const std::vector<LxDevNotifyData>& records) {
  if (!IsCreated()) return;
  LockChanges locks;
  bool crosspoint = false, reached = false;
  for (const LxDevNotifyData& record : records) {
    if (ApplyLockNotify(record, locks) || record.oNotifyRequest.eCriteria != dncLxXPT) continue;
    // The |= makes the call for each crosspoint record even once reached is true; a
    // short-circuiting || would skip the updates it makes.
    reached |= OnCrosspointNotify(record);
    crosspoint = true;
  }
  // m_hold keeps the selections and m_savePresets keeps the presets: with just m_hold set the
  // presets go, with just m_savePresets set the selections go, and with both nothing is cleared.
  if (reached && (!m_hold || !m_savePresets)) {
    for (auto& [device, destination] : m_destinations) {
      if (!m_hold && destination.selected) {
        m_model->EnableAllLevels(device, 0);
        destination.selected = false;
      }
      if (!m_savePresets) m_model->ClearAllDestinationLevels(device);
    }
    if (!m_savePresets) LoadPresets();
  }
  ConfigureColumns(locks.presetSources || locks.statusSources || reached, crosspoint || locks.statusSources,
                   locks.destinations || reached);
  if (locks.Any()) UpdateLockButtons();
  // The current sources may have changed. reached implies crosspoint, so presets reloaded above
  // are covered as well.
  if (crosspoint) UpdateNotifyRegistration();
}

// ---- columns ----

const CMultiDestTally::Destination* CMultiDestTally::DestinationOfSlot(int index, std::int32_t* device) const {
  const auto slot = m_slots.find(index);
  if (slot == m_slots.end()) return nullptr;
  const auto destination = m_destinations.find(slot->second.device);
  if (destination == m_destinations.end()) return nullptr;
  if (device != nullptr) *device = destination->first;
  return &destination->second;
}

const CMultiDestTally::LevelRecord* CMultiDestTally::PrimaryRecord(const Destination& destination) const {
  const auto record = destination.levels.find(destination.primaryLevel);
  return record == destination.levels.end() ? nullptr : &record->second;
}

// The primary level's record of the slot's destination; none for a slot without one, and "------"
// on the button when the destination has no such level.
const CMultiDestTally::LevelRecord* CMultiDestTally::ShownRecord(int index, VirtualButtonInfo& button,
                                                                 std::int32_t* device,
                                                                 const Destination** destination) const {
  *destination = DestinationOfSlot(index, device);
  if (*destination == nullptr) return nullptr;
  const LevelRecord* record = PrimaryRecord(**destination);
  if (record == nullptr) button.mLabel = "------";
  return record;
}

void CMultiDestTally::PresetInfo(int index, VirtualButtonInfo& button, std::string& text) {
  // Set before the early returns, so a slot without a destination still draws as a blank, enabled
  // button.
  button.mFlags = VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled;
  std::int32_t device = -1;
  const Destination* destination = nullptr;
  const LevelRecord* record = ShownRecord(index, button, &device, &destination);
  if (record == nullptr) return;
  if (record->presetDevice <= 0 || record->presetLevel <= 0) {
    button.mLabel = record->presetDevice == 0 ? "FREE" : "";
    return;
  }
  const std::int32_t primary = destination->primaryLevel;
  // The source is named here as on the destination's primary level, whereas StatusInfo names it on
  // the source's own current level.
  std::string label = NameOnLevel(record->presetDevice, primary);
  const std::string levelText = LevelName(record->presetLevel);
  const bool differs = record->presetLevel != primary;
  if (differs) {
    text += lx::kc5300::SwitchSentence(levelText, label, LevelName(primary), NameOnLevel(device, primary), true,
                                       record->presetRequiresTieline);
  }
  std::string marker;
  if (const auto entry = m_presetLocks.find({record->presetDevice, record->presetLevel});
      entry != m_presetLocks.end()) {
    marker = LockMarker(entry->second.state);
    text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, levelText, label);
  }
  // The level name becomes a second line, added after the sentences above have used the plain
  // name.
  if (differs && !levelText.empty()) label += "\n" + levelText;
  lx::kc5300::AppendMarker(label, marker, text, differs);
  button.mLabel = label;
}

void CMultiDestTally::StatusInfo(int index, VirtualButtonInfo& button, std::string& text) {
  button.mFlags = VirtualButtonInfo::kInUse | (m_slots.contains(index) ? VirtualButtonInfo::kEnabled : 0);
  std::int32_t device = -1;
  const Destination* destination = nullptr;
  const LevelRecord* record = ShownRecord(index, button, &device, &destination);
  if (record == nullptr) return;
  const std::int32_t primary = destination->primaryLevel, source = record->currentDevice;
  const bool valid = source >= 1 && record->currentLevel >= 1;
  std::string label = "********", levelText, marker;
  bool differs = false, statusNote = false;
  if (valid) {
    // Compared with S_OK because S_FALSE would also count as success. On another answer the stars
    // stand in for the name in the sentences below too.
    if (m_config->IsVisibleSource(source) == S_OK) label = NameOnLevel(source, record->currentLevel);
    differs = record->currentLevel != primary;
    levelText = LevelName(differs ? record->currentLevel : primary);
    const std::string destinationName = NameOnLevel(device, primary);
    if (differs) {
      text += lx::kc5300::SwitchSentence(levelText, label, LevelName(primary), destinationName, false, false);
    }
    if (const auto entry = m_statusLocks.find({source, record->currentLevel}); entry != m_statusLocks.end()) {
      marker = LockMarker(entry->second.state);
      text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, levelText, label);
    }
    if (record->status != sLxSuccess) {
      if (!levelText.empty() && !label.empty()) {
        text += lx::kc5300::FormatPortStatusText(record->status, levelText, destinationName) + "\n";
      }
      statusNote = true;
    }
  }
  lx::kc5300::ApplyStatusWords(record->status, valid && differs, levelText, label, nullptr);
  if (valid) lx::kc5300::AppendMarker(label, marker, text, (statusNote || differs) && !text.empty());
  button.mLabel = label;
}

void CMultiDestTally::DestinationInfo(int index, VirtualButtonInfo& button, std::string& text, int& selected) {
  button.mFlags = VirtualButtonInfo::kInUse;
  const auto slot = m_slots.find(index);
  if (slot == m_slots.end()) return;
  // In mode 2 a slot must be modifiable to take a press; in mode 1 it must hold a destination with
  // a name.
  if (m_selectionMode == 2 && slot->second.modifiable) button.mFlags |= VirtualButtonInfo::kEnabled;
  std::int32_t device = -1;
  bool isSelected = slot->second.slotSelected;
  if (const Destination* destination = DestinationOfSlot(index, &device)) {
    // Selection belongs to the device, so one shown on two pages is selected on both; a slot
    // without a destination uses its own flag.
    isSelected = destination->selected;
    const std::int32_t primary = destination->primaryLevel;
    std::string label = NameOnLevel(device, primary);
    if (m_selectionMode == 1 && !label.empty()) button.mFlags |= VirtualButtonInfo::kEnabled;
    if (PrimaryRecord(*destination) != nullptr) {
      const std::string levelText = LevelName(primary);
      if (const auto entry = m_destinationLocks.find({device, primary}); entry != m_destinationLocks.end()) {
        const std::string marker = LockMarker(entry->second.state);
        text += lx::kc5300::LockSentence(*m_localDb, entry->second, m_userId, levelText, label);
        if (!levelText.empty() && !marker.empty()) {
          label += marker;
          if (!text.empty()) label += "+";
        }
      }
    } else {
      label.clear();
    }
    button.mLabel = label;
  }
  if (isSelected) {
    button.mFlags |= VirtualButtonInfo::kSelected;
    // With several selected the last one drawn stays here, and GetButtonInfo resets it to -1
    // unless the count is one.
    m_selectedSlot = index;
    ++selected;
  }
}

void CMultiDestTally::GetButtonInfo(int panelId, int first, int, std::vector<VirtualButtonInfo>& info) {
  if (!IsCreated()) return;
  std::string text;
  int selected = 0;
  for (std::size_t i = 0; i < info.size(); ++i) {
    VirtualButtonInfo& button = info[i];
    button.mUpColor = lx::kc5300::ButtonFaceColor();
    button.mDownColor = lx::kc5300::ButtonHighlightColor();
    const int index = first + static_cast<int>(i);
    if (panelId == kPresetPanelID) {
      PresetInfo(index, button, text);
    } else if (panelId == kStatusPanelID) {
      StatusInfo(index, button, text);
    } else {
      DestinationInfo(index, button, text, selected);
    }
  }
  if (panelId == kPresetPanelID) {
    m_model->BroadcastMessage(text, cmmtLxPresetMsg);
  } else if (panelId == kStatusPanelID) {
    m_model->BroadcastMessage(text, cmmtLxTallyMsg);
  } else {
    m_model->BroadcastMessage(text, cmmtLxLevelMsg);
    if (selected != 1) m_selectedSlot = -1;
    std::int32_t mode = 0;
    m_model->GetDeviceSelectionMode(&mode);
    // In mode 2 exactly one selected slot among those shown enables device selection; none or two
    // disable it.
    if (mode == 2) m_model->BroadcastEvent(m_selectedSlot == -1 ? cmcLxDevSelectDisabled : cmcLxDevSelectEnabled);
  }
}

// state tells how the button was shown before the press, so a press on a selected one passes true
// to the calls below.
void CMultiDestTally::ButtonPressed(int panelId, int index, int state) {
  if (!IsCreated() || panelId != kDestinationsPanelID) return;
  if (m_selectionMode == 1) {
    SelectDestination(index, state != 0);
  } else {
    SelectSlot(index, state != 0);
  }
  UpdateLockButtons();
}

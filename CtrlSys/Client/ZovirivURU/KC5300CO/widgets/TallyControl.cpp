/*
 * Holds the shared parts of a three-column tally control: boxes, button panels, command buttons,
 * paging, lock state and name lookups. CreateColumns has to run before PlaceColumns and
 * ApplyTallyConfiguration, which look up the buttons it makes. A command click passes the access
 * check in OnCommandClicked before it reaches OnCommand. ApplyLockNotify updates the lock maps and
 * reports which columns are affected, and ConfigureColumns reconfigures the chosen ones.
 */
#include "TallyControl.h"

#include "ControlLook.h"

namespace {

constexpr int kPresetBox = 126, kStatusBox = 124;

}  // namespace

CTallyControl::CTallyControl(QWidget* parent, QSize dialogUnits)
    : CPanelControl(parent, dialogUnits, Needs::AllFour),
      m_presetPanel(new CLxButtonPanel(this)),
      m_statusPanel(new CLxButtonPanel(this)) {}

void CTallyControl::CreateColumns(const char* thirdTitle, int thirdBoxId, int thirdPanelId, QSize buttonSize,
                                  bool levelMap) {
  m_thirdBoxId = thirdBoxId;
  const std::pair<int, const char*> boxes[] = {
      {kPresetBox, "Source Preset"}, {kStatusBox, "Source Status"}, {thirdBoxId, thirdTitle}};
  for (const auto& [id, title] : boxes) {
    auto* box = new QGroupBox(title, this);
    box->setFont(lx::kc5300::ControlFont());
    box->show();
    m_boxes[id] = box;
  }
  // The corners stay at the origin here; PlaceColumns moves the arrows.
  CreatePageButtons(kPageUpID, {}, kPageDownID, {});
  for (auto [panel, id] : {std::pair{m_statusPanel, kStatusPanelID}, std::pair{m_presetPanel, kPresetPanelID},
                           std::pair{m_panel, thirdPanelId}}) {
    SetUpButtonPanel(*panel, id, buttonSize, {2, 2});
    if (panel != m_panel) panel->SetFontWeight(600);
    // The panels were made in the constructors, before the group boxes, so without this the boxes
    // would lie over them and take their clicks.
    panel->raise();
    panel->show();
  }
  using C = ILxAppConfig5Info;
  std::vector<lx::kc5300::TallyCommands::Command> commands = {
      {kPresetRelease, "Preset Rel.", &C::GetPresetReleaseButtonExists},
      {kSrcLock, "Lock", &C::GetSrcLockButtonExists},
      {kSrcProtect, "Prot.", &C::GetSrcProtectButtonExists},
      {kDstLock, "Lock", &C::GetDstLockButtonExists},
      {kDstProtect, "Prot.", &C::GetDstProtectButtonExists},
      {kHold, "Hold", &C::GetHoldButtonExists},
      {kSavePresets, "Save Presets", &C::GetSavePresetsButtonExists},
      {kClearPresets, "Clear All Presets", &C::GetClearPresetsButtonExists}};
  if (levelMap) commands.push_back({kLevelMap, "Level Map", &C::GetLevelMapButtonExists});
  m_commands.Create(this, commands, [this](int id) { OnCommandClicked(static_cast<Command>(id)); });
}

void CTallyControl::PlaceColumns(QRect box, int panelHeight) {
  std::vector<QRect> panels;
  for (int id : {kPresetBox, kStatusBox, m_thirdBoxId}) {
    m_boxes[id]->setGeometry(box);
    // The panel leaves 5 pixels at each side and 15 at the top: a box 100 wide at 0 gives a panel
    // at 5, 90 wide, and the next box starts at 103.
    panels.push_back(QRect(box.left() + 5, box.top() + 15, box.width() - 10, panelHeight));
    box.translate(box.width() + 3, 0);
  }
  m_presetPanel->setGeometry(panels[0]);
  m_statusPanel->setGeometry(panels[1]);
  m_panel->setGeometry(panels[2]);
  const int rowTop = panels[0].top() + panelHeight + 5;
  m_commands[kPresetRelease]->setGeometry(panels[0].left() + (panels[0].width() - 75) / 2, rowTop, 75, 32);
  auto pair = [rowTop](const QRect& panel, QPushButton* lock, QPushButton* protect) {
    // 78 is two buttons of 38 and a gap of 2; in a panel 90 wide the pair starts 6 pixels in.
    const int left = panel.left() + (panel.width() - 78) / 2;
    lock->setGeometry(left, rowTop, 38, 32);
    protect->setGeometry(left + 40, rowTop, 38, 32);
  };
  pair(panels[1], m_commands[kSrcLock], m_commands[kSrcProtect]);
  pair(panels[2], m_commands[kDstLock], m_commands[kDstProtect]);
  // The loop moved the box only sideways, so its top and height still hold. Below, 68 is two 32
  // pixel arrows 4 apart: at a control width of 300 they start at 116 and 152.
  const int boxBottom = box.top() + box.height();
  const int pageLeft = (width() - 68) / 2, pageTop = boxBottom + (height() - boxBottom - 32) / 2;
  m_pageUp->move(pageLeft, pageTop);
  m_pageDown->move(pageLeft + 36, pageTop);
}

void CTallyControl::ApplyTallyConfiguration() {
  m_config->GetReleaseMode(&m_releaseMode);
  m_commands.ApplyAccess(*m_config.Get());
  m_hold = m_config->HoldPresets() == S_OK;
  m_savePresets = m_config->SavePresets() == S_OK;
  // setChecked does not emit clicked, so setting the looks here does not run the commands.
  m_commands[kHold]->setChecked(m_hold);
  m_commands[kSavePresets]->setChecked(m_savePresets);
}

void CTallyControl::resizeEvent(QResizeEvent*) {
  // Before creation the boxes and command buttons that a layout needs do not exist. A resize
  // during Create is skipped too, because IsCreated() is still false then.
  if (IsCreated()) Layout();
}

void CTallyControl::Page(bool up) {
  // The three columns are paged together; UpdatePageButtons then reads the scroll state of
  // m_panel, the third column, alone.
  for (CLxButtonPanel* panel : {m_presetPanel, m_statusPanel, m_panel}) {
    if (up) {
      panel->PageListUp();
    } else {
      panel->PageListDown();
    }
  }
}

void CTallyControl::ConfigureColumns(bool presets, bool status, bool third) {
  if (status) m_statusPanel->ConfigureButtons();
  if (third) m_panel->ConfigureButtons();
  if (presets) m_presetPanel->ConfigureButtons();
}

// Every click first clears a shown take failure. The workstation's access rights hold for the
// action too, not only for the button's look.
void CTallyControl::OnCommandClicked(Command id) {
  m_model->BroadcastMessage("", cmmtLxTakeFailedMsg);
  if (!m_commands.Allowed(id)) {
    // The click has already toggled the button, so it is put back up.
    m_commands[id]->setChecked(false);
    return;
  }
  OnCommand(id);
}

// Returns true for a source or destination lock record and false for other criteria. Entries
// already in the maps are updated and none is added. Flags in changes are raised but not cleared,
// so one object can collect the result of several records.
bool CTallyControl::ApplyLockNotify(const LxDevNotifyData& record, LockChanges& changes) {
  const lx::kc5300::LockEntry state{record.oLPR.eState, record.oLPR.lUserID};
  switch (record.oNotifyRequest.eCriteria) {
    case dncLxSrcLPR:
      if (auto entry = m_presetLocks.find({record.lSrcDevID, record.lSrcVLID}); entry != m_presetLocks.end()) {
        entry->second = state;
        changes.presetSources = true;
      }
      // The same source can stand in both columns, so this lookup runs whatever the first one
      // found.
      if (auto entry = m_statusLocks.find({record.lSrcDevID, record.lSrcVLID}); entry != m_statusLocks.end()) {
        entry->second = state;
        changes.statusSources = true;
      }
      return true;
    case dncLxDstLPR:
      if (auto entry = m_destinationLocks.find({record.lDstDevID, record.lDstVLID});
          entry != m_destinationLocks.end()) {
        entry->second = state;
      }
      changes.destinations = true;
      return true;
    default: return false;
  }
}

void CTallyControl::SendLockProtect(const std::vector<LxLPRSetData>& requests) {
  if (!IsCreated() || requests.empty()) return;
  std::vector<LxStatus> statuses(requests.size(), sLxFailed);
  LxStatus status = sLxFailed;
  m_model->SetLockProtect(requests, &statuses, &status);
}

std::string CTallyControl::LevelName(std::int32_t level) const {
  // The result code is not looked at: a lookup that writes nothing leaves the empty string. Level
  // -1 skips the database.
  std::string name;
  if (level != -1) m_localDb->GetLevelName(level, &name);
  return name;
}

std::string CTallyControl::DeviceName(std::int32_t device) const {
  std::string name;
  m_localDb->GetDeviceName(device, &name);
  return name;
}

std::string CTallyControl::NameOnLevel(std::int32_t device, std::int32_t level) const {
  std::string name;
  m_localDb->GetDeviceNameForLevel(device, level, &name);
  return name;
}

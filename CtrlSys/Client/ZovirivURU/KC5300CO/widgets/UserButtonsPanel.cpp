/*
 * Keeps the configured user buttons in a map by button index, draws them as the panel's virtual
 * buttons and carries out their functions on the model. ConfigurationChanged rebuilds the map,
 * which both panel callbacks then read. The panel counts positions from 0 and the map from 1, so
 * the callbacks add 1 before each lookup.
 */
#include "UserButtonsPanel.h"

#include "ControlLook.h"

using BitmapButton::kArrowSize;

CUserButtonsPanel::CUserButtonsPanel(QWidget* parent) : CSidePanel(parent, {189, 297}) {}

void CUserButtonsPanel::ConfigurationChanged() {
  m_config->GetDefaultDstDeviceID(&m_defaultDestination);
  // Cleared before the query, so a failed one leaves the panel without buttons instead of with old
  // ones.
  m_buttons.clear();
  std::vector<UserButtonInfo> buttons;
  std::int32_t status = 0;
  if (FAILED(m_config->GetUserButtonConfiguration(&buttons, &status))) return;
  for (const UserButtonInfo& button : buttons) m_buttons[button.mButtonIndex] = button;
}

void CUserButtonsPanel::Create() {
  // At a width of 189, left is 60 and the second arrow starts at 96.
  const int left = (width() - 68) / 2, top = height() - kArrowSize;
  CreatePageButtons(kPageUpID, {left, top}, kPageDownID, {left + 36, top});
  SetUpSideButtons();
  m_panel->setGeometry(0, 0, width(), height() - 36);
  m_panel->show();
  UpdatePageButtons();
}

std::string CUserButtonsPanel::Label(const UserButtonInfo& button) const {
  switch (button.mButtonFunction) {
    case ubfLxClear: return "Clear MDest";
    case ubfLxDefaultState: return "Default";
    case ubfLxFreeSource: return "Free Src";
    case ubfLxPreviousSource: return "Prev Src";
    case ubfLxQuickSource: {
      std::string name;
      m_localDb->GetDeviceName(button.mDeviceID, &name);
      return name;
    }
  }
  return {};
}

void CUserButtonsPanel::GetButtonInfo(int, int first, int, std::vector<VirtualButtonInfo>& info) {
  for (std::size_t i = 0; i < info.size(); ++i) {
    const auto button = m_buttons.find(first + static_cast<int>(i) + 1);
    // A gap in the configured indexes leaves the entry as the panel passed it in, without the
    // in-use flag.
    if (button == m_buttons.end()) continue;
    info[i].mFlags = VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled;
    info[i].mUpColor = lx::kc5300::ButtonFaceColor();
    info[i].mDownColor = lx::kc5300::ButtonHighlightColor();
    info[i].mLabel = Label(button->second);
  }
}

void CUserButtonsPanel::ButtonPressed(int, int index, int) {
  // Comes before the checks so that a press on a blank position does not stay selected either.
  m_panel->ClearSelection();
  const auto button = m_buttons.find(index + 1);
  if (!m_model || button == m_buttons.end()) return;
  switch (button->second.mButtonFunction) {
    case ubfLxClear: {
      std::int32_t modelMode = 0, selectionMode = 0;
      m_model->GetModelMode(&modelMode);
      m_model->GetDeviceSelectionMode(&selectionMode);
      if (modelMode == 2 && selectionMode == 2) m_model->SetDestinationDeviceID(-1);
      break;
    }
    case ubfLxDefaultState:
      m_model->ClearAllTakes();
      m_model->ClearLevelMap();
      m_model->SetDestinationDeviceID(m_defaultDestination);
      break;
    case ubfLxFreeSource: m_model->LoadFreeSources(); break;
    case ubfLxPreviousSource: m_model->LoadPreviousSources(); break;
    case ubfLxQuickSource: m_model->SetSourceDeviceID(button->second.mDeviceID); break;
  }
}

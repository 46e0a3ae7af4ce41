#include "LabelGraphicModel.h"

#include <mutex>

#include "PanelFields.h"

namespace lx::panel {

CLabelGraphicModel::CLabelGraphicModel(const LabelModelProfile& profile)
    : CGraphicXYMDPanel(profile.shape), m_profile(profile) {
  m_behaviourModel = profile.defaultBehaviour;
  FillStateTable();
}

CLabelGraphicModel::~CLabelGraphicModel() { FinalDestruct(); }

void CLabelGraphicModel::BindModelCells() {
  for (const LabelModelGap& gap : m_profile.gaps) {
    for (std::int32_t state : gap.states) {
      for (const char* tag : gap.tags) Bind({state}, tag, "", static_cast<Handler>(&CLabelGraphicModel::OnIgnored));
    }
  }
  for (const LabelModelCell& cell : m_profile.cells) {
    for (std::int32_t state : cell.states) {
      Bind({state}, cell.tag, cell.name, cell.handler, cell.actsWhenDark ? Lamp::kAnyLamp : Lamp::kLitOnly);
    }
  }
}

void CLabelGraphicModel::OnIgnored(LxPanelButton&) {}

void CLabelGraphicModel::OnClientSource(LxPanelButton& button) {
  if (button.params[0] == 0) return;
  TakeSourceAtOnce(button.params[0]);
  Redraw();
}

bool CLabelGraphicModel::ParseOwnLine(const std::string& keyword, std::istream& fields) {
  for (const std::string& masterKeyword : m_profile.masterKeywords) {
    if (keyword != masterKeyword) continue;
    std::int32_t master = 0;
    if (!(fields >> master) || master < 0) master = 0;  // an unreadable or negative ID names no master
    m_master.SetMasterId(master);
    return true;
  }
  if (keyword == "PANEL_BEHAVIOR_MODEL" && m_profile.clientBehaviour != 0) {
    const std::string mode = ReadTabField(fields);
    m_clientMode = mode == m_profile.clientModeName;
    if (*m_profile.unservedModeName != '\0' && mode == m_profile.unservedModeName) {
      Log(llmLxErrors, "PANEL_BEHAVIOR_MODEL " + mode + " is not served: the panel runs its XY and MD operation.");
    }
    m_behaviourModel = m_clientMode ? m_profile.clientBehaviour : m_profile.defaultBehaviour;
    if (m_clientMode) SetState(kClientState);
    return true;
  }
  return false;
}

void CLabelGraphicModel::EnterStartState() {
  CGraphicXYMDPanel::EnterStartState();
  if (!m_clientMode) return;
  SetState(kClientState);
  m_savedState = kClientState;
}

void CLabelGraphicModel::PassBtnPress(std::uint8_t button) {
  if (!IsClient()) {
    PressButton(button);
    return;
  }
  Log(llmLxVerboseDebug, "Entering PassBtnPress().");
  Log(llmLxDebug, "PassBtnPress() called for button index " + std::to_string(button) + ".");
  if (SuspendedByDownload()) return;
  // Not under this panel's lock: the master takes its own.
  if (!m_master.RelayPress(Params(), Traits().buttonCount, button)) {
    Log(llmLxErrors, "The master panel " + std::to_string(MasterPanelId()) + " is not running: the press is dropped.");
  }
}

HRESULT CLabelGraphicModel::PostPanelMessage(PanelUpdate update) {
  if (!IsClient() || update != PanelUpdate::kNotification) return CGraphicXYMDPanel::PostPanelMessage(update);
  bool suspended = false;
  {
    std::lock_guard guard(PanelLock());
    suspended = SuspendedByDownload();
  }
  if (suspended) return CGraphicXYMDPanel::PostPanelMessage(update);  // counts the post
  // Registered on every update, outside this panel's lock.
  if (m_master.Register(Params(), Traits().buttonCount)) return S_OK;
  // No master: the panel shows its own (dark) lamps for this update.
  std::lock_guard guard(PanelLock());
  m_drawOwnLamps = true;
  CGraphicXYMDPanel::Redraw();
  m_drawOwnLamps = false;
  return S_OK;
}

void CLabelGraphicModel::Redraw() {
  if (IsClient() && !m_drawOwnLamps) return;  // the master draws a client's buttons
  CGraphicXYMDPanel::Redraw();
}

void CLabelGraphicModel::ComputeLamps() {
  // A client's own lamps, and the client state's, are dark.
  if (IsClient() || State() == kClientState) {
    Buttons().ClearAllLamps();
    return;
  }
  CGraphicXYMDPanel::ComputeLamps();
}

HRESULT CLabelGraphicModel::SendIllumination() {
  if (IsClient()) return S_FALSE;  // the master sends a client's illumination
  return CGraphicXYMDPanel::SendIllumination();
}

}  // namespace lx::panel

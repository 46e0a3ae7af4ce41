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
  for (const LabelModelCell& cell : m_profile.cells) {
    for (std::int32_t state : cell.states) Bind({state}, cell.tag, cell.name, cell.handler);
  }
  if (m_profile.clientBehaviour != 0) {
    Bind({kExpansion}, "BSRC", "OnExpansionSource",
         static_cast<Handler>(&CLabelGraphicModel::OnExpansionSource));
  }
}

void CLabelGraphicModel::OnExpansionSource(LxPanelButton&) {}

bool CLabelGraphicModel::ParseOwnLine(const std::string& keyword, std::istream& fields) {
  for (const std::string& masterKeyword : m_profile.masterKeywords) {
    if (keyword != masterKeyword) continue;
    std::int32_t master = 0;
    if (!(fields >> master) || master < 0) master = 0;  // an unreadable or negative ID names no master
    m_master.SetMasterId(master);
    return true;
  }
  if (keyword == "PANEL_BEHAVIOR_MODEL" && m_profile.clientBehaviour != 0) {
    m_expansionMode = ReadTabField(fields) == "STACKING_EXPANSION_MODE";
    m_behaviourModel = m_expansionMode ? m_profile.clientBehaviour : m_profile.defaultBehaviour;
    if (m_expansionMode) SetState(kExpansion);
    return true;
  }
  return false;
}

void CLabelGraphicModel::EnterStartState() {
  if (!m_expansionMode) {
    CGraphicXYMDPanel::EnterStartState();
    return;
  }
  SetState(kExpansion);
  m_savedState = kExpansion;
  ReturnToPageOne();
}

void CLabelGraphicModel::PassBtnPress(std::uint8_t button) {
  if (!IsClient()) {
    PressButton(button);
    return;
  }
  Log(llmLxVerboseDebug, "Entering PassBtnPress().");
  Log(llmLxDebug, "PassBtnPress() called for button index " + std::to_string(button) + ".");
  if (DownloadSuspends()) return;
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
    suspended = DownloadSuspends();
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
  if (IsClient()) {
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

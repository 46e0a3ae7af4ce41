// The 4709's lamps, its route and salvo displays, its two time-outs and message 289.
#include "Lx4709.h"
#include "PanelCodes.h"
#include "XYRoutePanel.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {

namespace {

// Colour 1 for destination-side, take, lock and protect buttons, colour 2 for the others; the
// bright values mark the active choice.
constexpr std::int32_t kDim1 = 0x11;
constexpr std::int32_t kDim2 = 0x12;
constexpr std::int32_t kLit1 = 0x21;
constexpr std::int32_t kLit2 = 0x22;

struct TagLamp {
  std::int32_t tag;
  std::int32_t lamp;
};

void SetLamps(CButtonArray& buttons, std::initializer_list<TagLamp> lamps) {
  for (const TagLamp& entry : lamps) buttons.SetLampsByFunction(entry.tag, entry.lamp);
}

}  // namespace

void CLx4709::Redraw() {
  switch (State()) {
    case kXYSource:
      SetRouteLamps(true);
      break;
    case kXYDest:
      SetRouteLamps(false);
      break;
    case kSalvoList:
      SetSalvoLamps();
      break;
    case kLevelSelect:
      SetLevelSelectLamps();
      break;
    case kLocked:
      Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLit1);
      break;
    default:
      break;
  }
  if (RunTimeouts()) return;  // level selection was left, and that redrew the panel
  const std::int32_t shown = State() == kLocked ? m_returnState : State();
  if (shown == kXYSource || shown == kXYDest || shown == kLevelSelect) ShowRoute();
  if (shown == kSalvoList) ShowSalvo();
}

bool CLx4709::RunTimeouts() {
  const std::uint32_t now = GetTickCount();
  if (m_returnAllLevel && m_takeTime != 0 && now - m_takeTime > m_allLevelTimeoutMs) {
    m_takeTime = 0;
    ResetToAllLevels();
  }
  if (m_returnFromBreakaway && m_levelSelectTime != 0 && now - m_levelSelectTime > m_breakawayTimeoutMs) {
    LeaveLevelSelect();
    return true;
  }
  return false;
}

// Lamps ----------------------------------------------------------------------------------------

void CLx4709::SetRouteLamps(bool source) {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  if (source) buttons.SetLampsByFunction(ConfigTag("BANT"), m_aliasToggle ? kLit2 : kDim2);
  SetDestinationButtonLamps();
  if (source) {
    SetLamps(buttons, {{ConfigTag("BSMD"), kLit2}, {ConfigTag("BDMD"), kDim1}, {ConfigTag("BSDM"), kLit2}, {ConfigTag("BLVM"), kDim2}});
  } else {
    SetLamps(buttons, {{ConfigTag("BSMD"), kDim2}, {ConfigTag("BDMD"), kLit1}, {ConfigTag("BSDM"), kLit1}});
  }
  SetLamps(buttons, {{ConfigTag("BCLR"), kDim2}, {ConfigTag("BSVO"), kDim2}, {ConfigTag("B_DP"), kDim1}, {ConfigTag("B_DL"), kDim1}});
  // Set-up and the panel lock wait while a time-out runs.
  if (m_takeTime == 0 && m_levelSelectTime == 0) SetLamps(buttons, {{ConfigTag("BMNU"), kDim2}, {ConfigTag("BPLK"), kDim1}});
  if (!m_name.Scrolling()) m_name.SetKeyLamps(buttons, source, source ? kDim2 : kDim1);
  SetLamps(buttons, {{ConfigTag("BPSC"), kDim2}, {ConfigTag("B_FS"), kDim2}, {ConfigTag("BSRC"), kDim2}, {ConfigTag("BQSR"), kDim2}});
  SetSourceButtonLamps();
  lx::panel::SetTakeFlagLamps(buttons, m_takeFlags);
  const CSingleLevelRoute* current = CurrentSlotLevel();
  lx::panel::SetLevelButtonLamps(buttons, RouteBuilder()->XYRoute(), current ? current->Source().lDevID : -1);
  lx::panel::SetLockProtectLamps(buttons, ShownLevel(), RouteBuilder()->UserID());
  SetPageLamps(source ? kDim2 : kDim1);
  SetTakeLamp();
}

void CLx4709::SetDestinationButtonLamps() {
  Buttons().SetLampsByFunction(ConfigTag("BDST"), kDim1);
  const CSingleLevelRoute* level = CurrentSlotLevel();
  const std::vector<std::int32_t>* keys = Buttons().FindButtonsByFunction(ConfigTag("BDST"));
  if (!level || !keys) return;
  for (std::int32_t index : *keys) {
    LxPanelButton* key = Buttons().GetButton(index);
    if (key->params[0] == level->Destination().lDevID) key->lamp = kLit1;
  }
}

std::int32_t CLx4709::ShownCurrentSource() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (route.DestinationDevice() <= 0 || route.IsBreakaway() || route.GetSlotCount() <= 0) return -1;
  const CSingleLevelRoute* level = CurrentSlotLevel();
  return level ? level->Source().lDevID : -1;
}

void CLx4709::SetSourceButtonLamps() {
  if (RouteBuilder()->XYRoute().DestinationDevice() <= 0) return;
  const std::int32_t source = ShownCurrentSource();
  for (const std::int32_t tag : {ConfigTag("BSRC"), ConfigTag("BQSR")}) {
    const std::vector<std::int32_t>* keys = Buttons().FindButtonsByFunction(tag);
    if (!keys) continue;
    for (std::int32_t index : *keys) {
      LxPanelButton* key = Buttons().GetButton(index);
      if (key->params[0] == source) key->lamp = kLit2;
    }
  }
}

void CLx4709::SetPageLamps(std::int32_t value) {
  std::int32_t up = kLampOff;
  std::int32_t down = kLampOff;
  m_name.PageLamps(CCategoryNameEntry::DeviceType(State() == kXYSource), m_options.continuousScrolling, value, &up, &down);
  SetLamps(Buttons(), {{ConfigTag("BPUP"), up}, {ConfigTag("BPDN"), down}});
}

void CLx4709::SetTakeLamp() {
  CRouteBuilder& builder = *RouteBuilder();
  if (builder.XYRoute().CountTakeableLevels() > 0) {
    Buttons().SetLampsByFunction(ConfigTag("BTKE"), kDim1);
  } else if (builder.LastStatus() == sLxNeedsTieline || builder.LastStatus() == sLxDifferentLevels) {
    builder.SetShortError(sLxSuccess);
  }
}

void CLx4709::SetSalvoLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  const auto count = static_cast<std::int32_t>(m_options.salvos.size());
  SetLamps(buttons, {{ConfigTag("BSMD"), kDim2}, {ConfigTag("BDMD"), kDim1}, {ConfigTag("BSDM"), kDim2}, {ConfigTag("BCLR"), kDim2}, {ConfigTag("BSVO"), kLit2},
                     {ConfigTag("BPUP"), m_salvoNumber == count ? kLampOff : kDim2},
                     {ConfigTag("BPDN"), m_salvoNumber < 1 ? kLampOff : kDim2},
                     {ConfigTag("BTKE"), m_salvoNumber > 0 ? kDim1 : kLampOff}});
}

void CLx4709::SetLevelSelectLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  if (const std::vector<std::int32_t>* keys = buttons.FindButtonsByFunction(ConfigTag("BCTG"))) {
    for (std::int32_t index : *keys) {
      LxPanelButton* key = buttons.GetButton(index);
      if (key->params[0] > 0) key->lamp = kDim2;
    }
  }
  SetLamps(buttons, {{ConfigTag("BLVM"), kLit2}, {ConfigTag("BPUP"), kLit2}, {ConfigTag("BPDN"), kLit2}, {ConfigTag("BSMD"), kDim2}, {ConfigTag("BSDM"), kDim2},
                     {ConfigTag("BCLR"), kDim2}});
}

// Display --------------------------------------------------------------------------------------

void CLx4709::ShowRoute() {
  if (!Params().session || !m_display) return;
  const int asterisk = m_options.breakawayAsterisk && HasBreakawayMark(RouteBuilder()->XYRoute(), CurrentSlotLevel()) ? 1 : 0;
  m_name.NameLine(CMultiLineDisplay::kLineWidth, &m_nameLine);
  SendIfDue(m_display->ShowXYPreset(m_breakawayLevel, asterisk, m_levelText, m_nameLine));
}

void CLx4709::ShowSalvo() {
  if (Params().session && m_display) SendIfDue(ShowSalvoPage(*m_display, m_options.salvos, m_salvoNumber));
}

void CLx4709::SendIfDue(bool displayDue) {
  // Both tests run, so each resend rule takes its copy.
  const bool lampsDue = Buttons().LampsNeedSending();
  if (displayDue || lampsDue) SendDisplayAndLamps();
}

void CLx4709::SendDisplayAndLamps() {
  if (!m_display) return;
  SendLogged(kPanelOutput, m_display->MessagePayload(Buttons(), kButtons));
}

void CLx4709::ShowDownloadScreen() {
  if (!m_display) return;
  m_display->ShowDownload();
  Buttons().ClearAllLamps();
  SendDisplayAndLamps();
}

void CLx4709::ClearScreens() {
  if (m_display) m_display->Clear();
  Buttons().ClearAllLamps();
  if (State() == kSetupMenu) ShowSetupPage();
}

}  // namespace lx::panel

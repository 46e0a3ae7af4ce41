// The 4709's lamps, its route and salvo displays, its two time-outs and message 289.
#include "Lx4709.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"
#include "XYRoutePanel.h"

namespace lx::panel {

// The time-outs run first, so that the lamps and the display show what they left.
void CLx4709::Redraw() {
  if (RunTimeouts()) return;  // level selection was left, and that redrew the panel
  // DrawSetupPage replaces both the lamp pass and the display step below, so neither runs over a
  // set-up page.
  if (State() == kSetupMenu) {
    DrawSetupPage();
    return;
  }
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
      // Nothing is cleared in this state, so the other lamps must already be dark when the panel
      // locks; a lamp left lit would keep its button live.
      Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLit1);
      break;
    default:
      break;
  }
  // While locked, the display keeps following the mode the panel was locked from, so route changes
  // still show.
  const std::int32_t shown = State() == kLocked ? m_returnState : State();
  if (shown == kXYSource || shown == kXYDest || shown == kLevelSelect) ShowRoute();
  if (shown == kSalvoList) ShowSalvo();
}

// A start time of 0 means that time-out is not running. The unsigned subtraction stays right when
// the tick count wraps, and the limit itself is not yet past: with 1000 ms started at 100000,
// 101000 still waits and 101001 fires.
bool CLx4709::RunTimeouts() {
  const std::uint32_t now = GetTickCount();
  if (m_returnAllLevel && m_takeTime != 0 && now - m_takeTime > m_allLevelTimeoutMs) {
    // Zeroing the time also lets SetRouteLamps light set-up and the panel lock again in this same
    // redraw, which carries on after the reset.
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
    SetFunctionLamps(buttons, {{"BSMD", kLit2}, {"BDMD", kDim1}, {"BSDM", kLit2}, {"BLVM", kDim2}});
  } else {
    SetFunctionLamps(buttons, {{"BSMD", kDim2}, {"BDMD", kLit1}, {"BSDM", kLit1}});
  }
  SetFunctionLamps(buttons, {{"BCLR", kDim2}, {"BSVO", kDim2}, {"B_DP", kDim1}, {"B_DL", kDim1}});
  // Set-up and the panel lock wait while a time-out runs.
  if (m_takeTime == 0 && m_levelSelectTime == 0) SetFunctionLamps(buttons, {{"BMNU", kDim2}, {"BPLK", kDim1}});
  if (!m_name.Scrolling()) m_name.SetKeyLamps(buttons, source, source ? kDim2 : kDim1);
  SetFunctionLamps(buttons, {{"BPSC", kDim2}, {"B_FS", kDim2}, {"BSRC", kDim2}, {"BQSR", kDim2}});
  SetSourceButtonLamps();
  SetTakeFlagLamps(buttons, m_takeFlags);
  const CSingleLevelRoute* current = CurrentSlotLevel();
  // With no current slot level, -1 stands in for the source device.
  SetLevelButtonLamps(buttons, RouteBuilder()->XYRoute(), current ? current->Source().lDevID : -1);
  SetLockProtectLamps(buttons, ShownLevel(), RouteBuilder()->UserID());
  SetPageLamps(source ? kDim2 : kDim1);
  SetTakeLamp();
}

// Dims every destination key first, then brightens those of the current destination. For device
// 33, its key goes to 0x21 and the key for 34 stays at 0x11; with no current level all stay dim
// and can still be pressed.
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

// Gives one source for the whole destination, or -1 when there is none to show: no destination, no
// slots, or a breakaway, where levels may differ.
std::int32_t CLx4709::ShownCurrentSource() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (route.DestinationDevice() <= 0 || route.IsBreakaway() || route.GetSlotCount() <= 0) return -1;
  const CSingleLevelRoute* level = CurrentSlotLevel();
  return level ? level->Source().lDevID : -1;
}

// Must run after SetRouteLamps has dimmed the source keys, since it just brightens the matching
// ones; the dimming would otherwise overwrite them.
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
  // At a category's first device, page down stays off without continuous scrolling and gets the
  // passed value with it.
  m_name.PageLamps(CCategoryNameEntry::DeviceType(State() == kXYSource), m_options.continuousScrolling, value, &up,
                   &down);
  SetFunctionLamps(Buttons(), {{"BPUP", up}, {"BPDN", down}});
}

void CLx4709::SetTakeLamp() {
  CRouteBuilder& builder = *RouteBuilder();
  if (builder.XYRoute().CountTakeableLevels() > 0) {
    Buttons().SetLampsByFunction(ConfigTag("BTKE"), kDim1);
  } else {
    // A lamp pass thus also changes the route builder: once no level can be taken, the in-use
    // refusal is dropped.
    builder.ClearInUseRefusal();
  }
}

void CLx4709::SetSalvoLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  const auto count = static_cast<std::int32_t>(m_options.salvos.size());
  // Position 0 means no salvo chosen. With one salvo, 0 lights page up alone, and 1 lights page
  // down and take; an empty list leaves all three dark.
  SetFunctionLamps(buttons, {{"BSMD", kDim2},
                             {"BDMD", kDim1},
                             {"BSDM", kDim2},
                             {"BCLR", kDim2},
                             {"BSVO", kLit2},
                             {"BPUP", m_salvoNumber == count ? kLampOff : kDim2},
                             {"BPDN", m_salvoNumber < 1 ? kLampOff : kDim2},
                             {"BTKE", m_salvoNumber > 0 ? kDim1 : kLampOff}});
}

void CLx4709::SetLevelSelectLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  if (const std::vector<std::int32_t>* keys = buttons.FindButtonsByFunction(ConfigTag("BCTG"))) {
    for (std::int32_t index : *keys) {
      LxPanelButton* key = buttons.GetButton(index);
      // Category keys without a category stay dark and therefore dead.
      if (key->params[0] > 0) key->lamp = kDim2;
    }
  }
  // Both page keys stay lit because stepping wraps through all levels. Take is dark here, so a
  // single-level take is made from a route mode.
  SetFunctionLamps(
      buttons, {{"BLVM", kLit2}, {"BPUP", kLit2}, {"BPDN", kLit2}, {"BSMD", kDim2}, {"BSDM", kDim2}, {"BCLR", kDim2}});
}

// Display --------------------------------------------------------------------------------------

void CLx4709::ShowRoute() {
  if (!Params().session || !TextDisplay()) return;
  // The asterisk needs both the configured option and a breakaway mark on the route.
  const int asterisk =
      m_options.breakawayAsterisk && HasBreakawayMark(RouteBuilder()->XYRoute(), CurrentSlotLevel()) ? 1 : 0;
  m_name.NameLine(CMultiLineDisplay::kLineWidth, &m_nameLine);
  SendIfDue(TextDisplay()->ShowXYPreset(m_breakawayLevel, asterisk, m_levelText, m_nameLine));
}

void CLx4709::ShowSalvo() {
  if (Params().session && TextDisplay()) SendIfDue(ShowSalvoPage(*TextDisplay(), m_options.salvos, m_salvoNumber));
}

}  // namespace lx::panel

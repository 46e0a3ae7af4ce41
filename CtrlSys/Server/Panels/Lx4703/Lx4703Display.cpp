// The 4703's lamps, its display pages and its set-up menu.
#include <algorithm>

#include "Lx4703.h"
#include "PanelCodes.h"
#include "XYRoutePanel.h"

namespace lx::panel {

// Lamps -------------------------------------------------------------------------------------

void CLx4703::UpdateLamps() {
  // The set-up menu has no case because Redraw returns before calling this in that state. In the
  // locked state only the lock key is set; OnPanelLock has already cleared the others.
  switch (State()) {
    case kSourceMode:
      SetModeLamps(true);
      break;
    case kDestinationMode:
      SetModeLamps(false);
      break;
    case kSalvoMode:
      SetSalvoModeLamps();
      break;
    case kLocked:
      Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLit1);
      break;
    default:
      break;
  }
}

void CLx4703::SetModeLamps(bool source) {
  CButtonArray& buttons = Buttons();
  // Clearing first makes dark the default: a key that no later step sets stays dark. Later steps
  // may overwrite earlier ones, so their order matters.
  buttons.ClearAllLamps();
  SetDestButtonLamps();
  const std::initializer_list<FunctionLamp> fixed = {
      {ConfigTag("BPLK"), kDim1}, {ConfigTag("BSMD"), source ? kLit2 : kDim2},
      {ConfigTag("BDMD"), source ? kDim1 : kLit1}, {ConfigTag("BSDM"), source ? kLit2 : kLit1},
      {ConfigTag("BMNU"), kDim2}, {ConfigTag("BCLR"), kDim2}, {ConfigTag("BSVO"), kDim2},
      {ConfigTag("B_DP"), kDim1}, {ConfigTag("B_DL"), kDim1},
  };
  SetFunctionLamps(buttons, fixed);
  if (source) {
    buttons.SetLampsByFunction(ConfigTag("BSSH"), m_sourceShift ? kLit2 : kDim2);
    buttons.SetLampsByFunction(ConfigTag("BANT"), m_alternateNames ? kLit2 : kDim2);
    buttons.SetLampsByFunction(ConfigTag("B_CS"), m_categoryShift ? kLit2 : kDim2);
  } else {
    buttons.SetLampsByFunction(ConfigTag("B_CS"), m_categoryShift ? kLit1 : kDim1);
  }
  SetCategoryKeyLamps(source);
  buttons.SetLampsByFunction(ConfigTag("BPSC"), kDim2);
  buttons.SetLampsByFunction(ConfigTag("B_FS"), kDim2);
  // In destination mode the source keys all start dim, and the next call overwrites those that
  // carry a device. In source mode this step is skipped, so keys without a device stay dark.
  if (!source) buttons.SetLampsByFunction(ConfigTag("BSRC"), kDim2);
  SetSourceButtonLamps();
  SetOptionLamps();
  const CSingleLevelRoute* shown = ShownLevel();
  // With no shown level, -1 stands in for the source device.
  SetLevelButtonLamps(buttons, RouteBuilder()->XYRoute(), shown ? shown->Source().lDevID : -1);
  SetLockProtectLamps();
  SetPageLamps(source ? kDim2 : kDim1);
  // The same count decides in OnTake whether a press does anything, so the take lamp agrees with
  // the handler.
  if (RouteBuilder()->XYRoute().CountTakeableLevels() > 0) {
    buttons.SetLampsByFunction(ConfigTag("BTKE"), kDim1);
  } else {
    RouteBuilder()->ClearInUseRefusal();
  }
}

void CLx4703::SetOptionLamps() {
  CButtonArray& buttons = Buttons();
  buttons.SetLampsByFunction(ConfigTag("BDSH"), m_destShift ? kLit1 : kDim1);
  lx::panel::SetTakeFlagLamps(buttons, m_takeFlags);
}

void CLx4703::SetCategoryKeyLamps(bool source) {
  // While the operator pages through devices the category keys keep the dark state set by the
  // clear.
  if (!m_name.Scrolling()) m_name.SetKeyLamps(Buttons(), source, source ? kDim2 : kDim1);
}

void CLx4703::SetSalvoModeLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  const auto count = static_cast<std::int32_t>(m_options.salvos.size());
  const std::initializer_list<FunctionLamp> lamps = {
      {ConfigTag("BSMD"), kDim2}, {ConfigTag("BDMD"), kDim1}, {ConfigTag("BSDM"), kDim2},
      {ConfigTag("BMNU"), kDim2}, {ConfigTag("BCLR"), kDim2}, {ConfigTag("BSVO"), kLit2},
      {ConfigTag("BPUP"), m_salvoIndex == count ? 0 : kDim2}, {ConfigTag("BPDN"), m_salvoIndex < 1 ? 0 : kDim2},
      {ConfigTag("BTKE"), m_salvoIndex > 0 ? kDim1 : 0},
  };
  SetFunctionLamps(buttons, lamps);
}

void CLx4703::SetDestButtonLamps() {
  const CSingleLevelRoute* shown = ShownLevel();
  const std::vector<std::int32_t>* keys = Buttons().FindButtonsByFunction(ConfigTag("BDST"));
  if (!shown || !keys) return;
  const std::int32_t destination = RouteBuilder()->XYRoute().DestinationDevice();
  for (std::int32_t index : *keys) {
    LxPanelButton* key = Buttons().GetButton(index);
    // Uses the same shift rule as OnDestination, so the lit key is the one whose press would
    // select the current destination.
    const std::int32_t device = key->params[m_destShift ? 1 : 0];
    if (device > 0) key->lamp = device == destination ? kLit1 : kDim1;
  }
}

std::int32_t CLx4703::ShownSource() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const CSingleLevelRoute* shown = ShownLevel();
  // During a breakaway the levels may have different sources, so no single one can be shown. The
  // result -1 matches no key, since only devices above 0 are compared, and the source keys then
  // show dim.
  if (route.DestinationDevice() <= 0 || route.IsBreakaway() || route.GetSlotCount() <= 0 || !shown) return -1;
  return shown->Source().lDevID;
}

void CLx4703::SetSourceButtonLamps() {
  const std::int32_t source = ShownSource();
  for (const std::int32_t tag : {ConfigTag("BSRC"), ConfigTag("BQSR")}) {
    const std::vector<std::int32_t>* keys = Buttons().FindButtonsByFunction(tag);
    if (!keys) continue;
    for (std::int32_t index : *keys) {
      LxPanelButton* key = Buttons().GetButton(index);
      const std::int32_t device = key->params[m_sourceShift ? 1 : 0];
      if (device > 0) key->lamp = device == source ? kLit2 : kDim2;
    }
  }
}

void CLx4703::SetLockProtectLamps() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  // A level picked with a level key takes precedence; with none picked the lamps follow the shown
  // level.
  const CSingleLevelRoute* level = m_selectedLevel > 0 ? route.FindLevelById(m_selectedLevel) : ShownLevel();
  // The namespace must be spelled out because the member function of the same name hides the free
  // one here.
  lx::panel::SetLockProtectLamps(Buttons(), level, RouteBuilder()->UserID());
}

void CLx4703::SetPageLamps(std::int32_t lamp) {
  // Both start dark, so a direction stays off unless the name entry sets it.
  std::int32_t up = kLampOff;
  std::int32_t down = kLampOff;
  m_name.PageLamps(CCategoryNameEntry::DeviceType(State() == kSourceMode), m_options.continuousScrolling, lamp, &up, &down);
  Buttons().SetLampsByFunction(ConfigTag("BPUP"), up);
  Buttons().SetLampsByFunction(ConfigTag("BPDN"), down);
}

// Display -----------------------------------------------------------------------------------

void CLx4703::Redraw() {
  if (!TextDisplay()) return;
  if (State() == kSetupMenu) {
    DrawSetupPage();  // also when the panel lost what it showed: the page is sent again
    return;
  }
  UpdateLamps();
  // A locked panel keeps showing the page of the mode it was locked in, although UpdateLamps works
  // from the locked state itself.
  const std::int32_t shown = State() == kLocked ? m_savedState : State();
  switch (shown) {
    case kSourceMode:
      ShowRouteMode(true);
      break;
    case kDestinationMode:
      ShowRouteMode(false);
      break;
    case kSalvoMode:
      ShowSalvoMode();
      break;
    default:
      break;
  }
}

void CLx4703::ShowRouteMode(bool source) {
  if (!Params().session) return;
  // The mark needs both the configured option and a breakaway on the route; otherwise 0 is passed.
  const int mark = m_options.breakawayAsterisk && HasBreakawayMark(RouteBuilder()->XYRoute(), ShownLevel()) ? 1 : 0;
  m_name.NameLine(CMultiLineDisplay::kLineWidth, &m_categoryLine);
  const std::string_view line4 = "NOT-USED";
  CMultiLineDisplay& display = *TextDisplay();
  const bool changed = source ? display.ShowXYPreset(m_selectedLevel, mark, line4, m_categoryLine)
                              : display.ShowXYDestination(m_selectedLevel, mark, line4, m_categoryLine);
  SendIfDue(changed);
}

void CLx4703::ShowSalvoMode() {
  if (Params().session) SendIfDue(ShowSalvoPage(*TextDisplay(), m_options.salvos, m_salvoIndex));
}

// Set-up menu -------------------------------------------------------------------------------

// Buttons 0 to 9 type their digit; 0 and 1 cancel and save a typed panel ID; 10 and 11 choose
// the lower and upper level, 15 raises and 34 lowers it.
const SetupKeyLayout CLx4703::kSetupKeys{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1, "0 Cancel1   Save", 10, 11, 15, 34, 0, 7, 19, 26, false};

void CLx4703::OnMenu(LxPanelButton&) { PressSetupMenu(); }

// Passes the key's position rather than its function, so button 7 types a 7 whatever it does
// outside the menu.
void CLx4703::OnSetupKey(LxPanelButton& button) { PressSetupKey(button.index); }

void CLx4703::EnterSetup() {
  // Shares the saved state with the panel lock. The two uses do not overlap, because the menu key
  // is not bound while locked and OnPanelLock is not bound in the set-up menu.
  m_savedState = State();
  SetState(kSetupMenu);
}

void CLx4703::LeaveSetup() {
  // The return state must be applied before the next line overwrites it with its initial value.
  SetState(m_savedState);
  m_savedState = kSetupMenu;
}

}  // namespace lx::panel

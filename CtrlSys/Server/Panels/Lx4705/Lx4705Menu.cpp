// The 4705's set-up menu on the shared set-up pages, on the current page of buttons: keys 0 to 9
// type their digit, 0 and 1 cancel and save a typed panel ID (the system PIN asked after the
// save; a wrong one keeps the PIN page with BAD PIN), 0 and 1 choose the lower and upper level,
// 16 raises and 35 lowers it.
#include "Lx4705.h"

namespace lx::panel {

const SetupKeyLayout CLx4705::kSetupKeys{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1, "0 Cancel1   Save", 0, 1, 16, 35, 8, 15, 27, 34, false,
    "PIN     ", WrongPinLeads::kToThePinPageAgain, false, true};

int CLx4705::MenuButton(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  PressSetupMenu();
  return kHandled;
}

int CLx4705::MenuKey(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  PressSetupKey(button->index);
  return kHandled;
}

void CLx4705::EnterSetup() {
  m_savedState = State();
  SetState(kMenu);
}

void CLx4705::LeaveSetup() {
  SetState(m_savedState);
  Redraw();
}

}  // namespace lx::panel

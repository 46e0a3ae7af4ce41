// The 4702's salvo buttons (a confirming second press) and its set-up menu on the shared set-up
// pages: buttons 0 to 9 type their digit, 0 and 1 cancel and save a typed panel ID (a wrong PIN
// starts it again), 0 and 1 choose the low and high level, 18 raises and 37 lowers it.
#include "Lx4702Panel.h"

namespace lx::panel {

const SetupKeyLayout CLx4702::kSetupKeys{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1, "0 Cancel1   Save", 0, 1, 18, 37, 8, 15, 27, 34, false,
    "Sys PIN ", WrongPinLeads::kToThePanelIdAgain, false};

int CLx4702::OnSalvo(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  PressSalvoButton(button->params[0]);
  return kHandled;
}

int CLx4702::OnMenu(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  PressSetupMenu();
  return kHandled;
}

int CLx4702::OnSetupKey(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  PressSetupKey(button->index);
  return kHandled;
}

void CLx4702::EnterSetup() {
  m_savedState = State();
  SetState(kSetup);
}

void CLx4702::LeaveSetup() {
  SetState(m_savedState);
  Redraw();
}

}  // namespace lx::panel

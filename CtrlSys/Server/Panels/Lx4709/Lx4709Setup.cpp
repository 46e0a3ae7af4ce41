// The 4709's set-up pages: buttons 0 to 8 type the digits 1 to 9 and button 10 types 0; 0 and 1
// cancel and save a typed panel ID; 9 and 11 choose the dim and bright level, 16 raises and 20
// lowers it.
#include "Lx4709.h"

namespace lx::panel {

void CLx4709::OnMenuButton(LxPanelButton&) { PressSetupMenu(); }

void CLx4709::OnSetupKey(LxPanelButton& button) { PressSetupKey(button.index); }

void CLx4709::EnterSetup() {
  m_returnState = State();
  SetState(kSetupMenu);
}

void CLx4709::LeaveSetup() {
  SetState(m_returnState);
  m_returnState = kSetupMenu;
}

}  // namespace lx::panel

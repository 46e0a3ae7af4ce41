// The 4709's set-up pages: buttons 0 to 8 type the digits 1 to 9 and button 10 types 0; 0 and 1
// cancel and save a typed panel ID; 9 and 11 choose the dim and bright level, 16 raises and 20
// lowers it.
#include "Lx4709.h"

namespace lx::panel {

const SetupKeyLayout CLx4709::kSetupKeys = k4709SetupKeys;

void CLx4709::OnMenuButton(LxPanelButton&) {
  switch (m_setup.Menu()) {
    case CSetupPages::MenuResult::kEntered:
      m_returnState = State();
      SetState(kSetupMenu);
      break;
    case CSetupPages::MenuResult::kNextPage:
      break;
    case CSetupPages::MenuResult::kLeft:
      SetState(m_returnState);
      m_returnState = kSetupMenu;
      return;
  }
  ShowSetupPage();
}

void CLx4709::OnSetupKey(LxPanelButton& button) {
  if (m_setup.Key(button.index)) ShowSetupPage();
}

void CLx4709::ShowSetupPage() {
  if (m_display) SendIfDue(m_setup.Draw(*m_display, Buttons()));
}

}  // namespace lx::panel

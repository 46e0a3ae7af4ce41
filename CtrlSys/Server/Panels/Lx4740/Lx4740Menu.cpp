// The 4740's set-up menu: the label panels' menu on its buttons (LabelPanelMenu.h) and the
// menu's texts on its display.
#include "Lx4740.h"

namespace lx::panel {

// Keys are button indexes from 0, while the display numbers buttons from 1: exit key 9 is shown as
// "10". Index 9 is also ID save and LCD cancel; the open menu page decides which applies.
const LabelMenuLayout CLx4740::kMenuLayout{
    /*exitKey*/ 9, /*panelNameKey*/ 0, /*panelIdKey*/ 1, /*firstDigitKey*/ 20, /*idCancelKey*/ 8,
    /*idSaveKey*/ 9, /*lcdSaveKey*/ 8, /*lcdCancelKey*/ 9, /*brighterKey*/ 19, /*darkerKey*/ 29,
    {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}, &LabelCell::marker1,
    /*idKeyActiveOnPanelPage*/ false, /*cancelReloadsLevels*/ false, /*keypadOverIdentity*/ false};

void CLx4740::OnMenu(LxPanelButton&) {
  m_previousState = State();
  SetState(kMenu);
  m_menu.Enter();
}

void CLx4740::OnMenuButton(LxPanelButton& button) {
  // While Press returns true the menu stays open. On false the saved state is restored before
  // m_previousState is overwritten, then the menu's labels are cleared and the current page is
  // loaded again.
  if (m_menu.Press(button.index)) return;
  SetState(m_previousState);
  m_previousState = kMenu;
  Cells().ClearCells();
  GoToPage(CurrentPage());
}

void CLx4740::ShowMenuPage() {
  m_menu.Draw();
  // WriteText covers only its own characters, so without clearing first, text of the previous menu
  // page would remain.
  m_display->ClearScreen();
  DrawMenuDisplay();
  SendLampsAndLabels();
  SendDisplay(m_display->NeedsSend());
}

void CLx4740::DrawMenuDisplay() {
  auto write = [this](int line, int column, const std::string& text) {
    m_display->WriteText(line * CPanelDisplay::kColumns + column, static_cast<int>(text.size()), text);
  };
  auto exitLine = [&] {
    write(7, 34, "Exit");
    write(7, 40, "10");
  };
  switch (m_menu.CurrentPage()) {
    case CLabelPanelMenu::kMain:
      write(0, 0, "Main Menu");
      write(0, 27, "Software");
      write(0, 41, "1");
      write(1, 27, "User");
      write(1, 41, "2");
      write(2, 27, "Panel");
      write(2, 41, "3");
      write(3, 27, "LCD Control");
      write(3, 41, "4");
      exitLine();
      break;
    case CLabelPanelMenu::kVersions:
      write(0, 0, "Software Menu");
      exitLine();
      break;
    case CLabelPanelMenu::kUser:
      write(0, 0, "User Menu");
      exitLine();
      break;
    case CLabelPanelMenu::kPanel:
      write(0, 0, "Main Panel Menu");
      if (m_menu.IdChangeOffered()) {
        write(1, 24, "Change Panel ID");
        write(1, 41, "2");
      }
      exitLine();
      break;
    case CLabelPanelMenu::kPanelId:
    case CLabelPanelMenu::kPin:
      write(0, 0, "Panel ID Menu");
      // The PIN step keeps the heading and keys of the ID page and adds only its prompt.
      if (m_menu.CurrentPage() == CLabelPanelMenu::kPin) {
        write(2, 0, m_menu.BadPin() ? "Bad PIN" : "Enter the system PIN");
      }
      write(6, 34, "Cancel");
      write(7, 34, "Save");
      break;
    case CLabelPanelMenu::kLcdColours:
      write(0, 0, "LCD Colors Menu");
      // With an item selected, button 10 cancels instead of leaving, so its text changes while the
      // number written below stays.
      if (m_menu.SelectedItem() != 0) {
        write(6, 33, "Save");
        write(6, 41, "9");
        write(7, 33, "Cancel");
      } else {
        write(7, 34, "Exit");
      }
      write(7, 40, "10");
      break;
  }
}

}  // namespace lx::panel

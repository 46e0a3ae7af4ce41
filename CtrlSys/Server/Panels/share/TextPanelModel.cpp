/*
 * Walks a text panel through its set-up pages and sends the display message when text or lamps are
 * due. Menu and key presses go to m_setup, whose answer decides whether the model enters, redraws
 * or leaves. Drawing and sending do nothing until a model has set its display.
 */
#include "TextPanelModel.h"

#include "PanelCodes.h"

namespace lx::panel {

CTextPanelModel::CTextPanelModel(const PanelModelTraits& traits, const SetupKeyLayout& setupKeys)
    : CLxPanelModel(traits), m_setup(*this, setupKeys) {}

void CTextPanelModel::PressSetupMenu() {
  switch (m_setup.Menu()) {
    case CSetupPages::MenuResult::kEntered:
      // The model takes its set-up state before the first page is drawn below.
      EnterSetup();
      break;
    case CSetupPages::MenuResult::kNextPage:
      break;
    case CSetupPages::MenuResult::kLeft:
      LeaveSetup();
      return;
  }
  DrawSetupPage();
}

void CTextPanelModel::PressSetupKey(std::int32_t index) {
  if (m_setup.Key(index - FirstSetupKey())) DrawSetupPage();
}

void CTextPanelModel::DrawSetupPage() {
  if (m_display) SendIfDue(m_setup.Draw(*m_display, Buttons(), FirstSetupKey()));
}

void CTextPanelModel::SendIfDue(bool displayDue) {
  if (MessageDue(displayDue)) SendDisplayMessage();
}

bool CTextPanelModel::MessageDue(bool displayDue) {
  // Asked before the return, because || would skip the call when the display is already due.
  const bool lampsDue = Buttons().LampsNeedSending();
  return displayDue || lampsDue;
}

void CTextPanelModel::SendDisplayMessage() {
  if (m_display) SendLogged(kPanelOutput, m_display->MessagePayload(Buttons(), Traits().buttonCount));
}

void CTextPanelModel::ShowDownloadScreen() {
  if (!m_display) return;
  m_display->ShowDownload();
  Buttons().ClearAllLamps();
  SendDisplayMessage();
}

void CTextPanelModel::ClearScreens() {
  if (m_display) m_display->Clear();
  CLxPanelModel::ClearScreens();
}

}  // namespace lx::panel

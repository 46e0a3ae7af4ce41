// CTextPanelModel: the frame's text-panel models with a character display and set-up pages
// (4702, 4703, 4705, 4709). It owns the model's display, the set-up pages with their walk
// (into the pages, page by page, out again) and the send rule: the display message goes when
// the display or the lamps are due, both asked each time so that each rule keeps its copy.
// A model makes its display in CreateDisplay, says how it enters and leaves the pages, and
// may send the message its own way (expansions' lamps, a page of buttons).
// Not locked: everything runs under the panel lock, as the frame calls it.
#pragma once

#include <cstdint>
#include <memory>

#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "SetupPages.h"

namespace lx::panel {

class CTextPanelModel : public CLxPanelModel {
 public:
  const CMultiLineDisplay* Display() const { return m_display.get(); }
  std::int32_t SetupPageShown() const { return m_setup.CurrentPage(); }

 protected:
  CTextPanelModel(const PanelModelTraits& traits, const SetupKeyLayout& setupKeys);

  CMultiLineDisplay* TextDisplay() const { return m_display.get(); }
  void SetTextDisplay(std::unique_ptr<CMultiLineDisplay> display) { m_display = std::move(display); }
  const CSetupPages& SetupPages() const { return m_setup; }

  // A press of the menu button: the pages entered (EnterSetup), the next page, or the pages
  // left (LeaveSetup); a page that stays is drawn.
  void PressSetupMenu();
  // A press of a key on the set-up pages; the page is drawn again when the key changed it.
  void PressSetupKey(std::int32_t index);
  // The set-up page's text and lamps, sent when due.
  void DrawSetupPage();
  // The display message when it is due (MessageDue).
  void SendIfDue(bool displayDue);

  // The pages are entered: the model keeps the state to return to and takes its set-up state.
  virtual void EnterSetup() = 0;
  // The pages were left: the model returns to the state it kept.
  virtual void LeaveSetup() = 0;
  // The button the set-up keys count from (a model with pages of buttons: its current page's).
  virtual std::int32_t FirstSetupKey() const { return 0; }
  // Whether the display message is due, the page drawn saying whether its text is.
  virtual bool MessageDue(bool displayDue);
  // The display message with the lamps of the panel's buttons.
  virtual void SendDisplayMessage();

  // The download text with every lamp dark, sent at once; at the end, a blank display.
  void ShowDownloadScreen() override;
  void ClearScreens() override;

 private:
  std::unique_ptr<CMultiLineDisplay> m_display;
  CSetupPages m_setup;
};

}  // namespace lx::panel

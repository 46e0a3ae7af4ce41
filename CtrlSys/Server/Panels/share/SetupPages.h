// CSetupPages: the set-up pages of the text panels without set-up keys (4702, 4703, 4709 and
// the 4749 in its 4709 behaviour), in the order of NextSetupPage; a typed panel ID goes through
// the confirmation page and the PIN page (CPinGate), and reaches the panel server only when the
// PIN is the system PIN. On the pages the other lit buttons are keys by their index, laid out
// per model (SetupKeyLayout, with the few ways in which the models differ).
// The illumination keys store and send the levels at every press; dark keys keep the limits.
// Not locked: its model calls it under the panel lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "PinGate.h"

namespace lx::panel {

class CButtonArray;
class CLxPanelModel;
class CMultiLineDisplay;

// The set-up pages of the text panels (4702, 4703, 4705, 4709), numbered as the models keep
// them. The menu button walks panel ID, panel name, user ID, user name, server version, boot
// and application version, illumination, and leaves; a typed panel ID leads from its page to
// the confirmation page instead, and the PIN page asks for the system PIN before the change.
enum SetupPage : std::int32_t {
  kNotInSetup = 0, kPanelIdPage = 1, kConfirmPage = 2, kPanelNamePage = 3, kIlluminationPage = 4,
  kUserIdPage = 5, kUserNamePage = 6, kServerVersionPage = 7, kBootVersionPage = 8,
  kApplicationVersionPage = 9, kPinPage = 10,
};
// The page the menu button leads to from `page`; kNotInSetup when it leaves the pages (from the
// confirmation, illumination and PIN pages: a model checks the typed PIN first).
SetupPage NextSetupPage(std::int32_t page, bool panelIdTyped);

// Where a wrong PIN leads when the menu button confirms it: out of the pages, back to the
// panel-ID page with the typed ID cleared, or to the PIN page again with "BAD PIN" on its third
// line (a display of three lines or more) until the pages are left.
enum class WrongPinLeads { kOutOfThePages, kToThePanelIdAgain, kToThePinPageAgain };

struct SetupKeyLayout {
  std::array<std::int32_t, 10> digitKeys;  // the key of each digit 0 to 9
  std::int32_t cancelKey;
  std::int32_t saveKey;
  const char* confirmText;  // the confirmation page's 16 characters
  std::int32_t dimChoiceKey;
  std::int32_t brightChoiceKey;
  std::int32_t raiseKey;
  std::int32_t lowerKey;
  // The keys lit in the chosen level's intensity: a range in colour 2 and one in colour 1.
  std::int32_t colour2First, colour2Last, colour1First, colour1Last;
  bool illuminationStartsOnDim;  // the illumination page opens with the dim level chosen
  // The models' own ways, the 4703's and 4709's by default.
  const char* pinTitle = "PIN     ";  // the PIN page's first line
  WrongPinLeads wrongPin = WrongPinLeads::kOutOfThePages;
  bool serverVersionIndented = true;  // the server's name after six spaces on its page
  // The server version page names the panel server program, not the model's module.
  bool serverVersionOfTheProgram = false;
};

// The 4709's keys, also those of the 4749 in its 4709 behaviour: buttons 0 to 8 type the digits
// 1 to 9 and button 10 types 0; 0 and 1 cancel and save a typed panel ID; 9 and 11 choose the dim
// and bright level, 16 raises and 20 lowers it.
inline constexpr SetupKeyLayout k4709SetupKeys{
    {10, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 1, "1 Cancel2   Save", 9, 11, 16, 20, 0, 8, 10, 10, true};

class CSetupPages {
 public:
  using enum SetupPage;
  enum class MenuResult { kEntered, kNextPage, kLeft };

  CSetupPages(CLxPanelModel& model, const SetupKeyLayout& keys);

  std::int32_t CurrentPage() const { return m_page; }
  std::int32_t TypedNumber() const { return m_typedNumber; }
  // A press of the menu button; after kLeft the model returns to the state it left.
  MenuResult Menu();
  // A press of the key at `index` (counted from the first button of the keys, see Draw); false
  // when the page is not to be drawn again.
  bool Key(std::int32_t index);
  // Lamps and text of the page shown; true when the display message is due.
  // The keys' lamps are those from `firstButton` on (a model with pages of buttons gives its
  // current page's first).
  bool Draw(CMultiLineDisplay& display, CButtonArray& buttons, std::int32_t firstButton = 0);
  // Pages left: nothing typed, no level chosen.
  void Reset();

 private:
  void TypeDigit(std::int32_t* number, std::int32_t digit) const;
  std::int32_t DigitOf(std::int32_t key) const;
  void LightKeys(CButtonArray& buttons, std::int32_t first, std::int32_t last, std::int32_t lamp) const;
  void LightDigitKeys(CButtonArray& buttons) const;
  void IlluminationKey(std::int32_t key);
  void SetIlluminationLamps(CButtonArray& buttons) const;
  // True when the typed PIN was the system PIN and the change was asked for.
  bool ConfirmPanelIdChange();
  std::string ServerVersionText() const;

  CLxPanelModel& m_model;
  SetupKeyLayout m_keys;
  std::int32_t m_page = kNotInSetup;
  std::int32_t m_typedNumber = 0;
  CPinGate m_pin;
  std::int32_t m_illuminationChoice = 0;  // -1 none, 0 dim, 1 bright
  std::int32_t m_firstButton = 0;          // of the keys last drawn
};

}  // namespace lx::panel

/*
 * Walks a text panel through its set-up pages: Menu moves the page on, Key changes what the
 * current page holds, and Draw puts out that page's text and lamps. They work on shared state: the
 * page, the typed number, the PIN gate and the chosen illumination level. A typed number goes from
 * the panel-ID page over the confirmation page to the PIN page, where the next menu press decides
 * whether the change is requested. Reset puts this state back when the pages are entered or left.
 */
#include "SetupPages.h"

#include <algorithm>

#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "XYRoutePanel.h"

namespace lx::panel {

namespace {

constexpr std::int64_t kTypedLimit = 100000000;  // the last 8 digits are kept

}  // namespace

SetupPage NextSetupPage(std::int32_t page, bool panelIdTyped) {
  switch (page) {
    case kNotInSetup: return kPanelIdPage;
    case kPanelIdPage: return panelIdTyped ? kConfirmPage : kPanelNamePage;
    case kPanelNamePage: return kUserIdPage;
    case kUserIdPage: return kUserNamePage;
    case kUserNamePage: return kServerVersionPage;
    case kServerVersionPage: return kBootVersionPage;
    case kBootVersionPage: return kApplicationVersionPage;
    case kApplicationVersionPage: return kIlluminationPage;
    default: return kNotInSetup;
  }
}

CSetupPages::CSetupPages(CLxPanelModel& model, const SetupKeyLayout& keys) : m_model(model), m_keys(keys), m_pin(model) {}

CSetupPages::MenuResult CSetupPages::Menu() {
  // The versions are asked for at each menu press until they have arrived, so that the boot and
  // application pages further on have something to show.
  if (!m_model.VersionsReceived()) m_model.SendVersionRequest();
  if (m_page == kNotInSetup) {
    Reset();
    m_page = kPanelIdPage;
    return MenuResult::kEntered;
  }
  // Worked out before the PIN branch, which may clear the number. A typed number of 0 counts as
  // nothing typed, so the walk then goes on to the panel name.
  const SetupPage next = NextSetupPage(m_page, m_typedNumber != 0);
  // The PIN is checked, and the change requested, at a press on the PIN page before wrongPin is
  // looked at. A right PIN, or a wrong one with kOutOfThePages, falls through to `next`, which is
  // kNotInSetup from here, and leaves the pages. With kToThePinPageAgain the page stays as it is,
  // and kNextPage is still returned.
  if (m_page == kPinPage && !ConfirmPanelIdChange() && m_keys.wrongPin != WrongPinLeads::kOutOfThePages) {
    if (m_keys.wrongPin == WrongPinLeads::kToThePanelIdAgain) {
      m_typedNumber = 0;
      m_page = kPanelIdPage;
    }
    return MenuResult::kNextPage;
  }
  if (next == kNotInSetup) {
    Reset();
    return MenuResult::kLeft;
  }
  // Reset left the choice at -1; with 0 the raise and lower keys act on the dim level without a
  // choice key being pressed first.
  if (next == kIlluminationPage && m_keys.illuminationStartsOnDim) m_illuminationChoice = 0;
  m_page = next;
  return MenuResult::kNextPage;
}

void CSetupPages::Reset() {
  m_page = kNotInSetup;
  m_typedNumber = 0;
  m_pin.Open();
  m_illuminationChoice = -1;
}

// The typed panel ID is asked of the panel server only when the PIN typed is the system PIN.
bool CSetupPages::ConfirmPanelIdChange() {
  if (!m_pin.Check(m_model.Params().systemPin, "panel ID change")) return false;
  m_model.Log(llmLxSystemEvents, "Panel ID change to " + std::to_string(m_typedNumber) + " requested.");
  m_model.RequestPanelIdChange(m_typedNumber);
  return true;
}

// A digit is the position of its key in digitKeys: in the 4709 layout key 10 gives 0 and key 0
// gives 1. A key that is not listed gives -1.
std::int32_t CSetupPages::DigitOf(std::int32_t key) const {
  const auto found = std::find(m_keys.digitKeys.begin(), m_keys.digitKeys.end(), key);
  return found == m_keys.digitKeys.end() ? -1 : static_cast<std::int32_t>(found - m_keys.digitKeys.begin());
}

// Appends the digit and lets the oldest one drop out beyond eight: 12345678 followed by 9 makes
// 123456789, and the remainder kept is 23456789.
void CSetupPages::TypeDigit(std::int32_t* number, std::int32_t digit) const {
  *number = static_cast<std::int32_t>((static_cast<std::int64_t>(*number) * 10 + digit) % kTypedLimit);
}

bool CSetupPages::Key(std::int32_t index) {
  const std::int32_t digit = DigitOf(index);
  switch (m_page) {
    case kPanelIdPage:
      if (digit < 0) return false;
      TypeDigit(&m_typedNumber, digit);
      return true;
    case kConfirmPage:
      if (index == m_keys.saveKey) {
        if (m_typedNumber == 0) return false;
        m_pin.Open();
        m_page = kPinPage;
      } else {
        // Whatever key is pressed besides the save key cancels, not just the one lit as the cancel
        // key.
        m_typedNumber = 0;
        m_page = kPanelIdPage;
      }
      return true;
    case kPinPage:
      if (digit < 0) return false;
      m_pin.Type(digit);
      return true;
    case kIlluminationPage:
      IlluminationKey(index);
      return true;
    case kUserNamePage:
      return false;
    default:
      // The key changes nothing on these pages; true merely has them drawn again.
      return true;
  }
}

// Every raise or lower stores the levels and sends them, moved or not.
void CSetupPages::IlluminationKey(std::int32_t key) {
  if (key == m_keys.dimChoiceKey || key == m_keys.brightChoiceKey) {
    m_illuminationChoice = key == m_keys.dimChoiceKey ? 0 : 1;
    return;
  }
  if (key != m_keys.raiseKey && key != m_keys.lowerKey) {
    // A key that is neither a choice nor a step key drops the choice, and Draw then shows the page
    // without a level.
    m_illuminationChoice = -1;
    return;
  }
  if (const auto level = CLxPanelModel::DimOrBrightSelection(m_illuminationChoice)) {
    m_model.StepIllumination(*level, key == m_keys.raiseKey);
  }
}

// Key indexes count from the first button last given to Draw: with m_firstButton at 24, key 9 is
// lamp 33.
void CSetupPages::LightKeys(CButtonArray& buttons, std::int32_t first, std::int32_t last, std::int32_t lamp) const {
  buttons.SetLampRange(m_firstButton + first, m_firstButton + last, lamp);
}

void CSetupPages::LightDigitKeys(CButtonArray& buttons) const {
  for (const std::int32_t key : m_keys.digitKeys) LightKeys(buttons, key, key, kDim2);
}

void CSetupPages::SetIlluminationLamps(CButtonArray& buttons) const {
  LightKeys(buttons, m_keys.dimChoiceKey, m_keys.dimChoiceKey, kDim2);
  LightKeys(buttons, m_keys.brightChoiceKey, m_keys.brightChoiceKey, kLit2);
  // Without a choice just the two choice keys are lit, each in the intensity it stands for.
  if (m_illuminationChoice < 0) return;
  const bool bright = m_illuminationChoice == 1;
  LightKeys(buttons, m_keys.colour2First, m_keys.colour2Last, bright ? kLit2 : kDim2);
  LightKeys(buttons, m_keys.colour1First, m_keys.colour1Last, bright ? kLit1 : kDim1);
  const PanelIllumination& levels = m_model.Settings().illumination;
  const IlluminationLevel level = bright ? IlluminationLevel::kBright : IlluminationLevel::kDim;
  // The raise and lower lamps stay dark once the chosen level cannot move further that way.
  if (levels.CanStep(level, true)) LightKeys(buttons, m_keys.raiseKey, m_keys.raiseKey, kDim2);
  if (levels.CanStep(level, false)) LightKeys(buttons, m_keys.lowerKey, m_keys.lowerKey, kDim2);
}

std::string CSetupPages::ServerVersionText() const {
  std::string name;
  if (m_keys.serverVersionOfTheProgram) {
    CModuleVersionInfo().GetInternalName(name);
  } else {
    CModuleVersionInfo(m_model.Traits().componentName).GetInternalName(name);
  }
  if (name.empty()) return "      Unknown";
  return m_keys.serverVersionIndented ? "      " + name : name;
}

bool CSetupPages::Draw(CMultiLineDisplay& display, CButtonArray& buttons, std::int32_t firstButton) {
  // Stored before a lamp is set, because LightKeys adds it to each key index.
  m_firstButton = firstButton;
  // The lamps of the page drawn before go out first, since each page lights just its own keys.
  buttons.ClearAllLamps();
  buttons.SetLampsByFunction(ConfigTag("BMNU"), kLit2);
  const LxPanelStartParams& params = m_model.Params();
  const bool userProgram = m_model.Settings().userProgram;
  switch (m_page) {
    case kPanelIdPage:
      if (userProgram) LightDigitKeys(buttons);
      // The typed number takes the place of the current panel ID as soon as it is not 0.
      return display.ShowPanelId(m_typedNumber != 0 ? m_typedNumber : params.panelId, userProgram);
    case kConfirmPage:
      LightKeys(buttons, m_keys.cancelKey, m_keys.cancelKey, kDim2);
      LightKeys(buttons, m_keys.saveKey, m_keys.saveKey, kDim2);
      display.Clear();
      display.WriteText(m_keys.confirmText, 0);
      return display.NeedsSending();
    case kPinPage:
      LightDigitKeys(buttons);
      display.Clear();
      display.WriteText(m_keys.pinTitle, 0);
      display.WriteText(m_pin.Stars(), CMultiLineDisplay::kLineWidth);
      if (m_keys.wrongPin == WrongPinLeads::kToThePinPageAgain && m_pin.Refused()) {
        display.WriteText("BAD PIN", 2 * CMultiLineDisplay::kLineWidth);
      }
      return display.NeedsSending();
    case kPanelNamePage:
      return display.ShowPanelName(params.panelName);
    case kIlluminationPage: {
      SetIlluminationLamps(buttons);
      if (m_illuminationChoice < 0) return display.ShowIllumination(-1, false);
      const bool bright = m_illuminationChoice == 1;
      const PanelIllumination& levels = m_model.Settings().illumination;
      return display.ShowIllumination(bright ? levels.upper : levels.lower, bright);
    }
    case kUserIdPage:
      return display.ShowUserId(params.userId);
    case kUserNamePage:
      return display.ShowUserName(params.userName);
    case kServerVersionPage:
      return display.ShowTaggedText(ServerVersionText(), 'S');
    case kBootVersionPage:
      return display.ShowTaggedText(CMultiLineDisplay::FormatVersion(m_model.PanelVersions()[0]), 'B');
    case kApplicationVersionPage:
      return display.ShowTaggedText(CMultiLineDisplay::FormatVersion(m_model.PanelVersions()[1]), 'A');
    default:
      return false;
  }
}

}  // namespace lx::panel

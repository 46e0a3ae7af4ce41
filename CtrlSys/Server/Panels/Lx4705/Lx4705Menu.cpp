// The 4705's set-up menu: the menu button steps through the pages, the page's keys act on it.
// A panel-ID change needs the system PIN: after the save key the page asks for it, and only
// the right PIN sends the change to the panel server.
#include <string>

#include "Lx4705.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kDigitKeys = 10;
constexpr std::int32_t kSaveKey = 1;
constexpr std::int32_t kRaiseKey = 16;
constexpr std::int32_t kLowerKey = 35;
constexpr std::int32_t kKeyedLimit = 100000000;  // at most 8 digits

}  // namespace

int CLx4705::MenuButton(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (!VersionsReceived()) SendVersionRequest();
  if (m_menuPage == kPinPage) {
    ConfirmPin();
    return kHandled;
  }
  if (m_menuPage == kNotInSetup) {
    OpenMenu();
  } else {
    m_menuPage = NextSetupPage(m_menuPage, m_keyedNumber != 0);
  }
  if (m_menuPage == kNotInSetup) {
    CloseMenu();
    return kHandled;
  }
  RedrawMenu();
  return kHandled;
}

void CLx4705::OpenMenu() {
  m_keyedNumber = 0;
  m_illuminationItem = -1;
  m_menuPage = kPanelIdPage;
  m_savedState = State();
  SetState(kMenu);
}

void CLx4705::CloseMenu() {
  m_keyedNumber = 0;
  m_pin.Open();
  m_illuminationItem = -1;
  m_menuPage = kNotInSetup;
  SetState(m_savedState);
  Redraw();
}

void CLx4705::KeyDigit(std::int32_t* number, std::int32_t digit) { *number = (*number * 10 + digit) % kKeyedLimit; }

int CLx4705::MenuKey(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  const std::int32_t key = button->index - PageOffset();
  switch (m_menuPage) {
    case kPanelIdPage:
      if (key >= 0 && key < kDigitKeys) KeyDigit(&m_keyedNumber, key);
      break;
    case kConfirmPage:
      if (key == kSaveKey) {
        if (m_keyedNumber == 0) return kHandled;
        m_pin.Open();
        m_menuPage = kPinPage;
      } else {
        m_keyedNumber = 0;
        m_menuPage = kPanelIdPage;
        return kHandled;
      }
      break;
    case kPinPage:
      if (key >= 0 && key < kDigitKeys) m_pin.Type(key);
      break;
    case kIlluminationPage:
      AdjustIllumination(key);
      break;
    case kUserNamePage:
      return kHandled;
    default:
      break;
  }
  RedrawMenu();
  return kHandled;
}

void CLx4705::ConfirmPin() {
  if (m_pin.Check(Params().systemPin, "panel ID change")) {
    Log(llmLxSystemEvents, "Panel ID change to " + std::to_string(m_keyedNumber) + " requested from the panel.");
    RequestPanelIdChange(m_keyedNumber);
    CloseMenu();
    return;
  }
  RedrawMenu();  // the PIN page again, with the refusal
}

void CLx4705::AdjustIllumination(std::int32_t key) {
  if (key >= 0 && key <= 3) {
    m_illuminationItem = key;
    return;
  }
  if (key != kRaiseKey && key != kLowerKey) {
    m_illuminationItem = -1;
    return;
  }
  if (const auto level = DimOrBrightSelection(m_illuminationItem)) StepIllumination(*level, key == kRaiseKey);
}

void CLx4705::LightIlluminationKeys(std::int32_t base) {
  const PanelIllumination& levels = Settings().illumination;
  CButtonArray& buttons = Buttons();
  buttons.SetLampRange(base, base, kLampLit);
  buttons.SetLampRange(base + 1, base + 1, kLampBright);
  if (m_illuminationItem == 0) {
    buttons.SetLampRange(base + 8, base + 15, kLampLit);
    buttons.SetLampRange(base + 27, base + 34, kLampDim);
    if (levels.CanStep(IlluminationLevel::kDim, true)) buttons.SetLampRange(base + kRaiseKey, base + kRaiseKey, kLampLit);
    if (levels.CanStep(IlluminationLevel::kDim, false)) buttons.SetLampRange(base + kLowerKey, base + kLowerKey, kLampLit);
  } else if (m_illuminationItem == 1) {
    buttons.SetLampRange(base + 8, base + 15, kLampBright);
    buttons.SetLampRange(base + 27, base + 34, kLampBrightDim);
    if (levels.CanStep(IlluminationLevel::kBright, false)) {
      buttons.SetLampRange(base + kLowerKey, base + kLowerKey, kLampLit);
    }
    if (levels.CanStep(IlluminationLevel::kBright, true)) buttons.SetLampRange(base + kRaiseKey, base + kRaiseKey, kLampLit);
  }
}

bool CLx4705::ShowServerVersion() {
  std::string name;
  CModuleVersionInfo().GetInternalName(name);
  return m_display->ShowTaggedText(name.empty() ? "      Unknown" : name, 'S');
}

void CLx4705::RedrawMenu() {
  CButtonArray& buttons = Buttons();
  const std::int32_t base = PageOffset();
  buttons.ClearAllLamps();
  buttons.SetLampsByFunction(ConfigTag("BMNU"), kLampBright);
  bool shown = false;
  switch (m_menuPage) {
    case kPanelIdPage:
      shown = m_display->ShowPanelId(m_keyedNumber != 0 ? m_keyedNumber : Params().panelId, Settings().userProgram);
      if (Settings().userProgram) buttons.SetLampRange(base, base + kDigitKeys - 1, kLampLit);
      break;
    case kConfirmPage:
      shown = m_display->ShowSaveCancel();
      buttons.SetLampRange(base, base + kSaveKey, kLampLit);
      break;
    case kPinPage:
      m_display->Clear();
      m_display->WriteText("PIN", 0);
      m_display->WriteText(std::string(static_cast<std::size_t>(m_pin.NumberDigits()), '*'), 8);
      if (m_pin.Refused()) m_display->WriteText("BAD PIN", 16);
      shown = m_display->NeedsSending();
      buttons.SetLampRange(base, base + kDigitKeys - 1, kLampLit);
      break;
    case kPanelNamePage:
      shown = m_display->ShowPanelName(Params().panelName);
      break;
    case kIlluminationPage: {
      const PanelIllumination& levels = Settings().illumination;
      const std::int32_t percent =
          m_illuminationItem == 0 ? levels.lower : (m_illuminationItem == 1 ? levels.upper : -1);
      shown = m_display->ShowIllumination(percent, m_illuminationItem == 1);
      LightIlluminationKeys(base);
      break;
    }
    case kUserIdPage:
      shown = m_display->ShowUserId(Params().userId);
      break;
    case kUserNamePage:
      shown = m_display->ShowUserName(Params().userName);
      break;
    case kServerVersionPage:
      shown = ShowServerVersion();
      break;
    case kBootVersionPage:
    case kApplicationVersionPage: {
      const bool boot = m_menuPage == kBootVersionPage;
      const PanelVersion version = PanelVersions()[boot ? 0 : 1];
      shown = m_display->ShowTaggedText(CMultiLineDisplay::FormatVersion(version), boot ? 'B' : 'A');
      break;
    }
    default:
      break;
  }
  const bool lampsDue = buttons.LampsNeedSending();
  if (shown || lampsDue) SendDisplayAndLamps(base);
}

}  // namespace lx::panel

// The 4709's set-up pages: the menu button walks the pages, the other lit buttons are keys
// numbered by their index. A typed panel ID goes to the panel server only with the system PIN.
#include <algorithm>

#include "Lx4709.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kDim1 = 0x11;
constexpr std::int32_t kDim2 = 0x12;
constexpr std::int32_t kLit1 = 0x21;
constexpr std::int32_t kLit2 = 0x22;
// Buttons 0 to 8 type the digits 1 to 9, button 10 types 0.
constexpr std::int32_t kLastDigitKey = 8;
constexpr std::int32_t kZeroKey = 10;
constexpr std::int32_t kCancelKey = 0;
constexpr std::int32_t kSaveKey = 1;
constexpr std::int32_t kDimChoiceKey = 9;
constexpr std::int32_t kBrightChoiceKey = 11;
constexpr std::int32_t kRaiseKey = 16;
constexpr std::int32_t kLowerKey = 20;
constexpr std::int32_t kIlluminationStep = 10;
constexpr std::int64_t kTypedLimit = 100000000;  // the last 8 digits are kept
constexpr int kPinShown = 8;

bool IsDigitKey(std::int32_t key) { return (key >= 0 && key <= kLastDigitKey) || key == kZeroKey; }

}  // namespace

void CLx4709::OnMenuButton(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
  switch (m_setupPage) {
    case kNotInSetup:
      m_typedNumber = 0;
      m_illuminationChoice = -1;
      m_setupPage = kPanelIdPage;
      m_returnState = State();
      SetState(kSetupMenu);
      break;
    case kPanelIdPage:
      m_setupPage = m_typedNumber != 0 ? kConfirmPage : kPanelNamePage;
      break;
    case kPanelNamePage:
      m_setupPage = kUserIdPage;
      break;
    case kUserIdPage:
    case kUserNamePage:
    case kServerVersionPage:
    case kBootVersionPage:
      ++m_setupPage;
      break;
    case kApplicationVersionPage:
      m_illuminationChoice = 0;
      m_setupPage = kIlluminationPage;
      break;
    case kPinPage:
      ConfirmPanelIdChange();
      LeaveSetup();
      return;
    default:
      LeaveSetup();
      return;
  }
  ShowSetupPage();
}

// The typed panel ID is asked of the panel server only when the PIN typed is the system PIN.
void CLx4709::ConfirmPanelIdChange() {
  if (m_pinDigits > 0 && m_typedPin == Params().systemPin) {
    RequestPanelIdChange(m_typedNumber);
  } else {
    Log(llmLxErrors, "The panel ID change was refused: the PIN typed is not the system PIN.");
  }
}

void CLx4709::LeaveSetup() {
  SetState(m_returnState);
  m_typedNumber = 0;
  m_typedPin = 0;
  m_pinDigits = 0;
  m_illuminationChoice = -1;
  m_setupPage = kNotInSetup;
  m_returnState = kSetupMenu;
  Redraw();
}

void CLx4709::TypeDigit(std::int32_t* number, std::int32_t key) {
  const std::int32_t digit = key == kZeroKey ? 0 : key + 1;
  *number = static_cast<std::int32_t>((static_cast<std::int64_t>(*number) * 10 + digit) % kTypedLimit);
}

void CLx4709::OnSetupKey(LxPanelButton& button) {
  const std::int32_t key = button.index;
  switch (m_setupPage) {
    case kPanelIdPage:
      if (!IsDigitKey(key)) return;
      TypeDigit(&m_typedNumber, key);
      break;
    case kConfirmPage:
      if (key == kSaveKey) {
        if (m_typedNumber == 0) return;
        m_typedPin = 0;
        m_pinDigits = 0;
        m_setupPage = kPinPage;
      } else {
        m_typedNumber = 0;
        m_setupPage = kPanelIdPage;
      }
      break;
    case kPinPage:
      if (!IsDigitKey(key)) return;
      TypeDigit(&m_typedPin, key);
      ++m_pinDigits;
      break;
    case kIlluminationPage:
      OnIlluminationKey(key);
      break;
    case kUserNamePage:
      Redraw();  // draws nothing in set-up
      return;
    default:
      break;
  }
  ShowSetupPage();
}

// Every raise or lower stores the levels and sends them, moved or not; the lamps keep the step
// keys dark where a level cannot move.
void CLx4709::OnIlluminationKey(std::int32_t key) {
  PanelIllumination& levels = MutableSettings().illumination;
  if (key == kDimChoiceKey || key == kBrightChoiceKey) {
    m_illuminationChoice = key == kDimChoiceKey ? 0 : 1;
    return;
  }
  if (key != kRaiseKey && key != kLowerKey) {
    m_illuminationChoice = -1;
    return;
  }
  const bool raise = key == kRaiseKey;
  if (m_illuminationChoice == 0) {
    if (raise && levels.lower + kIlluminationStep < levels.upper) levels.lower += kIlluminationStep;
    if (!raise && levels.lower > 0) levels.lower -= kIlluminationStep;
  } else if (m_illuminationChoice == 1) {
    if (raise && levels.upper < 100) levels.upper += kIlluminationStep;
    if (!raise && levels.lower + kIlluminationStep < levels.upper) levels.upper -= kIlluminationStep;
  }
  ApplyIllumination();
  SaveLocalConfig();
  SendIllumination();
}

std::string CLx4709::ServerVersionText() const {
  std::string name;
  CModuleVersionInfo(Traits().componentName).GetInternalName(name);
  return "      " + (name.empty() ? std::string("Unknown") : name);
}

void CLx4709::SetIlluminationPageLamps() {
  CButtonArray& buttons = Buttons();
  const PanelIllumination& levels = Settings().illumination;
  buttons.SetLampRange(kDimChoiceKey, kDimChoiceKey, kDim2);
  buttons.SetLampRange(kBrightChoiceKey, kBrightChoiceKey, kLit2);
  if (m_illuminationChoice < 0) return;
  const bool bright = m_illuminationChoice == 1;
  buttons.SetLampRange(0, kLastDigitKey, bright ? kLit2 : kDim2);
  buttons.SetLampRange(kZeroKey, kZeroKey, bright ? kLit1 : kDim1);
  const bool dimCanRise = levels.lower < levels.upper - kIlluminationStep;
  const bool canRaise = bright ? levels.upper <= 99 : dimCanRise;
  const bool canLower = bright ? dimCanRise : levels.lower >= 1;
  if (canRaise) buttons.SetLampRange(kRaiseKey, kRaiseKey, kDim2);
  if (canLower) buttons.SetLampRange(kLowerKey, kLowerKey, kDim2);
}

bool CLx4709::DrawSetupPage() {
  CButtonArray& buttons = Buttons();
  const PanelIllumination& levels = Settings().illumination;
  const bool userProgram = Settings().userProgram;
  switch (m_setupPage) {
    case kPanelIdPage:
      if (userProgram) {
        buttons.SetLampRange(0, kLastDigitKey, kDim2);
        buttons.SetLampRange(kZeroKey, kZeroKey, kDim2);
      }
      return m_display->ShowPanelId(m_typedNumber != 0 ? m_typedNumber : Params().panelId, userProgram);
    case kConfirmPage:
      buttons.SetLampRange(kCancelKey, kSaveKey, kDim2);
      m_display->Clear();
      m_display->WriteText("1 Cancel2   Save", 0);
      m_display->NeedsSending();
      return false;  // sent when the lamps are due
    case kPinPage:
      buttons.SetLampRange(0, kLastDigitKey, kDim2);
      buttons.SetLampRange(kZeroKey, kZeroKey, kDim2);
      m_display->Clear();
      m_display->WriteText("PIN     ", 0);
      m_display->WriteText(std::string(static_cast<std::size_t>(std::min(m_pinDigits, kPinShown)), '*'),
                           CMultiLineDisplay::kLineWidth);
      return m_display->NeedsSending();
    case kPanelNamePage:
      return m_display->ShowPanelName(Params().panelName);
    case kIlluminationPage: {
      SetIlluminationPageLamps();
      const bool bright = m_illuminationChoice == 1;
      if (m_illuminationChoice < 0) return m_display->ShowIllumination(-1, false);
      return m_display->ShowIllumination(bright ? levels.upper : levels.lower, bright);
    }
    case kUserIdPage:
      return m_display->ShowUserId(Params().userId);
    case kUserNamePage:
      return m_display->ShowUserName(Params().userName);
    case kServerVersionPage:
      return m_display->ShowTaggedText(ServerVersionText(), 'S');
    case kBootVersionPage:
      return m_display->ShowTaggedText(CMultiLineDisplay::FormatVersion(PanelVersions()[0]), 'B');
    case kApplicationVersionPage:
      return m_display->ShowTaggedText(CMultiLineDisplay::FormatVersion(PanelVersions()[1]), 'A');
    default:
      return false;
  }
}

void CLx4709::ShowSetupPage() {
  if (!m_display) return;
  Buttons().ClearAllLamps();
  Buttons().SetLampsByFunction(ConfigTag("BMNU"), kLit2);
  SendIfDue(DrawSetupPage());
}

}  // namespace lx::panel

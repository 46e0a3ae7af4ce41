// The 4702's salvo buttons (a confirming second press) and its set-up menu: panel ID (with the
// system PIN before a change is asked for), panel name, illumination, user, versions.
#include <string>

#include "Lx4702Panel.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kLampLit = 0x12;
constexpr std::int32_t kLampLitDim = 0x11;
constexpr std::int32_t kLampActive = 0x22;
constexpr std::int32_t kLampActiveDim = 0x21;
constexpr std::int32_t kPanelIdModulo = 100000000;
constexpr std::int32_t kRaiseKey = 18;
constexpr std::int32_t kLowerKey = 37;
constexpr std::int32_t kLowSelection = 0;
constexpr std::int32_t kHighSelection = 1;

}  // namespace

int CLx4702::OnSalvo(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  PressSalvoButton(button->params[0]);
  return kHandled;
}

int CLx4702::OnMenu(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (!VersionsReceived()) SendVersionRequest();
  if (m_setupPage == kPinPage) {
    ConfirmPin();
    return kHandled;
  }
  if (m_setupPage == kNotInSetup) {
    m_savedState = State();
    m_typedPanelId = 0;
    m_illuminationSelection = -1;
    SetState(kSetup);
  }
  m_setupPage = NextSetupPage(m_setupPage, m_typedPanelId != 0);
  if (m_setupPage == kNotInSetup) {
    LeaveSetup();
    return kHandled;
  }
  DrawSetupPage();
  return kHandled;
}

void CLx4702::LeaveSetup() {
  SetState(m_savedState);
  m_typedPanelId = 0;
  m_pin.Open();
  m_illuminationSelection = -1;
  m_setupPage = kNotInSetup;
  Redraw();
}

int CLx4702::OnSetupKey(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  const std::int32_t index = button->index;
  switch (m_setupPage) {
    case kPanelIdPage:
      if (index > 9) return kHandled;
      m_typedPanelId = (m_typedPanelId * 10 + index) % kPanelIdModulo;
      break;
    case kConfirmPage:
      // "Save" asks for the system PIN first: the panel is renumbered only by who knows it.
      m_setupPage = index == 1 && m_typedPanelId != 0 ? kPinPage : kPanelIdPage;
      if (m_setupPage == kPanelIdPage) m_typedPanelId = 0;
      m_pin.Open();
      break;
    case kPinPage:
      m_pin.Type(index);
      break;
    case kIlluminationPage:
      if (index >= 0 && index <= 3) {
        m_illuminationSelection = index;
      } else if (index == kRaiseKey || index == kLowerKey) {
        if (const auto level = DimOrBrightSelection(m_illuminationSelection)) {
          StepIllumination(*level, index == kRaiseKey);
        }
      } else {
        m_illuminationSelection = -1;
      }
      break;
    default: break;
  }
  DrawSetupPage();
  return kHandled;
}

void CLx4702::ConfirmPin() {
  if (m_pin.Check(Params().systemPin, "panel ID change")) {
    Log(llmLxSystemEvents, "Panel ID change to " + std::to_string(m_typedPanelId) + " requested.");
    RequestPanelIdChange(m_typedPanelId);
    LeaveSetup();
    return;
  }
  // A wrong PIN starts the change again from the panel ID.
  m_typedPanelId = 0;
  m_setupPage = kPanelIdPage;
  DrawSetupPage();
}

void CLx4702::DrawSetupPage() {
  Buttons().ClearAllLamps();
  Buttons().SetLampsByFunction(ConfigTag("BMNU"), kLampActive);
  SendWhenDue(DrawSetupDisplay());
}

bool CLx4702::DrawSetupDisplay() {
  CMultiLineDisplay& display = *m_display;
  switch (m_setupPage) {
    case kPanelIdPage: {
      const bool editing = Settings().userProgram;
      if (editing) Buttons().SetLampRange(0, 9, kLampLit);
      return display.ShowPanelId(m_typedPanelId != 0 ? m_typedPanelId : Params().panelId, editing);
    }
    case kConfirmPage:
      Buttons().SetLampRange(0, 1, kLampLit);
      return display.ShowSaveCancel();
    case kPinPage:
      Buttons().SetLampRange(0, 9, kLampLit);
      display.Clear();
      display.WriteText("Sys PIN ", 0);
      display.WriteText(m_pin.Stars(), CMultiLineDisplay::kLineWidth);
      return display.NeedsSending();
    case kPanelNamePage: return display.ShowPanelName(Params().panelName);
    case kIlluminationPage: {
      bool due = false;
      DrawIlluminationPage(&due);
      return due;
    }
    case kUserIdPage: return display.ShowUserId(Params().userId);
    case kUserNamePage: return display.ShowUserName(Params().userName);
    case kServerVersionPage: {
      std::string name;
      CModuleVersionInfo(Traits().componentName).GetInternalName(name);
      return display.ShowTaggedText(name.empty() ? "      Unknown" : name, 'S');
    }
    case kBootVersionPage: return display.ShowTaggedText(CMultiLineDisplay::FormatVersion(PanelVersions()[0]), 'B');
    case kApplicationVersionPage:
      return display.ShowTaggedText(CMultiLineDisplay::FormatVersion(PanelVersions()[1]), 'A');
    default: return false;
  }
}

void CLx4702::DrawIlluminationPage(bool* due) {
  const PanelIllumination& levels = Settings().illumination;
  Buttons().SetLampRange(0, 0, kLampLit);
  Buttons().SetLampRange(1, 1, kLampActive);
  switch (m_illuminationSelection) {
    case -1: *due = m_display->ShowIllumination(-1, false); break;
    case kLowSelection:
      *due = m_display->ShowIllumination(levels.lower, false);
      Buttons().SetLampRange(8, 15, kLampLit);
      Buttons().SetLampRange(27, 34, kLampLitDim);
      if (levels.CanStep(IlluminationLevel::kDim, true)) Buttons().SetLampRange(kRaiseKey, kRaiseKey, kLampLit);
      if (levels.CanStep(IlluminationLevel::kDim, false)) Buttons().SetLampRange(kLowerKey, kLowerKey, kLampLit);
      break;
    case kHighSelection:
      *due = m_display->ShowIllumination(levels.upper, true);
      Buttons().SetLampRange(8, 15, kLampActive);
      Buttons().SetLampRange(27, 34, kLampActiveDim);
      if (levels.CanStep(IlluminationLevel::kBright, false)) Buttons().SetLampRange(kLowerKey, kLowerKey, kLampLit);
      if (levels.CanStep(IlluminationLevel::kBright, true)) Buttons().SetLampRange(kRaiseKey, kRaiseKey, kLampLit);
      break;
    default: break;  // selections 2 and 3 show nothing new
  }
}

}  // namespace lx::panel

// The 4707's set-up menu on its screen: versions, user ID, the panel ID (renumbering asks for
// the system PIN first) and the illumination. Keys are known by their index alone.
#include <string>

#include "Lx4707.h"
#include "Lx4707LampValues.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

using namespace lx4707;

namespace {

// Key indexes count from 0 while the screen counts from 1: the back key, 22, is labelled 23.
constexpr std::int32_t kBackKey = 22;
constexpr std::int32_t kExitKey = 23;
constexpr std::int32_t kCancelKey = 19;
constexpr std::int32_t kSaveKey = 20;
constexpr std::int32_t kRaiseKey = 81;
constexpr std::int32_t kLowerKey = 115;
constexpr std::int32_t kNumberLimit = 100000000;
std::int32_t KeyDigit(std::int32_t number, std::int32_t digit) {
  // The remainder keeps the last eight digits: 12345678 followed by 9 gives 123456789 and so
  // 23456789.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(number) * 10 + digit) % kNumberLimit);
}

}  // namespace

// Answers kHandled on every path, also for keys the page does not use.
int CLx4707::OnMenuButton(LxPanelButton* button) {
  const std::int32_t index = button->index;
  // Tested before the page, so that exit works from all pages, PIN entry included.
  if (index == kExitKey) {
    ExitMenu();
    return kHandled;
  }
  switch (m_menuPage) {
    case kMainPage:
      // Drops a number left from an earlier visit, so the panel ID page starts with the panel's
      // present ID.
      if (index == 0 || index == 2) m_enteredNumber = 0;
      if (index == 1) m_illuminationSelection = -1;
      if (index >= 0 && index <= 2) m_menuPage = index == 0 ? kVersionsPage : index == 1 ? kUserPage : kPanelPage;
      break;
    case kVersionsPage:
    case kUserPage:
      if (index == kBackKey) m_menuPage = kMainPage;
      break;
    case kPanelPage:
      if (index == 0) m_menuPage = kPanelIdPage;
      if (index == 1) m_menuPage = kIlluminationPage;
      if (index == kBackKey) m_menuPage = kMainPage;
      break;
    case kPanelIdPage:
      OnPanelIdKey(index);
      // The three key handlers below see to the redraw themselves, so these cases return instead
      // of reaching RedrawMenu.
      return kHandled;
    case kPinPage:
      OnPinKey(index);
      return kHandled;
    case kIlluminationPage:
      OnIlluminationKey(index);
      return kHandled;
    default:
      m_menuPage = kMainPage;
      break;
  }
  RedrawMenu();
  return kHandled;
}

// SAVE with a number asks for the system PIN before the panel is renumbered.
void CLx4707::OnPanelIdKey(std::int32_t index) {
  if (index >= 0 && index <= 9) {
    m_enteredNumber = KeyDigit(m_enteredNumber, index);
  } else if (index == kCancelKey) {
    m_enteredNumber = 0;
  } else if (index == kSaveKey && m_enteredNumber != 0) {
    m_pin.Open();
    m_menuPage = kPinPage;
  } else if (index == kBackKey) {
    m_menuPage = kPanelPage;
  }
  RedrawMenu();
}

void CLx4707::OnPinKey(std::int32_t index) {
  if (index >= 0 && index <= 9) {
    m_pin.Type(index);
  } else if (index == kSaveKey) {
    // A refused PIN falls through to the redraw and stays on the PIN page, which shows the
    // refusal. An accepted one requests the change and returns without a redraw.
    if (m_pin.Check(Params().systemPin, "panel ID change")) {
      Log(llmLxSystemEvents, "Panel ID change to " + std::to_string(m_enteredNumber) + " requested from the panel.");
      RequestPanelIdChange(m_enteredNumber);
      m_menuPage = kPanelIdPage;
      return;
    }
  } else if (index == kCancelKey || index == kBackKey) {
    m_pin.Open();
    // m_enteredNumber is kept, so the ID page shows the number again and SAVE can be tried once
    // more.
    m_menuPage = kPanelIdPage;
  }
  RedrawMenu();
}

void CLx4707::OnIlluminationKey(std::int32_t index) {
  if (index == kBackKey) {
    m_menuPage = kPanelPage;
  } else if (index == 0 || index == 1 || index == 2) {
    // 0 selects the lower level, 1 the upper, and -1 neither; an unrelated key also deselects.
    m_illuminationSelection = index == 2 ? -1 : index;
  } else if (index == kRaiseKey || index == kLowerKey) {
    // With nothing selected there is no level and the arrow keys have no effect.
    if (const auto level = DimOrBrightSelection(m_illuminationSelection)) StepIllumination(*level, index == kRaiseKey);
  } else {
    m_illuminationSelection = -1;
  }
  RedrawMenu();
}

void CLx4707::ExitMenu() {
  m_illuminationSelection = -1;
  // ReturnToSavedState has to come before m_savedState is overwritten with kMenu, and the redraw
  // last, so that it draws the state returned to.
  ReturnToSavedState();
  m_savedState = kMenu;
  Redraw();
}

void CLx4707::RedrawMenu() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  auto light = [&](std::initializer_list<std::int32_t> keys) {
    // A range with the same first and last key sets a single lamp.
    for (std::int32_t key : keys) buttons.SetLampRange(key, key, kAvailable);
  };
  switch (m_menuPage) {
    case kMainPage:
      light({0, 1, 2, kExitKey});
      m_display->ShowMainMenuPage();
      break;
    case kVersionsPage:
      light({kBackKey, kExitKey});
      m_display->ShowVersionsPage(BootVersionText(), ServerInternalName());
      break;
    case kUserPage:
      light({kBackKey, kExitKey});
      m_display->ShowUserIdPage(Params().userId);
      break;
    case kPanelPage:
      light({0, 1, kBackKey, kExitKey});
      m_display->ShowPanelMenuPage();
      break;
    case kPanelIdPage:
    case kPinPage:
      buttons.SetLampRange(0, 9, kAvailable);
      light({kCancelKey, kSaveKey, kBackKey, kExitKey});
      if (m_menuPage == kPinPage) {
        m_display->ShowPinEntryPage(m_pin.NumberDigits(), m_pin.Refused());
      } else {
        // With nothing keyed the present panel ID is shown, which is why CANCEL brings it back.
        m_display->ShowPanelIdEntryPage(m_enteredNumber != 0 ? m_enteredNumber : Params().panelId, m_pin.Refused());
      }
      break;
    case kIlluminationPage:
      m_display->ShowIlluminationMenuPage(Settings().illumination.lower, Settings().illumination.upper);
      SetIlluminationLamps();
      break;
    default:
      break;
  }
  SendLampsAndScreen();
}

std::string CLx4707::BootVersionText() {
  const std::vector<LxVersionInfo> versions = GetVersionInfo();
  // Only the first entry is used; without version data the text is empty.
  return versions.empty() ? std::string() : versions[0].tbsPartNumber;
}

std::string CLx4707::ServerInternalName() {
  std::string name;
  CModuleVersionInfo().GetInternalName(name);
  return name;
}

// The selected level's range of keys, and the arrows that can move it.
void CLx4707::SetIlluminationLamps() {
  CButtonArray& buttons = Buttons();
  const PanelIllumination& levels = Settings().illumination;
  buttons.SetLampRange(kBackKey, kExitKey, kAvailable);
  buttons.SetLampRange(0, 0, kAvailable);
  buttons.SetLampRange(1, 1, kOn);
  // Without a selection neither key range nor an arrow is lit. An arrow is lit only while its
  // level can still move: at lower 90 and upper 100 the lower level's raise key is dark.
  if (m_illuminationSelection == 0) {
    buttons.SetLampRange(48, 71, kAvailable);
    buttons.SetLampRange(82, 105, kDestAvailable);
    if (levels.CanStep(IlluminationLevel::kDim, true)) buttons.SetLampRange(kRaiseKey, kRaiseKey, kAvailable);
    if (levels.CanStep(IlluminationLevel::kDim, false)) buttons.SetLampRange(kLowerKey, kLowerKey, kAvailable);
  } else if (m_illuminationSelection == 1) {
    buttons.SetLampRange(48, 71, kOn);
    buttons.SetLampRange(82, 105, kDestOn);
    if (levels.CanStep(IlluminationLevel::kBright, false)) buttons.SetLampRange(kLowerKey, kLowerKey, kAvailable);
    if (levels.CanStep(IlluminationLevel::kBright, true)) buttons.SetLampRange(kRaiseKey, kRaiseKey, kAvailable);
  }
}

}  // namespace lx::panel

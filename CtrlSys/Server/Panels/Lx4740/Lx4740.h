// CLx4740: the desk panel with 30 buttons, each with a three-line LCD label and a coloured
// backlight, and an 8-line display of 42 characters. Its buttons come in pages (page 1 the home
// page); it routes one destination at a time (XY) or a multi-destination list (MD): device
// buttons, selection buttons on the XY levels or the MD entries, take, lock and protect,
// presets, salvos, the information page, a panel lock and the set-up menu on the buttons.
//
// A dark button does nothing, so the faces of each state are also the panel's enabling rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "LabelPanelModel.h"
#include "PanelDisplay.h"

namespace lx::panel {

class CLx4740 : public CLxLabelPanelModel {
 public:
  static constexpr std::int32_t kButtons = 30;
  enum PanelState : std::int32_t {
    kXY = 0, kMD = 7, kMenu = 13, kSalvoArmed = 14, kInformation = 17, kPanelLocked = 18, kStateCount = 19,
  };
  // The panel-ID change asks for the system PIN before the server is asked to renumber.
  enum MenuPage : std::int32_t { kMainMenu = 0, kVersions, kUser, kPanel, kPanelIdChange, kLcdColours, kPinEntry };

  CLx4740();
  ~CLx4740() override;

  std::int32_t PreviousState() const { return m_previousState; }
  std::int32_t MenuPageShown() const { return m_menuPage; }
  std::int32_t KeypadNumber() const { return m_keypadNumber; }
  std::int32_t MenuItem() const { return m_menuItem; }
  bool PanelLocked() const { return m_panelLocked; }
  const CPanelDisplay* Display() const { return m_display.get(); }

 protected:
  void CreateDisplay() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  void ClearScreens() override;
  bool InMultiDestinationState() const override { return State() == kMD; }

 private:
  using Handler = void (CLx4740::*)(LxPanelButton&);
  void FillHandlerTable();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);

  // Common steps.
  CSingleLevelRoute* CurrentXYLevel() const;
  void EndMDSelection();
  void DropShortError();
  bool RunXYTake();
  bool RunMDTake();
  void SetMDPreset(std::int32_t device);
  void ProgramMDSlot(std::int32_t device);
  void SetXYDestinationFromMD(std::int32_t device);

  // Handlers of both modes.
  void OnDefaultState(LxPanelButton& button);
  void OnModeToggle(LxPanelButton& button);
  void OnChop(LxPanelButton& button);
  void OnBroadcast(LxPanelButton& button);
  void OnReverse(LxPanelButton& button);
  void OnNavigate(LxPanelButton& button);
  void OnBack(LxPanelButton& button);
  void OnAliasToggle(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  void OnInfo(LxPanelButton& button);
  void OnInfoExit(LxPanelButton& button);
  void OnInfoPageUp(LxPanelButton& button);
  void OnInfoPageDown(LxPanelButton& button);
  void OnPagingDivider(LxPanelButton& button);
  // XY.
  void OnXYSource(LxPanelButton& button);
  void OnXYQuickSource(LxPanelButton& button);
  void OnXYDestination(LxPanelButton& button);
  void OnXYSourceDest(LxPanelButton& button);
  void OnXYTake(LxPanelButton& button);
  void OnXYPreviousSource(LxPanelButton& button);
  void OnXYFreeSource(LxPanelButton& button);
  void OnXYPresetRelease(LxPanelButton& button);
  void OnXYDestLock(LxPanelButton& button);
  void OnXYDestProtect(LxPanelButton& button);
  void OnXYHold(LxPanelButton& button);
  void OnXYSavePreset(LxPanelButton& button);
  void OnXYClearPreset(LxPanelButton& button);
  void OnXYSelect(LxPanelButton& button);
  void OnXYPageUp(LxPanelButton& button);
  void OnXYPageDown(LxPanelButton& button);
  // MD.
  void OnMDSource(LxPanelButton& button);
  void OnMDQuickSource(LxPanelButton& button);
  void OnMDDestination(LxPanelButton& button);
  void OnMDTake(LxPanelButton& button);
  void OnMDPreviousSource(LxPanelButton& button);
  void OnMDFreeSource(LxPanelButton& button);
  void OnMDPresetRelease(LxPanelButton& button);
  void OnMDDestLock(LxPanelButton& button);
  void OnMDDestProtect(LxPanelButton& button);
  void OnMDHold(LxPanelButton& button);
  void OnMDSavePreset(LxPanelButton& button);
  void OnMDClearPreset(LxPanelButton& button);
  void OnMDSelect(LxPanelButton& button);
  void OnMDPageUp(LxPanelButton& button);
  void OnMDPageDown(LxPanelButton& button);
  // Salvos.
  void OnSalvo(LxPanelButton& button);
  void OnSalvoSelect(LxPanelButton& button);
  void OnSalvoTake(LxPanelButton& button);
  void ExitSalvoState();
  void RegisterSalvoButtons();
  // The set-up menu (Lx4740Menu.cpp).
  void OnMenu(LxPanelButton& button);
  void OnMenuButton(LxPanelButton& button);
  void ExitMenu();
  void ShowMenuPage();
  void DrawMenuPage();
  void OnKeypadButton(std::int32_t index);
  void OnPinKey(std::int32_t key);
  void DrawKeypad();
  void StepLcdLevel(bool brighter);
  void ShowColourAdjustLamps();

  // Faces (Lx4740Faces.cpp).
  std::int32_t SelectionButtonCount();
  void UpdateStateLamps();
  void ShowRouteFaces(bool md);
  void ShowLevelOnButton(LxPanelButton& button);
  void ShowMDEntryOnButton(LxPanelButton& button);
  bool IsSelectionReachable(std::int32_t page, std::int32_t device, bool source, std::vector<std::int32_t>* visited) const;
  void ShowPagingLamps(bool md);
  void ShowSalvoState();
  void ShowLockedFaces();
  void SendDisplay(bool due);
  void ShowXYDisplayPage();
  void ShowMDDisplayPage();
  void ShowInformationPage();

  std::unique_ptr<CPanelDisplay> m_display;
  std::int32_t m_previousState = kXY;
  std::int32_t m_salvoReturnState = kXY;
  // XY and MD.
  bool m_xyHold = false;
  bool m_mdHold = false;
  bool m_presetHold = false;
  std::int32_t m_presetSource = 0;
  std::int32_t m_mdSlotToProgram = -1;
  std::int32_t m_xyOffset = 0;   // first XY level on the selection buttons
  std::int32_t m_xyDisplayOffset = 0;
  std::int32_t m_mdOffset = 0;   // first MD entry on the selection buttons
  std::int32_t m_mdDisplayOffset = 0;
  bool m_aliasToggle = false;
  bool m_panelLocked = false;
  // Salvos and information page.
  std::int32_t m_salvoButton = -1;
  std::int32_t m_salvoOffset = 0;
  std::int32_t m_messageOffset = 0;
  // The set-up menu.
  std::int32_t m_menuPage = kMainMenu;
  std::int32_t m_menuItem = 0;
  std::int32_t m_keypadNumber = 0;
  std::int64_t m_typedPin = 0;
  bool m_badPin = false;
  bool m_userProgramCopy = false;
};

// Adds the 4740's factory to a model registry.
void RegisterLx4740(PanelModelRegistry& registry);

}  // namespace lx::panel

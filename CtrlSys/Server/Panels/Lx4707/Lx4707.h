// CLx4707: the desk panel with 116 buttons and an 8x42 character screen. It routes in one of
// four panel modes (single destination, breakaway, multi destination, limited XY), previews a
// source before the take, shows the route builder's messages on an information page, locks,
// runs salvos on a confirming second press, and is the master of expansion panels.
//
// The button state machine is a table of handlers by state and button function; the lamps, the
// screen pages and the set-up menu follow the state. Every handler and every redraw runs under
// the panel lock (presses, posted messages, the distributor's callbacks).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "PanelDisplay4707.h"
#include "PanelModelFrame.h"
#include "PinGate.h"

namespace lx::panel {

class CLx4707 : public CLxPanelModel {
 public:
  static constexpr std::int32_t kButtonCount = 116;

  // The rows of the state table.
  enum PanelState : std::int32_t {
    kMultiDestination = 0,
    kXY = 1,
    kMenu = 2,
    kInformation = 3,
    kLimitedWithDest = 4,
    kLimitedWithoutDest = 5,
    kPreview = 6,
    kPanelLock = 7,
    kStateCount = 8
  };
  // The pages of the set-up menu.
  enum MenuPage : std::int32_t {
    kMainPage = 1,
    kVersionsPage = 2,
    kUserPage = 3,
    kPanelPage = 4,
    kPanelIdPage = 5,
    kPinPage = 6,
    kIlluminationPage = 7
  };

  CLx4707();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4707(WithoutStateTable);
  ~CLx4707() override;

  HRESULT PostPanelMessage(PanelUpdate update) override;

  // What the tests and the menu look at.
  std::int32_t SavedState() const { return m_savedState; }
  std::int32_t MenuPageShown() const { return m_menuPage; }
  const TakeFlagsText& TakeOptions() const { return m_takeFlags; }
  bool LevelView() const { return m_levelView; }
  std::int32_t LevelPageOffset() const { return m_levelPageOffset; }
  std::int32_t LinesPerPage() const { return m_linesPerPage; }

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  void ClearScreens() override;
  bool InMultiDestinationState() const override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  using Handler = int (CLx4707::*)(LxPanelButton*);

  void BuildStateTable();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  void BindTag(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler);
  std::int32_t Mode() const { return Settings().panelMode; }
  bool SourceShiftedParam(const LxPanelButton& button, std::int32_t* source) const;
  void ResetTake();
  void EnterState(std::int32_t state);
  void ReturnToSavedState();
  void SetAliasMode(std::int32_t mode);

  // Handlers: 0 when acted, -1 without a record, -2 for a dark button.
  int OnAliasToggle(LxPanelButton* button);
  int OnBroadcast(LxPanelButton* button);
  int OnReverse(LxPanelButton* button);
  int OnChop(LxPanelButton* button);
  int OnSalvo(LxPanelButton* button);
  int OnPanelLock(LxPanelButton* button);
  int OnSourcePreview(LxPanelButton* button);
  int OnInfo(LxPanelButton* button);
  int OnInfoExit(LxPanelButton* button);
  int OnMenu(LxPanelButton* button);
  int OnMenuButton(LxPanelButton* button);
  int OnDefaultState(LxPanelButton* button);
  int OnSourceShift(LxPanelButton* button);
  int OnDestShift(LxPanelButton* button);
  int OnSourceDestShift(LxPanelButton* button);
  int OnMDSource(LxPanelButton* button);
  int OnMDPageUp(LxPanelButton* button);
  int OnMDPageDown(LxPanelButton* button);
  int OnXYSource(LxPanelButton* button);
  int OnXYDestLock(LxPanelButton* button);
  int OnXYDestProtect(LxPanelButton* button);
  int OnLevel(LxPanelButton* button);
  int OnNoneAll(LxPanelButton* button);
  int OnXYPreviousSource(LxPanelButton* button);
  int OnXYFreeSource(LxPanelButton* button);
  int OnXYHoldPreset(LxPanelButton* button);
  int OnLevelPageUp(LxPanelButton* button);
  int OnLevelPageDown(LxPanelButton* button);
  int OnInfoPageUp(LxPanelButton* button);
  int OnInfoPageDown(LxPanelButton* button);
  int OnLimitedXYSource(LxPanelButton* button);
  int OnLimitedXYDest(LxPanelButton* button);
  int OnLimitedXYSourceDest(LxPanelButton* button);
  int OnMDDestLock(LxPanelButton* button);
  int OnMDDestProtect(LxPanelButton* button);
  int OnMDPreviousSource(LxPanelButton* button);
  int OnMDFreeSource(LxPanelButton* button);
  int OnHoldPreset(LxPanelButton* button);
  int OnPreviewSource(LxPanelButton* button);
  int OnPreviewSourceDest(LxPanelButton* button);
  int OnPreviewFreeSource(LxPanelButton* button);
  int OnPreviewSourceShift(LxPanelButton* button);
  int OnPreviewSourceDestShift(LxPanelButton* button);
  int OnPreviewTake(LxPanelButton* button);
  int OnPreviewPageUp(LxPanelButton* button);
  int OnPreviewPageDown(LxPanelButton* button);

  // Route steps the handlers share.
  void PagePanel(std::int32_t* offset, std::int32_t step);
  void LevelPageUp();
  void LevelPageDown();
  void TakeXYWithLevelReset(bool resetLevels);
  void PresetMDEntryAndRebuild(std::int32_t destination, std::int32_t source);
  void PresetMDAndRebuild(std::int32_t source);
  void TakeMDFromPreset(std::int32_t source);
  void RunMonitorForXYSlot();
  void RunMonitorForFirstMDEntry();
  void BuildMultiDestinationList(bool fromDestinationButtons);

  // Lamps and screen (the 4707's output side).
  void UpdateLamps();
  void SetStateLamps();
  void SetMultiDestinationLamps();
  void SetXYLamps();
  void SetLimitedXYLamps();
  void SetPreviewLamps();
  void SetInformationLamps();
  void SetCommonLamps();
  void SetSourceLamps();
  void SetSalvoLamps();
  void SetOptionLamps(std::int32_t off, std::int32_t on);
  void SetMDPagingLamps();
  void SetLevelPagingLamps();
  void SetLevelButtonLamps();
  void SetInfoLamp();
  void SetDestLockLamps(const CSingleLevelRoute* level);
  void LightTallyForLimitedXY();
  std::int32_t ShiftMode() const { return m_sourceShift ? 2 : 0; }
  std::int32_t DestShiftMode() const { return m_destShift ? 3 : 0; }
  CSingleLevelRoute* SelectedXYLevel() const;
  bool DrawMDPage(bool withPreset);
  bool DrawXYPage(bool withPreset);
  void DrawInformationPage();
  void SendLamps();
  void SendScreen(bool informationForm);
  void SendLampsAndScreen();
  void SendIlluminationTo(std::uint32_t ipAddress);
  void LogSendFailure(HRESULT hr, const char* what);

  // The set-up menu.
  void RedrawMenu();
  void SetIlluminationLamps();
  std::string BootVersionText();
  static std::string ServerInternalName();
  void OnPanelIdKey(std::int32_t index);
  void OnPinKey(std::int32_t index);
  void OnIlluminationKey(std::int32_t index);
  void ExitMenu();

  std::unique_ptr<CPanelDisplay4707> m_display;
  std::int32_t m_savedState = 0;
  bool m_panelLock = false;
  bool m_eightLevelMapFlag = true;
  CPanelDisplay4707::LevelMap m_eightLevelMap{};
  bool m_levelView = false;
  std::int32_t m_selectedLevel = 0;
  std::int32_t m_currentMDEntry = 0;
  std::int32_t m_levelPageOffset = 0;
  std::int32_t m_mdPageOffset = 0;
  std::int32_t m_infoPageOffset = 0;
  bool m_sourceShift = false;
  bool m_destShift = false;
  bool m_sourceDestShift = false;
  bool m_defaultSourceMaster = false;
  bool m_holdPreset = false;
  bool m_eightLines = false;
  std::int32_t m_linesPerPage = 4;
  bool m_aliasToggle = false;
  std::int32_t m_aliasDefault = 0;
  std::int32_t m_lastPressed = -1;
  std::int32_t m_previewButton = -1;
  std::int32_t m_menuPage = 0;
  std::int32_t m_illuminationSelection = 0;
  std::int32_t m_enteredNumber = 0;
  CPinGate m_pin{*this};
};

}  // namespace lx::panel

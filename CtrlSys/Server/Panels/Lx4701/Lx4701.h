// CLx4701: the desk panel with 46 buttons and the 8x42 screen beside its eight selection
// buttons. It routes XY (one destination, its levels on the screen) and multi-destination (a
// list of destinations taken together); devices are picked by device buttons or by keying a
// descriptor with category buttons (a category, then suffixes) and looking it up in the local
// database. It also has an info page, a salvo page, preset level mapping, a panel lock and a
// set-up menu.
//
// Everything a press does is one entry of the state table: 15 states by 67 button functions.
// Handlers run under the panel lock (the frame's press dispatch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LocalSalvoManager.h"
#include "PanelDisplay.h"
#include "PanelModelFrame.h"
#include "PinGate.h"

namespace lx::panel {

class CLx4701 : public CLxPanelModel {
 public:
  enum PanelState : std::int32_t {
    kXYSource = 0,
    kXYSourceEntry = 1,
    kXYDest = 2,
    kXYDestEntry = 3,
    kInfo = 4,
    kMDList = 5,
    kMDSource = 6,
    kMDSourceEntry = 7,
    kMDDest = 8,
    kMDDestEntry = 9,
    kMenu = 10,
    kSalvo = 11,
    kMapSourceLevel = 12,
    kMapDestLevel = 13,
    kLocked = 14,
    kStateCount = 15,
  };
  enum MenuPage : std::int32_t {
    kMainPage = 0,
    kVersionsPage = 1,
    kUserPage = 2,
    kPanelIdPage = 3,
    kIlluminationPage = 4,
    kLocalSalvoPage = 5,
    kForceReleasePage = 6,
    kPinPage = 7,
    kSaveSalvoPage = 8,
    kEraseSalvoPage = 9,
  };
  static constexpr std::int32_t kButtonCount = 46;
  static constexpr std::int32_t kDefaultAccessCode = 480713;
  static constexpr std::uint32_t kKeyedLimit = 100000000;
  static constexpr std::int32_t kPageSize = 8;       // one page: the eight selection buttons
  static constexpr std::int32_t kDigitZeroKey = 10;  // the key value of digit 0

  CLx4701();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4701(WithoutStateTable);
  // Adds the model to the registry the panel server makes panel objects from.
  static void Register(PanelModelRegistry& registry);
  ~CLx4701() override;

  std::int32_t MenuPageShown() const { return m_menuPage; }
  const TakeFlagsText& TakeOptions() const { return m_takeFlags; }
  CPanelDisplay* Display() const { return m_display.get(); }

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  bool InMultiDestinationState() const override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  // What a handler leaves for the table wrapper: a redraw by state, or nothing more.
  enum class After { kRedraw, kDone };
  using Member = After (CLx4701::*)(LxPanelButton&);

  void BuildStateTable();
  void BindXYStates();
  void BindMDStates();
  void BindOtherStates();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Member handler);
  // A press that is one call of the route builder, then a redraw.
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], void (CRouteBuilder::*action)());
  bool ParseFlagLine(const std::string& keyword, std::istream& fields);

  // Descriptor entry and lookups (Lx4701Entry.cpp).
  struct Entry {
    std::int32_t category = -1;
    std::string descriptor;
  };
  void ClearEntry(Entry& entry);
  void ClearBothEntries();
  void ResetTakeOptions();
  void ApplyXYDestinationRule();
  std::int32_t LookUpDevice(const Entry& entry, bool sourceSide);
  void ResolveXYSource();
  void ResolveXYDest();
  void ResolveMDSource();
  void ResolveMDDest();
  void SetMDPresetDevice(std::int32_t device);
  void AddMDDestinationAtSelection(std::int32_t device);
  void SelectXYDestination(std::int32_t device);
  void ResolveCurrentEntry();
  Entry& CurrentEntry();
  void ShowDescriptor(const Entry& entry);
  After StartCategory(LxPanelButton& button);
  After AddSuffix(LxPanelButton& button);
  After Backspace(LxPanelButton& button);
  After ToggleScroll(LxPanelButton& button);
  std::int32_t ScrollStartDevice();
  struct ScrollPlace {
    std::int32_t index = -1;  // the category's
    std::int32_t type = 0;
    std::int32_t position = -1;  // the entered device's among the category's, -1 none
    std::int32_t count = 0;
  };
  bool FindScrollPlace(ScrollPlace* place);
  void StepScroll(int step);
  bool ScrollAtEnd(int step);

  // XY handlers (Lx4701XY.cpp).
  After XYPresetSource(LxPanelButton& button);
  After XYDestination(LxPanelButton& button);
  After XYQuickSource(LxPanelButton& button);
  After XYFreeSource(LxPanelButton& button);
  After XYPreviousSource(LxPanelButton& button);
  After XYTake(LxPanelButton& button);
  After XYHoldToggle(LxPanelButton& button);
  After XYSaveToggle(LxPanelButton& button);
  After XYClearPresets(LxPanelButton& button);
  After XYLevelSelect(LxPanelButton& button);
  After XYPageBack(LxPanelButton& button);
  After XYPageForward(LxPanelButton& button);
  After XYPage(int step);
  After ToXYSource(LxPanelButton& button);
  After ToXYDest(LxPanelButton& button);
  After XYSideToggle(LxPanelButton& button);
  After LevelMapping(LxPanelButton& button);
  After LevelMappingSelect(LxPanelButton& button);
  After LevelMappingClear(LxPanelButton& button);
  After LevelExpander(LxPanelButton& button);
  After LevelsContract(LxPanelButton& button);
  void SetPresetLevelMode(std::int32_t mode);
  void ApplyHold();
  void ApplySave();
  CSingleLevelRoute* CurrentXYLevel() const;
  std::int32_t CurrentLevelSource() const;

  // Multi-destination handlers (Lx4701MD.cpp).
  After MDPresetSource(LxPanelButton& button);
  After MDAddDestination(LxPanelButton& button);
  After MDQuickSource(LxPanelButton& button);
  After MDPreviousSource(LxPanelButton& button);
  After MDTake(LxPanelButton& button);
  After KeepSelectionToggle(LxPanelButton& button);
  After MDSaveToggle(LxPanelButton& button);
  After MDClearPresets(LxPanelButton& button);
  After MDEntrySelect(LxPanelButton& button);
  After MDRemoveEntry(LxPanelButton& button);
  After MDPageBack(LxPanelButton& button);
  After MDPageForward(LxPanelButton& button);
  After MDListPageBack(LxPanelButton& button);
  After MDListPageForward(LxPanelButton& button);
  After PageDigit(LxPanelButton& button);
  After PageDigitsClear(LxPanelButton& button);
  After ToMDList(LxPanelButton& button);
  After ToMDDest(LxPanelButton& button);
  After MDSideToggle(LxPanelButton& button);
  void EnterMDList();
  std::int32_t SelectedMDSlot() const;

  // Handlers of every routing state (Lx4701XY.cpp).
  After ChopToggle(LxPanelButton& button);
  After BroadcastToggle(LxPanelButton& button);
  After ReverseToggle(LxPanelButton& button);
  After DefaultState(LxPanelButton& button);
  After ModeSwitch(LxPanelButton& button);
  After AliasNamesToggle(LxPanelButton& button);
  After PanelLockToggle(LxPanelButton& button);
  After OpenInfo(LxPanelButton& button);
  After LeaveInfo(LxPanelButton& button);
  After InfoBack(LxPanelButton& button);
  After InfoForward(LxPanelButton& button);

  // Salvo page and set-up menu (Lx4701Menu.cpp).
  After OpenSalvoPage(LxPanelButton& button);
  After LeaveSalvoPage(LxPanelButton& button);
  After SalvoSelect(LxPanelButton& button);
  After SalvoExecute(LxPanelButton& button);
  After SalvoPageBack(LxPanelButton& button);
  After SalvoPageForward(LxPanelButton& button);
  After SalvoDeselectAll(LxPanelButton& button);
  After OpenMenu(LxPanelButton& button);
  After LeaveMenu(LxPanelButton& button);
  After MenuSelect(LxPanelButton& button);
  After MenuDigit(LxPanelButton& button);
  After MenuUp(LxPanelButton& button);
  After MenuDown(LxPanelButton& button);
  After MenuClear(LxPanelButton& button);
  void SelectOnMainPage(std::int32_t selection);
  void SelectOnPanelIdPage(std::int32_t selection);
  void SelectOnIlluminationPage(std::int32_t selection);
  void SelectOnForceReleasePage(std::int32_t selection);
  void SelectOnPinPage(std::int32_t selection);
  void SelectLocalSalvo(std::int32_t selection);
  void SelectOnRecordPage(std::int32_t selection);
  void SaveRecordedSalvo(std::int32_t row);
  void EraseLocalSalvo(std::int32_t row);
  bool IsLocalSalvoRow(std::int32_t row) const;
  void ResetMenu();
  void OpenPinEntry(MenuPage returnPage);
  void AdjustIllumination(bool up);
  bool CanAdjust(bool up) const;
  // The level the illumination page's selection moves (2: the third setting).
  std::optional<IlluminationLevel> AdjustedLevel() const;

  // Lamps and screens (Lx4701Lamps.cpp).
  void RedrawMenu();
  void RedrawMenuPage();
  void RedrawSalvoPage();
  void RedrawLocalSalvoPage();
  void LightSourceSideXY();
  void LightDestSideXY();
  void LightListState();
  void LightMDSourceSide();
  void LightMDDestSide();
  void LightInfoState();
  void LightLevelMapping();
  void LightXYRoute(bool destSide);
  template <class Route>
  void LightLockProtect(const Route& route, bool destSide);
  void LightXYLevelSelections(std::int32_t lamp, std::int32_t selectedLamp);
  void LightMDSelections(std::int32_t lamp, std::int32_t selectedLamp, std::int32_t freeLamp);
  void LightXYPages(std::int32_t lamp);
  void LightTakeOptions(std::int32_t lamp, std::int32_t activeLamp);
  void LightInfoLamp(bool hasText, std::int32_t lamp);
  void LightCategoryEntry(const Entry& entry, bool sourceSide, std::int32_t lamp, std::int32_t activeLamp);
  void LightIlluminationPattern(std::int32_t even, std::int32_t odd);
  void SetLamp(const char (&tag)[5], std::int32_t lamp);
  void SetLamps(std::initializer_list<std::int32_t> tags, std::int32_t lamp);
  std::vector<LxPanelButton*> CategoryButtons();
  void SendLamps();
  void SendScreen(bool due);
  void ShowXYScreen();
  void ShowMDScreen();
  void ShowInfoScreen();
  void ShowMenuScreen();

  std::unique_ptr<CPanelDisplay> m_display;
  CLxLocalSalvoMgr m_localSalvos;
  std::int32_t m_savedState = kXYSource;
  std::int32_t m_salvoReturnState = kXYSource;

  Entry m_source;
  Entry m_dest;
  std::vector<std::size_t> m_suffixLengths;
  bool m_scrollMode = false;

  std::int32_t m_xyOffset = 0;
  std::int32_t m_mdOffset = 0;
  std::int32_t m_salvoOffset = 0;
  std::int32_t m_infoOffset = 0;
  std::int32_t m_pageDigits = 0;

  std::int32_t m_lastPresetSource = 0;
  std::int32_t m_presetLevelMode = 0;
  std::int32_t m_mapSourceDevice = 0;
  std::int32_t m_mapSourceLevel = 0;
  std::int32_t m_mapDestLevel = 0;

  bool m_hold = false;
  bool m_save = false;
  bool m_keepSelection = false;
  bool m_defaultSourceMaster = false;
  bool m_jumpToSelection = false;
  bool m_releaseHoldAfterTake = false;
  bool m_clearPresetMapping = false;
  bool m_breakawayAsterisk = true;
  bool m_continuousScrolling = true;
  bool m_enableSourceLock = true;
  bool m_enableSourceProtect = true;
  bool m_enableDestLock = true;
  bool m_enableDestProtect = true;
  bool m_panelLocked = false;
  bool m_aliasToggled = false;
  std::uint32_t m_aliasDefault = 0;  // the name table shown while the alias names are not toggled

  std::int32_t m_menuPage = kMainPage;
  MenuPage m_pinReturnPage = kMainPage;
  std::int32_t m_illuminationItem = -1;
  std::uint32_t m_keyedNumber = 0;
  CPinGate m_pin{*this};
  bool m_pinAccepted = false;
  std::int32_t m_localSalvoOffset = 0;
  std::uint32_t m_accessCode = kDefaultAccessCode;
};

}  // namespace lx::panel

// CLx4742: the desk panel with 36 buttons that each carry a three-line label and a coloured lamp,
// and a 4x21 main display. Its configuration defines numbered pages of buttons, one current at
// a time. It routes XY (one destination and its levels) and multi-destination (a list taken
// together), picks devices by button, from a category's device list laid over the buttons, or by
// a name spelled with suffix buttons, and has info, salvo confirmation, level assign, panel lock
// and a set-up menu on the buttons.
//
// Standalone, or the stacking master of 4746 expansion panels: each expansion's buttons follow
// the master's own (46 per stacking position), its pages come from its own file, and the master
// draws its labels and lamps and sends them to the expansion's address.
//
// Every press is one entry of the state table: 19 states standalone, the same 19 again for the
// stacking master (state + 19), by 67 button functions. The lamps are the table's other half: a
// dark button does nothing. Handlers run under the panel lock (the frame's press dispatch).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CategoryNameEntry.h"
#include "LabelLayout.h"
#include "LabelPanel.h"
#include "Lx4742LocalFile.h"
#include "LocalSalvoManager.h"
#include "PanelDisplay4742.h"
#include "PanelModelFrame.h"
#include "PinGate.h"

namespace lx::panel {

class CLx4742 : public CLxPanelModel {
 public:
  enum PanelState : std::int32_t {
    kXYSelection = 0,
    kXYSourceList = 1,
    kXYSourceName = 2,
    kXYSelection2 = 3,
    kXYDestList = 4,
    kXYDestName = 5,
    kMDPageEntry = 6,
    kMDSelection = 7,
    kMDSourceList = 8,
    kMDSourceName = 9,
    kMDSelection2 = 10,
    kMDDestList = 11,
    kMDDestName = 12,
    kMenu = 13,
    kSalvoConfirmation = 14,
    kAssignSourceLevel = 15,
    kAssignDestLevel = 16,
    kInfo = 17,
    kLocked = 18,
    kStackingOffset = 19,  // a stacking master's state is the standalone one + 19
    kStateCount = 38,
  };
  enum MenuPage : std::int32_t {
    kMainPage = 0,
    kVersionsPage = 1,
    kUserPage = 2,
    kPanelPage = 3,
    kPanelIdPage = 4,
    kColourPage = 5,
    kPinPage = 6,  // the system PIN, asked before the panel's ID changes
  };
  static constexpr std::int32_t kButtonCount = 36;
  static constexpr std::int32_t kExpansionButtons = 46;
  static constexpr std::int32_t kStandalone = 420;
  static constexpr std::int32_t kStackingMaster = kBehaviour4742Server;
  // Bounds of what files and the wire give: page numbers, stacking positions, page history.
  static constexpr std::int32_t kMaxPage = 999;
  static constexpr std::int32_t kMaxStackingPosition = 8;
  static constexpr std::size_t kPageHistoryLimit = 64;
  static constexpr std::uint32_t kStackRefreshMs = 51;

  CLx4742();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4742(WithoutStateTable);
  ~CLx4742() override;
  static void Register(PanelModelRegistry& registry);

  bool Initialize(const LxPanelStartParams& params) override;
  // Releases what the panel holds; a second call finds nothing left to release.
  void Shutdown();
  HRESULT SendIllumination() override;
  bool SaveLocalConfig() override;

  // What tests and the panel server read.
  bool StackingMaster() const { return m_behaviour == kStackingMaster; }
  std::int32_t CurrentPage() const { return m_currentPage; }
  std::int32_t MenuPageShown() const { return m_menuPage; }
  const LabelCell& Cell(std::int32_t button) const { return *m_cells.Cell(button); }
  std::uint8_t Layout(std::int32_t button) const { return m_layouts[static_cast<std::size_t>(button)]; }
  const std::string& TypedName(bool source) const { return (source ? m_sourceName : m_destName).Name(); }
  const TakeFlagsText& TakeOptions() const { return m_takeFlags; }
  const Lx4742Levels& Levels() const { return m_levels; }
  CPanelDisplay4742* Display() const { return m_display.get(); }

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void RedrawAfterPress() override;
  void ShowDownloadScreen() override;
  void ClearScreens() override;
  bool InMultiDestinationState() const override;
  void LoadLocalConfig() override;
  void ParseConfigLine(const std::string& line) override;

 private:
  using Member = void (CLx4742::*)(LxPanelButton&);
  // Which lamps a handler acts on: lit buttons only, or any (chop, broadcast, reverse, the
  // salvo confirmation's other salvo buttons, level assign, which checks the lamp itself).
  enum class Lamps { kLitOnly, kAny };
  struct Cell4742 {
    const char* tag;
    Member handler;
    Lamps lamps = Lamps::kLitOnly;
  };

  // State table (Lx4742.cpp).
  void BuildStateTable();
  void BindRow(std::int32_t state, std::initializer_list<Cell4742> cells, const std::vector<const char*>& except = {});
  void BindEveryFunction(std::int32_t state, Member handler);
  void BindCell(std::int32_t state, const Cell4742& cell);
  std::int32_t Base() const { return State() % kStackingOffset; }
  std::int32_t ForBehaviour(std::int32_t standalone) const {
    return StackingMaster() ? standalone + kStackingOffset : standalone;
  }
  void EnterState(std::int32_t standalone) { SetState(ForBehaviour(standalone)); }
  void SaveStateAndEnter(std::int32_t standalone);
  void ReturnToPreviousState() { SetState(m_previousState); }

  // Configuration (Lx4742Config.cpp).
  bool ParseOptionLine(const std::string& keyword, std::istream& fields);
  void ParsePageLine(std::istream& fields);
  void ParseButtonLine(std::istream& fields, std::map<std::int32_t, CButtonArray>& pages, std::int32_t page,
                       std::int32_t buttonCount);
  // A PAGE_NAME line's page into `names` and `pages` (arrays of `buttonCount`); 0 for a refused one.
  std::int32_t ParsePage(std::istream& fields, std::map<std::int32_t, std::string>& names,
                         std::map<std::int32_t, CButtonArray>& pages, std::int32_t buttonCount);
  void ReadExpansionConfig(const std::vector<std::string>& lines, ExpansionPanelRecord& expansion);
  // An expansion registers through the frame: refused without its LX4746_SUBPANEL line or with
  // more buttons than a 4746 has, placed at its stacking position, its pages read from its file.
  std::int32_t ExpansionButtonCount(std::int32_t panelId, std::int32_t announced) override;
  std::int32_t ExpansionFirstButton(std::int32_t panelId) override;
  void ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record) override;
  void ParseSubPanelLine(std::istream& fields);
  void ReloadIllumination();
  void RegisterStackClients();

  // Pages (Lx4742Pages.cpp).
  void SelectButtonPage(std::int32_t page);
  void SelectPageAndSalvos(std::int32_t page);
  void RegisterSalvoButtons();
  void BackToPageOne();
  void PushPage();
  void MergeExpansionButtons();
  // The labels every redraw starts from: the master's configured ones in its cells, and each
  // expansion button's configured ones in its record (what faces wrote there before is gone).
  void ShowConfiguredLabels();
  // Every label blank, the expansions' too (lists and the menu draw on empty buttons).
  void BlankAllLabels();
  std::int32_t SelectionButtonCount() const;
  std::int32_t VisitedButtons() { return StackingMaster() ? Buttons().Count() : kButtonCount; }

  // Handlers shared by the modes (Lx4742Common.cpp).
  void ResetTakeOptions();
  void ClearBothNames();   // categories and typed names
  void EmptyTypedNames();  // the typed names only
  void OnDefaultState(LxPanelButton& button);
  void OnModeToggle(LxPanelButton& button);
  void EnterMDMode();
  void EnterXYMode();
  void OnBack(LxPanelButton& button);
  void OnNavigate(LxPanelButton& button);
  void OnSalvo(LxPanelButton& button);
  void OnSalvoSelect(LxPanelButton& button);
  void OnSalvoTake(LxPanelButton& button);
  void LeaveSalvoConfirmation();
  void OnInfo(LxPanelButton& button);
  void OnInfoPageDown(LxPanelButton& button);
  void OnInfoPageUp(LxPanelButton& button);
  void OnInfoExit(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  void OnMenu(LxPanelButton& button);
  void OnAliasToggle(LxPanelButton& button);
  void OnChop(LxPanelButton& button);
  void OnBroadcast(LxPanelButton& button);
  void OnReverse(LxPanelButton& button);

  // XY handlers (Lx4742XY.cpp).
  void XYTake();
  void ClearShortErrorWhenInUse();
  void SetXYDestination(std::int32_t device);
  void PresetXYSource(std::int32_t device, bool monitor);
  void OnXYDestination(LxPanelButton& button);
  void OnXYSource(LxPanelButton& button);
  void OnXYSourceDest(LxPanelButton& button);
  void OnXYQuickSource(LxPanelButton& button);
  void OnXYTake(LxPanelButton& button);
  void OnXYDestLock(LxPanelButton& button);
  void OnXYDestProtect(LxPanelButton& button);
  void OnXYPresetRelease(LxPanelButton& button);
  void OnXYFreeSource(LxPanelButton& button);
  void OnXYPreviousSource(LxPanelButton& button);
  void OnXYHold(LxPanelButton& button);
  void OnXYSavePreset(LxPanelButton& button);
  void OnXYClearPreset(LxPanelButton& button);
  void OnXYSelect(LxPanelButton& button);
  void OnXYPageDown(LxPanelButton& button);
  void OnXYPageUp(LxPanelButton& button);
  void OnLevelDisplayPageDown(LxPanelButton& button);
  void OnLevelDisplayPageUp(LxPanelButton& button);
  void OnLevelExpander(LxPanelButton& button);
  void OnLevelsContract(LxPanelButton& button);
  void OnLevelAssign(LxPanelButton& button);
  void OnLevelAssignSelect(LxPanelButton& button);
  void OnLevelAssignClear(LxPanelButton& button);
  void OnXYCategory(LxPanelButton& button);
  void OnXYSourceList(LxPanelButton& button);
  void OnXYDestinationList(LxPanelButton& button);
  void OnXYSourceNameBackspace(LxPanelButton& button);
  void OnXYDestNameBackspace(LxPanelButton& button);
  void OnXYNameTake(LxPanelButton& button);
  void OnXYNameBack(LxPanelButton& button);
  void OnXYNameClearPreset(LxPanelButton& button);

  // MD handlers (Lx4742MD.cpp).
  void MDPreset(std::int32_t device);
  void MDAssignDestination(std::int32_t device);
  void MDReleaseRule();
  bool MDTake();
  void OnMDSelect(LxPanelButton& button);
  void OnMDSource(LxPanelButton& button);
  void OnMDDestination(LxPanelButton& button);
  void OnMDSourceDest(LxPanelButton& button);
  void OnMDQuickSource(LxPanelButton& button);
  void OnMDTake(LxPanelButton& button);
  void OnMDDestLock(LxPanelButton& button);
  void OnMDDestProtect(LxPanelButton& button);
  void OnMDPresetRelease(LxPanelButton& button);
  void OnMDFreeSource(LxPanelButton& button);
  void OnMDPreviousSource(LxPanelButton& button);
  void OnMDHold(LxPanelButton& button);
  void OnMDSavePreset(LxPanelButton& button);
  void OnMDClearPreset(LxPanelButton& button);
  void OnMDPageDown(LxPanelButton& button);
  void OnMDPageUp(LxPanelButton& button);
  void OnMDDisplayPageDown(LxPanelButton& button);
  void OnMDDisplayPageUp(LxPanelButton& button);
  void OnMDCategory(LxPanelButton& button);
  void OnMDPagingMode(LxPanelButton& button);
  void OnPageNumberDigit(LxPanelButton& button);
  void OnPageNumberClear(LxPanelButton& button);
  void OnPageNumberBack(LxPanelButton& button);
  void OnMDSourceList(LxPanelButton& button);
  void OnMDDestinationList(LxPanelButton& button);
  void OnMDSourceNameBackspace(LxPanelButton& button);
  void OnMDDestNameBackspace(LxPanelButton& button);
  void OnMDNameTake(LxPanelButton& button);
  void OnMDNameBack(LxPanelButton& button);
  void OnMDNameClearPreset(LxPanelButton& button);

  // Device lists and names (Lx4742Lists.cpp).
  struct ListPick {
    bool leave = false;    // button 16 on the first page: back to the previous state
    bool take = false;     // button 32 of a source list
    std::int32_t device = 0;  // the device picked, 0 none
  };
  ListPick PickFromList(const LxPanelButton& button, bool source, std::int32_t* page, std::int32_t category);
  std::vector<std::int32_t> ListButtons(bool source) const;
  std::int32_t ListPageSize(bool source) const;
  void ShowDeviceList(bool source, std::int32_t category, std::int32_t page, std::int32_t marked,
                      std::int32_t currentSource, bool canTake);
  void OpenCategory(CCategoryNameEntry& name, std::int32_t category, std::int32_t suffixPage, std::int32_t listColour,
                    std::int32_t listState, std::int32_t nameState);
  void Suffix(LxPanelButton& button, bool source, void (CLx4742::*select)());
  void Backspace(bool source, void (CLx4742::*select)());
  void SelectXYSourceByName();
  void SelectXYDestinationByName();
  void SelectMDSourceByName();
  void SelectMDDestinationByName();
  void OnXYSourceSuffix(LxPanelButton& button);
  void OnXYDestSuffix(LxPanelButton& button);
  void OnMDSourceSuffix(LxPanelButton& button);
  void OnMDDestSuffix(LxPanelButton& button);
  void NameBack();

  // Faces by state and the refresh (Lx4742Faces.cpp).
  void RefreshByState();
  void DrawFaces();
  void DrawXYFaces(std::int32_t base);
  void DrawMDFaces(std::int32_t base);
  void DrawNameEntryFaces(std::int32_t base);
  void DrawSalvoConfirmation();
  void DrawAssignFaces(std::int32_t base);
  void DrawInfoFaces();
  void DrawLockedFaces();
  void DrawMDPageLamps();
  void DrawCommonLamp(LxPanelButton& button, bool xy);
  void DrawDeviceLamp(LxPanelButton& button, bool xy, std::int32_t base);
  void ShowLevelOnButton(LxPanelButton& button, std::int32_t slot);
  void ShowMDEntryOnButton(LxPanelButton& button, std::int32_t slot);
  void ShowXYStatus(LxPanelButton& button);
  void ShowNoMD(LxPanelButton& button);
  void ShowLockFace(LxPanelButton& button, bool protect, bool xy);
  bool NavigateLeadsToCurrent(std::int32_t page, std::vector<std::int32_t>& visited) const;
  void SetLampColour(LxPanelButton& button, bool active) { button.lamp = ButtonLamp(button, active); }
  void SetLabel(std::int32_t button, int line, const std::string& text);
  void BlankLabel(std::int32_t button);
  void ShowDeviceName(const LxPanelButton& button);
  std::string DeviceName(std::int32_t device) const;
  bool XYDestinationSet() const;
  CMultiDstRouteEntry* SingleSelectedEntry() const;
  std::int32_t XYPresetSource() const;
  std::int32_t XYCurrentSource() const;
  bool BreakawayMarker() const;

  // Sending (Lx4742Send.cpp).
  void SendLampStates();
  void SendChangedLabels(bool force = false);
  void SendLampsAndLabels();
  void SendLabelBlocks();
  void SendDisplay();
  void DrawXYPage();
  void DrawMDPage();
  void DrawMessagesPage();
  void UpdateCellLayouts();
  HRESULT SendTo(std::uint32_t ipAddress, std::uint16_t code, std::vector<std::uint8_t> payload);
  LabelIllumination IlluminationLevels() const;
  void RefreshExpansions();
  void SendExpansion(const ExpansionPanelRecord& expansion, const std::vector<std::uint8_t>& lamps);
  // Whether a stacking master's refresh may go now: one per 51 ms; a refresh held back runs on
  // the frame's timer when its pause is over.
  bool StackRefreshDue();

  // Set-up menu (Lx4742Menu.cpp).
  void OnMenuButton(LxPanelButton& button);
  void ShowMenuPage();
  void ShowMainPage();
  void ShowVersionsPage();
  void ShowUserPage();
  void ShowPanelPage();
  void ShowPanelIdPage();
  void ShowColourPage();
  void ShowPinPage();
  void OnPinPageButton(std::int32_t index);
  void ShowColourAdjustLamps();
  void MenuLamp(std::int32_t button, std::uint8_t lamp);
  void MenuText(std::int32_t button, const char* first, const std::string& second, const std::string& third);
  void MenuTwoLines(std::int32_t button, const char* first, const std::string& text);
  void LeaveMenu();
  void OnMainPageButton(std::int32_t index);
  void OnColourPageButton(std::int32_t index);
  void StepColourLevel(bool brighter);

  std::unique_ptr<CPanelDisplay4742> m_display;
  CLxLocalSalvoMgr m_localSalvos;
  CLabelCells m_cells{kButtonCount};
  std::array<std::uint8_t, kButtonCount> m_layouts;
  CLabelCells m_expansionCells{kExpansionButtons};
  std::array<std::uint8_t, kExpansionButtons> m_expansionLayouts;
  CResendShadow m_lampShadow;
  CResendShadow m_labelShadow;
  Lx4742Levels m_levels;

  std::int32_t m_behaviour = kStandalone;
  std::int32_t m_previousState = kMDSelection;
  std::int32_t m_salvoReturnState = kMDSelection;

  // Pages: the configured arrays by number (the current one is the frame's array, copied from
  // here and merged with the expansions' buttons).
  std::map<std::int32_t, std::string> m_pageNames;
  std::map<std::int32_t, CButtonArray> m_pages;
  std::int32_t m_pageUnderConstruction = 0;
  std::int32_t m_currentPage = 0;
  std::string m_pageName;
  std::deque<std::int32_t> m_pageHistory;

  // Stacked panels: sub-panel ID to stacking position (the registered ones are the frame's
  // expansion records).
  std::map<std::int32_t, std::int32_t> m_subPanels;
  std::uint32_t m_lastStackRefresh = 0;
  bool m_stackRefreshed = false;

  CCategoryNameEntry m_sourceName{*this};
  CCategoryNameEntry m_destName{*this};
  std::int32_t m_listColour = 0;
  std::int32_t m_xyListPage = 0;
  std::int32_t m_mdListPage = 0;

  std::int32_t m_levelSlotOffset = 0;
  std::int32_t m_levelDisplayFirst = 0;
  bool m_levelListShown = false;
  std::array<std::int32_t, 3> m_threeLevelMap{};
  bool m_threeLevelMapInUse = false;
  bool m_contractLevels = false;
  std::int32_t m_lastSourceDevice = 0;
  std::int32_t m_assignSourceLevel = 0;
  std::int32_t m_assignDestLevel = 0;
  bool m_xyHold = false;
  bool m_mdHold = false;
  bool m_savePreset = false;

  std::int32_t m_selectedMDSlot = -1;
  std::int32_t m_mdListOffset = 0;
  std::int32_t m_mdDisplayFirst = 0;
  std::int32_t m_typedPageNumber = 0;
  std::int32_t m_selectionButtonCount = 0;

  std::int32_t m_infoFirst = 0;
  std::int32_t m_salvoButton = -1;
  bool m_panelLocked = false;
  bool m_aliasNamesOn = false;
  std::int32_t m_defaultAliasSet = 0;
  std::string m_aliasSetName;

  // Options of the configuration file.
  bool m_useCategoryColour = false;
  bool m_srcDstImmediateTake = true;
  bool m_userMDDefinable = true;
  bool m_jumpBackAfterSrcSel = false;
  bool m_jumpBackAfterTake = false;
  bool m_jumpBackAfterDstSel = false;
  bool m_jumpToMDSelection = false;
  bool m_releaseHoldAfterTake = false;
  bool m_defaultSourceMaster = false;
  bool m_enableDestLock = true;
  bool m_enableDestProtect = true;
  bool m_clearPresetMapping = false;
  std::int32_t m_defaultDestination = 0;

  // Set-up menu.
  std::int32_t m_menuPage = kMainPage;
  std::int32_t m_typedNumber = 0;
  CPinGate m_pin{*this, CPinGate::Refusal::kShownUntilNextDigit};
  bool m_editingAllowed = false;
  std::int32_t m_colourItem = 0;  // 1-14, 0 none
  bool m_shutDown = false;
};

// Texts of the set-up menu: an ID right-aligned in 8 characters ("_" before it, "ID ERROR" past 8
// digits, underscores only for a text starting with 0), a text over two lines of 8, and the word
// of an LCD colour level (empty outside 1 to 3).
std::string FitIdText(const std::string& text);
std::array<std::string, 2> SplitName(const std::string& text);
const char* LevelWordText(std::int32_t level);

}  // namespace lx::panel

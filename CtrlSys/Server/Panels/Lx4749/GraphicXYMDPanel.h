// CGraphicXYMDPanel: the XY and multi-destination behaviour that the graphic desk panels (4749,
// 4754) share, as one handler base: their keywords, their numbered button pages, their local
// file, the states 0 to 18 with one handler per (state, button function), the take, lock,
// preset, salvo and take-flag buttons and the panel menu. A model is its shape (button counts,
// list geometry, keys that move) and the cells of the state table where it differs.
//
// The buttons a press finds are those of the current page: going to a page copies its
// configured buttons into the frame's array (an expansion's buttons, appended there, live on the
// page they were registered on). Every handler runs under the panel lock (the frame's
// PressButton takes it); a dark button does nothing unless the handler says otherwise, so the
// lamps the redraw lights are also the panel's rules.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GraphicLocalFile.h"
#include "LabelPanel.h"
#include "LocalSalvoManager.h"
#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "PinGate.h"

namespace lx::panel {

class CScreenModel;

// What makes one graphic model differ from the other.
struct GraphicModelShape {
  PanelModelTraits traits;
  std::int32_t lampCount;         // lamps in the lamp message
  std::int32_t entryButtons;      // the first buttons whose selection buttons count as entries
  std::int32_t selectionLimit;    // a selection button above this index does nothing; -1 none
  std::int32_t listBack;          // list states: the back button,
  std::int32_t listTake;          // the take button (source lists),
  std::int32_t listNext;          // and the next-page button
  std::int32_t menuDarkerKey;     // the colour page's MAKE COLOR DARKER key
  std::int32_t startState;        // before the configuration is read
  std::int32_t infoScrollStep;
  bool debouncedPaging;           // page keys act at most once per kPagingDebounceMs
  bool selectionFollowsXY;        // selecting an MD entry makes its destination the XY one
  bool homePageClearsHistory;     // navigating to page 1 empties the page history
  std::int32_t labelGroups;       // label messages per refresh,
  std::int32_t labelGroupCells;   // the labels each carries,
  std::int32_t labelGroupPadding; // and the zero bytes after its last record
  bool textDisplay;               // a four-line text display beside the labels
  // The length word of a full label group where the panel reads another than 26 per label,
  // and the zero bytes after a last group that carries fewer labels (-1: labelGroupPadding).
  std::int32_t labelGroupLength = 0;
  std::int32_t shortGroupPadding = -1;
  bool salvoArmedNavigation = false;  // navigation keys stay lit while a salvo is armed
  std::int32_t displayWindow = 0;     // entries of the display window that pages apart (0 none)
  // The main, suffix, level-assign, info, armed-salvo and menu pages light by their own rule
  // sets (GraphicXYMDFaces.cpp, the menu's pages); else every button with a handler is lit.
  bool pageRuleSets = false;
  // The menu's main page offers the panel-local salvo recorder (LOCAL SALVOS on key 4).
  bool menuLocalSalvos = true;
  // A multi-destination entry button and the MD status key name the entry's destination on their
  // bottom line (else its first level's source).
  bool entryNamesDestination = false;
  // A device list's page keys point (0x26) to the current device when it lies on another page.
  bool listKeysPointToCurrent = false;
  // The MD page-number entry lights by its own rule set too (BACK, CLEAR once a number is typed,
  // the digits that lead to a page); else every button with a handler is lit there.
  bool pageEntryRules = false;
};

// The three labels and the fixed-label flag after a button line's numbers (the rest of the line,
// from the tab after the last number): every field behind its own tab, so an empty one keeps its
// place.
void ReadButtonTexts(std::istream& fields, LxPanelButton* button);

class CGraphicXYMDPanel : public CLxPanelModel {
 public:
  enum GraphicState : std::int32_t {
    kXY = 0, kXYSourceList = 1, kXYSourceSuffix = 2, kXYDestList = 4, kXYDestSuffix = 5, kMDPageNumber = 6,
    kMD = 7, kMDSourceList = 8, kMDSourceSuffix = 9, kMDDestList = 11, kMDDestSuffix = 12, kMenu = 13,
    kSalvoArmed = 14, kLevelAssignSource = 15, kLevelAssignDest = 16, kInfo = 17, kPanelLocked = 18,
    kSharedStateCount = 19,
  };
  // The panel menu's pages; the PIN page confirms a typed panel ID.
  enum MenuPage : std::int32_t {
    kMainMenu = 0, kVersionsPage = 1, kUserPage = 2, kPanelPage = 3, kPanelIdPage = 4, kColoursPage = 5,
    kLocalSalvosPage = 6, kRecordingPage = 7, kSalvoPlacePage = 8, kSalvoDescriptionPage = 9,
    kEraseSalvoPage = 10, kPinPage = 11,
  };
  static constexpr std::uint32_t kPagingDebounceMs = 151;
  // A download suspends the panel's presses and posts for this long (the frame's time bound).
  static constexpr std::uint32_t kDownloadSuspendMs = 30000;
  static constexpr std::size_t kSalvoDescriptionLength = 8;
  static constexpr std::int32_t kTypedDigits = 100000000;  // a typed number keeps its last 8 digits
  static constexpr std::uint8_t kDisplayBlock = 4;  // the 289 block of a text display

  // A numbered page of the configuration: its name and buttons.
  struct ButtonPage {
    std::string name;
    std::unique_ptr<CButtonArray> buttons;
  };

  explicit CGraphicXYMDPanel(const GraphicModelShape& shape);
  ~CGraphicXYMDPanel() override;

  // The handler bound to (state, function tag); "" for an ignored cell.
  std::string_view HandlerName(std::int32_t state, std::int32_t tag) const;
  const GraphicModelShape& Shape() const { return m_shape; }

  // What the tests read back.
  std::int32_t SavedState() const { return m_savedState; }
  // The state whose page shows: a locked panel's the one it was locked in.
  std::int32_t ShownState() const { return State() == kPanelLocked ? m_lockReturnState : State(); }
  std::int32_t StateBeforeSalvo() const { return m_stateBeforeSalvo; }
  std::int32_t Page() const { return m_page; }
  const std::map<std::int32_t, ButtonPage>& Pages() const { return m_pages; }
  std::size_t PageHistoryDepth() const { return m_pageHistory.size(); }
  std::int32_t MenuPageShown() const { return m_menuPage; }
  std::int32_t TypedPanelId() const { return m_typedPanelId; }
  bool MayEditPanelId() const { return m_mayEditPanelId; }
  const LcdColours& Colours() const { return m_colours; }
  std::int32_t ColourRow() const { return m_colourRow; }
  std::int32_t ArmedSalvoButton() const { return m_armedSalvo; }
  bool PanelLocked() const { return m_panelLocked; }
  bool XYHold() const { return m_manualLevelSelect; }
  bool MDHold() const { return m_mdHold; }
  bool PresetHold() const { return m_presetHold; }
  bool LevelsContracted() const { return m_levelsContracted; }
  std::int32_t SourceCategory() const { return m_sourceCategory; }
  std::int32_t DestCategory() const { return m_destCategory; }
  const std::string& SourceDescriptor() const { return m_sourceDescriptor; }
  const std::string& DestDescriptor() const { return m_destDescriptor; }
  std::int32_t ListPage() const { return m_xyListPage; }
  std::int32_t MDListPage() const { return m_mdListPage; }
  std::int32_t LevelListStart() const { return m_levelListStart; }
  std::int32_t MDListStart() const { return m_mdListStart; }
  std::int32_t VfdFirstEntry() const { return m_vfdFirstEntry; }
  std::int32_t VfdFirstLevel() const { return m_vfdFirstLevel; }
  std::int32_t MDSlotToAssign() const { return m_mdSlotToAssign; }
  std::int32_t XYDestination() const { return m_xyDestination; }
  std::int32_t LastSource() const { return m_lastSource; }
  std::int32_t AliasSet() const { return m_aliasSet; }
  std::int32_t InfoScroll() const { return m_infoScroll; }
  const std::string& SalvoDescription() const { return m_salvoDescription; }
  CLxLocalSalvoMgr& LocalSalvos() { return m_localSalvos; }
  const LabelCell* Label(std::int32_t button) const { return m_labels.Cell(button); }
  std::uint8_t LayoutCode(std::int32_t button) const;
  // The text display's 32 characters; empty on a model without one.
  std::string DisplayText() const { return m_display ? m_display->Text() : std::string(); }
  // The lamp bytes of the last redraw.
  const std::vector<std::uint8_t>& Lamps() const { return m_lamps; }
  bool SaveLocalConfig() override;

 protected:
  using Handler = void (CGraphicXYMDPanel::*)(LxPanelButton&);
  enum class Lamp { kLitOnly, kAnyLamp };

  // Binds one cell, named for HandlerName; the state table of the frame dispatches it.
  void Bind(std::initializer_list<std::int32_t> states, const char* tag, const char* name, Handler handler,
            Lamp lamp = Lamp::kLitOnly);
  // Every function of the state to the handler, except the tags given.
  void BindAllBut(std::int32_t state, std::initializer_list<const char*> ignored, const char* name, Handler handler,
                  Lamp lamp = Lamp::kLitOnly);
  // The cells the models share, then the model's own (BindModelCells).
  void FillStateTable();
  virtual void BindModelCells() = 0;
  // The catch-all states' ignored functions differ by model.
  virtual std::initializer_list<const char*> CatchAllIgnored() const = 0;

  // Frame hooks.
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ClearScreens() override;
  void ShowDownloadScreen() override;
  void AfterNotificationUpdate() override { Redraw(); }
  void CreateDisplay() override;
  bool InMultiDestinationState() const override;
  void LoadLocalConfig() override;
  void ParseConfigLine(const std::string& line) override;
  HRESULT SendIllumination() override;
  // Message 290: the button levels and the LCD colour levels (to the panel and its expansions).
  std::vector<std::uint8_t> IlluminationPayload() const;
  // A keyword of the model's own; false for another.
  virtual bool ParseOwnLine(const std::string& keyword, std::istream& fields) {
    (void)keyword;
    (void)fields;
    return false;
  }
  // Whether a category list's devices take the colour of the category button that opened it.
  virtual bool UsesCategoryColour() const { return false; }
  // The start state of the panel's behaviour, its page and XY destination (the default state's
  // last steps before the notifications are rebuilt).
  virtual void EnterStartState();
  // The lamps of the current page by state, before the lamp message is sent.
  virtual void ComputeLamps();
  // The route pages show the XY level's text with this page text on line 4.
  virtual bool ShowsRouteText() const;
  virtual std::string PageText() const { return std::string(LabelCell::kLineWidth, ' '); }
  // The screen model on which a name being spelled shows (the category's name as its message, the
  // descriptor as its label field); none by default.
  virtual CScreenModel* SpellingScreen() { return nullptr; }
  // The level whose route the text display shows; 0 the one at the route's current slot.
  virtual std::int32_t DisplayLevel() const { return 0; }
  // A label whose layout code stays 3 (all three lines), whatever lines hold text.
  virtual bool KeepsThreeLineLayout(std::int32_t button) const {
    (void)button;
    return false;
  }
  // The bottom line of the XY status key: the name of the first source found on the XY route's
  // levels, blank when none has one.
  virtual std::string XYStatusName(const CSingleDstRoute& route) const;
  // The text display's category field: the category being spelled and the end of its name.
  virtual std::string CategoryText() const;
  std::string CategoryField(std::int32_t category, const std::string& descriptor) const;
  // The model's own drawing after the panel's lamps, text and labels went.
  virtual void AfterRedraw() {}
  // A model's own screen, drawn over the page's labels and lamps before they are sent.
  virtual void DrawScreen() {}
  // The text display when it changed or is due; nothing on a model without one.
  CLxFourLineDisplay* Display() { return m_display.get(); }
  void SendDisplay();
  // Page keys by the window of selection buttons over the XY levels or the multi-destination
  // entries: dark without a selection button on the page.
  void ShowListPagingLamps(bool md);
  // The page keys move the display window by its size (no paging divider, or one that pages
  // only the display) rather than the selection buttons by their count.
  bool PagesByWindow() const { return m_shape.displayWindow > 0 && (!m_pagingDivider || m_pageVfdOnly); }

  // Pages.
  // One button line (function, index, four parameters, up to three labels and the fixed-label
  // flag) into `page`, its index moved by `indexOffset`; skipped unless the moved index lies in
  // [firstIndex, endIndex). A fourth parameter above 39 loses 40 when `reduceColour`.
  bool ParseButtonLine(std::istream& fields, CButtonArray* page, std::int32_t indexOffset, std::int32_t firstIndex,
                       std::int32_t endIndex, bool reduceColour = true);
  void GoToPage(std::int32_t page);
  void ReturnToPageOne();
  void RegisterPageSalvos();
  std::int32_t EntriesPerPage();
  bool PagingDebounceElapsed();

  // Shared steps of the handlers.
  void ResetTakeFlags();
  void ClearCategories();
  void MDRefresh();
  void MDRelease();
  void SetXYDestination(std::int32_t device);
  // A destination put into a slot of the panel's own MD list (none for slot -1), the list saved
  // and its notifications rebuilt; it becomes the current destination.
  void AddMDDestinationAt(std::int32_t device, std::int32_t slot);
  // Arms the salvo of `button` in `armedState`; leaving it comes back to the current state.
  void ArmSalvo(std::int32_t button, std::int32_t armedState);
  void SetLastSource(std::int32_t source) { m_lastSource = source; }
  void SetLabelLine(std::int32_t button, int line, std::string_view text) { m_labels.SetCellLine(button, line, text); }
  CLabelCells& LabelCells() { return m_labels; }
  // The texts a state writes over the configured labels before they go (on the main pages the
  // mode, lock, protect and status keys).
  virtual void ShowStateTexts();
  // Whether the XY destination's levels take different sources (the route's rule).
  bool HasMixedSources() const { return RouteBuilder()->XYRoute().HasMixedSources(); }
  void ApplyHoldFlags();
  bool XYTakeCore();
  bool MDTakeCore();
  void TakeXYNow();
  void EnterMDMode();
  void EnterXYMode();
  void ClearMDPresets();
  void LoadIllumination();
  void SetButtonLampColour(std::int32_t button, std::int32_t colourCode);

  // XY selection.
  void OnSourceXY(LxPanelButton& button);
  void OnDestinationXY(LxPanelButton& button);
  void OnSourceDestXY(LxPanelButton& button);
  void OnSelectionXY(LxPanelButton& button);
  void OnLevelAssign(LxPanelButton& button);
  void OnSelectionLevelAssign(LxPanelButton& button);
  void OnLevelExpander(LxPanelButton& button);
  void OnLevelsContract(LxPanelButton& button);
  // Multi-destination.
  void OnSourceMD(LxPanelButton& button);
  void OnDestinationMD(LxPanelButton& button);
  void OnSourceDestMD(LxPanelButton& button);
  void OnSelectionMD(LxPanelButton& button);
  void OnPageDownMD(LxPanelButton& button);
  void OnPageUpMD(LxPanelButton& button);
  void OnVfdPageDown(LxPanelButton& button);
  void OnVfdPageUp(LxPanelButton& button);
  void OnVfdPagingDivider(LxPanelButton& button);
  void OnMDPagingMode(LxPanelButton& button);
  void OnPageNumberDigitMD(LxPanelButton& button);
  void OnClearPageNumberMD(LxPanelButton& button);
  void OnBackPageNumber(LxPanelButton& button);
  // Categories and suffixes.
  void OnCategoryXY(LxPanelButton& button);
  void OnCategoryMD(LxPanelButton& button);
  void OnSourceCategoryListXY(LxPanelButton& button);
  void OnDestCategoryListXY(LxPanelButton& button);
  void OnSourceCategoryListMD(LxPanelButton& button);
  void OnDestCategoryListMD(LxPanelButton& button);
  void OnSourceSuffixXY(LxPanelButton& button);
  void OnDestSuffixXY(LxPanelButton& button);
  void OnSourceSuffixMD(LxPanelButton& button);
  void OnDestSuffixMD(LxPanelButton& button);
  void OnClearSourceSuffixXY(LxPanelButton& button);
  void OnClearDestSuffixXY(LxPanelButton& button);
  void OnClearSourceSuffixMD(LxPanelButton& button);
  void OnClearDestSuffixMD(LxPanelButton& button);
  void OnBackCategoryXY(LxPanelButton& button);
  void OnBackCategoryMD(LxPanelButton& button);
  // Takes.
  void OnTakeXY(LxPanelButton& button);
  void OnTakeXYCategory(LxPanelButton& button);
  void OnTakeMD(LxPanelButton& button);
  void OnTakeMDCategory(LxPanelButton& button);
  void OnQuickSourceXY(LxPanelButton& button);
  void OnQuickSourceMD(LxPanelButton& button);
  void OnTakeSalvo(LxPanelButton& button);
  void EndSalvoState(LxPanelButton& button);
  // Pages, navigation and modes.
  void OnBack(LxPanelButton& button);
  void OnNavigate(LxPanelButton& button);
  void OnDefaultState(LxPanelButton& button);
  void OnXYMDMode(LxPanelButton& button);
  void OnPageDownXY(LxPanelButton& button);
  void OnPageUpXY(LxPanelButton& button);
  void OnInfo(LxPanelButton& button);
  void OnInfoClose(LxPanelButton& button);
  void OnInfoScrollDown(LxPanelButton& button);
  void OnInfoScrollUp(LxPanelButton& button);
  void OnAliasNamesToggle(LxPanelButton& button);
  void OnToggleDisplay(LxPanelButton& button);
  // Lock, preset, salvo and take-flag buttons.
  void OnBroadcast(LxPanelButton& button);
  void OnReverse(LxPanelButton& button);
  void OnChop(LxPanelButton& button);
  void OnDestLockXY(LxPanelButton& button);
  void OnDestProtectXY(LxPanelButton& button);
  void OnPresetReleaseXY(LxPanelButton& button);
  void OnFreeSourceXY(LxPanelButton& button);
  void OnPreviousSourceXY(LxPanelButton& button);
  void OnHoldPresetXY(LxPanelButton& button);
  void OnSavePresetXY(LxPanelButton& button);
  void OnClearPresetXY(LxPanelButton& button);
  void OnClearPresetXYCategory(LxPanelButton& button);
  void OnDestLockMD(LxPanelButton& button);
  void OnDestProtectMD(LxPanelButton& button);
  void OnPresetReleaseMD(LxPanelButton& button);
  void OnFreeSourceMD(LxPanelButton& button);
  void OnPreviousSourceMD(LxPanelButton& button);
  void OnHoldPresetMD(LxPanelButton& button);
  void OnSavePresetMD(LxPanelButton& button);
  void OnClearPresetMD(LxPanelButton& button);
  void OnClearPresetMDCategory(LxPanelButton& button);
  void OnCancelLevelAssign(LxPanelButton& button);
  void OnSalvo(LxPanelButton& button);
  void OnSalvoArmed(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  // The panel menu.
  void OnMenu(LxPanelButton& button);
  void OnMenuButton(LxPanelButton& button);

  std::int32_t DefaultDestination() const { return m_defaultDestination; }
  void NoteLastSource(std::int32_t device) { m_lastSource = device; }

  std::int32_t m_savedState = 0;
  std::int32_t m_stateBeforeSalvo = 0;
  // The 4754's display settings: the window of the display paged apart from the buttons, and
  // the display-and-buttons behaviour.
  bool m_pagingDivider = false;
  bool m_pageVfdOnly = false;
  bool m_displayMode = false;

  // The menu's pages shared with a model's own menu: the page shown (MenuPageShown), the keys of
  // the panel-ID, PIN and colour pages, and their drawing from blank.
  // Names spelled by suffixes: the suffix's text onto the descriptor (its length kept), the last
  // one off again (false with none kept), and forgetting them all with the descriptor.
  void AppendSuffix(std::string* descriptor, std::int32_t suffixId);
  bool RemoveLastSuffix(std::string* descriptor);
  void ForgetSuffixes() { m_suffixLengths.clear(); }
  std::int32_t DeviceByDescriptor(std::int32_t category, const std::string& descriptor) const;
  std::int32_t DeviceAtListIndex(std::int32_t category, std::int32_t listIndex, std::int32_t type) const;
  void SetMenuPage(std::int32_t page) { m_menuPage = page; }
  // The system PIN that confirms a new panel ID (and the 4749's re-boot of its clients).
  CPinGate m_pin{*this};
  void MenuOnMainPage(std::int32_t key);
  void MenuOnPanelIdPage(std::int32_t key);
  void MenuOnPinPage(std::int32_t key);
  void MenuOnColoursPage(std::int32_t key);
  // The digit of a menu keypad key (0 to 9 on keys 1 to 10).
  static std::int32_t KeypadDigit(std::int32_t key);
  static constexpr std::uint8_t kMenuKeyLamp = 0x12;  // a key of a menu page
  // The menu page shown, drawn from blank on the labels and lamps (only its keys lit), and sent.
  void ShowMenuPage();
  // The same drawing without the sending, for a model whose redraw sends.
  void DrawMenuPage();
  void ShowMenuKey(std::int32_t button, std::string_view top, std::string_view middle, std::string_view bottom,
                   std::uint8_t lamp = kMenuKeyLamp);
  void ShowMenuKeypad();
  void ClearLabelsAndLamps();
  // A page the model draws itself (labels and lamps); false where the shared pages decide.
  virtual bool ShowModelPage() { return false; }
  void SendLamps();
  void SendLabels();
  // The label groups of one send, in group order; the shared rule sends them all at once.
  virtual void SendLabelGroups(std::vector<std::vector<std::uint8_t>> groups);
  // One label group; false when the session refused it, which is logged and makes the next
  // redraw send every group again.
  bool SendLabelGroup(std::size_t group, const std::vector<std::uint8_t>& payload);

 private:
  struct CellName {
    std::array<const char*, CConfigAtom::kButtonFunctionCount> names{};
  };

  // Pages.
  bool ParseCommonLine(const std::string& keyword, std::istream& fields);
  void StartPage(std::istream& fields);
  // Lists and descriptors.
  std::int32_t ListIndex(std::int32_t button, std::int32_t page, bool sourceList) const;
  // The list-state press: back, take or next page; false when it is a device button.
  bool ListControl(LxPanelButton& button, std::int32_t* listPage, bool sourceList, bool (CGraphicXYMDPanel::*take)());
  void ReturnFromList();
  void SelectXYSourceByDescriptor();
  void SelectXYDestByDescriptor();
  void SelectMDSourceByDescriptor();
  void SelectMDDestByDescriptor();
  void PresetXY(std::int32_t device);
  void PresetMD(std::int32_t device);
  void AssignMDDestination(std::int32_t device);
  void EnterCategoryPage(LxPanelButton& button, std::int32_t state);
  void BackFromCategory(LxPanelButton& button);
  void StatusMonitorOfLevel(const CSingleDstRoute& route);
  // Paging.
  void PageLevelList(bool down);
  void PageMDList(bool down);
  // The menu.
  void MenuOnRecordingPage(std::int32_t key);
  void MenuOnDescriptionPage(std::int32_t key);
  void MenuOnErasePage(std::int32_t key);
  void ChangeColour(bool brighter);
  void SaveRecordedSalvo();
  void ExitMenu();
  // Drawing.
  // The source, destination and preset source a route's lamps mark: those of its level at the
  // current slot (the first selected one, else the first available); no source or destination without a destination, without slots or in breakaway.
  struct CurrentDevices {
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::int32_t preset = 0;
  };
  static CurrentDevices CurrentOf(const CSingleDstRoute* route);
  // The lamp of a button on the XY or multi-destination main page; nullopt where the general
  // rule (lit where a handler exists) decides.
  std::optional<std::uint8_t> MainPageLamp(const LxPanelButton& button, bool md) const;
  // The lock and protect state of the destination the main page's lock keys act on; false
  // without one (no XY destination, or not exactly one selected entry).
  bool MainPageDestState(bool md, LxLockProtRel* state) const;
  // The texts of the mode, lock and protect keys on the main pages, over their configured ones.
  void ShowMainPageTexts(bool md);
  // The status key: the route's status, preset and source names, red while another holds it.
  void ShowStatusKey(std::int32_t button, bool md);
  void ShowLabels();
  // A category's devices over the buttons, with the page keys and (on source lists) TAKE.
  void ShowDeviceListPage();
  // Pages whose buttons show the route (GraphicXYMDFaces.cpp).
  std::int32_t SelectionButtonCount();
  void ShowLevelButton(LxPanelButton& button);
  void ShowMDEntryButton(LxPanelButton& button);
  void ShowEntryTexts(std::int32_t button, const CMultiDstRouteEntry& entry);
  // The category's name from the local database; empty when it cannot be read.
  std::string CategoryName(std::int32_t category) const;
  void ShowSpelledDescriptor(const std::string& descriptor);
  void ShowSelectLevelButton(LxPanelButton& button, bool source);
  void ShowAliasButton(LxPanelButton& button);
  void ShowWindowKeys(bool toggle, bool divider);
  void ShowRouteButtons();
  void ComputeSuffixPageLamps(bool source, bool md);
  void ComputeLevelAssignLamps(bool source);
  void ComputePageEntryLamps();
  void ComputeInfoLamps();
  void ComputeSalvoArmedLamps();
  void ShowMenuVersions();
  void ShowMenuIdentity();
  void ShowMenuPanelIdEntry();
  void ShowMenuColours();
  void ShowMenuSalvoPage();
  void ShowMenuKeyboard();
  void ComputeLayoutCodes();
  // The route text of the XY level (status, preset or category, destination, a blank line 4),
  // sent as label group 4 when it is due; only the route pages show it.
  void SendText();

  GraphicModelShape m_shape;
  std::vector<CellName> m_cellNames;
  std::map<std::int32_t, ButtonPage> m_pages;
  std::int32_t m_configPage = -1;  // the page the configuration's button lines go to
  std::int32_t m_page = -1;
  std::deque<std::int32_t> m_pageHistory;
  std::uint32_t m_lastListStep = 0;
  bool m_lastListStepSet = false;
  // Settings.
  bool m_userMDDefinable = true;
  bool m_sourceMasterDefault = false;
  bool m_enableLock = true;
  bool m_enableProtect = true;
  bool m_releaseHoldAfterTake = false;
  bool m_jumpToMDSelection = false;
  bool m_jumpBackAfterSourceSelection = false;
  bool m_jumpBackAfterDestSelection = false;
  bool m_jumpBackAfterTake = false;
  bool m_immediateTake = true;
  bool m_clearPresetMapping = false;
  std::int32_t m_defaultDestination = 0;
  std::int32_t m_defaultAliasSet = 0;
  std::string m_defaultAliasText;
  // Selections.
  bool m_manualLevelSelect = false;
  bool m_mdHold = false;
  bool m_presetHold = false;
  bool m_levelsContracted = false;
  bool m_panelLocked = false;
  // The lock keeps its own way back, so that the return state of a page it is taken on stays.
  std::int32_t m_lockReturnState = 0;
  bool m_aliasToggle = false;
  std::int32_t m_aliasSet = 0;
  std::int32_t m_xyDestination = 0;
  std::int32_t m_lastSource = 0;
  std::int32_t m_listColour = 0;  // the colour code of the category button that opened the list
  std::int32_t m_sourceCategory = -1;
  std::int32_t m_destCategory = -1;
  std::string m_sourceDescriptor;
  std::string m_destDescriptor;
  std::vector<std::size_t> m_suffixLengths;
  std::int32_t m_xyListPage = 0;
  std::int32_t m_mdListPage = 0;
  std::int32_t m_levelListStart = 0;
  std::int32_t m_vfdFirstLevel = 0;
  std::int32_t m_mdListStart = 0;
  std::int32_t m_vfdFirstEntry = 0;
  std::int32_t m_mdSlotToAssign = -1;
  std::int32_t m_assignSourceLevel = 0;
  std::int32_t m_armedSalvo = -1;
  std::int32_t m_lockButton = -1;
  std::int32_t m_menuListStart = 0;
  std::int32_t m_infoScroll = 0;
  std::int32_t m_entriesPerPage = 0;
  std::int32_t m_typedPage = 0;
  // The menu.
  std::int32_t m_menuPage = kMainMenu;
  std::int32_t m_typedPanelId = 0;
  bool m_mayEditPanelId = false;
  std::int32_t m_colourRow = 0;
  LcdColours m_colours = DefaultLcdColours();
  std::int32_t m_salvoSlot = -1;
  std::string m_salvoDescription;
  std::int32_t m_textMode = 0;
  CLxLocalSalvoMgr m_localSalvos;
  // Drawing.
  CLabelCells m_labels;
  std::vector<std::uint8_t> m_layoutCodes;  // sent with the labels, not compared
  CResendShadow m_labelShadow;
  std::unique_ptr<CLxFourLineDisplay> m_display;
  CResendShadow m_textShadow;
  std::vector<std::uint8_t> m_lamps;
  CLabelPanelPart m_lampPart;
};

}  // namespace lx::panel

// CLx4749: the 4749 desk panel, 31 buttons with three-line LCD labels (28 of them lit) and a
// four-line display. In its LCD XY/MD behaviour it runs the graphic panels' shared states 0 to
// 18; its configuration also chooses the server behaviour (states 19 to 24) or the 4709
// behaviour (25 to 30), whose states it enters at start. It is the master of expansion panels
// (4748 clients, remote panels): their buttons follow its own in its button array.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GraphicXYMDPanel.h"
#include "SetupPages.h"

namespace lx::panel {

class CLx4749 : public CGraphicXYMDPanel {
 public:
  static constexpr std::int32_t kButtons = 31;
  static constexpr std::int32_t kStates = 31;
  static constexpr std::int32_t kServerSource = 19;
  static constexpr std::int32_t kServerDest = 20;
  static constexpr std::int32_t kServerAssign = 21;
  static constexpr std::int32_t kServerCategoryPages = 22;
  static constexpr std::int32_t kServerSalvo = 23;
  static constexpr std::int32_t kServerSetup = 24;
  // The setup menu's own pages; 1 to 5 are the panel menu's.
  enum SetupPage : std::int32_t {
    kSetUpsPage = 6, kSaveSetUpPage = 7, kConfirmSavePage = 8, kRecallSetUpPage = 10, kClearSetUpPage = 12,
    kConfirmClearPage = 13, kRebootPage = 14, kRebootPinPage = 15,
  };
  static constexpr std::int32_t k4709Source = 25;
  static constexpr std::int32_t k4709Dest = 26;
  static constexpr std::int32_t k4709Salvo = 27;
  static constexpr std::int32_t k4709Menu = 28;
  static constexpr std::int32_t k4709Level = 29;
  static constexpr std::int32_t k4709Locked = 30;
  enum Behaviour : std::int32_t { kServerBehaviour = 490, k4709Behaviour = 491, kLcdBehaviour = 492 };
  static constexpr std::int32_t kSetUps = 12;
  // An expansion panel has at most 76 buttons (a TB32); the master's array stays bounded.
  static constexpr std::int32_t kMaxExpansionButtons = 76;
  static constexpr std::int32_t kMaxButtonArray = 1024;
  // A client panel's buttons are three groups of nine, each the buttons of one destination.
  static constexpr std::int32_t kClientGroups = 3;
  static constexpr std::int32_t kClientGroupButtons = 9;

  CLx4749();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4749(WithoutStateTable);
  ~CLx4749() override;

  bool Initialize(const LxPanelStartParams& params) override;

  std::int32_t Behaviour() const { return m_behaviour; }
  std::int32_t SetUpNumber() const { return m_setUpNumber; }
  const std::map<std::int32_t, std::string>& LevelSets() const { return m_levelSets; }
  const std::map<std::int32_t, std::string>& SetUpNames() const { return m_setUpNames; }
  const std::vector<std::int32_t>& SourceCategoryIndex() const { return m_sourceCategoryIndex; }
  const std::vector<std::int32_t>& DestCategoryIndex() const { return m_destCategoryIndex; }
  const std::vector<PanelSalvoEntry>& SalvoList() const { return m_salvoList; }
  // The pages of a family: 0 source categories, 1 destination categories, 2 suffixes.
  const std::map<std::int32_t, ButtonPage>& FamilyPages(int family) const { return m_familyPages[family]; }
  // The server behaviour's choices.
  bool DestSide() const { return m_destSide; }
  std::int32_t SalvoIndex() const { return m_salvoIndex; }
  bool ShowLevelSetNames() const { return m_showLevelSetNames; }
  std::int32_t SetupPageShown() const { return m_setupPage; }
  std::int32_t SelectedCategory() const { return m_selectedCategory; }
  const std::string& Descriptor() const { return m_descriptor; }
  std::int32_t LevelSlot() const { return m_levelSlot; }
  // The 4709 behaviour's menu page (SetupPage; kNotInSetup outside the menu) and the number typed.
  std::int32_t Menu4709Page() const { return m_menu4709.CurrentPage(); }
  std::int32_t Menu4709TypedNumber() const { return m_menu4709.TypedNumber(); }
  // The category pages: the page shown (0 none) and its name, and whether a chosen category
  // waits for its suffixes.
  std::int32_t CategoryPageShown() const { return m_shownPage; }
  const std::string& CategoryPageName() const { return m_shownPageName; }
  bool SuffixStage() const { return m_suffixStage; }
  // Where a button of the master's array lies: one of the panel's own, a group of a client (its
  // multi-destination slot is the client's first button + the group), or neither.
  struct ClientGroup {
    bool own = false;
    const ExpansionPanelRecord* client = nullptr;
    std::int32_t group = -1;
    std::int32_t slot = -1;
  };
  ClientGroup FindButtonGroup(std::int32_t index) const;

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override;
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  void AfterConfiguration() override;
  void EnterStartState() override;
  void ComputeLamps() override;
  bool ShowsRouteText() const override;
  void AfterRedraw() override;
  bool ShowModelPage() override;
  std::string PageText() const override;
  std::int32_t DisplayLevel() const override { return m_behaviour == k4709Behaviour ? m_displayLevel4709 : 0; }
  void AfterNotificationUpdate() override;
  std::string CategoryText() const override;

 private:
  void StartFamilyPage(int family, std::istream& fields);
  void AddFamilyEntry(int family, std::istream& fields);
  void LoadLevelSets();
  void CreateSetUpFolders();
  void ReadCurrentSetUp();
  void RegisterClientPanels();
  // An expansion's configuration and Set-Up files, its button count (at most
  // kMaxExpansionButtons, within kMaxButtonArray) and its buttons and destinations.
  ExpansionFiles ReadExpansionFiles(std::int32_t panelId) override;
  std::int32_t ExpansionButtonCount(std::int32_t panelId, std::int32_t announced) override;
  void ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record) override;
  void ReadExpansionLines(const std::vector<std::string>& lines, const ExpansionPanelRecord& record, bool setUpFile);
  void AssignExpansionDestinations(std::istream& fields, const ExpansionPanelRecord& record);
  std::string SetUpFolder(std::int32_t number) const;
  bool Flag(const char* keyword) const;

  // The server behaviour (Lx4749Server.cpp).
  void BindServerCells();
  CMultiDstRouteEntry* UsableEntry(const ClientGroup& group) const;
  std::int32_t XYPresetSource() const;
  bool XYReady() const;
  void PresetGroup(CMultiDstRouteEntry& entry, const ClientGroup& group, std::int32_t source);
  bool TakeGroup(const ClientGroup& group);
  void QuickPresetTakeGroup(const ClientGroup& group);
  void FinishServerChoice();
  void ResetServerSelection();
  void EnterServerSide(bool destination);
  void LockOrProtectServer(const LxPanelButton& button, bool lock);
  void AssignSourceToButton(LxPanelButton& button);
  void AssignDestinationToGroup(LxPanelButton& button);
  void EndAssignment();
  std::uint8_t SidePageLamp(const LxPanelButton& button, const ClientGroup& group) const;
  std::uint8_t AssignPageLamp(const LxPanelButton& button, const ClientGroup& group) const;
  std::uint8_t AssignKeyLamp(const LxPanelButton& button) const;
  std::uint8_t SalvoPageLamp(const LxPanelButton& button, const ClientGroup& group) const;
  void OnSourceServer(LxPanelButton& button);
  void OnDestinationServer(LxPanelButton& button);
  void OnDestLockServer(LxPanelButton& button);
  void OnDestProtectServer(LxPanelButton& button);
  void OnQuickSourceServer(LxPanelButton& button);
  void OnTakeServer(LxPanelButton& button);
  void OnTakeAllServer(LxPanelButton& button);
  void OnSalvoServer(LxPanelButton& button);
  void OnTakeSalvoServer(LxPanelButton& button);
  void OnPageUpSalvoServer(LxPanelButton& button);
  void OnPageDownSalvoServer(LxPanelButton& button);
  void OnClearSalvoServer(LxPanelButton& button);
  void OnDestModeServer(LxPanelButton& button);
  void OnSourceModeServer(LxPanelButton& button);
  void OnSrcDstModeServer(LxPanelButton& button);
  void OnShowLevelSetServer(LxPanelButton& button);
  void OnAssignServer(LxPanelButton& button);
  void OnAssignButtonServer(LxPanelButton& button);
  void OnAssignEndServer(LxPanelButton& button);

  // Category pages and name entry of the server behaviour (Lx4749CategoryPages.cpp).
  enum Family : int { kSourceFamily = 0, kDestFamily = 1, kSuffixFamily = 2 };
  void BindCategoryCells();
  bool UsesPages() const { return Flag("USE_CATEGORY_AND_SUFFIX_PAGES"); }
  // The pages stay shown after a take, a salvo, an assignment or a side change (only with pages).
  bool HoldsPages() const { return UsesPages() && Flag("HOLD_CAT_SUFFIX_PAGES"); }
  bool SuffixLeadsOn(std::int32_t suffix) const;
  void SaveOwnButtons();
  void RestorePanelButtons();
  void LoadPageButtons();
  void ShowFamilyPage(int family);
  void ShowCategoryPage(bool destination);
  void ForgetCategoryPage();
  void BackToSide();
  void LeaveSideChange(bool destination);
  bool CategoryStepAllowed();
  void StepCategoryPage(bool next);
  void StepCategoryIndex(bool next);
  void StepCategories(bool next);
  void AppendServerSuffix(bool destination, std::int32_t suffix);
  void RemoveServerSuffix(bool destination);
  void ChooseServerCategory(const LxPanelButton& button, bool destination);
  void PageServer(bool next);
  std::uint8_t CategoryKeyLamp(const LxPanelButton& button) const;
  void OnCategoryServer(LxPanelButton& button);
  void OnClearServer(LxPanelButton& button);
  void OnClearCategoryPages(LxPanelButton& button);
  void OnSelectionCategoryPages(LxPanelButton& button);
  void OnPageUpServer(LxPanelButton& button);
  void OnPageDownServer(LxPanelButton& button);
  void OnPageUpCategoryPages(LxPanelButton& button);
  void OnPageDownCategoryPages(LxPanelButton& button);

  // The setup menu (Lx4749Setup.cpp).
  void BindSetupCells();
  void OnMenuServer(LxPanelButton& button);
  void OnSetupMenuButton(LxPanelButton& button);
  bool PressSharedSetupPage(std::int32_t key);
  void PressRebootPin(std::int32_t key);
  void ExitSetupMenu();
  void ShowSetUpNames(std::int32_t colour);
  void UseSetUp(std::int32_t number);
  void SaveAllClientSetUps();
  void ClearSetUpFiles();
  void ReloadClientPanels();

  // The 4709 behaviour (Lx4749Mode4709.cpp).
  void Bind4709Cells();
  void ForgetName();
  void ResetToAllLevels();
  void Enter4709Mode(std::int32_t state);
  void LookUpDescriptor(bool destination);
  void StepDevice(bool destination, bool next);
  void StepAndRedraw(bool destination, bool next);
  void StepLevel4709(bool forward);
  std::uint8_t Mode4709Lamp(const LxPanelButton& button);
  std::uint8_t Salvo4709Lamp(const LxPanelButton& button) const;
  std::uint8_t Level4709Lamp(const LxPanelButton& button);
  void Compute4709Lamps();
  bool ReturnTimerRuns4709() const { return m_breakawayStart || m_levelModeStart; }
  void ReturnAfterTimeout4709();
  void ShowLockedPage4709();
  void OnSource4709(LxPanelButton& button);
  void OnDestination4709(LxPanelButton& button);
  void OnDestLock4709(LxPanelButton& button);
  void OnDestProtect4709(LxPanelButton& button);
  void OnPreviousSource4709(LxPanelButton& button);
  void OnTake4709(LxPanelButton& button);
  void OnQuickSource4709(LxPanelButton& button);
  void OnLevel4709(LxPanelButton& button);
  void OnCategory4709(LxPanelButton& button);
  void OnClear4709(LxPanelButton& button);
  void OnPageUpSource4709(LxPanelButton& button);
  void OnPageDownSource4709(LxPanelButton& button);
  void OnPageUpDest4709(LxPanelButton& button);
  void OnPageDownDest4709(LxPanelButton& button);
  void OnSalvo4709(LxPanelButton& button);
  void OnTakeSalvo4709(LxPanelButton& button);
  void OnPageUpSalvo4709(LxPanelButton& button);
  void OnPageDownSalvo4709(LxPanelButton& button);
  void OnDestMode4709(LxPanelButton& button);
  void OnSourceMode4709(LxPanelButton& button);
  void OnSrcDstMode4709(LxPanelButton& button);
  void OnLevelMode4709(LxPanelButton& button);
  void OnPageUpLevel4709(LxPanelButton& button);
  void OnPageDownLevel4709(LxPanelButton& button);
  void OnPanelLock4709(LxPanelButton& button);
  void OnMenu4709(LxPanelButton& button);
  void OnMenuButton4709(LxPanelButton& button);
  void ShowMenu4709();

  // The client panels (Lx4749Clients.cpp).
  struct ClientShown {
    std::vector<std::uint8_t> lamps;
    std::string names;
    std::uint32_t tick = 0;
    bool sent = false;  // the first refresh sends everything
  };
  static std::int32_t ClientEnd(const ExpansionPanelRecord& record);
  std::string FormatClientSetUp(const ExpansionPanelRecord& record);
  void SaveClientSetUp(std::int32_t buttonIndex);
  std::string ClientDeviceName(std::int32_t device) const;
  std::string ClientNameLine(const ExpansionPanelRecord& record) const;
  std::vector<std::uint8_t> ClientLamps(const ExpansionPanelRecord& record);
  CLabelCells ClientLabels(const ExpansionPanelRecord& record, std::vector<std::uint8_t>* layoutCodes);
  void UpdateClientPanels();
  bool SendClientPanel(const ExpansionPanelRecord& record, const std::vector<std::uint8_t>& lamps,
                       const std::string& names);

  std::int32_t m_behaviour = kLcdBehaviour;
  std::int32_t m_setUpNumber = 0;
  std::map<std::int32_t, std::string> m_levelSets;
  std::map<std::int32_t, std::string> m_setUpNames;
  std::vector<std::int32_t> m_sourceCategoryIndex;
  std::vector<std::int32_t> m_destCategoryIndex;
  std::vector<PanelSalvoEntry> m_salvoList;
  std::map<std::int32_t, ButtonPage> m_familyPages[3];
  std::int32_t m_familyPage[3] = {-1, -1, -1};
  std::map<std::string, bool> m_flags;  // the behaviours' flag settings, by keyword
  std::array<std::int32_t, 3> m_threeLevelMap{};
  std::map<std::int32_t, ClientShown> m_clientsShown;  // by client panel ID
  // The server behaviour's choices.
  bool m_destSide = true;
  bool m_destChosen = true;  // from the start the page keys open the category pages
  bool m_listFromCurrent = false;
  bool m_showLevelSetNames = false;
  std::int32_t m_selectedCategory = 0;
  std::int32_t m_categoryColour = 0;
  std::string m_descriptor;
  std::int32_t m_salvoIndex = 0;  // from 1 in the salvo list; 0 none
  // The category pages: the page stepped to, the page shown (0 none) and its name, the position
  // in the category index list (from 1; 0 none), the panel's own buttons the pages cover.
  bool m_suffixStage = false;
  std::int32_t m_pageIndex = 0;
  std::int32_t m_shownPage = 0;
  std::string m_shownPageName;
  std::int32_t m_categoryIndex = 0;
  std::uint32_t m_lastCategoryStep = 0;
  bool m_lastCategoryStepSet = false;
  std::vector<LxPanelButton> m_ownButtons;
  std::int32_t m_setupPage = kMainMenu;
  std::int32_t m_setUpToConfirm = 0;
  // The 4709 behaviour's level state and the text display's line 4.
  std::int32_t m_levelSlot = -1;
  std::int32_t m_levelCount = 0;
  // The 4709 behaviour's way back to all levels: the start of a breakaway take's and of the level
  // state's wait (with their RETURN_ options; none while not waiting), and the level the text
  // display shows in breakaway (0 the current one).
  std::optional<std::uint32_t> m_breakawayStart;
  std::optional<std::uint32_t> m_levelModeStart;
  std::int32_t m_displayLevel4709 = 0;
  std::int32_t m_lockKey = -1;
  CSetupPages m_menu4709{*this, k4709SetupKeys};
  std::string m_pageText;
};

// Adds the 4749's factory to a model registry.
void RegisterLx4749(PanelModelRegistry& registry);

}  // namespace lx::panel

// CLabelGraphicModel: the label-button desk panels 4746, 4747 and 4748 as one implementation on the
// graphic panels' shared XY/MD behaviour (../Lx4749, GraphicXYMDPanel.h). What differs between
// the models is a profile (LabelModelProfiles.cpp, the models side by side): the panel shape,
// the cells each model adds to the shared states, the functions the whole-row states leave
// out, and whether the model can be the client of a master panel.
//
// A client (a 4746 whose configuration names its 4742 master) routes nothing itself: each
// notification update registers it with its master, each press goes to the master, and it
// sends neither lamps nor illumination of its own, except its lamps for an update that finds no
// master. It calls its master without holding its own lock.
//
// A 4748 in its stand-alone mode routes three destinations at once: its buttons form three groups
// of nine, each acting on the destination in one slot of the panel's MD list (buttons 0 to 8 on
// slot 0, 9 to 17 on slot 1, 18 to 26 on slot 2).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "GraphicXYMDPanel.h"
#include "MasterPanelLink.h"
#include "PanelDisplay.h"
#include "PanelDisplay4742.h"

namespace lx::panel {

enum class LabelModel { k4746, k4747, k4748 };
// The text display beside the labels: none, the 4747's 4x21 screen, the 4748's three lines; or
// the 4746's 8x42 screen model, shown on the labels of buttons 0-4 and 23-27 in its
// display-and-buttons mode.
enum class LabelDisplay { kNone, kScreen, kThreeLines, kOnButtons };

// The extra cells of one model: states, function tag, handler.
struct LabelModelCell {
  std::vector<std::int32_t> states;
  const char* tag;
  const char* name;
  void (CGraphicXYMDPanel::*handler)(LxPanelButton&);
  bool actsWhenDark = false;
};

// Cells of the shared states a model does without: dark and inert there.
struct LabelModelGap {
  std::vector<std::int32_t> states;
  std::vector<const char*> tags;
};

// A PANEL_BEHAVIOR_MODEL value of a model: the behaviour value it gives and the state the panel
// starts in (kOwnOperation: its XY and MD operation, by display mode; kStateKept: a default state
// keeps the state and page, and the panel draws nothing itself).
struct LabelBehaviourMode {
  const char* name;
  std::int32_t behaviour;
  std::int32_t startState;
};

struct LabelModelProfile {
  LabelModel model;
  GraphicModelShape shape;
  std::vector<LabelModelCell> cells;
  std::vector<LabelModelGap> gaps;
  std::initializer_list<const char*> catchAllIgnored;
  // The keywords naming the master panel (none: the model is never a client).
  std::vector<std::string> masterKeywords;
  std::int32_t defaultBehaviour = 0;   // PANEL_BEHAVIOR_MODEL before the configuration
  // The PANEL_BEHAVIOR_MODEL values the model knows (none: the keyword is not the model's); any
  // other value changes nothing.
  std::vector<LabelBehaviourMode> behaviourModes;
  // The text display: the 4747's and 4748's sent as 289 block 4, the 4746's on its buttons
  // (PANEL_DISPLAY_MODEL is then the model's keyword).
  LabelDisplay display = LabelDisplay::kNone;
  // THREE_LEVEL_MAP is the model's: three level IDs, in use when any is not 0 (the 4747's XY
  // screen shows those levels until its display page-down key turns to the level list).
  bool threeLevelMap = false;
  // A navigate key's search for the current devices follows the navigate keys of its page to
  // further pages (else it looks at the key's own page alone).
  bool navigateSearchFollows = false;
  // The page keys page either the screen's lists (by its five lines) or the selection buttons,
  // as PAGE_VFD_ONLY sets and the paging-divider key flips; the divider is there from the start.
  bool pagingTarget = false;
};

class CLabelGraphicModel : public CGraphicXYMDPanel {
 public:
  // The client state after the shared ones: the 4746's expansion state, the 4748's client state.
  static constexpr std::int32_t kClientState = kSharedStateCount;
  // The 4748's stand-alone states: its three groups, and a salvo armed there.
  static constexpr std::int32_t kStandaloneState = kSharedStateCount + 4;
  static constexpr std::int32_t kStandaloneSalvoState = kSharedStateCount + 5;
  static constexpr std::int32_t kOwnOperation = -1;
  static constexpr std::int32_t kStateKept = -2;
  static constexpr std::int32_t kGroupButtons = 9;
  static constexpr std::int32_t kGroups = 3;
  static constexpr std::int32_t kXYDisplayLevels = 3;  // the 4747's XY screen shows three levels
  static constexpr std::int32_t kMDDisplayEntries = 4;  // and four MD entries
  // The 4746's screen on its buttons: the two rows of five, and their lamp while they show it.
  static constexpr std::int32_t kScreenRowButtons = 5;
  static constexpr std::int32_t kScreenTopRow = 0;
  static constexpr std::int32_t kScreenBottomRow = 23;
  static constexpr std::uint8_t kScreenAreaLamp = 0x23;

  // The group of a button in the stand-alone mode (the MD slot it acts on); -1 for none.
  static std::int32_t GroupOf(std::int32_t button);

  // The models' profiles (built where the shared handlers may be named).
  static const LabelModelProfile& Profile(LabelModel model);

  explicit CLabelGraphicModel(const LabelModelProfile& profile);
  CLabelGraphicModel(const LabelModelProfile& profile, WithoutStateTable);
  ~CLabelGraphicModel() override;

  const LabelModelProfile& Profile() const { return m_profile; }
  bool IsClient() const { return m_master.IsClient(); }
  std::int32_t MasterPanelId() const { return m_master.MasterId(); }
  std::int32_t DependentConfiguration() const override { return m_master.MasterId(); }
  HRESULT PostPanelMessage(PanelUpdate update) override;

  // The 4747's XY screen: the first level slot it shows (a multiple of 3), and whether it shows
  // the level list from there (else the three levels of THREE_LEVEL_MAP).
  std::int32_t XYDisplayFirstSlot() const { return m_xyDisplayFirst; }
  bool ShowsLevelList() const { return m_levelListShown; }
  bool ThreeLevelMapInUse() const { return m_threeLevelMapInUse; }
  // The 4746's screen model, and whether the last redraw showed it on the buttons.
  const CPanelDisplay* ButtonScreen() const { return m_buttonScreen.get(); }
  bool ScreenShownOnButtons() const { return m_screenOnButtons; }
  const CPanelDisplay4747::LevelIds& ThreeLevelMap() const { return m_threeLevelMap; }

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override { return m_profile.catchAllIgnored; }
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  void EnterStartState() override;
  void Redraw() override;
  void ComputeLamps() override;
  void ShowStateTexts() override;
  void CreateDisplay() override;
  HRESULT SendIllumination() override;
  void DrawScreen() override;
  bool KeepsThreeLineLayout(std::int32_t button) const override;
  // The label models' XY status key names the XY destination on its bottom line.
  std::string XYStatusName(const CSingleDstRoute& route) const override;
  bool UsesCategoryColour() const override { return m_useCategoryColour; }
  CScreenModel* SpellingScreen() override { return m_buttonScreen.get(); }

 private:
  void PassBtnPress(std::uint8_t button) override;
  // The client state's source: taken at once, dark or not.
  void OnClientSource(LxPanelButton& button);
  // A cell that acts on nothing (the 4746's expansion sources, the gaps).
  void OnIgnored(LxPanelButton& button);

  // The stand-alone groups: a source preset (and taken at once by a quick source) on the group's
  // destination, its take, a destination put into its slot, its lock and protect, a salvo armed.
  void OnStandaloneSource(LxPanelButton& button);
  void OnStandaloneQuickSource(LxPanelButton& button);
  void OnStandaloneTake(LxPanelButton& button);
  void OnStandaloneDestination(LxPanelButton& button);
  void OnStandaloneDestLock(LxPanelButton& button);
  void OnStandaloneDestProtect(LxPanelButton& button);
  void OnStandaloneSalvo(LxPanelButton& button);
  // The MD entry whose destination is in the button's group slot; null for none.
  CMultiDstRouteEntry* GroupEntry(std::int32_t button) const;
  // The group's preset, its entry selected; false without an entry.
  bool PresetGroup(const LxPanelButton& button);
  void TakeGroup(std::int32_t button);
  // Locks, protects or releases the group's destination alone; the other entries stay selected.
  void ToggleGroupDest(std::int32_t button, void (CRouteBuilder::*toggle)());
  // The lamps of the stand-alone states.
  void ShowStandaloneLamps();
  void ShowStandaloneSalvoLamps();
  std::uint8_t GroupSourceLamp(const LxPanelButton& button) const;
  std::uint8_t GroupLockLamp(const LxPanelButton& button, LxLockProtRel held) const;

  // A navigate key shows high on the main pages when its page (or, where the model follows them,
  // a page behind its page's navigate keys, each once; never the home page 1) holds a button of
  // the page's current destination or source: in XY the XY destination's, in MD the one selected
  // entry's.
  void ShowNavigateLamps(bool md);
  bool NavigateLeadsTo(const LxPanelButton& navigate, std::int32_t destination, std::int32_t source);

  // The page keys of the routing, category and level-assign pages light only where their page
  // exists; the paging-divider key shows high with what the page keys move.
  void ShowPagingLamps();
  void ShowPagingTargetKey(bool label);

  // The XY display keys: page-down turns from the mapped levels to the level list, then pages it
  // by three; page-up pages back, and at the first slot returns to the mapped levels. Each is lit
  // (low amber) only where it moves something.
  void OnXYDisplayPageUp(LxPanelButton& button);
  void OnXYDisplayPageDown(LxPanelButton& button);
  void ShowXYDisplayPageLamps();
  // In MD the display page keys of a model with a text display (the 4747's screen, the 4748's
  // three lines) light while the list holds more entries than a screen's four.
  void ShowMDDisplayPageLamps();
  bool XYDisplayCanPageDown() const;
  bool XYDisplayCanPageUp() const;

  // The states whose screen shows the XY destination or the MD list (also as the state an
  // information page was opened from).
  static bool IsXYScreenState(std::int32_t state);
  static bool IsMDScreenState(std::int32_t state);

  // The 4746's screen (LabelScreenOnButtons.cpp): rendered for the XY, MD and information pages
  // and, in display-and-buttons mode on page 1 (or on a suffix page), shown on buttons 0-4 and
  // 23-27 with their lamps 0x23 and layout 3.
  void ShowScreenOnButtons();
  bool RenderButtonScreen(bool* mirror, bool* infoPage);
  bool ScreenAreaShown(std::int32_t state) const;
  void ShowScreenAreaLamps(bool shown);
  void ShowInfoPagingLamps(std::int32_t lines);
  static bool IsScreenButton(std::int32_t button);
  void ClearScreenButtons();
  void MirrorScreen();
  void MirrorScreenIndicators();
  void MirrorInfoPage();

  // The text display, drawn before the lamps go and sent when it changed or 5 s passed: the
  // 4748's three lines (the route of the page's destination, or the groups' destinations) or the
  // 4747's screen.
  void DrawTextDisplay();
  void SendDisplay();
  bool ShowThreeLineDisplay();
  bool ShowScreen();
  // The states an information page opened from shows the messages of.
  static bool HasInfoPage(std::int32_t from);
  std::int32_t SelectedMDDestination() const;
  std::int32_t XYDisplayDestination() const;

  const LabelModelProfile& m_profile;
  CMasterPanelLink m_master;
  std::unique_ptr<CLxThreeLineDisplay> m_threeLineDisplay;
  std::unique_ptr<CPanelDisplay4747> m_screen;
  std::unique_ptr<CPanelDisplay> m_buttonScreen;
  bool m_screenOnButtons = false;
  bool m_useCategoryColour = false;  // USE_CATEGORY_COLOR (4746, 4747)
  CPanelDisplay4747::LevelIds m_threeLevelMap{};
  bool m_threeLevelMapInUse = false;
  bool m_levelListShown = true;
  std::int32_t m_xyDisplayFirst = 0;
  std::int32_t m_modeState = kOwnOperation;  // the start state of the configured behaviour
  bool m_textDisplayDue = false;  // the text display drawn by this redraw goes to the panel
  // A client's own lamps go out only for an update that finds no master.
  bool m_drawOwnLamps = false;
};

}  // namespace lx::panel

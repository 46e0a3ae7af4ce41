// CLx4705: the desk panel with 38 buttons on each of four pages, a three-line text display and
// no take button. In the multi-destination mode (MDST) each source button names the destination
// it feeds and a press takes at once; in the limited XY mode (LMXY) destination buttons choose
// among a fixed list and a source button takes to the chosen ones. On the same buttons: a set-up
// menu (panel ID, name, user, illumination, versions), a two-press salvo button, a panel lock.
// It is the master of expansion panels, whose buttons follow its own in the button array.
//
// A press index from the panel is on the current page: the array index is index + 38 x page.
// Everything below runs under the panel lock (the frame takes it for presses and posts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "SetupPages.h"
#include "TextPanelModel.h"

namespace lx::panel {

class CLx4705 : public CTextPanelModel {
 public:
  static constexpr std::int32_t kPageSize = 38;
  static constexpr std::int32_t kPageCount = 4;
  static constexpr std::int32_t kPageNameSize = 8;
  // Lamp states: the low digit 1 dim, 2 lit; the high digit 1 the lower illumination, 2 the upper.
  static constexpr std::int32_t kLampDim = 0x11;
  static constexpr std::int32_t kLampLit = 0x12;
  static constexpr std::int32_t kLampBrightDim = 0x21;
  static constexpr std::int32_t kLampBright = 0x22;

  // States.
  static constexpr std::int32_t kDirect = 0;
  static constexpr std::int32_t kMenu = 1;
  static constexpr std::int32_t kDestinationSelected = 2;
  static constexpr std::int32_t kNoDestination = 3;
  static constexpr std::int32_t kLocked = 4;
  // The set-up menu's pages (SetupPages.h).
  using enum SetupPage;

  CLx4705();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4705(WithoutStateTable);
  ~CLx4705() override;

  // Besides the frame's work: a periodic message redraws and counts down an armed salvo.
  HRESULT PostPanelMessage(PanelUpdate update) override;

  std::int32_t Page() const { return m_page; }
  std::int32_t MenuPageShown() const { return SetupPageShown(); }
  std::int32_t SelectedDestination() const { return m_selectedDestination; }
  std::int32_t KeyedNumber() const { return SetupPages().TypedNumber(); }
  const std::array<std::string, kPageCount>& PageNames() const { return m_pageNames; }

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  void EnterSetup() override;
  void LeaveSetup() override;
  // The set-up keys are on the current page of buttons.
  std::int32_t FirstSetupKey() const override { return PageOffset(); }
  void SendDisplayMessage() override { SendDisplayAndLamps(PageOffset()); }
  bool InMultiDestinationState() const override { return State() != kMenu; }
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  using Handler = int (CLx4705::*)(LxPanelButton*);
  void PassBtnPress(std::uint8_t button) override;
  void BuildStateTable();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  void ResetTakeOptions();
  std::int32_t PageOffset() const { return kPageSize * m_page; }
  std::int32_t SourceOf(const LxPanelButton& button) const;
  // The level an entry shows: the one at its current slot; null without an entry or level.
  static CSingleLevelRoute* EntryLevel(const CSingleDstRoute* entry);

  // Handlers (Lx4705.cpp).
  int DirectSourceTake(LxPanelButton* button);
  int SourceTake(LxPanelButton* button);
  int SelectDestination(LxPanelButton* button);
  int Protect(LxPanelButton* button);
  int Lock(LxPanelButton* button);
  int SelectLevel(LxPanelButton* button);
  int PreviousSource(LxPanelButton* button);
  int FreeSource(LxPanelButton* button);
  int DefaultState(LxPanelButton* button);
  int ToggleHold(LxPanelButton* button);
  int ToggleSourceShift(LxPanelButton* button);
  int ToggleChop(LxPanelButton* button);
  int ToggleBroadcast(LxPanelButton* button);
  int ToggleReverse(LxPanelButton* button);
  int PageUp(LxPanelButton* button);
  int PageDown(LxPanelButton* button);
  int NoneOrAllLevels(LxPanelButton* button);
  int ToggleAliasNames(LxPanelButton* button);
  int TogglePanelLock(LxPanelButton* button);
  int Salvo(LxPanelButton* button);
  // The take of the previous or free source already loaded into the selected entries.
  void TakeLoadedSources();
  void BuildSourceDestinationList();
  void BuildDestinationList();
  void AddDestinations(const std::set<std::int32_t>& devices);

  // Menu (Lx4705Menu.cpp).
  int MenuButton(LxPanelButton* button);
  int MenuKey(LxPanelButton* button);

  // Lamps and display (Lx4705Lamps.cpp).
  void UpdateLamps();
  void LightCommonLamps();
  void LightDirectLamps();
  void LightSelectionLamps();
  void LightSelectedEntryLamps(const CSingleLevelRoute& level);
  void LightSourceLamps();
  void LightLevelLamps();
  void LightLockMarks(const CSingleLevelRoute& level);
  void UpdateDisplay();
  bool IsBreakawayShown();
  // The display message with the lamps of the page starting at `first`, and the expansions' lamps.
  void SendDisplayAndLamps(std::int32_t first);
  // True for a table index on the current page or on an expansion panel.
  bool IsShown(std::int32_t index) const;
  std::int32_t SourceMode() const { return m_sourceShift ? 2 : 0; }
  std::int32_t DestinationMode() const { return m_destinationShift ? 3 : 0; }

  CLxThreeLineDisplay* m_threeLines = nullptr;  // the display, which the base owns
  std::int32_t m_savedState = kDirect;
  std::int32_t m_lastButton = -1;
  std::int32_t m_page = 0;
  std::array<std::string, kPageCount> m_pageNames;
  bool m_sourceShift = false;
  bool m_destinationShift = false;
  bool m_sourceDestinationMode = false;
  bool m_hold = false;
  bool m_sourceMasterDefault = false;
  bool m_aliasToggle = false;
  std::int32_t m_defaultAliasSet = 0;
  std::int32_t m_aliasSet = 0;
  bool m_useBreakawayAsterisk = true;
  bool m_locked = false;
  std::int32_t m_selectedDestination = 0;
  std::int32_t m_selectedLevel = 0;
  static const SetupKeyLayout kSetupKeys;
};

// Adds the 4705 to the models the panel server makes.
void RegisterLx4705(PanelModelRegistry& registry);

}  // namespace lx::panel

// CLx4702: the desk panel with 38 buttons and a two-line display of 8 characters per line. Its
// configuration picks one of four panel modes: single destination (XY with level buttons),
// breakaway, multi destination (each source button takes its own source to its own destination
// at one press) and limited XY (destinations from the buttons, one or several selected). It has
// a set-up menu on its display (panel ID, name, illumination, user, versions), a panel lock,
// salvo buttons that run on a confirming second press, and it can be master of expansion
// panels.
//
// States (rows of the state table): 0 multi destination, 1 XY, 2 set-up menu, 3 limited XY with a
// destination selected, 4 limited XY without one, 5 locked (only the lock button works).
//
// Everything here runs under the panel lock (the frame's presses, posted messages, start-up).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "SetupPages.h"
#include "TextPanelModel.h"

namespace lx::panel {

class CLx4702 : public CTextPanelModel {
 public:
  static constexpr std::int32_t kButtonCount = 38;
  enum PanelState : std::int32_t {
    kMultiDestination = 0,
    kXY = 1,
    kSetup = 2,
    kLimitedSelected = 3,
    kLimitedNone = 4,
    kLocked = 5,
    kStateCount = 6
  };
  // The set-up pages (SetupPages.h).
  using enum SetupPage;

  CLx4702();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4702(WithoutStateTable);
  ~CLx4702() override;

  HRESULT PostPanelMessage(PanelUpdate update) override;

  bool Hold() const { return m_hold; }

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  void EnterSetup() override;
  void LeaveSetup() override;
  // Due when the page says so, else when the display's own rule or the lamps say so.
  bool MessageDue(bool displayDue) override;
  // The display message, then the expansions' lamps.
  void SendDisplayMessage() override;
  bool InMultiDestinationState() const override { return ShownState() != kXY; }
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  using Handler = int (CLx4702::*)(LxPanelButton*);
  // The take options' bytes: the take option (0, 1 reverse, 2 broadcast) and the chop flag.
  static constexpr std::size_t kTakeOptionByte = 0;
  static constexpr std::size_t kChopByte = 1;
  void BindStateTable();
  void Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler);

  // The state whose routes the panel shows (the saved one while locked or in the menu).
  std::int32_t ShownState() const;
  std::int32_t Src(const LxPanelButton& button) const;
  std::int32_t Dst(const LxPanelButton& button) const;
  void ResetTakeOptions();
  void ShowOnMonitor(std::int32_t source) { ShowOnStatusMonitor(source); }
  void BuildMultiDestinationList(bool fromSourceButtons);
  // The preset of the selected multi-destination entries and the take on them.
  void TakeMultiDestination(std::int32_t source);
  // One selected entry: an XY take of the button's source there; else a multi-destination take
  // of `multiDestinationSource` on the selected entries.
  void TakeToSelection(const LxPanelButton& button, std::int32_t multiDestinationSource);
  // An XY take of `source` to `destination` (0: the XY route's destination as it is).
  void TakeXY(const LxPanelButton& button, std::int32_t destination, std::int32_t source);

  // Route handlers.
  int OnSourceOneButton(LxPanelButton* button);
  int OnSourceXY(LxPanelButton* button);
  int OnSourceMD(LxPanelButton* button);
  int OnSourceDestMD(LxPanelButton* button);
  int OnDestinationMD(LxPanelButton* button);
  int OnLevel(LxPanelButton* button);
  int OnNoneAllLevels(LxPanelButton* button);
  int OnMDNoneAll(LxPanelButton* button);
  int OnFreeSource(LxPanelButton* button);
  int OnPreviousSource(LxPanelButton* button);
  int OnMDFreeSource(LxPanelButton* button);
  int OnMDPreviousSource(LxPanelButton* button);
  int OnDestLock(LxPanelButton* button);
  int OnDestProtect(LxPanelButton* button);
  int OnMDDestLock(LxPanelButton* button);
  int OnMDDestProtect(LxPanelButton* button);
  int OnHoldPreset(LxPanelButton* button);
  int OnMDHoldPreset(LxPanelButton* button);
  int OnSourceShift(LxPanelButton* button);
  int OnDestShift(LxPanelButton* button);
  int OnSourceDestShift(LxPanelButton* button);
  int OnBroadcast(LxPanelButton* button);
  int OnReverse(LxPanelButton* button);
  int OnChop(LxPanelButton* button);
  int OnAlternateNames(LxPanelButton* button);
  int OnPanelLock(LxPanelButton* button);
  int OnDefaultState(LxPanelButton* button);
  void FinishXYSourceLoad();
  void FinishMDSourceLoad();
  int Toggle(LxPanelButton* button, bool* flag);
  int LockOrProtect(LxPanelButton* button, void (CRouteBuilder::*request)());

  // Salvo buttons (Lx4702Setup.cpp).
  int OnSalvo(LxPanelButton* button);

  // Set-up menu (Lx4702Setup.cpp).
  int OnMenu(LxPanelButton* button);
  int OnSetupKey(LxPanelButton* button);

  // Lamps and display (Lx4702Lamps.cpp).
  void DrawLamps(std::int32_t state);
  void DrawCommonLamps();
  void DrawMultiDestinationLamps();
  void DrawXYLamps();
  void DrawLimitedXYLamps(std::int32_t state);
  void DrawSelectedEntryLamps(CMultiDstRouteEntry* entry, bool withSources, bool errorShown);
  void DrawLockLamps(const CSingleLevelRoute* level);
  void DrawSourceLamps();
  bool DrawDisplay(std::int32_t state);
  int BreakawayMark() const;

  bool m_breakawayAsterisk = true;
  bool m_alternateNames = false;
  std::int32_t m_defaultAliasSet = 0;
  std::int32_t m_aliasSet = 0;
  bool m_locked = false;
  std::int32_t m_xyDisplayLevel = 0;
  std::int32_t m_mdDeviceShown = 0;
  bool m_sourceShift = false;
  bool m_destinationShift = false;
  bool m_sdSelectsDestinations = true;
  bool m_sourceMasterDefault = false;
  bool m_hold = false;
  std::int32_t m_lastPressed = -1;
  std::int32_t m_savedState = 0;
  static const SetupKeyLayout kSetupKeys;
};

}  // namespace lx::panel

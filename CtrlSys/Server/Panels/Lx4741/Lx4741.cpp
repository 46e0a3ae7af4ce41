// The 4741's construction, keywords, handler table, redraw by state and menu layout.
#include "Lx4741.h"

#include <algorithm>

namespace lx::panel {

namespace {

// Supplies what is specific to one panel model on top of the shared label route panel. The
// constructor hands the base its traits, states and list layout, then fills a table that binds a
// state and a function tag to a handler. Handlers change the state, and Redraw chooses from that
// state what to draw into cells and lamps before sending both out. The configured behaviour mode
// decides whether the panel rests in paging or in the base's default state. The menu borrows the
// whole panel and hands it back through m_previousState.
constexpr PanelModelTraits kTraits{"4741", "LX4741", "local.741", "Lx4741", CLx4741::kButtons, CLx4741::kStateCount};
constexpr LabelRouteStates kRouteStates{CLx4741::kXY,           CLx4741::kMD,
                                        CLx4741::kSalvoArmed,   CLx4741::kPanelLocked,
                                        CLx4741::kXYSourceList, CLx4741::kXYDestinationList,
                                        CLx4741::kMDSourceList, CLx4741::kMDDestinationList,
                                        CLx4741::kLevelAssignSource, CLx4741::kLevelAssignDestination,
                                        CLx4741::kXYSourceDescriptor, CLx4741::kXYDestinationDescriptor,
                                        CLx4741::kMDSourceDescriptor, CLx4741::kMDDestinationDescriptor};
// BACK at 16, FORWARD at 17 (in amber), TAKE at 15 in source lists: 16 destinations or 15 sources a page.
constexpr DeviceListLayout kListLayout{16, 17, 15, kAmber};
// Serves both as the upper bound for menu keys and as the limit given to BindRouteHandlers, so a
// change moves both.
constexpr std::int32_t kLastListCode = 56;
constexpr std::int32_t kXYMDMode = ConfigTag("L_XD");

// The function codes that the menu takes from every button.
bool IsWholePanelCode(std::int32_t code) { return code <= 46 || (code >= 52 && code <= kLastListCode); }

// The functions the paging mode offers; every other button is dark there (and so not pressable,
// the alias toggle among them). XY DISPLAY is drawn after these.
constexpr std::int32_t kPagingFunctions[] = {
    ConfigTag("BSRC"), ConfigTag("BDST"), ConfigTag("B_SD"), ConfigTag("B_DP"), ConfigTag("B_DL"),
    ConfigTag("BSVO"), ConfigTag("BPSC"), ConfigTag("BTKE"), ConfigTag("BMNU"), ConfigTag("BPUP"),
    ConfigTag("BPDN"), ConfigTag("BPLK"), ConfigTag("BQSR"), ConfigTag("B_FS")};

}  // namespace

// Several keys have more than one role: 15 is exit, ID save and LCD save, 14 cancels both, and 1
// is the panel name as well as the first digit. Moving one role leaves the others on the old key.
const LabelMenuLayout CLx4741::kMenuLayout{
    /*exitKey*/ 15, /*panelNameKey*/ 1, /*panelIdKey*/ 0, /*firstDigitKey*/ 1, /*idCancelKey*/ 14,
    /*idSaveKey*/ 15, /*lcdSaveKey*/ 15, /*lcdCancelKey*/ 14, /*brighterKey*/ 16, /*darkerKey*/ 17,
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, &LabelCell::marker2,
    /*idKeyActiveOnPanelPage*/ true, /*cancelReloadsLevels*/ true, /*keypadOverIdentity*/ true};

CLx4741::CLx4741() : CLx4741(WithoutStateTable{}) { FillHandlerTable(); }

// m_lcdMode starts as the XY/MD mode, so a configuration without PANEL_BEHAVIOR_MODE leaves paging
// off.
CLx4741::CLx4741(WithoutStateTable)
    : CLxLabelRoutePanel(kTraits, kRouteStates, kListLayout, &LabelCell::marker2, LabelMessageForm::kWholeTwoMarkers),
      m_lcdMode(kXYMDMode) {
  MutableSettings().displayMode = ConfigTag("D_MD");
}

// Called here because m_lcdMode and this class's overrides still exist; in a base destructor,
// virtual calls would no longer reach them.
CLx4741::~CLx4741() { FinalDestruct(); }

// The array reference accepts only four-character literals plus the terminator, so a tag of
// another length does not compile.
void CLx4741::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  BindLit(states, ConfigTag(tag), handler);
}

// A function added for paging needs a binding here and an entry in kPagingFunctions, since
// ShowPagingFaces darkens buttons not listed there.
void CLx4741::FillHandlerTable() {
  BindRouteHandlers(kLastListCode);
  Bind({kXY, kMD, kSalvoArmed, kPaging}, "BMNU", &CLx4741::OnMenu);
  BindLit({kPaging}, ConfigTag("BSRC"), &CLx4741::OnXYSource);
  BindLit({kPaging}, ConfigTag("BQSR"), &CLx4741::OnXYQuickSource);
  BindLit({kPaging}, ConfigTag("BDST"), &CLx4741::OnXYDestination);
  BindLit({kPaging}, ConfigTag("B_SD"), &CLx4741::OnXYSourceDest);
  BindLit({kPaging}, ConfigTag("B_DP"), &CLx4741::OnXYDestProtect);
  BindLit({kPaging}, ConfigTag("B_DL"), &CLx4741::OnXYDestLock);
  BindLit({kPaging}, ConfigTag("BSVO"), &CLx4741::OnSalvo);
  Bind({kXY, kPaging}, "BPSC", &CLx4741::OnPreviousSourceShown);
  BindLit({kPaging}, ConfigTag("BTKE"), &CLx4741::OnXYTake);
  BindLit({kPaging}, ConfigTag("BPUP"), &CLx4741::OnBack);
  BindLit({kPaging}, ConfigTag("BPDN"), &CLx4741::OnNavigate);
  BindLit({kPaging}, ConfigTag("BPLK"), &CLx4741::OnPanelLock);
  // In the menu a key counts by its position, not its function, so one handler is bound to the
  // whole range of functions. Codes 46 and 52 are bound, for example, while 47 to 51 are not.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    if (IsWholePanelCode(CConfigAtom::ButtonFunctionCode(tag))) BindLit({kMenu}, tag, &CLx4741::OnMenuButton);
  }
}

// Counts only selection buttons with an index below 16. With BSEL on buttons 0 to 9 and 17 the
// result is 10; with no BSEL button it is 0.
CLxLabelRoutePanel::PagingRule CLx4741::Paging() {
  constexpr std::int32_t kPagedButtons = 16;
  const std::vector<std::int32_t>* selection = Buttons().FindButtonsByFunction(ConfigTag("BSEL"));
  const auto count = selection ? std::count_if(selection->begin(), selection->end(),
                                               [](std::int32_t index) { return index < kPagedButtons; })
                               : 0;
  return {false, true, static_cast<std::int32_t>(count)};
}

// An unknown keyword returns false before any field is read, so the caller still has the stream
// untouched.
bool CLx4741::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "PANEL_BEHAVIOR_MODE") {
    m_lcdMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
  } else if (keyword == "USER_MDDEFINABLE") {
    MutableOptions().mdUserDefinable = CConfigAtom::GetBool(ReadTabField(fields));
  } else {
    return false;
  }
  return true;
}

bool CLx4741::InPagingMode() const { return m_lcdMode != kXYMDMode; }

// The previous sources preset, the current level's one is shown on the preset monitor.
void CLx4741::OnPreviousSourceShown(LxPanelButton& button) {
  // Must run first, as the preset read below is the one it sets. Without a level at the slot the
  // monitor is left alone.
  OnXYPreviousSource(button);
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  if (const CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    ShowOnPresetMonitor(level->Preset().lDevID);
  }
}

// The default state of the XY and MD operation; in the paging mode the paging state.
void CLx4741::ResetToDefaultState() {
  CLxLabelRoutePanel::ResetToDefaultState();
  if (!InPagingMode()) return;
  SetState(kPaging);
  // Both return states are replaced too, otherwise leaving the menu or a salvo could lead back to
  // a state outside paging.
  m_previousState = m_salvoReturnState = kPaging;
  Redraw();
}

void CLx4741::OnMenu(LxPanelButton&) {
  // Saved before the state changes; the other way round, leaving the menu would return to the
  // menu.
  m_previousState = State();
  SetState(kMenu);
  m_menu.Enter();
}

void CLx4741::OnMenuButton(LxPanelButton& button) {
  // True means the menu goes on; false ends it and restores the state saved by OnMenu. The cells
  // are cleared so that no menu text remains.
  if (m_menu.Press(button.index)) return;
  SetState(m_previousState);
  m_previousState = kMenu;
  Cells().ClearCells();
  GoToPage(CurrentPage());
}

// The first matching state wins. Configured labels go in before the faces, which overwrite them,
// and paging faces come before XY DISPLAY, which they would otherwise darken.
void CLx4741::Redraw() {
  if (State() == kMenu) {
    m_menu.Draw();
  } else if (State() == kPanelLocked) {
    ShowLockedFaces();
  } else if (InDeviceList()) {
    ShowDeviceList();
  } else if (InDescriptorPage()) {
    Cells().ShowConfiguredLabels(Buttons());
    ShowDescriptorFaces();
  } else if (InLevelAssign()) {
    Cells().ShowConfiguredLabels(Buttons());
    ShowLevelAssignFaces();
    ShowXYDisplayFaces();
  } else {
    Cells().ShowConfiguredLabels(Buttons());
    if (State() == kSalvoArmed) {
      ShowSalvoLamps();
    } else if (State() == kPaging) {
      ShowPagingFaces();
      ShowXYDisplayFaces();
    } else {
      ShowRouteFaces(State() == kMD);
      ShowXYDisplayFaces();
    }
  }
  SendLampsAndLabels();
}

// XY DISPLAY shows the XY level in XY operation, the selected MD entry in MD and what LEVEL
// ASSIGN asks for; it is a face only.
void CLx4741::ShowXYDisplayFaces() {
  const std::vector<std::int32_t>* displays = Buttons().FindButtonsByFunction(ConfigTag("BXYD"));
  if (!displays) return;
  for (std::int32_t index : *displays) {
    LxPanelButton* button = Buttons().GetButton(index);
    if (!button) continue;
    // Blanked first because the status faces may leave lines unwritten. Amber is likewise only the
    // default, which they may turn red afterwards.
    for (int line = 0; line < LabelCell::kLines; ++line) Cells().SetCellLine(index, line, {});
    button->lamp = LitLamp(kAmber);
    if (State() == kLevelAssignSource || State() == kLevelAssignDestination) {
      Cells().SetCellLine(index, 0, "SELECT");
      Cells().SetCellLine(index, 1, State() == kLevelAssignSource ? "SOURCE" : "DEST");
      Cells().SetCellLine(index, 2, "LEVEL");
    } else if (State() == kMD) {
      ShowMDStatusFace(*button);
    } else {
      ShowXYStatusFace(*button);
    }
  }
}

// Red when the current level's destination is locked, or protected by another user.
void CLx4741::ShowXYStatusFace(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = xy.FirstAvailableSlot();
  if (const CSingleLevelRoute* level = xy.FindLevelAtSlot(slot)) {
    const LxLockProtRel held = level->DestLprState();
    // A lock is red whoever holds it. On a panel of user 7, protection by user 12 is red, while
    // protection by user 7 stays amber.
    if (held == lprLxLock || (held == lprLxProtect && level->DestLprUser() != Params().userId)) {
      button.lamp = LitLamp(kRed);
    }
  }
  Cells().SetCellLine(button.index, 0, "XY-STAT");
  Cells().SetCellLine(button.index, 1, xy.GetStatusTextAtSlot(slot));
  if (const std::string* name = xy.GetFirstDestName()) Cells().SetCellLine(button.index, 2, *name);
}

void CLx4741::ShowMDStatusFace(LxPanelButton& button) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  // No selection and several selections are treated alike: only exactly one entry has a status to
  // show.
  CMultiDstRouteEntry* entry = list.CountSelectedEntries() == 1 ? list.GetFirstSelectedEntry() : nullptr;
  if (!entry) {
    Cells().SetCellLine(button.index, 0, "NO MD");
    Cells().SetCellLine(button.index, 1, "DEST");
    Cells().SetCellLine(button.index, 2, "SELECTED");
    return;
  }
  const LxLockProtRel held = entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot());
  // Protection by any user turns the lamp red here, the panel's own included.
  if (held == lprLxLock || held == lprLxProtect) button.lamp = LitLamp(kRed);
  // Without a destination device the three lines stay blank, as the caller cleared them, but the
  // lamp colour set above remains.
  if (entry->DestinationDevice() <= 0) return;
  const std::string* status = entry->GetStatusText();
  const std::string* preset = entry->GetPresetNameText();
  const std::string* name = entry->GetDestDeviceNameText();
  Cells().SetCellLine(button.index, 0, status ? *status : "********");
  Cells().SetCellLine(button.index, 1, preset ? *preset : "");
  Cells().SetCellLine(button.index, 2, name ? *name : "********");
}

void CLx4741::ShowPagingFaces() {
  // Draws the ordinary XY faces first; the loop then only darkens or corrects them. Page up is lit
  // only when there is a page to go back to, page down only when the page in its first parameter
  // exists.
  ShowRouteFaces(false);
  for (std::int32_t i = 0; i < kButtons; ++i) {
    LxPanelButton* button = Buttons().GetButton(i);
    if (!button || button->index < 0) continue;
    const bool offered = std::find(std::begin(kPagingFunctions), std::end(kPagingFunctions), button->function) !=
                         std::end(kPagingFunctions);
    if (!offered) {
      button->lamp = kLampDark;
    } else if (button->function == ConfigTag("BPUP")) {
      button->lamp = CanGoBack() ? ButtonLamp(*button, false) : kLampDark;
    } else if (button->function == ConfigTag("BPDN")) {
      button->lamp = HasPage(button->params[0]) ? ButtonLamp(*button, false) : kLampDark;
    }
  }
}

void RegisterLx4741(PanelModelRegistry& registry) {
  // Registration builds no panel; each call of the lambda creates a new one, owned by the caller.
  registry.Register("4741", [] { return std::make_unique<CLx4741>(); });
}

}  // namespace lx::panel

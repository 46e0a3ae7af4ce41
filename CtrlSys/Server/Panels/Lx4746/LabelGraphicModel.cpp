#include "LabelGraphicModel.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "PanelCodes.h"
#include "PanelFields.h"

namespace lx::panel {

CLabelGraphicModel::CLabelGraphicModel(const LabelModelProfile& profile)
    : CLabelGraphicModel(profile, WithoutStateTable{}) {
  FillStateTable();
}

CLabelGraphicModel::CLabelGraphicModel(const LabelModelProfile& profile, WithoutStateTable)
    : CGraphicXYMDPanel(profile.shape), m_profile(profile) {
  m_behaviourModel = profile.defaultBehaviour;
  if (profile.pagingTarget) m_pagingDivider = true;
}

CLabelGraphicModel::~CLabelGraphicModel() { FinalDestruct(); }

void CLabelGraphicModel::BindModelCells() {
  for (const LabelModelGap& gap : m_profile.gaps) {
    for (std::int32_t state : gap.states) {
      for (const char* tag : gap.tags) Bind({state}, tag, "", static_cast<Handler>(&CLabelGraphicModel::OnIgnored));
    }
  }
  for (const LabelModelCell& cell : m_profile.cells) {
    for (std::int32_t state : cell.states) {
      Bind({state}, cell.tag, cell.name, cell.handler, cell.actsWhenDark ? Lamp::kAnyLamp : Lamp::kLitOnly);
    }
  }
}

void CLabelGraphicModel::OnIgnored(LxPanelButton&) {}

void CLabelGraphicModel::OnClientSource(LxPanelButton& button) {
  if (button.params[0] == 0) return;
  TakeSourceAtOnce(button.params[0]);
  Redraw();
}

bool CLabelGraphicModel::ParseOwnLine(const std::string& keyword, std::istream& fields) {
  for (const std::string& masterKeyword : m_profile.masterKeywords) {
    if (keyword != masterKeyword) continue;
    std::int32_t master = 0;
    if (!(fields >> master) || master < 0) master = 0;  // an unreadable or negative ID names no master
    m_master.SetMasterId(master);
    return true;
  }
  if (keyword == "THREE_LEVEL_MAP" && m_profile.threeLevelMap) {
    m_threeLevelMap = {};
    for (std::int32_t& level : m_threeLevelMap) {
      if (!(fields >> level)) level = 0;  // an unreadable ID maps no level
    }
    m_threeLevelMapInUse = std::any_of(m_threeLevelMap.begin(), m_threeLevelMap.end(), [](std::int32_t id) { return id != 0; });
    m_levelListShown = !m_threeLevelMapInUse;
    return true;
  }
  if (keyword == "USE_CATEGORY_COLOR" && m_profile.model != LabelModel::k4748) {
    m_useCategoryColour = CConfigAtom::GetBool(ReadTabField(fields));
    return true;
  }
  if (keyword == "DEFAULT_DESTS_IDS" && m_profile.model == LabelModel::k4748) {
    // The groups' destinations at start: MD slots 0 to 2; -1 (or an unreadable ID) none.
    for (std::int32_t group = 0; group < kGroups && RouteBuilder(); ++group) {
      std::int32_t device = -1;
      if (!(fields >> device)) break;
      if (device > 0) RouteBuilder()->AddSystemMDDestination(device, group, true, true);
    }
    return true;
  }
  if (keyword == "PANEL_DISPLAY_MODEL" && m_profile.display == LabelDisplay::kOnButtons) {
    const std::string model = ReadTabField(fields);  // any other value changes nothing
    if (model == "ALL_BUTTONS_MODE") m_displayMode = false;
    if (model == "DISPLAY_AND_BUTTONS_MODE") m_displayMode = true;
    return true;
  }
  if (keyword == "PAGE_VFD_ONLY" && m_profile.pagingTarget) {
    m_pageVfdOnly = CConfigAtom::GetBool(ReadTabField(fields));
    return true;
  }
  if (keyword == "PANEL_BEHAVIOR_MODEL" && !m_profile.behaviourModes.empty()) {
    const std::string name = ReadTabField(fields);
    for (const LabelBehaviourMode& mode : m_profile.behaviourModes) {
      if (name != mode.name) continue;
      m_behaviourModel = mode.behaviour;
      m_modeState = mode.startState;
      if (m_modeState >= 0) SetState(m_modeState);
    }
    return true;
  }
  return false;
}

void CLabelGraphicModel::EnterStartState() {
  if (m_modeState == kStateKept) return;
  CGraphicXYMDPanel::EnterStartState();
  if (m_modeState == kOwnOperation) return;
  SetState(m_modeState);
  m_savedState = m_modeState;
}

void CLabelGraphicModel::PassBtnPress(std::uint8_t button) {
  if (!IsClient()) {
    PressButton(button);
    return;
  }
  Log(llmLxVerboseDebug, "Entering PassBtnPress().");
  Log(llmLxDebug, "PassBtnPress() called for button index " + std::to_string(button) + ".");
  if (SuspendedByDownload()) return;
  // Not under this panel's lock: the master takes its own.
  if (!m_master.RelayPress(Params(), Traits().buttonCount, button)) {
    Log(llmLxErrors, "The master panel " + std::to_string(MasterPanelId()) + " is not running: the press is dropped.");
  }
}

HRESULT CLabelGraphicModel::PostPanelMessage(PanelUpdate update) {
  // A client shows what its master sends: a download neither stops it nor has it send its own
  // lamps and labels, and a forced update has nothing of its own to send again.
  if (IsClient() && (update == PanelUpdate::kDownloadStarted || update == PanelUpdate::kForced)) return S_OK;
  if (!IsClient() || update != PanelUpdate::kNotification) return CGraphicXYMDPanel::PostPanelMessage(update);
  bool suspended = false;
  {
    std::lock_guard guard(PanelLock());
    suspended = SuspendedByDownload();
  }
  if (suspended) return CGraphicXYMDPanel::PostPanelMessage(update);  // counts the post
  // Registered on every update, outside this panel's lock.
  if (m_master.Register(Params(), Traits().buttonCount)) return S_OK;
  // No master: the panel shows its own (dark) lamps for this update.
  std::lock_guard guard(PanelLock());
  m_drawOwnLamps = true;
  CGraphicXYMDPanel::Redraw();
  m_drawOwnLamps = false;
  return S_OK;
}

void CLabelGraphicModel::Redraw() {
  if (IsClient() && !m_drawOwnLamps) return;  // the master draws a client's buttons
  if (m_modeState == kStateKept) return;      // a stacking master draws nothing itself
  CGraphicXYMDPanel::Redraw();
  if (!IsClient()) SendDisplay();
}

void CLabelGraphicModel::CreateDisplay() {
  CGraphicXYMDPanel::CreateDisplay();
  if (!RouteBuilder()) return;
  if (m_profile.display == LabelDisplay::kThreeLines) {
    m_threeLineDisplay = std::make_unique<CLxThreeLineDisplay>(RouteBuilder());
  } else if (m_profile.display == LabelDisplay::kScreen) {
    m_screen = std::make_unique<CPanelDisplay4747>(RouteBuilder());
  } else if (m_profile.display == LabelDisplay::kOnButtons) {
    m_buttonScreen = std::make_unique<CPanelDisplay>(RouteBuilder());
  }
}

// The three-line display ---------------------------------------------------------------------------

// The destination of the one selected MD entry; -1 unless exactly one is selected.
std::int32_t CLabelGraphicModel::SelectedMDDestination() const {
  const CMultiDstRoute& md = RouteBuilder()->MDRoute();
  if (md.CountSelectedEntries() != 1 || !md.GetFirstSelectedEntry()) return -1;
  return md.GetFirstSelectedEntry()->DestinationDevice();
}

// The XY destination while it shows one route; -1 without one, in breakaway or without levels.
std::int32_t CLabelGraphicModel::XYDisplayDestination() const {
  const CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const bool shown = xy.DestinationDevice() > 0 && !xy.IsBreakaway() && xy.GetSlotCount() > 0 &&
                     xy.FindLevelAtSlot(xy.FirstAvailableSlot());
  return shown ? xy.DestinationDevice() : -1;
}

// By the state (a locked panel by the state it was locked in): the groups' destinations, or the
// MD entry of the page's destination (the selected entry's, or the XY destination's); false
// where the display is left as it is.
bool CLabelGraphicModel::ShowThreeLineDisplay() {
  const std::int32_t state = ShownState();
  CLxThreeLineDisplay& display = *m_threeLineDisplay;
  if (state == kClientState || state == kStandaloneState) {
    std::int32_t destinations[kGroups] = {0, 0, 0};
    for (std::int32_t group = 0; group < kGroups; ++group) {
      if (const CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().FindEntryAtSlot(group)) {
        destinations[group] = entry->DestinationDevice();
      }
    }
    return display.ShowDestSourceLine(destinations[0], destinations[1], destinations[2]);
  }
  if (state >= kMDPageNumber && state <= kMDDestSuffix) {
    const bool any = RouteBuilder()->MDRoute().HasAnyDestination();
    return display.ShowMDEntryLine(any ? SelectedMDDestination() : -1);
  }
  if (state <= kXYDestSuffix || state == kLevelAssignSource || state == kLevelAssignDest) {
    return display.ShowMDEntryLine(XYDisplayDestination());
  }
  return false;
}

// The screen by the state (a locked panel by the state it was locked in): the XY destination's
// levels from the first the selection buttons show, the MD entries from the first the display
// pages to, or the information page of the state it was opened from; false where the screen is
// left as it is.
bool CLabelGraphicModel::IsXYScreenState(std::int32_t state) {
  return (state >= kXY && state <= kXYDestSuffix) || state == kLevelAssignSource || state == kLevelAssignDest;
}

bool CLabelGraphicModel::IsMDScreenState(std::int32_t state) { return state >= kMDPageNumber && state <= kMDDestSuffix; }

bool CLabelGraphicModel::ShowScreen() {
  const std::int32_t state = ShownState();
  CPanelDisplay4747& screen = *m_screen;
  if (IsXYScreenState(state)) {
    // A destination with fewer levels than the page shown starts again at its first.
    if (m_xyDisplayFirst >= RouteBuilder()->XYRoute().GetSlotCount()) m_xyDisplayFirst = 0;
    screen.SetFirstEntry(m_xyDisplayFirst);
    return screen.ShowXYPage(state == kLevelAssignSource, state == kLevelAssignDest, 0, 3, m_threeLevelMap,
                             m_levelListShown, HasMixedSources() ? 1 : 0);
  }
  if (IsMDScreenState(state)) {
    screen.SetFirstEntry(VfdFirstEntry());
    return screen.ShowMDStatus(4);
  }
  if (state != kInfo) return false;
  // The information page's lines from the one its page keys moved to; the messages those of the
  // levels or entries the screen showed.
  screen.SetFirstEntry(InfoScroll());
  if (IsXYScreenState(SavedState())) return screen.ShowXYMessagesPage(m_xyDisplayFirst);
  if (IsMDScreenState(SavedState())) return screen.ShowMDMessagesPage(VfdFirstEntry());
  return SavedState() == kSalvoArmed && screen.ShowUserMessagesPage();
}

bool CLabelGraphicModel::HasInfoPage(std::int32_t from) {
  return IsXYScreenState(from) || IsMDScreenState(from) || from == kSalvoArmed;
}

// The text display is drawn before the lamps go: the 4747's information page keys light by the
// lines it holds.
void CLabelGraphicModel::DrawTextDisplay() {
  if (m_threeLineDisplay) m_textDisplayDue = ShowThreeLineDisplay();
  if (!m_screen) return;
  m_textDisplayDue = ShowScreen();
  if (State() == kInfo) ShowInfoPagingLamps(HasInfoPage(SavedState()) ? m_screen->LineCount() : 0);
}

void CLabelGraphicModel::SendDisplay() {
  ILxSession* session = Params().session;
  if (!session || !m_textDisplayDue) return;
  m_textDisplayDue = false;
  std::vector<std::uint8_t> payload =
      m_threeLineDisplay
          ? DisplayBlockPayload(kDisplayBlock, m_threeLineDisplay->Attributes(), m_threeLineDisplay->Text())
          : m_screen->ScreenPayload();
  const HRESULT hr = SendToPanel(*session, kPanelOutput, Params().ipAddress, ReplyPort(), std::move(payload));
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for the text display.");
}

void CLabelGraphicModel::ComputeLamps() {
  // A client's own lamps, and the client state's, are dark.
  if (IsClient() || State() == kClientState) {
    Buttons().ClearAllLamps();
  } else if (State() == kStandaloneState) {
    ShowStandaloneLamps();
  } else if (State() == kStandaloneSalvoState) {
    ShowStandaloneSalvoLamps();
  } else {
    CGraphicXYMDPanel::ComputeLamps();
    ShowPagingLamps();
    ShowPagingTargetKey(false);
    if (State() == kXY && m_screen) ShowXYDisplayPageLamps();
    if (State() == kMD && (m_screen || m_threeLineDisplay)) ShowMDDisplayPageLamps();
    if (State() == kXY || State() == kMD) ShowNavigateLamps(State() == kMD);
  }
}

// The page keys -----------------------------------------------------------------------------------

namespace {

bool IsCategoryPageState(std::int32_t state) {
  using G = CGraphicXYMDPanel;
  return state == G::kXYSourceSuffix || state == G::kXYDestSuffix || state == G::kMDSourceSuffix ||
         state == G::kMDDestSuffix;
}

}  // namespace

void CLabelGraphicModel::ShowPagingLamps() {
  const std::int32_t state = State();
  const bool assigning = state == kLevelAssignSource || state == kLevelAssignDest;
  if (state != kXY && state != kMD && !assigning && !IsCategoryPageState(state)) return;
  // A key the state does not act on stays dark, as do the list keys the models ignore.
  CButtonArray& buttons = Buttons();
  std::vector<std::int32_t> dark;
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    if (button && button->index >= 0 && button->lamp == kLampDark) dark.push_back(index);
  }
  ShowListPagingLamps(state == kMD);
  for (std::int32_t index : dark) buttons.GetButton(index)->lamp = kLampDark;
}

void CLabelGraphicModel::ShowPagingTargetKey(bool label) {
  const std::int32_t state = State();
  if (!m_profile.pagingTarget || (state != kXY && state != kMD && !IsCategoryPageState(state))) return;
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0 || button->function != ConfigTag("BVSP")) continue;
    if (!label) {
      button->lamp = ButtonLamp(*button, true);
      continue;
    }
    SetLabelLine(index, 0, "Paging");
    SetLabelLine(index, 1, m_pageVfdOnly ? "LCD" : "SELECT");
    SetLabelLine(index, 2, m_pageVfdOnly ? "DISPLAY" : "BUTTONS");
  }
}

// The navigate keys -------------------------------------------------------------------------------

void CLabelGraphicModel::ShowNavigateLamps(bool md) {
  std::int32_t destination = -1;
  std::int32_t source = -1;
  const auto currentSource = [](const CSingleDstRoute& route) {
    return route.GetSourceDevice(route.GetDestLevelAtSlot(route.FirstAvailableSlot()));
  };
  if (md) {
    const CMultiDstRoute& list = RouteBuilder()->MDRoute();
    const CMultiDstRouteEntry* entry = list.CountSelectedEntries() == 1 ? list.GetFirstSelectedEntry() : nullptr;
    if (entry) {
      destination = entry->DestinationDevice();
      source = currentSource(*entry);
    }
  } else if (XYDisplayDestination() > 0) {
    destination = XYDisplayDestination();
    source = currentSource(RouteBuilder()->XYRoute());
  }
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0 || button->lamp == kLampDark) continue;
    if (button->function != ConfigTag("BNGT") && button->function != ConfigTag("BGNT")) continue;
    button->lamp = ButtonLamp(*button, NavigateLeadsTo(*button, destination, source));
  }
}

bool CLabelGraphicModel::NavigateLeadsTo(const LxPanelButton& navigate, std::int32_t destination,
                                        std::int32_t source) {
  if (destination <= 0 && source <= 0) return false;
  const auto holds = [&](const LxPanelButton& button) {
    const std::int32_t device = button.params[0];
    if (button.function == ConfigTag("BDST")) return destination > 0 && device == destination;
    if (button.function == ConfigTag("BSRC") || button.function == ConfigTag("BQSR")) return source > 0 && device == source;
    return false;
  };
  const auto isNavigate = [](const LxPanelButton& button) {
    return button.function == ConfigTag("BNGT") || button.function == ConfigTag("BGNT");
  };
  // Each page once (a ring of navigate keys ends), the current page counted as seen.
  std::set<const CButtonArray*> visited{&Buttons()};
  std::vector<std::int32_t> pending{navigate.params[0]};
  while (!pending.empty()) {
    const std::int32_t number = pending.back();
    pending.pop_back();
    const auto page = Pages().find(number);
    if (number == 1 || page == Pages().end() || !page->second.buttons) continue;
    const CButtonArray& buttons = *page->second.buttons;
    if (!visited.insert(&buttons).second) continue;
    for (std::int32_t index = 0; index < buttons.Count(); ++index) {
      const LxPanelButton* button = buttons.GetButton(index);
      if (!button || button->index < 0) continue;
      if (holds(*button)) return true;
      if (m_profile.navigateSearchFollows && isNavigate(*button)) pending.push_back(button->params[0]);
    }
  }
  return false;
}

std::string CLabelGraphicModel::XYStatusName(const CSingleDstRoute& route) const {
  const std::string* destination = route.DestinationDevice() > 0 ? route.GetFirstDestName() : nullptr;
  return destination ? *destination : std::string();
}

// The 4747's XY display keys ----------------------------------------------------------------------

bool CLabelGraphicModel::XYDisplayCanPageDown() const {
  return !m_levelListShown || RouteBuilder()->XYRoute().GetSlotCount() > m_xyDisplayFirst + kXYDisplayLevels;
}

bool CLabelGraphicModel::XYDisplayCanPageUp() const {
  return m_xyDisplayFirst > 0 || (m_threeLevelMapInUse && m_levelListShown);
}

namespace {

constexpr std::uint8_t kDisplayPageKeyLamp = 0x11;

}  // namespace

void CLabelGraphicModel::ShowXYDisplayPageLamps() {
  Buttons().SetLampsByFunction(ConfigTag("BVPN"), XYDisplayCanPageDown() ? kDisplayPageKeyLamp : kLampDark);
  Buttons().SetLampsByFunction(ConfigTag("BVPP"), XYDisplayCanPageUp() ? kDisplayPageKeyLamp : kLampDark);
}

void CLabelGraphicModel::ShowMDDisplayPageLamps() {
  const bool pages = RouteBuilder()->MDRoute().MultiDestLimit() > kMDDisplayEntries;
  const std::uint8_t lamp = pages ? kDisplayPageKeyLamp : kLampDark;
  Buttons().SetLampsByFunction(ConfigTag("BVPN"), lamp);
  Buttons().SetLampsByFunction(ConfigTag("BVPP"), lamp);
}

void CLabelGraphicModel::OnXYDisplayPageDown(LxPanelButton&) {
  if (!XYDisplayCanPageDown()) return;
  if (m_levelListShown) {
    m_xyDisplayFirst += kXYDisplayLevels;
  } else {
    m_levelListShown = true;  // from the mapped levels to the level list, not moved
  }
  Redraw();
}

void CLabelGraphicModel::OnXYDisplayPageUp(LxPanelButton&) {
  if (!XYDisplayCanPageUp()) return;
  if (m_xyDisplayFirst > 0) {
    m_xyDisplayFirst = std::max(m_xyDisplayFirst - kXYDisplayLevels, 0);
  } else {
    m_levelListShown = false;  // back to the mapped levels
  }
  Redraw();
}

// The stand-alone groups ---------------------------------------------------------------------------

std::int32_t CLabelGraphicModel::GroupOf(std::int32_t button) {
  return button >= 0 && button < kGroups * kGroupButtons ? button / kGroupButtons : -1;
}

CMultiDstRouteEntry* CLabelGraphicModel::GroupEntry(std::int32_t button) const {
  const std::int32_t group = GroupOf(button);
  if (group < 0) return nullptr;
  CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().FindEntryAtSlot(group);
  return entry && entry->DestinationDevice() > 0 ? entry : nullptr;
}

bool CLabelGraphicModel::PresetGroup(const LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  if (source < 0) {
    SetLastSource(0);
    return false;
  }
  CMultiDstRouteEntry* entry = GroupEntry(button.index);
  if (!entry) return false;
  RouteBuilder()->MDRoute().SelectEntryAtSlot(GroupOf(button.index));
  entry->SetPresetDevice(source, true);
  MDRefresh();
  SetLastSource(source);
  return true;
}

// The group's entry taken with the take options, which then are all off.
void CLabelGraphicModel::TakeGroup(std::int32_t button) {
  RouteBuilder()->ExecuteMDTake(GroupOf(button), m_takeFlags);
  m_takeFlags.fill(0);
}

void CLabelGraphicModel::OnStandaloneSource(LxPanelButton& button) {
  PresetGroup(button);
  Redraw();
}

void CLabelGraphicModel::OnStandaloneQuickSource(LxPanelButton& button) {
  if (PresetGroup(button)) TakeGroup(button.index);
  Redraw();
}

void CLabelGraphicModel::OnStandaloneTake(LxPanelButton& button) {
  if (!GroupEntry(button.index)) return;
  TakeGroup(button.index);
  Redraw();
}

void CLabelGraphicModel::OnStandaloneDestination(LxPanelButton& button) {
  if (button.params[0] < 0) return;
  AddMDDestinationAt(button.params[0], GroupOf(button.index));
  Redraw();
}

void CLabelGraphicModel::ToggleGroupDest(std::int32_t button, void (CRouteBuilder::*toggle)()) {
  if (!GroupEntry(button)) return;
  // The route builder acts on every selected entry: only this group's is selected for the call.
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  const std::int32_t group = GroupOf(button);
  std::vector<std::int32_t> selected;
  for (const auto& [slot, entry] : md.Slots()) {
    if (entry->IsSelected() && slot != group) selected.push_back(slot);
  }
  md.DeselectAllMDDests();
  md.SelectEntryAtSlot(group);
  (RouteBuilder()->*toggle)();
  md.DeselectEntryAtSlot(group);
  for (std::int32_t slot : selected) md.SelectEntryAtSlot(slot);
  Redraw();
}

void CLabelGraphicModel::OnStandaloneDestLock(LxPanelButton& button) {
  ToggleGroupDest(button.index, &CRouteBuilder::TryMDDestLock);
}

void CLabelGraphicModel::OnStandaloneDestProtect(LxPanelButton& button) {
  ToggleGroupDest(button.index, &CRouteBuilder::TryMDDestProtect);
}

void CLabelGraphicModel::OnStandaloneSalvo(LxPanelButton& button) {
  RouteBuilder()->AddSystemSalvo(button.params[0], button.index);
  ArmSalvo(button.index, kStandaloneSalvoState);
  Redraw();
}

// A group's source: high on its destination's current source, 0x26 on its first preset.
std::uint8_t CLabelGraphicModel::GroupSourceLamp(const LxPanelButton& button) const {
  const CMultiDstRouteEntry* entry = GroupEntry(button.index);
  const std::int32_t slot = entry ? entry->FirstAvailableSlot() : -1;
  if (!entry || !entry->FindLevelAtSlot(slot)) return ButtonLamp(button, false);
  const std::int32_t source = button.params[0];
  if (source > 0 && entry->GetPresetDeviceAtSlot(slot) == source) return ActiveLamp(kYellow);
  return ButtonLamp(button, source > 0 && entry->GetSourceDevice(entry->GetDestLevelAtSlot(slot)) == source);
}

std::uint8_t CLabelGraphicModel::GroupLockLamp(const LxPanelButton& button, LxLockProtRel held) const {
  const CMultiDstRouteEntry* entry = GroupEntry(button.index);
  return ButtonLamp(button, entry && entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot()) == held);
}

void CLabelGraphicModel::ShowStandaloneLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const std::int32_t f = button->function;
    const CMultiDstRouteEntry* entry = GroupEntry(index);
    std::uint8_t lamp = kLampDark;
    if (f == ConfigTag("BSRC") || f == ConfigTag("BQSR")) lamp = GroupSourceLamp(*button);
    if (f == ConfigTag("BDST")) lamp = ButtonLamp(*button, entry && entry->DestinationDevice() == button->params[0]);
    if (f == ConfigTag("BTKE") && entry && entry->CanTake()) lamp = ButtonLamp(*button, false);
    if (f == ConfigTag("B_DL")) lamp = GroupLockLamp(*button, lprLxLock);
    if (f == ConfigTag("B_DP")) lamp = GroupLockLamp(*button, lprLxProtect);
    if (f == ConfigTag("BSVO")) lamp = ButtonLamp(*button, false);
    button->lamp = lamp;
  }
}

// Only the salvo buttons, the armed one high, and TAKE while the salvo can be taken.
void CLabelGraphicModel::ShowStandaloneSalvoLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  const bool takeable = RouteBuilder()->CanTakeSalvo();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    if (button->function == ConfigTag("BSVO")) button->lamp = ButtonLamp(*button, index == ArmedSalvoButton());
    if (button->function == ConfigTag("BTKE") && takeable) button->lamp = ButtonLamp(*button, false);
  }
}

// The lock and protect keys of a group read "Dest", "Un-" while the destination is held so,
// "Lock" or "Protect".
void CLabelGraphicModel::ShowStateTexts() {
  if (State() == kMenu) {
    DrawMenuPage();  // the graphic panels' menu pages, without the local salvo recorder
    return;
  }
  if (State() != kStandaloneState) {
    CGraphicXYMDPanel::ShowStateTexts();
    ShowPagingTargetKey(true);
    return;
  }
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const bool lockKey = button->function == ConfigTag("B_DL");
    if (!lockKey && button->function != ConfigTag("B_DP")) continue;
    const CMultiDstRouteEntry* entry = GroupEntry(index);
    if (!entry) continue;
    const LxLockProtRel held = lockKey ? lprLxLock : lprLxProtect;
    SetLabelLine(index, 0, "Dest");
    SetLabelLine(index, 1, entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot()) == held ? "Un-" : "");
    SetLabelLine(index, 2, lockKey ? "Lock" : "Protect");
  }
}

HRESULT CLabelGraphicModel::SendIllumination() {
  if (IsClient()) return S_FALSE;  // the master sends a client's illumination
  return CGraphicXYMDPanel::SendIllumination();
}

}  // namespace lx::panel

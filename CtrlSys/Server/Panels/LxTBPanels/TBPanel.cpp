/*
 * Turns button presses into calls on the route builder, and the builder's route state back into
 * lamp values. Configuration lines and the local file fill the settings and the button list, and
 * ResetToDefaultState hands the destinations found there to the builder. A press is either relayed
 * to the master panel or reaches a handler bound in BuildStateTable, which works on the shared XY
 * route. Lamps are computed from that route and not from the press, so a change made elsewhere
 * shows in the same way once a notification arrives.
 */
#include "TBPanel.h"

#include <fstream>
#include <set>
#include <sstream>

#include "PanelCodes.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSource = ConfigTag("BSRC");
constexpr std::int32_t kDestination = ConfigTag("BDST");
constexpr std::int32_t kSourceDestination = ConfigTag("B_SD");
constexpr std::int32_t kDestLock = ConfigTag("B_DL");
constexpr std::int32_t kSalvo = ConfigTag("BSVO");
constexpr std::int32_t kLevel = ConfigTag("BLVL");
constexpr std::int32_t kPanelLock = ConfigTag("BPLK");

constexpr PanelIllumination kDefaultIllumination{100, 40};

// The checked pair of the local file: an upper level not above the lower one gives the defaults.
PanelIllumination CheckedLocalIllumination(std::int32_t upper, std::int32_t lower) {
  // Both values are replaced together: "30 50" and "50 50" become 100 and 40, while "60 20" is
  // kept.
  if (upper <= lower) return kDefaultIllumination;
  return {upper, lower};
}

// Gives null when the slot holds no level or its level is not selected, so callers must test the
// result.
const CSingleLevelRoute* FirstSelectedLevel(const CSingleDstRoute& route) {
  const CSingleLevelRoute* level = route.FindLevelAtSlot(route.GetFirstSelectedSlot());
  return level && level->IsSelected() ? level : nullptr;
}

}  // namespace

// A later line with the same keyword replaces an earlier one. A stream that could not be opened
// yields no lines, which leaves every setting empty.
TBLocalSettings ReadTBLocalFile(std::istream& in) {
  TBLocalSettings settings;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "PANEL_CONFIG") {
      std::string mode;
      std::int32_t destination = 0;
      // Mode and destination count only as a pair; if either cannot be read, the line changes
      // nothing.
      if (!(words >> mode >> destination)) continue;
      settings.panelMode = CConfigAtom::GetPanelMode(mode);
      settings.xyDestination = destination;
    } else if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      std::int32_t upper = 0;
      std::int32_t lower = 0;
      // An unreadable pair leaves the illumination unset, so the configured one stays in force; a
      // readable pair in the wrong order sets the defaults instead.
      if (words >> upper >> lower) settings.illumination = CheckedLocalIllumination(upper, lower);
    }
  }
  return settings;
}

// The base class is built before m_table, so it takes the traits from the argument and not from
// the member.
CLxTBPanel::CLxTBPanel(const TBPanelTable& table) : CLxPanelModel(table.traits), m_table(table) {
  MutableSettings().illumination = kDefaultIllumination;
  BuildStateTable();
}

// Called here because this class's members and overrides still exist; in the base destructor,
// virtual calls would no longer reach them.
CLxTBPanel::~CLxTBPanel() { FinalDestruct(); }

void CLxTBPanel::BuildStateTable() {
  // The bound handlers capture this, so they are valid only while the panel stays alive at the
  // same address.
  auto bind = [this](std::int32_t state, std::int32_t tag, int (CLxTBPanel::*handler)(LxPanelButton*)) {
    StateTable().Bind(state, tag, [this, handler](LxPanelButton* button) { return (this->*handler)(button); });
  };
  bind(kNormalState, kSource, &CLxTBPanel::OnSourceButton);
  bind(kNormalState, kDestination, &CLxTBPanel::OnDestinationButton);
  bind(kNormalState, kDestLock, &CLxTBPanel::OnDestLockButton);
  bind(kNormalState, kSalvo, &CLxTBPanel::OnSalvoButton);
  bind(kNormalState, kLevel, &CLxTBPanel::OnLevelButton);
  bind(kNormalState, kPanelLock, &CLxTBPanel::OnPanelLockButton);
  // The only binding in the locked state: it is the way back to normal, and a function bound here
  // as well would keep working under the panel lock.
  bind(kPanelLockedState, kPanelLock, &CLxTBPanel::OnPanelLockButton);
}

// The result is added to an intensity: with the TB16 table, index 17 gives 2 and lights as 0x22 or
// 0x12, while index 16 gives 1 and lights as 0x21 or 0x11.
std::int32_t CLxTBPanel::BaseLampValue(std::int32_t index) const {
  for (const ButtonRange& range : m_table.brightButtons) {
    if (index >= range.first && index <= range.last) return 2;
  }
  return 1;
}

// ---- configuration

void CLxTBPanel::ParseConfigLine(const std::string& line) {
  Log(llmLxVerboseDebug, "Entering ParseConfigLine().");
  Log(llmLxDebug, "ParseConfigLine() called for config atom " + line);
  std::istringstream words(line);
  std::string keyword;
  words >> keyword;
  PanelSettings& settings = MutableSettings();
  if (keyword == "DEVICE_TYPE") {
    std::string model;
    words >> model;
    settings.modelValue = CConfigAtom::GetPanelModel(model);
  } else if (keyword == "PANEL_CONFIG") {
    // The destination follows the keyword directly here; in the local file a mode word stands
    // between them.
    words >> settings.xyDestination;
  } else if (keyword == "PANEL_BUTTON_FUNCTION") {
    std::string function;
    LxPanelButton button;
    words >> function >> button.index;
    button.function = CConfigAtom::GetButtonFunction(function);
    // The first parameter that cannot be read becomes -1 and ends the loop. With only 33 after the
    // index, params[0] is 33, params[1] is -1 and the other two keep their initial values.
    for (int n = 0; n < 4; ++n) {
      if (!(words >> button.params[static_cast<std::size_t>(n)])) {
        button.params[static_cast<std::size_t>(n)] = -1;
        break;
      }
    }
    // Keeps indexes inside the panel: with 38 buttons, 0 to 37 are accepted and 38 is dropped.
    if (button.index >= 0 && button.index < Traits().buttonCount) Buttons().AddButton(button);
  } else if (keyword == "PANEL_BUTTON_ILLUMINATION") {
    // Taken as the file has it: only the local file's pair is checked.
    PanelIllumination illumination = settings.illumination;
    // The copy starts from the present settings, so a line that ends after the upper value keeps
    // the lower one.
    words >> illumination.upper >> illumination.lower;
    UseIllumination(illumination);
  } else if (keyword == m_table.subPanelKeyword) {
    // A value above 0 turns IsSubPanel on, which changes the handling of presses, posted messages
    // and lamps.
    words >> m_masterPanelId;
  }
}

void CLxTBPanel::UseIllumination(const PanelIllumination& illumination) {
  MutableSettings().illumination = illumination;
  m_buttonLevel = static_cast<std::uint8_t>(illumination.upper);
  m_displayLevel = static_cast<std::uint8_t>(illumination.lower);
}

void CLxTBPanel::LoadLocalConfig() {
  std::ifstream in(LocalFilePath());
  const TBLocalSettings local = ReadTBLocalFile(in);
  if (local.panelMode) MutableSettings().panelMode = *local.panelMode;
  if (local.xyDestination) MutableSettings().xyDestination = *local.xyDestination;
  // Needed even without a local pair: it carries the configured or default illumination into the
  // two byte levels, which the constructor does not set.
  UseIllumination(local.illumination.value_or(Settings().illumination));
  SendIllumination();
  // The levels go out once more, before the version request, as the panel's start-up has it.
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// ---- default state and destinations

void CLxTBPanel::ResetToDefaultState() {
  SetState(kNormalState);
  m_takeFlags = {};
  BuildDestinationList();
  if (CRouteBuilder* builder = RouteBuilder()) {
    builder->SetSingleXYDestinationID(Settings().xyDestination, false);
    builder->RebuildNotifications();
  }
  // Comes last because the lamps are read from the route set up above.
  Redraw();
}

// Every destination the panel names is an entry of the multi-destination list, so that its
// crosspoints are watched. Unconfigured parameters (-1) use up a slot but show nothing.
void CLxTBPanel::BuildDestinationList() {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return;
  // The set drops duplicates and sorts, so slots follow device numbers and not button order. For
  // buttons naming 33, 34 and -1 it holds {-1, 33, 34}: the limit becomes 4, slot 0 is skipped, 33
  // goes to slot 1 and 34 to slot 2.
  std::set<std::int32_t> devices;
  for (std::int32_t index = 0; index < Buttons().Count(); ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    if (!button) continue;
    if (button->function == kDestination) devices.insert({button->params[0], button->params[1]});
    if (button->function == kSourceDestination) devices.insert(button->params[1]);
  }
  // Zero means no XY destination and takes no slot.
  if (Settings().xyDestination != 0) devices.insert(Settings().xyDestination);
  builder->SetMultiDestLimit(static_cast<std::int32_t>(devices.size()) + 1);
  std::int32_t slot = 0;
  for (std::int32_t device : devices) {
    if (device > 0) builder->AddSystemMDDestination(device, slot, true, true);
    ++slot;
  }
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

// ---- presses

void CLxTBPanel::PassBtnPress(std::uint8_t button) {
  if (IsSubPanel()) {
    RelayToMaster(button);  // a sub-panel never downloads
    return;
  }
  PressButton(button);
}

// The raw pointer is valid only while the caller's keep holds the panel. Null means no host, no
// panel under that ID, or one that is not a CLxPanelModel.
CLxPanelModel* CLxTBPanel::FindMaster(std::shared_ptr<CLx470xPanel>* keep) const {
  if (!Params().host) return nullptr;
  *keep = Params().host->GetPanelById(m_masterPanelId);
  return dynamic_cast<CLxPanelModel*>(keep->get());
}

// Not under this panel's lock: the master takes its own.
void CLxTBPanel::RelayToMaster(std::int32_t index) {
  std::shared_ptr<CLx470xPanel> keep;
  CLxPanelModel* master = FindMaster(&keep);
  if (!master) return;
  if (!master->PassExpansionBtnPress(Params().panelId, index)) {
    Log(llmLxWarnings, "Master panel " + std::to_string(m_masterPanelId) + " did not know this panel; button " +
                           std::to_string(index) + " is dropped and the panel registers with it.");
    // The press is not passed again after registering; only later presses can reach the master.
    master->RegisterExpansionPanel(Params().panelId, Params().ipAddress, Traits().buttonCount);
  }
}

void CLxTBPanel::RegisterWithMaster() {
  std::shared_ptr<CLx470xPanel> keep;
  if (CLxPanelModel* master = FindMaster(&keep)) {
    // Runs for each notification the sub-panel handles, so registration is renewed regularly. As
    // in RelayToMaster, this panel's lock is not held during the call.
    master->RegisterExpansionPanel(Params().panelId, Params().ipAddress, Traits().buttonCount);
    return;
  }
  // Without its master the panel goes dark.
  std::lock_guard guard(PanelLock());
  Buttons().ClearAllLamps();
  if (Params().session && Buttons().LampsNeedSending()) SendLampMessage();
}

int CLxTBPanel::OnSourceButton(LxPanelButton* button) {
  const std::int32_t device = button->params[0];
  if (device <= 0) return kHandled;
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return kHandled;
  // The preset must be in place before the takeable levels are counted and the take is run.
  builder->SetXYPresetDevice(device, false);
  CSingleDstRoute& route = builder->XYRoute();
  if (route.CountTakeableLevels() > 0) {
    builder->ExecuteXYTake(TakeFlags());
  } else {
    builder->ClearInUseRefusal();
  }
  // Must follow the take: selecting every level earlier would widen a breakaway take to levels the
  // user had left out. It also runs when nothing could be taken.
  route.SelectAllLevels();
  Redraw();
  return kHandled;
}

int CLxTBPanel::OnDestinationButton(LxPanelButton* button) {
  CRouteBuilder* builder = RouteBuilder();
  if (button->params[0] == 0 || !builder) return kHandled;
  builder->SetSingleXYDestinationID(button->params[0], false);
  Redraw();
  return kHandled;
}

int CLxTBPanel::OnDestLockButton(LxPanelButton* button) {
  // Any result other than kHandled ends the press here and goes back to the caller unchanged.
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (CRouteBuilder* builder = RouteBuilder()) builder->TryXYDestLock();
  Redraw();
  return kHandled;
}

// The salvo's callbacks redraw.
int CLxTBPanel::OnSalvoButton(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (CRouteBuilder* builder = RouteBuilder()) builder->ExecuteSalvo(button->params[0]);
  return kHandled;
}

// From every level selected, a level button selects that level alone; in breakaway it toggles it.
int CLxTBPanel::OnLevelButton(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  const std::int32_t level = button->params[0];
  CRouteBuilder* builder = RouteBuilder();
  if (level <= 0 || !builder) return kHandled;
  CSingleDstRoute& route = builder->XYRoute();
  // With levels 1, 2 and 3 selected, pressing 2 leaves only 2; pressing 3 then gives 2 and 3, and
  // pressing 2 again leaves 3.
  if (!route.IsBreakaway()) {
    route.DeselectAllLevels();
    route.SelectLevel(level);
  } else if (route.IsLevelSelected(level)) {
    route.DeselectLevel(level);
  } else {
    route.SelectLevel(level);
  }
  Redraw();
  return kHandled;
}

int CLxTBPanel::OnPanelLockButton(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_panelLocked = !m_panelLocked;
  // The flag drives the lamp and the state picks the bound handlers, so the two must change
  // together.
  SetState(m_panelLocked ? kPanelLockedState : kNormalState);
  Redraw();
  return kHandled;
}

// ---- posted messages

HRESULT CLxTBPanel::PostPanelMessage(PanelUpdate update) {
  if (IsDownloading()) return CLxPanelModel::PostPanelMessage(update);  // only counted
  switch (update) {
    case PanelUpdate::kNotification:
      if (IsSubPanel()) {
        RegisterWithMaster();
      } else {
        // Redraw takes the panel lock again inside UpdateLamps, so this relies on a lock that one
        // thread can take twice.
        std::lock_guard guard(PanelLock());
        if (CRouteBuilder* builder = RouteBuilder()) {
          builder->RebuildNotifications();
          builder->TimerTick();  // a lost distributor is looked for again
        }
        Redraw();
      }
      return S_OK;
    case PanelUpdate::kInformational:
      return S_OK;  // no display to show route texts on
    case PanelUpdate::kDownloadStarted:
      if (!IsSubPanel()) return CLxPanelModel::PostPanelMessage(update);
      // A sub-panel has no download of its own; it only blanks its lamps.
      ClearAndSendLamps();
      return S_OK;
    case PanelUpdate::kForced:
      if (!IsSubPanel()) return CLxPanelModel::PostPanelMessage(update);
      return S_OK;
  }
  return E_INVALIDARG;
}

// ---- lamps

void CLxTBPanel::Redraw() {
  UpdateLamps();
  SendLamps();
}

// Lamps are cleared first, so a button that no branch below handles stays dark, as does the whole
// panel without a route builder.
void CLxTBPanel::UpdateLamps() {
  std::lock_guard guard(PanelLock());
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  if (!RouteBuilder()) return;
  for (std::int32_t index = 0; index < Traits().buttonCount; ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const std::int32_t base = BaseLampValue(index);
    const std::int32_t tag = button->function;
    if (tag == kDestination) {
      button->lamp = DestinationLamp(*button, base);
    } else if (tag == kSource) {
      button->lamp = SourceLamp(*button, base);
    } else if (tag == kLevel) {
      button->lamp = LevelLamp(*button, base);
    } else if (tag == kPanelLock) {
      button->lamp = m_panelLocked ? kLockedLamp : base + kLowerIntensity;
    } else if (tag == kSalvo || tag == kDestLock) {
      // These lamps never show a state; a destination lock appears on the destination's own
      // button.
      button->lamp = base + kLowerIntensity;
    }
  }
}

// UpdateLamps has already checked the route builder, which is used here untested. With base 2 the
// lamp is 0x12 when not current, 0x22 when current and 0x25 when locked; only the first selected
// level decides about the lock.
std::int32_t CLxTBPanel::DestinationLamp(const LxPanelButton& button, std::int32_t base) {
  const CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t current = route.DestinationDevice();
  if (current <= 0 || current != button.params[0]) return base + kLowerIntensity;
  const CSingleLevelRoute* first = FirstSelectedLevel(route);
  return first && first->DestLprState() == lprLxLock ? kLockedLamp : base + kUpperIntensity;
}

std::int32_t CLxTBPanel::SourceLamp(const LxPanelButton& button, std::int32_t base) {
  const CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const CSingleLevelRoute* first = FirstSelectedLevel(route);
  // The test against 0 keeps a button whose parameter is 0 from lighting up when the level has no
  // source.
  const bool current = route.HasCurrentSource() && first && first->Source().lDevID != 0 &&
                       first->Source().lDevID == button.params[0];
  return base + (current ? kUpperIntensity : kLowerIntensity);
}

std::int32_t CLxTBPanel::LevelLamp(const LxPanelButton& button, std::int32_t base) {
  const CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t level = button.params[0];
  // A level the current route does not offer is dark, which sets it apart from one that is merely
  // deselected (0x11 with base 1).
  if (level <= 0 || !route.IsLevelAvailable(level)) return 0;
  return base + (route.IsLevelSelected(level) ? kUpperIntensity : kLowerIntensity);
}

// The expansion lamp message over the panel's own buttons, with the blank 16-character text.
std::vector<std::uint8_t> CLxTBPanel::LampPayload() {
  ExpansionPanelRecord own;
  own.endButton = Traits().buttonCount;
  return ExpansionLampPayload(own, Buttons(), kLampTextLength, kLampAttributeLength);
}

void CLxTBPanel::SendLamps() {
  // A sub-panel's lamps belong to its master, so sending from here would overwrite them.
  if (!Params().session || IsSubPanel()) return;
  if (Buttons().LampsNeedSending()) SendLampMessage();
}

void CLxTBPanel::ClearAndSendLamps() {
  std::lock_guard guard(PanelLock());
  Buttons().ClearAllLamps();
  // Sent without asking LampsNeedSending, and for sub-panels too, so the blank state goes out even
  // if no lamp changed.
  if (Params().session) SendLampMessage();
}

void CLxTBPanel::SendLampMessage() { SendLogged(kPanelOutput, LampPayload()); }

}  // namespace lx::panel

/*
 * Ties the 4702's button functions to handlers for each panel state, reads the model's own
 * configuration keywords and brings the panel into the start state of its configured mode.
 * Configuration lines set defaults and settings first; AfterConfiguration and ResetToDefaultState
 * then turn them into working flags, a state and a route with its destinations. From there a press
 * goes through the state table to the handler bound for the current state, while a posted poll
 * redraws the panel and ages a pending salvo. Handlers and drawing share the shift, hold and
 * take-option members, so a reset has to settle these before it redraws.
 */
#include "Lx4702Panel.h"

#include <set>

#include "PanelCodes.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits = OfferingPanelIdChange(
    {"4702", "LX4702", "local.702", "Lx4702", CLx4702::kButtonCount, CLx4702::kStateCount, -1, true});

bool ReadFlag(std::istream& fields) {
  std::string word;
  ReadTabField(fields, &word);
  return CConfigAtom::GetBool(word);
}

}  // namespace

// The delegated constructor leaves the state table unbound, which is enough for reading
// configuration; this one adds the handlers that presses need.
CLx4702::CLx4702() : CLx4702(WithoutStateTable{}) { BindStateTable(); }

CLx4702::CLx4702(WithoutStateTable) : CTextPanelModel(kTraits, kSetupKeys) {
  // Without DEFAULT_ALIAS_NAMES the names the panel starts with are the ones it goes back to.
  m_defaultAliasSet = static_cast<std::int32_t>(m_nameTable);
  m_aliasSet = m_defaultAliasSet;
}

// While this body runs, virtual calls still reach this class's overrides; from a base destructor
// they would not.
CLx4702::~CLx4702() { FinalDestruct(); }

// Wraps a handler so that m_lastPressed changes after it has run: the handler still sees the
// previous button there and can tell a repeated press. A null button stores -1. The set-up keys
// bound directly on the state table bypass this wrapper and leave m_lastPressed alone.
void CLx4702::Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler) {
  StateTable().BindInStates(states, tag, [this, handler](LxPanelButton* button) {
    const int result = (this->*handler)(button);
    m_lastPressed = button ? button->index : -1;  // a second press of the same button takes
    return result;
  });
}

void CLx4702::BindStateTable() {
  // In the set-up menu the keys of the routing functions (and unprogrammed ones) are digit and
  // choice keys; the menu button turns the pages.
  auto setupKey = [this](LxPanelButton* button) { return OnSetupKey(button); };
  StateTable().Bind(kSetup, CConfigAtom::kUserDefined, setupKey);
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    const std::int32_t code = CConfigAtom::ButtonFunctionCode(tag);
    // The lock and alternate-names keys serve as set-up keys here whatever their code, so pressing
    // the lock key inside the menu reaches OnSetupKey, not OnPanelLock.
    if (code <= 40 || tag == ConfigTag("BPLK") || tag == ConfigTag("BANT")) StateTable().Bind(kSetup, tag, setupKey);
  }
  Bind({kSetup}, ConfigTag("BMNU"), &CLx4702::OnMenu);
  Bind({kMultiDestination}, ConfigTag("BSRC"), &CLx4702::OnSourceOneButton);
  Bind({kXY}, ConfigTag("BSRC"), &CLx4702::OnSourceXY);
  // kLimitedNone gets no source handler: without a selected destination there is nothing to take
  // to.
  Bind({kLimitedSelected}, ConfigTag("BSRC"), &CLx4702::OnSourceMD);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("BDST"), &CLx4702::OnDestinationMD);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("B_SD"), &CLx4702::OnSourceDestMD);
  Bind({kXY}, ConfigTag("B_DP"), &CLx4702::OnDestProtect);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("B_DP"), &CLx4702::OnMDDestProtect);
  Bind({kXY}, ConfigTag("B_DL"), &CLx4702::OnDestLock);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("B_DL"), &CLx4702::OnMDDestLock);
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BSVO"), &CLx4702::OnSalvo);
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BCHP"), &CLx4702::OnChop);
  Bind({kXY}, ConfigTag("BLVL"), &CLx4702::OnLevel);
  Bind({kXY}, ConfigTag("BPSC"), &CLx4702::OnPreviousSource);
  Bind({kLimitedSelected}, ConfigTag("BPSC"), &CLx4702::OnMDPreviousSource);
  Bind({kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BDFS"), &CLx4702::OnDefaultState);
  Bind({kXY}, ConfigTag("BHLD"), &CLx4702::OnHoldPreset);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("BHLD"), &CLx4702::OnMDHoldPreset);
  Bind({kMultiDestination, kXY, kLimitedSelected}, ConfigTag("BSSH"), &CLx4702::OnSourceShift);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("BDSH"), &CLx4702::OnDestShift);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("BSDS"), &CLx4702::OnSourceDestShift);
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BMNU"), &CLx4702::OnMenu);
  Bind({kXY}, ConfigTag("BNAL"), &CLx4702::OnNoneAllLevels);
  Bind({kLimitedSelected, kLimitedNone}, ConfigTag("BNAL"), &CLx4702::OnMDNoneAll);
  Bind({kXY}, ConfigTag("B_FS"), &CLx4702::OnFreeSource);
  Bind({kLimitedSelected}, ConfigTag("B_FS"), &CLx4702::OnMDFreeSource);
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BBCT"), &CLx4702::OnBroadcast);
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone}, ConfigTag("BREV"), &CLx4702::OnReverse);
  // The one binding for kLocked. Adding another function to that state would let it work on a
  // locked panel.
  Bind({kMultiDestination, kXY, kLimitedSelected, kLimitedNone, kLocked}, ConfigTag("BPLK"), &CLx4702::OnPanelLock);
  Bind({kMultiDestination, kXY, kLimitedSelected}, ConfigTag("BANT"), &CLx4702::OnAlternateNames);
}

// Returns true for the four keywords handled here, even if their value is malformed, and false for
// any other keyword, with the stream untouched.
bool CLx4702::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "DEF_SRCMST") {
    m_sourceMasterDefault = ReadFlag(fields);
    if (m_sourceMasterDefault) m_takeFlags[kTakeOptionByte] = 1;
  } else if (keyword == "4702_TAKE_MODE") {
    std::string word;
    ReadTabField(fields, &word);
    const std::int32_t index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(word));
    MutableSettings().xyTakeModeIndex = index;
    // Multi-destination takes know no semi-automatic mode: they are automatic.
    MutableSettings().mdTakeModeIndex = index == 1 ? 0 : index;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    // Text that is no number stores 0, and a number out of range stores the nearest limit; if
    // nothing is left on the line the old value stays. The current set and the name table follow
    // the default so that the three agree.
    fields >> m_defaultAliasSet;
    m_aliasSet = m_defaultAliasSet;
    m_nameTable = static_cast<std::uint32_t>(m_defaultAliasSet);
  } else if (keyword == "USE_BREAKAWAY_ASTERISK") {
    m_breakawayAsterisk = ReadFlag(fields);
  } else {
    return false;
  }
  return true;
}

void CLx4702::CreateDisplay() { SetTextDisplay(std::make_unique<CLxTwoLineDisplay>(RouteBuilder())); }

void CLx4702::AfterConfiguration() {
  m_hold = Settings().holdPresetDefault;
  if (CRouteBuilder* builder = RouteBuilder()) builder->SetUserID(Params().userId);
}

// Looks through the menu and the lock to the state beneath. A panel locked in XY has State() 5 but
// gives 1 here, so InMultiDestinationState() stays false. This relies on m_savedState being stored
// before the state changes, as EnterSetup does.
std::int32_t CLx4702::ShownState() const {
  const std::int32_t state = State();
  return state == kSetup || state == kLocked ? m_savedState : state;
}

// A source button carries two sources: with params 3 and 11 it gives 3, or 11 while the source
// shift is on.
std::int32_t CLx4702::Src(const LxPanelButton& button) const {
  return m_sourceShift ? button.params[1] : button.params[0];
}

std::int32_t CLx4702::Dst(const LxPanelButton& button) const {
  return m_destinationShift ? button.params[1] : button.params[0];
}

// Clears the chop flag along with the take option, then puts the configured source-master default
// back, so a reset does not lose it.
void CLx4702::ResetTakeOptions() {
  m_takeFlags.fill(0);
  if (m_sourceMasterDefault) m_takeFlags[kTakeOptionByte] = 1;
}

// Without a route builder it returns before changing anything.
void CLx4702::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return;
  m_mdDeviceShown = 0;
  m_xyDisplayLevel = 0;
  m_hold = Settings().holdPresetDefault;
  m_sourceShift = false;
  m_sdSelectsDestinations = true;
  ResetTakeOptions();
  const std::int32_t mode = Settings().panelMode;
  const std::int32_t configured = Settings().xyDestination;
  const bool levelButtons = Buttons().CountLevelButtons() > 0;
  if (mode == ConfigTag("MDST")) {
    SetState(kMultiDestination);
    // The list has to exist before an entry can be selected from it. Deselecting first leaves the
    // configured destination as the sole selection.
    BuildMultiDestinationList(true);
    builder->MDRoute().DeselectAllMDDests();
    builder->MDRoute().SelectEntry(configured);
  } else if (mode == ConfigTag("LMXY")) {
    BuildMultiDestinationList(false);
    builder->MDRoute().DeselectAllMDDests();
    // The state follows from whether the configured destination has an entry: with 33 listed the
    // panel starts in kLimitedSelected showing 33, otherwise in kLimitedNone showing 0.
    const bool hasEntry = builder->MDRoute().FindEntry(configured) != nullptr;
    if (hasEntry) builder->MDRoute().SelectEntry(configured);
    m_mdDeviceShown = hasEntry ? configured : 0;
    SetState(hasEntry ? kLimitedSelected : kLimitedNone);
  } else {
    // Modes other than MDST and LMXY end up in XY; SDST gets a multi-destination list as well.
    if (mode == ConfigTag("SDST")) BuildMultiDestinationList(false);
    SetState(kXY);
    builder->SetSingleXYDestinationID(configured, levelButtons);
    builder->XYRoute().SelectAllLevels();  // level buttons narrow the take from all levels
  }
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder->RebuildNotifications();
  Redraw();
}

// Gathers the destinations named by the buttons into a sorted set, so duplicates collapse and
// slots follow ascending device IDs. The builder must not be null; ResetToDefaultState checks that
// before calling.
void CLx4702::BuildMultiDestinationList(bool fromSourceButtons) {
  CRouteBuilder* builder = RouteBuilder();
  std::set<std::int32_t> devices;
  for (std::int32_t index = 0; index < Buttons().Count(); ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    if (!button) continue;
    if (fromSourceButtons) {
      if (button->function == ConfigTag("BSRC")) devices.insert(button->params[2]);
    } else if (button->function == ConfigTag("BDST")) {
      devices.insert(button->params[0]);
      devices.insert(button->params[1]);
    } else if (button->function == ConfigTag("B_SD")) {
      devices.insert(button->params[1]);
    }
  }
  if (!fromSourceButtons && Settings().xyDestination != 0) devices.insert(Settings().xyDestination);
  builder->SetMultiDestLimit(static_cast<std::int32_t>(devices.size()) + 1);
  std::int32_t slot = 0;
  for (std::int32_t device : devices) {
    // An ID of 0, such as an unused second destination, is not added but still uses up a slot. For
    // the set {0, 33, 34} the limit is 4, and 33 and 34 go to slots 1 and 2.
    if (device > 0) builder->AddSystemMDDestination(device, slot, !fromSourceButtons, true);
    ++slot;
  }
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

HRESULT CLx4702::PostPanelMessage(PanelUpdate update) {
  std::lock_guard guard(PanelLock());
  // Decided before the base class handles the message, since that can end a download. The poll
  // that ends it therefore neither redraws nor counts towards the salvo timeout; the next one
  // does.
  const bool poll = update == PanelUpdate::kNotification && !IsDownloading();
  const HRESULT result = CLxPanelModel::PostPanelMessage(update);
  if (poll) {
    Redraw();
    SalvoButtons().CountPost();
  }
  return result;
}

// The download text goes to the panel alone, whatever was shown before.
void CLx4702::ShowDownloadScreen() {
  TextDisplay()->ShowDownload();
  // Lamps must be cleared before the payload is built from the buttons, or the old lamps would go
  // out with the download text.
  Buttons().ClearAllLamps();
  TextDisplay()->NeedsSending();
  SendLogged(kPanelOutput, TextDisplay()->MessagePayload(Buttons(), kButtonCount));
}

}  // namespace lx::panel

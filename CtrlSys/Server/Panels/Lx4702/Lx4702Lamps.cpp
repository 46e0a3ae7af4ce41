// The 4702's lamps and display by state, and the display message.
#include <set>

#include "Lx4702Panel.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

// For the hold, shift and take-option lamps, the Active pair shows an option that is on and the
// Lit pair one that is off. A value of 0 is used for a lamp that is to be dark.
constexpr std::int32_t kLampLitDim = 0x11;
constexpr std::int32_t kLampLit = 0x12;
constexpr std::int32_t kLampActiveDim = 0x21;
constexpr std::int32_t kLampActive = 0x22;
constexpr std::int32_t kSourceShiftMode = 2;
constexpr std::int32_t kDestinationShiftMode = 3;

std::int32_t Lamp(bool on, std::int32_t onLamp, std::int32_t offLamp) { return on ? onLamp : offLamp; }

// Any other lock or protect state gives false, so it causes no error marks on the buttons.
bool LockedOrProtectedByUser(LxLockProtRel state) { return state == lprLxLock || state == lprLxProtect; }

}  // namespace

// Does nothing until both the text display and the route builder exist. The setup state draws its
// own page and skips the normal lamps and display.
void CLx4702::Redraw() {
  if (!TextDisplay() || !RouteBuilder()) return;
  if (State() == kSetup) {
    DrawSetupPage();
    return;
  }
  // Lamps are drawn before the send decision so that one message can carry lamp and text changes
  // together. Lamps follow State() while the text follows ShownState(), and the two may differ.
  DrawLamps(State());
  SendIfDue(DrawDisplay(ShownState()));
}

// A lamp change alone is enough to make a message due, even when the text is unchanged.
bool CLx4702::MessageDue(bool displayDue) {
  return displayDue || TextDisplay()->NeedsSending() || Buttons().LampsNeedSending();
}

// Without a session nothing is sent. The expansion lamps follow the base message and are given its
// text and attribute lengths as 16-bit values.
void CLx4702::SendDisplayMessage() {
  if (!Params().session) return;
  CTextPanelModel::SendDisplayMessage();
  SendExpansionLamps(static_cast<std::uint16_t>(TextDisplay()->TextLength()),
                     static_cast<std::uint16_t>(TextDisplay()->AttributeLength()));
}

void CLx4702::DrawLamps(std::int32_t state) {
  // Each state starts from dark lamps and lights only what it needs, so a function left out below
  // stays dark. Many handlers gate on CheckLitButton, so a lamp change here can also change which
  // presses are accepted.
  Buttons().ClearAllLamps();
  switch (state) {
    case kMultiDestination: DrawMultiDestinationLamps(); break;
    case kXY: DrawXYLamps(); break;
    case kLimitedSelected:
    case kLimitedNone: DrawLimitedXYLamps(state); break;
    // Returns before the common lamps, leaving the panel lock button as the only one lit, which is
    // the button that unlocks the panel.
    case kLocked: Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLampActiveDim); return;
    default: return;
  }
  DrawCommonLamps();
}

void CLx4702::DrawCommonLamps() {
  Buttons().SetLampsByFunction(ConfigTag("BANT"), Lamp(m_alternateNames, kLampActive, kLampLit));
  Buttons().SetLampsByFunction(ConfigTag("BMNU"), kLampLit);
  Buttons().SetLampsByFunction(ConfigTag("BSVO"), kLampLit);
  if (ArmedSalvo() != 0) Buttons().LightSalvoButton(ArmedSalvo());
}

// Lights the source buttons that have a source under the current shift. Callers run this before
// marking the current source, because it would overwrite those lamps.
void CLx4702::DrawSourceLamps() {
  const std::vector<std::int32_t>* sources = Buttons().FindButtonsByFunction(ConfigTag("BSRC"));
  if (!sources) return;
  for (std::int32_t index : *sources) {
    LxPanelButton* button = Buttons().GetButton(index);
    if (button && Src(*button) > 0) button->lamp = kLampLit;
  }
}

void CLx4702::DrawMultiDestinationLamps() {
  CButtonArray& buttons = Buttons();
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  buttons.SetLampsByFunction(ConfigTag("BPLK"), kLampLitDim);
  buttons.SetLampsByFunction(ConfigTag("BDFS"), kLampLit);
  DrawSourceLamps();
  buttons.SetLampsByFunction(ConfigTag("BSSH"), Lamp(m_sourceShift, kLampActive, kLampLit));
  // Several source buttons can share a destination in params[2]; the set makes each destination be
  // looked up once.
  std::set<std::int32_t> destinations;
  if (const std::vector<std::int32_t>* sources = buttons.FindButtonsByFunction(ConfigTag("BSRC"))) {
    for (std::int32_t index : *sources) destinations.insert(buttons.GetButton(index)->params[2]);
  }
  const std::int32_t mode = m_sourceShift ? kSourceShiftMode : 0;
  for (std::int32_t destination : destinations) {
    CMultiDstRouteEntry* entry = md.FindEntry(destination);
    CSingleLevelRoute* level = entry ? entry->FindLevelAtSlot(entry->FirstAvailableSlot()) : nullptr;
    // Both source and destination must be given here, since the same source can sit on buttons for
    // different destinations.
    if (level) buttons.LightSourceButtonsForDeviceLevel(level->Source().lDevID, destination, mode);
  }
  if (TextDisplay()->IsErrorShowing()) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    CSingleLevelRoute* level = entry ? entry->FindLevelAtSlot(entry->FirstAvailableSlot()) : nullptr;
    // While an error is shown, a locked or protected destination is marked first. The preset
    // source is marked only when the destination is not the cause.
    if (level && LockedOrProtectedByUser(level->DestLprState())) {
      buttons.MarkSourceButtonsForDevice(level->Destination().lDevID, 0);
    } else if (level && LockedOrProtectedByUser(level->PresetLprState())) {
      buttons.MarkSourceButtonsForDevice(level->Preset().lDevID, mode);
    }
  }
  buttons.SetLampsByFunction(ConfigTag("BBCT"), Lamp(m_takeFlags[kTakeOptionByte] == 2, kLampActive, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BREV"), Lamp(m_takeFlags[kTakeOptionByte] == 1, kLampActive, kLampLit));
}

void CLx4702::DrawXYLamps() {
  CButtonArray& buttons = Buttons();
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  for (std::int32_t n = 0; n < buttons.CountLevelButtons(); ++n) {
    const std::int32_t level = buttons.GetLevelButtonLevel(n);
    const bool available = xy.IsLevelAvailable(level);
    // Three cases: dark for a level the route lacks, active for a selected level, lit for one that
    // can be selected.
    buttons.SetLevelButtonLamp(level, available ? Lamp(xy.IsLevelSelected(level), kLampActiveDim, kLampLitDim) : 0);
  }
  // The lock and protect lamps get their normal value here; DrawLockLamps below may then replace
  // it, so it has to run later.
  for (std::int32_t tag : {ConfigTag("BPLK"), ConfigTag("B_DP"), ConfigTag("B_DL"), ConfigTag("BNAL")}) buttons.SetLampsByFunction(tag, kLampLitDim);
  for (std::int32_t tag : {ConfigTag("BDFS"), ConfigTag("BPSC"), ConfigTag("B_FS")}) buttons.SetLampsByFunction(tag, kLampLit);
  DrawSourceLamps();
  buttons.SetLampsByFunction(ConfigTag("BHLD"), Lamp(m_hold, kLampActive, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BSSH"), Lamp(m_sourceShift, kLampActive, kLampLit));
  // A level just added in breakaway is shown by its id. With m_xyDisplayLevel at 0 the level at
  // the first available slot stands for the route.
  CSingleLevelRoute* level =
      m_xyDisplayLevel > 0 ? xy.FindLevelById(m_xyDisplayLevel) : xy.FindLevelAtSlot(xy.FirstAvailableSlot());
  const std::int32_t mode = m_sourceShift ? kSourceShiftMode : 0;
  if (level && xy.HasCurrentSource()) {
    buttons.LightSourceButtonsForDevice(level->Source().lDevID, mode);
    DrawLockLamps(level);
  }
  if (level && TextDisplay()->IsErrorShowing() && LockedOrProtectedByUser(level->PresetLprState())) {
    buttons.MarkSourceButtonsForDevice(level->Preset().lDevID, mode);
  }
  buttons.SetLampsByFunction(ConfigTag("BBCT"), Lamp(m_takeFlags[kTakeOptionByte] == 2, kLampActive, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BREV"), Lamp(m_takeFlags[kTakeOptionByte] == 1, kLampActive, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BCHP"), Lamp(m_takeFlags[kChopByte] != 0, kLampActive, kLampLit));
}

// Serves both limited states. With no destination selected, source, previous-source and
// free-source buttons stay dark, because there is nothing to take a source to.
void CLx4702::DrawLimitedXYLamps(std::int32_t state) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t tag : {ConfigTag("BPLK"), ConfigTag("BDST"), ConfigTag("B_DP"), ConfigTag("B_DL")}) buttons.SetLampsByFunction(tag, kLampLitDim);
  buttons.SetLampsByFunction(ConfigTag("BDSH"), Lamp(m_destinationShift, kLampActiveDim, kLampLitDim));
  buttons.SetLampsByFunction(ConfigTag("BSSH"), Lamp(m_sourceShift, kLampActive, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BHLD"), Lamp(m_hold, kLampActiveDim, kLampLitDim));
  const std::int32_t sdLamp = Lamp(m_sdSelectsDestinations, kLampLitDim, kLampLit);
  buttons.SetLampsByFunction(ConfigTag("B_SD"), sdLamp);
  buttons.SetLampsByFunction(ConfigTag("BSDS"), sdLamp);
  const bool none = state == kLimitedNone;
  // The same buttons are drawn dimmer while nothing is selected: BDFS gets kLampLitDim in
  // kLimitedNone and kLampLit once a destination is chosen.
  const std::int32_t dim = none ? kLampLitDim : kLampLit;
  const std::int32_t active = none ? kLampActiveDim : kLampActive;
  if (none) {
    // Overrides the value set for BSDS a few lines above, so it must stay after it.
    buttons.SetLampsByFunction(ConfigTag("BSDS"), 0);
  } else {
    DrawSourceLamps();
    buttons.SetLampsByFunction(ConfigTag("BPSC"), kLampLit);
    buttons.SetLampsByFunction(ConfigTag("B_FS"), kLampLit);
  }
  buttons.SetLampsByFunction(ConfigTag("BDFS"), dim);
  buttons.SetLampsByFunction(ConfigTag("BNAL"), dim);
  buttons.SetLampsByFunction(ConfigTag("BBCT"), Lamp(m_takeFlags[kTakeOptionByte] == 2, active, dim));
  buttons.SetLampsByFunction(ConfigTag("BREV"), Lamp(m_takeFlags[kTakeOptionByte] == 1, active, dim));
  buttons.SetLampsByFunction(ConfigTag("BCHP"), Lamp(m_takeFlags[kChopByte] != 0, active, dim));

  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  const std::int32_t selected = md.CountSelectedEntries();
  const bool errorShown = TextDisplay()->IsErrorShowing();
  // Lock lamps are drawn only for a single selected destination, since several could each have a
  // different state.
  if (selected == 1) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    DrawLockLamps(entry->FindLevelAtSlot(entry->FirstAvailableSlot()));
    DrawSelectedEntryLamps(entry, true, errorShown);
  } else if (selected > 1) {
    // Selected entries are numbered from 1, so the loop includes the count itself.
    for (std::int32_t n = 1; n <= selected; ++n) {
      if (CMultiDstRouteEntry* entry = md.GetNthSelectedEntry(n)) {
        // Only the entry whose device is on the display lights the source buttons; the others
        // light just their destination and source/destination buttons.
        DrawSelectedEntryLamps(entry, entry->DestinationDevice() == m_mdDeviceShown, errorShown);
      }
    }
  } else {
    buttons.LightDestButtonsForDevice(0, 0);
    buttons.LightSourceDestButtons(0, 0, m_sdSelectsDestinations ? 1 : 0);
  }
}

// An entry without a level still lights its destination, with source 0, but gets no source lamps
// and no error marks.
void CLx4702::DrawSelectedEntryLamps(CMultiDstRouteEntry* entry, bool withSources, bool errorShown) {
  CButtonArray& buttons = Buttons();
  CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
  const std::int32_t destination = entry->DestinationDevice();
  const std::int32_t source = level ? level->Source().lDevID : 0;
  const std::int32_t sourceMode = m_sourceShift ? kSourceShiftMode : 0;
  if (withSources && level) buttons.LightSourceButtonsForDevice(source, sourceMode);
  buttons.LightDestButtonsForDevice(destination, m_destinationShift ? kDestinationShiftMode : 0);
  buttons.LightSourceDestButtons(source, destination, m_sdSelectsDestinations ? 1 : 0);
  if (!errorShown || !level) return;
  if (LockedOrProtectedByUser(level->DestLprState())) {
    buttons.MarkDestButtonsForDevice(destination, 0);
    // The last argument tells which id is passed: 1 goes with a destination and 0 with a source,
    // as in the preset case below.
    buttons.MarkSourceDestButtonsForDevice(destination, 1);
  } else if (LockedOrProtectedByUser(level->PresetLprState())) {
    buttons.MarkSourceButtonsForDevice(level->Preset().lDevID, sourceMode);
    buttons.MarkSourceDestButtonsForDevice(level->Preset().lDevID, 0);
  }
}

// Accepts null so callers can pass a level lookup straight in. When the destination is neither
// locked nor protected, the lamps keep what the caller set.
void CLx4702::DrawLockLamps(const CSingleLevelRoute* level) {
  if (!level) return;
  if (level->DestLprState() == lprLxLock) {
    Buttons().SetLampsByFunction(ConfigTag("B_DL"), kLampActiveDim);
    Buttons().SetLampsByFunction(ConfigTag("B_DP"), 0);
  } else if (level->DestLprState() == lprLxProtect) {
    Buttons().SetLampsByFunction(ConfigTag("B_DP"), kLampActiveDim);
    // A protect held by this panel's user leaves the lock button lit; one held by another user
    // puts it out. With userId 7, a protect by 7 gives kLampLitDim and one by 9 gives 0.
    const bool ownProtect = level->DestLprUser() == Params().userId;
    Buttons().SetLampsByFunction(ConfigTag("B_DL"), ownProtect ? kLampLitDim : 0);
  }
}

// The result is passed on as the sign that the display needs sending. States without text of their
// own return false, leaving the decision to the other checks in MessageDue.
bool CLx4702::DrawDisplay(std::int32_t state) {
  switch (state) {
    case kXY: return TextDisplay()->ShowXYLevel(m_xyDisplayLevel, BreakawayMark());
    case kMultiDestination: return TextDisplay()->ShowFirstMDEntry();
    case kLimitedSelected:
    case kLimitedNone: return TextDisplay()->ShowMDEntry(m_mdDeviceShown, BreakawayMark());
    default: return false;
  }
}

// Returns 1 when a level of the XY route carries a different source from the current one, and 0
// when the option is off or there is no current level.
int CLx4702::BreakawayMark() const {
  if (!m_breakawayAsterisk) return 0;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const CSingleLevelRoute* current = xy.FindLevelAtSlot(xy.FirstAvailableSlot());
  if (!current) return 0;
  const std::int32_t currentSource = current->Source().lDevID;
  for (std::int32_t slot = 0; slot <= xy.GetSlotCount(); ++slot) {
    const std::int32_t source = xy.GetSourceDevice(xy.GetDestLevelAtSlot(slot));
    // Levels without a source are ignored: with current source 5, sources 5, 5, 0 give 0, while 5,
    // 5, 8 give 1.
    if (source >= 1 && source != currentSource) return 1;
  }
  return 0;
}

}  // namespace lx::panel

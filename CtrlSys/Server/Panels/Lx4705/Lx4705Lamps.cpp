// The 4705's lamps by state, its display, and the display message that carries both.
#include <set>

#include "Lx4705.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

// Positions within a page, to which the page offset is added: on page 1 the two keys are 38 + 16 =
// 54 and 38 + 35 = 73.
constexpr std::int32_t kPageUpKey = 16;
constexpr std::int32_t kPageDownKey = 35;
// Same values as in Lx4705.cpp, where the handlers write them into the take flags; they have to
// stay equal.
constexpr std::uint8_t kReverse = 1;
constexpr std::uint8_t kBroadcast = 2;

std::int32_t Pick(bool on, std::int32_t onLamp, std::int32_t offLamp) { return on ? onLamp : offLamp; }

// The lock state only counts while a lock owner holds it and it is no release.
bool IsHeld(std::int32_t owner, LxLockProtRel state) { return owner != 0 && state != lprLxRelease; }

}  // namespace

bool CLx4705::IsShown(std::int32_t index) const {
  // On page 1 this is true for 38 to 75. Expansion buttons start at buttonCount in the array and
  // are visible on whatever page the panel shows.
  return (index >= PageOffset() && index < PageOffset() + kPageSize) || index >= Traits().buttonCount;
}

void CLx4705::Redraw() {
  // Handlers and posts may call this before the route builder or the display exists.
  if (!RouteBuilder() || !m_threeLines) return;
  if (State() == kMenu) {
    DrawSetupPage();
    return;
  }
  UpdateLamps();
  // The lamps are kept up to date without a session too, because handlers check them to accept or
  // refuse a press; the text is only needed when there is a panel to send it to.
  if (Params().session) UpdateDisplay();
}

void CLx4705::UpdateLamps() {
  switch (State()) {
    case kDirect:
      LightCommonLamps();
      LightDirectLamps();
      break;
    case kDestinationSelected:
    case kNoDestination:
      LightCommonLamps();
      LightSelectionLamps();
      break;
    case kLocked:
      // Sets one lamp and clears none: TogglePanelLock has already darkened the rest.
      Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLampBrightDim);
      break;
    default:
      break;
  }
}

void CLx4705::LightCommonLamps() {
  CButtonArray& buttons = Buttons();
  // Each redraw starts from dark, so a button that no later step lights stays dark and most
  // handlers refuse it. This has to come before the lamps of the particular state.
  buttons.ClearAllLamps();
  buttons.SetLampsByFunction(ConfigTag("BANT"), Pick(m_aliasToggle, kLampBright, kLampLit));
  // The key stays dark where there is no page to go to: page 0 has no page-up lamp, page 3 no
  // page-down lamp.
  if (m_page > 0) buttons.SetLampRange(PageOffset() + kPageUpKey, PageOffset() + kPageUpKey, kLampDim);
  if (m_page < kPageCount - 1) buttons.SetLampRange(PageOffset() + kPageDownKey, PageOffset() + kPageDownKey, kLampDim);
  buttons.SetLampsByFunction(ConfigTag("BMNU"), kLampLit);
  buttons.SetLampsByFunction(ConfigTag("BSVO"), kLampLit);
  // After the line for all salvo buttons, which would otherwise overwrite the armed one.
  if (ArmedSalvo() != 0) buttons.LightSalvoButton(ArmedSalvo());
  buttons.SetLampsByFunction(ConfigTag("BSSH"), Pick(m_sourceShift, kLampBright, kLampLit));
}

void CLx4705::LightSourceLamps() {
  const std::vector<std::int32_t>* sources = Buttons().FindButtonsByFunction(ConfigTag("BSRC"));
  if (!sources) return;
  for (std::int32_t index : *sources) {
    LxPanelButton* button = Buttons().GetButton(index);
    // Follows the shift: a button with source 7 in params[0] and 0 in params[1] is lit unshifted
    // and dark shifted.
    if (IsShown(index) && SourceOf(*button) > 0) button->lamp = kLampLit;
  }
}

void CLx4705::LightDirectLamps() {
  CButtonArray& buttons = Buttons();
  CRouteBuilder& builder = *RouteBuilder();
  buttons.SetLampsByFunction(ConfigTag("BPSC"), kLampLit);
  buttons.SetLampsByFunction(ConfigTag("BPLK"), kLampDim);
  buttons.SetLampsByFunction(ConfigTag("BDFS"), kLampLit);
  LightSourceLamps();
  std::set<std::int32_t> destinations;
  if (const std::vector<std::int32_t>* sources = buttons.FindButtonsByFunction(ConfigTag("BSRC"))) {
    for (std::int32_t index : *sources) {
      // Only destinations of visible buttons are looked up, each once however many sources feed
      // it.
      if (IsShown(index)) destinations.insert(buttons.GetButton(index)->params[2]);
    }
  }
  for (std::int32_t destination : destinations) {
    const CMultiDstRouteEntry* entry = builder.MDRoute().FindEntry(destination);
    if (const CSingleLevelRoute* level = EntryLevel(entry)) {
      // Runs after LightSourceLamps, which would put the plain lamp back over that of the routed
      // source.
      buttons.LightSourceButtonsForDeviceLevel(level->Source().lDevID, level->Destination().lDevID, SourceMode());
    }
  }
  if (!builder.ShortErrorText().empty()) {
    // DirectSourceTake leaves the pressed button's destination selected, so after an error the
    // mark belongs to the last take.
    const CMultiDstRouteEntry* entry = builder.MDRoute().GetFirstSelectedEntry();
    if (const CSingleLevelRoute* level = EntryLevel(entry)) LightLockMarks(*level);
  }
  const std::uint8_t routerFlag = m_takeFlags[0];
  buttons.SetLampsByFunction(ConfigTag("BBCT"), Pick(routerFlag == kBroadcast, kLampBright, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BREV"), Pick(routerFlag == kReverse, kLampBright, kLampLit));
}

void CLx4705::LightSelectionLamps() {
  CButtonArray& buttons = Buttons();
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  LightLevelLamps();
  // A base for the steps below, which raise or darken some of these lamps according to the lock
  // state and the selected destinations.
  for (std::int32_t tag : {ConfigTag("BPLK"), ConfigTag("BDST"), ConfigTag("B_DP"), ConfigTag("B_DL")}) {
    buttons.SetLampsByFunction(tag, kLampDim);
  }
  buttons.SetLampsByFunction(ConfigTag("BDSH"), Pick(m_destinationShift, kLampBrightDim, kLampDim));
  buttons.SetLampsByFunction(ConfigTag("BHLD"), Pick(m_hold, kLampBrightDim, kLampDim));
  buttons.SetLampsByFunction(ConfigTag("B_SD"), Pick(m_sourceDestinationMode, kLampDim, kLampLit));
  buttons.SetLampsByFunction(ConfigTag("BSDS"), Pick(m_sourceDestinationMode, kLampDim, kLampLit));
  const bool selected = State() == kDestinationSelected;
  // The pair for a toggle that is on or off: 0x22 and 0x12 with a destination chosen, 0x21 and
  // 0x11 without one.
  const std::int32_t on = selected ? kLampBright : kLampBrightDim;
  const std::int32_t off = selected ? kLampLit : kLampDim;
  if (selected) {
    // Source buttons are lit only in this state, the one of the two that binds them.
    LightSourceLamps();
    for (std::int32_t tag : {ConfigTag("BDFS"), ConfigTag("BNAL"), ConfigTag("BPSC"), ConfigTag("B_FS")}) {
      buttons.SetLampsByFunction(tag, kLampLit);
    }
  } else {
    // Overrides the lamp set for the same tag a few lines above, so the order matters.
    buttons.SetLampsByFunction(ConfigTag("BSDS"), kLampOff);
    buttons.SetLampsByFunction(ConfigTag("BDFS"), kLampDim);
    buttons.SetLampsByFunction(ConfigTag("BNAL"), kLampDim);
  }
  buttons.SetLampsByFunction(ConfigTag("BBCT"), Pick(m_takeFlags[0] == kBroadcast, on, off));
  buttons.SetLampsByFunction(ConfigTag("BREV"), Pick(m_takeFlags[0] == kReverse, on, off));
  buttons.SetLampsByFunction(ConfigTag("BCHP"), Pick(m_takeFlags[1] != 0, on, off));

  const std::int32_t count = md.CountSelectedEntries();
  if (count == 1) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    if (CSingleLevelRoute* level = EntryLevel(entry)) LightSelectedEntryLamps(*level);
    return;
  }
  if (count == 0) {
    buttons.LightDestButtonsForDevice(0, DestinationMode());
    buttons.LightSourceDestButtons(0, 0, m_sourceDestinationMode ? 1 : 0);
    return;
  }
  const bool error = !RouteBuilder()->ShortErrorText().empty();
  // Selected entries are numbered from 1.
  for (std::int32_t n = 1; n <= count; ++n) {
    const CMultiDstRouteEntry* entry = md.GetNthSelectedEntry(n);
    const CSingleLevelRoute* level = EntryLevel(entry);
    if (!level) continue;
    const std::int32_t source = level->Source().lDevID;
    const std::int32_t destination = level->Destination().lDevID;
    // The chosen destinations may carry different sources, so the source buttons show that of
    // m_selectedDestination alone, while the destination buttons show them all.
    if (entry->DestinationDevice() == m_selectedDestination) buttons.LightSourceButtonsForDevice(source, SourceMode());
    buttons.LightDestButtonsForDevice(destination, DestinationMode());
    buttons.LightSourceDestButtons(source, destination, m_sourceDestinationMode ? 1 : 0);
    if (error) {
      LightLockMarks(*level);
      buttons.MarkSourceDestButtonsForDevice(destination, m_sourceDestinationMode ? 1 : 0);
    }
  }
}

void CLx4705::LightSelectedEntryLamps(const CSingleLevelRoute& level) {
  CButtonArray& buttons = Buttons();
  switch (level.DestLprState()) {
    case lprLxLock:
      buttons.SetLampsByFunction(ConfigTag("B_DL"), kLampBrightDim);
      // A locked destination cannot be protected as well: the dark lamp makes the Protect handler
      // refuse the press, while the lock button stays lit.
      buttons.SetLampsByFunction(ConfigTag("B_DP"), kLampOff);
      break;
    case lprLxProtect:
      buttons.SetLampsByFunction(ConfigTag("B_DP"), kLampBrightDim);
      // On a protected destination only the user who protected it keeps a usable lock button; for
      // others it goes dark and the press is refused.
      buttons.SetLampsByFunction(ConfigTag("B_DL"), Pick(level.DestLprUser() == Params().userId, kLampDim, kLampOff));
      break;
    default:
      break;
  }
  const std::int32_t source = level.Source().lDevID;
  const std::int32_t destination = level.Destination().lDevID;
  buttons.LightSourceButtonsForDevice(source, SourceMode());
  buttons.LightDestButtonsForDevice(destination, DestinationMode());
  buttons.LightSourceDestButtons(source, destination, m_sourceDestinationMode ? 1 : 0);
  // Comes last so that the marks are not overwritten by the source and destination lamps.
  if (!RouteBuilder()->ShortErrorText().empty()) LightLockMarks(level);
}

void CLx4705::LightLockMarks(const CSingleLevelRoute& level) {
  // The destination's lock takes precedence: when both it and the preset source are held, only the
  // destination is marked.
  if (IsHeld(level.DestLprUser(), level.DestLprState())) {
    Buttons().MarkDestButtonsForDevice(level.Destination().lDevID, DestinationMode());
  } else if (IsHeld(level.PresetLprUser(), level.PresetLprState())) {
    Buttons().MarkSourceButtonsForDevice(level.Presets().empty() ? 0 : level.Preset().lDevID, SourceMode());
  }
}

void CLx4705::LightLevelLamps() {
  CButtonArray& buttons = Buttons();
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  // With no destination or several there is no entry to compare, and the level buttons go dark.
  CMultiDstRouteEntry* entry = md.CountSelectedEntries() == 1 ? md.GetFirstSelectedEntry() : nullptr;
  const CSingleLevelRoute* current = EntryLevel(entry);
  for (std::int32_t n = 0; n < buttons.CountLevelButtons(); ++n) {
    const std::int32_t levelId = buttons.GetLevelButtonLevel(n);
    // A level button without a level assigned.
    if (levelId < 1) continue;
    std::int32_t lamp = kLampOff;
    if (entry && entry->IsLevelAvailable(levelId)) {
      const std::int32_t source = entry->GetSourceDevice(levelId);
      const bool following = source < 1 || (current && source == current->Source().lDevID);
      // The high digit tells whether the level is selected, the low digit whether its source
      // differs from the one shown. Selected with the same source gives 0x20 | 1 = 0x21; not
      // selected with another source gives 0x10 | 2 = 0x12. A level without a source counts as
      // following.
      lamp = (entry->IsLevelSelected(levelId) ? 0x20 : 0x10) | (following ? 1 : 2);
    }
    buttons.SetLevelButtonLamp(levelId, lamp);
  }
}

// --- display ----------------------------------------------------------------------------------

bool CLx4705::IsBreakawayShown() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const CSingleLevelRoute* current = xy.FindLevelAtSlot(xy.FirstAvailableSlot());
  const std::int32_t currentSource = current ? current->Source().lDevID : 0;
  for (const auto& [id, level] : xy.Levels()) {
    const std::int32_t source = level->Source().lDevID;
    // Levels without a source are passed over: sources 5, 5, 0 are no breakaway, 5, 7 are. If
    // there is no current level, the comparison is with 0 and any source counts.
    if (source >= 1 && source != currentSource) return true;
  }
  return false;
}

void CLx4705::UpdateDisplay() {
  // With the asterisk configured off, the levels are not searched at all.
  const int mark = m_useBreakawayAsterisk && IsBreakawayShown() ? 1 : 0;
  SendIfDue(m_threeLines->ShowMDEntryWithText(m_selectedDestination, m_selectedLevel,
                                              m_pageNames[static_cast<std::size_t>(m_page)], mark));
}

void CLx4705::SendDisplayAndLamps(std::int32_t first) {
  if (!Params().session) return;
  SendLogged(kPanelOutput, DisplayMessagePayload(m_threeLines->Text(), m_threeLines->Attributes(), Buttons(), first,
                                                 first + kPageSize));
  SendExpansionLamps(static_cast<std::uint16_t>(m_threeLines->TextLength()),
                     static_cast<std::uint16_t>(m_threeLines->AttributeLength()));
}

// The download text with the first page's lamps, sent whatever was shown before; the resend
// rules then know what the panel shows.
void CLx4705::ShowDownloadScreen() {
  // Relies on CreateDisplay having run; unlike Redraw there is no check for a missing display.
  m_threeLines->ShowDownload();
  Buttons().ClearAllLamps();
  // Both the text and the lamps are marked as unsent after they have changed, so an equal earlier
  // content does not hold the message back.
  m_threeLines->NeedsSending();
  Buttons().LampsNeedSending();
  // Passes 0 itself, since SendDisplayMessage would use the offset of the current page.
  SendDisplayAndLamps(0);
}

}  // namespace lx::panel

// The 4707's output side: lamps by state, the screen pages, and the messages that carry them.
#include "Lx4707.h"
#include "Lx4707LampValues.h"
#include "Lx4707Messages.h"
#include "PanelCodes.h"

namespace lx::panel {

using namespace lx4707;

namespace {

// The information page's paging lamps count in eights whatever m_linesPerPage is, since
// SendScreen(true) sends that page in the eight-line form.
constexpr std::int32_t kInfoStep = 8;

// The value for false comes before the value for true, so OnOff(x, 0, kAvailable) is dark when x
// is false.
std::int32_t OnOff(bool on, std::int32_t off, std::int32_t lit) { return on ? lit : off; }

}  // namespace

// Brings lamps and screen up to date for the current state. Outside the menu the page functions
// only report whether a screen is due, and it is sent at the end. Without a display or a route
// builder nothing happens, because the lamp and page functions below use both unchecked.
void CLx4707::Redraw() {
  if (!m_display || !RouteBuilder()) return;
  // Without a session the lamps are still worked out in the buttons, but the && keeps the route
  // pages from being drawn.
  const bool session = Params().session != nullptr;
  bool due = false;
  switch (State()) {
    case kMenu:
      // The menu sends its own lamps and screen, due or not, so it must not reach the common send
      // below.
      RedrawMenu();
      return;
    case kInformation:
      UpdateLamps();
      DrawInformationPage();
      return;
    case kMultiDestination:
      UpdateLamps();
      due = session && DrawMDPage(false);
      break;
    case kXY:
    case kLimitedWithDest:
    case kLimitedWithoutDest:
      UpdateLamps();
      due = session && DrawXYPage(false);
      break;
    case kPreview:
      UpdateLamps();
      // Preview keeps the page of the state it was entered from, which m_savedState remembers;
      // true picks the ShowXYPage2 or ShowMDPage2 variant.
      due = session && (m_savedState != kMultiDestination ? DrawXYPage(true) : DrawMDPage(true));
      break;
    case kPanelLock:
      UpdateLamps();
      // Behind the lock the page of the saved state is still drawn. With any other saved state due
      // stays false and only the lamps are refreshed.
      if (m_savedState == kMultiDestination) due = session && DrawMDPage(false);
      if (m_savedState == kXY || m_savedState == kLimitedWithDest || m_savedState == kLimitedWithoutDest) {
        due = session && DrawXYPage(false);
      }
      break;
    default:
      return;
  }
  if (due) {
    SendScreen(false);
    // The expansion panels' lamps go out here together with a due screen, not on each redraw.
    SendExpansionLamps(kRemotePanelTextLength, kRemotePanelAttributeLength);
  }
}

// Draws the page into the display and returns whether it is due; sending is left to the caller.
bool CLx4707::DrawMDPage(bool withPreset) {
  // The MD, XY and information pages share one display but have their own offsets, so the first
  // entry is set anew before each drawing.
  m_display->SetFirstEntry(m_mdPageOffset);
  const auto lines = static_cast<std::uint32_t>(m_linesPerPage);
  return withPreset ? m_display->ShowMDPage2(lines) : m_display->ShowMDPage(lines);
}

bool CLx4707::DrawXYPage(bool withPreset) {
  m_display->SetFirstEntry(m_levelPageOffset);
  const auto lines = static_cast<std::uint32_t>(m_linesPerPage);
  return withPreset ? m_display->ShowXYPage2(false, false, Mode(), lines, m_eightLevelMap, m_levelView)
                    : m_display->ShowXYPage(false, false, Mode(), lines, m_eightLevelMap, m_levelView);
}

// The messages of the routes the panel came from; from another state no page is drawn and the
// screen keeps its characters, sent again in the information form when they are due.
void CLx4707::DrawInformationPage() {
  if (!Params().session) return;
  m_display->SetFirstEntry(m_infoPageOffset);
  bool due = false;
  if (m_savedState == kMultiDestination) {
    // The information text scrolls by m_infoPageOffset, set above; the offset passed here is that
    // of the route page the panel came from.
    due = m_display->ShowMDMessagesPage(m_mdPageOffset);
  } else if (m_savedState == kXY || m_savedState == kLimitedWithDest) {
    due = m_display->ShowXYMessagesPage(m_levelPageOffset);
  } else {
    due = m_display->NeedsSend();
  }
  if (due) SendScreen(true);
}

void CLx4707::UpdateLamps() {
  // The setters write only the keys their state uses, so without this clear a key lit in an
  // earlier state would stay lit.
  Buttons().ClearAllLamps();
  SetStateLamps();
  SendLamps();
}

// Expects all lamps cleared. Within a state the order of the setters matters: general values come
// first, and the tally, armed salvo and lock values then overwrite them on the same buttons.
void CLx4707::SetStateLamps() {
  switch (State()) {
    case kMultiDestination:
      SetMultiDestinationLamps();
      break;
    case kXY:
      SetXYLamps();
      break;
    case kInformation:
      SetInformationLamps();
      break;
    case kLimitedWithDest:
    case kLimitedWithoutDest:
      SetLimitedXYLamps();
      break;
    case kPreview:
      SetPreviewLamps();
      break;
    case kPanelLock:
      // Nothing else is set here, so after the clear the lock key is the one lit lamp, at 0x25.
      Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLockOn);
      break;
    default:
      break;
  }
}

void CLx4707::SetSourceLamps() {
  const std::vector<std::int32_t>* sources = Buttons().FindButtonsByFunction(ConfigTag("BSRC"));
  if (!sources) return;
  for (std::int32_t index : *sources) {
    LxPanelButton* button = Buttons().GetButton(index);
    // params[0] is the source without the shift and params[1] the one with it; zero means none. A
    // button with 11 and 0 is available unshifted and dark while the shift is on.
    if (button->params[m_sourceShift ? 1 : 0] > 0) button->lamp = kAvailable;
  }
}

void CLx4707::SetSalvoLamps() {
  Buttons().SetLampsByFunction(ConfigTag("BSVO"), kAvailable);
  // Zero means no salvo is armed. The armed salvo is lit after the line above, which would
  // otherwise put its buttons back to available.
  if (ArmedSalvo() != 0) Buttons().LightSalvoButton(ArmedSalvo());
}

// The caller passes the lamp values because the limited state without a destination shows these
// keys in the destination group. m_takeFlags[0] holds one choice, 2 or 1, so BBCT and BREV are
// never both on, while m_takeFlags[1] is independent. Flags 2 and 1 with kAvailable and kOn give
// BBCT 0x22, BREV 0x12 and BCHP 0x22.
void CLx4707::SetOptionLamps(std::int32_t off, std::int32_t on) {
  CButtonArray& buttons = Buttons();
  buttons.SetLampsByFunction(ConfigTag("BBCT"), OnOff(m_takeFlags[0] == 2, off, on));
  buttons.SetLampsByFunction(ConfigTag("BREV"), OnOff(m_takeFlags[0] == 1, off, on));
  buttons.SetLampsByFunction(ConfigTag("BCHP"), OnOff(m_takeFlags[1] != 0, off, on));
}

// The keys every routing state shows alike.
void CLx4707::SetCommonLamps() {
  CButtonArray& buttons = Buttons();
  buttons.SetLampsByFunction(ConfigTag("BANT"), OnOff(m_aliasToggle, kAvailable, kOn));
  buttons.SetLampsByFunction(ConfigTag("BSPV"), kAvailable);
  buttons.SetLampsByFunction(ConfigTag("BPLK"), kLockAvailable);
  buttons.SetLampsByFunction(ConfigTag("BMNU"), kAvailable);
  SetSalvoLamps();
  buttons.SetLampsByFunction(ConfigTag("BSSH"), OnOff(m_sourceShift, kAvailable, kOn));
}

void CLx4707::SetMDPagingLamps() {
  const std::int32_t slots = RouteBuilder()->MDRoute().MultiDestLimit();
  // With 10 slots and 4 lines, offset 4 lights page down (8 < 10) and offset 8 does not (12 < 10
  // fails). Page up needs at least one whole page above.
  Buttons().SetLampsByFunction(ConfigTag("BPDN"), OnOff(m_mdPageOffset + m_linesPerPage < slots, 0, kAvailable));
  Buttons().SetLampsByFunction(ConfigTag("BPUP"), OnOff(m_mdPageOffset >= m_linesPerPage, 0, kAvailable));
}

void CLx4707::SetLevelPagingLamps() {
  const std::int32_t slots = RouteBuilder()->XYRoute().GetSlotCount();
  const bool moreDown = m_levelPageOffset + m_linesPerPage < slots;
  // With this flag the user view stands before the level pages: from it page down leads to the
  // levels, however few slots there are, and there is nothing above.
  if (m_eightLevelMapFlag && !m_levelView) {
    Buttons().SetLampsByFunction(ConfigTag("BPUP"), 0);
    Buttons().SetLampsByFunction(ConfigTag("BPDN"), kAvailable);
    return;
  }
  // In the level view page up stays lit even at offset 0 when the flag is set, since it then leads
  // back to the user view.
  Buttons().SetLampsByFunction(ConfigTag("BPDN"), OnOff(moreDown, 0, kAvailable));
  Buttons().SetLampsByFunction(ConfigTag("BPUP"),
                               OnOff(m_eightLevelMapFlag || m_levelPageOffset >= m_linesPerPage, 0, kAvailable));
}

void CLx4707::SetLevelButtonLamps() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::vector<std::int32_t>* levels = Buttons().FindButtonsByFunction(ConfigTag("BLVL"));
  if (!levels) return;
  for (std::int32_t index : *levels) {
    const std::int32_t level = Buttons().GetButton(index)->params[0];
    // A button without a level number keeps the cleared lamp.
    if (level <= 0) continue;
    const bool has = xy.FindLevelById(level) != nullptr;
    // A level the XY destination lacks goes dark; one it has shows 0x21 when selected and 0x11
    // when not. The lamp is set by level number, not by button index.
    Buttons().SetLevelButtonLamp(level, has ? OnOff(xy.IsLevelSelected(level), kDestAvailable, kDestOn) : 0);
  }
}

void CLx4707::SetInfoLamp() {
  CRouteBuilder* builder = RouteBuilder();
  // No else is needed: the lamps were cleared before, so without a message the key stays dark.
  if (builder->XYRoute().HasInfoMessage() || builder->UserMessageCount() > 0) {
    Buttons().SetLampsByFunction(ConfigTag("BINF"), kAvailable);
  }
}

// Zero in m_selectedLevel means no level was chosen, and the first available slot stands in. The
// result can be null, so callers must test it.
CSingleLevelRoute* CLx4707::SelectedXYLevel() const {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  if (m_selectedLevel != 0) return xy.FindLevelById(m_selectedLevel);
  return xy.FindLevelAtSlot(xy.FirstAvailableSlot());
}

// Must run after B_DL and B_DP got their general value, which it replaces for a locked or
// protected destination. A null level or another state leaves them as they were.
void CLx4707::SetDestLockLamps(const CSingleLevelRoute* level) {
  if (!level) return;
  CButtonArray& buttons = Buttons();
  const bool own = level->DestLprUser() == RouteBuilder()->UserID();
  switch (level->DestLprState()) {
    case lprLxLock:
      buttons.SetLampsByFunction(ConfigTag("B_DL"), kLockOn);
      buttons.SetLampsByFunction(ConfigTag("B_DP"), 0);
      break;
    case lprLxProtect:
      // A protect held by this panel's own user leaves the lock key available at 0x11; somebody
      // else's shows it as 0x25.
      buttons.SetLampsByFunction(ConfigTag("B_DL"), own ? kDestAvailable : kLockOn);
      buttons.SetLampsByFunction(ConfigTag("B_DP"), kDestOn);
      break;
    default:
      break;
  }
}

void CLx4707::SetMultiDestinationLamps() {
  CButtonArray& buttons = Buttons();
  SetMDPagingLamps();
  buttons.SetLampsByFunction(ConfigTag("BDFS"), kAvailable);
  SetCommonLamps();
  SetSourceLamps();
  // Route tally: the source buttons that feed each listed destination with its current source.
  std::set<std::int32_t> destinations;
  // Collecting the destinations in a set first means that ten buttons feeding destination 33 cause
  // one lookup and one tally pass, not ten.
  if (const std::vector<std::int32_t>* sources = buttons.FindButtonsByFunction(ConfigTag("BSRC"))) {
    for (std::int32_t index : *sources) {
      // Expansion panels' buttons are numbered after the panel's own, and this bound leaves them
      // out.
      if (index < kButtonCount) destinations.insert(buttons.GetButton(index)->params[2]);
    }
  }
  for (std::int32_t destination : destinations) {
    CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().FindEntry(destination);
    // A button may name a destination that is not in the list; it then gets no tally.
    if (!entry) continue;
    if (CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot())) {
      buttons.LightSourceButtonsForDeviceLevel(level->Source().lDevID, destination, ShiftMode());
    }
  }
  SetOptionLamps(kAvailable, kOn);
}

void CLx4707::SetXYLamps() {
  CButtonArray& buttons = Buttons();
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  SetLevelPagingLamps();
  SetLevelButtonLamps();
  SetInfoLamp();
  buttons.SetLampsByFunction(ConfigTag("BDFS"), kAvailable);
  SetCommonLamps();
  buttons.SetLampsByFunction(ConfigTag("B_DP"), kDestAvailable);
  buttons.SetLampsByFunction(ConfigTag("B_DL"), kDestAvailable);
  SetSourceLamps();
  buttons.SetLampsByFunction(ConfigTag("BPSC"), kAvailable);
  buttons.SetLampsByFunction(ConfigTag("B_FS"), kAvailable);
  buttons.SetLampsByFunction(ConfigTag("BNAL"), kDestAvailable);
  buttons.SetLampsByFunction(ConfigTag("BHLD"), OnOff(m_holdPreset, kAvailable, kOn));
  if (xy.HasCurrentSource()) {
    const CSingleLevelRoute* level = SelectedXYLevel();
    // A chosen level gives the tally its own source; otherwise the first available level's source
    // counts. Device 0 means no source, and no button is lit for it.
    const std::int32_t device = m_selectedLevel != 0 ? xy.GetSourceDevice(m_selectedLevel)
                                                     : (level ? level->Source().lDevID : 0);
    if (device != 0) buttons.LightSourceButtonsForDevice(device, ShiftMode());
  }
  // Comes after the two kDestAvailable lines for B_DP and B_DL above, or they would wipe out the
  // lock state.
  SetDestLockLamps(SelectedXYLevel());
  SetOptionLamps(kAvailable, kOn);
}

void CLx4707::SetInformationLamps() {
  CButtonArray& buttons = Buttons();
  buttons.SetLampsByFunction(ConfigTag("BINF"), kOn);
  // With 12 lines, offset 0 lights page down (8 < 12) and offset 8 lights page up alone.
  buttons.SetLampsByFunction(ConfigTag("BPDN"), OnOff(m_infoPageOffset + kInfoStep < m_display->LineCount(), 0, kAvailable));
  buttons.SetLampsByFunction(ConfigTag("BPUP"), OnOff(m_infoPageOffset >= kInfoStep, 0, kAvailable));
}

void CLx4707::SetLimitedXYLamps() {
  CButtonArray& buttons = Buttons();
  SetLevelPagingLamps();
  SetLevelButtonLamps();
  SetInfoLamp();
  SetCommonLamps();
  buttons.SetLampsByFunction(ConfigTag("BDST"), kDestAvailable);
  buttons.SetLampsByFunction(ConfigTag("B_DP"), kDestAvailable);
  buttons.SetLampsByFunction(ConfigTag("B_DL"), kDestAvailable);
  buttons.SetLampsByFunction(ConfigTag("BDSH"), OnOff(m_destShift, kDestAvailable, kDestOn));
  buttons.SetLampsByFunction(ConfigTag("BHLD"), OnOff(m_holdPreset, kDestAvailable, kDestOn));
  buttons.SetLampsByFunction(ConfigTag("B_SD"), kAvailable);
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  if (const CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    if (const std::vector<std::int32_t>* pairs = buttons.FindButtonsByFunction(ConfigTag("B_SD"))) {
      for (std::int32_t index : *pairs) {
        LxPanelButton* button = buttons.GetButton(index);
        // The tests above zero keep a button with no pair programmed from matching a level whose
        // source is 0. A match means that the pair's source already feeds its destination.
        if (index < kButtonCount && button->params[0] > 0 && button->params[1] > 0 &&
            button->params[0] == level->Source().lDevID && button->params[1] == xy.DestinationDevice()) {
          button->lamp = kOn;
        }
      }
    }
  }
  // With no destination there is nothing for a source to go to, so the source keys stay dark and
  // the option keys take the destination group's values.
  if (State() == kLimitedWithoutDest) {
    buttons.SetLampsByFunction(ConfigTag("BDFS"), kDestAvailable);
    SetOptionLamps(kDestAvailable, kDestOn);
  } else {
    SetSourceLamps();
    buttons.SetLampsByFunction(ConfigTag("BDFS"), kAvailable);
    buttons.SetLampsByFunction(ConfigTag("BPSC"), kAvailable);
    buttons.SetLampsByFunction(ConfigTag("B_FS"), kAvailable);
    SetOptionLamps(kAvailable, kOn);
  }
  // Last, because it overwrites source, destination and lock lamps set above.
  LightTallyForLimitedXY();
}

// The selected destinations and the sources they carry.
void CLx4707::LightTallyForLimitedXY() {
  CButtonArray& buttons = Buttons();
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  const std::int32_t selected = md.CountSelectedEntries();
  if (selected == 0) {
    buttons.LightDestButtonsForDevice(0, DestShiftMode());
    return;
  }
  for (std::int32_t n = 0; n < selected; ++n) {
    CMultiDstRouteEntry* entry = md.GetNthSelectedEntry(n);
    if (!entry) continue;
    CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
    if (!level) continue;
    // The lock keys can speak for one destination only, so with several selected they keep their
    // general value.
    if (n == 0 && selected == 1) SetDestLockLamps(level);
    // With several destinations selected, only the current one lights its source. m_currentMDEntry
    // is compared with a device ID, so it is not a position in the list.
    if (selected == 1 || entry->DestinationDevice() == m_currentMDEntry) {
      buttons.LightSourceButtonsForDevice(level->Source().lDevID, ShiftMode());
    }
    buttons.LightDestButtonsForDevice(entry->DestinationDevice(), DestShiftMode());
  }
}

void CLx4707::SetPreviewLamps() {
  CButtonArray& buttons = Buttons();
  CRouteBuilder* builder = RouteBuilder();
  // SetCommonLamps is not used here, so the salvo, menu and lock keys are dark during a preview.
  buttons.SetLampsByFunction(ConfigTag("BANT"), OnOff(m_aliasToggle, kAvailable, kOn));
  const bool xyReady = builder->XYRoute().CountTakeableLevels() > 0;
  const bool mdReady = builder->MDRoute().CountTakeableLevels() > 0;
  if (xyReady || mdReady) buttons.SetLampsByFunction(ConfigTag("BTKE"), kLockAvailable);
  if (!xyReady || !mdReady) builder->ClearInUseRefusal();
  if (m_savedState != kMultiDestination) {
    SetLevelPagingLamps();
  } else {
    SetMDPagingLamps();
  }
  buttons.SetLampsByFunction(ConfigTag("BSPV"), kOn);
  SetSourceLamps();
  buttons.SetLampsByFunction(ConfigTag("B_FS"), kAvailable);
  buttons.SetLampsByFunction(ConfigTag("BSSH"), OnOff(m_sourceShift, kAvailable, kOn));
  // After SetSourceLamps, so that the previewed source shows 0x22 over its 0x12. The test covers
  // the case of no such button.
  if (LxPanelButton* preview = buttons.GetButton(m_previewButton)) preview->lamp = kOn;
}

// ---- senders ----

void CLx4707::LogSendFailure(HRESULT hr, const char* what) {
  // A failed send is logged and nothing more; the senders do not repeat it or tell their caller.
  if (FAILED(hr)) Log(llmLxErrors, std::string("Error calling ") + what + " on LxSession.");
}

void CLx4707::SendLamps() {
  if (!Params().session || !Buttons().LampsNeedSending()) return;
  LogSendFailure(SendLogged(kPanelOutput, lx4707::LampPayload(Buttons())), "SendLamps()");
}

void CLx4707::SendScreen(bool informationForm) {
  if (!Params().session) return;
  // Either an information page or the eight-line setting selects the eight-line form, so an
  // information page uses it on a four-line panel too.
  LogSendFailure(SendLogged(kPanelOutput, lx4707::ScreenPayload(*m_display, informationForm || m_eightLines)),
                 informationForm ? "SendInfoDisplay()" : "SendOnlyVFDDisplay()");
}

void CLx4707::SendLampsAndScreen() {
  if (!Params().session) return;
  SendLamps();
  // Sent without asking whether the screen is due, unlike in Redraw, so a menu key's effect shows
  // at once.
  SendScreen(false);
}

void CLx4707::ShowDownloadScreen() {
  if (!m_display) return;
  // The download message carries lamps and screen together, so the lamps must be cleared before
  // the payload is built for the panel to go dark.
  Buttons().ClearAllLamps();
  m_display->ShowDownloading();
  if (Params().session) SendLogged(kPanelOutput, lx4707::DownloadingPayload(*m_display, Buttons()));
}

void CLx4707::ClearScreens() {
  CLxPanelModel::ClearScreens();
  if (m_display) m_display->ClearScreen();
}

}  // namespace lx::panel

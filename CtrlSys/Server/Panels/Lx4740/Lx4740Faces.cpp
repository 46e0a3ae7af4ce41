// The 4740's redraw by state, its information page faces, its display pages and what it sends.
#include <algorithm>

#include "Lx4740.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

// Parts 0 and 1 of the same message carry the button labels.
constexpr std::uint8_t kDisplayPart = 2;

bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

}  // namespace

// Rebuilds the whole image from State(). Labels and lamps are set before they are sent, and the
// display page follows. Because dark buttons do nothing, the lamps chosen here also decide which
// presses the next state of the panel accepts.
void CLx4740::Redraw() {
  switch (State()) {
    case kMenu:
      ShowMenuPage();
      return;
    case kSalvoArmed:
      Cells().ShowConfiguredLabels(Buttons());
      ShowSalvoState();
      return;
    case kInformation:
      ShowInformationPage();
      return;
    case kPanelLocked:
      ShowLockedFaces();
      SendLampsAndLabels();
      // The lock keeps showing the page it was set from; m_previousState tells MD from XY, as
      // State() is now kPanelLocked.
      if (m_previousState == kMD) {
        ShowMDDisplayPage();
      } else {
        ShowXYDisplayPage();
      }
      return;
    case kMDPageNumber:
      Cells().ShowConfiguredLabels(Buttons());
      ShowPageNumberFaces();
      SendLampsAndLabels();
      ShowMDDisplayPage();
      return;
    case kXYSourceDescriptor:
    case kXYDestinationDescriptor:
    case kMDSourceDescriptor:
    case kMDDestinationDescriptor:
      Cells().ShowConfiguredLabels(Buttons());
      ShowDescriptorFaces();
      SendLampsAndLabels();
      if (DescriptorServesMD()) {
        ShowMDDisplayPage();
      } else {
        ShowXYDisplayPage();
      }
      return;
    case kLevelAssignSource:
    case kLevelAssignDestination:
      Cells().ShowConfiguredLabels(Buttons());
      ShowLevelAssignFaces();
      SendLampsAndLabels();
      ShowXYDisplayPage();
      return;
    case kXYSourceList:
    case kXYDestinationList:
    case kMDSourceList:
    case kMDDestinationList:
      ShowDeviceList();
      SendLampsAndLabels();
      if (State() == kMDSourceList || State() == kMDDestinationList) {
        ShowMDDisplayPage();
      } else {
        ShowXYDisplayPage();
      }
      return;
    // Of the named states, kXY and kMD arrive here.
    default:
      Cells().ShowConfiguredLabels(Buttons());
      UpdateStateLamps();
      SendLampsAndLabels();
      if (State() == kMD) {
        ShowMDDisplayPage();
      } else {
        ShowXYDisplayPage();
      }
  }
}

void CLx4740::UpdateStateLamps() {
  if (State() == kInformation) {
    Buttons().ClearAllLamps();
    for (std::int32_t i = 0; i < kButtons; ++i) {
      LxPanelButton* button = Buttons().GetButton(i);
      if (!button) continue;
      if (Is(*button, "BINF")) button->lamp = ButtonLamp(*button, true);
      // LineCount belongs to the page drawn last, so the information page has to be drawn before
      // this runs.
      if (Is(*button, "BPDN") && m_messageOffset + kSelectionStep < m_display->LineCount()) {
        button->lamp = ButtonLamp(*button, false);
      }
      if (Is(*button, "BPUP") && m_messageOffset >= kSelectionStep) button->lamp = ButtonLamp(*button, false);
    }
    return;
  }
  ShowRouteFaces(State() == kMD);
}

void CLx4740::ShowSalvoState() {
  ShowSalvoLamps();
  // Rounds down to the start of the block of eight that holds the armed button: 10 / 8 * 8 gives
  // 8. A negative m_salvoButton counts as 0.
  m_salvoOffset = std::max(m_salvoButton, 0) / kSelectionStep * kSelectionStep;
  SendLampsAndLabels();
  SendDisplay(m_display->ShowSalvoPage(m_salvoOffset));
}

// BACK lit, CLEAR while a number is typed, and the digits that still give a page of the list
// (n pages of the selection buttons' count fit the MD limit), in the page's last CATEGORY colour.
void CLx4740::ShowPageNumberFaces() {
  Buttons().ClearAllLamps();
  // Whole pages only: 24 entries on 2 buttons give 12 pages. A page without SELECTION buttons
  // gives 0, which avoids the division and leaves the digits dark.
  const std::int32_t pages =
      m_pageSelectionCount < 1 ? 0 : RouteBuilder()->MDRoute().MultiDestLimit() / m_pageSelectionCount;
  std::uint8_t digitLamp = 0;
  std::vector<LxPanelButton*> digits;
  for (std::int32_t i = 0; i < kButtons; ++i) {
    LxPanelButton* button = Buttons().GetButton(i);
    if (!button || button->index < 0) continue;
    if (Is(*button, "BTNB")) button->lamp = ButtonLamp(*button, false);
    if (Is(*button, "BCLR") && m_typedPage != 0) button->lamp = ButtonLamp(*button, false);
    if (Is(*button, "BCTG")) {
      // The last CATEGORY button sets the colour for them all, so the lamps wait for a second
      // loop, when that colour is known.
      digitLamp = ButtonLamp(*button, false);
      digits.push_back(button);
    }
  }
  for (LxPanelButton* button : digits) {
    const std::int32_t key = button->params[2];
    const bool zero = key == 10;
    // With 12 pages and 1 typed, 0, 1 and 2 are lit (10, 11, 12) and 3 to 9 are dark. With nothing
    // typed, 0 is dark because no page number starts with it. Dark digits also keep m_typedPage
    // from growing past the page count.
    const bool lit = zero ? m_typedPage != 0 && m_typedPage * 10 <= pages
                          : key >= 1 && key <= 9 && m_typedPage * 10 + key <= pages;
    if (lit) button->lamp = digitLamp;
  }
}

// The display page functions return whether a send is due, and passing that result in keeps an
// unchanged screen off the line.
void CLx4740::SendDisplay(bool due) {
  if (due) SendLogged(kPanelOutput, m_display->ScreenPayload(kDisplayPart, false));
}

void CLx4740::ShowXYDisplayPage() {
  // With the paging divider option the display scrolls by an offset of its own; without it, it
  // follows the offset of the selection buttons.
  const bool display = Options().pagingDivider;
  m_display->SetFirstEntry(display ? m_xyDisplayOffset : m_xyOffset);
  SendDisplay(m_display->ShowXYPage(State() == kLevelAssignSource, State() == kLevelAssignDestination,
                                    RouteBuilder()->XYRoute().HasMixedSources()));
}

void CLx4740::ShowMDDisplayPage() {
  m_display->SetFirstEntry(Options().pagingDivider ? m_mdDisplayOffset : m_mdOffset);
  SendDisplay(m_display->ShowMDPage());
}

// The page is drawn from the message offset on before its PAGE keys are worked out from it.
void CLx4740::ShowInformationPage() {
  bool changed = false;
  m_display->SetFirstEntry(m_messageOffset);
  if (m_previousState == kMD) {
    changed = m_display->ShowMDMessagesPage(Options().pagingDivider ? m_mdDisplayOffset : m_mdOffset);
  } else if (m_previousState == kSalvoArmed) {
    // A salvo has no route list behind it, so this page takes no list offset.
    changed = m_display->ShowUserMessagesPage();
  } else {
    changed = m_display->ShowXYMessagesPage(Options().pagingDivider ? m_xyDisplayOffset : m_xyOffset);
  }
  UpdateStateLamps();
  SendLamps();
  SendDisplay(changed);
  // Nothing in this function rewrites the label cells, so labels go out only along with a changed
  // display, while lamps are offered for sending on each redraw.
  if (changed) SendLabels();
}

}  // namespace lx::panel

// The 4740's construction, handler table, information page and paging divider.
#include "Lx4740.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits = OfferingPanelIdChange(
    {"4740", "LX4740", "local.740", "Lx4740", CLx4740::kButtons, CLx4740::kStateCount, CLx4740::kInformation});


// Matched to their roles by position, so swapping two entries would give one state the other's
// role. kMenu, kInformation and kMDPageNumber are not handed over; this class binds and draws
// those itself.
constexpr LabelRouteStates kRouteStates{CLx4740::kXY,           CLx4740::kMD,
                                        CLx4740::kSalvoArmed,   CLx4740::kPanelLocked,
                                        CLx4740::kXYSourceList, CLx4740::kXYDestinationList,
                                        CLx4740::kMDSourceList, CLx4740::kMDDestinationList,
                                        CLx4740::kLevelAssignSource, CLx4740::kLevelAssignDestination,
                                        CLx4740::kXYSourceDescriptor, CLx4740::kXYDestinationDescriptor,
                                        CLx4740::kMDSourceDescriptor, CLx4740::kMDDestinationDescriptor};
// BACK at 20, FORWARD at 29 (in blue), TAKE at 9 in source lists: 28 destinations or 27 sources a page.
constexpr DeviceListLayout kListLayout{20, 29, 9, kBlue};
// Bounds both the codes given to BindRouteHandlers and the codes that become menu keys, so a
// change here moves both.
constexpr std::int32_t kLastListCode = 58;

// The function codes that one handler takes in the states that act on every button.
bool IsWholePanelCode(std::int32_t code) { return code <= 46 || (code >= 52 && code <= kLastListCode); }

}  // namespace

CLx4740::CLx4740() : CLx4740(WithoutStateTable{}) { FillHandlerTable(); }

// Leaves the handler table unfilled and m_display null; the display exists only once CreateDisplay
// has run.
CLx4740::CLx4740(WithoutStateTable) : CLxLabelRoutePanel(kTraits, kRouteStates, kListLayout, &LabelCell::marker1) {}

// Called here rather than left to a base destructor because m_display and m_menu are still alive
// and virtual calls still reach this class's overrides.
CLx4740::~CLx4740() { FinalDestruct(); }

// The array reference takes exactly four characters and the terminator, so a tag of another length
// does not compile.
void CLx4740::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  BindLit(states, ConfigTag(tag), handler);
}

void CLx4740::FillHandlerTable() {
  BindRouteHandlers(kLastListCode);
  const std::initializer_list<std::int32_t> kRoute{kXY, kMD};
  Bind({kXY, kMD, kSalvoArmed}, "BMNU", &CLx4740::OnMenu);
  Bind({kXY, kMD, kSalvoArmed}, "BINF", &CLx4740::OnInfo);
  BindLit({kInformation}, ConfigTag("BPLK"), &CLx4740::OnPanelLock);
  BindLit({kInformation}, ConfigTag("BNGT"), &CLx4740::OnNavigate);
  BindLit({kInformation}, ConfigTag("BGNT"), &CLx4740::OnNavigate);
  Bind({kXY, kMD, kLevelAssignSource, kLevelAssignDestination}, "BVSP", &CLx4740::OnPagingDivider);
  Bind({kMD}, "BMPM", &CLx4740::OnMDPagingMode);
  Bind({kMDPageNumber}, "BCTG", &CLx4740::OnPageNumberDigit);
  // CLEAR and BACK of the page-number entry act also when they are dark.
  StateTable().Bind(kMDPageNumber, ConfigTag("BCLR"), [this](LxPanelButton* button) {
    if (!button) return kNoButton;
    // Only the number is dropped: m_mdOffset stays on the page reached last until another digit
    // moves it.
    m_typedPage = 0;
    Redraw();
    return kHandled;
  });
  StateTable().Bind(kMDPageNumber, ConfigTag("BTNB"), [this](LxPanelButton* button) {
    if (!button) return kNoButton;
    // The page goes back before the state does, and m_mdOffset is left alone, so the MD list
    // reappears at the entries the typed number chose.
    if (BackPage()) RegisterSalvoButtons();
    SetState(m_previousState);
    Redraw();
    return kHandled;
  });
  Bind({kInformation}, "BPUP", &CLx4740::OnInfoPageUp);
  Bind({kInformation}, "BPDN", &CLx4740::OnInfoPageDown);
  Bind({kInformation}, "BINF", &CLx4740::OnInfoExit);
  // In the set-up menu every button is a menu key, whatever its function.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    // Codes 47 to 51 lie outside the range and get no menu handler.
    if (IsWholePanelCode(CConfigAtom::ButtonFunctionCode(tag))) {
      BindLit({kMenu}, tag, &CLx4740::OnMenuButton);
    }
  }
}

void CLx4740::CreateDisplay() {
  m_display = std::make_unique<CPanelDisplay>(RouteBuilder());
}

void CLx4740::OnInfo(LxPanelButton&) {
  // Saved before SetState replaces it: ShowInformationPage picks the messages by this state and
  // OnInfoExit returns to it.
  m_previousState = State();
  m_messageOffset = 0;
  SetState(kInformation);
}

void CLx4740::OnInfoExit(LxPanelButton&) {
  SetState(m_previousState);
  m_previousState = kInformation;
}

void CLx4740::OnInfoPageUp(LxPanelButton&) { m_messageOffset = std::max(m_messageOffset - kSelectionStep, 0); }

// There is no upper limit here; the lamp is the limit. UpdateStateLamps lights PAGE DOWN only
// while lines remain below: with 12 lines it is lit at offset 0 and dark at 8, and a dark button
// does not get here.
void CLx4740::OnInfoPageDown(LxPanelButton&) { m_messageOffset += kSelectionStep; }

void CLx4740::OnPagingDivider(LxPanelButton&) {
  if (Options().pagingDivider) MutableOptions().pageDisplay = !Options().pageDisplay;
}

void CLx4740::ShowDownloadScreen() {
  m_display->ShowDownloading();
  SendDisplay(true);
}

void CLx4740::ClearScreens() {
  CLxLabelPanelModel::ClearScreens();
  m_display->ClearScreen();
}

void CLx4740::OnMDPagingMode(LxPanelButton& button) {
  // Both checks come before any state change, so a key without an existing digits page leaves the
  // panel as it was.
  const std::int32_t digitsPage = button.params[2];
  if (digitsPage < 1 || !HasPage(digitsPage)) return;
  m_previousState = State();
  SetState(kMDPageNumber);
  // Must be counted before NavigateToPage, since afterwards the current page is the digits page
  // and its own SELECTION buttons would be counted.
  m_pageSelectionCount = SelectionButtonCount();
  NavigateToPage(digitsPage);
  m_typedPage = 0;
}

// Page n shows the MD entries from (n - 1) x the selection buttons; a page past the list's limit
// starts the entry again.
void CLx4740::OnPageNumberDigit(LxPanelButton& button) {
  const std::int32_t key = button.params[2];
  if (key < 1) return;
  // Key 10 stands for the digit 0. With 2 selection buttons and a limit of 24, typing 1 then 2
  // gives page 12 and offset 22; page 13 would give 24, which is past the end and resets both
  // values. A leading 0 gives a negative offset and resets them too.
  m_typedPage = m_typedPage * 10 + (key == 10 ? 0 : key);
  m_mdOffset = (m_typedPage - 1) * m_pageSelectionCount;
  if (m_mdOffset < 0 || m_mdOffset >= RouteBuilder()->MDRoute().MultiDestLimit()) m_mdOffset = m_typedPage = 0;
}

void RegisterLx4740(PanelModelRegistry& registry) {
  registry.Register("4740", [] { return std::make_unique<CLx4740>(); });
}

}  // namespace lx::panel

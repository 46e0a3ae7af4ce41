// The 4749 server's category name entry (state 22 and the category keys of states 19 and 20): a
// category button chooses its category (the first parameter on the source side, the second on
// the destination side) and its suffix buttons then spell the device's name, which is looked up
// again after every change; the page keys step through the category's devices. With
// USE_CATEGORY_AND_SUFFIX_PAGES the category buttons come from category pages and suffix pages
// laid over the panel's own buttons, which the page keys step through; without, the page keys
// step through the configured category index list. HOLD_CAT_SUFFIX_PAGES keeps the pages shown
// after a take, a salvo or an assignment.
#include <algorithm>

#include "Lx4749.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {

namespace {

constexpr std::uint32_t kCategoryStepMs = 250;

bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

}  // namespace

#define LX_PAGES_CELL(handler) #handler, static_cast<Handler>(&CLx4749::handler)

void CLx4749::BindCategoryCells() {
  using L = Lamp;
  const auto sides = {std::int32_t{kServerSource}, std::int32_t{kServerDest}};
  Bind({kServerSource, kServerDest, kServerCategoryPages}, "BCTG", LX_PAGES_CELL(OnCategoryServer));
  Bind(sides, "BCLR", LX_PAGES_CELL(OnClearServer), L::kAnyLamp);
  for (const char* up : {"BPUP", "BPVS"}) {
    Bind(sides, up, LX_PAGES_CELL(OnPageUpServer));
    Bind({kServerCategoryPages}, up, LX_PAGES_CELL(OnPageUpCategoryPages), L::kAnyLamp);
  }
  for (const char* down : {"BPDN", "BNXT"}) {
    Bind(sides, down, LX_PAGES_CELL(OnPageDownServer));
    Bind({kServerCategoryPages}, down, LX_PAGES_CELL(OnPageDownCategoryPages), L::kAnyLamp);
  }
  const auto pages = {std::int32_t{kServerCategoryPages}};
  Bind(pages, "BCLR", LX_PAGES_CELL(OnClearCategoryPages));
  Bind(pages, "BSEL", LX_PAGES_CELL(OnSelectionCategoryPages), L::kAnyLamp);
}

// Whether the suffix still leads to a device of the chosen category after the name so far.
bool CLx4749::SuffixLeadsOn(std::int32_t suffix) const {
  ILxLocalDB6Itf* db = LocalDb();
  LxBoolean deadEnd = lxbTrue;
  return db && suffix >= 0 &&
         SUCCEEDED(db->IsSuffixDeadEndSelection(suffix, m_selectedCategory, m_descriptor, &deadEnd)) &&
         deadEnd == lxbFalse;
}

// The panel's own buttons ---------------------------------------------------------------------------

void CLx4749::SaveOwnButtons() {
  m_ownButtons.clear();
  for (std::int32_t index = 0; index < kButtons; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    m_ownButtons.push_back(button ? *button : LxPanelButton{});
  }
}

void CLx4749::RestorePanelButtons() {
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < static_cast<std::int32_t>(m_ownButtons.size()); ++index) {
    const LxPanelButton& own = m_ownButtons[static_cast<std::size_t>(index)];
    if (own.index >= 0) {
      buttons.AddButton(own);
    } else if (LxPanelButton* covered = buttons.GetButton(index); covered && covered->index >= 0) {
      buttons.RemoveButtonFromIndex(index);
      *covered = LxPanelButton{};  // a page's button where the panel has none
    }
  }
}

// The category buttons of the shown page over the own buttons: the suffix page in the suffix
// stage, else the source or destination page of the side the pages were opened from.
void CLx4749::LoadPageButtons() {
  int family = kSuffixFamily;
  if (!m_suffixStage) {
    if (m_savedState != kServerSource && m_savedState != kServerDest) return;
    family = m_savedState == kServerSource ? kSourceFamily : kDestFamily;
  }
  const auto page = m_familyPages[family].find(m_shownPage);
  if (page == m_familyPages[family].end()) return;
  for (std::int32_t index = 0; index < Shape().lampCount; ++index) {
    const LxPanelButton* button = page->second.buttons->GetButton(index);
    if (button && button->index >= 0 && Is(*button, "BCTG")) Buttons().AddButton(*button);
  }
}

void CLx4749::ShowFamilyPage(int family) {
  const auto page = m_familyPages[family].find(m_pageIndex);
  if (page == m_familyPages[family].end()) return;
  m_shownPageName = page->second.name;
  m_shownPage = m_pageIndex;
  RestorePanelButtons();
  LoadPageButtons();
}

void CLx4749::ShowCategoryPage(bool destination) {
  SetState(kServerCategoryPages);
  ShowFamilyPage(destination ? kDestFamily : kSourceFamily);
}

void CLx4749::ForgetCategoryPage() {
  m_pageIndex = 0;
  m_shownPage = 0;
  m_shownPageName.clear();
  RestorePanelButtons();
}

// Back to the side the panel is on: its category pages again while they are held, else the
// side's state with the panel's own buttons.
void CLx4749::BackToSide() {
  const std::int32_t side = m_destSide ? kServerDest : kServerSource;
  m_suffixStage = false;
  if (HoldsPages()) {
    SetState(kServerCategoryPages);
    m_savedState = side;
    ShowCategoryPage(m_destSide);
    return;
  }
  SetState(side);
  m_savedState = side;
  ForgetCategoryPage();
}

// A side change shows the side's category pages while they are held, else the own buttons.
void CLx4749::LeaveSideChange(bool destination) {
  m_suffixStage = false;
  if (HoldsPages()) {
    ShowCategoryPage(destination);
  } else {
    ForgetCategoryPage();
  }
}

// Stepping the pages and the index list ---------------------------------------------------------------

bool CLx4749::CategoryStepAllowed() {
  const std::uint32_t now = GetTickCount();
  if (m_lastCategoryStepSet && now - m_lastCategoryStep <= kCategoryStepMs) return false;
  m_lastCategoryStep = now;
  m_lastCategoryStepSet = true;
  return true;
}

// The next or previous page of the family in use, wrapping at either end.
void CLx4749::StepCategoryPage(bool next) {
  if (!CategoryStepAllowed()) return;
  int family = kSuffixFamily;
  if (!m_suffixStage) {
    if (m_savedState != kServerSource && m_savedState != kServerDest) return;
    m_destSide = m_savedState == kServerDest;
    family = m_destSide ? kDestFamily : kSourceFamily;
  }
  const std::map<std::int32_t, ButtonPage>& pages = m_familyPages[family];
  m_pageIndex += next ? 1 : -1;
  if (pages.count(m_pageIndex) == 0) m_pageIndex = next ? 1 : static_cast<std::int32_t>(pages.size());
  const auto page = pages.find(m_pageIndex);
  if (page == pages.end()) {
    Redraw();
    return;
  }
  m_shownPageName = page->second.name;
  m_shownPage = m_pageIndex;
  RestorePanelButtons();
  LoadPageButtons();
  Redraw();
}

// The next or previous category of the side's index list, wrapping at either end.
void CLx4749::StepCategoryIndex(bool next) {
  if (!CategoryStepAllowed()) return;
  const bool source = m_savedState == kServerSource;
  const std::vector<std::int32_t>& list = source ? m_sourceCategoryIndex : m_destCategoryIndex;
  if (next) m_destSide = !source;
  const auto count = static_cast<std::int32_t>(list.size());
  m_categoryIndex += next ? 1 : -1;
  if (m_categoryIndex < 1 || m_categoryIndex > count) m_categoryIndex = next ? 1 : count;
  m_selectedCategory = count > 0 ? list[static_cast<std::size_t>(m_categoryIndex - 1)] : 0;
  ForgetName();
  Redraw();
}

void CLx4749::StepCategories(bool next) { UsesPages() ? StepCategoryPage(next) : StepCategoryIndex(next); }

// The name ---------------------------------------------------------------------------------------------

void CLx4749::AppendServerSuffix(bool destination, std::int32_t suffix) {
  AppendSuffix(&m_descriptor, suffix);
  LookUpDescriptor(destination);
  Redraw();
}

// CLEAR takes the last suffix off the name; with none left, back to the side.
void CLx4749::RemoveServerSuffix(bool destination) {
  if (!RemoveLastSuffix(&m_descriptor)) {
    EnterServerSide(destination);
    Redraw();
    return;
  }
  LookUpDescriptor(destination);
  Redraw();
}

void CLx4749::ChooseServerCategory(const LxPanelButton& button, bool destination) {
  m_selectedCategory = std::max(button.params[destination ? 1 : 0], 0);
  if (!destination) RouteBuilder()->XYRoute().ClearAllPresets();
  ForgetName();
}

// The handlers -------------------------------------------------------------------------------------------

void CLx4749::OnCategoryServer(LxPanelButton& button) {
  m_destChosen = false;
  if (!UsesPages()) {
    // The index list of state 22 belongs to the side it was opened from.
    const bool destination = State() == kServerDest || (State() == kServerCategoryPages && m_destSide);
    if (m_selectedCategory > 0) {
      AppendServerSuffix(destination, button.params[3]);
      return;
    }
    ChooseServerCategory(button, destination);
    Redraw();
    return;
  }
  if (State() != kServerCategoryPages) {
    m_savedState = State();
    SetState(kServerCategoryPages);
  }
  const bool destination = m_savedState == kServerDest;
  if (m_selectedCategory > 0) {
    AppendServerSuffix(destination, button.params[2]);
    return;
  }
  const std::int32_t colour = button.params[3];
  ChooseServerCategory(button, destination);
  if (!destination && Flag("INHERIT_CATEGORY_COLOR")) m_categoryColour = colour;
  m_suffixStage = true;
  if (HoldsPages()) {
    ShowFamilyPage(kSuffixFamily);
  } else {
    m_pageIndex = 1;  // the first suffix page, at once
    ShowFamilyPage(kSuffixFamily);
  }
  Redraw();
}

void CLx4749::OnClearServer(LxPanelButton&) {
  if (m_selectedCategory > 0) {
    RemoveServerSuffix(State() == kServerDest);
    return;
  }
  ResetServerSelection();
  if (!HoldsPages()) ForgetCategoryPage();
  m_suffixStage = false;
  Redraw();
}

void CLx4749::OnClearCategoryPages(LxPanelButton&) {
  if (m_selectedCategory > 0) {
    RemoveServerSuffix(m_destSide);
    return;
  }
  BackToSide();
  Redraw();
}

// SELECT ends the suffix stage (or the index list): the side's state with the category chosen.
void CLx4749::OnSelectionCategoryPages(LxPanelButton&) {
  if (UsesPages() && !m_suffixStage) return;
  m_categoryIndex = 0;
  SetState(m_savedState);
  m_savedState = kServerCategoryPages;
  m_destChosen = false;
  Redraw();
}

// After a destination choice or a take the page keys open the category pages (or the index list);
// with a category chosen they step through its devices.
void CLx4749::PageServer(bool next) {
  if (m_destChosen) {
    m_savedState = State();
    SetState(kServerCategoryPages);
    StepCategories(next);
    return;
  }
  StepAndRedraw(State() == kServerDest, next);
}

void CLx4749::OnPageUpServer(LxPanelButton&) { PageServer(false); }
void CLx4749::OnPageDownServer(LxPanelButton&) { PageServer(true); }
void CLx4749::OnPageUpCategoryPages(LxPanelButton&) { StepCategories(false); }
void CLx4749::OnPageDownCategoryPages(LxPanelButton&) { StepCategories(true); }

// Lamps and the text display ---------------------------------------------------------------------------

std::uint8_t CLx4749::CategoryKeyLamp(const LxPanelButton& button) const {
  const std::uint8_t low = ButtonLamp(button, false);
  if (State() != kServerCategoryPages) {
    const bool destination = State() == kServerDest;
    const std::uint8_t side = destination ? 0x11 : 0x12;
    if (m_selectedCategory <= 0) return button.params[destination ? 1 : 0] >= 1 ? side : kLampDark;
    if (m_listFromCurrent || m_suffixStage) return kLampDark;
    return SuffixLeadsOn(button.params[3]) ? side : kLampDark;
  }
  if (!UsesPages()) return kLampDark;
  if (m_suffixStage) return !m_listFromCurrent && SuffixLeadsOn(button.params[2]) ? low : kLampDark;
  const bool source = m_savedState == kServerSource;
  if (button.params[source ? 0 : 1] >= 1 || button.params[2] >= 1) return low;
  return kLampDark;
}

std::string CLx4749::CategoryText() const {
  if (m_behaviour == kLcdBehaviour) return CGraphicXYMDPanel::CategoryText();
  return CategoryField(m_selectedCategory, m_descriptor);
}

}  // namespace lx::panel

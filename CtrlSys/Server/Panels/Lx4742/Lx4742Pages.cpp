// Button pages: the current page is the frame's button array, copied from the configured page
// and, on a stacking master, followed by the buttons its expansions define for that page.
#include "Lx4742.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSalvoTag = ConfigTag("BSVO");
constexpr std::int32_t kSelectionTag = ConfigTag("BSEL");
// The standalone page's selection buttons are among its first 34.
constexpr std::int32_t kStandaloneSelectionButtons = 34;

}  // namespace

// Makes the configured page the live button array. A page number with no entry in m_pages still
// becomes m_currentPage, while the array keeps the buttons it had.
void CLx4742::SelectButtonPage(std::int32_t page) {
  if (const auto name = m_pageNames.find(page); name != m_pageNames.end()) m_pageName = name->second;
  m_currentPage = page;
  if (const auto found = m_pages.find(page); found != m_pages.end()) Buttons() = found->second;
  // Must follow both steps above: the copy replaces the whole array, expansion buttons included,
  // and the merge looks up each expansion's page by m_currentPage.
  if (StackingMaster()) MergeExpansionButtons();
  // A button the page does not program is still there: dark, and a list's button in a list state.
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < buttons.Count(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    // A negative index marks a slot that neither the page nor an expansion programmed.
    if (button->index >= 0) continue;
    LxPanelButton unprogrammed;
    unprogrammed.index = i;
    unprogrammed.function = CConfigAtom::kUserDefined;
    buttons.AddButton(unprogrammed);
  }
}

void CLx4742::SelectPageAndSalvos(std::int32_t page) {
  // Checked before anything changes, so a page of 0 or below leaves the buttons, name and salvos
  // as they are.
  if (page < 1 || page > kMaxPage) {
    Log(llmLxErrors, "Page " + std::to_string(page) + " is not one of 1 to " + std::to_string(kMaxPage) +
                         ": the current page stays.");
    return;
  }
  SelectButtonPage(page);
  // Salvos are read from the live array, so they can be registered only once the new page is in
  // it.
  RegisterSalvoButtons();
}

void CLx4742::RegisterSalvoButtons() {
  CButtonArray& buttons = Buttons();
  const std::vector<std::int32_t>* salvos = buttons.FindButtonsByFunction(kSalvoTag);
  if (!salvos) return;
  for (std::int32_t index : *salvos) {
    const LxPanelButton* button = buttons.GetButton(index);
    // The button itself is checked again, so a listed slot that holds another function by now
    // registers nothing.
    if (button && button->function == kSalvoTag) RouteBuilder()->AddSystemSalvo(button->params[0], index);
  }
}

void CLx4742::BackToPageOne() {
  SelectPageAndSalvos(1);
  // Page one is the root: BACK has nothing to return to from here.
  m_pageHistory.clear();
}

void CLx4742::PushPage() {
  m_pageHistory.push_back(m_currentPage);
  // BACK goes back as far as the operator is likely to; the oldest pages give way.
  if (m_pageHistory.size() > kPageHistoryLimit) m_pageHistory.pop_front();
}

// Expansion buttons live in the master's array behind its own. With firstButton 36, master index
// 40 is the expansion's button 4.
void CLx4742::MergeExpansionButtons() {
  CButtonArray& buttons = Buttons();
  const std::int32_t wanted = kButtonCount + kExpansionButtons * static_cast<std::int32_t>(m_subPanels.size());
  // Only ever grows the array, so a second merge at the same size adds nothing.
  if (buttons.Count() < wanted) buttons.Grow(wanted - buttons.Count());
  for (const auto& [id, expansion] : ExpansionRecords()) {
    const auto page = expansion.pages.find(m_currentPage);
    for (std::int32_t master = expansion.firstButton; master < expansion.endButton; ++master) {
      const LxPanelButton* own =
          page == expansion.pages.end() ? nullptr : page->second.GetButton(master - expansion.firstButton);
      if (own && own->index >= 0) {
        // Works on a copy, because index and lamp are the master's business and the expansion's
        // stored page must keep its own numbering.
        LxPanelButton copy = *own;
        copy.index = master;
        copy.lamp = -1;
        buttons.AddButton(copy);
      } else if (LxPanelButton* shown = buttons.GetButton(master)) {
        // Taken out of the index while the button still holds its old function; the reset that
        // follows wipes it.
        buttons.RemoveButtonFromIndex(master);
        *shown = LxPanelButton{};
      }
    }
  }
}

void CLx4742::ShowConfiguredLabels() {
  m_cells.ShowConfiguredLabels(Buttons());
  for (const auto& [id, expansion] : ExpansionRecords()) {
    const auto page = expansion.pages.find(m_currentPage);
    for (std::int32_t master = expansion.firstButton; master < expansion.endButton; ++master) {
      LxPanelButton* shown = Buttons().GetButton(master);
      if (!shown) continue;
      const LxPanelButton* own =
          page == expansion.pages.end() ? nullptr : page->second.GetButton(master - expansion.firstButton);
      // Only the labels are rewritten, so function and lamp stay. A button the expansion does not
      // program gets three empty lines.
      shown->labels = own && own->index >= 0 ? own->labels : std::array<std::string, 3>{};
    }
  }
}

void CLx4742::BlankAllLabels() {
  m_cells.ClearCells();
  for (std::int32_t i = kButtonCount; i < Buttons().Count(); ++i) BlankLabel(i);
}

// This count is also the step by which OnXYPageDown and OnXYPageUp move the level slots.
std::int32_t CLx4742::SelectionButtonCount() const {
  const CButtonArray& buttons = const_cast<CLx4742*>(this)->Buttons();
  const std::int32_t last = StackingMaster() ? buttons.Count() : kStandaloneSelectionButtons;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < last; ++i) {
    const LxPanelButton* button = buttons.GetButton(i);
    if (button && button->function == kSelectionTag) ++count;
  }
  return count;
}

}  // namespace lx::panel

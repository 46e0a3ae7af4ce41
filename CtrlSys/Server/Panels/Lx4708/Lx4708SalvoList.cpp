#include "Lx4708SalvoList.h"

#include <algorithm>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "Lx4708Tags.h"
#include "Lx4708TextEntry.h"
#include "PanelModelFrame.h"
#include "RouteBuilder.h"

namespace lx::panel {

using namespace lx4708;

void LightSalvoCellLamps(ILx4708PanelView& view, std::int32_t offset, std::int32_t colour) {
  for (std::int32_t cell = 0; cell < view.CellCount(); ++cell) {
    const SalvoEntry* salvo = view.RouteBuilder().GetSalvoByIndex(offset + cell);
    if (!salvo) continue;
    if (salvo->selected) {
      LightCell(view.Buttons(), cell, kBright | colour);
    } else if (salvo->salvoId > 0 || !salvo->filePath.empty()) {
      LightCell(view.Buttons(), cell, kDim | colour);
    }
  }
}

void LightSalvoPageButtons(ILx4708PanelView& view, std::int32_t offset, std::int32_t colour) {
  const std::int32_t rows = view.RouteBuilder().GetSalvoRowCount();
  view.Buttons().SetLampsByFunction(kPageDownTag, rows < offset + view.CellCount() ? 0 : kDim | colour);
  view.Buttons().SetLampsByFunction(kPageUpTag, offset < view.CellCount() ? 0 : kDim | colour);
}

std::int32_t StepSalvoPage(ILx4708PanelView& view, std::int32_t offset, bool down) {
  const std::int32_t page = view.CellCount();
  if (!down) return std::max(0, offset - page);
  return offset + page <= view.RouteBuilder().GetSalvoRowCount() ? offset + page : offset;
}

void CLx4708SalvoList::Open() {
  m_offset = 0;
  m_view.EnterSalvoList();
  m_view.LoadLocalConfig();
  Show();
}

int CLx4708SalvoList::OnSelect(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  const std::int32_t cell = CellOfButton(*button);
  if (cell >= 0) m_view.RouteBuilder().SelectSalvoByIndex(m_offset + cell);
  Show();
  return kHandled;
}

int CLx4708SalvoList::OnTake(const LxPanelButton* button) {
  if (!button) return kNoButton;
  const std::int32_t cell = CellOfButton(*button);
  const SalvoEntry* salvo = cell < 0 ? nullptr : m_view.RouteBuilder().GetSalvoByIndex(m_offset + cell);
  if (!salvo) return kDarkButton;
  if (salvo->selected) m_view.RouteBuilder().ExecuteSalvo(0);
  Show();
  return kHandled;
}

int CLx4708SalvoList::Step(const LxPanelButton* button, bool down) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_offset = StepSalvoPage(m_view, m_offset, down);
  Show();
  return kHandled;
}

int CLx4708SalvoList::OnPageUp(const LxPanelButton* button) { return Step(button, false); }
int CLx4708SalvoList::OnPageDown(const LxPanelButton* button) { return Step(button, true); }

int CLx4708SalvoList::OnSalvoButton(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_view.ReturnFromSalvoList();
  return kHandled;
}

void CLx4708SalvoList::Show() {
  CButtonArray& buttons = m_view.Buttons();
  StartSetupScreen(m_cells, buttons, kSalvoTag);
  buttons.SetLampsByFunction(kClearPresetTag, kLit);
  LightSalvoPageButtons(m_view, m_offset, kGreen);
  LightSalvoCellLamps(m_view, m_offset, kGreen);
  for (std::int32_t cell = 0; cell < m_view.CellCount(); ++cell) {
    const SalvoEntry* salvo = m_view.RouteBuilder().GetSalvoByIndex(m_offset + cell);
    if (!salvo) continue;
    m_cells.SetCellText(cell, 1, salvo->name.substr(0, CLx4708Cells::kWidth));
    buttons.SetLampRange(cell, cell, salvo->selected ? kSelected : kLit);
  }
  m_cells.SendLampsAndDisplays();
}

}  // namespace lx::panel

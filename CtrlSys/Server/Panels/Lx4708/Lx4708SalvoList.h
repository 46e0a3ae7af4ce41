// The 4708's salvo list: one page of the panel's salvos (system and panel-local) on the cells;
// a cell selects its salvo, the take button runs the selected one. The lamp helpers of salvo
// pages are shared with the set-up menu's local-salvo pages.
#pragma once

#include <cstdint>

#include "Lx4708Cells.h"

namespace lx::panel {

struct LxPanelButton;

// The cells of salvos from `offset` on: the selected one 0x20 | colour, other salvos that can
// run (a system salvo or a recorded file) 0x10 | colour.
void LightSalvoCellLamps(ILx4708PanelView& view, std::int32_t offset, std::int32_t colour);
// Page-down lit while salvos follow the page, page-up while pages precede it.
void LightSalvoPageButtons(ILx4708PanelView& view, std::int32_t offset, std::int32_t colour);
// The page offset moved by a page; never below 0 nor past the last salvo row.
std::int32_t StepSalvoPage(ILx4708PanelView& view, std::int32_t offset, bool down);

class CLx4708SalvoList {
 public:
  CLx4708SalvoList(ILx4708PanelView& view, CLx4708Cells& cells) : m_view(view), m_cells(cells) {}

  // The salvo button: reloads the local salvos and shows their first page.
  void Open();
  std::int32_t PageOffset() const { return m_offset; }

  // Handlers of the salvo-list state; each redraws.
  int OnSelect(const LxPanelButton* button);
  int OnTake(const LxPanelButton* button);
  int OnPageUp(const LxPanelButton* button);
  int OnPageDown(const LxPanelButton* button);
  int OnSalvoButton(const LxPanelButton* button);

  void Show();

 private:
  int Step(const LxPanelButton* button, bool down);

  ILx4708PanelView& m_view;
  CLx4708Cells& m_cells;
  std::int32_t m_offset = 0;
};

}  // namespace lx::panel

// The 4708's route screens: the XY destination with its levels (n - 1 to a page behind the
// destination's own cell), the multi-destination (MD) page, the name being built from category
// and suffix buttons, the level-mapping headings, and the lamps of their cells.
#pragma once

#include <cstdint>
#include <functional>

#include "Lx4708Cells.h"

namespace lx::panel {

class CSingleLevelRoute;
class CMultiDstRouteEntry;

class CLx4708RouteScreens {
 public:
  CLx4708RouteScreens(ILx4708PanelView& view, CLx4708Cells& cells) : m_view(view), m_cells(cells) {}

  // Screen writers of the route states; they do not send.
  void UpdateXYDisplay();
  void ShowSelectingXYSources();
  void ShowSelectingXYDestination();
  void UpdateMDDisplay();
  void ShowSelectingMDSources();
  void ShowSelectingMDDestination();
  void ShowSelectSourceLevelHeading();
  void ShowSelectDestLevelHeading();

  // Lamp helpers of the lamp pass; `colour` is the low nibble the caller gives.
  void LightXYCellLamps(std::int32_t colour);
  void LightMDCellLamps(std::int32_t colour);
  void LightCategoryPageButtons();

  // The XY route slot that level cell `cell` (1 to n - 1) shows.
  std::int32_t XYSlotOfCell(int cell) const;

 private:
  enum class XYLevelForm { kRoute, kSelectingSource, kSelectingDestination };
  void ShowXYScreen(XYLevelForm form);
  void ShowXYLevel(int cell, std::int32_t slot, XYLevelForm form);
  void ShowXYSourceLevel(int cell, CSingleLevelRoute& level);
  // Lines 0 to 2 of an MD entry as the MD page shows it.
  void ShowMDEntry(int cell, CMultiDstRouteEntry& entry);
  CMultiDstRouteEntry* MDEntryOfCell(int cell) const;
  // The MD page with the selected entries of selectable slots written by `writeSelected`.
  using SelectedEntryWriter = std::function<void(int cell, CMultiDstRouteEntry& entry)>;
  void ShowMDPageSelecting(const SelectedEntryWriter& writeSelected);
  void Log(const char* text) const;

  ILx4708PanelView& m_view;
  CLx4708Cells& m_cells;
};

}  // namespace lx::panel

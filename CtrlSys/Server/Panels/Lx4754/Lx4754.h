// CLx4754: the 4754 desk panel, 54 buttons with three-line LCD labels and an eight-line display
// window. It is the graphic panels' shared XY/MD behaviour (states 0 to 18) with the cells where
// its buttons differ: page keys on its suffix pages and its info page, the display's paging
// divider and toggle, and the multi-destination page-number entry. It is no expansion master.
#pragma once

#include <cstdint>

#include "GraphicXYMDPanel.h"

namespace lx::panel {

class CLx4754 : public CGraphicXYMDPanel {
 public:
  static constexpr std::int32_t kButtons = 54;

  CLx4754();
  ~CLx4754() override;

  bool PagingDivider() const { return m_pagingDivider; }
  bool PageVfdOnly() const { return m_pageVfdOnly; }
  bool DisplayAndButtons() const { return m_displayMode; }
  bool UseCategoryColour() const { return m_useCategoryColour; }

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override;
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  bool UsesCategoryColour() const override { return m_useCategoryColour; }

 private:
  bool m_useCategoryColour = false;
};

// Adds the 4754's factory to a model registry.
void RegisterLx4754(PanelModelRegistry& registry);

}  // namespace lx::panel

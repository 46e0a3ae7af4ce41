// The TB16 (38 buttons) and the TB32 (76 buttons): one panel class, two tables.
#pragma once

#include "PanelObject.h"
#include "TBPanel.h"

namespace lx::panel {

const TBPanelTable& TB16Table();
const TBPanelTable& TB32Table();

class CLxTB16 final : public CLxTBPanel {
 public:
  CLxTB16() : CLxTBPanel(TB16Table()) {}
};

class CLxTB32 final : public CLxTBPanel {
 public:
  CLxTB32() : CLxTBPanel(TB32Table()) {}
};

// Makes the registry create a TB16 for the tag "TB16" and a TB32 for "TB32".
void RegisterTBPanels(PanelModelRegistry& registry);

}  // namespace lx::panel

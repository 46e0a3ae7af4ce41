/*
 * Supplies the data that sets the two panel models apart and the factories that create them by
 * tag.
 */
#include "TBPanelModels.h"

namespace lx::panel {

const TBPanelTable& TB16Table() {
  static const TBPanelTable table{{"TB16", "LXTB16", "local.702", "LxTB16", 38, CLxTBPanel::kStates},
                                  "LXTB16_SUBPANEL",
                                  {{0, 15}, {17, 17}}};
  return table;
}

const TBPanelTable& TB32Table() {
  // Indexes run from 0 to 75; 16, 34 to 54 and 56 to 75 lie outside the bright ranges and get base
  // value 1.
  static const TBPanelTable table{{"TB32", "LXTB32", "local.702", "LxTB32", 76, CLxTBPanel::kStates},
                                  "LXTB32_SUBPANEL",
                                  {{0, 15}, {17, 33}, {55, 55}}};
  return table;
}

void RegisterTBPanels(PanelModelRegistry& registry) {
  registry.Register("TB16", [] { return std::make_unique<CLxTB16>(); });
  registry.Register("TB32", [] { return std::make_unique<CLxTB32>(); });
}

}  // namespace lx::panel

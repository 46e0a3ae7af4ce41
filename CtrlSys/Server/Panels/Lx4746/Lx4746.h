// CLx4746: the 4746 desk panel, 46 buttons with three-line LCD labels, on its own or as the
// expansion panel of a 4742 master (LX4746_MASTER_PANEL or LX4742_MASTER_PANEL with
// PANEL_BEHAVIOR_MODEL STACKING_EXPANSION_MODE).
#pragma once

#include "LabelGraphicModel.h"

namespace lx::panel {

class CLx4746 : public CLabelGraphicModel {
 public:
  static constexpr std::int32_t kButtons = 46;
  CLx4746() : CLabelGraphicModel(Profile(LabelModel::k4746)) {}
  explicit CLx4746(WithoutStateTable without) : CLabelGraphicModel(Profile(LabelModel::k4746), without) {}
};

// Adds the 4746's factory to a model registry.
void RegisterLx4746(PanelModelRegistry& registry);

}  // namespace lx::panel

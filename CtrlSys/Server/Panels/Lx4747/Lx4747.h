// CLx4747: the 4747 desk panel, 32 buttons with three-line LCD labels and a four-line display
// paged by its VFD page keys. It is never a client of another panel.
#pragma once

#include "LabelGraphicModel.h"

namespace lx::panel {

class CLx4747 : public CLabelGraphicModel {
 public:
  static constexpr std::int32_t kButtons = 32;
  CLx4747() : CLabelGraphicModel(Profile(LabelModel::k4747)) {}
  explicit CLx4747(WithoutStateTable without) : CLabelGraphicModel(Profile(LabelModel::k4747), without) {}
};

// Adds the 4747's factory to a model registry.
void RegisterLx4747(PanelModelRegistry& registry);

}  // namespace lx::panel

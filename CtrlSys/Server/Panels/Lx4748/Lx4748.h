// CLx4748: the 4748 desk panel, 27 buttons with three-line LCD labels and a three-line display,
// on its own (XY/MD, or in its stand-alone mode three groups of buttons on three destinations) or
// as a client panel of a 4749 server (LX4748_SUBPANEL with PANEL_BEHAVIOR_MODEL PANEL_CLIENT_MODE).
#pragma once

#include "LabelGraphicModel.h"

namespace lx::panel {

class CLx4748 : public CLabelGraphicModel {
 public:
  static constexpr std::int32_t kButtons = 27;
  CLx4748() : CLabelGraphicModel(Profile(LabelModel::k4748)) {}
  explicit CLx4748(WithoutStateTable without) : CLabelGraphicModel(Profile(LabelModel::k4748), without) {}
};

// Adds the 4748's factory to a model registry.
void RegisterLx4748(PanelModelRegistry& registry);

}  // namespace lx::panel

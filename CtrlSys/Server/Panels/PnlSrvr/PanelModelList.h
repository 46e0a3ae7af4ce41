// The panel models this panel server serves: each registers the factory of its tag. A new model
// is one line here and its library among the panel server objects' links.
#pragma once

#include "PanelObject.h"

namespace lx::panel {

void RegisterPanelModels(PanelModelRegistry& models);

}  // namespace lx::panel

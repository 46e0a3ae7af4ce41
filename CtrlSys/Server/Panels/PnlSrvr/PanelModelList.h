// The panel models this panel server serves: each registers the factory of its tag.
#pragma once

#include "PanelObject.h"

namespace lx::panel {

void RegisterPanelModels(PanelModelRegistry& models);

}  // namespace lx::panel

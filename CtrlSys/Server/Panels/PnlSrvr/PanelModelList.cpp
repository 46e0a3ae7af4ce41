#include "PanelModelList.h"

#include "Lx4702Panel.h"

namespace lx::panel {

void RegisterPanelModels(PanelModelRegistry& models) {
  models.Register("4702", [] { return std::make_unique<CLx4702>(); });
}

}  // namespace lx::panel

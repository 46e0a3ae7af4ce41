/*
 * Maps the key "4748" to a factory making default-constructed CLx4748 objects.
 */
#include "Lx4748.h"

namespace lx::panel {

void RegisterLx4748(PanelModelRegistry& registry) {
  registry.Register("4748", [] { return std::make_unique<CLx4748>(); });
}

}  // namespace lx::panel

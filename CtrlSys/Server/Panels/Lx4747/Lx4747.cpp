/*
 * Maps the key "4747" to a factory making default-constructed CLx4747 objects.
 */
#include "Lx4747.h"

namespace lx::panel {

void RegisterLx4747(PanelModelRegistry& registry) {
  registry.Register("4747", [] { return std::make_unique<CLx4747>(); });
}

}  // namespace lx::panel

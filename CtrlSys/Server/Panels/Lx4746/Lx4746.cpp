/*
 * Registers a factory that builds a new CLx4746 for the name "4746".
 */
#include "Lx4746.h"

namespace lx::panel {

void RegisterLx4746(PanelModelRegistry& registry) {
  registry.Register("4746", [] { return std::make_unique<CLx4746>(); });
}

}  // namespace lx::panel

/*
 * Gives the shared one-press panel the 4704's traits and sub-panel keyword, and registers a
 * factory under its model tag.
 */
#include "Lx4704Panel.h"

namespace lx::panel {

CLx4704::CLx4704() : CLxOnePressPanel(kTraits, "LX4704_SUBPANEL") { BindOnePressHandlers(0); }

CLx4704::~CLx4704() { FinalDestruct(); }

void RegisterLx4704(PanelModelRegistry& registry) {
  registry.Register(CLx4704::kTraits.modelTag, [] { return std::make_unique<CLx4704>(); });
}

}  // namespace lx::panel

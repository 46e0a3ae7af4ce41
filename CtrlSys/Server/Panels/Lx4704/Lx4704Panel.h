// CLx4704: the 38-button desk panel without a display. Alone it is a one-press XY panel
// (destination, source, previous-source, free-source and salvo buttons); with an
// "LX4704_SUBPANEL" line it is an expansion of the master panel that line names.
#pragma once

#include "OnePressPanel.h"
#include "PanelObject.h"

namespace lx::panel {

class CLx4704 final : public CLxOnePressPanel {
 public:
  static constexpr PanelModelTraits kTraits{"4704", "LX4704", "local.704", "Lx4704", 38, 1};

  CLx4704();
  ~CLx4704() override;
};

// Makes the panel server serve the 4704's model tag.
void RegisterLx4704(PanelModelRegistry& registry);

}  // namespace lx::panel

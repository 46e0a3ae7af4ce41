// CLx4706: the 68-button desk panel without a display. Alone it is a one-press XY panel with a
// panel-lock button (locked, every other button does nothing); with an "LX4706_SUBPANEL" line
// it is an expansion of the master panel that line names.
#pragma once

#include "OnePressPanel.h"
#include "PanelObject.h"

namespace lx::panel {

class CLx4706 final : public CLxOnePressPanel {
 public:
  // Each panel has its own folder, so the 4706 keeps the 4704's local file name.
  static constexpr PanelModelTraits kTraits{"4706", "LX4706", "local.704", "Lx4706", 68, 2};
  static constexpr std::int32_t kNormalState = 0;
  static constexpr std::int32_t kLockedState = 1;

  CLx4706();
  ~CLx4706() override;

 protected:
  void UpdateLamps() override;

 private:
  int OnPanelLock(LxPanelButton* button);

  std::int32_t m_stateBeforeLock = kNormalState;
};

// Makes the panel server serve the 4706's model tag.
void RegisterLx4706(PanelModelRegistry& registry);

}  // namespace lx::panel

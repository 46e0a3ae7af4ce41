/*
 * Adds a panel lock to the one-press panel. The constructor binds the one-press handlers for
 * kNormalState alone and the lock button for both states, so locking is a change of state that
 * leaves other buttons without a handler.
 */
#include "Lx4706Panel.h"

namespace lx::panel {

namespace {
constexpr std::int32_t kPanelLockTag = ConfigTag("BPLK");
constexpr std::int32_t kLampUnlocked = 0x15;
constexpr std::int32_t kLampLocked = 0x25;
}  // namespace

CLx4706::CLx4706() : CLxOnePressPanel(kTraits, "LX4706_SUBPANEL") {
  BindOnePressHandlers(kNormalState);
  StateTable().BindInStates({kNormalState, kLockedState}, kPanelLockTag,
                            [this](LxPanelButton* button) { return OnPanelLock(button); });
}

CLx4706::~CLx4706() { FinalDestruct(); }

int CLx4706::OnPanelLock(LxPanelButton* button) {
  if (const int dark = CheckLitButton(button); dark != kHandled) return dark;
  if (State() == kLockedState) {
    SetState(m_stateBeforeLock);
  } else {
    // Kept so that the next press can return to it.
    m_stateBeforeLock = State();
    SetState(kLockedState);
  }
  Redraw();
  return kHandled;
}

void CLx4706::UpdateLamps() {
  if (State() == kLockedState) {
    Buttons().ClearAllLamps();
    Buttons().SetLampsByFunction(kPanelLockTag, kLampLocked);
    return;
  }
  // The base sets its lamps first; the lock lamp goes on top.
  CLxOnePressPanel::UpdateLamps();
  Buttons().SetLampsByFunction(kPanelLockTag, kLampUnlocked);
}

void RegisterLx4706(PanelModelRegistry& registry) {
  registry.Register(CLx4706::kTraits.modelTag, [] { return std::make_unique<CLx4706>(); });
}

}  // namespace lx::panel

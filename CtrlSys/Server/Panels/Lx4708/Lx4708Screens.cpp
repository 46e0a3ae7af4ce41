#include "Lx4708Screens.h"

#include "ButtonArray.h"
#include "Lx4708Tags.h"

namespace lx::panel {

void CLx4708Screens::RefreshPanel() {
  switch (m_view.InputState()) {
    case kXYSource:
    case kXYDest: routes.UpdateXYDisplay(); break;
    case kXYSourceName: routes.ShowSelectingXYSources(); break;
    case kXYDestName: routes.ShowSelectingXYDestination(); break;
    case kMDIdle:
    case kMDSource:
    case kMDDest: routes.UpdateMDDisplay(); break;
    case kMDSourceName: routes.ShowSelectingMDSources(); break;
    case kMDDestName: routes.ShowSelectingMDDestination(); break;
    case kSourceLevel:
      routes.UpdateXYDisplay();
      routes.ShowSelectSourceLevelHeading();
      break;
    case kDestLevel:
      routes.UpdateXYDisplay();
      routes.ShowSelectDestLevelHeading();
      break;
    case kSetupMenu: menu.Show(); return;
    case kTextEntry: textEntry.Show(); return;
    case kSalvoList: salvoList.Show(); return;
    case kLocked:
      // Lit again after the panel lost its lamps: the lock key answers only while lit.
      m_view.Buttons().SetLampsByFunction(lx4708::kPanelLockTag, lx4708::kLockLamp);
      cells.SendLampsAndDisplays();
      return;
    case kLx4708StateCount: return;
  }
  m_view.UpdateLamps();
  cells.SendLampsAndDisplays();
}

}  // namespace lx::panel

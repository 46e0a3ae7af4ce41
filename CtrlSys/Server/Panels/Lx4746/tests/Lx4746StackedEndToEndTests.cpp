// The demo's 4746 stacked under its 4742 master against the run command's controller (root only):
// both scripted panels of one script (label_panel.py, another process), the 4746 announcing itself
// from 127.0.0.2 where the master draws it. Pressed on the 4746 and read on its labels and lamps: a
// preset and take, another client's route, the panel lock, a level assignment, the DEMO salvo, the
// information page and the master's set-up menu, the routes read back with lxroute STATUS.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4746AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4746AgainstTheRunningController, StackedUnderItsMasterTakesLocksAssignsRunsASalvoAndShowsInfoAndMenu) {
  ExpectTheScriptPasses(LX_LABEL_PANEL, lx::demo::kDemo4742Panel, 17, 36);
}

}  // namespace

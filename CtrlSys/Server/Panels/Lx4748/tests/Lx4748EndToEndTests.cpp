// The demo's 4748 as a scripted panel (Lx4746/tests/label_panel.py, another process) against the
// run command's controller (root only): an XY take, a route of another client, the panel lock and
// a multi-destination take, read back with lxroute STATUS, the lamps and a label.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4748AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4748AgainstTheRunningController, TakesFollowsAnotherClientAndLocks) {
  ExpectTheScriptPasses(LX_LABEL_PANEL, lx::demo::kDemoPanel4748, 24, 27);
}

}  // namespace

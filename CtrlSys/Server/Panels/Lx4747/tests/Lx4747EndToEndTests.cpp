// The demo's 4747 as a scripted panel (Lx4746/tests/label_panel.py, another process) against the run
// command's controller (root only): an XY take, a route of another client, a list pick and take,
// the panel lock, the information page, a multi-destination take, a level assignment and last a
// salvo (which ends by locking DST01's video), read back with lxroute STATUS, the lamps and a label.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4747AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4747AgainstTheRunningController, TakesListsLocksAndRunsASalvo) {
  ExpectTheScriptPasses(LX_LABEL_PANEL, lx::demo::kDemoPanel4747, 25, 32);
}

}  // namespace

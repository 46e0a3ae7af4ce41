// The demo's 4754 as a scripted panel (graphic_panel.py, another process) against the run
// command's controller (root only): multi-destination takes to two entries, the panel lock, XY
// operation and a route of another client, read back with lxroute STATUS and the lamps.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4754AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4754AgainstTheRunningController, TakesToTheMultiDestinationEntriesAndSwitchesToXY) {
  ExpectTheScriptPasses(LX_GRAPHIC_PANEL, lx::demo::kDemoPanel4754, 26, 54);
}

}  // namespace

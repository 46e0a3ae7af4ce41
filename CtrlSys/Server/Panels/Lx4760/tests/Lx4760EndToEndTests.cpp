// The demo's 4760 as a scripted mixer panel (mixer_panel.py, another process) against the run
// command's controller (root only): a selection through channel, category and source pages, the
// take read back with lxroute STATUS.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4760AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4760AgainstTheRunningController, ChoosesASourceForAMixerChannel) {
  ExpectTheScriptPasses(LX_MIXER_PANEL, lx::demo::kDemoPanel4760, 11, 11);
}

}  // namespace

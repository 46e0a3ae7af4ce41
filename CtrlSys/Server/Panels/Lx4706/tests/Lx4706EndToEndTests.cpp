// A scripted 4706 against the running controller: it takes, follows another client's route, is
// locked and unlocked, and runs the demo salvo.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4706AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4706AgainstTheRunningController, ThePanelRoutesLocksAndShowsTheRoutes) {
  ExpectTheScriptedPanelPasses(lx::demo::kDemo4706Panel, 18, 68, 19);
}

}  // namespace

// A scripted 4704 against the running controller: it takes, follows another client's route and
// runs the demo salvo.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4704AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4704AgainstTheRunningController, ThePanelRoutesAndShowsTheRoutes) {
  ExpectTheScriptedPanelPasses(lx::demo::kDemo4704Panel, 8, 38);
}

}  // namespace

// The demo's 4749 as a scripted panel (graphic_panel.py, another process) against the run
// command's controller (root only): XY takes from device buttons and the CAM list, a route of
// another client, the panel lock and the DEMO salvo, each read back with lxroute STATUS; and the
// demo's 4749 server with its two scripted 4748 clients: a client group's preset and take, the
// server's TAKE ALL to every group, and the clients' Set-Ups saved and recalled through its menu,
// every panel restarting on the recalled files; and the demo's 4749 in the 4709's behaviour: names
// spelled on either side, a route of another client, the salvo list and the menu.
#include "testutils/OnePressPanelRun.h"

namespace {

using Lx4749AgainstTheRunningController = lx::panel::testing::OnePressPanelRun;

TEST_F(Lx4749AgainstTheRunningController, RoutesListsLocksAndRunsTheSalvo) {
  ExpectTheScriptPasses(LX_GRAPHIC_PANEL, lx::demo::kDemoPanel4749, 23, 28);
}

TEST_F(Lx4749AgainstTheRunningController, InTheBehaviourOf4709SpellsTakesRunsTheSalvoAndWalksTheMenu) {
  ExpectTheScriptPasses(LX_GRAPHIC_PANEL, lx::demo::kDemoMode4709Panel, 23, 28);
}

TEST_F(Lx4749AgainstTheRunningController, TheServerTakesForItsClientsGroups) {
  ExpectTheScriptPasses(LX_GRAPHIC_PANEL, lx::demo::kDemoServer4749, 23, 28);
}

}  // namespace

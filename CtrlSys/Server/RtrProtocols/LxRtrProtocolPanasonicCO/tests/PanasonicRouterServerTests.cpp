// The Panasonic plug-in in the real router server, built from the SQLite demo site with its
// Ethernet router's control point turned into a Panasonic one on the router simulator: the
// router comes online, a take by device reaches the router and comes back to a subscriber, a
// change at the router is followed, and a router that goes away is reported offline.
#include <gtest/gtest.h>

#include "DemoSiteRouterServer.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

TEST(PanasonicInRouterServer, ComesOnlineTakesFollowsAndGoesOfflineWithItsRouter) {
  lx::testing::UseTempInstallRoots();
  lx::testing::RouterSim sim("panasonic", 1, 32);
  lx::rtrprotocol::testing::DemoSiteRouterServer server(LX_VIRTUAL_PLUGIN, LX_PANASONIC_PLUGIN, lxrpPanasonic,
                                                        "E," + sim.TcpAddress());
  ASSERT_TRUE(server.StartAndWaitOnline(2));
  EXPECT_EQ(server.TakeByDevice(6, 2), sLxSuccess);
  EXPECT_TRUE(sim.WaitForLine("take 1 2 6"));
  EXPECT_TRUE(server.WaitForCrosspoint(2, 6));
  sim.Command("set 1 2 9");
  EXPECT_TRUE(server.WaitForCrosspoint(2, 9)) << "a change at the router is followed by the polls";
  sim.Command("mode down");
  EXPECT_TRUE(server.WaitOffline());
}

}  // namespace

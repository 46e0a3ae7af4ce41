// The Quadrel plug-in in the real router server, built from the SQLite demo site with its Ethernet
// router's control point turned into a Quadrel one on the router simulator: the router is woken
// and comes online, a take by device is verified and reaches a subscriber, and a router that
// falls silent is reported offline.
#include <gtest/gtest.h>

#include "DemoSiteRouterServer.h"
#include "QuadrelSimulator.h"

namespace {

TEST(QuadrelInRouterServer, ComesOnlineTakesByDeviceReportsTheChangeAndGoesOfflineWhenSilent) {
  lx::quadrel::testing::QuadrelSimulator sim;
  lx::rtrprotocol::testing::DemoSiteRouterServer server(LX_VIRTUAL_PLUGIN, LX_QUADREL_PLUGIN, 23, sim.InitString());
  lx::quadrel::testing::PrepareQuadrelHost();  // in the site's install root and registry
  ASSERT_TRUE(server.StartAndWaitOnline(2));
  EXPECT_EQ(server.TakeByDevice(6, 2), sLxSuccess);
  EXPECT_TRUE(server.WaitForCrosspoint(2, 6));
  sim.Stop();
  EXPECT_TRUE(server.WaitOffline()) << "no answer to four heart-beat checks";
}

}  // namespace

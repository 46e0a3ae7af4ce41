// The Tessel plug-in in the real router server, built from the SQLite demo site with its Ethernet
// router's control point turned into a Tessel one on the control-system simulator: the router
// comes online, a take by device reaches the control system, the change comes back to a
// subscriber, and a control system that goes away is reported offline.
#include <gtest/gtest.h>

#include "DemoSiteRouterServer.h"
#include "TesselSimulator.h"

namespace {

TEST(TesselInRouterServer, ComesOnlineTakesByDeviceReportsTheChangeAndGoesOfflineWithItsControlSystem) {
  auto sim = std::make_unique<lx::tessel::testing::TesselSimulator>();
  lx::rtrprotocol::testing::DemoSiteRouterServer server(LX_VIRTUAL_PLUGIN, LX_TESSEL_PLUGIN, 15, sim->InitString());
  ASSERT_TRUE(server.StartAndWaitOnline(2));
  EXPECT_TRUE(sim->Received("BK,D")) << "the control system was set up";
  EXPECT_EQ(server.TakeByDevice(6, 2), sLxSuccess);
  // The server's command thread sends the take; the change comes back from the change query.
  EXPECT_TRUE(server.WaitForCrosspoint(2, 6));
  EXPECT_TRUE(sim->Received("TD,DST02,SRC06"));
  sim.reset();
  EXPECT_TRUE(server.WaitOffline()) << "the control system went away";
}

}  // namespace

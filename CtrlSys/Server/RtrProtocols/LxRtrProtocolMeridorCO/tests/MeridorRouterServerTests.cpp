// The Meridor plug-in in the real router server, built from the SQLite demo site with its Ethernet
// router's control point turned into a Meridor one on the router simulator: the router comes
// online, a take by device reaches the router, the status poll brings it back to a subscriber,
// and a router that goes silent is reported offline.
#include <gtest/gtest.h>

#include "DemoSiteRouterServer.h"
#include "SerialPeerProcess.h"

namespace {

TEST(MeridorInRouterServer, ComesOnlineTakesByDeviceReadsItBackAndGoesOfflineWithItsRouter) {
  lx::rtrprotocol::testing::DemoSiteRouterServer server(LX_VIRTUAL_PLUGIN, LX_MERIDOR_PLUGIN, 4, "S,3,9600,N81");
  lx::rtrprotocol::testing::SerialPeerProcess sim(LX_MERIDOR_SIMULATOR, 3);  // COM3 in the site's registry
  ASSERT_TRUE(server.StartAndWaitOnline(2));
  EXPECT_EQ(server.TakeByDevice(6, 2), sLxSuccess);
  EXPECT_TRUE(server.WaitForCrosspoint(2, 6));
  EXPECT_TRUE(sim.WaitForFrames("TIN 2,6,1")) << "output, input, level";
  sim.StopPeer();
  EXPECT_TRUE(server.WaitOffline()) << "the router went silent";
}

}  // namespace

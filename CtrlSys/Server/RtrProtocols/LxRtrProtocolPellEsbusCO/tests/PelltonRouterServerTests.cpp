// The Pellton plug-ins in the real router server, built from the SQLite demo site with its Ethernet
// router's control point turned into a Pellton one (ES-Bus, or the bridge) on the console
// simulator: the router comes online, a take by device reaches the console, its update comes back
// to a subscriber, and a console that goes away is reported offline.
#include <gtest/gtest.h>

#include "DemoSiteRouterServer.h"
#include "SerialPeerProcess.h"

namespace {

class PelltonInRouterServer : public ::testing::TestWithParam<int> {};

TEST_P(PelltonInRouterServer, ComesOnlineTakesByDeviceReportsTheUpdateAndGoesOfflineWithItsConsole) {
  lx::rtrprotocol::testing::DemoSiteRouterServer server(
      LX_VIRTUAL_PLUGIN, GetParam() == 3 ? LX_PELLESBUS_PLUGIN : LX_PELLBRIDGE_PLUGIN, GetParam(), "S,4,9600,N81 !E");
  // COM4 in the site's registry.
  auto sim = std::make_unique<lx::rtrprotocol::testing::SerialPeerProcess>(LX_PELLTON_SIMULATOR, 4,
                                                                            std::vector<std::string>{"--euphonix"});
  ASSERT_TRUE(server.StartAndWaitOnline(2));
  EXPECT_EQ(server.TakeByDevice(6, 2), sLxSuccess);
  EXPECT_TRUE(server.WaitForCrosspoint(2, 6));
  EXPECT_TRUE(sim->WaitForFrames("02074200ff00060002")) << "the take, as the console takes it";
  sim.reset();
  EXPECT_TRUE(server.WaitOffline()) << "the console went away";
}

INSTANTIATE_TEST_SUITE_P(EsBusAndBridge, PelltonInRouterServer, ::testing::Values(3, 14),
                         [](const auto& info) { return info.param == 3 ? std::string("EsBus") : std::string("Bridge"); });

}  // namespace

// The plug-in and the system's own Probel external interface talk to each other: the interface's
// engine (over a router interface in memory, as another controller would run it) is the router
// this plug-in drives over TCP, in SW-P-08, in the general and the extended form.
#include <gtest/gtest.h>

#include <memory>

#include "FakeRouterInterface.h"
#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"
#include "ProbelProtocol.h"

namespace {

TEST(ProBelWithTheExternalInterface, TakesAndReadsBackThroughAnotherControllersInterface) {
  FakeRouterInterface router;
  router.levels = {{1, {1, 16, 1, 16}}, {16, {1, 2000, 1, 2000}}};
  router.appParams = "OFFSET=1";
  router.setupText = "E,127.0.0.1:0 !P8";
  CProbelProtocol engine(nullptr, [] { return true; });
  ASSERT_TRUE(engine.Initialize(router.setupText));
  engine.SetRouterInterface(&router);
  const std::uint16_t port = engine.GetTransport().ListeningPort();
  ASSERT_NE(port, 0);

  RtrProtocolProBel device;
  ASSERT_EQ(device.Initialize(1, "E,127.0.0.1:" + std::to_string(port) + ",!P8,TD=0"), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 3, 5), sLxSuccess) << "answered connected once it was taken";
  ASSERT_EQ(router.Takes().size(), 1u);
  EXPECT_EQ(router.Takes()[0].lPhysLevelID, 1);
  EXPECT_EQ(router.Takes()[0].lSrcPort, 3);
  EXPECT_EQ(router.Takes()[0].lDstPort, 5);
  std::vector<LxOutputXPT> xpts(1, LxOutputXPT{-7, sLxFailed});
  EXPECT_EQ(device.GetOutputXPTs(1, 5, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0], (LxOutputXPT{3, sLxSuccess}));
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 16, 1500, 1200), sLxSuccess) << "level 16 in the extended form";
  ASSERT_EQ(router.Takes().size(), 2u);
  EXPECT_EQ(router.Takes()[1].lPhysLevelID, 16);
  EXPECT_EQ(router.Takes()[1].lDstPort, 1200);
  router.Set([&] { router.takeAnswer = sLxDstLocked; });
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 5), sLxFailedRouterDll) << "the interface refused the take";
  device.CloseCommChannel();
  engine.Stop();
}

}  // namespace

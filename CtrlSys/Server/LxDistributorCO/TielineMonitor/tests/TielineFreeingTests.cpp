// Following the crosspoints: tielines freed when they stop feeding a destination, reservations
// re-created for tielines the routers show in use, and chains of tielines to their depth bound.
#include <gtest/gtest.h>

#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

const Link kT1{1, {1, 30}, {2, 30}};

FakeConfig OneTieline() {
  FakeConfig c;
  AddLevels(c, 2);
  AddLinks(c, {kT1});
  AddPath(c, 11, 1, {kT1});
  return c;
}

TEST(TielineFreeing, ATielineIsFreedWhenItsDestinationIsRoutedAway) {
  struct Case {
    const char* name;
    bool autoFreeSource;
  };
  for (const Case c : {Case{"crosspoints kept", false}, Case{"free source routed to the tieline", true}}) {
    FakeConfig config = OneTieline();
    if (c.autoFreeSource) config.params["AUTO_FREESRC"] = "1";
    Site site(config);
    std::vector<TielinePathRsp> hops;
    ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
    site.Route(1, 1, 30);  // source onto the tieline, then the tieline to the destination
    site.Route(2, 30, 1);
    EXPECT_EQ(site.On(1).size(), 1u) << c.name;
    site.Route(2, 5, 1);  // the destination takes another source
    EXPECT_TRUE(site.On(1).empty()) << c.name;
    EXPECT_EQ(site.monitor.PathSegmentStates(11), (std::vector<std::int32_t>{1, 1})) << c.name;
    // The level's free source (input 28) goes to the tieline's upstream port only with the option.
    EXPECT_EQ(site.router->InputOf(1, 30), c.autoFreeSource ? 28 : 1) << c.name;
  }
}

// A refused free-source take leaves the tieline's source where it was, and says so.
TEST(TielineFreeing, ARefusedFreeSourceTakeIsLogged) {
  FakeConfig config = OneTieline();
  config.params["AUTO_FREESRC"] = "1";
  Site site(config);
  std::vector<TielinePathRsp> hops;
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
  site.Route(1, 1, 30);
  site.Route(2, 30, 1);
  site.router->refusal = sLxDstLocked;
  site.Route(2, 5, 1);
  EXPECT_TRUE(site.On(1).empty());
  EXPECT_EQ(site.router->InputOf(1, 30), 1);
  EXPECT_TRUE(site.log.Contains("Free source 28 not routed to upstream port 30 on phys level 1: status " +
                                std::to_string(sLxDstLocked)));
}

// A downstream router that cannot say what its tieline inputs feed (offline, standby, not loaded)
// tells nothing: the full pass keeps the tieline held and routes no free source onto it.
TEST(TielineFreeing, ATielineIntoARouterThatAnswersAFailureStaysHeld) {
  FakeConfig config = OneTieline();
  config.params["AUTO_FREESRC"] = "1";
  Site site(config);
  std::vector<TielinePathRsp> hops;
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
  site.Route(1, 1, 30);
  site.Route(2, 30, 1);
  ASSERT_EQ(site.On(1).size(), 1u);
  site.router->offlineLevel = 2;
  ASSERT_TRUE(site.monitor.RunCycle(true));
  EXPECT_EQ(site.On(1).size(), 1u);
  EXPECT_EQ(site.router->InputOf(1, 30), 1) << "the live tieline kept its source";
}

TEST(TielineFreeing, ATielineStaysHeldWhileAnyOfItsDownstreamPortsFeedsADestination) {
  FakeConfig config;
  AddLevels(config, 3);
  // One tieline arriving on two levels of the downstream router.
  config.tielines = {{5, "TL5"}};
  config.upstream = {{5, 1, 27, 1}};
  config.downstream = {{5, 2, 27, 1}, {5, 3, 27, 1}};
  Site site(config);
  site.Route(1, 3, 27);
  site.Route(2, 27, 5);
  site.Route(3, 27, 6);
  ASSERT_TRUE(site.monitor.RunCycle(true));  // re-creates the reservations the crosspoints show
  ASSERT_EQ(site.On(5).size(), 2u);
  site.Route(2, 9, 5);  // level 2 no longer fed from the tieline; level 3 still is
  const std::vector<TielineReservation> held = site.On(5);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.back().Destination(), (Port{3, 6}));
  ASSERT_TRUE(site.monitor.RunCycle(true));  // the stale one goes with the next full pass
  ASSERT_EQ(site.On(5).size(), 1u);
  EXPECT_EQ(site.On(5)[0].Destination(), (Port{3, 6}));
  EXPECT_EQ(site.On(5)[0].lUserID, 0);
}

TEST(TielineFreeing, ChainsAreFollowedToTheirDepthBound) {
  struct Case {
    const char* name;
    int tielines;
    bool loop;
    bool firstHeld;
  };
  const Case cases[] = {
      {"one tieline to a destination", 1, false, true},
      {"seventeen tielines: the last one is still examined", 17, false, true},
      {"eighteen tielines: the destination lies past the bound", 18, false, false},
      {"two tielines feeding each other and nothing else", 2, true, false},
  };
  for (const Case& c : cases) {
    Site site(Chain(c.tielines, c.loop));
    RouteChain(*site.router, c.tielines, c.loop);
    ASSERT_TRUE(site.monitor.RunCycle(true)) << c.name;
    EXPECT_EQ(!site.On(1).empty(), c.firstHeld) << c.name;
  }
}

// A tieline that leaves a level on three outputs and comes back on one of its inputs, routed
// onto itself: every walk meets each port once, instead of three ways at each of 16 hops.
TEST(TielineFreeing, ALoopThroughSeveralPortsIsWalkedOnce) {
  FakeConfig config;
  AddLevels(config, 1);
  config.tielines = {{1, "LOOP"}};
  config.upstream = {{1, 1, 20, 1}, {1, 1, 21, 1}, {1, 1, 22, 1}};
  config.downstream = {{1, 1, 23, 1}};
  Site site(config);
  for (int output : {20, 21, 22}) site.router->Route(1, 23, output);
  site.router->Deliver();
  ASSERT_TRUE(site.monitor.RunCycle(true));
  EXPECT_TRUE(site.On(1).empty());                     // it feeds nothing but itself: free
  EXPECT_FALSE(site.router->LogicalSource({1, 23}));  // and carries no source
}

}  // namespace
}  // namespace lx::tieline::test

// The logical source of the inputs where tielines arrive: traced upstream through chains of
// tielines to the configured source, set once, cleared when the feed is lost.
#include <gtest/gtest.h>

#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

TEST(TielineLogicalSource, TheInputsWhereTielinesArriveNameTheSourceAtTheFarEnd) {
  struct Case {
    const char* name;
    int tielines;
    std::vector<int> named;    // tielines whose downstream input names device 3
    std::vector<int> unnamed;  // tielines whose downstream input is left alone
  };
  const Case cases[] = {
      {"one tieline fed by a source", 1, {1}, {}},
      {"two tielines in a chain", 2, {1, 2}, {}},
      {"seventeen tielines: the last lies past the trace bound", 17, {1, 16}, {17}},
  };
  for (const Case& c : cases) {
    Site site(Chain(c.tielines, false));
    RouteChain(*site.router, c.tielines, false);
    ASSERT_TRUE(site.monitor.RunCycle(true)) << c.name;
    for (int t : c.named) {
      const auto set = site.router->LogicalSource({t + 1, 20});
      ASSERT_TRUE(set) << c.name << ", tieline " << t;
      EXPECT_EQ(set->eInputPortStatus, sLxTLSuccess) << c.name;
      EXPECT_EQ(set->oLogicalSrc.lDevID, 3) << c.name;
      EXPECT_EQ(set->oLogicalSrc.lVLID, 1) << c.name;
      EXPECT_EQ(set->oLogicalInput.lPhysLvlID, 1) << c.name;
      EXPECT_EQ(set->oLogicalInput.lPort, 3) << c.name;
    }
    for (int t : c.unnamed) EXPECT_FALSE(site.router->LogicalSource({t + 1, 20})) << c.name << ", tieline " << t;
    // A second pass finds every input named already.
    const std::size_t set = site.router->LogicalSourcesSet();
    ASSERT_TRUE(site.monitor.RunCycle(true)) << c.name;
    EXPECT_EQ(site.router->LogicalSourcesSet(), set) << c.name;
  }
}

TEST(TielineLogicalSource, ALostFeedClearsTheInputUntilTheNextFullPass) {
  Site site(Chain(1, false));
  RouteChain(*site.router, 1, false);
  ASSERT_TRUE(site.monitor.RunCycle(true));
  site.router->Route(1, 3, 20, sLxRouterOffline);
  site.router->Deliver();
  const auto cleared = site.router->LogicalSource({2, 20});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->eInputPortStatus, sLxUnknownPortStatus);
  EXPECT_EQ(cleared->oLogicalSrc.lDevID, 0);
  EXPECT_EQ(site.monitor.FindUpstreamPort({1, 20})->m_lInput, 0);
  site.router->Route(1, 3, 20);  // back online
  ASSERT_TRUE(site.monitor.RunCycle(true));
  EXPECT_EQ(site.router->LogicalSource({2, 20})->oLogicalSrc.lDevID, 3);
}

TEST(TielineLogicalSource, AChainCarryingTheFreeSourceGivesItToTheOutputsItFeeds) {
  Site site(Chain(1, false));
  site.router->Route(1, 30, 20, sLxFreeSrc);  // input 30 has no device
  site.router->Route(2, 20, 7);
  site.router->Deliver();
  ASSERT_TRUE(site.monitor.RunCycle(true));
  const std::vector<LxRtrTakeData2> takes = site.router->Takes();
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0], (LxRtrTakeData2{2, 20, 7, tmLxFreeSrc, {}}));  // output 7, not output 20
}

}  // namespace
}  // namespace lx::tieline::test

// Fan-out takes that keep a group's key tieline on the source device of its members.
#include <gtest/gtest.h>

#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

// T1 (the key, embedded with downstream port 9) and T2 join level 1 to level 2.
FakeConfig KeyedPair() {
  FakeConfig c;
  AddLevels(c, 2);
  // Each link gives the tieline, its upstream level and port, then its downstream level and port:
  // T1 leaves level 1 at output 30 and enters level 2 at input 30.
  const Link t1{1, {1, 30}, {2, 30}}, t2{2, {1, 31}, {2, 31}};
  AddLinks(c, {t1, t2});
  c.groups = {{1, "PAIR"}};
  c.bindings = {{1, 1, 1}, {1, 2, 2}};
  c.embedded = {{1, 9}};
  return c;
}

struct Route {
  std::int32_t level, input, output;
  LxStatus status = sLxSuccess;
};

TEST(TielineDemux, AMemberWithANewSourceDeviceTakesTheKeyTielineWithIt) {
  struct Case {
    const char* name;
    std::vector<std::vector<Route>> earlier;  // each delivered and followed by a cycle of its own
    std::vector<Route> routes;                // delivered together, then one cycle
    std::vector<LxRtrTakeData2> fanOut;
  };
  // Routing input 5 to output 31 puts T2 on device 5. The key T1 follows with input 5 to its
  // upstream port 30, and on level 2 its input 30 goes to the embedded port 9.
  const std::vector<LxRtrTakeData2> keyFollows = {{1, 5, 30, tmLxAutomatic, {}}, {2, 30, 9, tmLxAutomatic, {}}};
  const Case cases[] = {
      {"the key tieline and its embedded port follow device 5", {}, {{1, 5, 31}}, keyFollows},
      {"the key tieline already carries device 5", {{{1, 5, 30}}}, {{1, 5, 31}}, {}},
      {"the key tieline moved in the same pass", {}, {{1, 5, 31}, {1, 6, 30}}, {}},
      {"a router that went offline", {}, {{1, 5, 31, sLxRouterOffline}}, {}},
      {"the key tieline carries a route of its own", {{{1, 3, 30}, {2, 30, 1}}}, {{1, 5, 31}}, {}},
  };
  for (const Case& c : cases) {
    Site site(KeyedPair());
    for (const auto& batch : c.earlier) {
      for (const Route& r : batch) site.router->Route(r.level, r.input, r.output, r.status);
      site.router->Deliver();
      ASSERT_TRUE(site.monitor.RunCycle(true)) << c.name;
    }
    // Takes made during the earlier batches are cut off here, so that only those of the tested
    // cycle are compared.
    const std::size_t before = site.router->TakeCount();
    for (const Route& r : c.routes) site.router->Route(r.level, r.input, r.output, r.status);
    site.router->Deliver();
    // Not a full pass, unlike the cycles after the earlier batches: the takes must come from the
    // delivered reports alone.
    ASSERT_TRUE(site.monitor.RunCycle(false)) << c.name;
    const std::vector<LxRtrTakeData2> takes = site.router->Takes();
    EXPECT_EQ(std::vector<LxRtrTakeData2>(takes.begin() + static_cast<long>(before), takes.end()), c.fanOut) << c.name;
    // One release goes with each take. This list is not cut at the earlier count, so the earlier
    // batches must not have released anything either.
    EXPECT_EQ(site.router->Releases().size(), c.fanOut.size()) << c.name;
  }
}

// Uses the first case of the test above, where both takes are made, and checks their releases in
// order: the key's upstream port, then the embedded port.
TEST(TielineDemux, EveryForcedReleaseIsLoggedWithWhatItOverrides) {
  Site site(KeyedPair());
  site.router->Route(1, 5, 31);
  site.router->Deliver();
  ASSERT_TRUE(site.monitor.RunCycle(false));
  const std::vector<LxRtrLPRSetData> releases = site.router->Releases();
  // Stops the test here on a wrong count, since the next lines index both entries.
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0], (LxRtrLPRSetData{1, 30, lprLxForceRel, ddLxDestination}));
  EXPECT_EQ(releases[1], (LxRtrLPRSetData{2, 9, lprLxForceRel, ddLxDestination}));
  EXPECT_TRUE(site.log.Contains(
      "Fan-out take force-releases destination 30 on level 1 as user 0, overriding a lock of user 9."));
  // Only the start of this line is checked, without saying whether a lock was overridden.
  EXPECT_TRUE(site.log.Contains("Fan-out take force-releases destination 9 on level 2 as user 0"));
}

}  // namespace
}  // namespace lx::tieline::test

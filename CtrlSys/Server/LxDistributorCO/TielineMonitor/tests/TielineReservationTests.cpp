// Path reservation: the hops built from stored paths, the strategies in their order, the undoing
// of a call that cannot be served, and groups with their placeholders.
#include <gtest/gtest.h>

#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

// Levels 1 to 3 on three routers: T1 and T2 join level 1 to level 2, T3 level 2 to level 3.
const Link kT1{1, {1, 30}, {2, 30}};
// T2 runs beside T1 between the same two levels, so a request from level 1 to level 2 still has a
// way when T1 is held by another source.
const Link kT2{2, {1, 31}, {2, 31}};
// T3 leaves level 2 from output 30 and T1 arrives there on input 30: the same number on the two
// sides of one router, not the same port.
const Link kT3{3, {2, 30}, {3, 30}};

// Level 2 is reached by path 11 (cost 1) or 12 (cost 2), level 3 by path 13 alone. Path 13 starts
// on T1, so a source holding T1 shuts other sources out of level 3. No path leads back to level 1,
// which gives the tests a request that must be refused.
FakeConfig ThreeRouters() {
  FakeConfig c;
  AddLevels(c, 3);
  AddLinks(c, {kT1, kT2, kT3});
  AddPath(c, 11, 1, {kT1});
  AddPath(c, 12, 2, {kT2});
  AddPath(c, 13, 1, {kT1, kT3});
  return c;
}

// Keeps the order of the hops, so a comparison checks the route as well as the tielines used.
std::vector<std::int32_t> Tielines(const std::vector<TielinePathRsp>& hops) {
  std::vector<std::int32_t> ids;
  for (const TielinePathRsp& h : hops) ids.push_back(h.lTielineID);
  return ids;
}

TEST(TielineReservation, HopsRunFromTheSourceRouterToTheDestinationRouter) {
  struct Case {
    const char* name;
    Port dst;
    std::vector<TielinePathRsp> hops;
  };
  // A hop reads tieline, upstream port and level, downstream port and level: {3, 30, 2, 30, 3} is
  // T3 from output 30 of level 2 to input 30 of level 3.
  const Case cases[] = {
      {"one tieline", {2, 4}, {{1, 30, 1, 30, 2}}},
      {"two tielines", {3, 4}, {{1, 30, 1, 30, 2}, {3, 30, 2, 30, 3}}},
  };
  for (const Case& c : cases) {
    // Both cases ask for source {1, 5}; on one common site the second would share the T1 hop
    // already held.
    Site site(ThreeRouters());
    std::vector<TielinePathRsp> hops;
    std::vector<GUID> stored;
    EXPECT_EQ(site.monitor.ReserveTielinePaths({Request({1, 5}, c.dst)}, hops, &stored), sLxSuccess) << c.name;
    EXPECT_EQ(hops, c.hops) << c.name;
    // With nothing held beforehand, each hop stores a reservation of its own.
    EXPECT_EQ(stored.size(), c.hops.size()) << c.name;
  }
}

// Requests made one call after the other on one site, each with its status and the tielines of its hops.
struct Step {
  Port src;
  Port dst;
  LxStatus status;
  // Left empty for a refused step, where it is not compared.
  std::vector<std::int32_t> tielines;
};

struct StrategyCase {
  const char* name;
  std::map<std::string, std::string> params;
  std::vector<Step> steps;
  // Counts one reservation per tieline and destination, not per request: two destinations on level
  // 3 behind T1 and T3 give 3, as the T1 hop is shared.
  std::size_t stored;  // reservations held at the end
};

TEST(TielineReservation, StrategiesInTheirOrder) {
  // In the first case source 1 takes path 11, source 2 falls back to path 12 and source 3 finds
  // both held. In the takeover case the destination keeps T1 and only its source changes, so one
  // reservation remains.
  const StrategyCase cases[] = {
      {"a held path is passed over, the next cost taken, then none is left", {},
       {{{1, 1}, {2, 1}, sLxSuccess, {1}}, {{1, 2}, {2, 2}, sLxSuccess, {2}}, {{1, 3}, {2, 3}, sLxNoTielineAvailable, {}}},
       2},
      {"a second destination of the same source shares its path", {},
       {{{1, 1}, {2, 1}, sLxSuccess, {1}}, {{1, 1}, {2, 2}, sLxSuccess, {1}}},
       2},
      {"a shared two-tieline path stores only the new last hop", {},
       {{{1, 1}, {3, 1}, sLxSuccess, {1, 3}}, {{1, 1}, {3, 2}, sLxSuccess, {1, 3}}},
       3},
      {"a new source takes over the destination's tieline", {},
       {{{1, 1}, {2, 1}, sLxSuccess, {1}}, {{1, 2}, {2, 1}, sLxSuccess, {1}}},
       1},
      {"clean switching on the destination level keeps the old source and path", {{"CLEAN_SWITCH_ON_PHYSLVLS", "2"}},
       {{{1, 1}, {2, 1}, sLxSuccess, {1}}, {{1, 2}, {2, 1}, sLxSuccess, {2}}},
       2},
      {"no stored path to the level", {}, {{{1, 1}, {3, 9}, sLxSuccess, {1, 3}}, {{2, 1}, {1, 1}, sLxNoTielineAvailable, {}}},
       2},
  };
  for (const StrategyCase& c : cases) {
    FakeConfig config = ThreeRouters();
    // Set before the site is built: Site initialises the monitor from its own copy, which later
    // changes to this one would not reach.
    config.params = c.params;
    Site site(config);
    for (const Step& step : c.steps) {
      std::vector<TielinePathRsp> hops;
      EXPECT_EQ(site.monitor.ReserveTielinePaths({Request(step.src, step.dst)}, hops), step.status) << c.name;
      if (step.status == sLxSuccess) {
        EXPECT_EQ(Tielines(hops), step.tielines) << c.name;
      }
    }
    EXPECT_EQ(site.monitor.Reservations().size(), c.stored) << c.name;
  }
}

TEST(TielineReservation, OnlyCostsFromOneToTenAreChosen) {
  struct Case {
    std::int32_t cost;
    bool chosen;
  };
  // The values sit on both edges of the range. There is a single path over a single tieline, so
  // only its cost can cause the refusal.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{10, true}, Case{11, false}, Case{-1, false}}) {
    FakeConfig config;
    AddLevels(config, 2);
    AddLinks(config, {kT1});
    AddPath(config, 11, c.cost, {kT1});
    Site site(config);
    std::vector<TielinePathRsp> hops;
    EXPECT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops),
              c.chosen ? sLxSuccess : sLxNoTielineAvailable)
        << "cost " << c.cost;
  }
}

// T1 and T2 form a group bound to virtual level 1 (the level of every source on physical level 1).
FakeConfig GroupedPair() {
  FakeConfig c = ThreeRouters();
  c.groups = {{1, "PAIR"}};
  c.bindings = {{1, 1, 1}, {1, 2, 1}};
  return c;
}

TEST(TielineReservation, AFailingCallLeavesTheStoreAsItFoundIt) {
  struct Case {
    const char* name;
    FakeConfig config;
    std::vector<TielinePathRequest> earlier;  // served by an earlier call
    std::vector<TielinePathRequest> failing;
  };
  FakeConfig grouped = GroupedPair();
  grouped.params["STATUS_PLACE_HOLDERS"] = "1";  // placeholders compared too
  // Each failing list begins with a request that can be served, so there is something to undo. In
  // the first, source 1 takes T1 and T3, then source 2 needs T1 for level 3 and fails. In the
  // second, source 2 takes T1 over and source 3 cannot reach level 3. In the third, T2's
  // placeholder is converted before the request towards level 1 finds no path.
  const Case cases[] = {
      {"the first request's tielines are released", ThreeRouters(), {},
       {Request({1, 1}, {3, 1}), Request({1, 2}, {3, 9}), Request({1, 3}, {2, 3})}},
      {"a destination taken over by the call goes back to its source", ThreeRouters(), {Request({1, 1}, {2, 1})},
       {Request({1, 2}, {2, 1}), Request({1, 3}, {3, 1}), Request({2, 5}, {1, 5})}},
      {"a converted placeholder comes back and the group's other use stays", grouped, {Request({1, 1}, {2, 1})},
       {Request({1, 5}, {2, 5}), Request({2, 5}, {1, 5})}},
  };
  for (const Case& c : cases) {
    Site site(c.config);
    std::vector<TielinePathRsp> hops;
    // The first case passes an empty list here, which must count as success.
    ASSERT_EQ(site.monitor.ReserveTielinePaths(c.earlier, hops), sLxSuccess) << c.name;
    std::vector<TielineReservation> before = site.monitor.Reservations();
    const std::vector<std::int32_t> oneBefore = site.monitor.PathSegmentStates(11);
    // Path 13 adds T3 to the T1 of path 11, so a T3 left marked as held would show here.
    const std::vector<std::int32_t> twoBefore = site.monitor.PathSegmentStates(13);
    hops.clear();
    EXPECT_EQ(site.monitor.ReserveTielinePaths(c.failing, hops), sLxNoTielineAvailable) << c.name;
    std::vector<TielineReservation> after = site.monitor.Reservations();
    ASSERT_EQ(after.size(), before.size()) << c.name;
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(after[i].SameHop(before[i])) << c.name;
      // Equal IDs at equal positions: the old reservation itself must return, not a new one for
      // the same hop.
      EXPECT_EQ(after[i].oID, before[i].oID) << c.name;
    }
    EXPECT_EQ(site.monitor.PathSegmentStates(11), oneBefore) << c.name;
    EXPECT_EQ(site.monitor.PathSegmentStates(13), twoBefore) << c.name;
  }
}

TEST(TielineReservation, AGroupedTielineHoldsItsPartnerForTheNextLevelOfTheSource) {
  Site site(GroupedPair());
  std::vector<TielinePathRsp> hops;
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
  site.config.params["STATUS_PLACE_HOLDERS"] = "1";
  // The reload makes the monitor read the changed parameter while the reservations stay, so the
  // placeholder made by the call above can be listed.
  site.monitor.Initialize(site.router.Get(), site.config, true);
  const std::vector<TielineReservation> held = site.On(2);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0].bAutoGenerated);
  // Pseudo ports lie past the 32 ports of each level, one pair per member in ID order.
  EXPECT_EQ(held[0].Source(), (Port{1, 34}));
  EXPECT_EQ(held[0].Destination(), (Port{2, 34}));
  // Only the end points are pseudo ports; the upstream port is T2's real output.
  EXPECT_EQ(held[0].lUpPort, 31);

  hops.clear();
  // T1 is held by source 1, so source 2 gets T2 although a placeholder holds it.
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 2}, {2, 2})}, hops), sLxSuccess);
  EXPECT_EQ(Tielines(hops), (std::vector<std::int32_t>{2}));
  const std::vector<TielineReservation> converted = site.On(2);
  // Still one reservation on T2: the real one replaces the placeholder and does not join it.
  ASSERT_EQ(converted.size(), 1u);
  EXPECT_FALSE(converted[0].bAutoGenerated);
  EXPECT_EQ(converted[0].lPathID, 12);  // found from the tieline, the placeholder had none
  EXPECT_EQ(converted[0].Destination(), (Port{2, 2}));
}

}  // namespace
}  // namespace lx::tieline::test

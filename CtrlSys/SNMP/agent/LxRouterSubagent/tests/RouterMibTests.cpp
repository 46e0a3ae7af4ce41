// The router MIB's rows and notifications from the frames' picture and events.
#include <gtest/gtest.h>

#include "LxRouterSubagent/RouterMib.h"

namespace lx::snmp::router {
namespace {

// Each OID below is this root plus a suffix. For rows the suffix runs 1, table, 1, column, then
// the index: {1, 5, 1, 3, 1, 2, 1} is table 5, column 3, for router 1, frame 2, fan 1.
const Oid P = kRouterSubagentOid;

TEST(RouterMibRows, TablesAreIndexedByPositionWithinTheParent) {
  RouterSnapshot snapshot;
  // The same nameless frame goes in twice, so only its position can tell the two rows apart; the
  // empty names also bring out the fallback texts "Unnamed" and "Unspecified".
  FrameView frame{"", "LX2075", 1, 1, {{"Fan 1", 1, 1, "Present", 1}}, {{"Primary Control Card", 1, {{"A", 1, 0, "Active", 1}}}}};
  snapshot.routers.push_back({"", {frame, frame}});
  snapshot.routers.push_back({"Studio B", {}});
  const MibRows rows = BuildRouterRows(snapshot);
  EXPECT_EQ(rows.at(Append(P, {1, 3, 1, 2, 1})).text, "Unnamed");
  EXPECT_EQ(rows.at(Append(P, {1, 3, 1, 2, 2})).text, "Studio B");
  EXPECT_EQ(rows.at(Append(P, {1, 4, 1, 2, 1, 2})).text, "Unspecified");
  EXPECT_EQ(rows.at(Append(P, {1, 4, 1, 4, 1, 2})), MibValue::Gauge(1));
  EXPECT_EQ(rows.at(Append(P, {1, 5, 1, 3, 1, 2, 1})).text, "Present");
  EXPECT_EQ(rows.at(Append(P, {1, 7, 1, 2, 1, 1, 1})).text, "Primary Control Card");
  EXPECT_EQ(rows.at(Append(P, {1, 8, 1, 4, 1, 1, 1, 1})), MibValue::Integer(1));
  // The map is probed with count here because at() would throw for a row that must not exist.
  EXPECT_FALSE(rows.count(Append(P, {1, 4, 1, 2, 2, 1})));  // Studio B has no frames
}

TEST(RouterMibNotifications, ThresholdPicksTheNotification) {
  struct Case {
    HealthEvent::Kind kind;
    std::int32_t health;
    Thresholds thresholds;
    std::uint32_t sent;  // 0: none
  };
  // The four thresholds stand in the order frame, frame attribute, module, module attribute, as
  // the cases that change one of them show.
  const Thresholds defaults{2, 2, 2, 2};
  // Each kind owns three consecutive notifications, for health 1, 2 and 5: frames use 1 to 3,
  // frame attributes 4 to 6, modules 7 to 9, module attributes 10 to 12. A module at health 5 with
  // threshold 5 therefore sends 9, while at health 2 it stays below and sends none. Health 3 sends
  // none even at threshold 1.
  const Case cases[] = {
      {HealthEvent::Kind::kFrame, 1, defaults, 0},          {HealthEvent::Kind::kFrame, 2, defaults, 2},
      {HealthEvent::Kind::kFrame, 5, defaults, 3},          {HealthEvent::Kind::kFrameAttribute, 1, {2, 1, 2, 2}, 4},
      {HealthEvent::Kind::kModule, 2, {2, 2, 5, 2}, 0},     {HealthEvent::Kind::kModule, 5, {2, 2, 5, 2}, 9},
      {HealthEvent::Kind::kModuleAttribute, 5, {2, 2, 2, 6}, 0}, {HealthEvent::Kind::kModuleAttribute, 2, defaults, 11},
      {HealthEvent::Kind::kFrame, 3, {1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    RoutedEvent event{{c.kind, 0, 1, "Primary Connection State", "Connected", c.health, 1}, 0, 1, "Studio A", "Frame 2", "LX2075"};
    const auto notification = RouterNotification(event, c.thresholds);
    if (c.sent == 0) {
      EXPECT_FALSE(notification) << static_cast<int>(c.kind) << "/" << c.health;
    } else {
      // Ends the test before an empty optional would be dereferenced.
      ASSERT_TRUE(notification);
      EXPECT_EQ(notification->trap, Append(P, {2, 0, c.sent}));
    }
  }
}

TEST(RouterMibNotifications, ModuleAttributeBindingsNameTheRow) {
  // Events count positions from 0 and rows from 1: router 1, frame 0, module 0 and attribute 1
  // here become the index 2, 1, 1, 2 in the binding checked below.
  RoutedEvent event{{HealthEvent::Kind::kModuleAttribute, 0, 1, "Primary Connection State", "Not Connected", 5, 0},
                    1, 0, "Studio B", "Frame 1", "LX3108"};
  const auto notification = RouterNotification(event, {2, 2, 2, 2});
  ASSERT_TRUE(notification);
  const auto& b = notification->bindings;
  // The size must hold before the bindings are read by position.
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0].first, Append(P, {1, 3, 1, 2, 2}));
  EXPECT_EQ(b[0].second.text, "Studio B");
  EXPECT_EQ(b[2].second.text, "LX3108");
  EXPECT_EQ(b[3].first, Append(P, {1, 8, 1, 2, 2, 1, 1, 2}));
  EXPECT_EQ(b[4].second.text, "Not Connected");
  EXPECT_EQ(b[5].second, MibValue::Integer(5));
}

}  // namespace
}  // namespace lx::snmp::router

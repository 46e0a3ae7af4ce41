/*
 * Checks the fault-type table and the datastore that holds a controller's posted faults, its role
 * and its health. Faults go in as pairs of type name and description, and the tests read them back
 * as a list or as the major, minor and manual-override verdicts. Each test builds its own
 * datastore, so no state carries over. The second constructor argument lists router IDs whose
 * offline faults do not count as major.
 */
#include "Utilities/CtrlState/ControllerStateDatastore.h"

#include <gtest/gtest.h>

namespace {

// The ID exists only as digits at the end of the description, and the health check has to recover
// it from that text.
LxControllerFault Router(int id) { return {"Router Offline", "Router is offline, router ID: " + std::to_string(id)}; }
LxControllerFault Panel(int id) { return {"Dropped Panel", "Lost Connection to Control Panel ID: " + std::to_string(id)}; }

// Index 0 doubles as the answer for names not in the table, and matching is case-sensitive:
// "Dropped panel" gives 0. Index 8 is the last with a name.
TEST(ControllerFaultTest, TypeTableLookups) {
  EXPECT_EQ(GetFaultTypeName(0), "Unknown Fault");
  EXPECT_EQ(GetFaultTypeName(8), "Lost Serial COMM");
  EXPECT_FALSE(GetFaultTypeName(9));
  EXPECT_EQ(GetFaultTypeIndex("Lost Contact With Peer"), 7);
  EXPECT_EQ(GetFaultTypeIndex("Dropped panel"), 0);
  EXPECT_EQ(GetFaultTypeIndex(""), 0);
}

TEST(ControllerStateDatastoreTest, FaultSetKeepsOneEntryPerFaultInOrder) {
  LxControllerStateDatastore ds(nullptr, "");
  ds.AddControllerFault(Router(2));
  ds.AddControllerFault(Panel(1));
  ds.AddControllerFault(Router(2));
  ds.AddControllerFault({"Router Offline", "Router is offline, router ID: 10"});
  ds.ClearControllerFault(Panel(9));
  // Starts with an unrelated entry to show that the copy replaces the vector's contents instead of
  // appending.
  std::vector<LxControllerFault> faults{Panel(7)};
  ds.CopyControllerFaults(faults);
  // Order is by text, not by number: "Dropped Panel" sorts before "Router Offline", and "ID: 10"
  // before "ID: 2" because '1' < '2'. Clearing the absent panel 9 changed nothing.
  EXPECT_EQ(faults, (std::vector<LxControllerFault>{Panel(1), Router(10), Router(2)}));

  ds.ClearRouterControllerFaults();
  ds.CopyControllerFaults(faults);
  EXPECT_EQ(faults, (std::vector<LxControllerFault>{Panel(1)}));
  ds.AddControllerFault({"Manual Override", "x"});
  ds.AddControllerFault({"Lost Contact With Peer", "y"});
  ds.ClearRuntimeControllerFaults();
  ds.CopyControllerFaults(faults);
  // The runtime clear takes the dropped panel and the override but leaves the lost peer.
  EXPECT_EQ(faults, (std::vector<LxControllerFault>{{"Lost Contact With Peer", "y"}}));
  ds.ClearAllControllerFaults();
  EXPECT_FALSE(ds.CheckPostedFaultsForMinorFault());
}

TEST(ControllerStateDatastoreTest, HealthCheckByFaultType) {
  struct Case {
    const char* what;
    std::vector<LxControllerFault> faults;
    // Panels become major only when their number exceeds this limit, so with 0 the first one
    // counts.
    std::uint32_t droppedPanelLimit;
    // 0 keeps offline routers from counting as major at all.
    std::uint32_t routerOffline;
    bool major;
    bool manualOverride;
  };
  const Case cases[] = {
      {"nothing posted", {}, 2, 2, false, false},
      {"peer lost only", {{"Lost Contact With Peer", "Cannot reach peer controller."}}, 2, 2, false, false},
      {"unknown type name", {{"Dropped panel", "lower-case p"}}, 2, 2, true, false},
      {"each plain major type", {{"Software Stopped", ""}}, 2, 2, true, false},
      {"resource", {{"Resource Constraint", ""}}, 2, 2, true, false},
      {"network", {{"Network Failure", ""}}, 2, 2, true, false},
      {"serial", {{"Lost Serial COMM", ""}}, 2, 2, true, false},
      {"two panels under limit 2", {Panel(1), Panel(2)}, 2, 2, false, false},
      {"third panel over limit 2", {Panel(1), Panel(2), Panel(3)}, 2, 2, true, false},
      {"first panel over limit 0", {Panel(1)}, 0, 2, true, false},
      {"ignored router", {Router(12)}, 2, 2, false, false},
      {"router 13", {Router(13)}, 2, 2, true, false},
      {"router 13 with RouterOffline 0", {Router(13)}, 2, 0, false, false},
      {"router 0", {Router(0)}, 2, 2, false, false},
      {"router without digits", {{"Router Offline", "no number"}}, 2, 2, false, false},
      {"digits spread out read as one id", {{"Router Offline", "r4x0"}}, 2, 2, false, false},
      {"manual override", {{"Manual Override", "Force Controller 1 not active."}}, 2, 2, false, true},
  };
  for (const auto& c : cases) {
    // Routers 12 and 40 are ignored; the empty and non-numeric entries must do no harm. "r4x0"
    // reads as 40 and so is ignored too.
    LxControllerStateDatastore ds(nullptr, "12,40,,x");
    ds.SetDroppedPanelLimit(c.droppedPanelLimit);
    ds.SetRouterOffline(c.routerOffline);
    for (const auto& f : c.faults) ds.AddControllerFault(f);
    EXPECT_EQ(ds.CheckPostedFaultsForMajorFault(), c.major) << c.what;
    EXPECT_EQ(ds.IsManualOverride(), c.manualOverride) << c.what;
    // Anything posted counts here, even an ignored router or an override.
    EXPECT_EQ(ds.CheckPostedFaultsForMinorFault(), !c.faults.empty()) << c.what;
  }
}

TEST(ControllerStateDatastoreTest, ManualOverrideFlagFollowsTheFault) {
  LxControllerStateDatastore ds(nullptr, "");
  ds.AddControllerFault({"Manual Override", "Force Controller 1 not active."});
  ds.CheckPostedFaultsForMajorFault();
  EXPECT_TRUE(ds.IsManualOverride());
  ds.ClearManualOverrideFaults();
  // No health check runs in between: clearing the faults must itself drop the flag.
  EXPECT_FALSE(ds.IsManualOverride());
  EXPECT_FALSE(ds.CheckPostedFaultsForMinorFault());
}

TEST(ControllerStateDatastoreTest, RoleFollowsOnSixteenthConsecutiveRequestHealthAtOnce) {
  LxControllerStateDatastore ds(nullptr, "");
  for (int i = 0; i < 15; ++i) ds.SetControllerActive(true);
  ds.SetControllerActive(false);  // one agreeing call restarts the count
  // Without the restart, the first of these would already be the sixteenth request and flip the
  // role.
  for (int i = 0; i < 15; ++i) ds.SetControllerActive(true);
  EXPECT_FALSE(ds.IsControllerActive());
  ds.SetControllerActive(true);
  EXPECT_TRUE(ds.IsControllerActive());
  // Just after a change, going back takes as many requests again.
  for (int i = 0; i < 15; ++i) ds.SetControllerActive(false);
  EXPECT_TRUE(ds.IsControllerActive());
  ds.SetControllerActive(false);
  EXPECT_FALSE(ds.IsControllerActive());

  // Unlike the role, a single call is enough.
  ds.SetControllerHealthy(true);
  EXPECT_TRUE(ds.IsControllerHealthy());
}

}  // namespace

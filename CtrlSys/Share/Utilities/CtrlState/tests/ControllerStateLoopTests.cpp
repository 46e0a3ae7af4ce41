#include "Utilities/CtrlState/ControllerStateLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/CtrlState/testutils/FakeControllerHost.h"

namespace lx {
namespace {

using testing::FakeControllerHost;
using testing::FakePartnerConnector;

bool HasFault(LxControllerStateDatastore& ds, const std::string& type, const std::string& description) {
  std::vector<LxControllerFault> faults;
  ds.CopyControllerFaults(faults);
  for (const auto& f : faults) {
    if (f.GetTypeName() == type && f.GetDescription() == description) return true;
  }
  return false;
}

// A connector that answers with another in-process datastore's published flags.
class DatastorePeer : public FakePartnerConnector {
 public:
  explicit DatastorePeer(LxControllerStateDatastore& partner) : m_partner(partner) {}
  bool QueryStatus(const std::string&, bool& outActive, bool& outHealthy) override {
    outActive = answers && m_partner.IsControllerActive();
    outHealthy = answers && m_partner.IsControllerHealthy();
    return answers;
  }

 private:
  LxControllerStateDatastore& m_partner;
};

struct Controller {
  explicit Controller(std::uint32_t number, std::uint32_t partner) {
    host.dwords = {{"ControllerNumber", number}, {"PartnerControllerNumber", partner}, {"StatusMonitorTime", 150}};
    host.strings["Controller" + std::to_string(partner) + "IP"] = "10.0.0." + std::to_string(partner);
  }
  FakeControllerHost host;
  LxControllerStateDatastore datastore{nullptr, ""};
  std::unique_ptr<ControllerStateLoop> loop;
  void Start(LxControllerStateClientConnector& peer) {
    loop = std::make_unique<ControllerStateLoop>(datastore, host, peer, nullptr);
    loop->Start();
  }
};

// A controller without partner (or with the given host settings) and its loop.
struct Single {
  FakeControllerHost host;
  LxControllerStateDatastore ds{nullptr, ""};
  FakePartnerConnector udp;
  std::unique_ptr<ControllerStateLoop> loop;
  ControllerStateLoop& Start() {
    loop = std::make_unique<ControllerStateLoop>(ds, host, udp, nullptr);
    loop->Start();
    return *loop;
  }
};

// Controllers 1 and 2, each asking the other's datastore.
struct Pair {
  Controller one{1, 2};
  Controller two{2, 1};
  DatastorePeer toTwo{two.datastore};
  DatastorePeer toOne{one.datastore};
  Pair() {
    one.Start(toTwo);
    two.Start(toOne);
  }
};

// Runs both loops a cycle at a time; returns the cycle (1-based) after which pred first holds.
template <typename Pred>
int CyclesUntil(Controller& a, Controller& b, int limit, Pred pred) {
  for (int cycle = 1; cycle <= limit; ++cycle) {
    a.loop->Cycle();
    b.loop->Cycle();
    if (pred()) return cycle;
  }
  return -1;
}

TEST(ControllerStateLoopTest, PeriodIsClampedAndGivesCyclesPerTenSeconds) {
  struct Case {
    std::optional<std::uint32_t> configured;
    long period;
    std::uint32_t cycles;
  };
  for (const Case& c : {Case{std::nullopt, 50, 200}, Case{3000, 2000, 5}, Case{150, 150, 66}, Case{49, 50, 200}}) {
    Single s;
    if (c.configured) s.host.dwords["StatusMonitorTime"] = *c.configured;
    const ControllerStateLoop& loop = s.Start();
    EXPECT_EQ(loop.Period().count(), c.period);
    EXPECT_EQ(loop.CyclesPerTenSeconds(), c.cycles);
  }
}

TEST(ControllerStateLoopTest, DecisionTableAndBothDownCounter) {
  struct Case {
    bool wasActive, healthy, partnerActive, partnerHealthy, preferred;
    bool candidate;
    std::uint32_t countBefore, countAfter;
  };
  const Case cases[] = {
      {true, true, true, true, false, false, 3, 0},    // both active and healthy: preferred wins
      {true, true, true, true, true, true, 3, 0},
      {true, true, false, false, false, true, 3, 3},   // counter unchanged
      {true, false, true, true, true, false, 3, 0},    // unhealthy active yields to a healthy partner
      {true, false, true, false, false, false, 3, 0},
      {true, false, false, false, false, true, 2, 2},
      {false, true, true, false, false, true, 3, 0},
      {false, true, false, true, false, false, 3, 0},
      {false, true, false, true, true, true, 3, 0},
      {false, false, true, false, true, false, 3, 0},
      {false, false, false, false, true, true, 0, 1},  // both down: the preferred goes at once
      {false, false, false, false, false, false, 4, 5},
      {false, false, false, false, false, true, 5, 6},  // the other once the counter exceeds 5
  };
  for (const auto& c : cases) {
    std::uint32_t count = c.countBefore;
    EXPECT_EQ(DecideCandidateRole(c.wasActive, c.healthy, c.partnerActive, c.partnerHealthy, c.preferred, count),
              c.candidate)
        << c.wasActive << c.healthy << c.partnerActive << c.partnerHealthy << c.preferred;
    EXPECT_EQ(count, c.countAfter);
  }
}

TEST(ControllerStateLoopTest, SingleControllerTurnsHealthyAtOnceAndActiveInSixteenthCycle) {
  Single s;
  s.host.masterRunning = false;  // its master starts after the service
  ControllerStateLoop& loop = s.Start();
  LxControllerStateDatastore& ds = s.ds;
  FakePartnerConnector& udp = s.udp;
  EXPECT_TRUE(HasFault(ds, "Software Stopped", "Control system software is stopped."));
  EXPECT_FALSE(ds.IsControllerActive());
  s.host.masterRunning = true;
  loop.Cycle();
  EXPECT_TRUE(ds.IsControllerHealthy());
  for (int cycle = 2; cycle <= 15; ++cycle) loop.Cycle();
  EXPECT_FALSE(ds.IsControllerActive());
  loop.Cycle();
  EXPECT_TRUE(ds.IsControllerActive());
  EXPECT_EQ(udp.queries, 0);
  EXPECT_FALSE(HasFault(ds, "Lost Contact With Peer", "Cannot reach peer controller."));
}

TEST(ControllerStateLoopTest, ASingleControllersRoleOutlastsARestartOfItsAgentOrMaster) {
  Single s;
  s.host.dwords["StatusMonitorTime"] = 150;
  ControllerStateLoop& loop = s.Start();
  // The service starts again with its agent while the master runs: active at once.
  EXPECT_TRUE(s.ds.IsControllerActive());
  for (std::uint32_t cycle = 0; cycle < loop.CyclesPerTenSeconds(); ++cycle) loop.Cycle();

  // The master is killed and started again by its supervisor within ten seconds.
  s.host.masterRunning = false;
  for (std::uint32_t cycle = 0; cycle < loop.CyclesPerTenSeconds(); ++cycle) {
    loop.Cycle();
    ASSERT_TRUE(s.ds.IsControllerActive()) << "cycle " << cycle;
  }
  EXPECT_FALSE(HasFault(s.ds, "Software Stopped", "Control system software is stopped."));
  s.host.masterRunning = true;
  loop.Cycle();

  // A master that stays away is stopped: the controller goes standby as before.
  s.host.masterRunning = false;
  int standbyAfter = 0;
  for (int cycle = 1; cycle <= 200 && standbyAfter == 0; ++cycle) {
    loop.Cycle();
    if (!s.ds.IsControllerActive()) standbyAfter = cycle;
  }
  EXPECT_EQ(standbyAfter, static_cast<int>(loop.CyclesPerTenSeconds()) + 16);
  EXPECT_TRUE(HasFault(s.ds, "Software Stopped", "Control system software is stopped."));
}

// A service started again with its agent waits before its first cycle; a master killed in that
// wait, seen running at the start, is held as one seen in a cycle.
TEST(ControllerStateLoopTest, AMasterThatEndsBeforeTheServicesFirstCycleIsHeldToo) {
  Single s;
  ControllerStateLoop& loop = s.Start();
  ASSERT_TRUE(s.ds.IsControllerActive());
  s.host.masterRunning = false;
  for (std::uint32_t cycle = 0; cycle < loop.CyclesPerTenSeconds(); ++cycle) {
    loop.Cycle();
    ASSERT_TRUE(s.ds.IsControllerActive()) << "cycle " << cycle;
  }
  s.host.masterRunning = true;
  loop.Cycle();
  EXPECT_TRUE(s.ds.IsControllerActive());
  EXPECT_FALSE(HasFault(s.ds, "Software Stopped", "Control system software is stopped."));
}

TEST(ControllerStateLoopTest, TwoControllersConvergeOnThePreferredOne) {
  for (const bool startBothActive : {false, true}) {
    Pair pair;
    Controller& one = pair.one;
    Controller& two = pair.two;
    if (startBothActive) {
      for (auto* ds : {&one.datastore, &two.datastore}) {
        for (int i = 0; i < 17; ++i) ds->SetControllerActive(true);  // flip, then one agreeing call
      }
    }
    const int cycles = CyclesUntil(one, two, 40, [&] {
      return one.datastore.IsControllerActive() && !two.datastore.IsControllerActive();
    });
    EXPECT_EQ(cycles, 16) << "startBothActive=" << startBothActive;
    CyclesUntil(one, two, 20, [] { return false; });
    EXPECT_TRUE(one.datastore.IsControllerActive());
    EXPECT_FALSE(two.datastore.IsControllerActive());
  }
}

TEST(ControllerStateLoopTest, MasterStopOnActiveMovesTheRole) {
  Pair pair;
  Controller& one = pair.one;
  Controller& two = pair.two;
  ASSERT_EQ(CyclesUntil(one, two, 40, [&] { return one.datastore.IsControllerActive(); }), 16);
  CyclesUntil(one, two, 70, [] { return false; });  // let the start countdown run out

  one.host.masterRunning = false;
  int oneStandby = 0;
  int twoActive = 0;
  CyclesUntil(one, two, 60, [&, cycle = 0]() mutable {
    ++cycle;
    if (!oneStandby && !one.datastore.IsControllerActive()) oneStandby = cycle;
    if (!twoActive && two.datastore.IsControllerActive()) twoActive = cycle;
    return oneStandby && twoActive;
  });
  EXPECT_FALSE(one.datastore.IsControllerHealthy());
  EXPECT_EQ(oneStandby, 16);
  // The partner counts the unhealthy active one as healthy for two cycles before asking.
  EXPECT_EQ(twoActive, 18);
  EXPECT_EQ(one.host.savedRole, false) << "the role kept for a restart follows each change";
  EXPECT_EQ(two.host.savedRole, true);
}

// The service started again with its agent while the master serves on: its saved active role is
// kept from the start (active and healthy, nothing counted down that would hand the role to the
// preferred controller) only when the partner answers and is not active.
TEST(ControllerStateLoopTest, AServiceStartedAgainKeepsItsSavedRoleOnlyWhileThePartnerIsNotActive) {
  struct Case {
    const char* what;
    std::optional<bool> saved;
    bool masterRunning;
    bool partnerAnswers;
    bool partnerActive;
    bool kept;
  };
  const Case cases[] = {
      {"saved active, partner standby", true, true, true, false, true},
      {"saved active, the partner took over meanwhile", true, true, true, true, false},
      {"saved active, partner silent (its agent may be starting too)", true, true, false, false, false},
      {"saved standby", false, true, true, false, false},
      {"nothing saved", std::nullopt, true, true, false, false},
      {"saved active, master not running", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Controller two(2, 1);  // not the preferred one
    two.host.savedRole = c.saved;
    two.host.masterRunning = c.masterRunning;
    FakePartnerConnector partner;
    partner.answers = c.partnerAnswers;
    partner.active = c.partnerActive;
    two.Start(partner);
    EXPECT_EQ(two.datastore.IsControllerActive(), c.kept);
    EXPECT_EQ(two.datastore.IsControllerHealthy(), c.kept);
    EXPECT_EQ(HasFault(two.datastore, "Software Stopped", "Control system software is stopped."), !c.kept);
    EXPECT_EQ(two.host.savedRole, c.kept);
    if (!c.kept) continue;
    for (int cycle = 0; cycle < 80; ++cycle) {
      two.loop->Cycle();
      ASSERT_TRUE(two.datastore.IsControllerActive()) << "cycle " << cycle;
    }
  }
}

// The partner takes over while the controller that is leaving is still active (its cycles ran
// slower), then the leaving one turns healthy again: it goes on leaving, and the one that took
// over keeps the role, never both for longer than the role change takes.
TEST(ControllerStateLoopTest, ATakeOverIsNotUndoneWhenTheLeavingControllerRecovers) {
  struct Case {
    const char* what;
    std::function<void(Controller&, bool)> makeHealthy;
  };
  const LxControllerFault fault("Unknown Fault", "posted by the test");
  const Case cases[] = {
      {"its master service restarts", [](Controller& c, bool healthy) { c.host.masterRunning = healthy; }},
      {"its fault is cleared", [&](Controller& c, bool healthy) {
         if (healthy) {
           c.datastore.ClearControllerFault(fault);
         } else {
           c.datastore.AddControllerFault(fault);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    Controller& one = pair.one;
    Controller& two = pair.two;
    ASSERT_EQ(CyclesUntil(one, two, 40, [&] { return one.datastore.IsControllerActive(); }), 16);
    CyclesUntil(one, two, 70, [] { return false; });  // the start countdowns run out

    c.makeHealthy(one, false);
    for (int cycle = 0; cycle < 40 && !two.datastore.IsControllerActive(); ++cycle) {
      one.loop->Cycle();
      two.loop->Cycle();
      two.loop->Cycle();
    }
    ASSERT_TRUE(two.datastore.IsControllerActive());
    ASSERT_TRUE(one.datastore.IsControllerActive()) << "the fixture needs both active for a while";

    c.makeHealthy(one, true);
    int twoLeft = 0;
    int bothActive = 0;
    CyclesUntil(one, two, 100, [&] {
      twoLeft += !two.datastore.IsControllerActive();
      bothActive += one.datastore.IsControllerActive() && two.datastore.IsControllerActive();
      return false;
    });
    EXPECT_EQ(twoLeft, 0) << "the controller that took over went back to standby";
    EXPECT_FALSE(one.datastore.IsControllerActive());
    EXPECT_LE(bothActive, 16);
  }
}

TEST(ControllerStateLoopTest, WhileStartingTheNonPreferredFollowsThePreferenceUnlessItHoldsTheOnlyRole) {
  struct Case {
    const char* what;
    bool wasActive;
    bool partnerHealthy;
    bool activeAfter;
  };
  const Case cases[] = {
      {"standby, partner standby and unhealthy: waits for the preferred", false, false, false},
      {"active, partner standby and healthy: hands the role to the preferred", true, true, false},
      {"active, partner standby and unhealthy: keeps the only role", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Controller two(2, 1);
    FakePartnerConnector partner;
    partner.healthy = c.partnerHealthy;
    if (c.wasActive) {
      for (int i = 0; i < 16; ++i) two.datastore.SetControllerActive(true);
    }
    two.Start(partner);
    // Well within the start countdown (66 cycles): the role had 16 requests to follow.
    bool flipped = false;
    for (int cycle = 0; cycle < 40; ++cycle) {
      two.loop->Cycle();
      flipped = flipped || two.datastore.IsControllerActive() != c.wasActive;
    }
    EXPECT_EQ(two.datastore.IsControllerActive(), c.activeAfter);
    EXPECT_EQ(flipped, c.wasActive != c.activeAfter) << "the role changed back and forth";
  }
}

TEST(ControllerStateLoopTest, SilentPartnerCountsHealthyForTwoCyclesAndLosesContact) {
  Controller two(2, 1);
  FakePartnerConnector partner;
  partner.active = true;
  two.Start(partner);
  for (int i = 0; i < 70; ++i) two.loop->Cycle();
  EXPECT_FALSE(two.datastore.IsControllerActive());
  EXPECT_EQ(partner.lastAddress, "10.0.0.1");

  partner.answers = false;
  // Partner standby but still healthy for two cycles: the non-preferred controller stays standby;
  // from the third silent cycle it asks for active and gets it on the 16th request.
  int cycle = 0;
  while (!two.datastore.IsControllerActive() && cycle < 40) {
    two.loop->Cycle();
    ++cycle;
  }
  EXPECT_EQ(cycle, 2 + 16);
  EXPECT_TRUE(HasFault(two.datastore, "Lost Contact With Peer", "Cannot reach peer controller."));
  EXPECT_TRUE(two.datastore.IsControllerHealthy());

  partner.answers = true;
  two.loop->Cycle();
  EXPECT_FALSE(HasFault(two.datastore, "Lost Contact With Peer", "Cannot reach peer controller."));
}

TEST(ControllerStateLoopTest, RuntimeFaultsAreIgnoredWhileStarting) {
  Single s;
  FakeControllerHost& host = s.host;
  host.dwords["StatusMonitorTime"] = 1000;  // c = 10
  ControllerStateLoop& loop = s.Start();
  LxControllerStateDatastore& ds = s.ds;
  const LxControllerFault panel("Dropped Panel", "Lost Connection to Control Panel ID: 3");
  for (int cycle = 1; cycle <= 10; ++cycle) {
    ds.AddControllerFault(panel);
    loop.Cycle();
    EXPECT_TRUE(ds.IsControllerHealthy()) << cycle;
  }
  ds.AddControllerFault(panel);
  loop.Cycle();
  EXPECT_FALSE(ds.IsControllerHealthy());  // limit 0: the first panel counts from now on
}

TEST(ControllerStateLoopTest, AddressLossPostsAndRegainClearsNetworkFailure) {
  Single s;
  FakeControllerHost& host = s.host;
  const std::uint32_t a = *ParseDottedIPv4("192.168.1.10");
  const std::uint32_t b = *ParseDottedIPv4("10.1.1.1");
  const std::uint32_t vip = *ParseDottedIPv4("192.168.1.100");
  host.strings["VirtualIP3"] = "192.168.1.100";
  host.addresses = std::vector<std::uint32_t>{a, b, vip, 0};
  ControllerStateLoop& loop = s.Start();
  LxControllerStateDatastore& ds = s.ds;
  loop.Cycle();
  host.addresses = std::vector<std::uint32_t>{a, b};  // the virtual address moving away is no loss
  loop.Cycle();
  std::vector<LxControllerFault> faults;
  ds.CopyControllerFaults(faults);
  EXPECT_TRUE(faults.empty());

  host.addresses = std::vector<std::uint32_t>{a};
  loop.Cycle();
  EXPECT_TRUE(HasFault(ds, "Network Failure", "Lost network connectivity: 10.1.1.1"));
  host.addresses.reset();  // unreadable table: the state stays
  loop.Cycle();
  EXPECT_TRUE(HasFault(ds, "Network Failure", "Lost network connectivity: 10.1.1.1"));
  host.addresses = std::vector<std::uint32_t>{a, b};
  loop.Cycle();
  EXPECT_FALSE(HasFault(ds, "Network Failure", "Lost network connectivity: 10.1.1.1"));
}

TEST(ControllerStateLoopTest, ALostAddressReplacedByAnotherNoLongerCountsAsANetworkFailure) {
  Single s;
  const auto address = [](const char* text) { return *ParseDottedIPv4(text); };
  const std::uint32_t a = address("192.168.1.10"), b = address("10.1.1.1"), c = address("10.2.2.2"),
                      d = address("10.3.3.3");
  const std::string lostB = "Lost network connectivity: 10.1.1.1";
  const std::string lostC = "Lost network connectivity: 10.2.2.2";
  s.host.addresses = std::vector<std::uint32_t>{a, b, c};
  ControllerStateLoop& loop = s.Start();
  loop.Cycle();
  s.host.addresses = std::vector<std::uint32_t>{a};
  loop.Cycle();
  EXPECT_TRUE(HasFault(s.ds, "Network Failure", lostB));
  EXPECT_TRUE(HasFault(s.ds, "Network Failure", lostC));
  // One comes back: its fault clears, the other's stays while the host has fewer addresses.
  s.host.addresses = std::vector<std::uint32_t>{a, b};
  loop.Cycle();
  EXPECT_FALSE(HasFault(s.ds, "Network Failure", lostB));
  EXPECT_TRUE(HasFault(s.ds, "Network Failure", lostC));
  // The other is replaced by a new address: the host is connected as before.
  s.host.addresses = std::vector<std::uint32_t>{a, b, d};
  loop.Cycle();
  EXPECT_FALSE(HasFault(s.ds, "Network Failure", lostC));
}

TEST(ControllerStateLoopTest, MemoryLimitZeroMeansNoLimit) {
  struct Case {
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> load;
    bool constrained;
  };
  const Case cases[] = {{std::nullopt, 99, false}, {95, 96, true}, {95, 95, false}, {95, std::nullopt, false}};
  for (const auto& c : cases) {
    Single s;
    if (c.limit) s.host.dwords["MemoryLimit"] = *c.limit;
    s.host.memoryLoad = c.load;
    s.Start().Cycle();
    EXPECT_EQ(HasFault(s.ds, "Resource Constraint", "System is low on available memory."), c.constrained);
  }
}

TEST(ControllerStateLoopTest, ManualOverrideHoldsStandbyAndLapses) {
  Single s;
  FakeControllerHost& host = s.host;
  host.dwords["StatusMonitorTime"] = 150;  // c = 66
  ControllerStateLoop& loop = s.Start();
  LxControllerStateDatastore& ds = s.ds;
  for (int i = 0; i < 70; ++i) loop.Cycle();  // past the start countdown, which drops overrides
  ASSERT_TRUE(ds.IsControllerActive());

  ds.AddControllerFault(LxControllerFault("Manual Override", "Force Controller 1 not active."));
  std::vector<int> changes;  // cycles at which the published role flipped
  bool active = true;
  for (int cycle = 1; cycle <= 100; ++cycle) {
    loop.Cycle();
    if (ds.IsControllerActive() != active) {
      active = ds.IsControllerActive();
      changes.push_back(cycle);
    }
    EXPECT_TRUE(ds.IsControllerHealthy());  // an override is not a health fault
  }
  // Standby on the 16th cycle; the override lapses in cycle 66, and active follows 16 cycles on.
  EXPECT_EQ(changes, (std::vector<int>{16, 81}));
  EXPECT_FALSE(ds.IsManualOverride());
}

TEST(Ipv4TextTest, ParsesOnlyDottedQuads) {
  EXPECT_EQ(ParseDottedIPv4("127.0.0.1"), kLoopbackIPv4);
  EXPECT_EQ(FormatDottedIPv4(0xC0A8010A), "192.168.1.10");
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "a.b.c.d", "1..2.3", "0001.2.3.4"}) {
    EXPECT_FALSE(ParseDottedIPv4(bad)) << bad;
  }
}

}  // namespace
}  // namespace lx

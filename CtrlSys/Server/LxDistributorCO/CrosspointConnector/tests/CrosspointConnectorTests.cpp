// The connector service over a real tieline monitor and an in-process router: takes across two
// routers hop by hop, slow confirmations, refused hops, and routes that never complete; the
// reply of each call is its routes' outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "CrosspointService.h"
#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

using namespace std::chrono_literals;

// Source device d is input d of level 1 (virtual level 1) and of level 2 (virtual level 2);
// destination device 100 + d is output d of level 2 on virtual level 2 and output d + 10 on
// virtual level 3; level 2 is coherent when a delay is given.
class FakeLookups final : public CConnectorLookups {
 public:
  explicit FakeLookups(std::vector<CTielinePath> paths, std::int32_t coherentDelay = -1)
      : m_paths(std::move(paths)), m_coherentDelay(coherentDelay) {}
  bool PhysicalPort(std::int32_t device, std::int32_t vl, LxPortDirection direction, Port* port) override {
    if (direction == kLxPortSource && vl == 1 && device < 100) *port = {1, device};
    else if (direction == kLxPortSource && vl == 2 && device < 100) *port = {2, device};
    else if (direction == kLxPortDestination && vl == 2 && device > 100) *port = {2, device - 100};
    else if (direction == kLxPortDestination && vl == 3 && device > 100) *port = {2, device - 90};
    else return false;
    return true;
  }
  std::set<std::int32_t> SignalTypes(std::int32_t) override { return {1}; }
  bool IsCoherent(std::int32_t level) override { return level == 2 && m_coherentDelay >= 0; }
  std::int32_t CoherentDelay(std::int32_t) override { return m_coherentDelay; }
  std::vector<const CTielinePath*> TielinePaths(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    std::vector<const CTielinePath*> list;
    for (const CTielinePath& p : m_paths) list.push_back(&p);
    return list;
  }

 private:
  std::vector<CTielinePath> m_paths;
  std::int32_t m_coherentDelay;
};

const Link kT1{1, {1, 30}, {2, 30}};
const Link kT2{2, {1, 31}, {2, 31}};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A call in flight: its reply comes once every route it started is made or given up.
struct Call {
  std::vector<std::size_t> plain;
  std::future<std::vector<LxStatus>> reply;

  bool Answered() { return reply.wait_for(0ms) == std::future_status::ready; }
  std::vector<LxStatus> Statuses() {
    if (reply.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no reply";
      return {};
    }
    return reply.get();
  }
};

struct Rig {
  explicit Rig(ConnectorTiming timing = {}, std::int32_t coherentDelay = -1)
      : site(Config()), lookups({CTielinePath(1, 1, 2, 1, 11, 1), CTielinePath(1, 1, 2, 1, 12, 2)}, coherentDelay) {
    ConnectorContext context;
    context.rtrControl = site.router.Get();
    context.notifySource = site.router.Get();
    context.monitor = &site.monitor;
    context.lookups = &lookups;
    context.log = &site.log;
    context.timing = timing;
    service = std::make_unique<CCrosspointService>(context);
  }
  static FakeConfig Config() {
    FakeConfig c;
    AddLevels(c, 2);
    AddLinks(c, {kT1, kT2});
    AddPath(c, 11, 1, {kT1});
    AddPath(c, 12, 2, {kT2});
    return c;
  }
  Call Start(const std::vector<LxDevTakeData2>& takes) {
    CCrosspointService::Routes routes = service->RouteTakesWithTielines(7, 101, takes, 0);
    return {routes.plain, std::async(std::launch::async, [outcome = routes.outcome] { return outcome->Wait(); })};
  }

  Site site;
  FakeLookups lookups;
  std::unique_ptr<CCrosspointService> service;
};

LxDevTakeData2 Take(std::int32_t srcDevice, std::int32_t dstVl = 2) { return {dstVl, srcDevice, 1, tmLxAutomatic, {}}; }

TEST(CrosspointConnector, ATakeAcrossRoutersSwitchesBothHopsInTurn) {
  struct Case {
    const char* name;
    std::chrono::milliseconds confirmAfter;  // how long the router takes to report each crosspoint
  };
  for (const Case c : {Case{"prompt router", 0ms}, Case{"router that reports after 600 ms", 600ms}}) {
    Rig rig;
    Call call = rig.Start({Take(5)});
    EXPECT_TRUE(call.plain.empty()) << c.name;
    ASSERT_EQ(rig.site.router->Takes().size(), 1u) << c.name;  // the first hop, on the calling thread
    std::this_thread::sleep_for(c.confirmAfter);
    rig.site.router->Deliver();
    ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() == 2; })) << c.name;
    std::this_thread::sleep_for(c.confirmAfter);
    EXPECT_FALSE(call.Answered()) << c.name << ": the last hop is still in flight";
    rig.site.router->Deliver();
    EXPECT_EQ(call.Statuses(), std::vector<LxStatus>{sLxSuccess}) << c.name;
    ASSERT_TRUE(WaitFor([&] { return rig.service->Pending() == 0; })) << c.name;
    const std::vector<LxRtrTakeData2> takes = rig.site.router->Takes();
    EXPECT_EQ(takes[0], (LxRtrTakeData2{1, 5, 30, tmLxAutomatic, {}})) << c.name;
    EXPECT_EQ(takes[1], (LxRtrTakeData2{2, 30, 1, tmLxAutomatic, {}})) << c.name;
    EXPECT_EQ(rig.site.On(1).size(), 1u) << c.name;  // the tieline stays held by the completed route
    EXPECT_FALSE(rig.site.log.Contains("FAILED TO ROUTE")) << c.name;
  }
}

// Many two-hop takes in a row, each answered promptly however the router's reports meet the
// hops: handed on the moment the router counts the take, or by a router that reports as soon as
// it switches. The quiet period is long: a report that is not seen shows as a reply that does
// not come.
TEST(CrosspointConnector, EveryTwoHopTakeOfALongRunIsAnsweredPromptly) {
  struct Case {
    const char* name;
    bool reportsWhenCounted;  // else a thread hands every report on at once
  };
  ConnectorTiming slowQuiet;
  slowQuiet.quietPeriod = 2s;
  for (const Case c : {Case{"reports handed on once the router has counted the takes", true},
                       Case{"a router that reports as soon as it switches", false}}) {
    Rig rig(slowQuiet);
    std::atomic<bool> stop{false};
    std::thread reporter;
    if (!c.reportsWhenCounted) {
      reporter = std::thread([&] {
        while (!stop) {
          rig.site.router->Deliver();
          std::this_thread::yield();
        }
      });
    }
    for (int take = 0; take < 3000; ++take) {
      const std::size_t before = rig.site.router->TakeCount();
      Call call = rig.Start({Take(5)});
      if (c.reportsWhenCounted) {
        while (rig.site.router->TakeCount() < before + 2) rig.site.router->Deliver();
        rig.site.router->Deliver();
      }
      if (call.reply.wait_for(500ms) != std::future_status::ready) {
        ADD_FAILURE() << c.name << ": take " << take << " not answered within 500 ms";
        break;
      }
      ASSERT_EQ(call.reply.get(), std::vector<LxStatus>{sLxSuccess}) << c.name << ": take " << take;
    }
    stop = true;
    if (reporter.joinable()) reporter.join();
  }
}

// The monitor's full pass reads the crosspoints, which do not show a route whose hops are still
// being sent: its reservation stays until the route is complete, and then stays while it lives.
TEST(CrosspointConnector, TheFullPassKeepsTheReservationOfARouteInFlight) {
  Rig rig;
  Call call = rig.Start({Take(5)});
  ASSERT_TRUE(rig.site.monitor.RunCycle(true));
  EXPECT_EQ(rig.site.On(1).size(), 1u) << "first hop sent, not yet confirmed";
  rig.site.router->Deliver();
  ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() == 2; }));
  ASSERT_TRUE(rig.site.monitor.RunCycle(true));
  EXPECT_EQ(rig.site.On(1).size(), 1u) << "last hop sent, not yet confirmed";
  rig.site.router->Deliver();
  ASSERT_EQ(call.Statuses(), std::vector<LxStatus>{sLxSuccess});
  ASSERT_TRUE(WaitFor([&] { return rig.service->Pending() == 0; }));
  ASSERT_TRUE(rig.site.monitor.RunCycle(true));
  EXPECT_EQ(rig.site.On(1).size(), 1u) << "the completed route";
  rig.site.Route(2, 9, 1);  // the destination takes another source: now the crosspoints decide
  ASSERT_TRUE(rig.site.monitor.RunCycle(true));
  EXPECT_TRUE(rig.site.On(1).empty());
}

TEST(CrosspointConnector, ARouteThatIsNeverConfirmedIsRetriedThenGivenUp) {
  ConnectorTiming quick;
  quick.quietPeriod = 20ms;
  quick.perHop = 40ms;
  Rig rig(quick);
  rig.site.router->makeCrosspoints = false;
  Call call = rig.Start({Take(5)});
  EXPECT_EQ(call.Statuses(), std::vector<LxStatus>{sLxFailed});
  ASSERT_TRUE(WaitFor([&] { return rig.service->Pending() == 0; }));
  EXPECT_EQ(rig.site.router->Takes().size(), 4u);  // the first hop and three retries
  EXPECT_TRUE(rig.site.log.Contains("Retrying the following take for the 3 time."));
  EXPECT_TRUE(rig.site.log.Contains("FAILED TO ROUTE SRC\t5\tTO DST\t30\tLVL\t1"));
  EXPECT_TRUE(rig.site.log.Contains("FAILED TO ROUTE SRC\t30\tTO DST\t1\tLVL\t2"));
  EXPECT_TRUE(rig.site.monitor.Reservations().empty());  // the tieline is free for others
}

// A shut-down does not leave a caller waiting for a route that will never be served: the routes
// in flight are answered as failed, and a call that comes after is not taken in.
TEST(CrosspointConnector, AStopAnswersTheRoutesInFlightAsFailed) {
  Rig rig;
  rig.site.router->makeCrosspoints = false;
  Call call = rig.Start({Take(5)});
  EXPECT_FALSE(call.Answered());
  rig.service->Stop();
  EXPECT_EQ(call.Statuses(), std::vector<LxStatus>{sLxFailed});
  EXPECT_TRUE(rig.site.monitor.Reservations().empty());
  const std::size_t sent = rig.site.router->TakeCount();
  EXPECT_EQ(rig.Start({Take(6)}).Statuses(), std::vector<LxStatus>{sLxFailed}) << "after the stop";
  EXPECT_EQ(rig.site.router->TakeCount(), sent) << "nothing sent after the stop";
}

TEST(CrosspointConnector, AnOverdueHopThatTheRouterMadeIsNotSentAgain) {
  ConnectorTiming quick;
  quick.quietPeriod = 20ms;
  quick.perHop = 40ms;
  Rig rig(quick);
  Call call = rig.Start({Take(5)});
  // The router made the first hop but its report never came: the retry finds it made.
  ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() >= 2; }));
  const std::vector<LxRtrTakeData2> takes = rig.site.router->Takes();
  EXPECT_EQ(takes[1], (LxRtrTakeData2{2, 30, 1, tmLxAutomatic, {}}));
  EXPECT_EQ(call.Statuses(), std::vector<LxStatus>{sLxSuccess}) << "both hops found made";
}

// A first hop the router refuses without a status per take: the take answers the refusal, is
// not sent again behind the caller's back, and its tielines are free at once.
TEST(CrosspointConnector, ARefusedFirstHopAnswersTheRefusalAndGivesTheRouteUp) {
  struct Case {
    const char* name;
    std::int32_t coherentDelay;
    std::vector<LxDevTakeData2> takes;
  };
  const Case cases[] = {
      {"one take", -1, {Take(5)}},
      {"a coherent group", 0, {Take(5, 2), Take(6, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectorTiming quick;
    quick.quietPeriod = 20ms;
    quick.perHop = 40ms;
    Rig rig(quick, c.coherentDelay);
    rig.site.router->refusal = sLxDstLocked;
    Call call = rig.Start(c.takes);
    EXPECT_EQ(rig.service->Pending(), 0u) << "nothing left to send the hop again";
    EXPECT_EQ(call.Statuses(), std::vector<LxStatus>(c.takes.size(), sLxDstLocked));
    EXPECT_TRUE(rig.site.monitor.Reservations().empty());
    EXPECT_TRUE(rig.site.log.Contains("FAILED TO ROUTE SRC\t5\tTO DST\t30\tLVL\t1"));
  }
}

// A later hop the router refuses fails that take's reply with the router's status; the route is
// given up at once (not retried) and its tieline is free. In a group the others still complete.
// The refusal comes either as the take's own status or, from a router server that answered the
// take once queued, as the output's report with the refusal as its status.
TEST(CrosspointConnector, ALaterHopRefusedFailsTheReply) {
  struct Case {
    const char* name;
    std::int32_t coherentDelay;
    std::vector<LxDevTakeData2> takes;
    Port refused;
    std::vector<LxStatus> reply;
    const char* unrouted;  // the hop logged as not made
    std::int32_t tieline;  // the refused route's
  };
  const Case cases[] = {
      {"one take", -1, {Take(5)}, {2, 1}, {sLxDstLocked}, "FAILED TO ROUTE SRC\t30\tTO DST\t1\tLVL\t2", 1},
      {"a member of a coherent group",
       0,
       {Take(5, 2), Take(6, 3)},
       {2, 11},
       {sLxSuccess, sLxDstLocked},
       "FAILED TO ROUTE SRC\t31\tTO DST\t11\tLVL\t2",
       2},
  };
  for (const Case& c : cases) {
   for (const bool reported : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (reported ? ", refusal reported after the take was queued" : ""));
    ConnectorTiming quick;
    quick.quietPeriod = 20ms;
    quick.perHop = 40ms;
    Rig rig(quick, c.coherentDelay);
    rig.site.router->RefuseOutput(c.refused, sLxDstLocked, reported);
    Call call = rig.Start(c.takes);
    rig.site.router->Deliver();  // the first hops are made
    ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() == 2 * c.takes.size(); }));
    rig.site.router->Deliver();
    EXPECT_EQ(call.Statuses(), c.reply);
    ASSERT_TRUE(WaitFor([&] { return rig.service->Pending() == 0; }));
    std::this_thread::sleep_for(200ms);  // several quiet periods: time enough for a retry
    EXPECT_EQ(rig.site.router->Takes().size(), 2 * c.takes.size()) << "the refused hop is not sent again";
    EXPECT_TRUE(rig.site.log.Contains(c.unrouted));
    EXPECT_TRUE(rig.site.On(c.tieline).empty()) << "the refused route's tieline is free";
   }
  }
}

// What the service finds plain, the question asked beforehand finds plain too, without reserving
// or sending anything.
TEST(CrosspointConnector, TakesThatNeedNoTielineGoThePlainWay) {
  struct Case {
    const char* name;
    LxDevTakeData2 take;
    LxStatus status;
    bool plain;
  };
  const Case cases[] = {
      {"unknown destination level", Take(5, 4), sLxInvalidDst, false},
      {"unknown source", Take(150), sLxInvalidSrc, false},
      {"free source without a source port", {2, 150, 1, tmLxFreeSrc, {}}, sLxSuccess, true},
      {"source on the destination's physical level", {2, 5, 2, tmLxAutomatic, {}}, sLxSuccess, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(CCrosspointConnector::GoesPlain(rig.lookups, 101, c.take), c.plain) << c.name;
    Call call = rig.Start({c.take});
    EXPECT_EQ(call.plain.size(), c.plain ? 1u : 0u) << c.name;
    const std::vector<LxStatus> statuses = call.Statuses();
    if (!c.plain) {
      EXPECT_EQ(statuses, std::vector<LxStatus>{c.status}) << c.name;
    }
    EXPECT_TRUE(rig.site.router->Takes().empty()) << c.name;
    EXPECT_TRUE(rig.site.monitor.Reservations().empty()) << c.name;
  }
  Rig rig;
  EXPECT_FALSE(CCrosspointConnector::GoesPlain(rig.lookups, 101, Take(5))) << "a source on another physical level";
  EXPECT_TRUE(rig.site.monitor.Reservations().empty()) << "asking reserves nothing";
}

TEST(CrosspointConnector, CoherentTakesSendEachHopTogetherAfterTheDelay) {
  Rig rig({}, 300);
  // Two levels of one destination on one coherent physical level, over the two tielines.
  Call call = rig.Start({Take(5, 2), Take(6, 3)});
  ASSERT_EQ(rig.site.router->Takes().size(), 2u);
  const auto confirmed = std::chrono::steady_clock::now();
  rig.site.router->Deliver();
  ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() == 4; }));
  EXPECT_GE(std::chrono::steady_clock::now() - confirmed, 300ms);
  const std::vector<LxRtrTakeData2> takes = rig.site.router->Takes();
  EXPECT_EQ(takes[2], (LxRtrTakeData2{2, 30, 1, tmLxAutomatic, {}}));
  EXPECT_EQ(takes[3], (LxRtrTakeData2{2, 31, 11, tmLxAutomatic, {}}));
  rig.site.router->Deliver();
  EXPECT_EQ(call.Statuses(), (std::vector<LxStatus>{sLxSuccess, sLxSuccess}));
}

// A group finishes when every member's route is made, not when the leader's is: a member whose
// confirmation comes after the leader's completes its route and keeps its reservation.
TEST(CrosspointConnector, ACoherentGroupFinishesWhenEveryMemberIsConfirmed) {
  Rig rig({}, 0);
  Call call = rig.Start({Take(5, 2), Take(6, 3)});
  rig.site.router->Deliver();
  ASSERT_TRUE(WaitFor([&] { return rig.site.router->Takes().size() == 4; }));
  rig.site.router->DeliverOutput(2, 1);  // the leader's last hop
  std::this_thread::sleep_for(100ms);    // the service serves that confirmation first
  EXPECT_EQ(rig.service->Pending(), 1u) << "the member's last hop is still in flight";
  EXPECT_FALSE(call.Answered()) << "the reply waits for the member's route";
  rig.site.router->DeliverOutput(2, 11);
  EXPECT_EQ(call.Statuses(), (std::vector<LxStatus>{sLxSuccess, sLxSuccess}));
  ASSERT_TRUE(WaitFor([&] { return rig.service->Pending() == 0; }));
  EXPECT_FALSE(rig.site.log.Contains("FAILED TO ROUTE"));
  EXPECT_EQ(rig.site.On(1).size(), 1u);
  EXPECT_EQ(rig.site.On(2).size(), 1u);
}

}  // namespace
}  // namespace lx::tieline::test

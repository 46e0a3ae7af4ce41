// Start-up without tielines, reloads, change delivery to subscribers and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "TielineTestSite.h"

namespace lx::tieline::test {
namespace {

const Link kT1{1, {1, 30}, {2, 30}};
const Link kT2{2, {1, 31}, {2, 31}};

FakeConfig TwoTielines() {
  FakeConfig c;
  AddLevels(c, 2);
  AddLinks(c, {kT1, kT2});
  AddPath(c, 11, 1, {kT1});
  AddPath(c, 12, 2, {kT2});
  return c;
}

TEST(TielineLifecycle, WithoutTielinesOrSourceRequestsAreRefusedAtOnce) {
  struct Case {
    const char* name;
    FakeConfig config;
    bool withSource;
  };
  FakeConfig none;
  AddLevels(none, 2);
  const Case cases[] = {{"no tielines", none, true}, {"no notification source", TwoTielines(), false}};
  for (const Case& c : cases) {
    RecordingLog log;
    CLxTielineMonitor monitor(log);  // the program's timing: a hang would be a minute
    FakeConfig config = c.config;
    ComPtr<FakeRouter> router = MakeComObject<FakeRouter>();
    monitor.Initialize(c.withSource ? router.Get() : nullptr, config, false);
    std::vector<TielinePathRsp> hops;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxNoTielineAvailable) << c.name;
    monitor.OnPortEvents({LxRtrNotifyData3{}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(router->Registrations(), 0u) << c.name;
  }
}

// A line of several parts is put together only for a level the log keeps: a log of errors alone
// gets the configuration's errors in full and none of the start-up's counts.
TEST(TielineLifecycle, OnlyTheLinesOfTheLevelsTheLogKeepsArePutTogether) {
  FakeConfig config = TwoTielines();
  config.details.push_back({11, 1, 9, 0, 2, 30, 0, 2});  // names tieline 9, which does not exist
  for (const LxLocalLogMode mode : {llmLxErrors, llmLxVerboseDebug}) {
    RecordingLog log(mode);
    CLxTielineMonitor monitor(log, Site::Quiet());
    ComPtr<FakeRouter> router = MakeComObject<FakeRouter>();
    monitor.Initialize(router.Get(), config, false);
    EXPECT_TRUE(log.Contains("Inconsistent tieline data!  Tieline 9 named in path 11 does not exist!")) << mode;
    EXPECT_EQ(log.Contains("Retrieved device definitions for 56 src ports."), mode == llmLxVerboseDebug) << mode;
  }
}

// A router server reached anew (it died or was restarted) holds none of the monitor's port
// registrations: the next full pass registers them again, and only then.
TEST(TielineLifecycle, ARouterServerReachedAnewIsRegisteredWithAgain) {
  std::atomic<std::uint64_t> generation{1};
  Site site(TwoTielines(), Site::Quiet(), [&] { return generation.load(); });
  const std::size_t registered = site.router->Registrations();
  ASSERT_GT(registered, 0u);
  site.router->ForgetRegistrations();
  ASSERT_TRUE(site.monitor.RunCycle(true));
  EXPECT_EQ(site.router->Registrations(), 0u) << "the same router server: nothing to do";
  ++generation;
  ASSERT_TRUE(site.monitor.RunCycle(true));
  EXPECT_EQ(site.router->Registrations(), registered);
}

// The first pass re-creates the reservations of the tielines the routers show in use, with the
// background task or, without it, within Initialize; a start after a shut-down passes again.
TEST(TielineLifecycle, EachStartBeginsWithAFirstPassWithOrWithoutTheBackgroundTask) {
  for (const bool background : {true, false}) {
    MonitorTiming timing = Site::Quiet();
    timing.backgroundTask = background;
    RecordingLog log;
    CLxTielineMonitor monitor(log, timing);
    FakeConfig config = TwoTielines();
    ComPtr<FakeRouter> router = MakeComObject<FakeRouter>();
    router->Route(1, 3, 30);  // tieline 1 carries input 3 to output 5 of level 2
    router->Route(2, 30, 5);
    for (int start = 1; start <= 2; ++start) {
      monitor.Initialize(router.Get(), config, false);
      if (!background) EXPECT_TRUE(monitor.IsReady()) << "start " << start;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!monitor.IsReady() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      const std::vector<TielineReservation> held = monitor.Reservations();
      ASSERT_EQ(held.size(), 1u) << "background " << background << ", start " << start;
      EXPECT_EQ(held[0].lTielineID, 1);
      EXPECT_EQ(held[0].Destination(), (Port{2, 5}));
      monitor.Shutdown();
      EXPECT_TRUE(monitor.Reservations().empty());
    }
  }
}

TEST(TielineLifecycle, AReloadKeepsHeldPathsHeld) {
  Site site(TwoTielines());
  std::vector<TielinePathRsp> hops;
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
  site.monitor.Initialize(site.router.Get(), site.config, true);
  EXPECT_EQ(site.monitor.PathSegmentStates(11), (std::vector<std::int32_t>{0, 0}));
  hops.clear();
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 2}, {2, 2})}, hops), sLxSuccess);
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].lTielineID, 2);
  EXPECT_EQ(site.router->Registrations(), 4u);  // both ends of both tielines, registered once
}

TEST(TielineLifecycle, ReleasingAGroupFreesThePathsOfItsPlaceholders) {
  FakeConfig config = TwoTielines();
  config.groups = {{1, "PAIR"}};
  config.bindings = {{1, 1, 1}, {1, 2, 1}};
  Site site(config);
  std::vector<TielinePathRsp> hops;
  ASSERT_EQ(site.monitor.ReserveTielinePaths({Request({1, 1}, {2, 1})}, hops), sLxSuccess);
  EXPECT_EQ(site.monitor.PathSegmentStates(12), (std::vector<std::int32_t>{0, 0}));  // held by the placeholder
  site.Route(1, 1, 30);
  site.Route(2, 30, 1);
  site.Route(2, 5, 1);  // the only use of the group ends
  EXPECT_TRUE(site.monitor.Reservations().empty());
  EXPECT_EQ(site.monitor.PathSegmentStates(12), (std::vector<std::int32_t>{1, 1}));
}

// Calls back into the monitor while it is given the changes, as a client connection does.
class CallingBackSubscriber final : public CLxTielineChangeSubscriberItf {
 public:
  explicit CallingBackSubscriber(CLxTielineMonitor& monitor) : m_monitor(monitor) {}
  void TielineStatusChange(const std::vector<LxTielineStatus>& changes) override {
    for (const LxTielineStatus& c : changes) kinds.push_back(c.lTielineID);
    std::vector<LxTielineStatus> status;
    m_monitor.GetTielineStatus(status);
    held = status.size();
  }
  std::vector<std::int32_t> kinds;
  std::size_t held = 0;

 private:
  CLxTielineMonitor& m_monitor;
};

TEST(TielineLifecycle, SubscribersGetTheChangesOfEachCycleAndMayCallBack) {
  Site site(TwoTielines());
  CallingBackSubscriber subscriber(site.monitor);
  site.monitor.RegisterTielineChangeSubscriber(&subscriber);
  std::vector<LxTielineReservation> hops;
  LxTielinePathRequest words{{7, 0, 1, 1, 1, 1, 2, 1, 1}};
  ASSERT_EQ(site.monitor.ReservePaths({words}, hops), sLxSuccess);
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0].words, (std::array<std::int32_t, 5>{1, 30, 1, 30, 2}));
  ASSERT_TRUE(site.monitor.RunCycle(false));
  EXPECT_EQ(subscriber.kinds, (std::vector<std::int32_t>{tckDestinationAdded}));
  EXPECT_EQ(subscriber.held, 1u);
  site.monitor.UnregisterTielineChangeSubscriber(&subscriber);
  hops.clear();
  words.words[5] = 2;
  words.words[8] = 2;
  ASSERT_EQ(site.monitor.ReservePaths({words}, hops), sLxSuccess);
  ASSERT_TRUE(site.monitor.RunCycle(false));
  EXPECT_EQ(subscriber.kinds.size(), 1u);
  EXPECT_TRUE(site.log.Contains("Sending notification of 1 tieline changes to 0 subscribers."));
}

// A full pass reads the tieline ports from the router server with the tables lock released: a
// notification that arrives while the router server is slow to answer is applied at once, and
// the older answer does not undo it.
TEST(TielineLifecycle, ANotificationIsNotHeldBehindASlowPortReadNorUndoneByIt) {
  Site site(Chain(1, false));
  RouteChain(*site.router, 1, false);  // level 2's tieline input 20 feeds output 1
  site.router->HoldReads();
  std::thread pass([&] { site.monitor.RunCycle(true); });
  ASSERT_TRUE(site.router->WaitForHeldRead());
  auto notified = std::async(std::launch::async, [&] { site.Route(2, 20, 2); });
  const bool prompt = notified.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  site.router->ReleaseReads();
  pass.join();
  notified.wait();
  EXPECT_TRUE(prompt) << "the notification waited for the router server's answer";
  const auto port = site.monitor.FindDownstreamPort({2, 20});
  ASSERT_TRUE(port);
  EXPECT_EQ(port->m_oOutputs, (std::set<std::int32_t>{1, 2}));
}

TEST(TielineLifecycle, ConcurrentReservationsNotificationsAndCyclesKeepTheStoreWhole) {
  constexpr int kTielines = 16;
  FakeConfig config;
  AddLevels(config, 2);
  for (int t = 1; t <= kTielines; ++t) {
    const Link link{t, {1, t}, {2, t}};
    AddLinks(config, {link});
    AddPath(config, 100 + t, 1, {link});
  }
  MonitorTiming timing;
  timing.cyclePeriod = std::chrono::milliseconds(1);
  timing.cyclesPerFullPass = 2;
  Site site(config, timing);
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      for (int i = 0; i < 8; ++i) {
        std::vector<TielinePathRsp> hops;
        const std::int32_t port = 1 + (n * 8 + i) % 28;
        if (site.monitor.ReserveTielinePaths({Request({1, port}, {2, port})}, hops) == sLxSuccess) ++served;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) site.Route(2, 1 + i % kTielines, 1 + i);
  });
  for (std::thread& t : threads) t.join();
  EXPECT_GE(served.load(), kTielines);
  // Every tieline carries one source at most.
  std::map<std::int32_t, std::set<Port>> sources;
  for (const TielineReservation& r : site.monitor.Reservations()) sources[r.lTielineID].insert(r.Source());
  for (const auto& [tieline, fed] : sources) EXPECT_EQ(fed.size(), 1u) << "tieline " << tieline;
}

}  // namespace
}  // namespace lx::tieline::test

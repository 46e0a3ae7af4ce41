#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Server/Hybrid/Diagnostics/DiagnosticsRequests.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"
#include "Server/Hybrid/Service/HybridRouterObject.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace lx::hybrid::test {
namespace {

// The controller role under the test's control: the flag decides whether this controller is
// active, and no partner is ever reported active.
class ActiveRole : public IControllerRole {
 public:
  bool ThisControllerActive() override { return active; }
  bool QueryPartner(const std::string&, bool& partnerActive) override {
    partnerActive = false;
    return false;
  }
  // Atomic because the test changes it while the router's threads may be reading it.
  std::atomic<bool> active{true};
};

// Tests the condition every 20 ms for about 15 s. The condition comes first in each pass, so one
// that already holds succeeds without any sleep.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The router's threads change the model under its lock; the test reads it the same way.
std::uint32_t VideoSourceOf(HybridRouterState& state, std::uint32_t destination) {
  const auto lock = state.LockModel();
  EXPECT_TRUE(lock.owns_lock());
  const HSDestPort* port = state.model.DestPort(destination);
  // Zero stands both for a destination the model does not hold and for a port whose video source
  // is 0.
  return port ? port->videoSource : 0;
}

class HybridRouterObjectTest : public ::testing::Test {
 protected:
  // The last argument of setenv decides about a value already present: 0 keeps the ping setting of
  // the environment, while 1 below replaces the install root.
  void SetUp() override {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    // The process id keeps test programs that run at the same time out of each other's folder;
    // TearDown empties it for the next test.
    m_root = std::filesystem::path(::testing::TempDir()) / ("hybrid-router-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_root / "drives/c/quorvex");
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    // The unnamed stream closes at the end of its statement, so the file is complete before a test
    // makes a router.
    std::ofstream(m_root / "drives/c/quorvex/HybridCards_0.cfg") << kSmallFrameCards;
    std::ofstream(m_root / "drives/c/quorvex/HybridPorts_0.cfg") << "OUT 3 2 5\nIN 5 2 3\n";
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  // Listen port "0" lets the system choose a free port, which LinkPort() then tells. The map ties
  // physical level IDs 101 and 102 to the frame's levels 1 and 2.
  std::unique_ptr<HybridRouterObject> MakeRouter(std::uint16_t framePort) {
    HybridRouterDescriptor descriptor{"0", "127.0.0.1", 1, {{101, 1}, {102, 2}}, framePort};
    // The router's threads call this, hence the lock. It refers to the fixture, so the router must
    // be gone before the fixture is; the tests keep it as a local variable.
    auto router = std::make_unique<HybridRouterObject>(descriptor, role, [this](int, const std::string& text) {
      std::lock_guard lock(m_linesLock);
      m_lines.push_back(text);
    });
    router->Start();
    return router;
  }
  // Compares whole lines, so the text must include the "0: " prefix.
  bool Logged(const std::string& text) {
    std::lock_guard lock(m_linesLock);
    return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
  }
  std::ptrdiff_t TimesLogged(const std::string& text) {
    std::lock_guard lock(m_linesLock);
    return std::count(m_lines.begin(), m_lines.end(), text);
  }
  // Must be called before MakeRouter, as the router's first session may read the file at once.
  void RemoveCardsFile() { std::filesystem::remove(m_root / "drives/c/quorvex/HybridCards_0.cfg"); }

  ActiveRole role;

 private:
  std::filesystem::path m_root;
  std::mutex m_linesLock;
  std::vector<std::string> m_lines;
};

TEST_F(HybridRouterObjectTest, AFrameSessionIsReadServedAndForgottenWhenTheFrameGoes) {
  // The option "1:5=10" starts the frame with source 10 on destination 5 of level 1, which the
  // router must have read by the time its crosspoints count as initialised.
  auto frame = std::make_unique<FrameSimProcess>(std::vector<std::string>{"--xpt", "1:5=10"});
  auto router = MakeRouter(frame->Port());
  ASSERT_TRUE(router->IsHealthy());
  HybridRouterState& state = router->Core().state;
  ASSERT_TRUE(WaitUntil([&] { return state.crosspointsInitialized.load(); }));
  EXPECT_TRUE(state.routerInitialized);
  ASSERT_EQ(state.model.levels.size(), 2u);
  // Index 1 is the second level, so its ID is the 102 that the descriptor maps to level 2.
  EXPECT_EQ(state.model.levels[1].physLevelId, 102u);
  EXPECT_EQ(state.audioLevel, 2u);
  EXPECT_EQ(VideoSourceOf(state, 5), 10u);

  CEnetConnLxepRtr client;
  CEnetConnectionStatus open;
  ASSERT_TRUE(client.OpenTcp(router->LinkPort(), htonl(INADDR_LOOPBACK), 0, open));
  // The last two values are the source and the destination: source 11 goes to destination 19.
  const lx::lxeprtr::TakeRecord takes[] = {{1, 0, 11, 19}};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  CEnetConnLxepStatus status;
  ASSERT_TRUE(client.PerformTake(takes, results, marker, status, 3000));
  EXPECT_EQ(results, (std::vector<std::uint32_t>{0}));
  // Read without polling: the model must already show the take when its reply reaches the client.
  EXPECT_EQ(VideoSourceOf(state, 19), 11u);

  frame.reset();  // the frame goes away: the keep-alive finds out and the session ends
  ASSERT_TRUE(WaitUntil([&] { return !state.routerInitialized; }));
  EXPECT_TRUE(WaitUntil([&] { return Logged("0: Still trying to connect to HYBRID at IP:127.0.0.1."); }));
  EXPECT_TRUE(state.model.inputPorts.empty());
}

TEST_F(HybridRouterObjectTest, GoingToStandbyMarksTheCrosspointsUnread) {
  FrameSimProcess frame;
  auto router = MakeRouter(frame.Port());
  HybridRouterState& state = router->Core().state;
  ASSERT_TRUE(WaitUntil([&] { return state.crosspointsInitialized.load(); }));
  // The frame keeps running, so the change of role alone must clear the crosspoint flag.
  role.active = false;
  ASSERT_TRUE(WaitUntil([&] { return !state.crosspointsInitialized; }));
  EXPECT_TRUE(Logged("0: We have become the INACTIVE LX4K"));
  role.active = true;
  EXPECT_TRUE(WaitUntil([&] { return state.crosspointsInitialized.load(); }));  // read again once active
}

TEST_F(HybridRouterObjectTest, ASessionThatCannotBeInitialisedIsRetriedAtAPaceThatSlowsDown) {
  // Without the card file the connection succeeds but the session cannot be initialised. Each
  // attempt therefore logs one "Connected" line, and counting these lines measures the pace.
  RemoveCardsFile();
  FrameSimProcess frame;
  auto router = MakeRouter(frame.Port());
  const std::string connected = "0: Connected to HYBRID at 127.0.0.1 on Port " + std::to_string(frame.Port());
  ASSERT_TRUE(WaitUntil([&] { return TimesLogged(connected) >= 1; }));
  // With waits of 1 s and 2 s the lines come at about 0, 1 and 3 s, so at most three fall within
  // 3.5 s. The lower bound of two leaves room for a slow machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_LE(TimesLogged(connected), 3) << "connects after 1 s and 2 s more, not at once";
  EXPECT_GE(TimesLogged(connected), 2);
}

// Presents a single router to the diagnostics code. It keeps a reference to the core, so the
// router object must outlive it.
class OneRouter : public IRouterDirectory {
 public:
  explicit OneRouter(HybridRouterCore& core) : m_core(core) {}
  std::vector<DiagnosticsRouter> Routers() override { return {{"0", &m_core, true}}; }

 private:
  HybridRouterCore& m_core;
};

TEST_F(HybridRouterObjectTest, DiagnosticsWalkingTheListsDuringReconnectsSeeOnlyWholeModels) {
  FrameSimProcess frame({"--close-on-keepalive"});  // each session is read whole, then lost
  auto router = MakeRouter(frame.Port());
  OneRouter directory(router->Core());
  const HybridLogger quiet;
  const std::string connected = "0: Connected to HYBRID at 127.0.0.1 on Port " + std::to_string(frame.Port());
  // Each row is a request type with its two parameters; together they make the diagnostics walk
  // different lists of the model while sessions come and go.
  const struct {
    std::uint32_t type, a, b;
  } requests[] = {{zrkd::kGetDisembedders, zrkd::kAll, 0}, {zrkd::kGetEmbedders, zrkd::kAll, 0},
                  {zrkd::kGetLevelInfo, 0, 1},            {zrkd::kGetPorts, 0, 1},
                  {zrkd::kGetXpts, 0, 64},                {zrkd::kGetControlCards, 3, 0},
                  {zrkd::kGetConfig, 0, 0}};
  int wholeLevelLists = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Four connections mean that at least three sessions were lost in between. The deadline ends the
  // loop if the reconnects stop, and the count below then fails.
  while (TimesLogged(connected) < 4 && std::chrono::steady_clock::now() < deadline) {
    for (const auto& r : requests) {
      const auto replies = AnswerDiagnosticsRequest(zrkd::Response(r.type, 1, 0, r.a, r.b), directory, "127.0.0.1", quiet);
      ASSERT_FALSE(replies.empty());
      // Other request types only have to be answered. A level reply is checked further only if the
      // router was initialised at that moment.
      if (r.type != zrkd::kGetLevelInfo || replies[0].header[zrkd::kParamB] == zrkd::kNotInitialized) continue;
      // Must hold before the first data word, the number of levels, is read.
      ASSERT_FALSE(replies[0].data.empty());
      EXPECT_EQ(replies[0].data[0], 2u) << "the frame's two levels, or none while the router is not initialised";
      ++wholeLevelLists;
    }
  }
  EXPECT_GE(TimesLogged(connected), 4) << "sessions lost and read again while the lists were walked";
  // Without this the test would also pass if every level request had met an uninitialised router.
  EXPECT_GT(wholeLevelLists, 0);
}

TEST_F(HybridRouterObjectTest, AListenPortInUseLeavesTheRouterUnhealthy) {
  FrameSimProcess frame;
  // This router stays alive to the end of the test and so keeps its listen port occupied.
  auto first = MakeRouter(frame.Port());
  // The second router gets the first one's listen port.
  HybridRouterDescriptor descriptor{std::to_string(first->LinkPort()), "127.0.0.1", 1, {}, frame.Port()};
  HybridRouterObject second(descriptor, role, [](int, const std::string&) {});
  second.Start();
  // Start comes back normally even though the port is taken; the failure shows in IsHealthy.
  EXPECT_FALSE(second.IsHealthy());
}

}  // namespace
}  // namespace lx::hybrid::test

// The reader/writer client against a real service on 127.0.0.1:6557, in a network namespace of
// the test's own (root only), with its log in a temporary userlocal tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using namespace std::chrono_literals;

std::string ReadLog() {
  std::ifstream in(GetSystemPath(kLxPathLogs, false) + "LxCrtlState.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

template <typename Pred>
bool WaitFor(std::chrono::milliseconds limit, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class ReaderWriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lxrw.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    Root() = pattern;
    // Install paths are resolved once per process: every test of the suite shares this tree.
    ::setenv("LX_USERLOCAL_ROOT", pattern.c_str(), 1);
    ::setenv("LX_INSTALL_ROOT", pattern.c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
  }
  static std::string& Root() {
    static std::string root;
    return root;
  }
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    std::filesystem::remove(GetSystemPath(kLxPathLogs, false) + "LxCrtlState.log");
  }
  void StartService(bool active, bool healthy) {
    for (int i = 0; i < 16; ++i) datastore.SetControllerActive(active);
    datastore.SetControllerHealthy(healthy);
    server = std::make_unique<LxControllerStateUDPServerConnector>(&datastore);
    LxControllerStateUDPClientConnector probe;
    ASSERT_TRUE(WaitFor(10s, [&] {
      bool a = false, h = false;
      return probe.QueryStatus("127.0.0.1", a, h);
    })) << "the service did not come up";
  }

  lx::testing::TempRegistry registry;
  LxControllerStateDatastore datastore{nullptr, ""};
  std::unique_ptr<LxControllerStateUDPServerConnector> server;
};

TEST_F(ReaderWriterTest, ActiveAndHealthyAnswersFollowTheService) {
  StartService(true, true);
  LxControllerStateReaderWriter client("CRtrServer");
  EXPECT_FALSE(client.GetControllerActive());
  EXPECT_TRUE(WaitFor(10s, [&] { return client.GetControllerActive(); }));

  std::vector<bool> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(client.QueryControllerHealthyState());
    std::this_thread::sleep_for(550ms);
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));

  client.AppendClientId(7);
  EXPECT_EQ(client.GetClientName(), "CRtrServer, ID: 7");
  EXPECT_NE(client.DescribeClient().find(", Class: CRtrServer, ID: 7"), std::string::npos);

  const std::string log = ReadLog();
  EXPECT_EQ(Count(log, "LxControllerStateReaderWriterInst::GetUDPStats() client: "), 1u) << log;
  // A line per call is debug detail, below the log's level: a client asking often (every
  // status read of the client protocol) does not fill the log.
  EXPECT_EQ(Count(log, "QueryControllerHealthyState() called by client: "), 0u);
}

TEST_F(ReaderWriterTest, ARoleIsUnknownUntilTheFirstAnswerAndASilentServiceKeepsItForAWhile) {
  LxControllerStateReaderWriter client("LxMasterCO");
  EXPECT_EQ(client.GetControllerRole(), std::nullopt);
  EXPECT_FALSE(client.GetControllerActive());
  StartService(true, true);
  ASSERT_TRUE(WaitFor(10s, [&] { return client.GetControllerRole() == std::optional(true); }));

  // The service goes (its agent is being restarted): polls go unanswered, the role stays.
  server.reset();
  ASSERT_TRUE(WaitFor(5000ms, [&] { return ReadLog().find("request sent but error received") != std::string::npos; }));
  EXPECT_EQ(client.GetControllerRole(), std::optional(true));
  EXPECT_TRUE(client.GetControllerActive());
  // Silent for longer than the hold: not active.
  ASSERT_TRUE(WaitFor(LxControllerStateReaderWriter::kSilenceHeld + 3000ms,
                      [&] { return client.GetControllerRole() == std::optional(false); }));

  // A service that answers "not active" is taken at once.
  StartService(true, true);
  ASSERT_TRUE(WaitFor(10s, [&] { return client.GetControllerActive(); }));
  for (int i = 0; i < 16; ++i) datastore.SetControllerActive(false);
  EXPECT_TRUE(WaitFor(5s, [&] { return !client.GetControllerActive(); }));  // well inside the hold of silence
}

// A client made to ask at once has its answer well before the start delay; the wait for the
// first answer is bounded from the reader/writer's start, and ends as soon as the answer comes.
TEST_F(ReaderWriterTest, AClientAskingAtOnceWaitsForTheFirstAnswerUntilItComesOrItsTimeIsPast) {
  {
    StartService(true, true);
    const auto made = std::chrono::steady_clock::now();
    LxControllerStateReaderWriter client("LxDistributorCO", LxControllerStateReaderWriter::FirstPoll::kAtOnce);
    client.WaitForFirstAnswer(120s);
    EXPECT_EQ(client.GetControllerRole(), std::optional(true));
    EXPECT_LT(std::chrono::steady_clock::now() - made, 1500ms) << "not asked at once";
    server.reset();
  }
  const auto made = std::chrono::steady_clock::now();
  LxControllerStateReaderWriter client("LxDistributorCO", LxControllerStateReaderWriter::FirstPoll::kAtOnce);
  client.WaitForFirstAnswer(1500ms);  // nothing answers
  // The reader/writer counts its start in whole milliseconds, so the wait may end within one
  // millisecond before this test's own, finer count says.
  EXPECT_GE(std::chrono::steady_clock::now() - made, 1499ms);
  EXPECT_EQ(client.GetControllerRole(), std::nullopt);

  StartService(true, true);
  const auto asked = std::chrono::steady_clock::now();
  client.WaitForFirstAnswer(120s);
  EXPECT_EQ(client.GetControllerRole(), std::optional(true));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 60s) << "the answer did not end the wait";
  client.WaitForFirstAnswer(0ms);  // after the answer: at once, role kept
  EXPECT_TRUE(client.GetControllerActive());
}

// The owner is told each change of the role as the watchdog reads it, once per change: the
// first active answer, a service going standby, and a silence past the hold.
TEST_F(ReaderWriterTest, TheRoleListenerHearsEachChangeOnceWhenItIsRead) {
  StartService(true, true);
  LxControllerStateReaderWriter client("LxCPServer", LxControllerStateReaderWriter::FirstPoll::kAtOnce);
  std::mutex lock;
  std::vector<std::pair<bool, bool>> heard;  // the role told, and what the client read then
  client.SetRoleListener([&](bool active) {
    const std::lock_guard held(lock);
    heard.emplace_back(active, client.GetControllerActive());
  });
  const auto told = [&] {
    const std::lock_guard held(lock);
    return heard;
  };
  using Heard = std::vector<std::pair<bool, bool>>;
  ASSERT_TRUE(WaitFor(5s, [&] { return !told().empty(); }));
  std::this_thread::sleep_for(1200ms);  // two polls more, the same answer
  EXPECT_EQ(told(), (Heard{{true, true}}));
  for (int i = 0; i < 16; ++i) datastore.SetControllerActive(false);
  ASSERT_TRUE(WaitFor(5s, [&] { return told().size() == 2; }));
  for (int i = 0; i < 16; ++i) datastore.SetControllerActive(true);
  ASSERT_TRUE(WaitFor(5s, [&] { return told().size() == 3; }));
  server.reset();
  ASSERT_TRUE(WaitFor(LxControllerStateReaderWriter::kSilenceHeld + 3000ms, [&] { return told().size() == 4; }));
  EXPECT_EQ(told(), (Heard{{true, true}, {false, false}, {true, true}, {false, false}}));
  client.SetRoleListener(nullptr);
}

TEST_F(ReaderWriterTest, PartnerQueriesAreCachedPerAddressAndNeverSetOwnRole) {
  StartService(false, true);
  LxControllerStateReaderWriter client("LxMasterCO");
  bool active = true;
  bool healthy = false;
  // The cache's second is counted on a held tick count, so a slow query in between cannot end it.
  lx::FrozenTickCountForTest clock(GetTickCount());
  EXPECT_FALSE(client.QueryControllerState("127.0.0.1", active, healthy));
  EXPECT_FALSE(active);
  EXPECT_TRUE(healthy);
  // Another address within the second gets its own answer (nothing listens there).
  client.QueryControllerState("127.0.0.9", active, healthy);
  EXPECT_FALSE(healthy);

  for (int i = 0; i < 16; ++i) datastore.SetControllerActive(true);
  client.QueryControllerState("127.0.0.1", active, healthy);
  EXPECT_FALSE(active) << "cached for a second";
  clock.Advance(1001);
  client.QueryControllerState("127.0.0.1", active, healthy);
  EXPECT_TRUE(active);
}

TEST_F(ReaderWriterTest, FaultsArePostedAndLongTextsCut) {
  StartService(true, true);
  LxControllerStateReaderWriter client("LxPanelServerCO");
  const LxControllerFault panel("Dropped Panel", "Lost Connection to Control Panel ID: 12");
  client.PostSystemFault(panel);
  const LxControllerFault longFault("Router Offline", std::string(400, 'r'));
  client.PostSystemFault(longFault);
  std::vector<LxControllerFault> faults;
  datastore.CopyControllerFaults(faults);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0], panel);
  EXPECT_EQ(faults[1].GetDescription(), std::string(243 - 14, 'r'));
  EXPECT_EQ(Count(ReadLog(), "PostSystemFault() fault texts cut to fit one message"), 1u);

  client.ClearSystemFault(longFault);
  client.ClearSystemFault(panel);
  datastore.CopyControllerFaults(faults);
  EXPECT_TRUE(faults.empty());
}

TEST_F(ReaderWriterTest, MissingServiceRestartsTheInstanceEveryHalfSecond) {
  {
    LxControllerStateReaderWriter client("Lonely");
    std::this_thread::sleep_for(2600ms);
    EXPECT_FALSE(client.GetControllerActive());
  }
  const std::string log = ReadLog();
  const std::size_t restarts = Count(log, ", stuck in state:  request sent but error received . Restarting.");
  EXPECT_GE(restarts, 2u) << log;
  EXPECT_LE(restarts, 4u) << log;
  EXPECT_EQ(Count(log, ", being started."), restarts);
  EXPECT_EQ(Count(log, "LxControllerStateReaderWriter::WatchdogThread Shutdown Success: 0"), 1u);
}

}  // namespace

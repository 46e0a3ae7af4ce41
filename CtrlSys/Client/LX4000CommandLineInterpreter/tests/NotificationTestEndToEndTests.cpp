// NOTIFYTEST against a single active controller: the real router server on a private bus, where
// the command registers its destinations, and the distributor's client-protocol port, through
// which it reads the names and takes. A take made at the router server, and the command's own
// takes, come back as its notification lines; at the end of the test it gives its
// registrations back. Root only (the controller runs in a network namespace of the test's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/NotificationTest.h"
#include "SingleControllerRig.h"

namespace lx::cli::testing {
namespace {

using namespace std::chrono_literals;

// Demo site: sources 1..31 are SRC01..., destinations 33..64 are DST01...; video is level 1.
constexpr std::int32_t kVideo = 1, kDst01 = 33, kOperator = 2;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Tells when the router server has announced a source on DST01's video level to this sink.
class WatchingSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* status) override {
    {
      std::lock_guard guard(m_lock);
      for (const LxDevNotifyData& c : changes) {
        if (c.lDstDevID == kDst01 && c.lDstVLID == kVideo) m_sources.push_back(c.lSrcDevID);
      }
    }
    m_changed.notify_all();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  bool WaitFor(std::int32_t source) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 15s, [&] { return std::count(m_sources.begin(), m_sources.end(), source) > 0; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::int32_t> m_sources;
};

class NotificationTestEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    m_commandLine = std::make_unique<CLX4000CommandLine>(
        m_out, [] { return std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort); });
    ASSERT_TRUE(m_rig.WaitUntilClientProtocolServes()) << "the client protocol port never answered";
  }

  void TearDown() override {
    m_test.reset();
    m_commandLine.reset();
    m_rig.Stop();
  }

  void MakeTest() {
    NotificationTestServices services = DefaultNotificationTestServices();
    services.random = [this] {
      if (m_draws.empty()) return 0u;
      const std::uint32_t next = m_draws.front();
      m_draws.pop_front();
      return next;
    };
    m_test = std::make_unique<CNotificationTestCommandProcessor>(m_tokens, 1, *m_commandLine, m_messages, services);
  }

  // Runs the command's timers on this thread, as the driver's wait does, and hands it what it
  // heard also before its run, until the output holds `pattern` or `limit` passes.
  // Only the output from `from` on is searched.
  bool ServeUntil(const std::string& pattern, std::chrono::milliseconds limit = 30s, std::size_t from = 0) {
    const std::regex wanted(pattern);
    const auto deadline = CommandTimers::Clock::now() + limit;
    while (!std::regex_search(m_out.str().substr(from), wanted)) {
      if (CommandTimers::Clock::now() >= deadline) return false;
      m_commandLine->WaitServingTimers(CommandTimers::Clock::now() + 20ms);
      m_test->HandleArrivedChanges();
    }
    return true;
  }

  // A take of `source` to DST01's video level made at the router server, as the distributor
  // makes one for any client.
  void TakeAtTheRouterServer(std::int32_t source) {
    LxDevTakeDataWithRtrID2 take{};
    take.lRtrID = lx::distributor::testing::SingleControllerRig::kVirtualRouter;
    take.oDevTakeData = {kVideo, source, kVideo, tmLxAutomatic, {}};
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxUnknownSWError;
    ASSERT_EQ(m_rig.RouterServer()->TakeByMode(kOperator, kDst01, {take}, &statuses, &overall), S_OK);
    ASSERT_EQ(overall, sLxSuccess);
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  std::ostringstream m_out;
  std::unique_ptr<CLX4000CommandLine> m_commandLine;
  TokenList m_tokens{"lxroute", "NOTIFYTEST"};
  ParseMessages m_messages;
  std::deque<std::uint32_t> m_draws;
  std::unique_ptr<CNotificationTestCommandProcessor> m_test;
};

TEST_F(NotificationTestEndToEnd, TakesAreReportedFromTheRouterServerUntilTheTestGivesItsRegistrationsBack) {
  MakeTest();
  ASSERT_TRUE(m_test->ParseArguments()) << ::testing::PrintToString(m_messages.lines);
  EXPECT_NE(m_out.str().find("Succeeded registering for destination DST01\n"), std::string::npos) << m_out.str();
  EXPECT_NE(m_out.str().find("Succeeded registering for destination DST32\n"), std::string::npos) << m_out.str();
  EXPECT_EQ(m_out.str().find("Failed registering"), std::string::npos) << m_out.str();

  TakeAtTheRouterServer(5);
  EXPECT_TRUE(ServeUntil("Got change notification for src SRC05 to dst DST01 on level 1 after 0ms\n")) << m_out.str();

  // Two takes of the command's own, through the controller: SRC07 to DST02, SRC08 to DST03.
  m_draws = {0, 1, 1, 6, 2, 7};
  ASSERT_TRUE(m_test->Execute());
  EXPECT_TRUE(ServeUntil("Finished test, notification average = [0-9]+\n")) << m_out.str();
  const std::string text = m_out.str();
  for (const char* line : {"Succeeded taking src SRC07 to dst DST02\n", "Succeeded taking src SRC08 to dst DST03\n",
                           "Succeeded unregistering for destination DST01\n",
                           "Succeeded unregistering for destination DST32\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The levels of a take are announced in any order.
  EXPECT_LT(text.find("Got change notification for src SRC07 to dst DST02 on level "),
            text.find("Succeeded taking src SRC08"))
      << text;
  EXPECT_LT(text.find("Got change notification for src SRC08 to dst DST03 on level "), text.find("Finished"))
      << "the end of the test waits for the last take's change\n"
      << text;
  EXPECT_EQ(text.find("Failed unregistering"), std::string::npos) << text;
  EXPECT_TRUE(m_commandLine->HasReconnected()) << "the test asks for the restart";

  // Registrations given back: another subscriber hears the next change, the command does not.
  auto watcher = MakeComObject<WatchingSink>();
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_rig.RouterServer()->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  LxStatus status = sLxFailed;
  ASSERT_EQ(source->DevRegisterNotify(watcher.Get(), {{kDst01, dncLxXPT}}, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  // What the command heard before it gave its registrations back may include the routers' state
  // read at their start, told when they became active.
  const std::size_t givenBack = m_out.str().size();
  TakeAtTheRouterServer(9);
  ASSERT_TRUE(watcher->WaitFor(9));
  EXPECT_FALSE(ServeUntil("src SRC09", 1s, givenBack)) << m_out.str();
  source->DevCancelNotify(watcher.Get(), &status);
}

}  // namespace
}  // namespace lx::cli::testing

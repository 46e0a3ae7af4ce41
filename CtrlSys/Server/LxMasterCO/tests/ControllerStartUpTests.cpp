// A whole controller on the demo site as the run command brings it up: the private bus, the
// registered programs and plug-ins, the router emulator, and the project's supervisor running
// the host agent and the system master, the master then starting the database server, the router
// server and the distributor. Everything runs in a network namespace of the test's own (root
// only), so that the agent's and the controller-state service's ports are theirs alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ControllerProcesses.h"
#include "ControllerSite.h"
#include "DistributorTakes.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Service/SupervisorServiceControl.h"
#include "StartupWatch.h"
#include "TestControllerSite.h"
#include "Utilities/CtrlState/ClientConnector.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using lx::run::testing::TakeAndReadBack;

constexpr auto kReadyLimit = 60s;
constexpr auto kRoleHeldWithoutMaster = 10s;

// Whether this host's controller-state service answers that the controller is active.
bool ServiceAnswersActive() {
  LxControllerStateUDPClientConnector service;
  bool active = false;
  bool healthy = false;
  return service.QueryStatus("127.0.0.1", active, healthy) && active;
}

// The processes of the controller's programs (the router emulator aside).
std::vector<std::string> SystemProcessesRunning(const std::string& binDir) {
  return lx::run::testing::ProcessesRunningFrom(binDir, [](const std::string& name) {
    for (const lx::run::SystemProgram& program : lx::run::SystemPrograms()) {
      if (name == program.program) return true;
    }
    return false;
  });
}

class ControllerStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(lx::run::testing::MakeTestControllerSite("lxcontroller", {}, &m_dir, &m_site));
    if (IsSkipped()) return;
    std::string error;
    m_bus = lx::bus::PrivateBus::Start(m_site.runDir, m_site.installRoot + "/share/dbus-1/services", &error);
    ASSERT_TRUE(m_bus) << error;
    ::setenv("LX_BUS_ADDRESS", m_bus->Address().c_str(), 1);
    ASSERT_TRUE(m_site.RegisterSystem(&error)) << error;
    m_emulator = m_site.StartRouterEmulator(&error);
    ASSERT_TRUE(m_emulator) << error;
    m_supervisor = m_site.StartSupervisor(&error);
    ASSERT_TRUE(m_supervisor) << error;
    const auto started = Clock::now();
    ASSERT_TRUE(WaitUntilReady()) << "not ready: " << m_watch->WaitingOn();
    std::printf("controller ready after %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  }

  void TearDown() override {
    m_watch.reset();
    if (m_supervisor) m_supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit);
    m_supervisor.reset();
    m_emulator.reset();
    m_bus.reset();
    if (!m_dir.empty()) lx::run::testing::RemoveFolderOnceItsProgramsEnded(m_dir);
  }

  bool WaitUntilReady() {
    m_watch = std::make_unique<lx::run::StartupWatch>(m_site, [](const std::string& line) {
      std::printf("  %s\n", line.c_str());
    });
    const auto deadline = Clock::now() + kReadyLimit;
    while (Clock::now() < deadline) {
      if (m_watch->Look()) return true;
      std::this_thread::sleep_for(200ms);
    }
    m_watch->ReportNotReady();
    return false;
  }

  std::string m_dir;
  lx::run::ControllerSite m_site;
  std::unique_ptr<lx::bus::PrivateBus> m_bus;
  std::unique_ptr<lx::ChildProcess> m_emulator;
  std::unique_ptr<lx::ChildProcess> m_supervisor;
  std::unique_ptr<lx::run::StartupWatch> m_watch;
};

TEST_F(ControllerStartUp, TakesSwitchTheVirtualRouterAndSigintEndsEveryProcess) {
  // The master waited for the supervised agent: the bus started no second one.
  EXPECT_EQ(lx::run::testing::ProcessesRunningFrom(m_site.binDir, [](const std::string& name) { return name == "LxAgent"; })
                .size(),
            1u);
  TakeAndReadBack(33, 5);
  TakeAndReadBack(34, 12);

  EXPECT_EQ(m_supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit), 0);
  m_supervisor.reset();
  const auto deadline = Clock::now() + 10s;
  std::vector<std::string> left = SystemProcessesRunning(m_site.binDir);
  while (!left.empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    left = SystemProcessesRunning(m_site.binDir);
  }
  EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
}

TEST_F(ControllerStartUp, AKilledComponentIsStartedAgainAndTakesWorkAgain) {
  for (const char* program : {"LxRtrServerCO", "LxDistributorCO", "LXDB"}) {
    SCOPED_TRACE(program);
    const int pid = m_watch->States().at(program).pid;
    ASSERT_GT(pid, 0);
    const auto killed = Clock::now();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto deadline = killed + kReadyLimit;
    bool back = false;
    while (!back && Clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      back = m_watch->Look() && m_watch->States().at(program).pid != pid;
    }
    ASSERT_TRUE(back) << program << " was not started again: " << m_watch->WaitingOn();
    std::printf("%s running again after %.1f s\n", program,
                std::chrono::duration<double>(Clock::now() - killed).count());
    TakeAndReadBack(35, 7);
  }
}

TEST_F(ControllerStartUp, AKilledAgentOrMasterRefusesNoTakeAndTheMasterStillRestartsComponents) {
  lx::run::testing::TakeAndReadBack(36, 1);
  for (const char* program : {"LxAgent", "LxMasterCO"}) {
    SCOPED_TRACE(program);
    const int pid = lx::run::PidOfProgram(m_site.binDir, program);
    ASSERT_GT(pid, 0);
    const auto killed = Clock::now();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Its supervisor starts it again; takes go on being accepted meanwhile. The controller reads
    // as active for ten seconds without its agent's answer or its master: a restart slower than
    // that (a loaded host, a sanitizer build) may be refused as not active past them, never before.
    const auto deadline = killed + kReadyLimit;
    bool back = false;
    for (std::int32_t src = 2; !back && Clock::now() < deadline; src = src % 30 + 2) {
      std::vector<LxStatus> statuses;
      ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeOnVideo(36, src, &statuses));
      if (Clock::now() - killed < kRoleHeldWithoutMaster) {
        EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess}) << "a take refused while " << program << " restarts";
      } else {
        EXPECT_THAT(statuses, ::testing::AnyOf(std::vector<LxStatus>{sLxSuccess}, std::vector<LxStatus>{sLxNotActive}));
      }
      std::this_thread::sleep_for(200ms);
      const int now = lx::run::PidOfProgram(m_site.binDir, program);
      // A restarted agent is back once its controller-state service answers: the master is not
      // killed before then, as a service that starts while the master is gone too cannot know
      // that it ran (two faults at once, which may refuse takes).
      back = now != 0 && now != pid && m_watch->Look() && ServiceAnswersActive();
    }
    ASSERT_TRUE(back) << program << " was not started again: " << m_watch->WaitingOn();
    std::printf("%s running again after %.1f s\n", program, std::chrono::duration<double>(Clock::now() - killed).count());
  }
  // The master, connected to the new agent, still starts again a component that went.
  const int server = m_watch->States().at("LxRtrServerCO").pid;
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  const auto deadline = Clock::now() + kReadyLimit;
  bool back = false;
  while (!back && Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    back = m_watch->Look() && m_watch->States().at("LxRtrServerCO").pid != server;
  }
  ASSERT_TRUE(back) << "the router server was not started again after the agent's restart: " << m_watch->WaitingOn();
  lx::run::testing::TakeAndReadBack(37, 9);
}

// The agent hangs (stopped, not gone): every call of the master's stop to it waits out the bus's
// time-out, yet the master's service still ends within the time its service manager allows.
TEST_F(ControllerStartUp, TheMastersStopEndsInTimeWhileItsAgentHangs) {
  const int agent = lx::run::PidOfProgram(m_site.binDir, "LxAgent");
  ASSERT_GT(agent, 0);
  ASSERT_EQ(::kill(agent, SIGSTOP), 0);
  const auto stopping = Clock::now();
  const lx::ServiceControlResult stop = lx::SupervisorServiceControl(m_site.runDir).StopService("LxMasterCO");
  const auto took = Clock::now() - stopping;
  ::kill(agent, SIGCONT);
  ASSERT_TRUE(stop.ok) << stop.error;
  std::printf("the master's stop took %.1f s\n", std::chrono::duration<double>(took).count());
  EXPECT_LT(took, lx::run::kServiceStopGrace) << "the supervisor had to kill the master";
}

}  // namespace

// The service actions of the agent protocol over a fake service control and a process table
// over a fake machine.
#include "Server/LxAgent/AgentServiceActions.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "Server/LxAgent/ProcessTable.h"
#include "Server/LxAgent/testutils/FakeMachine.h"
#include "Utilities/Core/testutils/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lx::ServiceControlResult;
using lx::agent::ServiceActions;

// Services of the system under the supervisor's names (their programs); the native-protocol
// interface's service is named LxExternalNP, its program LxNPExternal.
constexpr const char* kPlain = "LxSonyROT16SBus";
constexpr const char* kFailing = "LxNPExternal";

// Services that run while named in `running`; a stop waits while stops are held; the services in
// `failing` fail to start and to stop. Every call is recorded with the number of kills the
// machine had seen by then.
class FakeControl final : public lx::IServiceControl {
 public:
  explicit FakeControl(lx::agent::testing::FakeMachine& machine) : m_machine(machine) {}

  bool IsServiceRunning(const std::string& name) override {
    std::lock_guard lock(m_lock);
    return running.contains(name);
  }
  ServiceControlResult StartService(const std::string& name) override {
    std::lock_guard lock(m_lock);
    Record("start " + name);
    if (failing.contains(name)) return ServiceControlResult::Failed("broken");
    running.insert(name);
    return ServiceControlResult::Done();
  }
  ServiceControlResult StopService(const std::string& name) override {
    std::unique_lock lock(m_lock);
    m_released.wait(lock, [this] { return !m_holdStops; });
    Record("stop " + name);
    if (failing.contains(name)) return ServiceControlResult::Failed("broken");
    if (!slow.contains(name)) running.erase(name);
    return ServiceControlResult::Done();
  }
  ServiceControlResult RestartService(const std::string& name) override { return StartService(name); }

  void HoldStops(bool hold) {
    std::lock_guard lock(m_lock);
    m_holdStops = hold;
    m_released.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(m_lock);
    return m_calls;
  }

  std::set<std::string> running;
  std::set<std::string> failing;
  std::set<std::string> slow;  // still running after their stop was asked for

 private:
  void Record(const std::string& call) {
    std::lock_guard guard(m_machine.lock);
    m_calls.push_back(call + " after " + std::to_string(m_machine.killed.size()) + " kills");
  }

  lx::agent::testing::FakeMachine& m_machine;
  std::mutex m_lock;
  std::condition_variable m_released;
  bool m_holdStops = false;
  std::vector<std::string> m_calls;
};

// A result word that arrives later.
struct Answer {
  std::promise<std::string> promise;
  std::future<std::string> future = promise.get_future();
  ServiceActions::Reply Reply() {
    return [this](const std::string& word) { promise.set_value(word); };
  }
  bool Ready(std::chrono::milliseconds wait) { return future.wait_for(wait) == std::future_status::ready; }
};

using lx::testing::WaitUntil;

class ServiceActionsTest : public ::testing::Test {
 protected:
  ServiceActionsTest() {
    std::string pattern = (fs::temp_directory_path() / "lxagentsvc.XXXXXX").string();
    m_bin = ::mkdtemp(pattern.data());
    for (const char* service : {"LxMasterCO", kPlain, kFailing, "LxAgent", "LXDB"}) {
      std::ofstream(m_bin / service) << "#!/bin/sh\n";
      fs::permissions(m_bin / service, fs::perms::owner_all);
    }
    auto machine = std::make_unique<lx::agent::testing::FakeMachine>();
    m_machine = machine.get();
    lx::agent::ProcessTableSettings settings;
    settings.programFolder = m_bin.string();
    settings.roundsPerScan = 1000;
    m_table = std::make_unique<lx::agent::ProcessTable>(settings, std::move(machine), nullptr);
    m_control = std::make_unique<FakeControl>(*m_machine);
    m_control->failing.insert(kFailing);
  }
  ~ServiceActionsTest() override { fs::remove_all(m_bin); }

  std::unique_ptr<ServiceActions> MakeActions(std::chrono::milliseconds stragglerDelay = 10ms,
                                              std::uint32_t masterStopWaitSeconds = 1) {
    return std::make_unique<ServiceActions>(*m_control, lx::ServiceBackEnd::kSupervisor, *m_table, m_bin.string(), nullptr,
                                            lx::agent::ServiceActionTimes{stragglerDelay, masterStopWaitSeconds, 10ms});
  }

  fs::path m_bin;
  lx::agent::testing::FakeMachine* m_machine;
  std::unique_ptr<lx::agent::ProcessTable> m_table;
  std::unique_ptr<FakeControl> m_control;
};

TEST_F(ServiceActionsTest, AnswersAreTheStateFoundOrTheTrueResult) {
  const auto actions = MakeActions();
  m_control->running.insert("LxMasterCO");
  EXPECT_EQ(actions->Start(kPlain), "OK");
  EXPECT_TRUE(m_control->IsServiceRunning(kPlain));
  EXPECT_EQ(actions->Start(kPlain), "STARTED");
  EXPECT_EQ(actions->Start(kFailing), "ERROR");
  for (const char* notOurs : {"LxNothing", "LXDB", "sh", "../bin/LxSonyROT16SBus", ""}) {
    EXPECT_EQ(actions->Start(notOurs), "ERROR") << notOurs;
    Answer stop;
    actions->Stop(notOurs, stop.Reply());
    ASSERT_TRUE(stop.Ready(0ms));
    EXPECT_EQ(stop.future.get(), "ERROR");
  }
  Answer stopped;
  actions->Stop(kFailing, stopped.Reply());
  ASSERT_TRUE(stopped.Ready(0ms)) << "a service that does not run is answered at once";
  EXPECT_EQ(stopped.future.get(), "STOPPED");
  EXPECT_EQ(m_control->Calls(), (std::vector<std::string>{"start LxSonyROT16SBus after 0 kills", "start LxNPExternal after 0 kills"}));
}

TEST_F(ServiceActionsTest, AServiceGoesByEitherNameAndReachesItsBackEndByTheNameThatKnowsIt) {
  struct Case {
    lx::ServiceBackEnd backEnd;
    const char* known;
  };
  for (const Case& c : {Case{lx::ServiceBackEnd::kSystemd, "LxExternalNP"}, Case{lx::ServiceBackEnd::kSupervisor, "LxNPExternal"}}) {
    FakeControl control(*m_machine);
    ServiceActions actions(control, c.backEnd, *m_table, m_bin.string(), nullptr);
    EXPECT_EQ(actions.Start("LxExternalNP"), "OK");
    EXPECT_EQ(actions.Start("LxNPExternal"), "STARTED");
    EXPECT_EQ(actions.State("LxExternalNP"), "STARTED");
    EXPECT_EQ(control.running, std::set<std::string>{c.known});
    // A program of the folder that is no service, and a service whose program is not installed.
    fs::remove(m_bin / "LxNPExternal");
    EXPECT_EQ(actions.Start("LxExternalNP"), "ERROR");
    EXPECT_EQ(actions.Start("LXDB"), "ERROR");
    control.running.insert("LXDB");
    EXPECT_EQ(actions.State("LXDB"), "STOPPED") << "only the system's services are asked about";
    std::ofstream(m_bin / "LxNPExternal") << "#!/bin/sh\n";
    fs::permissions(m_bin / "LxNPExternal", fs::perms::owner_all);
  }
}

TEST_F(ServiceActionsTest, ARestartReadsAsStoppingThenStartingUntilItIsDone) {
  ServiceActions actions(*m_control, lx::ServiceBackEnd::kSupervisor, *m_table, m_bin.string(), nullptr,
                         lx::agent::ServiceActionTimes{10ms, 1, 500ms});
  m_control->running = {kPlain};
  m_control->HoldStops(true);
  Answer restart;
  actions.Restart(kPlain, restart.Reply());
  WaitUntil([&] { return actions.State(kPlain) != "STARTED"; });
  EXPECT_EQ(actions.State(kPlain), "STOPPING");
  m_control->HoldStops(false);
  WaitUntil([&] { return actions.State(kPlain) == "STARTING"; });
  EXPECT_EQ(actions.State(kPlain), "STARTING") << "in the pause before the start";
  ASSERT_TRUE(restart.Ready(5s));
  EXPECT_EQ(restart.future.get(), "OK");
  WaitUntil([&] { return actions.State(kPlain) != "STARTING"; });
  EXPECT_EQ(actions.State(kPlain), "STARTED");
}

TEST_F(ServiceActionsTest, TheAgentIsNeverStoppedOrRestartedThroughItself) {
  const auto actions = MakeActions();
  m_control->running = {"LxAgent"};
  EXPECT_EQ(actions->Start("LxAgent"), "STARTED");
  Answer stop;
  actions->Stop("LxAgent", stop.Reply());
  ASSERT_TRUE(stop.Ready(0ms)) << "refused at once, not left waiting on its own end";
  EXPECT_EQ(stop.future.get(), "ERROR");
  Answer restart;
  actions->Restart("LxAgent", restart.Reply());
  ASSERT_TRUE(restart.Ready(0ms));
  EXPECT_EQ(restart.future.get(), "ERROR");
  EXPECT_TRUE(m_control->Calls().empty());
}

TEST_F(ServiceActionsTest, StopIsAnsweredOnceTheServiceHasStopped) {
  const auto actions = MakeActions();
  m_control->running = {kPlain, kFailing};
  m_control->HoldStops(true);
  Answer stop;
  Answer failed;
  actions->Stop(kPlain, stop.Reply());
  actions->Stop(kFailing, failed.Reply());
  EXPECT_FALSE(stop.Ready(200ms));
  EXPECT_EQ(actions->State(kPlain), "STOPPING");
  m_control->HoldStops(false);
  ASSERT_TRUE(stop.Ready(10s));
  EXPECT_EQ(stop.future.get(), "OK");
  WaitUntil([&] { return actions->State(kPlain) != "STOPPING"; });
  EXPECT_EQ(actions->State(kPlain), "STOPPED") << "no action left under way";
  EXPECT_FALSE(m_control->IsServiceRunning(kPlain));
  ASSERT_TRUE(failed.Ready(10s));
  EXPECT_EQ(failed.future.get(), "ERROR");
}

TEST_F(ServiceActionsTest, RestartOfTheMasterKillsItsStragglersBeforeTheStart) {
  const auto actions = MakeActions();
  {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes[60] = (m_bin / "LxRtrServerCO").string();
    m_machine->processes[61] = "/usr/bin/LxRtrServerCO";  // not the system's program
  }
  m_table->ScanProcesses();
  m_control->running.insert("LxMasterCO");
  Answer restart;
  actions->Restart("LxMasterCO", restart.Reply());
  ASSERT_TRUE(restart.Ready(5s));
  EXPECT_EQ(restart.future.get(), "OK");
  EXPECT_EQ(m_control->Calls(),
            (std::vector<std::string>{"stop LxMasterCO after 0 kills", "start LxMasterCO after 1 kills"}));
  EXPECT_EQ(m_machine->killed, std::vector<std::int32_t>{60});

  Answer failed;
  m_control->running.insert(kFailing);
  actions->Restart(kFailing, failed.Reply());
  ASSERT_TRUE(failed.Ready(5s));
  EXPECT_EQ(failed.future.get(), "ERROR") << "not stopped: not started again either";
  EXPECT_EQ(m_control->Calls().back(), "stop LxNPExternal after 1 kills");
}

TEST_F(ServiceActionsTest, AnAgentStoppedDuringARestartOfTheMasterKillsNothing) {
  auto actions = MakeActions(10ms, 60);
  {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes[60] = (m_bin / "LxRtrServerCO").string();
  }
  m_table->ScanProcesses();
  m_control->running.insert("LxMasterCO");
  m_control->slow.insert("LxMasterCO");  // ending in order, its components first
  Answer restart;
  actions->Restart("LxMasterCO", restart.Reply());
  WaitUntil([&] { return !m_control->Calls().empty(); });
  ASSERT_EQ(m_control->Calls(), std::vector<std::string>{"stop LxMasterCO after 0 kills"});
  actions.reset();  // the agent stops while the restart waits for the master to be gone
  EXPECT_TRUE(m_machine->killed.empty());
  EXPECT_EQ(m_control->Calls(), std::vector<std::string>{"stop LxMasterCO after 0 kills"}) << "nor started";
}

TEST_F(ServiceActionsTest, ActionsAreBoundedAndTheirWaitsEndWithTheAgent) {
  auto actions = MakeActions(std::chrono::hours(1));
  m_control->running = {"LxMasterCO", kPlain};
  m_control->HoldStops(true);
  std::vector<std::unique_ptr<Answer>> held;
  for (std::size_t i = 0; i < ServiceActions::kMaxRunning; ++i) {
    held.push_back(std::make_unique<Answer>());
    actions->Stop(kPlain, held.back()->Reply());
  }
  Answer refused;
  actions->Stop(kPlain, refused.Reply());
  ASSERT_TRUE(refused.Ready(0ms));
  EXPECT_EQ(refused.future.get(), "ERROR");
  m_control->HoldStops(false);
  for (const auto& answer : held) ASSERT_TRUE(answer->Ready(10s));

  // The master's stop waits an hour before its stragglers die; the agent's end cuts that short.
  m_control->running.insert("LxMasterCO");
  Answer master;
  actions->Stop("LxMasterCO", master.Reply());
  ASSERT_TRUE(master.Ready(10s));
  EXPECT_EQ(master.future.get(), "OK");
  const auto before = std::chrono::steady_clock::now();
  actions.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_TRUE(m_machine->killed.empty());
}

}  // namespace

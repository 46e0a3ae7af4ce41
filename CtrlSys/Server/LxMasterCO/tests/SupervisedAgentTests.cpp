// When the master waits for its host's agent before calling it: only where a service control
// runs the agent (or the master itself), and then until the agent serves, however long.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "AgentRep.h"
#include "Platform/Service/ServiceStateQuery.h"

namespace {

using lx::master::SupervisedAgent;
using lx::master::WaitForSupervisedAgent;

// Answers from a fixed set of names, so a service's state does not change during a wait.
class RunningServices final : public lx::IServiceStateQuery {
 public:
  explicit RunningServices(std::set<std::string> running) : m_running(std::move(running)) {}
  bool IsServiceRunning(const std::string& name) override { return m_running.contains(name); }

 private:
  std::set<std::string> m_running;
};

// An agent that serves from look number `servesFrom` on, counting from 0.
struct Agent {
  int servesFrom = 0;
  std::atomic<int> looks{0};
  // The count is compared before it goes up: with servesFrom 3, looks 0, 1 and 2 answer false and
  // the 4th answers true, which leaves looks at 4. It always has an answer; the test of the silent
  // bus uses its own callback for nullopt.
  std::optional<bool> Serving() { return looks++ >= servesFrom; }
};

TEST(SupervisedAgent, WaitsOnlyForAnAgentOfTheServiceControlAndThenUntilItServes) {
  const struct {
    const char* what;
    bool control;
    std::set<std::string> running;
    // The 5 in the rows that expect no look would cause a wait if the agent were asked at all.
    int servesFrom;
    int expectedLooks;
    bool expectedWaiting;
  } cases[] = {
      {"no service control: activation starts the agent", false, {}, 5, 0, false},
      {"neither service runs: a master started by hand", true, {}, 5, 0, false},
      {"the agent's service runs and serves already", true, {"LxAgent"}, 0, 1, false},
      {"the agent's service runs and serves on the 4th look", true, {"LxAgent"}, 3, 4, true},
      {"only the master's service runs: the agent is being started again", true, {"LxMasterCO"}, 3, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunningServices services(c.running);
    Agent agent{c.servesFrom};
    lx::Event stop(true);
    int waitingCalls = 0;
    // A null query stands for a host without a service control.
    const SupervisedAgent supervised{c.control ? &services : nullptr, "LxAgent", "LxMasterCO",
                                     [&] { return agent.Serving(); }};
    // True both when there is nothing to wait for and when the agent came to serve; false is left
    // for a wait ended by the stop.
    EXPECT_TRUE(WaitForSupervisedAgent(supervised, stop, [&] { ++waitingCalls; }));
    EXPECT_EQ(agent.looks.load(), c.expectedLooks);
    // The callback tells of the wait once, not at each look: three failed looks still give one
    // call, and an agent that serves at the first look gives none.
    EXPECT_EQ(waitingCalls, c.expectedWaiting ? 1 : 0);
  }
}

TEST(SupervisedAgent, ABusThatCannotAnswerIsNoAgentAndTheStopEndsTheWait) {
  RunningServices services({"LxAgent"});
  std::atomic<int> looks{0};
  // The return type is spelled out because a bare nullopt would not deduce to optional<bool>.
  const SupervisedAgent supervised{&services, "LxAgent", "LxMasterCO", [&]() -> std::optional<bool> {
                                     ++looks;
                                     return std::nullopt;
                                   }};
  lx::Event stop(true);
  // Stops only after the third look, which proves that an unanswered look neither ends the wait
  // nor counts as serving.
  std::thread stopper([&] {
    while (looks.load() < 3) std::this_thread::yield();
    stop.Set();
  });
  EXPECT_FALSE(WaitForSupervisedAgent(supervised, stop, nullptr));
  stopper.join();
  // At least 3, since further looks may come before the stop is noticed.
  EXPECT_GE(looks.load(), 3);
}

}  // namespace

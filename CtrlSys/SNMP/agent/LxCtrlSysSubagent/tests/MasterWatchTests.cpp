// Whether this host's system master runs, against the fake host agent on a private bus: the
// agent's list at the start, its notifications of the master going and coming, and nothing known
// without an agent.
#include "LxCtrlSysSubagent/MasterWatch.h"

#include <gtest/gtest.h>

#include "FakeAgent.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"

namespace {

using lx::snmp::ctrlsys::MasterWatch;
using lx::testing::FakeAgent;

// The bus is set up and torn down around each test, so the agent that one test installs is not
// there for the other, which needs a bus without one.
class MasterWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { bus.SetUp(); }
  void TearDown() override { bus.TearDown(); }
  lx::bus::testing::BusTestEnvironment bus;
};

TEST_F(MasterWatchTest, NothingIsKnownWithoutAHostAgent) {
  MasterWatch watch("ctl1");
  // Unknown is an empty optional, kept apart from the false that an agent's list without a master
  // gives.
  EXPECT_EQ(watch.MasterRunning(), std::nullopt);
  EXPECT_EQ(watch.MasterRunning(), std::nullopt) << "asked again at each poll";
}

TEST_F(MasterWatchTest, TheAgentsListAndNotificationsOfThisHostsMasterDecide) {
  ASSERT_EQ(FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  struct Case {
    std::vector<FakeAgent::HostProcess> processes;
    bool running;
  };
  // Host and image name both count: LxMasterCO on ctl2 leaves ctl1 at false, while LxMasterCO or
  // lxmaster on ctl1 gives true.
  const Case cases[] = {
      {{{"ctl1", "LxMasterCO", 42}, {"ctl1", "LxDistributorCO", 43}}, true},
      {{{"ctl2", "LxMasterCO", 42}, {"ctl1", "LxDistributorCO", 43}}, false},  // another host's
      {{{"ctl1", "lxmaster", 44}}, true},
      {{{"ctl1", "sshd", 45}}, false},
  };
  for (const Case& c : cases) {
    FakeAgent::SetHostProcesses(c.processes);
    // A new watch per case, made after the list is set, keeps an earlier case's answer out of this
    // one.
    MasterWatch watch("ctl1");
    EXPECT_EQ(watch.MasterRunning(), c.running) << c.processes.front().imageName;
  }

  FakeAgent::SetHostProcesses({{"ctl1", "LxMasterCO", 42}});
  MasterWatch watch("ctl1");
  ASSERT_EQ(watch.MasterRunning(), true);
  watch.Sink().NotifyProcessStateChange(1, {{"ctl2", 42, psLxGone}});
  EXPECT_EQ(watch.MasterRunning(), true) << "the same number on another host";
  watch.Sink().NotifyProcessStateChange(1, {{"ctl1", 42, psLxGone}});
  EXPECT_EQ(watch.MasterRunning(), false);
  // The notification carries host, number and state but no image name, so the list naming process
  // 50 is in place before it is sent.
  FakeAgent::SetHostProcesses({{"ctl1", "LxMasterCO", 50}});
  watch.Sink().NotifyProcessStateChange(1, {{"ctl1", 50, psLxOk}});
  EXPECT_EQ(watch.MasterRunning(), true) << "a new master process";
}

}  // namespace

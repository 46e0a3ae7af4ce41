// The master agent and the control-system subagent on a running single controller (the
// distributor, the router server with the virtual router and the emulated Ethernet router, the
// controller-state service, all in a network namespace of the test's own; root only), checked
// with the SNMP command-line tools and a trap receiver: this controller's role and health, the
// routers table following a router that goes off line, the subagent's return after the master
// and the distributor restart, and both subagents of the controller (this one and the
// master-control subagent with a scripted processor) answering what is true again after the
// master agent, the distributor and the processor are each killed and started again.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "FakeAgent.h"
#include "FakeMxpu.h"
#include "Frame/testutils/AgentTestTools.h"
#include "LxMasterControlSubagent/MasterControlLink.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/ComputerName.h"
#include "SingleControllerRig.h"

namespace lx::snmp::ctrlsys {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTree = ".1.3.6.1.4.1.32473.3.1";
constexpr std::uint16_t kTrapPort = 1162;
constexpr const char* kLocation = ".1.3.6.1.4.1.32473.3.1.1.1.1.1.4.0";
constexpr const char* kIsRunning = ".1.3.6.1.4.1.32473.3.1.1.1.1.2.1.0";
constexpr const char* kTarget = "127.0.0.1:7700";

class CtrlSysSubagentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(lx::distributor::testing::SingleControllerRig::WaitUntilClientProtocolServes());
    m_dir = rig.UserLocal();
    agents = std::make_unique<lx::snmp::testing::AgentProcesses>(m_dir);
    const RegistryKey settings =
        RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config");
    settings.WriteDword("TrapPort", kTrapPort);
    settings.WriteString("version", "v2c");
    settings.WriteString("ConfigFolder", (m_dir / "store").string());
    receiver = std::make_unique<lx::snmp::testing::TrapReceiver>(m_dir, kTrapPort);
    ASSERT_EQ(receiver->Error(), "");
    master = Start("LxSNMPMasterAgent");
    subagent = Start("LxSNMPCtrlSysSubagent");
  }

  void TearDown() override {
    if (HasFailure() && agents) agents->PrintOutputs();
  }

  std::unique_ptr<ChildProcess> Start(const std::string& program) { return agents->Start(program); }

  std::string Walk() { return lx::snmp::testing::SnmpTool("snmpwalk", {"-v2c", "-c", "tarnwig", kTarget, kTree}); }

  // The SET's output, empty when it was refused (SNMPv3 with privacy, as writes need).
  std::string Set(const std::string& oid, const std::string& text) {
    auto arguments = lx::snmp::testing::V3Access(kTarget);
    arguments.insert(arguments.end(), {oid, "s", text});
    return lx::snmp::testing::SnmpTool("snmpset", arguments);
  }

  // The routers-table row that carries router `id`, 0 when none does.
  static int RowOfRouter(const std::string& walk, int id) {
    const std::string idColumn = ".1.3.6.1.4.1.32473.3.1.1.1.2.3.1.3.";
    std::istringstream lines(walk);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(idColumn, 0) != 0) continue;
      int row = 0, value = 0;
      if (std::sscanf(line.c_str() + idColumn.size(), "%d = Gauge32: %d", &row, &value) == 2 && value == id) return row;
    }
    return 0;
  }

  // Waits until `holds` is true of a walk; the last walk.
  std::string WaitForWalk(const std::function<bool(const std::string&)>& holds, std::chrono::seconds limit = 30s) {
    std::string walk;
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(250ms)) {
      walk = Walk();
      if (holds(walk)) return walk;
    }
    ADD_FAILURE() << "last walk:\n" << walk;
    return walk;
  }

  std::string WaitForRouter(int id, int online) {
    return WaitForWalk([&](const std::string& walk) {
      const int row = RowOfRouter(walk, id);
      return row != 0 && walk.find(".1.3.6.1.4.1.32473.3.1.1.1.2.3.1.4." + std::to_string(row) +
                                   " = INTEGER: " + std::to_string(online)) != std::string::npos;
    });
  }

  bool TrapsHold(const std::string& text) { return receiver->Holds(text); }

  lx::distributor::testing::SingleControllerRig rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                     LX_CTRLSTATE_SERVICE_PROGRAM,
                                                     {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  std::unique_ptr<lx::snmp::testing::TrapReceiver> receiver;
  std::unique_ptr<lx::snmp::testing::AgentProcesses> agents;
  std::unique_ptr<ChildProcess> master, subagent;
  std::filesystem::path m_dir;
};

TEST_F(CtrlSysSubagentEndToEnd, ShowsThisControllerAndItsRoutersAndTrapsARouterGoingOffLine) {
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);
  // The controller-state service's answers count once they agree a few times in a row.
  const std::string walk = WaitForWalk([](const std::string& w) {
    return w.find(".1.3.6.1.4.1.32473.3.1.1.1.1.2.2.0 = INTEGER: 1") != std::string::npos;
  });
  for (const char* line : {".1.3.6.1.4.1.32473.3.1.1.1.1.1.1.0 = STRING: \"LX4000\"",
                           ".1.3.6.1.4.1.32473.3.1.1.1.1.2.1.0 = INTEGER: 1",           // active
                           ".1.3.6.1.4.1.32473.3.1.1.1.1.2.2.0 = INTEGER: 1",           // healthy
                           ".1.3.6.1.4.1.32473.3.1.1.1.1.3.1.2.1 = STRING: \"Controller 1\"",
                           ".1.3.6.1.4.1.32473.3.1.1.1.1.1.5.0 = INTEGER: 2",           // no partner
                           ".1.3.6.1.4.1.32473.3.1.1.1.2.1.1.0 = Gauge32: 2",           // the demo's routers
                           ".1.3.6.1.4.1.32473.3.1.1.1.3.1.1.0 = Gauge32: ",            // the demo's panels
                           ".1.3.6.1.4.1.32473.3.1.1.1.3.1.2.0 = Gauge32: 0"}) {      // no panel server here
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_NE(RowOfRouter(walk, lx::distributor::testing::SingleControllerRig::kVirtualRouter), 0) << walk;

  rig.StopEthernetRouter();
  const std::string after = WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 2);
  const int row = RowOfRouter(after, lx::distributor::testing::SingleControllerRig::kEthernetRouter);
  EXPECT_NE(after.find(".1.3.6.1.4.1.32473.3.1.1.1.2.3.1.9." + std::to_string(row) + " = INTEGER: 5"), std::string::npos)
      << after;
  EXPECT_TRUE(TrapsHold(".1.3.6.1.4.1.32473.3.1.1.2.0.8"));
  EXPECT_TRUE(TrapsHold(".1.3.6.1.4.1.32473.3.1.1.1.2.3.1.7." + std::to_string(row) + " = STRING: \"Unknown protocol\""))
      << "the notification names the protocol as the table does";
}

TEST_F(CtrlSysSubagentEndToEnd, ComesBackAfterRestartsAndKeepsItsLocation) {
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);
  master->Stop(SIGTERM);
  master = Start("LxSNMPMasterAgent");
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);

  // A location set with privacy outlives a restart of the subagent; a longer one is refused.
  EXPECT_EQ(Set(kLocation, std::string(33, 'x')), "");
  EXPECT_NE(Set(kLocation, "Rack 7, Studio B"), "");
  subagent->Stop(SIGTERM);
  subagent = Start("LxSNMPCtrlSysSubagent");
  WaitForWalk([](const std::string& walk) {
    return walk.find(std::string(kLocation) + " = STRING: \"Rack 7, Studio B\"") != std::string::npos;
  });

  ASSERT_EQ(rig.RestartDistributor(), "");
  // While the distributor is away the routers table empties; it fills again once it serves.
  WaitForWalk([](const std::string& walk) { return RowOfRouter(walk, 2) == 0; });
  ASSERT_TRUE(lx::distributor::testing::SingleControllerRig::WaitUntilClientProtocolServes());
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);
}

TEST_F(CtrlSysSubagentEndToEnd, ThisControllerRunsOnlyWhileTheHostAgentListsItsSystemMaster) {
  WaitForWalk([](const std::string& walk) { return walk.find(std::string(kIsRunning) + " = INTEGER: 1") != std::string::npos; });
  // A host agent comes that lists no system master on this host.
  ASSERT_EQ(lx::testing::FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  lx::testing::FakeAgent::SetHostProcesses({{GetComputerName(), "LxDistributorCO", 7}});
  WaitForWalk([](const std::string& walk) { return walk.find(std::string(kIsRunning) + " = INTEGER: 2") != std::string::npos; });
  EXPECT_TRUE(TrapsHold(".1.3.6.1.4.1.32473.3.1.1.2.0.2")) << "the not-running notification";

  // Started again with its master listed, it runs.
  lx::testing::FakeAgent::SetHostProcesses({{GetComputerName(), "LxMasterCO", 8}});
  subagent->Stop(SIGTERM);
  subagent = Start("LxSNMPCtrlSysSubagent");
  WaitForWalk([](const std::string& walk) { return walk.find(std::string(kIsRunning) + " = INTEGER: 1") != std::string::npos; });
}

TEST_F(CtrlSysSubagentEndToEnd, BothSubagentsAnswerTrulyAfterTheMasterTheDistributorAndTheProcessorAreKilled) {
  constexpr const char* kProcessorTree = ".1.3.6.1.4.1.32473.3.3.1";
  constexpr const char* kConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 1";
  constexpr const char* kNotConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 5";
  const std::string reference = ".1.3.6.1.4.1.32473.3.3.1.1.4.1.3.1.1 = STRING: ";
  const auto statusList = [](std::uint32_t videoReference) {
    return mxpu_test::Items({{0x3000, {videoReference}}});  // 1: the reference is there, 0: it is not
  };
  const auto processorWalk = [&] { return lx::snmp::testing::SnmpTool("snmpwalk", {"-v2c", "-c", "tarnwig", kTarget, kProcessorTree}); };
  const auto waitForProcessor = [&](const std::string& text) {
    if (lx::snmp::testing::WaitUntil([&] { return processorWalk().find(text) != std::string::npos; }, 30s)) return true;
    std::printf("last walk:\n%s\n", processorWalk().c_str());
    return false;
  };

  auto processor = std::make_unique<mxpu_test::FakeMxpu>();
  const std::uint16_t processorPort = processor->Port();
  processor->Set(MasterControlLink::kStatusList, statusList(1));
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
  RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config").WriteDword("MasterControlPort", processorPort);
  const auto masterControl = Start("LxSNMPMasterControlSubagent");
  // Registered with the master agent (it may start before the master listens and try again).
  ASSERT_TRUE(waitForProcessor(".1.3.6.1.4.1.32473.3.3.1.1.1.2.0 = Gauge32: "));
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);
  auto access = lx::snmp::testing::V3Access(kTarget);
  access.insert(access.end(), {".1.3.6.1.4.1.32473.3.3.1.1.3.1.7.1", "i", "4", ".1.3.6.1.4.1.32473.3.3.1.1.3.1.3.1", "a", "127.0.0.1"});
  ASSERT_NE(lx::snmp::testing::SnmpTool("snmpset", access), "");
  ASSERT_TRUE(waitForProcessor(reference + "\"Video Reference OK\""));

  // The master agent killed and started again: both register again, and what the processor
  // tells from then on shows.
  master->Stop(SIGKILL);
  master = Start("LxSNMPMasterAgent");
  processor->Set(MasterControlLink::kStatusList, statusList(0));
  EXPECT_TRUE(waitForProcessor(reference + "\"Video Reference Problem\"")) << "the master-control subagent after the master";
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);

  // The distributor killed and made again: the router that goes off line afterwards shows so.
  ASSERT_EQ(rig.RestartDistributor(), "");
  ASSERT_TRUE(lx::distributor::testing::SingleControllerRig::WaitUntilClientProtocolServes());
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 1);
  rig.StopEthernetRouter();
  WaitForRouter(lx::distributor::testing::SingleControllerRig::kEthernetRouter, 2);

  // The processor gone and started again on its port: not connected, then connected with its values.
  processor.reset();
  EXPECT_TRUE(waitForProcessor(kNotConnected)) << "the processor away";
  processor = std::make_unique<mxpu_test::FakeMxpu>(processorPort);
  processor->Set(MasterControlLink::kStatusList, statusList(1));
  EXPECT_TRUE(waitForProcessor(kConnected)) << "the processor back";
  EXPECT_TRUE(waitForProcessor(reference + "\"Video Reference OK\""));

  // Neither subagent was started again.
  EXPECT_FALSE(subagent->WaitFor(0ms).has_value());
  EXPECT_FALSE(masterControl->WaitFor(0ms).has_value());
}

}  // namespace
}  // namespace lx::snmp::ctrlsys

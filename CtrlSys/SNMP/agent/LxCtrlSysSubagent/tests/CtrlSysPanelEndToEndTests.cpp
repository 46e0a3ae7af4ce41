// The control-system subagent with the panel server and the demo site's 4707 panel played by a
// scripted panel, on a running single controller in a network namespace of the test's own (root
// only), checked with the SNMP command-line tools and a trap receiver: the panel the server lists
// is counted, a panel the site does not know shows as a row of the panel error table and as a
// notification, and so does the listed panel once it stops answering the server's polls, until it
// announces itself again.
#include <gtest/gtest.h>

#include "Frame/testutils/AgentTestTools.h"
#include "PanelServerPort.h"
#include "Platform/Registry/RegistryKey.h"
#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::snmp::ctrlsys {
namespace {

constexpr std::uint8_t kType4707 = 19;
constexpr std::uint16_t kTrapPort = 1162;
constexpr const char* kPanels = ".1.3.6.1.4.1.32473.3.1.1.1.3";
constexpr const char* kErrorRow = ".1.3.6.1.4.1.32473.3.1.1.1.3.3.1";
constexpr const char* kTrapEnable = ".1.3.6.1.4.1.32473.3.1.1.1.3.2.1.0";

class CtrlSysPanelEndToEnd : public lx::panel::testing::ScriptedPanelEndToEnd {
 protected:
  CtrlSysPanelEndToEnd() : ScriptedPanelEndToEnd(lx::demo::kDemo4707Panel, kType4707) {
    // Polled from the start, once a second, and dropped after five unanswered polls, as on a controller.
    m_serverSettings.firstPollDelayMs = 0;
  }

  void SetUp() override {
    ScriptedPanelEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_port = lx::panel::StartPanelServerPort(*m_server, lx::panel::PanelServerPortSettings(*m_server));
    ASSERT_TRUE(m_port);
    ASSERT_TRUE(lx::distributor::testing::SingleControllerRig::WaitUntilClientProtocolServes());
    m_dir = m_rig.UserLocal();
    m_agents = std::make_unique<lx::snmp::testing::AgentProcesses>(m_dir);
    const RegistryKey settings = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config");
    settings.WriteDword("TrapPort", kTrapPort);
    settings.WriteString("version", "v2c");
    settings.WriteString("ConfigFolder", (m_dir / "store").string());
    m_traps = std::make_unique<lx::snmp::testing::TrapReceiver>(m_dir, kTrapPort);
    ASSERT_EQ(m_traps->Error(), "");
    m_master = m_agents->Start("LxSNMPMasterAgent");
    m_subagent = m_agents->Start("LxSNMPCtrlSysSubagent");
  }

  void TearDown() override {
    if (HasFailure() && m_agents) m_agents->PrintOutputs();
    m_subagent.reset();
    m_master.reset();
    m_port.reset();
    ScriptedPanelEndToEnd::TearDown();
  }

  std::string Walk() { return lx::snmp::testing::SnmpTool("snmpwalk", {"-v2c", "-c", "tarnwig", "127.0.0.1:7700", kPanels}); }

  bool WaitForWalk(const std::string& text) {
    if (lx::snmp::testing::WaitUntil([&] { return Walk().find(text) != std::string::npos; }, std::chrono::seconds(30))) {
      return true;
    }
    std::printf("last walk:\n%s\n", Walk().c_str());
    return false;
  }

  std::unique_ptr<CLxepIOCPServer> m_port;
  std::unique_ptr<lx::snmp::testing::TrapReceiver> m_traps;
  std::unique_ptr<lx::snmp::testing::AgentProcesses> m_agents;
  std::unique_ptr<ChildProcess> m_master, m_subagent;
  std::filesystem::path m_dir;
};

TEST_F(CtrlSysPanelEndToEnd, TheListedPanelIsCountedAndAnUnknownPanelIsAnErrorRow) {
  ASSERT_TRUE(WaitForWalk(std::string(kPanels) + ".1.2.0 = Gauge32: 1")) << "the demo panel the server lists";
  EXPECT_NE(Walk().find(std::string(kPanels) + ".1.3.0 = Gauge32: 0"), std::string::npos) << "no errors yet";

  // A panel with an ID the site does not have announces itself: the server refuses it.
  lx::rtrprotocol::testing::PeerScript stranger(
      LX_SCRIPTED_PANEL, {std::to_string(m_server->Session()->ReceivePort()), "999", std::to_string(kType4707), m_commands});
  ASSERT_TRUE(WaitForWalk(std::string(kErrorRow) + ".9.1 = STRING: \"Bad ID\""));
  const std::string walk = Walk();
  for (const std::string& line : {std::string(kPanels) + ".1.3.0 = Gauge32: 1", std::string(kErrorRow) + ".6.1 = Gauge32: 999",
                                  std::string(kErrorRow) + ".7.1 = IpAddress: 127.0.0.1",
                                  std::string(kErrorRow) + ".10.1 = INTEGER: 5"}) {
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_TRUE(m_traps->Holds(".1.3.6.1.4.1.32473.3.1.1.2.0.11")) << "the critical panel notification";
  EXPECT_TRUE(m_traps->Holds("\"Bad ID\""));
}

TEST_F(CtrlSysPanelEndToEnd, APanelThatStopsAnsweringIsAnErrorRowUntilItIsBack) {
  ASSERT_TRUE(WaitForWalk(std::string(kPanels) + ".1.2.0 = Gauge32: 1"));
  // Every notification from now on, a panel coming on line too.
  auto access = lx::snmp::testing::V3Access("127.0.0.1:7700");
  access.insert(access.end(), {kTrapEnable, "i", "1"});
  ASSERT_NE(lx::snmp::testing::SnmpTool("snmpset", access), "");

  m_panel.reset();  // the panel goes silent: the server drops it after five unanswered polls
  ASSERT_TRUE(WaitForWalk(std::string(kErrorRow) + ".9.1 = STRING: \"Dropped Panel\""));
  const std::string walk = Walk();
  for (const std::string& line : {std::string(kPanels) + ".1.2.0 = Gauge32: 0", std::string(kPanels) + ".1.3.0 = Gauge32: 1",
                                  std::string(kErrorRow) + ".6.1 = Gauge32: " + std::to_string(lx::demo::kDemo4707Panel),
                                  std::string(kErrorRow) + ".7.1 = IpAddress: 127.0.0.1",
                                  std::string(kErrorRow) + ".10.1 = INTEGER: 5"}) {
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_TRUE(m_traps->Holds(".1.3.6.1.4.1.32473.3.1.1.2.0.11")) << "the critical panel notification";
  EXPECT_TRUE(m_traps->Holds("\"Dropped Panel\""));
  EXPECT_FALSE(m_traps->Holds("\"On Line\"", std::chrono::milliseconds(0)));

  // Its next announcement clears the error: listed again, and reported on line.
  StartScriptedPanel();
  ASSERT_TRUE(WaitForWalk(std::string(kPanels) + ".1.2.0 = Gauge32: 1"));
  EXPECT_TRUE(WaitForWalk(std::string(kPanels) + ".1.3.0 = Gauge32: 0")) << "the dropped panel's error is gone";
  EXPECT_TRUE(m_traps->Holds(".1.3.6.1.4.1.32473.3.1.1.2.0.9")) << "the information notification";
  EXPECT_TRUE(m_traps->Holds("\"On Line\""));
}

}  // namespace
}  // namespace lx::snmp::ctrlsys

// The master agent and the master-control subagent as processes, with a scripted processor on
// loopback, checked with the SNMP command-line tools: a manager with write access creates a row
// and sets its address, the row shows the processor's connection and follows it, and the row
// outlives restarts of the master, of the subagent and the processor's dropped connection.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeMxpu.h"
#include "Frame/testutils/AgentTestTools.h"
#include "LxMasterControlSubagent/MasterControlLink.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx::snmp {
namespace {

using namespace std::chrono_literals;
using lx::snmp::testing::Dword;
using lx::snmp::testing::FreePort;

constexpr const char* kTree = ".1.3.6.1.4.1.32473.3.3.1";
constexpr const char* kRowStatus = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.7.1";
constexpr const char* kRowAddress = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.3.1";
constexpr const char* kConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 1";
constexpr const char* kNotConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 5";

class MasterControlSubagentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
    const char* bin = std::getenv("LX_BUILD_BIN");
    m_bin = bin ? bin : ".";
    m_store = registry.Dir() / "store";
    std::filesystem::create_directories(m_store);
    m_snmpPort = FreePort(SOCK_DGRAM);
    m_agentxPort = FreePort(SOCK_STREAM);
    lx::testing::TempRegistry::WriteFile(registry.MachineFile(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n"
        "\"ListeningPort\"=dword:" + Dword(m_snmpPort) + "\n\"AgentXPort\"=dword:" + Dword(m_agentxPort) +
        "\n\"TrapPort\"=dword:" + Dword(FreePort(SOCK_DGRAM)) + "\n\"MasterControlPort\"=dword:" + Dword(processor.Port()) +
        "\n\"version\"=\"v1\"\n\"ConfigFolder\"=\"" + m_store.string() + "\"\n");
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const char* program : {"LxSNMPMasterAgent", "LxSNMPMasterControlSubagent"}) {
      std::ifstream in(registry.Dir() / (std::string(program) + ".out"));
      std::stringstream out;
      out << in.rdbuf();
      std::printf("--- %s:\n%s\n", program, out.str().c_str());
    }
  }

  std::unique_ptr<ChildProcess> Start(const std::string& program) {
    std::string error;
    auto child = ChildProcess::Start(m_bin + "/" + program, {}, &error, (registry.Dir() / (program + ".out")).string());
    EXPECT_TRUE(child) << error;
    return child;
  }

  std::string Target() const { return "127.0.0.1:" + std::to_string(m_snmpPort); }
  std::string Walk() { return lx::snmp::testing::SnmpTool("snmpwalk", {"-v2c", "-c", "tarnwig", Target(), kTree}); }
  // Creates row 1 with the processor's address in one request; the tool's output, empty when refused.
  std::string CreateRow(std::vector<std::string> access) {
    access.insert(access.end(), {kRowStatus, "i", "4", kRowAddress, "a", "127.0.0.1"});
    return lx::snmp::testing::SnmpTool("snmpset", access);
  }
  bool WaitForWalk(const std::string& text) {
    for (int i = 0; i < 150; ++i) {
      if (Walk().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    std::printf("last walk:\n%s\n", Walk().c_str());
    return false;
  }

  lx::testing::TempRegistry registry;
  mxpu_test::FakeMxpu processor;
  std::unique_ptr<ChildProcess> master, subagent;
  std::string m_bin;
  std::filesystem::path m_store;
  std::uint16_t m_snmpPort = 0, m_agentxPort = 0;
};

TEST_F(MasterControlSubagentEndToEnd, AWriterSetsTheAddressAndTheRowFollowsTheProcessorAcrossRestarts) {
  master = Start("LxSNMPMasterAgent");
  subagent = Start("LxSNMPMasterControlSubagent");
  ASSERT_TRUE(WaitForWalk(".1.3.6.1.4.1.32473.3.3.1.1.1.2.0 = Gauge32: 3900"));
  EXPECT_EQ(CreateRow({"-v2c", "-c", "tarnwig", Target()}), "") << "a read-only community sets no address";
  EXPECT_EQ(Walk().find(".3.3.1.1.3.1.7.1 "), std::string::npos);
  ASSERT_NE(CreateRow(lx::snmp::testing::V3Access(Target())), "");
  ASSERT_TRUE(WaitForWalk(kConnected));
  EXPECT_NE(Walk().find(".1.3.6.1.4.1.32473.3.3.1.1.1.1.0 = Gauge32: 1"), std::string::npos);

  processor.Set(MasterControlLink::kStatusList, mxpu_test::Silent());
  EXPECT_TRUE(WaitForWalk(kNotConnected)) << "a processor that stops answering";
  processor.Set(MasterControlLink::kStatusList, mxpu_test::CutOff());
  std::this_thread::sleep_for(1s);
  processor.Set(MasterControlLink::kStatusList, mxpu_test::Items({}));
  EXPECT_TRUE(WaitForWalk(kConnected)) << "found again after it dropped the connection";

  master->Stop(SIGTERM);
  std::this_thread::sleep_for(1s);
  master = Start("LxSNMPMasterAgent");
  EXPECT_TRUE(WaitForWalk(kConnected)) << "registered again with the returning master";

  subagent->Stop(SIGTERM);
  subagent = Start("LxSNMPMasterControlSubagent");
  EXPECT_TRUE(WaitForWalk(kConnected)) << "the stored row reconnects at start";
  EXPECT_NE(Walk().find(".1.3.6.1.4.1.32473.3.3.1.1.3.1.3.1 = IpAddress: 127.0.0.1"), std::string::npos);
}

}  // namespace
}  // namespace lx::snmp

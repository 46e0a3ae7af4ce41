// A table whose rows managers create, through the master agent and AgentX as a manager uses it:
// one request creates and fills a row, a request with one refused object changes nothing,
// writes need a user with write access, and the rows outlive a restart of the subagent.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Frame/testutils/AgentTestTools.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx::snmp {
namespace {

using namespace std::chrono_literals;
using testing::Dword;
using testing::FreePort;

constexpr const char* kTable = ".1.3.6.1.4.1.32473.3.99.1.3.1";

std::string Column(int column, int row) { return std::string(kTable) + "." + std::to_string(column) + "." + std::to_string(row); }

class RowTableEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("LX_BUILD_BIN");
    m_bin = bin ? bin : ".";
    m_snmpPort = FreePort(SOCK_DGRAM);
    const std::uint16_t agentxPort = FreePort(SOCK_STREAM);
    lx::testing::TempRegistry::WriteFile(registry.MachineFile(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n"
        "\"ListeningPort\"=dword:" + Dword(m_snmpPort) + "\n\"AgentXPort\"=dword:" + Dword(agentxPort) +
        "\n\"TrapPort\"=dword:" + Dword(FreePort(SOCK_DGRAM)) + "\n\"ConfigFolder\"=\"" + (registry.Dir() / "store").string() + "\"\n");
    master = Start("LxSNMPMasterAgent");
    subagent = Start("LxRowTableSubagent");
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const char* program : {"LxSNMPMasterAgent", "LxRowTableSubagent"}) std::printf("--- %s:\n%s\n", program, Output(program).c_str());
  }

  std::string Output(const std::string& program) {
    std::ifstream in(registry.Dir() / (program + ".out"));
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::unique_ptr<ChildProcess> Start(const std::string& program) {
    std::string error;
    auto child = ChildProcess::Start(m_bin + "/" + program, {}, &error, (registry.Dir() / (program + ".out")).string());
    EXPECT_TRUE(child) << error;
    return child;
  }

  std::string Target() const { return "127.0.0.1:" + std::to_string(m_snmpPort); }
  std::vector<std::string> V2c() { return {"-v2c", "-c", "tarnwig", Target()}; }
  std::vector<std::string> V3() { return testing::V3Access(Target()); }
  std::string Tool(const std::string& tool, std::vector<std::string> arguments) { return testing::SnmpTool(tool, std::move(arguments)); }
  std::string Set(std::vector<std::string> access, const std::vector<std::string>& objects) {
    access.insert(access.end(), objects.begin(), objects.end());
    return Tool("snmpset", access);
  }
  std::string Walk() {
    auto access = V2c();
    access.push_back(kTable);
    return Tool("snmpwalk", access);
  }
  // Waits until the subagent has registered (its capabilities show at the master).
  bool WaitUntilServed() {
    auto access = V2c();
    access.push_back(".1.3.6.1.2.1.1.9.1.2");
    for (int i = 0; i < 100; ++i) {
      if (Tool("snmpwalk", access).find("32473.3.99.1.9") != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  lx::testing::TempRegistry registry;
  std::unique_ptr<ChildProcess> master, subagent;
  std::string m_bin;
  std::uint16_t m_snmpPort = 0;
};

TEST_F(RowTableEndToEnd, ManagersCreateFillAndDestroyRowsThatOutliveARestart) {
  ASSERT_TRUE(WaitUntilServed());
  // Read-only access and a request with one refused object create nothing.
  EXPECT_EQ(Set(V2c(), {Column(7, 4), "i", "4"}), "");
  EXPECT_EQ(Set(V3(), {Column(7, 4), "i", "4", Column(4, 4), "s", "far too long"}), "");
  EXPECT_EQ(Set(V3(), {Column(3, 4), "a", "127.0.0.1"}), "");  // no such row, none created
  EXPECT_EQ(Walk().find(kTable + std::string(".7.4")), std::string::npos);

  ASSERT_NE(Set(V3(), {Column(7, 4), "i", "4", Column(3, 4), "a", "127.0.0.1", Column(4, 4), "s", "MC 1"}), "");
  ASSERT_NE(Set(V3(), {Column(7, 9), "i", "5"}), "");
  const std::string walk = Walk();
  for (const std::string& line : {Column(3, 4) + " = IpAddress: 127.0.0.1", Column(4, 4) + " = STRING: \"MC 1\"",
                                  Column(7, 4) + " = INTEGER: 1", Column(7, 9) + " = INTEGER: 2"}) {
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_EQ(Set(V3(), {Column(7, 4), "i", "4"}), "");  // exists already
  EXPECT_NE(Output("LxRowTableSubagent").find("row 4 status 1 address 127.0.0.1 label \"MC 1\""), std::string::npos);
  ASSERT_NE(Set(V3(), {Column(7, 9), "i", "6"}), "");
  EXPECT_NE(Output("LxRowTableSubagent").find("row 9 destroyed"), std::string::npos);

  subagent->Stop(SIGTERM);
  subagent = Start("LxRowTableSubagent");
  for (int i = 0; i < 100 && Walk().find(Column(3, 4)) == std::string::npos; ++i) std::this_thread::sleep_for(100ms);
  const std::string restored = Walk();
  EXPECT_NE(restored.find(Column(3, 4) + " = IpAddress: 127.0.0.1"), std::string::npos) << restored;
  EXPECT_EQ(restored.find(Column(7, 9)), std::string::npos) << restored;
  EXPECT_NE(Output("LxRowTableSubagent").find("row 4 status 1 address 127.0.0.1"), std::string::npos);
}

}  // namespace
}  // namespace lx::snmp

// The master agent and the router-frame subagent as they run on a controller, with a scripted
// control card for a frame, checked with the SNMP command-line tools: walks over SNMPv2c and
// SNMPv3, refused communities and users, a threshold SET that outlives a restart, traps at a
// trap receiver, and the subagent's return after the master restarts.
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
#include "LxRouterSubagent/testutils/ScriptedControlCard.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx::snmp::router {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedControlCard;
using lx::snmp::testing::Dword;
using lx::snmp::testing::FreePort;

constexpr const char* kRouterTree = ".1.3.6.1.4.1.32473.3.2";
constexpr const char* kFrameAttributeThreshold = ".1.3.6.1.4.1.32473.3.2.1.1.2.2.0";
constexpr const char* kPollingFrequency = ".1.3.6.1.4.1.32473.3.2.1.1.1.2.0";

class RouterSubagentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
    const char* bin = std::getenv("LX_BUILD_BIN");
    m_bin = bin ? bin : ".";
    m_store = registry.Dir() / "store";
    std::filesystem::create_directories(m_store);
    std::ofstream(m_store / "lxRouters.csv") << "Studio A,Frame 1,127.0.0.1,0\nFATval,0\n";
    m_snmpPort = FreePort(SOCK_DGRAM);
    m_trapPort = FreePort(SOCK_DGRAM);
    m_agentxPort = FreePort(SOCK_STREAM);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const char* program : {"LxSNMPMasterAgent", "LxSNMPLxRouterSubagent"}) {
      std::ifstream in(registry.Dir() / (std::string(program) + ".out"));
      std::stringstream out;
      out << in.rdbuf();
      std::printf("--- %s:\n%s\n", program, out.str().c_str());
    }
  }

  void WriteSettings(const std::string& version) {
    lx::testing::TempRegistry::WriteFile(registry.MachineFile(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n"
        "\"ListeningPort\"=dword:" + Dword(m_snmpPort) + "\n\"AgentXPort\"=dword:" + Dword(m_agentxPort) +
        "\n\"TrapPort\"=dword:" + Dword(m_trapPort) + "\n\"FrameCardPort\"=dword:" + Dword(card.Port()) +
        "\n\"version\"=\"" + version + "\"\n\"ConfigFolder\"=\"" + m_store.string() + "\"\n");
  }

  std::unique_ptr<ChildProcess> Start(const std::string& program) {
    std::string error;
    auto child = ChildProcess::Start(m_bin + "/" + program, {}, &error, (registry.Dir() / (program + ".out")).string());
    EXPECT_TRUE(child) << error;
    return child;
  }
  void StartMaster() { master = Start("LxSNMPMasterAgent"); }
  void StartSubagent() { subagent = Start("LxSNMPLxRouterSubagent"); }

  std::string Target() const { return "127.0.0.1:" + std::to_string(m_snmpPort); }
  std::string Tool(const std::string& tool, std::vector<std::string> arguments) {
    return lx::snmp::testing::SnmpTool(tool, std::move(arguments));
  }
  std::vector<std::string> V2c(const std::string& community = "tarnwig") { return {"-v2c", "-c", community, Target()}; }
  std::vector<std::string> V3(const std::string& user = "MD5DES_Admin", const std::string& phrase = "KT7WQZ_GLorbetVestaMank") {
    return lx::snmp::testing::V3Access(Target(), user, phrase);
  }
  std::string Walk(std::vector<std::string> access) {
    access.push_back(kRouterTree);
    return Tool("snmpwalk", access);
  }
  std::string Get(const std::string& oid) {
    auto access = V3();
    access.push_back(oid);
    return Tool("snmpget", access);
  }
  // The tool's output, empty when the SET was refused.
  std::string Set(std::vector<std::string> access, const std::string& oid, const std::string& type, const std::string& value) {
    access.insert(access.end(), {oid, type, value});
    return Tool("snmpset", access);
  }
  // Waits until a v2c walk of the router tree holds `text`; the time it took.
  std::optional<std::chrono::milliseconds> WaitForWalk(const std::string& text, std::chrono::milliseconds limit = 15s) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
      if (Walk(V2c()).find(text) != std::string::npos) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      }
      std::this_thread::sleep_for(100ms);
    }
    std::printf("last walk:\n%s\n", Walk(V2c()).c_str());
    return std::nullopt;
  }

  lx::testing::TempRegistry registry;
  ScriptedControlCard card{ScriptedControlCard::HealthyLx2075()};
  std::unique_ptr<ChildProcess> master, subagent;
  std::string m_bin;
  std::filesystem::path m_store;
  std::uint16_t m_snmpPort = 0, m_trapPort = 0, m_agentxPort = 0;
};

TEST_F(RouterSubagentEndToEnd, WalksShowTheCardsValuesToAllowedManagersOnly) {
  WriteSettings("v1");
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  for (const std::string& walk : {Walk(V2c()), Walk(V3())}) {
    EXPECT_NE(walk.find(".1.3.6.1.4.1.32473.3.2.1.1.3.1.2.1 = STRING: \"Studio A\""), std::string::npos) << walk;
    EXPECT_NE(walk.find(".1.3.6.1.4.1.32473.3.2.1.1.4.1.3.1.1 = STRING: \"LX2075\""), std::string::npos) << walk;
    EXPECT_NE(walk.find("\"Top tray, fan on left: Present\""), std::string::npos) << walk;
    EXPECT_NE(walk.find(".1.3.6.1.4.1.32473.3.2.1.1.8.1.3.1.1.1.2 = STRING: \"Connected\""), std::string::npos) << walk;
  }
  EXPECT_EQ(Walk(V2c("wrong")), "");
  EXPECT_EQ(Walk(V2c("grovak")), "");  // that community is for SNMPv1 only
  EXPECT_EQ(Walk(V3("MD5DES_Admin", "not-the-pass-phrase")), "");
  EXPECT_EQ(Walk(V3("nobody")), "");

  // A card that stops answering holds up its own polls (500 ms each), never a request.
  card.SetSilent(true);
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(Get(".1.3.6.1.4.1.32473.3.2.1.1.4.1.3.1.1").find("LX2075"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
    std::this_thread::sleep_for(100ms);
  }
}

TEST_F(RouterSubagentEndToEnd, ThresholdSetNeedsPrivacyAndOutlivesARestart) {
  WriteSettings("v1");
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  EXPECT_EQ(Set(V2c(), kFrameAttributeThreshold, "i", "1"), "");
  EXPECT_EQ(Set(V3(), kFrameAttributeThreshold, "i", "3"), "");
  EXPECT_EQ(Set(V3(), kPollingFrequency, "u", "100"), "");
  EXPECT_EQ(Set(V3(), ".1.3.6.1.4.1.32473.3.2.1.1.3.1.2.1", "s", "renamed"), "");
  EXPECT_NE(Set(V3(), kFrameAttributeThreshold, "i", "1"), "");
  EXPECT_NE(Get(kFrameAttributeThreshold).find("INTEGER: 1"), std::string::npos);

  subagent->Stop(SIGTERM);
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  EXPECT_NE(Get(kFrameAttributeThreshold).find("INTEGER: 1"), std::string::npos);
}

TEST_F(RouterSubagentEndToEnd, SupplyAndFanChangesArriveAsTraps) {
  WriteSettings("v2c");
  const std::filesystem::path traps = registry.Dir() / "traps.log";
  std::ofstream(registry.Dir() / "snmptrapd.conf") << "disableAuthorization yes\n";
  std::string error;
  auto receiver = ChildProcess::Start("/usr/sbin/snmptrapd",
                                      {"-f", "-n", "-On", "-C", "-c", (registry.Dir() / "snmptrapd.conf").string(), "-Lf",
                                       traps.string(), "udp:127.0.0.1:" + std::to_string(m_trapPort)},
                                      &error);
  ASSERT_TRUE(receiver) << error;
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));

  FrameStatus status = ScriptedControlCard::HealthyLx2075();
  status.powerSupplies[0].presence = 2;
  card.SetStatus(status);
  status.alarms[5].on = 1;  // fans
  status.fans[2] = 2;
  card.SetStatus(status);
  const auto trapsHold = [&](const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(traps);
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  // The missing supply is a warning (its partner is there); the failed fan is critical.
  EXPECT_TRUE(trapsHold(".1.3.6.1.4.1.32473.3.2.1.2.0.5"));
  EXPECT_TRUE(trapsHold("\"Left side: Missing\""));
  EXPECT_TRUE(trapsHold(".1.3.6.1.4.1.32473.3.2.1.2.0.6"));
  EXPECT_TRUE(trapsHold("\"Top tray, fan on right: Problem\""));

  // The master logs every notification it sent.
  const char* userLocal = std::getenv("LX_USERLOCAL_ROOT");
  ASSERT_TRUE(userLocal);
  std::ifstream in(std::filesystem::path(userLocal) / "logs" / "LxMasterSNMP.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("Sent V2 trap, OID 1.3.6.1.4.1.32473.3.2.1.2.0.5 Target: 127.0.0.1/" + std::to_string(m_trapPort)),
            std::string::npos)
      << log.str();
}

TEST_F(RouterSubagentEndToEnd, SubagentRegistersAgainSoonAfterTheMasterReturns) {
  WriteSettings("v1");
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  master->Stop(SIGTERM);
  std::this_thread::sleep_for(1s);
  StartMaster();
  // Timed from the moment the master answers for itself.
  for (int i = 0; i < 100 && Get(".1.3.6.1.2.1.1.1.0").empty(); ++i) std::this_thread::sleep_for(50ms);
  const auto back = WaitForWalk("LX2075");
  ASSERT_TRUE(back);
  EXPECT_LE(back->count(), 2500);
}

}  // namespace
}  // namespace lx::snmp::router

// The master agent and the router-frame subagent as they run on a controller, with a scripted
// control card for a frame, checked with the SNMP command-line tools: walks over SNMPv2c and
// SNMPv3, refused communities and users, a threshold SET that outlives a restart, traps at a
// trap receiver, and the subagent's return after the master restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Frame/SubagentRuntime.h"
#include "Frame/testutils/AgentTestTools.h"
#include "LxRouterSubagent/testutils/ScriptedControlCard.h"

namespace lx::snmp::router {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedControlCard;
using lx::snmp::testing::Dword;

constexpr const char* kRouterTree = ".1.3.6.1.4.1.32473.3.2";
constexpr const char* kFrameAttributeThreshold = ".1.3.6.1.4.1.32473.3.2.1.1.2.2.0";
constexpr const char* kPollingFrequency = ".1.3.6.1.4.1.32473.3.2.1.1.1.2.0";

class RouterSubagentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
    std::ofstream(site.Store() / "lxRouters.csv") << "Studio A,Frame 1,127.0.0.1,0\nFATval,0\n";
  }

  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }

  void WriteSettings(const std::string& version) {
    site.WriteSettings("\"FrameCardPort\"=dword:" + Dword(card.Port()) + "\n\"version\"=\"" + version + "\"\n");
  }

  void StartMaster() { master = site.Start("LxSNMPMasterAgent"); }
  void StartSubagent() { subagent = site.Start("LxSNMPLxRouterSubagent"); }

  std::vector<std::string> V2c(const std::string& community = "tarnwig") { return site.V2c(community); }
  std::vector<std::string> V3(const std::string& user = "MD5DES_Admin", const std::string& phrase = "KT7WQZ_GLorbetVestaMank") {
    return site.V3(user, phrase);
  }
  std::string Walk(std::vector<std::string> access) { return site.Walk(std::move(access), kRouterTree); }
  std::string Get(const std::string& oid) { return site.Get(V3(), oid); }
  // The tool's output, empty when the SET was refused.
  std::string Set(std::vector<std::string> access, const std::string& oid, const std::string& type, const std::string& value) {
    return site.Set(std::move(access), {oid, type, value});
  }
  // Waits until a v2c walk of the router tree holds `text`; the time it took.
  std::optional<std::chrono::milliseconds> WaitForWalk(const std::string& text, std::chrono::milliseconds limit = 15s) {
    const auto start = std::chrono::steady_clock::now();
    if (!lx::snmp::testing::WaitUntil([&] { return Walk(V2c()).find(text) != std::string::npos; }, limit)) {
      std::printf("last walk:\n%s\n", Walk(V2c()).c_str());
      return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  lx::snmp::testing::AgentSite site;
  ScriptedControlCard card{ScriptedControlCard::HealthyLx2075()};
  std::unique_ptr<ChildProcess> master, subagent;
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

TEST_F(RouterSubagentEndToEnd, ThresholdSetNeedsWriteAccessAndOutlivesARestart) {
  WriteSettings("v1");
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  EXPECT_EQ(Set({"-v1", "-c", "grovak", site.Target()}, kFrameAttributeThreshold, "i", "1"), "") << "a read-only community";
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
  lx::snmp::testing::TrapReceiver traps(site.Dir(), site.TrapPort());
  ASSERT_EQ(traps.Error(), "");
  StartMaster();
  StartSubagent();
  ASSERT_TRUE(WaitForWalk("LX2075"));

  FrameStatus status = ScriptedControlCard::HealthyLx2075();
  status.powerSupplies[0].presence = 2;
  card.SetStatus(status);
  status.alarms[5].on = 1;  // fans
  status.fans[2] = 2;
  card.SetStatus(status);
  const auto trapsHold = [&](const std::string& text) { return traps.Holds(text, 10s); };
  // The missing supply is a warning (its partner is there); the failed fan is critical.
  EXPECT_TRUE(trapsHold(".1.3.6.1.4.1.32473.3.2.1.2.0.5"));
  EXPECT_TRUE(trapsHold("\"Left side: Missing\""));
  EXPECT_TRUE(trapsHold(".1.3.6.1.4.1.32473.3.2.1.2.0.6"));
  EXPECT_TRUE(trapsHold("\"Top tray, fan on right: Problem\""));

  // The master logs every notification it sent.
  const char* userLocal = std::getenv("LX_USERLOCAL_ROOT");
  ASSERT_TRUE(userLocal);
  const std::string log = lx::snmp::testing::ReadWholeFile(std::filesystem::path(userLocal) / "logs" / "LxMasterSNMP.log");
  EXPECT_NE(log.find("Sent V2 trap, OID 1.3.6.1.4.1.32473.3.2.1.2.0.5 Target: 127.0.0.1/" + std::to_string(site.TrapPort())),
            std::string::npos)
      << log;
}

// A manager counts the agent's restarts by its coldStart traps: a subagent that joins is no
// restart of the agent.
TEST_F(RouterSubagentEndToEnd, OneStartOfTheAgentSendsOneColdStart) {
  WriteSettings("v2c");
  StartMaster();
  ASSERT_TRUE(lx::snmp::testing::WaitUntil([&] { return !Get(".1.3.6.1.2.1.1.1.0").empty(); }, 5s));
  StartSubagent();  // joins at its first attempt
  ASSERT_TRUE(WaitForWalk("LX2075"));
  std::this_thread::sleep_for(500ms);  // a notification the subagent sent on joining is logged by now
  const char* userLocal = std::getenv("LX_USERLOCAL_ROOT");
  ASSERT_TRUE(userLocal);
  const std::string log = lx::snmp::testing::ReadWholeFile(std::filesystem::path(userLocal) / "logs" / "LxMasterSNMP.log");
  std::size_t coldStarts = 0;
  for (std::size_t at = 0; (at = log.find("OID 1.3.6.1.6.3.1.1.5.1 ", at)) != std::string::npos; ++at) ++coldStarts;
  EXPECT_EQ(coldStarts, 1u) << log;
}

// A subagent started before its master tries again without the library's warning at each try;
// a master still missing after a while is told once, and its coming too.
TEST_F(RouterSubagentEndToEnd, AMissingMasterIsToldOnceNotAtEachTry) {
  WriteSettings("v1");
  StartSubagent();
  const std::string missing = "no master agent at ";
  ASSERT_TRUE(lx::snmp::testing::WaitUntil(
      [&] { return site.Output("LxSNMPLxRouterSubagent").find(missing) != std::string::npos; },
      SubagentRuntime::kMasterMissingTold + 5s));
  StartMaster();
  ASSERT_TRUE(WaitForWalk("LX2075"));
  ASSERT_TRUE(lx::snmp::testing::WaitUntil(
      [&] { return site.Output("LxSNMPLxRouterSubagent").find("registered with the master agent") != std::string::npos; }));
  const std::string output = site.Output("LxSNMPLxRouterSubagent");
  EXPECT_EQ(output.find(missing), output.rfind(missing)) << output;
  EXPECT_EQ(output.find("Failed to connect"), std::string::npos) << output;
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

// The master agent and the master-control subagent as processes, with a scripted processor on
// loopback, checked with the SNMP command-line tools and a trap receiver: a manager with write
// access creates a row and sets its address, the row shows the processor's connection and follows
// it, the row outlives restarts of the master, of the subagent and the processor's dropped
// connection, and the attribute table and the notifications follow what the processor tells.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "FakeMxpu.h"
#include "Frame/testutils/AgentTestTools.h"
#include "LxMasterControlSubagent/MasterControlLink.h"
#include "LxMasterControlSubagent/MasterControlState.h"

namespace lx::snmp {
namespace {

using namespace std::chrono_literals;
using lx::snmp::testing::Dword;

constexpr const char* kTree = ".1.3.6.1.4.1.32473.3.3.1";
constexpr const char* kRowStatus = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.7.1";
constexpr const char* kRowAddress = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.3.1";
constexpr const char* kConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 1";
constexpr const char* kNotConnected = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.5.1 = INTEGER: 5";
constexpr const char* kHealth = ".1.3.6.1.4.1.32473.3.3.1.1.3.1.6.1";
constexpr const char* kAttributes = ".1.3.6.1.4.1.32473.3.3.1.1.4.1";

class MasterControlSubagentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
    site.WriteSettings("\"MasterControlPort\"=dword:" + Dword(processor.Port()) + "\n\"version\"=\"v2c\"\n");
  }

  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }

  std::string Walk() { return site.Walk(site.V2c(), kTree); }
  // Creates row 1 with the processor's address in one request; the tool's output, empty when refused.
  std::string CreateRow(std::vector<std::string> access) {
    return site.Set(std::move(access), {kRowStatus, "i", "4", kRowAddress, "a", "127.0.0.1"});
  }
  bool WaitForWalk(const std::string& text) {
    if (lx::snmp::testing::WaitUntil([&] { return Walk().find(text) != std::string::npos; })) return true;
    std::printf("last walk:\n%s\n", Walk().c_str());
    return false;
  }

  lx::snmp::testing::AgentSite site;
  mxpu_test::FakeMxpu processor;
  std::unique_ptr<ChildProcess> master, subagent;
};

TEST_F(MasterControlSubagentEndToEnd, AWriterSetsTheAddressAndTheRowFollowsTheProcessorAcrossRestarts) {
  master = site.Start("LxSNMPMasterAgent");
  subagent = site.Start("LxSNMPMasterControlSubagent");
  ASSERT_TRUE(WaitForWalk(".1.3.6.1.4.1.32473.3.3.1.1.1.2.0 = Gauge32: 3900"));
  EXPECT_EQ(CreateRow({"-v1", "-c", "grovak", site.Target()}), "") << "a read-only community sets no address";
  EXPECT_EQ(Walk().find(".3.3.1.1.3.1.7.1 "), std::string::npos);
  ASSERT_NE(CreateRow(site.V3()), "");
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
  master = site.Start("LxSNMPMasterAgent");
  EXPECT_TRUE(WaitForWalk(kConnected)) << "registered again with the returning master";

  subagent->Stop(SIGTERM);
  subagent = site.Start("LxSNMPMasterControlSubagent");
  EXPECT_TRUE(WaitForWalk(kConnected)) << "the stored row reconnects at start";
  EXPECT_NE(Walk().find(".1.3.6.1.4.1.32473.3.3.1.1.3.1.3.1 = IpAddress: 127.0.0.1"), std::string::npos);
}

TEST_F(MasterControlSubagentEndToEnd, TheAttributeTableShowsWhatTheProcessorTellsAndChangesAreTrapped) {
  lx::snmp::testing::TrapReceiver traps(site.Dir(), site.TrapPort());
  ASSERT_EQ(traps.Error(), "");
  processor.Set(MasterControlLink::kStatusList, mxpu_test::Items({{0x3000, {1}}, {0x3007, {0}}}));
  processor.Set(MasterControlLink::kProgramBus, mxpu_test::Items({{0, {7}}}));
  processor.Set(MasterControlState::kSourceStatusQuery, mxpu_test::Items({{0x4000, {7, 0, 0}}}));
  master = site.Start("LxSNMPMasterAgent");
  subagent = site.Start("LxSNMPMasterControlSubagent");
  ASSERT_TRUE(WaitForWalk(".1.3.6.1.4.1.32473.3.3.1.1.1.2.0 = Gauge32: 3900"));
  ASSERT_NE(CreateRow(site.V3()), "");
  ASSERT_TRUE(WaitForWalk(std::string(kAttributes) + ".2.1.1 = STRING: \"Video Reference\""));
  const std::string walk = Walk();
  for (const std::string& line :
       {std::string(kAttributes) + ".3.1.1 = STRING: \"Video Reference OK\"", std::string(kAttributes) + ".4.1.1 = INTEGER: 1",
        std::string(kAttributes) + ".2.1.2 = STRING: \"Program Video\"", std::string(kAttributes) + ".3.1.2 = STRING: \"Source 7\"",
        std::string(kAttributes) + ".2.1.7 = STRING: \"Preset Audio Over\"", std::string(kHealth) + " = INTEGER: 1"}) {
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_EQ(walk.find(std::string(kAttributes) + ".2.1.8 "), std::string::npos) << walk;

  processor.Set(MasterControlLink::kStatusList, mxpu_test::Items({{0x3000, {0}}, {0x3007, {3}}}));
  EXPECT_TRUE(WaitForWalk(std::string(kAttributes) + ".3.1.1 = STRING: \"Video Reference Problem\""));
  EXPECT_TRUE(WaitForWalk(std::string(kHealth) + " = INTEGER: 5"));
  EXPECT_TRUE(traps.Holds(".1.3.6.1.4.1.32473.3.3.1.2.0.9")) << "the attribute's critical notification";
  EXPECT_TRUE(traps.Holds("\"Video Reference Problem\""));
  EXPECT_TRUE(traps.Holds(".1.3.6.1.4.1.32473.3.3.1.2.0.6")) << "the processor's critical notification";

  processor.Set(MasterControlLink::kStatusList, mxpu_test::Silent());
  EXPECT_TRUE(WaitForWalk(kNotConnected));
  EXPECT_EQ(Walk().find(std::string(kAttributes) + ".2.1.1 "), std::string::npos) << "no attributes without a connection";
}

}  // namespace
}  // namespace lx::snmp

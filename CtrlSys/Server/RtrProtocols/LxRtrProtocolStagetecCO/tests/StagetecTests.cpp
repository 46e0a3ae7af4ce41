// The Stagetec Nexus plug-in: its frames, and the plug-in against the router simulator, through
// its device class and through the router server's model.
#include <gtest/gtest.h>

#include "LxRtrProtocolStagetecCO/NexusFrames.h"
#include "LxRtrProtocolStagetecCO/RtrProtocolStagetec.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<nexus::CrosspointPair>;

constexpr int kComPort = 13;
// The 13 repeats kComPort, the port given to the simulator; the two have to change together.
const std::string kInit = "S,13,38400,N81";

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(NexusFrames, StuffingAndCheckWord) {
  // 0x29B1 is the published check value of CRC-16/CCITT-FALSE for these nine digits.
  EXPECT_EQ(nexus::Crc("123456789"), 0x29B1);
  // With no payload the check word stays at its start value FF FF, and both bytes are stuffed.
  EXPECT_EQ(nexus::Frame(""), Bytes({0xFE, 0x01, 0xFE, 0x01, 0xFF})) << "the null message";
  const std::string payload = Bytes({0x00, 0x28, 0x03, 0x00, 0x00, 0xFF, 0x00, 0xFE});
  const std::string wire = nexus::Frame(payload);
  // The FF at index 5 becomes FE 01 and the FE at index 7 becomes FE 00, so eight payload bytes
  // take ten on the wire.
  EXPECT_EQ(wire.substr(0, 10), Bytes({0x00, 0x28, 0x03, 0x00, 0x00, 0xFE, 0x01, 0x00, 0xFE, 0x00}));
  EXPECT_EQ(wire.find('\xFF'), wire.size() - 1) << "FF only at the end";
  const auto frame = nexus::Validate(wire);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->substr(0, payload.size()), payload);
  EXPECT_TRUE(nexus::IsNullMessage(*nexus::Validate(nexus::Frame(""))));
  std::string damaged = wire;
  // Changes a single bit of the message code, 28 to 29, and leaves the check word as it was.
  damaged[1] = 0x29;
  EXPECT_FALSE(nexus::Validate(damaged));
  EXPECT_FALSE(nexus::Validate(Bytes({0xFF})));
}

TEST(NexusFrames, CrosspointsNodeInformationAndErrors) {
  // Source node 7, destination node 3, then two groups: 00 05 00 02 is source 5 on output 2, and
  // 01 00 00 09 is source 256 on output 9, which shows that the high byte counts.
  const std::string report = *nexus::Validate(nexus::Frame(Bytes({0x00, 0x28, 0x07, 0x03, 0x00, 0x05, 0x00, 0x02, 0x01, 0x00, 0x00, 0x09})));
  Pairs pairs;
  EXPECT_FALSE(nexus::ParseCrosspointGroups(report, 4, pairs)) << "for another control node";
  ASSERT_TRUE(nexus::ParseCrosspointGroups(report, 3, pairs));
  EXPECT_EQ(pairs, (Pairs{{5, 2}, {256, 9}}));
  // Only 15 bytes; the end byte added below brings it to the 16 that BaseDevices asks for. There
  // is no valid check word, as the decoder does not look at it.
  const std::string info = Bytes({0x00, 0x04, 0x07, 0x03, 0x80, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0, 0, 0});
  EXPECT_EQ(nexus::BaseDevices(info + '\xFF', false), (std::vector<int>{31, 2, 1}));
  EXPECT_EQ(nexus::BaseDevices(info + '\xFF', true), (std::vector<int>{1}));
  EXPECT_TRUE(nexus::BaseDevices(info, true).empty()) << "shorter than node information";
  // Error code 0x40 is printed in decimal as 64. The two spaces before "Failed" come from the end
  // of the error text and the start of the addition.
  EXPECT_EQ(nexus::BaseDeviceErrorText(Bytes({0x00, 0x48, 0x09, 0x03, 0x00, 0x40, 0x05})),
            "Received Error Message from Base Device: 9 Error was : 64 ERR_NODE_FAIL  Failed Base Device: 5\n");
}

class StagetecPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  // The tests count on 20 outputs: detection yields 20 pairs, and takes go to outputs 1 to 20.
  RouterSim m_sim{"nexus", 1, 20, kComPort};
};

// Collects the changes of polls until `done` holds or 20 polls have run.
Pairs Poll(CRtrProtocolStagetec& device, const std::function<bool(const Pairs&)>& done) {
  Pairs all;
  // The condition is tested before each poll, so one that holds for an empty list would not poll
  // at all. A poll that fails ends the loop, and what was collected until then is returned.
  for (int poll = 0; poll < 20 && !done(all); ++poll) {
    std::vector<std::int32_t> outputs;
    std::vector<LxLvlNumAndPortNum> levels;
    if (device.GetXPTChanges(outputs, levels) != sLxSuccess) break;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_EQ(levels[i].lLvlNum, 1);
      // Stored as (source, output), the order of CrosspointPair, so that Holds can compare whole
      // pairs.
      all.push_back({levels[i].lPortNum, outputs[i]});
    }
  }
  return all;
}

bool Holds(const Pairs& pairs, nexus::CrosspointPair pair) {
  return std::find(pairs.begin(), pairs.end(), pair) != pairs.end();
}

TEST_F(StagetecPlugin, DetectsQueuesTakesAndReportsChanges) {
  CRtrProtocolStagetec device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 5, 2), sLxRouterOffline) << "before detection";
  EXPECT_EQ(device.PendingTakes(), 0u);
  ASSERT_EQ(device.PerformDetectRouter(), sLxSuccess);
  const Pairs initial = Poll(device, [](const Pairs& p) { return !p.empty(); });
  EXPECT_EQ(initial.size(), 20u) << "the full state read at detection";
  // 20 takes are more than the 15 that fit in one frame, so the poll has to send two; the checks
  // on outputs 1 and 20 cover both.
  for (std::int32_t output = 1; output <= 20; ++output) EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 7, output), sLxSuccess);
  EXPECT_EQ(device.PendingTakes(), 20u) << "nothing is sent before the poll";
  EXPECT_FALSE(m_sim.HasLine("take"));
  const Pairs taken = Poll(device, [](const Pairs& p) { return p.size() >= 20; });
  EXPECT_EQ(device.PendingTakes(), 0u);
  EXPECT_TRUE(Holds(taken, {7, 1}) && Holds(taken, {7, 20}));
  EXPECT_TRUE(m_sim.WaitForLine("take 1 20 7"));
  m_sim.Command("set 1 4 0");
  // The device turns source 0 into -1 on its way out, so the pair to look for is {-1, 4}.
  EXPECT_TRUE(Holds(Poll(device, [](const Pairs& p) { return !p.empty(); }), {-1, 4})) << "source 0 is no input";
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 0x10000, 3), sLxInvalidSrc) << "beyond the 16 bits of a port";
}

TEST_F(StagetecPlugin, ASilentNexusGoesOfflineAfterFiveIdlePolls) {
  CRtrProtocolStagetec device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  ASSERT_EQ(device.PerformDetectRouter(), sLxSuccess);
  m_sim.Command("mode silent");
  std::vector<std::int32_t> outputs;
  std::vector<LxLvlNumAndPortNum> levels;
  int polls = 0;
  while (device.GetXPTChanges(outputs, levels) == sLxSuccess && polls < 10) ++polls;
  // Detection leaves the idle count at 0. The fifth silent poll sets the device offline but still
  // returns success, so the loop can count to 5 before the sixth call fails.
  EXPECT_LE(polls, 5);
  EXPECT_FALSE(device.IsNexusOnline());
  // The silent simulator sends no node information, so a new detection has to fail as well.
  EXPECT_EQ(device.PerformDetectRouter(), sLxRouterOffline);
}

TEST_F(StagetecPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  // Unlike the tests above, this one does not call the device class itself but goes through the
  // router server rig.
  lx::testing::RouterServerRig rig(LX_STAGETEC_PLUGIN, lxrpStagetec, kInit, 1, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 1);
}

}  // namespace

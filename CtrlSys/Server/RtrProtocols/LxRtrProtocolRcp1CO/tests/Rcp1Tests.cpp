// The RCP-1 plug-in: its commands and replies, and the plug-in against the router simulator,
// through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include <chrono>

#include "LxRtrProtocolRcp1CO/Rcp1Messages.h"
#include "LxRtrProtocolRcp1CO/RtrProtocolRcp1.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<LxLvlNumAndPortNum>;

constexpr int kComPort = 12;
// The second field repeats kComPort, so the plug-in opens the port the simulator is created on.
const std::string kInit = "S,12,38400,N81";

// One reply: three raw bytes, the input and output as given text, then CR LF. With three-digit
// numbers that is 3 + 3 + 3 + 2 = 11 bytes.
std::string Reply(char type, char level1, char level2, const char* input, const char* output) {
  return std::string{type, level1, level2} + input + output + "\r\n";
}

TEST(Rcp1Messages, CommandsAndReplies) {
  // The literal is split before the digits because a hex escape takes in every hex digit that
  // follows it. Level 6 is bit 1 of the second level byte (0x42), while level 1 is bit 0 of the
  // first (0x41) and level 4 its bit 3 (0x48).
  EXPECT_EQ(rcp1::TakeRequest(6, 5, 123), "\x01\x40\x42" "005123\r");
  EXPECT_EQ(rcp1::TakeRequest(1, 5, 123), "\x01\x41\x40" "005123\r");
  EXPECT_EQ(rcp1::TakeRequest(4, 5, 123), "\x01\x48\x40" "005123\r");
  EXPECT_EQ(rcp1::StatusRequest(123, false), "\x01\x40\x40" "000123\r");
  EXPECT_EQ(rcp1::StatusRequest(123, true), "\x1BL123\r");
  EXPECT_TRUE(rcp1::ConfirmsTake(Reply(1, 0x40, 0x42, "005", "123"), 6, 5, 123));
  EXPECT_FALSE(rcp1::ConfirmsTake(Reply(1, 0x40, 0x42, "005", "124"), 6, 5, 123));
  EXPECT_FALSE(rcp1::ConfirmsTake(Reply(1, 0x41, 0x40, "005", "123"), 6, 5, 123));
  EXPECT_FALSE(rcp1::ConfirmsTake("\x01\x40", 6, 5, 123)) << "never read past the reply";

  // The middle message is for output 124 and must be passed over for output 123. The third has
  // type 0x1C instead of 2 and still counts.
  const std::string answer = Reply(2, 0x41, 0x40, "007", "123") + Reply(2, 0x40, 0x40, "009", "124") +
                             Reply(0x1C, 0x40, 0x42, "005", "123");
  EXPECT_EQ(rcp1::ParseStatusAnswer(answer, 123), (Pairs{{1, 7}, {6, 5}}));
  // No message for the output gives no result at all, not an empty list of pairs.
  EXPECT_EQ(rcp1::ParseStatusAnswer(answer, 125), std::nullopt);
  // 16 bytes are the first message of 11 and 5 bytes of the second.
  EXPECT_EQ(rcp1::ParseStatusAnswer(answer.substr(0, 16), 123), (Pairs{{1, 7}})) << "a cut message is not read";
  // A stray byte in front spoils the whole answer; the parser does not search for the next
  // message.
  EXPECT_EQ(rcp1::ParseStatusAnswer("\x05" + answer, 123), std::nullopt);
}

class Rcp1Plugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  // Each test gets its own simulator, so modes, options and crosspoints set in one do not reach
  // the next.
  RouterSim m_sim{"rcp1", 2, 8, kComPort};
};

TEST_F(Rcp1Plugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_RCP1_PLUGIN, CLSID_LxRtrProtocolRcp1Impl, kInit);
  EXPECT_EQ(plugin.InitializeRouter(), sLxSuccess);
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  // The simulator names the output before the input, the reverse of the arguments of Take.
  EXPECT_TRUE(m_sim.WaitForLine("take 2 3 7"));
  EXPECT_EQ(plugin.Take(9, 7, 3), sLxInvalidLevel);
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxSuccess);
  // Level 1 was not taken and still shows input 1.
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 7}}));

  m_sim.Command("mode garbage");
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxInvalidArgument) << "an answer of no meaning";
  m_sim.Command("mode silent");
  EXPECT_EQ(plugin.Take(2, 5, 3), sLxRouterOffline);
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxRouterOffline);
}

// Wrong replies must not prolong the wait without end: kTries and kRepliesReadPerTry are both 8,
// which allows for 64 replies.
TEST_F(Rcp1Plugin, ATakeAnsweredOnlyByOtherRepliesFailsInBoundedTime) {
  lx::testing::PluginClient plugin(LX_RCP1_PLUGIN, CLSID_LxRtrProtocolRcp1Impl, kInit);
  m_sim.Command("option flood-wrong");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxUnknownSWError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(Rcp1Plugin, AnUnansweredStatusRequestSwitchesToTheMatrixRequestForGood) {
  m_sim.Command("option matrix-only");
  // The device class is used directly, since the test asks it for UsesMatrixStatusRequest.
  RtrProtocolRcp1 device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  std::vector<LxLvlNumAndPortNum> pairs;
  EXPECT_EQ(device.GetMultiLevelOutputXPT(4, pairs), sLxSuccess);
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 1}}));
  EXPECT_TRUE(device.UsesMatrixStatusRequest());
}

// A silent router is offline for the router server only after five polls of 8 tries each
// (about 50 s); the plug-in's own answer to silence is shown above.
TEST_F(Rcp1Plugin, TheRouterServerTakesAndFollows) {
  lx::testing::RouterServerRig rig(LX_RCP1_PLUGIN, lxrpArtelRCP, kInit, 2, 8);
  lx::testing::ExpectTheRouterServerTakesAndFollows(rig, m_sim, 2);
}

}  // namespace

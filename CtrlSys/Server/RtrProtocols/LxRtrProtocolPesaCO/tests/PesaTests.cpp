// The Pesa plug-in: its port fields, check sums and status answers, and the plug-in against the
// router simulator, through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include "LxRtrProtocolPesaCO/PesaMessages.h"
#include "LxRtrProtocolPesaCO/RtrProtocolPesa.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<LxLvlNumAndPortNum>;

constexpr int kComPort = 9;
// The 9 is the same port as kComPort, where the simulator sits, so the two change together.
const std::string kInit = "S,9,38400,N81";

// The cases sit on the edges of the two forms: 999 is the last port in plain digits and 1000 the
// first with a letter. For 1234 the letter is C (A is 1000, B 1100, C 1200), followed by 34.
TEST(PesaMessages, PortFields) {
  struct Case {
    std::int32_t port;
    const char* field;
  } cases[] = {{5, "005"}, {999, "999"}, {1000, "A00"}, {1234, "C34"}, {1899, "I99"}, {1999, "J99"}};
  for (const Case& c : cases) {
    EXPECT_EQ(pesa::EncodePort(c.port), c.field);
    EXPECT_EQ(pesa::DecodePort(c.field), c.port) << c.field;
  }
  // Decoding accepts more than encoding produces: 1905 is encoded as J05, so this field cannot
  // join the round-trip cases above.
  EXPECT_EQ(pesa::DecodePort("Z05"), 1905) << "any letter after I is the nineteenth hundred";
  EXPECT_EQ(pesa::DecodePort("0X5"), std::nullopt);
  EXPECT_FALSE(pesa::FitsPort(2000));
}

TEST(PesaMessages, ChecksumsAndStatusAnswers) {
  const std::string take = pesa::Frame("H012000007");
  EXPECT_EQ(take.substr(0, 10), "H012000007");
  EXPECT_TRUE(take.ends_with("\r\n"));
  EXPECT_TRUE(pesa::IsChecksumValid(take));
  std::string wrong = take;
  // Turns output 012 into 013 and leaves the check sum as it was, so the two no longer agree.
  wrong[3] = '3';
  EXPECT_FALSE(pesa::IsChecksumValid(wrong));
  EXPECT_TRUE(pesa::IsChecksumValid("G\r\n")) << "short answers carry no check sum";

  // Output field C34 (1234), two more characters, then one three-character input per level: 005
  // and C34.
  const std::string status = pesa::Frame("C34XX005C34");
  EXPECT_EQ(pesa::LevelsOfStatusAnswer(status), 2u);
  EXPECT_EQ(pesa::OutputOfStatusAnswer(status), 1234);
  EXPECT_EQ(pesa::InputOfStatusAnswer(status, 1), 5);
  EXPECT_EQ(pesa::InputOfStatusAnswer(status, 2), 1234);
  EXPECT_EQ(pesa::InputOfStatusAnswer(status, 3), std::nullopt) << "never read past the answer";
  EXPECT_EQ(pesa::LevelsOfStatusAnswer("001X\r\n"), std::nullopt);
}

class PesaPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  // Each test gets its own simulator, so takes and modes do not carry over. It has two levels and
  // eight ports, which puts output 9 out of range.
  RouterSim m_sim{"pesa", 2, 8, kComPort};
};

TEST_F(PesaPlugin, DetectsTheLevelsTakesAndReadsBack) {
  lx::testing::PluginClient plugin(LX_PESA_PLUGIN, CLSID_LxRtrProtocolPesaImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  // The arguments are level, input, output, while the simulator's line reads level, output, input:
  // "take 2 3 7".
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("take 2 3 7"));
  EXPECT_FALSE(m_sim.HasLine("take 1 3")) << "the other level's field is 000";
  EXPECT_EQ(plugin.Take(3, 7, 3), sLxInvalidLevel) << "the router has two levels";
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxSuccess);
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 7}}));
  EXPECT_EQ(plugin.ReadLevels(9, pairs), sLxFailed) << "the router refuses output 9";

  m_sim.Command("mode silent");
  // The levels are still known from the earlier detection, so this take fails for want of an
  // answer and not for want of levels.
  EXPECT_EQ(plugin.Take(2, 5, 3), sLxRouterOffline);
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxRouterOffline);
  m_sim.Command("mode garbage");
  EXPECT_EQ(plugin.Detect(), sLxRouterOffline);
}

// Before detection a take would carry no input field: the plug-in learns the levels first.
TEST_F(PesaPlugin, ATakeBeforeDetectionLearnsTheLevelsFirst) {
  RtrProtocolPesa device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 2), sLxSuccess);
  EXPECT_EQ(device.LevelsUsed(), 2u);
  EXPECT_TRUE(m_sim.WaitForLine("take 1 2 4"));
  m_sim.Command("mode silent");
  RtrProtocolPesa undetected;
  ASSERT_EQ(undetected.Initialize(1, kInit), sLxSuccess);
  // Both devices use the same serial port, so the first lets go of it before the second opens it.
  device.CloseCommChannel();
  ASSERT_EQ(undetected.OpenCommChannel(true), sLxSuccess);
  EXPECT_EQ(undetected.SetOutputXPT(tmLxManual, 1, 1, 4, 2), sLxRouterOffline);
}

TEST_F(PesaPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_PESA_PLUGIN, lxrpPesaSerial, kInit, 2, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 2);
}

}  // namespace

// The Sierra Video plug-in: its commands and answers, and the plug-in against the router
// simulator, through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include "LxRtrProtocolSierraVideoCO/SierraVideoMessages.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<LxLvlNumAndPortNum>;

constexpr int kComPort = 10;
const std::string kInit = "S,10,38400,N81";

TEST(SierraVideoMessages, CommandsAndAnswers) {
  // The order on the wire is output, input, level.
  EXPECT_EQ(sierra::TakeRequest(12, 5, 2), "**X12,5,2!!\r");
  EXPECT_EQ(sierra::StatusRequest(12), "**O12!!\r");
  EXPECT_EQ(sierra::TakeReplyStatus("**OK!!"), sLxSuccess);
  EXPECT_EQ(sierra::TakeReplyStatus("**ERROR!!"), sLxInvalidArgument);
  // "E" is an error without being "ERROR", the next two lack the "**" and "!!" marks, and the last
  // holds the "X" of a status answer.
  for (const char* notATakeAnswer : {"E", "?#\xfe\x02", "OK", "**X12,5,1!!"})
    EXPECT_EQ(sierra::TakeReplyStatus(notATakeAnswer), sLxRouterOffline) << notATakeAnswer;
  // In the first case the parser skips to the digit of 12, reads 12,5,1 as level 1 on input 5,
  // passes the comma and reads 12,-,2 as level 2 without input (-1). The second case shows that
  // any non-digit may separate groups. "**X!!" has its marks but no group, which is a success with
  // no pairs.
  struct Case {
    const char* reply;
    LxStatus status;
    Pairs pairs;
  } cases[] = {
      {"**X12,5,1,12,-,2!!", sLxSuccess, {{1, 5}, {2, -1}}},
      {"**X12,5,1X12,7,2!!", sLxSuccess, {{1, 5}, {2, 7}}},
      {"**X13,5,1,12,7,2!!", sLxRouterOffline, {}},  // a group of another output spoils the answer
      {"**X12,5", sLxRouterOffline, {}},             // cut short: never read past the end
      {"**X12,5,", sLxRouterOffline, {}},
      {"**X12,?,1!!", sLxRouterOffline, {}},
      {"**ERROR!!", sLxInvalidArgument, {}},
      {"X12,5,1", sLxRouterOffline, {}},
      {"**X!!", sLxSuccess, {}},
  };
  for (const Case& c : cases) {
    // The list starts with a pair that no case expects, so a parser that failed without clearing
    // it would be noticed.
    Pairs pairs{{9, 9}};
    EXPECT_EQ(sierra::ParseStatusReply(c.reply, 12, pairs), c.status) << c.reply;
    EXPECT_EQ(pairs, c.pairs) << c.reply;
  }
}

class SierraVideoPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  // Two levels, as the reads below show; the simulator is new for each test.
  RouterSim m_sim{"sierra", 2, 8, kComPort};
};

TEST_F(SierraVideoPlugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_SIERRA_VIDEO_PLUGIN, CLSID_LxRtrProtocolSierraVideoImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  // The plug-in refuses just negative numbers itself, so level 3 does travel and the status comes
  // from the router's "ERROR".
  EXPECT_EQ(plugin.Take(3, 7, 3), sLxInvalidArgument) << "the router has no level 3";
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxSuccess);
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 7}}));
  // Silence leaves the reply empty and garbage fails the parsers' checks; both end as an offline
  // router.
  for (const char* mode : {"mode garbage", "mode silent"}) {
    m_sim.Command(mode);
    EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxRouterOffline) << mode;
    EXPECT_EQ(plugin.Take(2, 5, 3), sLxRouterOffline) << mode;
  }
}

TEST_F(SierraVideoPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  // The rig gets the same 2 and 8 as m_sim, and kInit names the simulator's port.
  lx::testing::RouterServerRig rig(LX_SIERRA_VIDEO_PLUGIN, lxrpSierraVideo, kInit, 2, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 2);
}

}  // namespace

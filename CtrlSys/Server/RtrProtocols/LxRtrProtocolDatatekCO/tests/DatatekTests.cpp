// The Datatek plug-in: its requests and replies, and the plug-in against the router simulator,
// through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include "LxRtrProtocolDatatekCO/DatatekMessages.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<LxLvlNumAndPortNum>;

constexpr int kComPort = 5;
const std::string kInit = "S,5,38400,N81";

TEST(DatatekMessages, Requests) {
  EXPECT_EQ(datatek::StatusRequest(5), "T005A\r");
  EXPECT_EQ(datatek::TakeRequest(5, 2, 12), "Q0052012\r");
}

TEST(DatatekMessages, StatusReplies) {
  struct Case {
    std::string reply;
    Pairs pairs;
  } cases[] = {
      {"RA012,,034\r", {{1, 12}, {3, 34}}},
      {"RAm1,015\r", {{2, 15}}},
      {"RA,012\r", {{2, 12}}},
      {"RXX\r", {}},
      {"no status", {}},
      {"RA1,2,3,4,5,6,7,8,9,10", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
      {"RA99999999999,7", {{2, 7}}},  // a field beyond any input is dropped, not wrapped
      {std::string("RA012\0,034", 10), {{1, 12}, {2, 34}}},
      {"R", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(datatek::ParseStatusReply(c.reply), c.pairs) << c.reply;
  EXPECT_EQ(datatek::TakeReplyStatus("R012\r", 12), sLxSuccess);
  EXPECT_EQ(datatek::TakeReplyStatus("RXX\r", 12), sLxInvalidSrc);
  EXPECT_EQ(datatek::TakeReplyStatus("", 12), sLxUnknownSWError);
}

class DatatekPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  RouterSim m_sim{"datatek", 2, 8, kComPort};
};

TEST_F(DatatekPlugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_DATATEK_PLUGIN, CLSID_LxRtrProtocolDatatekImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  EXPECT_EQ(plugin.Take(2, 9, 3), sLxInvalidSrc) << "the router refuses input 9";
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxSuccess);
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 7}})) << "read back on the level it was taken on";

  // A router that says nothing is offline; one that answers without meaning fails the call.
  for (const auto& [mode, expected] : {std::pair{"mode silent", sLxRouterOffline}, std::pair{"mode garbage", sLxFailed}}) {
    m_sim.Command(mode);
    EXPECT_EQ(plugin.ReadLevels(3, pairs), expected) << mode;
    EXPECT_EQ(plugin.Detect(), expected) << mode;
  }
  EXPECT_EQ(plugin.Take(2, 4, 3), sLxUnknownSWError) << "garbage is no acknowledgement";
  m_sim.Command("mode silent");
  EXPECT_EQ(plugin.Take(2, 4, 3), sLxRouterOffline);
}

// Wider numbers would push the carriage return out of the request: refused, never sent.
TEST_F(DatatekPlugin, NumbersWiderThanTheirFieldsAreRefusedUnsent) {
  lx::testing::PluginClient plugin(LX_DATATEK_PLUGIN, CLSID_LxRtrProtocolDatatekImpl, kInit);
  struct Case {
    std::int32_t level, input, output;
    LxStatus status;
  } cases[] = {{10, 1, 1, sLxInvalidLevel}, {1, 1000, 1, sLxInvalidSrc}, {1, 1, 1000, sLxInvalidDst},
               {-1, 1, 1, sLxInvalidLevel}};
  for (const Case& c : cases) {
    EXPECT_EQ(plugin.Take(c.level, c.input, c.output), c.status) << c.level << " " << c.input << " " << c.output;
  }
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(1000, pairs), sLxInvalidDst);
  m_sim.Command("mode normal");  // what the router printed before this is in
  EXPECT_FALSE(m_sim.HasLine("take"));
}

TEST_F(DatatekPlugin, TheRouterServerTakesOnEachLevelAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_DATATEK_PLUGIN, lxrpDatatek, kInit, 2, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 2);
}

}  // namespace

// The ISIS plug-in: its requests and replies, and the plug-in against the router simulator,
// through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include "LxRtrProtocolIsisCO/IsisMessages.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;
using Pairs = std::vector<LxLvlNumAndPortNum>;

// The simulator sits on this port and the second field of kInit names it again, so the two must
// change together.
constexpr int kComPort = 6;
const std::string kInit = "S,6,38400,N81";

TEST(IsisMessages, RequestsAndReplies) {
  EXPECT_EQ(isis::StatusRequest(12), "X12\r");
  EXPECT_EQ(isis::TakeRequest(12, 3, 2), "X12,3,2\r");
  EXPECT_EQ(isis::TakeRequest(12, 3, 0), "X12,3\r");
  // Each number is its own level: the first is level 1 only.
  EXPECT_EQ(isis::ParseStatusReply("5,7,9\r"), (Pairs{{1, 5}, {2, 7}, {3, 9}}));
  // A reply without digits gives no pairs.
  EXPECT_EQ(isis::ParseStatusReply("OK\r"), Pairs{});
  // "E3\r" shows that the line end does not disturb the search, "E9" is a code missing from the
  // table, and "5,7" holds no "E" and so no error.
  struct Case {
    const char* reply;
    std::optional<LxStatus> error;
  } cases[] = {{"E1", sLxInvalidArgument}, {"E2", sLxInvalidSrc}, {"E3\r", sLxInvalidDst}, {"E4", sLxInvalidLevel},
               {"E5", sLxUnknownUser},     {"E9", sLxRouterOffline}, {"5,7", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(isis::ReplyError(c.reply), c.error) << c.reply;
}

// Each test gets a fresh simulator with three levels and eight ports, so takes made in one test
// are not seen in the next.
class IsisPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  RouterSim m_sim{"isis", 3, 8, kComPort};
};

TEST_F(IsisPlugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_ISIS_PLUGIN, CLSID_LxRtrProtocolIsisImpl, kInit);
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  // Level 4 passes the plug-in's own check, which refuses only negative levels, so this status
  // comes from the router's "E4".
  EXPECT_EQ(plugin.Take(4, 7, 3), sLxInvalidLevel) << "the router has three levels";
  Pairs pairs;
  EXPECT_EQ(plugin.ReadLevels(3, pairs), sLxSuccess);
  // Only level 2 moved to input 7; levels 1 and 3 still show input 1.
  EXPECT_EQ(pairs, (Pairs{{1, 1}, {2, 7}, {3, 1}}));

  m_sim.Command("mode silent");
  EXPECT_EQ(plugin.Take(2, 5, 3), sLxRouterOffline) << "a take nobody answered was not made";
  EXPECT_EQ(plugin.Detect(), sLxRouterOffline);
  m_sim.Command("mode normal");
  // Detection recovers on the same client, with no new channel opened by the test.
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
}

TEST_F(IsisPlugin, TheRouterServerTakesOnEachLevelAndSeesTheRouterGoAndComeBack) {
  // The level and port counts repeat those of m_sim.
  lx::testing::RouterServerRig rig(LX_ISIS_PLUGIN, lxrpIsis, kInit, 3, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 3);
}

}  // namespace

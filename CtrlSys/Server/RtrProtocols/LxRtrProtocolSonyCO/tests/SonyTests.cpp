// The Sony plug-in: its frames, and the plug-in against the router simulator, through its COM
// object and through the router server's model.
#include <gtest/gtest.h>

#include <array>

#include "LxRtrProtocolSonyCO/SonyMessages.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;

constexpr int kComPort = 7;
const std::string kInit = "S,7,38400,N81";

// Builds the string byte by byte, so that zero bytes do not end it and values above 0x7F need no
// casts in the tests.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(SonyMessages, FramesAndMasks) {
  EXPECT_EQ(sony::TakeFrame(1, 5, 10), Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0A, 0x96}));
  // The bytes from LEN to 0x0B add up to 0xB1, and 0xB1 + 0x4F is 0x100.
  EXPECT_EQ(sony::StatusRequest(2, 10, 2), Bytes({0x02, 0x06, 0x31, 0x02, 0x01, 0x62, 0x0A, 0x0B, 0x4F}));
  EXPECT_EQ(sony::LevelMask(0), 0x01);
  EXPECT_EQ(sony::LevelMask(3), 0x04);
  EXPECT_EQ(sony::LevelMask(8), 0x80);
  EXPECT_FALSE(sony::FitsLevel(9));
}

TEST(SonyMessages, StatusReports) {
  // LEN 8 is four fixed bytes and two pairs; with the start byte, LEN and the checksum the frame
  // has 11 bytes.
  const std::string good = Bytes({0x02, 0x08, 0x31, 0x02, 0x01, 0x72, 0x05, 0x0A, 0x07, 0x0B, 0x31});
  std::array<LxOutputXPT, 2> entries{};
  ASSERT_TRUE(sony::ParseStatusReport(good, 10, entries));
  EXPECT_EQ(entries[0], (LxOutputXPT{5, sLxSuccess}));
  EXPECT_EQ(entries[1], (LxOutputXPT{7, sLxSuccess}));
  // The pair of the second destination names destination 12.
  ASSERT_TRUE(sony::ParseStatusReport(Bytes({0x02, 0x08, 0x31, 0x02, 0x01, 0x72, 0x05, 0x0A, 0x07, 0x0C, 0x30}), 10,
                                      entries));
  // The report as a whole is still accepted; just the entry without a matching pair becomes
  // unknown.
  EXPECT_EQ(entries[1], (LxOutputXPT{0, sLxUnknownPortStatus}));
  // A checksum of 0x80 or more is a checksum like any other.
  const std::string high = Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x72, 0x50, 0x0A, 0xFB});
  std::array<LxOutputXPT, 1> one{};
  ASSERT_TRUE(sony::ParseStatusReport(high, 10, one));
  EXPECT_EQ(one[0], (LxOutputXPT{0x50, sLxSuccess}));
  // In turn: one byte short, one byte too long, a checksum off by one, a status request (0x62)
  // whose checksum is right so that the command alone condemns it, and a start byte without LEN.
  for (const std::string& bad : {good.substr(0, 10), good + Bytes({0}), Bytes({0x02, 0x08, 0x31, 0x02, 0x01, 0x72, 0x05,
                                                                             0x0A, 0x07, 0x0B, 0x32}),
                                 Bytes({0x02, 0x08, 0x31, 0x02, 0x01, 0x62, 0x05, 0x0A, 0x07, 0x0B, 0x41}),
                                 Bytes({0x02})}) {
    // Set anew for each frame to values the parser would not write, so any change to them shows.
    entries = {LxOutputXPT{9, sLxFailed}, LxOutputXPT{9, sLxFailed}};
    EXPECT_FALSE(sony::ParseStatusReport(bad, 10, entries));
    EXPECT_EQ(entries[0], (LxOutputXPT{9, sLxFailed})) << "untouched";
  }
}

class SonyPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  // Created before the plug-in client of each test, so the port is served when the plug-in opens
  // it.
  RouterSim m_sim{"sony", 2, 8, kComPort};
};

TEST_F(SonyPlugin, TakesReadsBackAndSilenceIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_SONY_PLUGIN, CLSID_LxRtrProtocolSonyImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(2, 7, 3), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("take 2 3 7"));
  std::vector<LxOutputXPT> xpts;
  EXPECT_EQ(plugin.Read(2, 2, 2, xpts), sLxSuccess);
  // Output 2 still has input 1, and output 3 has the input 7 just taken.
  EXPECT_EQ(xpts, (std::vector<LxOutputXPT>{{1, sLxSuccess}, {7, sLxSuccess}}));
  EXPECT_EQ(plugin.Take(1, 256, 3), sLxInvalidSrc) << "input 256 would be sent as input 0";
  EXPECT_EQ(plugin.Take(9, 2, 3), sLxInvalidLevel) << "level 9 has no bit of the mask";

  // Silence is an absent router; bytes of no meaning are a failed exchange.
  for (const auto& [mode, expected] : {std::pair{"mode silent", sLxRouterOffline}, std::pair{"mode garbage", sLxFailed}}) {
    m_sim.Command(mode);
    EXPECT_EQ(plugin.Take(2, 5, 3), expected) << mode;
    // The entries go in as a valid-looking crosspoint, so the next check proves that a failed poll
    // overwrites them.
    EXPECT_EQ(plugin.Read(2, 2, 2, xpts, {9, sLxSuccess}), expected) << mode;
    EXPECT_EQ(xpts[1], (LxOutputXPT{-1, sLxUnknownPortStatus})) << mode;
    // Detection is a poll itself and therefore fails with the same status.
    EXPECT_EQ(plugin.Detect(), expected) << mode;
  }
}

TEST_F(SonyPlugin, DetectionBeforeTheFirstPollNeedsARouter) {
  // Silenced before the plug-in exists: no poll has stored a first output yet, so detection asks
  // for output 1 and must still report the missing answer.
  m_sim.Command("mode silent");
  lx::testing::PluginClient plugin(LX_SONY_PLUGIN, CLSID_LxRtrProtocolSonyImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxRouterOffline);
}

TEST_F(SonyPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  // The rig's 2 and 8 repeat the size of m_sim, so server and simulator agree on levels and ports.
  lx::testing::RouterServerRig rig(LX_SONY_PLUGIN, lxrpSonySerial, kInit, 2, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 2);
}

}  // namespace

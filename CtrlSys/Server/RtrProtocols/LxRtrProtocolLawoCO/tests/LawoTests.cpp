// The Lawo plug-in: its init string and messages, and the plug-in against the router simulator
// on TCP, through its COM object and through the router server's model.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "LxRtrProtocolLawoCO/LawoMessage.h"
#include "LxRtrProtocolLawoCO/RtrProtocolLawo.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;

// A fresh device is used for each case, so a refused string must show the defaults: no address and
// 500 ms. T200 checks that a time-out below the minimum is raised, and the lower-case case checks
// that the letters may be written either way.
TEST(LawoInitString, AddressAndTimeOut) {
  struct Case {
    std::string init;
    LxStatus status;
    const char* address;
    std::uint32_t timeout;
  } cases[] = {
      {"E,10.1.2.3", sLxSuccess, "10.1.2.3", 500},
      {"E,10.1.2.3,T200", sLxSuccess, "10.1.2.3", 500},
      {"e,10.1.2.3,t700", sLxSuccess, "10.1.2.3", 700},
      {"10.1.2.3", sLxSuccess, "10.1.2.3", 500},
      {"E10.1.2.3", sLxInvalidArgument, nullptr, 500},
      {"E,10.1.2.3,T" + std::string(40, '7'), sLxInvalidArgument, nullptr, 500},
      {"E,router-a", sLxInvalidArgument, nullptr, 500},
      {"255.255.255.255", sLxInvalidArgument, nullptr, 500},
  };
  for (const Case& c : cases) {
    CRtrProtocolLawo device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    EXPECT_EQ(device.Address(), c.address ? ::inet_addr(c.address) : CRtrProtocolLawo::kNoAddress) << c.init;
    EXPECT_EQ(device.TimeoutMs(), c.timeout) << c.init;
  }
}

TEST(LawoMessage, BodyReadsStayWithinTheMessage) {
  CLawoMessage message(nullptr);
  message.SetMessageType(lawo::kCrosspoints);
  message.SetSubType(lawo::kQuery);
  // Twelve bytes leave a 4-byte body, so offset 0 is the only place where a long fits.
  message.SetLength(12);
  message.SetBodyLong(0, 0x80000007);
  EXPECT_EQ(message.GetBodyLong(0), 0x80000007u);
  EXPECT_EQ(message.GetBodyLong(4), 0u) << "past the end";
  message.SetBodyLong(2, 0xFFFFFFFF);  // would end past the message: not written
  EXPECT_EQ(message.GetBodyLong(0), 0x80000007u);
  CLawoMessage negative(nullptr);
  // 0x8000 reads as -32768, so no buffer is made and the body read has to give 0.
  negative.SetLength(0x8000);
  EXPECT_FALSE(negative.HasBuffer());
  EXPECT_EQ(negative.GetBodyByte(0), 0);
  CLawoMessage shortReply(nullptr);
  // The link byte would be byte 45 of a 40-byte message.
  shortReply.SetLength(40);
  EXPECT_EQ(shortReply.GetBodyByte(lawo::kLinkByteOffset), 0) << "a short initialisation reply";
}

// The install roots are set up once for the suite, while the simulator is a member and so starts
// anew for each test: crosspoints made in one test do not reach the next.
class LawoPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  std::string InitString() const { return "E," + m_sim.TcpAddress() + ",T1000"; }
  RouterSim m_sim{"lawo", 1, 8};
};

// The steps build on each other. Output 3 gets input 7 and output 4 is freed, and the later read
// of outputs 2 to 4 expects exactly that, with output 2 still on input 1.
TEST_F(LawoPlugin, TakesPastTheAcknowledgementAndReadsBack) {
  lx::testing::PluginClient plugin(LX_LAWO_PLUGIN, CLSID_LxRtrProtocolLawoImpl, InitString());
  const auto available = [&] {
    LxBoolean answer = lxbFalse;
    EXPECT_EQ(plugin.Itf().IsCommChannelAvailable(&answer), S_OK);
    return answer == lxbTrue;
  };
  EXPECT_FALSE(available()) << "not connected before detection";
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_TRUE(available());
  EXPECT_EQ(plugin.InitializeRouter(), sLxSuccess);
  EXPECT_EQ(plugin.Take(1, 7, 3), sLxSuccess) << "the router's acknowledgement is not the read-back";
  // The plug-in is called with level, input, output, but the simulator prints level, output,
  // input.
  EXPECT_TRUE(m_sim.WaitForLine("take 1 3 7"));
  // The link byte starts at 0, so 90 can only have come from the router's reply.
  EXPECT_TRUE(m_sim.WaitForLine("link 90")) << "the link byte of the initialisation reply";
  EXPECT_EQ(plugin.Take(1, 0, 4, tmLxFreeSrc), sLxSuccess) << "a free-source take that freed the output";
  EXPECT_EQ(plugin.Take(1, 9, 3), sLxInvalidSrc) << "the router keeps input 7";
  std::vector<LxOutputXPT> xpts;
  EXPECT_EQ(plugin.Read(1, 2, 3, xpts), sLxSuccess);
  EXPECT_EQ(xpts, (std::vector<LxOutputXPT>{{1, sLxSuccess}, {7, sLxSuccess}, {-1, sLxSuccess}}));
  EXPECT_EQ(plugin.Read(1, 9, 1, xpts), sLxSuccess);
  // The call succeeds although its only entry fails, because the connection is still there.
  EXPECT_EQ(xpts[0], (LxOutputXPT{-1, sLxUnknownPortStatus})) << "a query the router refuses";

  m_sim.Command("mode silent");
  EXPECT_EQ(plugin.Read(1, 2, 1, xpts), sLxSuccess) << "the connection stands";
  EXPECT_EQ(xpts[0], (LxOutputXPT{-1, sLxFailedProtocol}));
  // The take itself is sent; the status comes from the read-back, whose query gets no answer
  // within its 500 ms.
  EXPECT_EQ(plugin.Take(1, 5, 3), sLxFailedProtocol) << "a take nobody read back";
}

// A router that sends keep-alives faster than a query waits is answered, and the wait still ends.
TEST_F(LawoPlugin, AKeepAliveFloodDoesNotHoldAQueryBeyondItsWait) {
  CRtrProtocolLawo device;
  ASSERT_EQ(device.Initialize(1, InitString()), sLxSuccess);
  // Must come before the simulator goes silent, since the initialisation needs its reply. With the
  // link open, the read below then goes straight to its query.
  ASSERT_EQ(device.PerformInitializeRouter(), sLxSuccess);
  m_sim.Command("mode silent");
  m_sim.Command("option keepalive-flood");
  const auto started = std::chrono::steady_clock::now();
  LxOutputXPT entry{};
  EXPECT_EQ(device.GetOutputXPTs(1, 2, std::span(&entry, 1)), sLxSuccess);
  EXPECT_EQ(entry, (LxOutputXPT{-1, sLxFailedProtocol}));
  // The query waits 500 ms, so 3 seconds leaves room for a slow machine and still catches a wait
  // that keep-alives prolong.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(device.IsCommChannelAvailable()) << "every keep-alive was answered";
}

TEST_F(LawoPlugin, AnUnreachableRouterIsOfflineAndItsEntriesFail) {
  CRtrProtocolLawo device;
  ASSERT_EQ(device.Initialize(1, "E,127.0.0.1,T1000"), sLxSuccess);  // nobody listens on 55555 there
  EXPECT_EQ(device.PerformDetectRouter(), sLxRouterOffline);
  EXPECT_EQ(device.PerformInitializeRouter(), sLxNotInitialized);
  // Filled with a successful value beforehand, so the check passes only if the failure is written
  // over it, past the first entry too.
  std::vector<LxOutputXPT> xpts(2, LxOutputXPT{5, sLxSuccess});
  EXPECT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxRouterOffline);
  EXPECT_EQ(xpts[1], (LxOutputXPT{-1, sLxFailedCommPort}));
}

// The Lawo router is offline for the router server when its connection is lost (a silent router
// fails the entries of a poll, not the poll).
TEST_F(LawoPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_LAWO_PLUGIN, lxrpLawo, InitString(), 1, 8);
  lx::testing::ExpectTheRouterServerTakesAndFollows(rig, m_sim, 1);
  // A fatal assertion in the helper returns only from the helper, so the test has to stop itself
  // before the second part.
  if (HasFatalFailure()) return;
  lx::testing::ExpectTheRouterServerSeesTheRouterGoAndComeBack(rig, m_sim, "mode down");
}

}  // namespace

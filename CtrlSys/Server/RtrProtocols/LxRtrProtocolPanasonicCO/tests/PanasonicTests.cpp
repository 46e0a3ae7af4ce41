// The Panasonic plug-in: its frames, and the plug-in against the Panasonic router simulator on
// TCP, directly and in the router server's model, with its ports' devices from the SQLite demo
// site: router 2's level 1 carries the devices
// "STANDARD:SRC<n>" on its inputs and "STANDARD:DST<n>" on outputs 1 to 28 (29 to 32 have none).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>

#include "Database/testutils/TestSite.h"
#include "LxRtrProtocolPanasonicCO/RtrProtocolPanasonic.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::panasonic::CPanasonicMsg;
using lx::testing::RouterSim;

std::string Text(const CPanasonicMsg& message) {
  const auto bytes = message.Bytes();
  return {bytes.begin(), bytes.end()};
}

CPanasonicMsg Received(const std::string& bytes) {
  CPanasonicMsg frame;
  for (const char c : bytes) frame.PushByte(static_cast<std::uint8_t>(c));
  return frame;
}

TEST(PanasonicMsg, BuildsWithinItsLimits) {
  CPanasonicMsg query;
  ASSERT_TRUE(query.SetCommand("QBSC"));
  ASSERT_TRUE(query.AppendField("7"));
  ASSERT_TRUE(query.Finalize());
  EXPECT_EQ(Text(query), "\x02QBSC:07\x03");
  CPanasonicMsg full;
  ASSERT_TRUE(full.SetCommand("SSNM:" + std::string(45, 'x')));  // length 51
  EXPECT_TRUE(full.AppendField("7")) << "the check does not count the leading 0";
  EXPECT_FALSE(full.Finalize()) << "54 bytes before the ETX";
  CPanasonicMsg command;
  EXPECT_FALSE(command.SetCommand("QBS"));
  EXPECT_TRUE(command.SetCommand("SPST:0:00"));
  EXPECT_TRUE(command.Finalize());
  CPanasonicMsg hex;
  ASSERT_TRUE(hex.SetCommand("QKRS"));
  ASSERT_TRUE(hex.AppendHex32(0x00AB12CD));
  ASSERT_TRUE(hex.Finalize());
  EXPECT_EQ(Text(hex), "\x02QKRS:00AB12CD\x03");
}

TEST(PanasonicMsg, ReadsFieldsAndErrorCodes) {
  struct Case {
    std::string bytes;
    bool valid;
    std::vector<std::string> fields;
    int errorCode;
  } cases[] = {
      {"\x02" "ABSC:12:7\x03", true, {"12", "7"}, -1},
      {"\x02" "ABSC::7\x03", true, {"", "7"}, -1},
      {"\x02" "AKRS\x03", false, {}, -1},
      {"\x02" "EROR:0A\x03", true, {"0A"}, 10},
      {"\x02" "EROR:1X\x03", true, {"1X"}, -1},
      {"\x02" "ABSC:12\x03", true, {"12"}, -1},
  };
  for (const Case& c : cases) {
    CPanasonicMsg frame = Received(c.bytes);
    EXPECT_EQ(frame.IsValidFrame(), c.valid) << frame.ToText();
    EXPECT_EQ(frame.GetErrorCode(), c.errorCode) << frame.ToText();
    std::vector<std::string> fields;
    for (std::string field; frame.GetFieldString(field); field.clear()) fields.push_back(field);
    EXPECT_EQ(fields, c.fields) << frame.ToText();
  }
  CPanasonicMsg tabbed = Received("\x02" "ASNM:00:04:A\tB\x03");
  EXPECT_EQ(tabbed.ToText(), "ASNM:00:04:A,B");
  EXPECT_EQ(CPanasonicMsg().ToText(), "Message is empty.");
  CPanasonicMsg overlong;
  for (int i = 0; i < 56; ++i) EXPECT_TRUE(overlong.PushByte('x'));
  EXPECT_FALSE(overlong.PushByte('x')) << "56 bytes at the most";
}

constexpr std::int32_t kControlPoint = 8;        // on router 2 of the demo site
constexpr std::int32_t kRigControlPoint = 70;    // the router server model's, on router 2 as well

void UseSite() {
  static const auto site = [] {
    lx::testing::UseTempInstallRoots();
    std::string skip;
    auto built = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    std::string error;
    if (!built ||
        lx::demo::testing::TestSite::InsertRows(*built->OpenOwner(),
                                                {{"ControlPoint", {{kControlPoint, 1, "", "Panasonic"},
                                                                   {kRigControlPoint, 1, "", "Panasonic rig"}}},
                                                 {"RouterControl", {{2, kControlPoint, 24, "", 1},
                                                                    {2, kRigControlPoint, 24, "", 1}}}},
                                                &error) != S_OK)
      throw std::runtime_error("no demo site: " + skip + error);
    return built;
  }();
  site->Use();
}

TEST(PanasonicInitString, AddressTimeOutAndSourceNames) {
  UseSite();
  struct Case {
    const char* init;
    LxStatus status;
    std::uint32_t timeout;
    bool names;
  } cases[] = {
      {"E,10.1.2.3", sLxSuccess, 500, false},
      {"E,10.1.2.3,T200", sLxSuccess, 500, false},
      {"E,10.1.2.3,T2000 !SRC", sLxSuccess, 2000, true},
      {"10.1.2.3", sLxSuccess, 500, false},
      {"E,router-a", sLxInvalidArgument, 500, false},
  };
  for (const Case& c : cases) {
    RtrProtocolPanasonic device;
    EXPECT_EQ(device.Initialize(kControlPoint, c.init), c.status) << c.init;
    EXPECT_EQ(device.ReceiveTimeoutMs(), c.timeout) << c.init;
    EXPECT_EQ(device.SetsSourceNames(), c.names) << c.init;
    if (c.status == sLxSuccess) {
      EXPECT_EQ(device.RouterAddress(), ::inet_addr("10.1.2.3")) << c.init;
    }
  }
  RtrProtocolPanasonic unknown;
  EXPECT_EQ(unknown.Initialize(99, "E,10.1.2.3"), sLxADO) << "a control point of no router";
  EXPECT_TRUE(unknown.IsCommChannelAvailable()) << "no address yet";
}

class PanasonicRouter : public ::testing::Test {
 protected:
  void SetUp() override { UseSite(); }
  void Open(RtrProtocolPanasonic& device, const std::string& options = "") {
    ASSERT_EQ(device.Initialize(kControlPoint, "E," + m_sim.TcpAddress() + options), sLxSuccess);
    ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
    ASSERT_EQ(device.PerformDetectRouter(), sLxSuccess);
  }
  std::vector<LxOutputXPT> Read(RtrProtocolPanasonic& device, std::int32_t first, std::int32_t count,
                                LxStatus expected = sLxSuccess) {
    std::vector<LxOutputXPT> xpts(static_cast<std::size_t>(count), LxOutputXPT{-7, sLxFailed});
    EXPECT_EQ(device.GetOutputXPTs(1, first, xpts), expected);
    return xpts;
  }
  RouterSim m_sim{"panasonic", 1, 32};
};

TEST_F(PanasonicRouter, TakesAndReadsBackOnlyWhereADestinationDeviceIs) {
  RtrProtocolPanasonic device;
  Open(device);
  EXPECT_EQ(device.PerformInitializeRouter(), sLxSuccess);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 9), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("take 1 9 4"));
  m_sim.Command("set 1 28 12");
  EXPECT_EQ(Read(device, 8, 2), (std::vector<LxOutputXPT>{{1, sLxSuccess}, {4, sLxSuccess}}));
  EXPECT_EQ(Read(device, 28, 2), (std::vector<LxOutputXPT>{{12, sLxSuccess}, {-1, sLxUnknownPortStatus}}))
      << "output 29 has no destination device";
  // A take on an output without a destination device is refused (it used to be answered as made).
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 30), sLxInvalidDst);
  EXPECT_FALSE(m_sim.HasLine("take 1 30"));
  m_sim.Command("option eror");
  EXPECT_EQ(Read(device, 1, 2, sLxFailed), (std::vector<LxOutputXPT>(2, LxOutputXPT{-7, sLxFailed})))
      << "an error answer stops the block";
}

// The router answers both initialisation commands: the second answer is read past, not taken
// for the answer to the first query (answers used to shift onto the next outputs).
TEST_F(PanasonicRouter, AnswersStayWithTheirOutputs) {
  RtrProtocolPanasonic device;
  Open(device);
  m_sim.Command("option spst-answer");
  m_sim.Command("set 1 2 5");
  m_sim.Command("set 1 3 6");
  EXPECT_EQ(device.PerformInitializeRouter(), sLxSuccess);
  EXPECT_EQ(Read(device, 1, 3), (std::vector<LxOutputXPT>{{1, sLxSuccess}, {5, sLxSuccess}, {6, sLxSuccess}}));
}

TEST_F(PanasonicRouter, ASilentRouterFailsTakesWithinItsWaits) {
  RtrProtocolPanasonic device;
  Open(device);
  m_sim.Command("mode silent");
  const auto started = std::chrono::steady_clock::now();
  const LxOutputXPT unanswered = Read(device, 2, 1, sLxFailed)[0];  // a query nobody answered fails
  EXPECT_EQ(unanswered.lInput, 65535);
  EXPECT_EQ(unanswered.eOutputStatus, sLxUnknownPortStatus);
  // One wait of 500 ms for the answer's first byte (it used to be 1 s and 500 microseconds).
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 9), sLxFailed) << "neither answered nor verified";
  m_sim.Command("mode down");
  EXPECT_NE(device.SetOutputXPT(tmLxManual, 1, 1, 4, 9), sLxSuccess);
  // The router's reset fails a send soon after, which closes the connection.
  EXPECT_TRUE(lx::testing::WaitUntil(
      [&] {
        std::vector<LxOutputXPT> xpts(1);
        device.GetOutputXPTs(1, 2, xpts);
        return !device.IsCommChannelAvailable();
      },
      std::chrono::seconds(5)));
  m_sim.Command("mode normal");
  EXPECT_EQ(device.OpenCommChannel(true), sLxSuccess) << "the router server's next open connects again";
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 9), sLxSuccess);
}

TEST_F(PanasonicRouter, ATakeWritesTheSourceNameWhenAsked) {
  RtrProtocolPanasonic device;
  Open(device, ",T500 !SRC");
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 4, 9), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("name 04 SRC04")) << "the mnemonic after the level set's name";
}

// Through the router server's model: takes, changes at the router followed, and a router that
// goes away is offline until it is back.
TEST_F(PanasonicRouter, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_PANASONIC_PLUGIN, lxrpPanasonic, "E," + m_sim.TcpAddress(), 1, 8);
  lx::testing::ExpectTheRouterServerTakesAndFollows(rig, m_sim, 1);
  if (HasFatalFailure()) return;
  lx::testing::ExpectTheRouterServerSeesTheRouterGoAndComeBack(rig, m_sim, "mode down");
}

}  // namespace

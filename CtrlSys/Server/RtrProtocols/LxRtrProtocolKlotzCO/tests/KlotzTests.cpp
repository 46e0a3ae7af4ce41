// The Klotz plug-in: its requests and replies, and the plug-in against the router simulator,
// through its COM object and through the router server's model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LxRtrProtocolKlotzCO/KlotzMessages.h"
#include "LxRtrProtocolKlotzCO/RtrProtocolKlotz.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::RouterSim;

// The simulator sits on this port and kInit names it again in its second field, so the two must
// change together.
constexpr int kComPort = 4;
const std::string kInit = "S,4,38400,N81";

TEST(KlotzMessages, RequestsAddressBothChannelsOfAPort) {
  // Output 7 is channels 14 and 15, input 3 is channels 6 and 7; the request pairs them as 014
  // with 006 and 015 with 007.
  EXPECT_EQ(klotz::TakeRequest(3, 7), "ZC014006015007\n");
  EXPECT_EQ(klotz::QueryRequest(7), "ZR014\n");
  EXPECT_EQ(klotz::DetectRequest(), "ZA\n");
  // Port 499 ends at channel 999, the last that fits three digits; port 500 would start at 1000.
  EXPECT_FALSE(klotz::IsAddressable(500));
  EXPECT_TRUE(klotz::IsAddressable(499));
}

// Each reply is parsed for output 7, channels 014 and 015. `answered` says whether the parser
// returns a value at all, `known` whether that value names an input. In "ZYZR014006" the source
// channel 6 is halved to input 3. Replies that are answered but not known keep the default input
// -1.
TEST(KlotzMessages, QueryReplies) {
  struct Case {
    const char* reply;
    bool answered;
    bool known;
    std::int32_t input;
  } cases[] = {
      {"ZYZR014006", true, true, 3},
      {"ZYZR014007\r", true, true, 3},  // either channel of the pair names the port
      {"ZYZR014999", true, false, -1},
      {"ZN", true, false, -1},
      {"ZYZR014006\rZR014010\r", true, true, 5},  // the later record holds
      {"ZYZR016006\r", true, false, -1},           // about output 8 only
      {"ZYZR016006\rZR014010\r", true, true, 5},  // the record about output 8 passed over
      {"ZYZR014010\rZR016006\r", true, true, 5},
      {"ZY", false, false, -1},
      {"ZX", false, false, -1},
      {"ZYZR01", true, false, -1},  // cut short: never read past its end
      {"ZYZR014A06", true, false, -1},
      {"ZYZR014-14", true, false, -1},  // no sign: a channel is three digits
  };
  for (const Case& c : cases) {
    const auto answer = klotz::ParseQueryReply(c.reply, 7);
    ASSERT_EQ(answer.has_value(), c.answered) << c.reply;
    // Without an answer there are no fields to compare; the assertion above has already checked
    // that none was expected.
    if (!answer) continue;
    EXPECT_EQ(answer->known, c.known) << c.reply;
    EXPECT_EQ(answer->input, c.input) << c.reply;
  }
}

// Each test gets a fresh simulator with one level and eight ports, so takes made in one test are
// not seen in the next.
class KlotzPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  RouterSim m_sim{"klotz", 1, 8, kComPort};
};

TEST_F(KlotzPlugin, TakesAndReadsBackAndSilenceOrGarbageIsNoSuccess) {
  lx::testing::PluginClient plugin(LX_KLOTZ_PLUGIN, CLSID_LxRtrProtocolKlotzImpl, kInit);
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(1, 3, 7), sLxSuccess);
  // The simulator prints level, output, input, whereas Take is given level, input, output.
  EXPECT_TRUE(m_sim.WaitForLine("take 1 7 3"));
  std::vector<LxOutputXPT> xpts;
  // Reads three outputs from 6 on, so the middle entry is output 7, the one just switched.
  EXPECT_EQ(plugin.Read(1, 6, 3, xpts), sLxSuccess);
  EXPECT_EQ(xpts, (std::vector<LxOutputXPT>{{1, sLxSuccess}, {3, sLxSuccess}, {1, sLxSuccess}}));
  // Outputs 8 and 9: a range that runs past the router's last output still succeeds as a whole,
  // and only the entry concerned is unknown.
  EXPECT_EQ(plugin.Read(1, 8, 2, xpts), sLxSuccess);
  EXPECT_EQ(xpts[1], (LxOutputXPT{-1, sLxUnknownPortStatus})) << "output 9 has no status at the router";

  for (const char* mode : {"mode silent", "mode garbage"}) {
    m_sim.Command(mode);
    EXPECT_EQ(plugin.Take(1, 2, 7), sLxRouterOffline) << mode;
    // The value {5, sLxSuccess} stands for what a caller had before; it must not survive a failed
    // read.
    EXPECT_EQ(plugin.Read(1, 1, 2, xpts, {5, sLxSuccess}), sLxRouterOffline) << mode;
    EXPECT_EQ(xpts[0], (LxOutputXPT{-1, sLxUnknownPortStatus})) << mode;
    EXPECT_EQ(plugin.Detect(), sLxRouterOffline) << mode;
  }
  std::int32_t errors = 0;
  LxComponentHealthState health{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(plugin.Itf().GetProtocolHealth(&errors, &health, &status), S_OK);
  // Two modes with three failing calls each. The read of two outputs counts once, because a failed
  // query reports nothing itself and only the closing detection does.
  EXPECT_EQ(errors, 6);
  // The health stays good although the router failed, since the port is still open.
  EXPECT_EQ(health, chsLxOK);
}

TEST_F(KlotzPlugin, PortsBeyondThreeDigitChannelsAreRefusedUnsent) {
  lx::testing::PluginClient plugin(LX_KLOTZ_PLUGIN, CLSID_LxRtrProtocolKlotzImpl, kInit);
  // The output is checked before the input, and each has its own status, so the two calls show
  // which number was refused.
  EXPECT_EQ(plugin.Take(1, 3, 500), sLxInvalidDst);
  EXPECT_EQ(plugin.Take(1, 500, 3), sLxInvalidSrc);
  std::vector<LxOutputXPT> xpts;
  // Output 499 can be addressed but lies beyond the simulator's eight ports, so it is unknown;
  // output 500 is refused by the plug-in itself.
  EXPECT_EQ(plugin.Read(1, 499, 2, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0], (LxOutputXPT{-1, sLxUnknownPortStatus}));
  EXPECT_EQ(xpts[1].eOutputStatus, sLxInvalidDst);
  m_sim.Command("mode normal");  // what the router printed before this is in
  EXPECT_FALSE(m_sim.HasLine("take"));
}

TEST_F(KlotzPlugin, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  // The level and port counts repeat those of m_sim.
  lx::testing::RouterServerRig rig(LX_KLOTZ_PLUGIN, lxrpKlotz, kInit, 1, 8);
  lx::testing::ExpectTheRouterServerDrivesTheRouter(rig, m_sim, 1);
}

// The serial channel the serial plug-ins share, on a port that cannot be opened.
TEST(SerialChannel, OpenFailuresCountOnlyWhenLoggedAndTheHealthFollowsThePort) {
  // Called here because this test does not use the KlotzPlugin fixture, which does it for its own
  // tests.
  lx::testing::UseTempInstallRoots();
  // Maps COM8 to a device path that does not exist, so that each attempt to open it fails.
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM8", "/nonexistent/tty");
  CRtrProtocolKlotz device;
  LxComponentHealthState health{};
  std::int32_t errors = -1;
  ASSERT_EQ(device.GetProtocolHealth(errors, health), sLxSuccess);
  // Before Initialize the device has no port whose state it could report.
  EXPECT_EQ(health, chsLxUninitialized);
  // A refused setting does not spoil the object: the next Initialize on it succeeds.
  EXPECT_EQ(device.Initialize(1, "S,3,4800,N81"), sLxInvalidArgument) << "4800 baud is no accepted rate";
  ASSERT_EQ(device.Initialize(1, "S,8,38400,N81"), sLxSuccess);
  // This failure goes unlogged because of the false argument, the next one because the log mode is
  // llmLxNone.
  EXPECT_EQ(device.OpenCommChannel(false), sLxFailedCommPort);
  device.Log().SetLogMode(llmLxNone);
  EXPECT_EQ(device.OpenCommChannel(true), sLxFailedCommPort);
  device.GetProtocolHealth(errors, health);
  EXPECT_EQ(errors, 0) << "neither failure was logged";
  device.Log().SetLogMode(llmLxErrors);
  EXPECT_EQ(device.OpenCommChannel(true), sLxFailedCommPort);
  EXPECT_EQ(device.OpenCommChannel(true), sLxFailedCommPort);
  device.GetProtocolHealth(errors, health);
  // The two attempts made after logging errors was switched on again, counted from 0.
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(health, chsLxDisabled);
}

TEST_F(KlotzPlugin, TheTrafficTraceHoldsTheExchanges) {
  // The device class is used directly, without the COM object, and talks to the fixture's
  // simulator.
  CRtrProtocolKlotz device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  // A trace that could not be started must not prevent the next start.
  EXPECT_EQ(device.StartCommLog("/nonexistent/trace.log"), sLxFailedFileIO);
  // The process number in the name keeps test runs at the same time from sharing one trace file.
  const std::filesystem::path trace = std::filesystem::temp_directory_path() / ("klotz-trace-" + std::to_string(::getpid()));
  ASSERT_EQ(device.StartCommLog(trace.string()), sLxSuccess);
  EXPECT_EQ(device.PerformDetectRouter(), sLxSuccess);
  // Stopped before the file is read back, so nothing more is added to it.
  EXPECT_EQ(device.StopCommLog(), sLxSuccess);
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(trace);
  // The bytes of "ZA\n", the detection request; the reply below is "ZA\r", which fills the three
  // bytes of kDetectReplySize.
  EXPECT_NE(text.find("Sent          : 5a 41 0a"), std::string::npos) << text;
  EXPECT_NE(text.find("Received      : 5a 41 0d"), std::string::npos) << text;
}

TEST_F(KlotzPlugin, AClosedChannelDisablesTheProtocol) {
  CRtrProtocolKlotz device;
  ASSERT_EQ(device.Initialize(1, kInit), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  LxComponentHealthState health{};
  ASSERT_EQ(device.GetHealthState(health), sLxSuccess);
  // Checked while the channel is open, so that the disabled state further down can only come from
  // closing it.
  EXPECT_EQ(health, chsLxOK);
  EXPECT_EQ(device.CloseCommChannel(), sLxSuccess);
  EXPECT_FALSE(device.IsCommChannelAvailable());
  ASSERT_EQ(device.GetHealthState(health), sLxSuccess);
  // A closed channel shows the same health as one that could not be opened.
  EXPECT_EQ(health, chsLxDisabled);
}

}  // namespace

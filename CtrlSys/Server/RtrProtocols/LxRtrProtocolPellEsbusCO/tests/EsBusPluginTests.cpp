// The Pellton plug-ins (ES-Bus, and the bridge, which speaks the same) created by CLSID and driven
// against the controller simulator, a Python process on a socat line that the registry names as
// COM4; and the update frames' decoding on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolPellEsbusCO/RtrProtocolEsbP.h"
#include "Platform/Com/Activation.h"
#include "PluginTestSupport.h"
#include "SerialPeerProcess.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using namespace lx::rtrprotocol::testing;
using Bytes = std::vector<std::uint8_t>;
constexpr int kComPort = 4;

std::string Hex(const Bytes& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}
std::string FrameHex(const Bytes& data) { return Hex(lx::esbus::BuildFrame(data)); }

lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

class EsBusPlugin : public ::testing::TestWithParam<const CLSID*> {
 protected:
  static void SetUpTestSuite() {
    Roots();
    ASSERT_EQ(RegisterPlugin(LX_PELLESBUS_PLUGIN), "");
    ASSERT_EQ(RegisterPlugin(LX_PELLBRIDGE_PLUGIN), "");
  }
  // A plug-in on the controller simulator, its line open; detected unless `detect` is false.
  void Start(const std::vector<std::string>& simOptions = {}, bool detect = true) {
    StartOn(simOptions, "", detect);
    if (detect) {
      // The plug-in does not read a controller's answers to the set-up: they are on the line
      // before the test goes on.
      ASSERT_TRUE(m_sim->WaitForFrames("020d6041"));
    }
  }
  // The same on the console simulator, whose answers the plug-in reads itself.
  void StartConsole(std::vector<std::string> simOptions, bool detect = true) {
    simOptions.insert(simOptions.begin(), "--euphonix");
    StartOn(simOptions, " !E", detect);
  }
  void StartOn(const std::vector<std::string>& simOptions, const std::string& options, bool detect) {
    m_sim = std::make_unique<SerialPeerProcess>(LX_PELLTON_SIMULATOR, kComPort, simOptions);
    ASSERT_EQ(CoCreateInstance(*GetParam(), nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid, m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_changes), S_OK);
    ASSERT_EQ(StartProtocol(*m_protocol, "S," + std::to_string(kComPort) + ",9600,N81" + options, 4,
                            detect ? StartUpTo::Detect : StartUpTo::Open),
              "");
  }
  void TearDown() override {
    if (m_protocol) m_protocol->Shutdown();
  }
  LxStatus Take(std::int32_t level, std::int32_t input, std::int32_t output) {
    return TakeOne(*m_protocol, level, input, output);
  }
  // (output, level, input) of what one change call hands out.
  std::vector<std::array<std::int32_t, 3>> Changes(LxStatus* status) {
    std::int32_t count = 0;
    std::vector<std::int32_t> outputs;
    std::vector<LxLvlNumAndPortNum> levels;
    EXPECT_EQ(m_changes->GetXPTChanges(&count, &outputs, &levels, status), S_OK);
    std::vector<std::array<std::int32_t, 3>> changes;
    for (std::size_t i = 0; i < outputs.size(); ++i) changes.push_back({outputs[i], levels[i].lLvlNum, levels[i].lPortNum});
    return changes;
  }

  std::unique_ptr<SerialPeerProcess> m_sim;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolXPTChangeItf> m_changes;
};

TEST_P(EsBusPlugin, DetectsTheControllerSendsQueuedTakesAndHandsOutItsUpdates) {
  Start();
  EXPECT_EQ(m_sim->Journal(), (std::vector<std::string>{"02023f09b6", "02022227b5", "02023f09b6",
                                                        "020d6041ff6042ff6044ffff3f074783"}));
  EXPECT_EQ(Take(1, 7, 5), sLxSuccess);
  EXPECT_EQ(Take(2, 300, 6), sLxSuccess);
  EXPECT_EQ(m_sim->Journal().size(), 4u) << "takes wait for the change call";
  LxStatus status = sLxUnknownSWError;
  auto changes = Changes(&status);  // the controller reports one take a frame, one frame a call
  EXPECT_EQ(status, sLxSuccess);
  const auto next = Changes(&status);
  changes.insert(changes.end(), next.begin(), next.end());
  EXPECT_EQ(changes, (std::vector<std::array<std::int32_t, 3>>{{5, 1, 7}, {6, 2, 300}}));
  EXPECT_EQ(m_sim->Journal().back(), FrameHex({0x42, 0, 1, 0, 7, 0, 5, 0x42, 0, 2, 0x01, 0x2C, 0, 6}));
}

TEST_P(EsBusPlugin, IsOfflineUntilDetectedAndRefusesTakesWithItsLineClosed) {
  Start({}, false);
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(Take(1, 1, 1), sLxRouterOffline);
  Changes(&status);
  EXPECT_EQ(status, sLxRouterOffline);
  ASSERT_EQ(m_protocol->CloseCommChannel(&status), S_OK);
  EXPECT_EQ(Take(1, 1, 1), sLxFailedCommPort);
}

TEST_P(EsBusPlugin, ThirtyOneTakesGoOutAsTwoFrames) {
  Start();
  for (std::int32_t output = 1; output <= 31; ++output) ASSERT_EQ(Take(1, output + 100, output), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  Changes(&status);
  ASSERT_TRUE(m_sim->WaitForFrames("0207"));
  const auto journal = m_sim->Journal();
  EXPECT_EQ(journal[journal.size() - 2].substr(0, 4), "02d2") << "30 take groups";
  EXPECT_EQ(journal.back(), FrameHex({0x42, 0, 1, 0, 131, 0, 31}));
}

TEST_P(EsBusPlugin, AConsoleThatRefusesATakeFrameKeepsTheTakeForTheNextCall) {
  // The console answers each frame a little late: the answer to the last set-up frame is still on
  // its way when the take goes out, and must not be taken for the take's.
  StartConsole({"--refuse-takes", "7", "--answer-delay-ms", "30"});
  ASSERT_EQ(Take(1, 9, 3), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  const std::array<std::int32_t, 3> taken{3, 1, 9};
  const auto first = Changes(&status);
  EXPECT_EQ(std::count(first.begin(), first.end(), taken), 0) << "the refused take is not reported made";
  EXPECT_EQ(status, sLxSuccess);
  // Refused seven times; later calls send it again until it is accepted, and the console's update
  // follows. How many calls that takes depends on how quickly the console answers (an answer later
  // than the acknowledgement wait counts as none), so the calls go on up to a bound in time.
  bool reported = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reported && std::chrono::steady_clock::now() < deadline) {
    const auto changes = Changes(&status);
    reported = std::count(changes.begin(), changes.end(), taken) != 0;
  }
  EXPECT_TRUE(reported);
  const std::string take = FrameHex({0x42, 0, 0xFF, 0, 9, 0, 3});
  const auto journal = m_sim->Journal();
  EXPECT_GE(std::count(journal.begin(), journal.end(), take), 8) << "sent again after each of the seven refusals";
}

TEST_P(EsBusPlugin, AConsoleThatDoesNotAnswerIsNotDetected) {
  StartConsole({"--deaf"}, false);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->PerformDetectRouter(&status), S_OK);
  EXPECT_EQ(status, sLxRouterOffline);
}

TEST_P(EsBusPlugin, AControllerThatDoesNotAnswerIsOfflineAndRefusesTakes) {
  // The controller's line takes every write whether anything listens or not.
  Start({"--deaf"}, false);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->PerformDetectRouter(&status), S_OK);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_EQ(Take(1, 7, 5), sLxRouterOffline);
  Changes(&status);
  EXPECT_EQ(status, sLxRouterOffline);
}

INSTANTIATE_TEST_SUITE_P(EsBusAndBridge, EsBusPlugin,
                         ::testing::Values(&CLSID_LxRtrProtocolPellEsbusImpl, &CLSID_LxRtrProtocolPellBridgeImpl),
                         [](const auto& info) { return info.index == 0 ? std::string("EsBus") : std::string("Bridge"); });

TEST(EsBusUpdateFrame, EntriesGiveTheirFirstInputOrNone) {
  struct Case {
    Bytes data;
    std::vector<lx::pellton::EsBusUpdateRecord> updates;
    const char* why;
  };
  const Case cases[] = {
      {{0x23, 0x47, 0, 2, 0, 5, 0, 1, 0, 7}, {{2, 5, 7, true}}, "one entry"},
      {{0x23, 0x47, 0, 2, 0, 5, 0, 0}, {{2, 5, 0, false}}, "no input"},
      {{0x23, 0x47, 0, 2, 0, 5, 0, 3, 0, 7, 0, 8, 0, 9}, {{2, 5, 7, true}}, "the first of three"},
      {{0x23, 0x01, 0x47, 0, 1, 0, 5, 0, 1, 0, 7, 0x47, 0, 1, 0, 6, 0, 1, 0, 8, 0, 0},
       {{1, 5, 7, true}, {1, 6, 8, true}},
       "two entries"},
      {{0x23, 0x47, 0, 2, 0, 5, 0, 4, 0, 7}, {}, "an entry cut short"},
      {{0x24, 0x47, 0, 2, 0, 5, 0, 1, 0, 7}, {}, "not an update"},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::pellton::DecodeUpdateFrame(lx::esbus::BuildFrame(c.data)), c.updates) << c.why;
}

}  // namespace

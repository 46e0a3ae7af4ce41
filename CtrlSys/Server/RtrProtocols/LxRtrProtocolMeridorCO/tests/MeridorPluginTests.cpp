// The Meridor plug-in created by CLSID and driven against the router simulator, a Python process
// on a socat line that the registry names as COM3; and its answer parsers on their own.
#include <gtest/gtest.h>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolMeridorCO/RtrProtocolMdTCI.h"
#include "Platform/Com/Activation.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "PluginTestSupport.h"
#include "SerialPeerProcess.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using namespace lx::rtrprotocol::testing;
constexpr int kComPort = 3;
using Levels = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Pairs can be compared with == and are printed by a failing EXPECT_EQ.
Levels Pairs(const std::vector<LxLvlNumAndPortNum>& records) {
  Levels pairs;
  for (const auto& r : records) pairs.emplace_back(r.lLvlNum, r.lPortNum);
  return pairs;
}

// Registers the plug-in once for the suite. Each test calls Start itself, so that it can choose
// the simulator's options before the protocol comes up.
class MeridorPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so that the temporary roots outlive this function and the registration stays in
    // place for the tests that follow.
    static lx::testing::TempInstallRoots roots;
    ASSERT_EQ(RegisterPlugin(LX_MERIDOR_PLUGIN), "");
  }
  void Start(const std::vector<std::string>& simOptions = {}) {
    // The simulator must be on the line before StartProtocol, which already exchanges commands
    // with it.
    m_sim = std::make_unique<SerialPeerProcess>(LX_MERIDOR_SIMULATOR, kComPort, simOptions);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolMeridorImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                               m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_multi), S_OK);
    ASSERT_EQ(StartProtocol(*m_protocol, "S,3,9600,N81", 3, StartUpTo::InitializeRouter), "");
  }
  void TearDown() override {
    // The pointer is empty when Start stopped at an earlier ASSERT.
    if (m_protocol) m_protocol->Shutdown();
  }
  LxStatus Take(std::int32_t level, std::int32_t input, std::int32_t output) {
    return TakeOne(*m_protocol, level, input, output);
  }
  // The call has two results: the COM result is checked here, and the device result goes to the
  // caller through status.
  Levels Status(std::int32_t output, LxStatus* status) {
    std::int32_t count = 0;
    std::vector<LxLvlNumAndPortNum> records;
    EXPECT_EQ(m_multi->GetMultiLevelOutputXPT(output, &count, &records, status), S_OK);
    return Pairs(records);
  }

  // Members are destroyed in reverse order, so the interface pointers are released before the
  // simulator goes away.
  std::unique_ptr<SerialPeerProcess> m_sim;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolMultiLvlItf> m_multi;
};

TEST_F(MeridorPlugin, DetectsTakesAndReadsEveryLevelOfAnOutput) {
  Start();
  // The empty entry is the bare carriage return sent by detection.
  EXPECT_EQ(m_sim->Journal(), (std::vector<std::string>{"", "cos0", "cos1"}));
  EXPECT_EQ(Take(1, 12, 5), sLxSuccess);
  EXPECT_EQ(Take(3, 7, 5), sLxSuccess);
  EXPECT_TRUE(m_sim->WaitForFrames("TIN 5,12,1"));
  LxStatus status = sLxUnknownSWError;
  // Levels 0 and 2 were not switched and read back as -1.
  EXPECT_EQ(Status(5, &status), (Levels{{0, -1}, {1, 12}, {2, -1}, {3, 7}}));
  EXPECT_EQ(status, sLxSuccess);
}

TEST_F(MeridorPlugin, AWrongOrMissingAnswerIsRetriedThenReported) {
  // Each option gives one output its own fault: 6 answers with a wrong input, 8 stays silent, 9
  // floods.
  Start({"--wrong-input", "6", "--silent", "8", "--flood", "9"});
  EXPECT_EQ(Take(1, 2, 6), sLxFailed);
  EXPECT_TRUE(m_sim->WaitForFrames("TIN 6,2,1", 3)) << "sent three times";
  EXPECT_EQ(Take(1, 2, 8), sLxRouterOffline);
  LxStatus status = sLxUnknownSWError;
  EXPECT_TRUE(Status(8, &status).empty());
  EXPECT_EQ(status, sLxRouterOffline);
  Status(9, &status);
  EXPECT_EQ(status, sLxInvalidArgument) << "512 bytes without a status line";
}

TEST(MeridorAnswers, StatusFieldsAreSourcesOrNone) {
  struct Case {
    const char* answer;
    std::optional<Levels> levels;
  };
  // In the third row "12" is too short to be a source, and "0034" splits into "003" and "4", which
  // fill levels 1 and 2.
  const Case cases[] = {
      {"DIN 5\r\n5: 003 004 --- 007\r\n>", Levels{{0, 3}, {1, 4}, {2, -1}, {3, 7}}},
      {"5: 012\r\n>", Levels{{0, 12}}},
      {"5: 12 0034 007>", Levels{{0, -1}, {1, 3}, {2, -1}, {3, 7}}},
      {"no colon here>", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = lx::meridor::ParseStatusAnswer(c.answer);
    EXPECT_EQ(parsed ? std::optional(Pairs(*parsed)) : std::nullopt, c.levels) << c.answer;
  }
  EXPECT_TRUE(lx::meridor::TakeAnswerShows("TIN 5,12,1\r\n5: 12\r\n>", 5, 12));
  EXPECT_FALSE(lx::meridor::TakeAnswerShows("TIN 5,12,1\r\n5: 13\r\n>", 5, 12));
  EXPECT_FALSE(lx::meridor::TakeAnswerShows("TIN 5,12,1\r\n6: 12\r\n>", 5, 12));
  // The echo has no line end, so no answer text is left to compare.
  EXPECT_FALSE(lx::meridor::TakeAnswerShows("TIN 5,12,1>", 5, 12));
}

}  // namespace

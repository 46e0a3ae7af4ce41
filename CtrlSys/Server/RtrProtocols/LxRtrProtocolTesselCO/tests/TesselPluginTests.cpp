// The Tessel plug-in created by CLSID and driven against the control-system simulator, a Python
// process on a loopback port, with its names from the SQLite demo site: router 2's levels 1 and 2
// are the control system's display indexes 2 and 3, its ports the devices "STANDARD:SRC<n>" and
// "STANDARD:DST<n>".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Com/Activation.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "TesselSimulator.h"

namespace {

using lx::tessel::testing::TesselSimulator;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kControlPoint = 7;  // on router 2 of the demo site
constexpr std::int32_t kUser = 2;          // OPERATOR

const lx::demo::testing::TestSite& Site() {
  static const auto site = [] {
    std::string skip;
    auto built = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    std::string error;
    if (lx::demo::testing::TestSite::InsertRows(*built->OpenOwner(),
                                                {{"ControlPoint", {{kControlPoint, 1, "", "Tessel"}}},
                                                 {"RouterControl", {{2, kControlPoint, 15, "", 1}}}},
                                                &error) != S_OK)
      throw std::runtime_error(error);
    return built;
  }();
  site->Use();
  return *site;
}

class TesselPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Site();
    void* module = dlopen(LX_TESSEL_PLUGIN, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }

  // A plug-in on a simulator with `simOptions`, initialised with `initOptions`, its channel open
  // and the control system set up.
  void Start(const std::vector<std::string>& simOptions = {}, const std::string& initOptions = "") {
    m_sim = std::make_unique<TesselSimulator>(simOptions);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                               m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_changes), S_OK);
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_protocol->Initialize(m_sim->InitString(initOptions), "CPt_7", llmLxDebug, kControlPoint, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->PerformDetectRouter(&status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->PerformInitializeRouter(&status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  void TearDown() override {
    if (m_protocol) m_protocol->Shutdown();
  }

  LxStatus Takes(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>* statuses = nullptr) {
    std::vector<LxStatus> own;
    std::vector<LxStatus>& out = statuses ? *statuses : own;
    out.assign(takes.size(), sLxFailed);
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputXPTs(takes, &out, &status), S_OK);
    return status;
  }
  LxStatus Take(std::uint32_t level, std::uint32_t input, std::uint32_t output) {
    return Takes({{level, kUser, input, output}});
  }
  std::vector<LxOutputXPT> Read(std::int32_t level, std::int32_t first, std::int32_t count, LxStatus* status) {
    std::vector<LxOutputXPT> xpts;
    EXPECT_EQ(m_protocol->GetOutputXPTs(level, first, count, &xpts, status), S_OK);
    return xpts;
  }
  LxStatus Protect(std::uint32_t level, std::uint32_t output, std::uint32_t state) {
    std::vector<LxStatus> statuses{sLxFailed};
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputLPRs({{level, output, {state, kUser}}}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses[0], status);
    return status;
  }
  // The changes the plug-in hands to one level: (output, input) pairs.
  std::vector<std::pair<std::int32_t, std::int32_t>> Changes(std::int32_t level, LxStatus* status) {
    std::int32_t count = 0;
    std::vector<std::int32_t> outputs;
    std::vector<LxOutputXPTAndLPR> entries;
    EXPECT_EQ(m_changes->GetXPTAndLPRChanges(level, &count, &outputs, &entries, status), S_OK);
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    for (std::size_t i = 0; i < outputs.size(); ++i) changes.emplace_back(outputs[i], entries[i].lInput);
    return changes;
  }

  std::unique_ptr<TesselSimulator> m_sim;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxRtrProtocolGetChangesItf> m_changes;
};

TEST_F(TesselPlugin, SetsUpTheControlSystemTakesByNameAndReadsBackOnEveryLevel) {
  Start();
  for (const char* step : {"BK,I,30", "BK,E,ON", "BK,f,FFFF", "BK,D"}) EXPECT_TRUE(m_sim->Received(step)) << step;
  EXPECT_EQ(Take(1, 5, 3), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("TD,DST03,SRC05"));
  LxStatus status = sLxUnknownSWError;
  auto xpts = Read(1, 3, 2, &status);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(xpts.size(), 2u);
  EXPECT_EQ(xpts[0].lInput, 5);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxSuccess);
  EXPECT_EQ(xpts[1].eOutputStatus, sLxUnknownPortStatus) << "nothing to report for DST04";
  xpts = Read(2, 3, 1, &status);
  EXPECT_EQ(xpts[0].lInput, 5) << "the take switched display index 3 too";
  // A port the names do not know is not sent at all.
  EXPECT_EQ(Take(1, 5, 200), sLxInvalidArgument);
}

TEST_F(TesselPlugin, ChangesFoundByThePollLevelWaitForTheirOwnLevel) {
  Start();
  LxStatus status = sLxUnknownSWError;
  EXPECT_TRUE(Changes(1, &status).empty());  // level 1 becomes the poll level
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(Take(1, 7, 3), sLxSuccess);
  EXPECT_EQ(Changes(1, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 7}}));
  ASSERT_EQ(Take(1, 8, 4), sLxSuccess);
  // The poll level asks again before level 2 has taken its changes: they are kept, not dropped.
  EXPECT_EQ(Changes(1, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 8}}));
  EXPECT_EQ(Changes(2, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 7}, {4, 8}}));
  EXPECT_TRUE(Changes(2, &status).empty());
}

TEST_F(TesselPlugin, ProtectsNeedAReportedDestinationAndTheOwnersRefusalStands) {
  Start({"--owner", "DST04"});
  EXPECT_EQ(Protect(1, 3, 2), sLxInvalidRouterPort) << "not reported yet";
  EXPECT_FALSE(m_sim->Received("PR,DST03,00000002"));
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  ASSERT_EQ(Take(1, 6, 4), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  Read(1, 3, 2, &status);
  EXPECT_EQ(Protect(1, 3, 2), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("PR,DST03,00000002")) << "by mnemonic, with the display index";
  EXPECT_EQ(Protect(1, 3, 16), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("UP,DST03,00000002"));
  // Another session owns DST04's protect: its refusal is the answer.
  EXPECT_EQ(Protect(1, 4, 0), sLxDstProtected);
}

TEST_F(TesselPlugin, AControlSystemThatFailsATakeIsNeverReportedAsSuccessNorHoldsTheCall) {
  Start({"--silent", "DST05", "--chatty", "DST06", "--garbage", "DST07", "--er-qd", "DST08"});
  struct Case {
    std::uint32_t output;
    LxStatus expected;
    const char* why;
  };
  for (const Case& c : {Case{5, sLxFailed, "no answer"}, Case{7, sLxFailed, "a lower-case checksum"},
                        Case{8, sLxInvalidSrc, "a status query's ER is no answer to the take"},
                        Case{6, sLxFailed, "a stream of other frames"}}) {
    const auto start = Clock::now();
    EXPECT_EQ(Take(1, 2, c.output), c.expected) << c.why;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6)) << c.why;
  }
}

TEST_F(TesselPlugin, ABatchWhoseTakesAllFailIsAFailure) {
  Start({"--er-qd", "DST08", "--er-qd", "DST09"});
  std::vector<LxStatus> statuses;
  EXPECT_EQ(Takes({{1, kUser, 2, 8}, {1, kUser, 2, 9}}, &statuses), sLxInvalidSrc);
  EXPECT_EQ(Takes({{1, kUser, 2, 8}, {1, kUser, 2, 3}}, &statuses), sLxPartialSuccess);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->CloseCommChannel(&status), S_OK);
  EXPECT_EQ(Takes({{1, kUser, 2, 3}, {1, kUser, 2, 4}}, &statuses), sLxRouterOffline);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxRouterOffline, sLxRouterOffline}));
}

TEST_F(TesselPlugin, ATooLongReplyOrASilentControlSystemIsReportedPerOutput) {
  Start({"--long", "DST10", "--silent", "DST11"});
  LxStatus status = sLxUnknownSWError;
  auto xpts = Read(1, 10, 1, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus) << "a 117-byte frame is refused";
  xpts = Read(1, 11, 1, &status);
  EXPECT_EQ(status, sLxNotActive);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus);
}

TEST_F(TesselPlugin, TheRclFormRenewsAForgottenSessionAndThenStillAnswers) {
  Start({"--rcl", "--forget-session"}, "!RCL");
  EXPECT_TRUE(m_sim->Received("RC"));
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("TD,,STANDARD:DST03,STANDARD:SRC05,00000002")) << "level mask of display index 2";
  LxStatus status = sLxUnknownSWError;
  const auto xpts = Read(1, 3, 1, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 5) << "asked again in the new session";
  const auto journal = m_sim->Journal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "RC"), 2);
}

TEST_F(TesselPlugin, EveryEighthChangeCallChecksForAResetControlSystem) {
  Start({"--reset"});
  LxStatus status = sLxUnknownSWError;
  for (int call = 1; call < 8; ++call) {
    Changes(1, &status);
    EXPECT_EQ(status, sLxSuccess) << call;
  }
  Changes(1, &status);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_TRUE(m_sim->Received("BK,F"));
}

}  // namespace

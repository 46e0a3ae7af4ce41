// The demo site's tally expander (panel 3) as the panel server starts it, against the real
// distributor and router server over a private bus, with a scripted expander on the device port
// 5050 of 127.0.0.1, in a network namespace of the test's own (root only): its outputs follow
// the routes of the virtual router, and its input 1 runs the DEMO salvo as the panel's user,
// whose take lights output 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTestSupport.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "SingleControllerRig.h"
#include "TallyExpanders.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LogFileManager2.h"
#include "testutils/DemoPanelFiles.h"
#include "testutils/ScriptedExpander.h"

namespace lx::panel {
namespace {

using namespace lx::distributor::testing;
using testing::InputStates;
using testing::Outputs;
using testing::ScriptedExpander;

constexpr std::int32_t kDst01 = 33;
enum : std::int32_t { kVideo = 1 };
constexpr std::int32_t kAdmin = 1;

class TallyExpanderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller, with the demo's panel files and the DEMO salvo under its install root.
    bool skip = false;
    const std::string why = testing::StartWithDemoPanelFiles(m_rig, &skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    m_localDb = MakeComObject<CLxLocalDB>();
    ASSERT_TRUE(SUCCEEDED(m_localDb->InitializeDB()));
    m_expander = std::make_unique<ScriptedExpander>(m_rig.Root(), tallyexp::kDevicePort);
  }

  void TearDown() override {
    m_expanders.Stop();
    m_expander.reset();
    m_localDb = nullptr;
    m_rig.Stop();
  }

  void TakeVideo(std::int32_t source) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_rig.DevControl()->TakeByMode(kAdmin, kDst01, lxbFalse, {Take(kVideo, source, kVideo)}, &statuses,
                                             &status),
              S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }

  // True once DST01's video shows the source (20 s at most): a take is answered before the
  // router has made it.
  bool WaitForVideoSource(std::int32_t source) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::vector<LxDevDstXPTInfo> crosspoints;
      LxStatus status = sLxFailed;
      if (SUCCEEDED(m_rig.DevControl()->GetXPTForDsts({{kDst01, kVideo}}, &crosspoints, &status)) &&
          crosspoints.size() == 1 && crosspoints[0].lSrcDevID == source)
        return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::size_t FramesSent() const { return ScriptedExpander::Frames(m_expander->Lines(), 1).size(); }
  // True once one of the frames after the first `sent` is `frame`: one sent before the change
  // does not count.
  bool WaitForFrame(const std::string& frame, std::size_t sent) {
    return m_expander->WaitUntil([&](const ScriptedExpander::Journal& journal) {
      const auto frames = ScriptedExpander::Frames(journal, 1);
      return frames.size() > sent && std::find(frames.begin() + static_cast<std::ptrdiff_t>(sent), frames.end(), frame) != frames.end();
    });
  }

  SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM, LX_CTRLSTATE_SERVICE_PROGRAM,
                             {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  ComPtr<CLxLocalDB> m_localDb;
  std::unique_ptr<ScriptedExpander> m_expander;
  CLogFileManager2 m_log;
  CTallyExpanders m_expanders;
};

TEST_F(TallyExpanderEndToEnd, OutputsFollowRoutesAndAnInputRunsItsSalvo) {
  TakeVideo(9);
  ASSERT_TRUE(WaitForVideoSource(9));  // what the expander reads at its start
  m_expanders.Start(ComPtr<ILxLocalDB6Itf>(m_localDb.Get()), m_log);
  ASSERT_TRUE(m_expanders.WaitForStartup(20000));
  ASSERT_EQ(m_expanders.Count(), 1u) << "the demo's tally expander was not started";

  // Output 1 is lit while SRC01 feeds DST01's video.
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Frames(journal, 1).size() >= 3; }));
  EXPECT_EQ(ScriptedExpander::Frames(m_expander->Lines(), 1)[2], Outputs({}));
  std::size_t sent = FramesSent();
  TakeVideo(1);
  EXPECT_TRUE(WaitForFrame(Outputs({1}), sent));
  sent = FramesSent();
  TakeVideo(9);
  EXPECT_TRUE(WaitForFrame(Outputs({}), sent));

  // Input 1 runs the DEMO salvo, which routes SRC01 to DST01 on every level.
  sent = FramesSent();
  m_expander->SetInputs(InputStates({1}));
  EXPECT_TRUE(WaitForFrame(Outputs({1, 2}), sent));
  std::vector<LxDevDstXPTInfo> crosspoints;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->GetXPTForDsts({{kDst01, kVideo}}, &crosspoints, &status), S_OK);
  ASSERT_EQ(crosspoints.size(), 1u);
  EXPECT_EQ(crosspoints[0].lSrcDevID, 1);

  // The expander's log tells which salvo the input ran, and as whom.
  m_expanders.Stop();
  std::ifstream in(GetSystemPath(kLxPathPanels, false) + "127.0.0.1_tally.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Input 1 runs salvo 1 as user 2 (OPERATOR)."), std::string::npos) << log;
}

}  // namespace
}  // namespace lx::panel

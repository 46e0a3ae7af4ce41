// The demo's 4705 desk panel against the controller as the run command brings it up (root only:
// a network namespace of the test's own): a scripted panel in a process of its own over UDP takes
// SRC03 to DST01 from its first page, sees its lamps and display follow, also when another client
// takes SRC05 there, locks itself and runs the DEMO salvo with two presses of its salvo key.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTakes.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"

namespace {

constexpr int kDemo4705Panel = 4705;  // the demo site's 4705 desk panel
constexpr std::int32_t kDst01 = 33, kDst02 = 34;
constexpr std::chrono::seconds kPanelLimit{90};

using lx::run::testing::ReadWholeFile;

class Lx4705Controller : public lx::run::testing::ServingControllerFixture {
 protected:
  void TearDown() override {
    if (m_panel && !m_panelEnded) m_panel->Stop(SIGTERM);
    m_panel.reset();
    ServingControllerFixture::TearDown();
  }

  void StartPanel(const std::string& script) {
    const std::string file = m_dir + "/lx4705.script";
    std::ofstream(file) << script;
    std::string error;
    m_output = m_dir + "/lx4705.out";
    m_panel = lx::ChildProcess::Start(
        "/usr/bin/env",
        {"python3", LX_4705_PANEL_PEER, "127.0.0.1:" + std::to_string(lx::demo::kDemoPanelReceivePort),
         std::to_string(kDemo4705Panel), file},
        &error, m_output);
    ASSERT_TRUE(m_panel) << error;
  }

  // Waits for a line of the panel's output; fails when the panel timed out or ended without it.
  void WaitForPanelLine(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kPanelLimit;
    for (;;) {
      const std::string output = ReadWholeFile(m_output);
      if (output.find(line + "\n") != std::string::npos) return;
      ASSERT_EQ(output.find("timeout "), std::string::npos) << output;
      ASSERT_FALSE(m_panelEnded) << "the panel ended without \"" << line << "\":\n" << output;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no \"" << line << "\":\n" << output;
      // An end is looked at once more: the line may have come with it.
      m_panelEnded = m_panel->WaitFor(std::chrono::milliseconds(100)).has_value();
    }
  }

  std::string m_output;
  std::unique_ptr<lx::ChildProcess> m_panel;
  bool m_panelEnded = false;
};

TEST_F(Lx4705Controller, TakesFollowsAnotherClientLocksAndRunsTheSalvo) {
  // Key 2 is SRC03 to DST01; key 4 SRC05 to DST01; 30 the DEMO salvo; 36 the panel lock.
  ASSERT_NO_FATAL_FAILURE(StartPanel(
      "show DEMO    $\n"
      "press 2\n"
      "lamps 2=22\n"
      "show SRC03\n"
      "mark took\n"
      "lamps 2=12 4=22\n"
      "show SRC05\n"
      "mark followed\n"
      "press 36\n"
      "lamps 36=21 0=00 37=00\n"
      "press 0\n"
      "wait 500\n"
      "press 36\n"
      "lamps 36=11 37=12 4=22\n"
      "mark unlocked\n"
      "press 30\n"
      "lamps 30=22\n"
      "wait 400\n"
      "press 30\n"
      "lamps 30=12 0=22\n"
      "mark salvo\n"));
  ASSERT_NO_FATAL_FAILURE(WaitForPanelLine("mark took"));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst01, 3));

  std::vector<LxStatus> statuses;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeOnVideo(kDst01, 5, &statuses));
  ASSERT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  ASSERT_NO_FATAL_FAILURE(WaitForPanelLine("mark followed"));

  // A press while locked takes nothing: DST01 still has SRC05.
  ASSERT_NO_FATAL_FAILURE(WaitForPanelLine("mark unlocked"));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst01, 5));

  ASSERT_NO_FATAL_FAILURE(WaitForPanelLine("mark salvo"));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst01, 1));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::ExpectVideoSource(kDst02, 2));
  ASSERT_NO_FATAL_FAILURE(WaitForPanelLine("done"));
}

}  // namespace

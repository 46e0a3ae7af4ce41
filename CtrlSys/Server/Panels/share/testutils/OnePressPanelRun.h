// The end-to-end test of a one-press desk panel: the run command's controller on the demo site
// (root only: it runs in a network namespace of the test's own), and the scripted panel
// (one_press_panel.py, another process) speaking the panel protocol to its panel server on UDP.
// LX_ONE_PRESS_PANEL names the script.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>

#include "Database/DemoSite.h"
#include "RunCommandFixture.h"

namespace lx::panel::testing {

class OnePressPanelRun : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun", "lxroute"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  }

  // The scripted panel `panelId` of the demo site with its start-up type byte and button count
  // (and its panel-lock button) passes every step; then the controller stops cleanly.
  void ExpectTheScriptedPanelPasses(std::int32_t panelId, int typeByte, int buttons,
                                    std::optional<int> lockButton = std::nullopt) {
    ExpectTheScriptPasses(LX_ONE_PRESS_PANEL, panelId, typeByte, buttons, lockButton);
  }

  // The same with another panel script, given the same arguments.
  void ExpectTheScriptPasses(const std::string& script, std::int32_t panelId, int typeByte, int buttons,
                             std::optional<int> lockButton = std::nullopt) {
    using lx::run::testing::ReadWholeFile;
    const std::string output = m_dir + "/panel_" + std::to_string(panelId) + ".out";
    std::vector<std::string> arguments = {script, std::to_string(lx::demo::kDemoPanelReceivePort),
                                          std::to_string(panelId), std::to_string(typeByte), std::to_string(buttons),
                                          m_site.ProgramPath("lxroute")};
    if (lockButton) arguments.push_back(std::to_string(*lockButton));
    std::string error;
    auto panel = lx::ChildProcess::Start("/usr/bin/python3", arguments, &error, output);
    ASSERT_TRUE(panel) << error;
    std::optional<int> code = panel->WaitFor(std::chrono::seconds(180));
    if (!code) code = panel->Stop(SIGKILL);
    EXPECT_EQ(*code, 0) << ReadWholeFile(output) << "\npanel server log:\n"
                        << ReadWholeFile(m_site.LogPath("PanelServer.log"));
    EXPECT_NE(ReadWholeFile(output).find("PASS"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  }
};

}  // namespace lx::panel::testing

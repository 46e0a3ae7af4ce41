// Stops of a controller at the moments that used to leave or start a component process: Ctrl-C
// while two panels flood the controller with presses (each a take), while a client outside the
// controller keeps creating the distributor, and right after a component was started again.
// Each time every component ends by itself, in order, and the run says the stop was clean. A
// component shut down while a client of it still ran was started again by the bus for that
// client's next call, and that one, which nobody shut down, was killed at the end of the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerProcesses.h"
#include "Database/DemoSite.h"
#include "Interfaces/LxDistributorCO.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"
#include "Utilities/Core/testutils/WaitUntil.h"

namespace {

using lx::run::testing::ReadWholeFile;

class StopDuringFlood : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }

  // A demo one-press panel flooding the panel server, once it is online.
  std::unique_ptr<lx::ChildProcess> StartFloodingPanel(std::int32_t panelId, int typeByte, int run) {
    const std::string output = m_dir + "/flood_" + std::to_string(panelId) + "_" + std::to_string(run) + ".out";
    std::string error;
    auto panel = lx::ChildProcess::Start(
        "/usr/bin/python3",
        {LX_FLOOD_PANEL, std::to_string(lx::demo::kDemoPanelReceivePort), std::to_string(panelId), std::to_string(typeByte)},
        &error, output);
    EXPECT_TRUE(panel) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (panel && ReadWholeFile(output).find("presses 1000") == std::string::npos) {
      if (panel->WaitFor(std::chrono::milliseconds(100)) || std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the panel did not flood:\n" << ReadWholeFile(output);
        return nullptr;
      }
    }
    return panel;
  }

  // The distributor processes running now.
  std::vector<std::string> Distributors() const {
    return lx::run::testing::ProcessesRunningFrom(m_site.binDir, [](const std::string& name) { return name == "LxDistributorCO"; });
  }
};

TEST_F(StopDuringFlood, EveryComponentEndsByItselfAndTheStopIsToldClean) {
  // A race: each stop has its own chance to start a component again.
  constexpr int kRuns = 3;
  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(run));
    std::vector<std::unique_ptr<lx::ChildProcess>> panels;
    panels.push_back(StartFloodingPanel(lx::demo::kDemo4704Panel, 8, run));
    panels.push_back(StartFloodingPanel(lx::demo::kDemo4706Panel, 18, run));
    ASSERT_TRUE(panels[0] && panels[1]);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(run));
    panels.clear();  // ended with SIGTERM
    ExpectACleanStop(run);
  }
}

// A client from outside the controller's order keeps creating the distributor all through the
// stop: once the stop has shut the distributor down, its creations fail rather than have the bus
// start a copy that nobody would shut down.
TEST_F(StopDuringFlood, ALateCreationOfAComponentDuringTheStopStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  ASSERT_EQ(Distributors().size(), 1u);
  std::atomic<bool> stopped{false};
  std::atomic<int> created{0};
  std::thread client([&] {
    while (!stopped) {
      ComPtr<IUnknown> distributor;
      if (SUCCEEDED(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid,
                                     distributor.PutVoid()))) {
        ++created;
      }
      distributor = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return created > 0; }, std::chrono::seconds(30)));
  InterruptAndExpectNothingLeft(1);
  stopped = true;
  client.join();
  ExpectACleanStop(1);
}

// A component's process started again just before the stop, before the agent has listed it, is
// one the stop waits for in its group, so its clients have ended before it is shut down and it
// ends by itself.
TEST_F(StopDuringFlood, AStopRightAfterAComponentWasStartedAgainWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::vector<std::string> before = Distributors();
  ASSERT_EQ(before.size(), 1u);
  const std::string pid = before[0].substr(before[0].find("(pid ") + 5);
  ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
  ASSERT_TRUE(lx::testing::WaitUntil(
      [&] {
        const std::vector<std::string> now = Distributors();
        return !now.empty() && now != before;
      },
      std::chrono::seconds(30)))
      << "the distributor was not started again";
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  ExpectACleanStop(1);
}

}  // namespace

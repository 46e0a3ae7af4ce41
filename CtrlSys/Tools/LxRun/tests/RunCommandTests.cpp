// LxRun as a user's run command runs it, on a site folder of the test's own and in a network
// namespace of its own (root only), so that the agent's and the controller-state service's ports
// are its alone: up to "Ready.", a take through the distributor, Ctrl-C (SIGINT), nothing left
// behind; and a second run on the same folder that finds the crosspoint of the first and takes
// through the client-protocol port as a client program would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ControllerProcesses.h"
#include "ControllerSite.h"
#include "DistributorTakes.h"
#include "TestControllerSite.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kReadyLimit = 120s;
constexpr auto kLookPeriod = 100ms;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // LxRun among the site's own programs.
    ASSERT_NO_FATAL_FAILURE(lx::run::testing::MakeTestControllerSite("lxrun", {"LxRun"}, &m_dir, &m_site));
    if (IsSkipped()) return;
    // This process is a client of the run's private bus, as a user's tool would be.
    ::setenv("LX_BUS_ADDRESS", m_site.BusAddress().c_str(), 1);
  }

  void TearDown() override {
    if (m_run) m_run->Stop(SIGINT, lx::run::kSupervisorStopLimit);
    m_run.reset();
    if (!m_dir.empty() && !HasFailure()) fs::remove_all(m_dir);
  }

  fs::path Output(int run) const { return fs::path(m_dir) / ("run" + std::to_string(run) + ".out"); }

  // Starts LxRun on the site and waits for its "Ready." line; prints the time it took.
  void StartUntilReady(int run) {
    std::string error;
    const auto started = Clock::now();
    m_run = lx::ChildProcess::Start(m_site.ProgramPath("LxRun"), {m_site.siteDir}, &error, Output(run).string());
    ASSERT_TRUE(m_run) << error;
    ASSERT_NO_FATAL_FAILURE(WaitForLine(run, "] Ready.", started));
    std::printf("run %d: \"Ready.\" after %.1f s\n", run, std::chrono::duration<double>(Clock::now() - started).count());
  }

  // Waits until LxRun has printed `text`, at most kReadyLimit after `started`.
  void WaitForLine(int run, const std::string& text, Clock::time_point started = Clock::now()) {
    while (ReadFile(Output(run)).find(text) == std::string::npos) {
      ASSERT_FALSE(m_run->WaitFor(kLookPeriod)) << "LxRun ended before \"" << text << "\":\n" << ReadFile(Output(run));
      ASSERT_LT(Clock::now() - started, kReadyLimit) << "no \"" << text << "\" from LxRun:\n" << ReadFile(Output(run));
    }
  }

  // Ctrl-C: LxRun ends with 0, and neither a process of the controller nor a run file is left.
  void InterruptAndExpectNothingLeft(int run) {
    m_run->Signal(SIGINT);
    const std::optional<int> code = m_run->WaitFor(lx::run::kSupervisorStopLimit + 10s);
    ASSERT_TRUE(code) << "LxRun did not end on SIGINT:\n" << ReadFile(Output(run));
    EXPECT_EQ(*code, 0) << ReadFile(Output(run));
    m_run.reset();
    EXPECT_EQ(lx::run::testing::ProcessesRunningFrom(m_site.binDir), std::vector<std::string>{});
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_site.runDir)) {
      const fs::path file = entry.path();
      if (file.extension() == ".pid" || file.filename() == "LxSupervisor.sock" || file.filename() == "bus" ||
          file.filename() == "bus.conf") {
        left.push_back(file.filename().string());
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "left in " << m_site.runDir;
  }

  std::string m_dir;
  lx::run::ControllerSite m_site;
  std::unique_ptr<lx::ChildProcess> m_run;
};

TEST_F(RunCommand, ATakeSwitchesCtrlCLeavesNothingAndTheNextRunFindsTheCrosspointAndServesClients) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeAndReadBack(40, 9));
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  EXPECT_NE(ReadFile(Output(2)).find("Using the demo site in " + m_site.siteDir), std::string::npos);
  lx::run::testing::ExpectVideoSource(40, 9);

  ASSERT_NO_FATAL_FAILURE(WaitForLine(2, "client protocol served on port " + std::to_string(lx::run::kClientProtocolPort)));
  {
    CEECPProtocolClient client(0x7F000001u, lx::run::kClientProtocolPort);
    LxDevTakeData2 take{};
    take.lDstVLID = lx::run::testing::kVideo;
    take.lSrcDevID = 7;
    take.lSrcVLID = lx::run::testing::kVideo;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(client.TakeByMode(lx::run::testing::kOperator, 41, lxbFalse, {take}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  }
  lx::run::testing::ExpectVideoSource(41, 7);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(2));
}

}  // namespace

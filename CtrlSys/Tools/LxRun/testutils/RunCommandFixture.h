// The run command's controller for tests that talk to it as a user would: LxRun as a process on a
// site folder of the test's own, in a network namespace of its own (root only), so that the
// agent's and the controller-state service's ports are its alone. The test process is a client
// of the run's private bus and points at the site, as a user's tool would. Each run's output
// goes to a file of its own; Ctrl-C (SIGINT) ends a run and the fixture checks that neither a
// process of the controller nor a run file is left.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ControllerProcesses.h"
#include "ControllerSite.h"
#include "Platform/Sys/ChildProcess.h"
#include "TestControllerSite.h"
#include "Utilities/EECP/testutils/ClientProtocolProbe.h"

namespace lx::run::testing {

inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RunCommandFixture : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kReadyLimit{120};
  static constexpr std::chrono::milliseconds kLookPeriod{100};

  // `ownPrograms`: the programs besides the system's that the site's program folder gets (LxRun
  // among them). Call it under ASSERT_NO_FATAL_FAILURE; the test may have been skipped.
#ifdef LX_PROGRAM_FOLDER
  void SetUpSite(const std::vector<std::string>& ownPrograms) {
    ASSERT_NO_FATAL_FAILURE(MakeTestControllerSite("lxrun", ownPrograms, &m_dir, &m_site));
    if (IsSkipped()) return;
    ::setenv("LX_BUS_ADDRESS", m_site.BusAddress().c_str(), 1);
  }
#endif

  void TearDown() override {
    if (m_run) m_run->Stop(SIGINT, kSupervisorStopLimit);
    m_run.reset();
    if (!m_dir.empty() && !HasFailure()) RemoveFolderOnceItsProgramsEnded(m_dir);
  }

  std::filesystem::path Output(int run) const {
    return std::filesystem::path(m_dir) / ("run" + std::to_string(run) + ".out");
  }

  // Starts LxRun on the site and waits for its "Ready." line; prints the time it took.
  void StartUntilReady(int run) {
    std::string error;
    const auto started = Clock::now();
    m_run = ChildProcess::Start(m_site.ProgramPath("LxRun"), {m_site.siteDir}, &error, Output(run).string());
    ASSERT_TRUE(m_run) << error;
    ASSERT_NO_FATAL_FAILURE(WaitForLine(run, "] Ready.", started));
    std::printf("run %d: \"Ready.\" after %.1f s\n", run, std::chrono::duration<double>(Clock::now() - started).count());
  }

  // Waits until LxRun has printed `text` (at or after offset `from` of its output), at most
  // kReadyLimit after `started`.
  void WaitForLine(int run, const std::string& text, Clock::time_point started = Clock::now(), std::size_t from = 0) {
    while (ReadWholeFile(Output(run)).find(text, from) == std::string::npos) {
      ASSERT_FALSE(m_run->WaitFor(kLookPeriod)) << "LxRun ended before \"" << text << "\":\n" << ReadWholeFile(Output(run));
      ASSERT_LT(Clock::now() - started, kReadyLimit) << "no \"" << text << "\" from LxRun:\n" << ReadWholeFile(Output(run));
    }
  }

  // The port is open once LxRun says so; it answers as the active controller once the distributor
  // has learnt its role.
  void WaitForClientProtocol(int run) {
    ASSERT_NO_FATAL_FAILURE(WaitForLine(run, "client protocol served on port " + std::to_string(kClientProtocolPort)));
    constexpr std::uint32_t kLoopback = 0x7F000001;
    ASSERT_TRUE(lx::eecp::testing::WaitUntilServedAsActive(kLoopback, kClientProtocolPort, std::chrono::seconds(30)))
        << "the client-protocol port never answered as the active controller";
  }

  // Ctrl-C: LxRun ends with 0, and neither a process of the controller nor a run file is left.
  void InterruptAndExpectNothingLeft(int run) {
    m_run->Signal(SIGINT);
    const std::optional<int> code = m_run->WaitFor(kSupervisorStopLimit + std::chrono::seconds(10));
    ASSERT_TRUE(code) << "LxRun did not end on SIGINT:\n" << ReadWholeFile(Output(run));
    EXPECT_EQ(*code, 0) << ReadWholeFile(Output(run));
    m_run.reset();
    EXPECT_EQ(ProcessesRunningFrom(m_site.binDir), std::vector<std::string>{});
    std::vector<std::string> left;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_site.runDir)) {
      const std::filesystem::path file = entry.path();
      if (file.extension() == ".pid" || file.filename() == "LxSupervisor.sock" || file.filename() == "bus" ||
          file.filename() == "bus.conf") {
        left.push_back(file.filename().string());
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "left in " << m_site.runDir;
  }

  std::string MasterLog() const { return ReadWholeFile(m_site.LogPath("LxMasterCO.log")); }

  // The stop was clean: nothing killed, by the master at the stop's end or by the supervisor, and
  // the run told so. The master's log of this run begins at `masterFrom` (the site's log holds
  // every run's).
  void ExpectACleanStop(int run, std::size_t masterFrom = 0) const {
    const std::string output = ReadWholeFile(Output(run));
    EXPECT_EQ(output.find("did not end by itself"), std::string::npos) << output;
    EXPECT_EQ(output.find("killing"), std::string::npos) << output;
    EXPECT_NE(output.find("] Stopped."), std::string::npos) << output;
    EXPECT_EQ(MasterLog().find("Kill Proc", masterFrom), std::string::npos) << "a component was killed at the end of a stop";
  }

  std::string m_dir;
  ControllerSite m_site;
  std::unique_ptr<ChildProcess> m_run;
};

#ifdef LX_PROGRAM_FOLDER
// The run command's controller started on its site, serving its client protocol, before each test.
class ServingControllerFixture : public RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));
  }
};
#endif

}  // namespace lx::run::testing

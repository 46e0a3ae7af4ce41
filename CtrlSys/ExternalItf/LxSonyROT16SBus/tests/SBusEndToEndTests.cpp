// An R80 (tests/r80_peer.py, another process) on port 8004 of this host against the run
// command's controller on the demo site, whose S-Bus interface serves it (root only: the
// controller runs in a network namespace of the test's own, so the port is the test's alone).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "RunCommandFixture.h"

namespace {

using namespace std::chrono_literals;
using lx::run::testing::ReadWholeFile;

using SBusAgainstTheRunningController = lx::run::testing::ServingControllerFixture;

TEST_F(SBusAgainstTheRunningController, R80SwitchesTheDemoRouter) {
  const std::string output = m_dir + "/r80_peer.out";
  std::string error;
  auto peer = lx::ChildProcess::Start("/usr/bin/python3", {LX_R80_PEER, m_dir + "/r80.port", "8004", "demo"}, &error, output);
  ASSERT_TRUE(peer) << error;
  std::optional<int> code = peer->WaitFor(180s);
  if (!code) code = peer->Stop(SIGKILL);
  EXPECT_EQ(*code, 0) << ReadWholeFile(output) << "\nservice log:\n" << ReadWholeFile(m_site.LogPath("LxSonyR80.log"));
  EXPECT_NE(ReadWholeFile(output).find("PASS"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace

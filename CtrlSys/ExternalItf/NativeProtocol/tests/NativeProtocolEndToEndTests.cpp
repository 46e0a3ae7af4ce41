// An outside routing-control system (tests/np_peer.py, another process) speaks the native
// protocol to the run command's controller on the demo site (root only: the controller runs in
// a network namespace of the test's own).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "RunCommandFixture.h"

namespace {

using namespace std::chrono_literals;
using lx::run::testing::ReadWholeFile;

class NativeProtocolAgainstTheRunningController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));
  }
};

TEST_F(NativeProtocolAgainstTheRunningController, PeerRoutesQueriesAndProtects) {
  const std::string output = m_dir + "/np_peer.out";
  std::string error;
  auto peer = lx::ChildProcess::Start("/usr/bin/python3", {LX_NP_PEER, "12345"}, &error, output);
  ASSERT_TRUE(peer) << error;
  std::optional<int> code = peer->WaitFor(180s);
  if (!code) code = peer->Stop(SIGKILL);
  EXPECT_EQ(*code, 0) << ReadWholeFile(output) << "\nservice log:\n"
                      << ReadWholeFile(m_site.LogPath("LxExternalNP.log"));
  const std::string log = ReadWholeFile(m_site.LogPath("LxExternalNP.log"));
  EXPECT_NE(log.find("NP Service App IP Addresses don't match: Remote IP: [127.0.0.2]"), std::string::npos) << log;
  EXPECT_NE(log.find("NP Interface: deleted previous instance for the device at 127.0.0.1"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  EXPECT_NE(ReadWholeFile(m_site.LogPath("LxExternalNP.log")).find("Service Shutdown Complete"), std::string::npos);
}

}  // namespace

// An outside routing-control system (tests/np_peer.py, another process) speaks the native
// protocol to the run command's controller on the demo site (root only: the controller runs in
// a network namespace of the test's own).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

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

// The README's examples as a user types them in bash (whose printf reads \x escapes): nc sends
// the requests, ends its sending and reads the answers for a second more. The take is on every
// level of the demo (the video level on the virtual router, both audio levels on the LXEP
// router), so the status read shows SRC02 on all three (levels 00000007) once the routers report
// it. The service serves from "Ready." on: each is asked once.
TEST_F(NativeProtocolAgainstTheRunningController, TheReadmesNetcatExamplesAreAnswered) {
  const struct {
    const char* requests;
    const char* answers;
  } examples[] = {
      {R"(\x01N0BK\tE\tON01\x04\x01N0TD\tDST01\tSRC0242\x04)", "<N0KB,E,ON,F8><N0ER,00,TD,D8>"},
      {R"(\x01N0QD\tDST0198\x04)", "<N0DQ,DST01,01,N,N,SRC02,00000007,94>"},
  };
  const std::string output = m_dir + "/nc.out";
  for (const auto& example : examples) {
    SCOPED_TRACE(example.requests);
    const std::string line = std::string("printf '") + example.requests +
                             R"(' | nc -q 1 127.0.0.1 12345 | tr '\001\004\t' '<>,')";
    std::string error;
    std::filesystem::remove(output);  // a child's output is added to its file
    auto nc = lx::ChildProcess::Start("/bin/bash", {"-c", line}, &error, output);
    ASSERT_TRUE(nc) << error;
    std::optional<int> code = nc->WaitFor(20s);
    if (!code) code = nc->Stop(SIGKILL);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(ReadWholeFile(output), example.answers) << "service log:\n" << ReadWholeFile(m_site.LogPath("LxExternalNP.log"));
  }
  // Each peer's end is a normal close, not a fault.
  std::istringstream log(ReadWholeFile(m_site.LogPath("LxExternalNP.log")));
  for (std::string entry; std::getline(log, entry);) {
    EXPECT_EQ(entry.find("could not send"), std::string::npos) << entry;
    if (entry.find("closed") != std::string::npos) {
      EXPECT_EQ(entry.find("\tWarnings"), std::string::npos) << entry;
    }
  }
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace

// The Probel interface on the demo controller as the run command brings it up (root only: a
// network namespace of the test's own), driven by a scripted SW-P-08 controller in a process of
// its own over TCP: connects become takes through the distributor and the router server and are
// answered connected, a take onto a protected destination is refused and never answered
// connected, interrogates, names, dumps, the line's acknowledgements and split and joined
// segments, and a change made by someone else is told.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Platform/Sys/ChildProcess.h"

#include "Database/DemoSite.h"
#include "DistributorRestart.h"
#include "DistributorTakes.h"
#include "RunCommandFixture.h"
#include "ScriptedPeerOutput.h"

namespace {

using lx::run::testing::Sections;

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class ProbelController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }
};

TEST_F(ProbelController, AnSwP08ControllerTakesQueriesProtectsAndIsToldOfChanges) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string script = m_dir + "/controller.script";
  std::ofstream(script) << "served 60\nmark connect\nconnect 0 4 2\nquiet 2000\ninterrogate 0 4\nquiet 1500\n"
                           "mark protect\nprotect 0 5 9\nquiet 1500\nconnect 0 5 1\nquiet 2500\n"
                           "protectq 0 5\nquiet 1500\nunprotect 0 5 9\nquiet 1500\n"
                           "mark names\ndstname 2 4\nsrcname 0 0 1\nquiet 1500\n"
                           "mark line\nbadchecksum\nsplit 0 4\njoined 0 4 4\nquiet 1500\n"
                           "mark extended\nxconnect 1 3 7\nquiet 2500\ndump 1\nquiet 1500\n"
                           "mark change\nquiet 8000\n";
  const std::string output = m_dir + "/controller.out";
  std::string error;
  auto controller = lx::ChildProcess::Start(
      "/usr/bin/env", {"python3", LX_SWP08_PEER, "127.0.0.1:" + std::to_string(lx::demo::kDemoProbelPort), script}, &error,
      output);
  ASSERT_TRUE(controller) << error;
  // A change that someone else makes (here a take straight on the distributor) reaches the
  // controller too: destination port 10 from source port 7 on the video level.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lx::run::testing::ReadWholeFile(output).find("mark change") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<LxStatus> statuses;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::TakeOnVideo(42, 7, &statuses));
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  ASSERT_EQ(controller->WaitFor(std::chrono::seconds(60)), 0);

  const std::string text = lx::run::testing::ReadWholeFile(output);
  auto sections = Sections(text);
  SCOPED_TRACE(text);
  ASSERT_EQ(sections["start"], std::vector<std::string>{"served"});
  // Connect: the take is made and answered connected, and reads back by an interrogate.
  EXPECT_TRUE(HasLineStarting(sections["connect"], "msg 040000040205f1"));
  EXPECT_TRUE(HasLineStarting(sections["connect"], "msg 030000040205f2"));
  // Protect as device 9; the take onto it is refused: never "connected" for destination 5.
  EXPECT_TRUE(HasLineStarting(sections["protect"], "msg 0d000100050906"));
  EXPECT_FALSE(HasLineStarting(sections["protect"], "msg 0400000501"));
  EXPECT_TRUE(HasLineStarting(sections["protect"], "msg 0b000100050906"));
  EXPECT_TRUE(HasLineStarting(sections["protect"], "msg 0f000000050906"));
  // Names from the devices' mnemonics, fitted to the length asked for.
  EXPECT_TRUE(HasLineStarting(sections["names"], "msg 6b0002000401" + std::string("4453543035") + "20202020202020"));
  EXPECT_TRUE(HasLineStarting(sections["names"], "msg 6a0000000101535243300a"));
  // The line: a bad checksum is refused; split and joined segments are each served once.
  const auto& line = sections["line"];
  EXPECT_TRUE(HasLineStarting(line, "nak"));
  EXPECT_EQ(std::count(line.begin(), line.end(), "msg 030000040205f2"), 3);
  // Extended forms, and a tally dump of the first audio level's 32 outputs.
  EXPECT_TRUE(HasLineStarting(sections["extended"], "msg 8400010003000700"));
  EXPECT_TRUE(HasLineStarting(sections["extended"], "msg 17012000"));
  EXPECT_TRUE(HasLineStarting(sections["change"], "msg 0400000906"));
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// The tallies' registrations outlive a distributor killed and started again by the master: a take
// an operator client makes through the new distributor still reaches the controller, over the
// router server's direct link to the interface.
TEST_F(ProbelController, AControllerStillHearsOfTakesOnceTheDistributorWasKilledAndStartedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string script = m_dir + "/controller.script";
  std::ofstream(script) << "served 60\nmark restart\nquiet 90000\n";
  const std::string output = m_dir + "/controller.out";
  std::string error;
  auto controller = lx::ChildProcess::Start(
      "/usr/bin/env", {"python3", LX_SWP08_PEER, "127.0.0.1:" + std::to_string(lx::demo::kDemoProbelPort), script}, &error,
      output);
  ASSERT_TRUE(controller) << error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lx::run::testing::ReadWholeFile(output).find("mark restart") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(lx::run::testing::ReadWholeFile(output).find("mark restart"), std::string::npos);
  // Its registrations went over a link to the distributor.
  lx::testing::ExpectDirectlyLinked(m_site.binDir, "LxDistributorCO", "LxExternalProbelCO");
  ASSERT_NO_FATAL_FAILURE(lx::testing::KillDistributorUntilItIsBack(m_site.binDir));
  // Destination port 10 from source port 8 on the video level: Probel destination 9, source 7.
  LxStatus status = sLxFailed;
  ASSERT_NO_FATAL_FAILURE(lx::testing::TakeOverClientProtocol(42, 8, &status));
  EXPECT_EQ(status, sLxSuccess);
  const auto told = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lx::run::testing::ReadWholeFile(output).find("msg 0400000907") == std::string::npos &&
         std::chrono::steady_clock::now() < told) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(lx::run::testing::ReadWholeFile(output).find("msg 0400000907"), std::string::npos)
      << lx::run::testing::ReadWholeFile(output);
  // The change came over the link the router server made to the interface's sink.
  lx::testing::ExpectDirectlyLinked(m_site.binDir, "LxExternalProbelCO", "LxRtrServerCO");
  controller->Stop(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace

// RTAKE and RANGETAKE against the LXEP router emulator on a free port of 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/RouterThroughputTest.h"
#include "LxRouterEmulator/EmulatorServer.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::cli::testing {
namespace {

using lx::emulator::CEmulatorServer;
using lx::emulator::CRtrXptEmulator;
using lx::emulator::EmulatedLevel;

// Each test gets its own emulator, served on a separate thread, and a command line already pointed
// at it. Since that thread works on the crosspoints while it runs, a test calls StopRouter()
// before it reads router.
class RouterDirect : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // Binding to port 0 lets the system pick a free port, so Port() has a usable value only after
    // this. If the bind fails, SetUp ends before the thread starts, yet gtest still calls
    // TearDown.
    ASSERT_TRUE(emulatorServer.Bind(0));
    serving = std::thread([this] { emulatorServer.Run(); });
    commandLine->SetRouterAddress(lx::lxep::HostToNet(0x7F000001u), emulatorServer.Port());
  }
  // Ends the emulator's thread, after which its crosspoints may be read.
  void StopRouter() {
    // Stop() comes before the join because Run() occupies the thread until then. The joinable()
    // check lets a test call this itself and TearDown call it again, and covers a thread that
    // never started.
    emulatorServer.Stop();
    if (serving.joinable()) serving.join();
  }
  void TearDown() override {
    commandLine->ReleaseConnections();
    StopRouter();
  }

  // Level 2: inputs and outputs 1 to 16.
  CRtrXptEmulator router{std::vector<EmulatedLevel>{{2, 1, 16, 1, 16, 0}}};
  // Declared after router, which it works on, so that it is built later and destroyed earlier.
  CEmulatorServer emulatorServer{router, {}};
  std::thread serving;
};

// RTAKE takes input, level, output, while the error text lists level, input, output: "RTAKE 40 2
// 7" is reported as { 2 : 40 : 7 }. Input 40 is beyond the level's 16 and level 9 does not exist,
// so output 7 must still carry input 5 at the end.
TEST_F(RouterDirect, RouterTakeSwitchesAndARefusedTakeFails) {
  const Outcome outcome = Run("RTAKE 5 2 7 RTAKE 40 2 7 RTAKE 5 9 7");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(outcome.output, "TAKE SUCCEEDED\n");
  EXPECT_EQ(commandLine->TakeCount(), 1u);
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : { 2 : 40 : 7 } : ", 0), 0u) << outcome.errors[0];
  EXPECT_EQ(outcome.errors[1].rfind("Error executing take : { 9 : 5 : 7 } : ", 0), 0u) << outcome.errors[1];
  StopRouter();
  EXPECT_EQ(router.InputOf(2, 7), 5);
}

// Without --RIP: the commands that go straight to a router have none to go to.
TEST_F(RouterDirect, WithoutARouterAddressNothingIsSent) {
  // Replaces the command line that SetUp gave the emulator's address, so this one has no router
  // address.
  NewCommandLine();
  const Outcome outcome = Run("RTAKE 5 2 7 RANGETAKE 1 1 2 4 RTRTEST 2");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), "No router address: give it with --RIP:."), 3);
  EXPECT_EQ(commandLine->TakeCount(), 0u);
}

TEST_F(RouterDirect, RangeTakeInOrderAndReversed) {
  // The arguments are first input, first output, level and count. With --R the outputs run
  // backwards: inputs 1, 2, 3 go to outputs 12, 11, 10. The first command makes 4 takes and the
  // second 3, hence the count of 7.
  const Outcome outcome = Run("RANGETAKE 1 1 2 4 RANGETAKE 1 10 2 3 3 --R");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, true}));
  EXPECT_NE(outcome.output.find("Elapsed time for routes ( 4, 1 ) = "), std::string::npos);
  EXPECT_NE(outcome.output.find("Elapsed time for routes ( 3, 3 ) = "), std::string::npos);
  EXPECT_EQ(commandLine->TakeCount(), 7u);
  StopRouter();
  for (int output = 1; output <= 4; ++output) EXPECT_EQ(router.InputOf(2, output), output);
  EXPECT_EQ(router.InputOf(2, 12), 1);
  EXPECT_EQ(router.InputOf(2, 11), 2);
  EXPECT_EQ(router.InputOf(2, 10), 3);
}

// A refused take does not stop the range: both 17 and 18 are reported, and the RTAKE that follows
// still succeeds. That RTAKE overwrites output 1, so the check at the end reads output 2, which
// got input 16 from the range.
TEST_F(RouterDirect, RangeTakeReportsEveryTakeTheRouterRefused) {
  // Inputs 15 to 18 on outputs 1 to 4: the last two inputs are not on the level.
  const Outcome outcome = Run("RANGETAKE 15 1 2 4 0 RTAKE 1 2 1");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{false, true}));
  ASSERT_EQ(outcome.errors.size(), 2u) << ::testing::PrintToString(outcome.errors);
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : { 2 : 17 : 3 } : ", 0), 0u) << outcome.errors[0];
  EXPECT_EQ(outcome.errors[1].rfind("Error executing take : { 2 : 18 : 4 } : ", 0), 0u) << outcome.errors[1];
  StopRouter();
  EXPECT_EQ(router.InputOf(2, 2), 16);
}

TEST_F(RouterDirect, ThroughputTestRunsEverySizeAndTablesTheRates) {
  const Outcome outcome = Run("RTRTEST 2");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true}) << ::testing::PrintToString(outcome.errors);
  EXPECT_NE(outcome.output.find("Testing messages with 1 takes per message.\nTesting messages with 2 takes"),
            std::string::npos);
  const auto table = outcome.output.find("Testing messages with 510 takes per message.\n"
                                         "Msg Size  Total   Time(ms)  Takes/Second  Takes/Frame\n");
  ASSERT_NE(table, std::string::npos);
  // Counts from the line for 510 takes onward. Equal rates share one line and timings vary from
  // run to run, so only bounds can be checked: at most 510 rates plus the two headings, 512 lines.
  const auto lines = std::count(outcome.output.begin() + static_cast<std::ptrdiff_t>(table), outcome.output.end(), '\n');
  EXPECT_GE(lines, 3);  // the two headings and at least one rate
  EXPECT_LE(lines, 512);
}

TEST_F(RouterDirect, ThroughputTestOfALevelTheRouterLacksPrintsTheHeadingOnly) {
  const Outcome outcome = Run("RTRTEST 7");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  EXPECT_EQ(outcome.output, "Msg Size  Total   Time(ms)  Takes/Second  Takes/Frame\n");
}

TEST(RouterThroughputTable, OneLinePerRateInRisingOrder) {
  using Result = CRouterThroughputTest::Result;
  // 34 takes in 10 ms and 68 in 20 ms are the same rate: only the first is listed; two runs
  // of 0 ms are both infinitely fast.
  const std::string table = CRouterThroughputTest::FormatTable(
      {Result{2, 34, 10}, Result{1, 17, 17}, Result{4, 68, 20}, Result{5, 85, 0}, Result{6, 102, 0}});
  // Takes/Second is total * 1000 / ms: 34 takes in 10 ms give 3400. Takes/Frame divides that by
  // 29.97, so 1000 becomes 33.3667. Rows are ordered by rate, not by the order given, and of the
  // two infinite rates the first given, size 5, stays.
  EXPECT_EQ(table,
            "Msg Size  Total   Time(ms)  Takes/Second  Takes/Frame\n"
            "         1      17        17          1000       33.3667\n"
            "         2      34        10          3400       113.447\n"
            "         5      85         0           inf           inf\n");
}

TEST_F(RouterDirect, AnUnreachableRouterFailsTheTake) {
  // The emulator stops first, and then any connection still held is dropped, so the take has to
  // connect anew with nobody serving the port.
  StopRouter();
  commandLine->ReleaseConnections();
  const Outcome outcome = Run("RTAKE 5 2 7");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : { 2 : 5 : 7 } : {", 0), 0u) << outcome.errors[0];
}

}  // namespace
}  // namespace lx::cli::testing

// ENFORCE and REVROUTE against the real distributor's client-protocol port on the two-router demo
// site: a single active controller in a network namespace of the test's own (root only), its
// video level on the virtual router and its audio levels on the LXEP router emulator. An operator
// switches crosspoints through a client of its own; the commands answer through the command
// line's client, and what the routers carry is read back.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"
#include "DemoControllerTest.h"

namespace lx::cli::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kVideo = 1;   // physical level on the virtual router
constexpr std::int32_t kAudio2 = 3;  // physical level on the emulated LXEP router
constexpr std::int32_t kBlack = 32;  // the demo's free source, the safe input here

class RouteWatchEndToEnd : public DemoControllerTest {};

// The video outputs start on the input of their own number (output 7 carries input 7).
TEST_F(RouteWatchEndToEnd, EnforceBreaksSharedVideoRoutesAndReverseRouteAnswersOnTheEmulatedRouter) {
  std::ostringstream out;
  const std::unique_ptr<CLX4000CommandLine> line = MakeCommandLine(out);
  CLX4000CommandLine& commandLine = *line;
  OperatorTake(kVideo, 7, 4);
  OperatorTake(kVideo, 7, 9);
  ASSERT_TRUE(ServeUntil(commandLine, {{kVideo, 4}, {kVideo, 9}}, {7, 7}));

  TokenList tokens{"lxroute", "ENFORCE", std::to_string(kVideo), std::to_string(kBlack), "REVROUTE",
                   std::to_string(kAudio2), "5"};
  ParseMessages messages;
  DispatchActions actions{[](const std::string&) { return true; }};
  DispatchResult dispatch = DispatchCommandLine(tokens, commandLine, messages, actions);
  ASSERT_EQ(dispatch.processors.size(), 2u);
  for (const auto& command : dispatch.processors) ASSERT_TRUE(command->ParseArguments()) << ::testing::PrintToString(messages.lines);
  for (const auto& command : dispatch.processors) {
    ASSERT_TRUE(command->Execute()) << ::testing::PrintToString(commandLine.Errors());
    EXPECT_FALSE(command->IsComplete());
  }

  OperatorTake(kVideo, 7, 12);
  OperatorTake(kAudio2, 3, 5);
  EXPECT_TRUE(ServeUntil(commandLine, {{kVideo, 4}, {kVideo, 7}, {kVideo, 9}, {kVideo, 12}, {kAudio2, 3}},
                         {kBlack, kBlack, kBlack, 7, 5}))
      << out.str();
  // The safe input's own arrivals and the reverse route's crosspoint make no further takes, nor does
  // the router's reading of the audio output's first crosspoint. (A take the operator's client
  // sent again under load repeats its change, and with it ENFORCE's answer.)
  commandLine.WaitServingTimers(CommandTimers::Clock::now() + 500ms);
  const std::set<std::string> expected{
      "Sent enforce take: SRC 32 to DST 4 on LEVEL 1", "Sent enforce take: SRC 32 to DST 7 on LEVEL 1",
      "Sent enforce take: SRC 32 to DST 9 on LEVEL 1", "Sent reverse take: SRC 5 to DST 3 on LEVEL 3"};
  std::istringstream lines(out.str());
  std::set<std::string> sent;
  std::uint32_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    // A take whose answer came late is told as refused; the read-back above shows what it did.
    if (line.rfind("Error executing take", 0) == 0) continue;
    sent.insert(line);
    ++count;
  }
  EXPECT_EQ(sent, expected) << out.str();
  EXPECT_EQ(commandLine.TakeCount(), count);
  dispatch.processors.clear();
  commandLine.ReleaseConnections();
}

}  // namespace
}  // namespace lx::cli::testing

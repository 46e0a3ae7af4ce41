// ENFORCE and REVROUTE against the real distributor's client-protocol port on the two-router demo
// site: a single active controller in a network namespace of the test's own (root only), its
// video level on the virtual router and its audio levels on the LXEP router emulator. An operator
// switches crosspoints through a client of its own; the commands answer through the command
// line's client, and what the routers carry is read back.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"
#include "SingleControllerRig.h"

namespace lx::cli::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::int32_t kVideo = 1;   // physical level on the virtual router
constexpr std::int32_t kAudio2 = 3;  // physical level on the emulated LXEP router
constexpr std::int32_t kBlack = 32;  // the demo's free source, the safe input here
constexpr std::int32_t kOperator = 2;

class RouteWatchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    // The port takes clients some seconds after the distributor's start.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      m_operator = std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort);
      if (m_operator->IsConnected() || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(m_operator->IsConnected()) << "the client-protocol port never answered";
  }

  // What the take did is read back: under load the controller's answer to a first take may come
  // after the client stopped waiting for it.
  void OperatorTake(std::int32_t level, std::int32_t input, std::int32_t output) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    m_operator->TakeByMode(kOperator, {LxRtrTakeData2{level, input, output, tmLxAutomatic, {}}}, &statuses, &status);
  }

  // The inputs the outputs carry now, as the operator reads them.
  std::vector<std::int32_t> Read(const std::vector<LxRtrPort2>& outputs) {
    std::vector<LxOutputXPT> xpts;
    LxStatus status = sLxFailed;
    m_operator->GetXPTForOutputs(outputs, &xpts, &status);
    std::vector<std::int32_t> inputs;
    for (const LxOutputXPT& x : xpts) inputs.push_back(x.lInput);
    return inputs;
  }

  // Serves the command line's timers until the outputs carry `inputs`, or a time limit passes.
  bool ServeUntil(CLX4000CommandLine& commandLine, const std::vector<LxRtrPort2>& outputs,
                  const std::vector<std::int32_t>& inputs) {
    const auto deadline = CommandTimers::Clock::now() + 15s;
    while (Read(outputs) != inputs) {
      if (CommandTimers::Clock::now() >= deadline) return false;
      commandLine.WaitServingTimers(CommandTimers::Clock::now() + 50ms);
    }
    return true;
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  std::unique_ptr<CEECPProtocolClient> m_operator;
};

// The video outputs start on the input of their own number (output 7 carries input 7).
TEST_F(RouteWatchEndToEnd, EnforceBreaksSharedVideoRoutesAndReverseRouteAnswersOnTheEmulatedRouter) {
  std::ostringstream out;
  CLX4000CommandLine commandLine(out, [] {
    return std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort);
  });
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
  // The safe input's own arrivals and the reverse route's crosspoint make no further takes. (A
  // take the operator's client sent again under load repeats its change, and with it the answer.)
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

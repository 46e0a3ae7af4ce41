// FANOUT_TIE against the real distributor's client-protocol port (root only): a single active
// controller on the demo site, whose video level is on the virtual router and whose audio levels
// are on the LXEP router emulator. Another client switches the group's outputs; the command keeps
// the key output on the video level and the child outputs on both audio levels on one source.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/FanOutTielineCommand.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "SingleControllerRig.h"

namespace lx::cli::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::int32_t kOperator = 2;
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;  // physical levels
constexpr std::int32_t kOutput = 10;

class FanOutTielineEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(Connect()) << "the client protocol port never answered";
  }

  // The port takes clients some seconds after the distributor's start.
  bool Connect() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      m_operator = std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort);
      if (m_operator->IsConnected()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The other client's take of `input` to kOutput on `level`.
  void OperatorTake(std::int32_t level, std::int32_t input) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_operator->TakeByMode(kOperator, {{level, input, kOutput, tmLxAutomatic, {}}}, &statuses, &status), S_OK);
    ASSERT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  }

  // Runs the command line's timers, as the driver does, until kOutput shows `inputs` on the
  // levels (or a time limit).
  bool ServeUntilSwitched(CLX4000CommandLine& commandLine, const std::vector<std::pair<std::int32_t, std::int32_t>>& inputs) {
    std::vector<LxRtrPort2> outputs;
    for (const auto& [level, input] : inputs) outputs.push_back({level, kOutput});
    const auto deadline = CommandTimers::Clock::now() + 15s;
    while (CommandTimers::Clock::now() < deadline) {
      commandLine.WaitServingTimers(CommandTimers::Clock::now() + 100ms);
      std::vector<LxOutputXPT> xpts;
      LxStatus status = sLxFailed;
      bool all = SUCCEEDED(m_operator->GetXPTForOutputs(outputs, &xpts, &status)) && xpts.size() == inputs.size();
      for (std::size_t i = 0; all && i < xpts.size(); ++i) all = xpts[i].lInput == inputs[i].second;
      if (all) return true;
    }
    return false;
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  std::unique_ptr<CEECPProtocolClient> m_operator;
};

TEST_F(FanOutTielineEndToEnd, TheKeyAndItsChildrenAcrossTheTwoRoutersFollowEachOther) {
  std::ostringstream out;
  CLX4000CommandLine commandLine(
      out, [] { return std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort); },
      [] { return ComPtr<ILxLocalDB6Itf>(MakeComObject<CLxLocalDB>()); });
  const TokenList tokens{"lxroute", "FANOUT_TIE", "3", "1", "10", "2", "10", "3", "10"};
  ParseMessages messages;
  CFanOutTielineCmdProcessor command(tokens, 1, commandLine, messages);
  ASSERT_TRUE(command.ParseArguments());
  ASSERT_TRUE(command.Execute()) << ::testing::PrintToString(commandLine.Errors());

  // Source 5 is input 5 on every level, source 7 input 7.
  OperatorTake(kVideo, 5);
  EXPECT_TRUE(ServeUntilSwitched(commandLine, {{kVideo, 5}, {kAudio1, 5}, {kAudio2, 5}})) << out.str();
  OperatorTake(kAudio1, 7);
  EXPECT_TRUE(ServeUntilSwitched(commandLine, {{kVideo, 7}, {kAudio1, 7}, {kAudio2, 7}})) << out.str();
  EXPECT_NE(out.str().find("Sent fan-out take: SRC 5 to DST 10 on LEVEL 3\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("refused"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace lx::cli::testing

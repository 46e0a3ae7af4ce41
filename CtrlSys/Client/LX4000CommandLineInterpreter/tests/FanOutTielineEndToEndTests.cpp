// FANOUT_TIE against the real distributor's client-protocol port (root only): a single active
// controller on the demo site, whose video level is on the virtual router and whose audio levels
// are on the LXEP router emulator. Another client switches the group's outputs; the command keeps
// the key output on the video level and the child outputs on both audio levels on one source.
#include <gtest/gtest.h>

#include <sstream>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/FanOutTielineCommand.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "DemoControllerTest.h"

namespace lx::cli::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;  // physical levels
constexpr std::int32_t kOutput = 10;

class FanOutTielineEndToEnd : public DemoControllerTest {
 protected:
  // Until kOutput shows `inputs` on the levels: (level, input) pairs.
  bool ServeUntilSwitched(CLX4000CommandLine& commandLine, const std::vector<std::pair<std::int32_t, std::int32_t>>& inputs) {
    std::vector<LxRtrPort2> outputs;
    std::vector<std::int32_t> expected;
    for (const auto& [level, input] : inputs) {
      outputs.push_back({level, kOutput});
      expected.push_back(input);
    }
    return ServeUntil(commandLine, outputs, expected);
  }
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
  OperatorTake(kVideo, 5, kOutput);
  EXPECT_TRUE(ServeUntilSwitched(commandLine, {{kVideo, 5}, {kAudio1, 5}, {kAudio2, 5}})) << out.str();
  OperatorTake(kAudio1, 7, kOutput);
  EXPECT_TRUE(ServeUntilSwitched(commandLine, {{kVideo, 7}, {kAudio1, 7}, {kAudio2, 7}})) << out.str();
  EXPECT_NE(out.str().find("Sent fan-out take: SRC 5 to DST 10 on LEVEL 3\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("refused"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace lx::cli::testing

// FANOUT_TIE against the demo site's ports (source device N is input N on physical levels 1, 2
// and 3) and a fake controller port that pushes the crosspoint changes of the group's outputs.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/FanOutTielineCommand.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// One take: physical level, input, output.
using Take = std::array<Word32, 3>;
using Call = std::vector<Take>;

constexpr Word32 kRefusedSource = 9;
constexpr std::uint32_t kTakeRefusal = 12;  // the wire's code of a locked destination

class FanOutTieline : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    Serve({{kRtrRegisterEx, [](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrRegisterReply reply;
              for (std::size_t i = 0; i < Decode<RtrRegisterExRequest>(req).items.size(); ++i) reply.items.push_back(0);
              s.Reply(req, reply);
            }},
           {kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrTakeReply reply;
              for (const RtrTakeItem& t : Decode<RtrTakeRequest>(req).items)
                reply.items.push_back(t.srcPort == kRefusedSource ? kTakeRefusal : 0u);
              s.Reply(req, reply);
            }}});
  }

  // The command of `line` ("FANOUT_TIE ..."), parsed and run.
  std::unique_ptr<CFanOutTielineCmdProcessor> Start(const std::string& line) {
    tokens = CommandLineTokens(line);
    auto command = std::make_unique<CFanOutTielineCmdProcessor>(tokens, 1, *commandLine, messages);
    EXPECT_TRUE(command->ParseArguments()) << ::testing::PrintToString(messages.lines);
    EXPECT_TRUE(command->Execute()) << ::testing::PrintToString(commandLine->Errors());
    EXPECT_FALSE(command->IsComplete());
    return command;
  }

  // The router reports `input` on `output` of `level`.
  void Switched(Word32 level, Word32 output, Word32 input) {
    RtrStatusChangeMessage change{kRtrStatusChange, {{0, level, output, input, 0, 0, 0}}};
    CEECPBuffer frame;
    frame.StartRequest(change.code, 900);
    AppendFields(frame, change);
    server.Send(frame);
  }

  // Every take call the controller received, in order.
  std::vector<Call> Calls() {
    std::vector<Call> calls;
    for (const auto& m : Sent<RtrTakeRequest>()) {
      Call call;
      for (const RtrTakeItem& t : m.items) call.push_back({t.physLevel, t.srcPort, t.dstPort});
      calls.push_back(call);
    }
    return calls;
  }

  // Runs the command line's timers, as the driver does, until `done` or a time limit.
  template <class Pred>
  bool ServeUntil(Pred done) {
    const auto end = CommandTimers::Clock::now() + 5s;
    while (!done() && CommandTimers::Clock::now() < end) commandLine->WaitServingTimers(CommandTimers::Clock::now() + 20ms);
    return done();
  }
  bool ServeUntilCalls(std::size_t n) {
    return ServeUntil([&] { return server.Received(kRtrTake).size() >= n; });
  }

  TokenList tokens{"lxroute"};
  ParseMessages messages;
};

TEST_F(FanOutTieline, TheKeyAndItsChildrenFollowEachOtherOntoOneSourceDevice) {
  auto command = Start("FANOUT_TIE 3 1 10 2 10 3 10");
  const struct {
    const char* what;
    std::vector<std::array<Word32, 3>> changes;  // level, output, input
    Call call;                                   // the next take call after them
  } steps[] = {
      {"a source on the key goes to both children, in one call", {{1, 10, 5}}, {{2, 5, 10}, {3, 5, 10}}},
      {"the children reporting the fan-out, a port outside the group, then a source on a child",
       {{2, 10, 5}, {3, 10, 5}, {1, 11, 3}, {2, 10, 7}},
       {{1, 7, 10}}},
      {"the key reporting it: the child that carries it already is passed over, the next one is not",
       {{1, 10, 7}},
       {{3, 7, 10}}},
  };
  std::size_t calls = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (const auto& [level, output, input] : step.changes) Switched(level, output, input);
    ASSERT_TRUE(ServeUntilCalls(++calls));
    EXPECT_EQ(Calls().at(calls - 1), step.call);
  }
  commandLine->WaitServingTimers(CommandTimers::Clock::now() + 100ms);
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_EQ(commandLine->TakeCount(), calls);  // one per call
  EXPECT_NE(out.str().find("Sent fan-out take: SRC 5 to DST 10 on LEVEL 2\nSent fan-out take: SRC 5 to DST 10 on LEVEL 3\n"),
            std::string::npos)
      << out.str();
}

TEST_F(FanOutTieline, TheSourceLevelsAndTheChildrenAreWalkedTogetherAndNeverBack) {
  const struct {
    const char* line;
    Call call;  // after source 5 reaches the key, output 10 of level 1
  } cases[] = {
      {"FANOUT_TIE 3 1 10 3 10 2 10", {{2, 5, 10}, {3, 5, 10}}},       // children in port order
      {"FANOUT_TIE 4 1 10 2 10 2 10 3 10", {{2, 5, 10}, {3, 5, 10}}},  // a child given twice is one
      {"FANOUT_TIE 3 1 10 2 10 2 11", {{2, 5, 10}}},  // the level-2 source level went to the first child
      {"FANOUT_TIE 3 1 10 2 10 4 10", {{2, 5, 10}}},  // the device has nothing on level 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    NewCommandLine();
    const std::size_t earlier = Calls().size();
    auto command = Start(c.line);
    Switched(1, 10, 5);
    ASSERT_TRUE(ServeUntilCalls(earlier + 1));
    EXPECT_EQ(Calls().back(), c.call);
  }
}

TEST_F(FanOutTieline, NoTakeForASourceWithoutADeviceAndARefusedTakeIsTold) {
  auto command = Start("FANOUT_TIE 3 1 10 2 10 3 10");
  Switched(2, 10, 40);  // input 40 of level 2 belongs to no device
  Switched(1, 10, 40);
  Switched(1, 10, kRefusedSource);
  ASSERT_TRUE(ServeUntilCalls(1));
  EXPECT_EQ(Calls(), (std::vector<Call>{{{2, 9, 10}, {3, 9, 10}}}));
  ASSERT_TRUE(ServeUntil([&] { return out.str().find("Fan-out take refused") != std::string::npos; }));
  EXPECT_NE(out.str().find("Could not find device definition for source routed to dis-embedder.\n"), std::string::npos);
  EXPECT_NE(out.str().find("Fan-out take refused: SRC 9 to DST 10 on LEVEL 2 : (7} Destination Locked\n"),
            std::string::npos)
      << out.str();
}

TEST_F(FanOutTieline, ARefusedRegistrationFailsTheRunAndTheEndCancelsTheWatch) {
  {
    auto command = Start("FANOUT_TIE 3 1 10 2 10 3 10");
    EXPECT_TRUE(server.Received(kRtrRegister).empty());
  }
  EXPECT_FALSE(server.Received(kRtrRegister).empty()) << "the command's end unregistered its outputs";

  Serve({});
  NewCommandLine();
  tokens = {"lxroute", "FANOUT_TIE", "3", "1", "10", "2", "10", "3", "10"};
  CFanOutTielineCmdProcessor command(tokens, 1, *commandLine, messages);
  ASSERT_TRUE(command.ParseArguments());
  EXPECT_FALSE(command.Execute());
  ASSERT_FALSE(commandLine->Errors().empty());
  EXPECT_EQ(commandLine->Errors()[0].rfind("FANOUT_TIE: the notifications of level 1 port 10 were refused : (", 0), 0u)
      << commandLine->Errors()[0];
}

}  // namespace
}  // namespace lx::cli::testing

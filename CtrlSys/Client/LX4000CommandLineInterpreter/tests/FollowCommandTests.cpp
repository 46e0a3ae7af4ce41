// FOLLOW against a fake controller port that pushes crosspoint changes of the two destinations.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/FollowCommand.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// Fixture whose fake controller accepts registrations and refuses takes of source 9. The Serve
// template would hide the base class's Serve that SetUp calls, so a using declaration keeps both
// visible.
class FollowCommand : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    Serve({{kDevRegister, [](FakeEECPServer& s, const CEECPBuffer& req) {
              DevRegisterReply reply;
              // One zero status per requested item, so a request for two items gets two zeros
              // back.
              for (std::size_t i = 0; i < Decode<DevRegisterRequest>(req).items.size(); ++i) reply.items.push_back(0);
              s.Reply(req, reply);
            }},
           {kDevTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
              const auto ask = Decode<DevTakeRequest>(req);
              DevTakeReply reply;
              // The status is chosen per item: source 9 gets 12, and other sources in the same
              // call still get 0.
              for (const DevTakeItem& t : ask.items) reply.items.push_back(t.srcDev == 9 ? 12u : 0u);
              s.Reply(req, reply);
            }}});
  }
  // Changes of `device`: one record per (level, source device, source level).
  void Push(Word32 device, const std::vector<std::array<Word32, 3>>& levels) {
    DevStatusChangeMessage change;
    for (const auto& l : levels) change.items.push_back({0, device, l[0], l[1], l[2], 0, 0});
    server.Push(change);
  }
  // Runs the command's hand-over from the client's thread until `done` or a time limit.
  template <class Pred>
  bool Serve(Pred done) {
    // The five-second bound turns a change that never arrives into a false result instead of a
    // hang. Waiting in 20 ms slices lets the condition be tested again between them.
    const auto end = CommandTimers::Clock::now() + 5s;
    while (!done() && CommandTimers::Clock::now() < end) commandLine->WaitServingTimers(CommandTimers::Clock::now() + 20ms);
    return done();
  }
  using CommandFixture::Serve;
  std::size_t Confirmations() {
    std::size_t n = 0;
    const std::string text = out.str();
    // Searching on from at + 1 leaves the match just counted behind; from at itself the loop would
    // find it again forever.
    for (auto at = text.find("SUCCESSFULLY FOLLOWED DST 33 WITH SRC "); at != std::string::npos;
         at = text.find("SUCCESSFULLY FOLLOWED", at + 1))
      ++n;
    return n;
  }
};

TEST_F(FollowCommand, TheSecondDestinationTakesWhatTheFirstGetsAndItsArrivalIsConfirmedOnce) {
  TokenList tokens{"lxroute", "FOLLOW", "DST01", "34"};
  ParseMessages messages;
  {
    // The inner scope destroys the command before the registrations are counted again at the end
    // of the test.
    CFollowCommandProcessor follow(tokens, 1, *commandLine, messages);
    ASSERT_TRUE(follow.ParseArguments());
    ASSERT_TRUE(follow.Execute());
    EXPECT_FALSE(follow.IsComplete());
    EXPECT_EQ(server.Received(kDevRegister).size(), 2u);

    // Three levels in one message must come out as one take call with three items, each keeping
    // its own source level.
    Push(33, {{1, 5, 1}, {2, 5, 2}, {3, 5, 3}});
    ASSERT_TRUE(Serve([&] { return !server.Received(kDevTake).empty(); }));
    const auto sent = Sent<DevTakeRequest>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].head[1], 34u);
    ASSERT_EQ(sent[0].items.size(), 3u);
    EXPECT_EQ(sent[0].items[2].dstVL, 3u);
    EXPECT_EQ(sent[0].items[2].srcDev, 5u);
    EXPECT_EQ(sent[0].items[2].srcVL, 3u);
    EXPECT_EQ(commandLine->TakeCount(), 1u);  // one per call

    Push(34, {{1, 7, 1}});  // someone else's source: nothing
    Push(34, {{1, 5, 1}, {2, 5, 2}, {3, 5, 3}});
    ASSERT_TRUE(Serve([&] { return Confirmations() >= 1; }));
    // Serving for another 100 ms gives a surplus confirmation time to appear: the three matching
    // levels must yield one, not three.
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 100ms);
    EXPECT_EQ(Confirmations(), 1u);
    EXPECT_NE(out.str().find("SUCCESSFULLY FOLLOWED DST 33 WITH SRC 5 ON LEVEL 1 THREAD ID "), std::string::npos);
    EXPECT_EQ(server.Received(kDevTake).size(), 1u);

    // Execute has already returned true, so the refusal can only show up in the command line's
    // errors.
    Push(33, {{1, 9, 1}});  // refused at the controller
    ASSERT_TRUE(Serve([&] { return !commandLine->Errors().empty(); }));
    EXPECT_EQ(commandLine->Errors()[0].rfind("FOLLOW: the take of source 9 to 34 level 1 failed : (", 0), 0u);
  }
  const std::size_t registrations = server.Received(kDevRegister).size();
  EXPECT_GT(registrations, 2u);  // the command's end cancelled its registrations at the controller
}

}  // namespace
}  // namespace lx::cli::testing

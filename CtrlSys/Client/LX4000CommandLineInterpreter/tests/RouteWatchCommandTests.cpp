// ENFORCE and REVROUTE against a fake controller port that knows one physical level's
// dimensions and crosspoints, answers registrations and takes, and pushes crosspoint changes.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/EnforceRouteCommand.h"
#include "LX4000CommandLineInterpreter/ReverseRouteCommand.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// The level that the fake's dimension reply names whatever level is asked for, so an ENFORCE for
// another number finds no such level. The crosspoint answers ignore the level, so REVROUTE on
// level 2 reads the same inputs.
constexpr Word32 kLevel = 3;
constexpr Word32 kRefusedSource = 99;  // a take of this input is refused: the destination is locked
// The refusal as it travels on the wire; the command's error line shows it as sLxDstLocked.
constexpr Word32 kLockedCode = 12;
constexpr Word32 kUnknownPortCode = 23;  // on the wire: the output's input is not known

// A crosspoint change: `input` now on `output` of `level`, with a port status.
LxRtrNotifyData3 Change(std::int32_t level, std::int32_t input, std::int32_t output, LxStatus status = sLxSuccess) {
  // Value-initialised, so the fields not set below are zero.
  LxRtrNotifyData3 change{};
  change.lPhysLvlID = level;
  change.eCriteria = rncLxOutputXPT;
  change.lInput = input;
  change.lOutput = output;
  change.ePortStatus = status;
  return change;
}

// ServeLevel sets the fake controller's answers, then the commands run. Changes come in either as
// a frame from the server or straight to a collection through Deliver, and Takes reads back what
// the commands sent in answer.
class RouteWatch : public CommandFixture {
 protected:
  // The controller: level kLevel with outputs 1 to `outputs`, each carrying the input `inputs`
  // gives it (otherwise one that no other output carries); the outputs of `unreadable` answer
  // that their input is not known.
  void ServeLevel(Word32 outputs, std::map<Word32, Word32> inputs, std::set<Word32> unreadable = {}) {
    // The handlers capture by value because they answer requests long after this call has returned
    // and its arguments are gone.
    Serve({{kGetPhysLevelDims, [outputs](FakeEECPServer& s, const CEECPBuffer& req) {
              GetPhysLevelDimsReply reply;
              reply.items.push_back({kLevel, 0, 1, 32, 1, outputs});
              s.Reply(req, reply);
            }},
           {kRtrXPTStatus, [inputs, unreadable](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrXPTStatusReply reply;
              for (const IdPair& p : Decode<RtrXPTStatusRequest>(req).items) {
                // The lookup goes by output alone. An output not in the map reads as 100 plus its
                // number, so output 12 carries 112 and shares its input with none of the small
                // inputs the cases switch. An unreadable output still gets such a number, and only
                // the status code tells that it isn't known.
                const auto found = inputs.find(p.sub);
                reply.items.push_back(
                    {p.id, p.sub, found != inputs.end() ? found->second : 100 + p.sub, unreadable.contains(p.sub) ? kUnknownPortCode : 0});
              }
              s.Reply(req, reply);
            }},
           {kRtrRegisterEx, [](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrRegisterReply reply;
              for (std::size_t i = 0; i < Decode<RtrRegisterExRequest>(req).items.size(); ++i) reply.items.push_back(0);
              s.Reply(req, reply);
            }},
           {kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrTakeReply reply;
              // The refusal depends on the source alone, and each item gets its own code, so one
              // refused take in a block leaves the others accepted.
              for (const RtrTakeItem& t : Decode<RtrTakeRequest>(req).items) reply.items.push_back(t.srcPort == kRefusedSource ? kLockedCode : 0u);
              s.Reply(req, reply);
            }}});
  }
  // The takes the controller received: (level, source, destination) in order.
  std::vector<std::array<Word32, 3>> Takes() {
    // Flattens the messages, so a test sees the same list whether takes were sent singly or in a
    // block. It covers everything the server has received so far, which is why the case loops note
    // the size before they run.
    std::vector<std::array<Word32, 3>> takes;
    for (const auto& m : Sent<RtrTakeRequest>())
      for (const RtrTakeItem& t : m.items) takes.push_back({t.physLevel, t.srcPort, t.dstPort});
    return takes;
  }
  // Runs the commands' timers until `done` or a time limit.
  template <class Pred>
  bool ServeTimersUntil(Pred done) {
    // The wait goes in 20 ms slices so that the condition is looked at often. It is evaluated once
    // more after the loop, so a condition met in the last slice still counts.
    const auto end = CommandTimers::Clock::now() + 5s;
    while (!done() && CommandTimers::Clock::now() < end) commandLine->WaitServingTimers(CommandTimers::Clock::now() + 20ms);
    return done();
  }
  // Hands `changes` to a collection as the notification manager would and lets it answer: the
  // main thread's timers run past the next hand-over.
  void Deliver(CPostRouteCommandProcessor& collection, const std::vector<LxRtrNotifyData3>& changes) {
    // Starts as a failure, so the check below passes only if the collection really wrote success.
    LxStatus status = sLxFailed;
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(collection.RtrPortNotifyEvent(changes, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 60ms);
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// Outputs 4 and 9 carry input 7, while 5 and 6 carry the safe input 1. Switching 7 to output 12
// must send 1 to outputs 4 and 9, in ascending order, and leave 12, 5 and 6 alone.
TEST_F(RouteWatch, EnforceBreaksEveryOtherOutputCarryingTheInputThatWasSwitched) {
  ServeLevel(16, {{4, 7}, {9, 7}, {5, 1}, {6, 1}});
  Outcome outcome = Run("ENFORCE 3 1");
  ASSERT_TRUE(outcome.parsed) << ::testing::PrintToString(outcome.parseMessages);
  ASSERT_EQ(outcome.succeeded, std::vector<bool>{true});
  const auto registered = Sent<RtrRegisterExRequest>();
  ASSERT_EQ(registered.size(), 1u);
  // One registration for each output of the level, in ascending order, so the last item is port
  // 16.
  ASSERT_EQ(registered[0].items.size(), 16u);
  EXPECT_EQ(registered[0].items[15].port, 16u);
  EXPECT_EQ(registered[0].items[15].physLevel, kLevel);

  // Through the controller port: input 7 switched to output 12.
  CEECPBuffer frame;
  // A real frame takes the whole way through the client's connection and timers, which Deliver
  // skips by calling the collection directly.
  frame.StartRequest(kRtrStatusChange, 900);
  AppendFields(frame, RtrStatusChangeMessage{kRtrStatusChange, {{0, kLevel, 12, 7, 7, 0, 0}}});
  server.Send(frame);
  ASSERT_TRUE(ServeTimersUntil([&] { return Takes().size() >= 2; }));
  EXPECT_EQ(Takes(), (std::vector<std::array<Word32, 3>>{{kLevel, 1, 4}, {kLevel, 1, 9}}));
  EXPECT_NE(out.str().find("Sent enforce take: SRC 1 to DST 4 on LEVEL 3\nSent enforce take: SRC 1 to DST 9 on LEVEL 3\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(commandLine->TakeCount(), 2u);

  // The safe input arriving on the broken outputs, and on more of them, breaks nothing.
  Deliver(commandLine->EnforceRoutes(), {Change(3, 1, 4), Change(3, 1, 9), Change(3, 1, 12)});
  EXPECT_EQ(Takes().size(), 2u);
}

TEST_F(RouteWatch, EnforceCases) {
  struct Case {
    const char* what;
    const char* commands;
    std::map<Word32, Word32> inputs;  // output -> input as read at the start
    std::set<Word32> unreadable;
    std::vector<LxRtrNotifyData3> changes;
    std::vector<std::array<Word32, 3>> takes;
  };
  // The take's source field is unsigned, so -1 is compared as 4294967295.
  const Word32 minusOne = static_cast<Word32>(-1);
  // In the second case nothing is shared at first. Input 7 goes to 4 and then to 9, which breaks
  // 4; input 5 then goes to 4 and to 2, which breaks 4 again, hence the same take twice. In the
  // last case the unknown outputs must not count as carrying input 0, or the good change of input
  // 0 on output 12 would break them.
  const Case cases[] = {
      {"a change repeating an output's crosspoint breaks the others", "ENFORCE 3 1", {{4, 7}, {9, 7}}, {},
       {Change(3, 7, 4)}, {{3, 1, 9}}},
      {"the cached input follows the changes", "ENFORCE 3 1", {}, {},
       {Change(3, 7, 4), Change(3, 7, 9), Change(3, 5, 4), Change(3, 5, 2)}, {{3, 1, 4}, {3, 1, 4}}},
      {"the first ENFORCE of a level holds", "ENFORCE 3 2 ENFORCE 3 1", {{4, 7}}, {}, {Change(3, 7, 9)}, {{3, 2, 4}}},
      {"a safe input that reads as 0 is -1", "ENFORCE 3 x", {{4, 7}}, {}, {Change(3, 7, 9)}, {{3, minusOne, 4}}},
      {"another level's change is not watched", "ENFORCE 3 1", {{4, 7}}, {}, {Change(2, 7, 9)}, {}},
      {"outputs whose input is unknown are never broken", "ENFORCE 3 1", {}, {4, 9},
       {Change(3, 0, 12), Change(3, 0, 5, sLxUnknownPortStatus), Change(3, 0, 6, sLxUnknownPortStatus)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServeLevel(16, c.inputs, c.unreadable);
    // A new command line for each case, so that neither the level's first ENFORCE nor the cached
    // inputs of the case before carry over.
    NewCommandLine();
    const std::size_t earlier = Takes().size();
    const Outcome outcome = Run(c.commands);
    ASSERT_TRUE(outcome.parsed) << ::testing::PrintToString(outcome.parseMessages);
    for (bool ok : outcome.succeeded) EXPECT_TRUE(ok);
    Deliver(commandLine->EnforceRoutes(), c.changes);
    const auto takes = Takes();
    EXPECT_EQ(std::vector(takes.begin() + static_cast<std::ptrdiff_t>(earlier), takes.end()), c.takes);
  }
}

TEST_F(RouteWatch, EnforceOnALargeLevelRegistersReadsAndTakesInBlocks) {
  constexpr Word32 kOutputs = 300;
  std::map<Word32, Word32> inputs;
  // Stops before output 300, which therefore reads as input 400 and shares nothing until the
  // change below.
  for (Word32 o = 1; o < kOutputs; ++o) inputs[o] = 7;
  ServeLevel(kOutputs, inputs);
  ASSERT_EQ(Run("ENFORCE 3 1").succeeded, std::vector<bool>{true});
  std::vector<std::size_t> sizes;
  for (const auto& m : Sent<RtrRegisterExRequest>()) sizes.push_back(m.items.size());
  // 300 outputs make one full block of 256 and a rest of 44.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 44}));
  sizes.clear();
  for (const auto& m : Sent<RtrXPTStatusRequest>()) sizes.push_back(m.items.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 44}));

  Deliver(commandLine->EnforceRoutes(), {Change(3, 7, kOutputs)});
  sizes.clear();
  for (const auto& m : Sent<RtrTakeRequest>()) sizes.push_back(m.items.size());
  // The switched output itself is spared, so 299 takes go out as 256 and 43.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 43}));
  EXPECT_EQ(Count(out.str(), "Sent enforce take: SRC 1 to DST "), kOutputs - 1);
}

TEST_F(RouteWatch, ReverseRouteCases) {
  struct Case {
    const char* what;
    const char* commands;
    std::map<Word32, Word32> inputs;  // output -> input as read at the start
    std::vector<LxRtrNotifyData3> changes;
    std::vector<std::array<Word32, 3>> takes;
  };
  // REVROUTE 2 5 watches output 5 of level 2: when input 3 arrives there, source 5 is sent to
  // destination 3. Only a real switch counts, judged against the last known input. With 3 read at
  // the start, a change to 3 is silent, but 4 and then 3 gives two takes. An unknown status makes
  // no take yet clears the known input, so the following 3 is answered.
  const Case cases[] = {
      {"input 3 to watched output 5 sends input 5 to output 3", "REVROUTE 2 5", {}, {Change(2, 3, 5)}, {{2, 5, 3}}},
      {"an input that is a watched output itself makes no take", "REVROUTE 2 5 REVROUTE 2 3", {}, {Change(2, 3, 5)},
       {}},
      {"an output's own input makes no take", "REVROUTE 2 5", {}, {Change(2, 5, 5)}, {}},
      {"a change without a known input makes no take", "REVROUTE 2 5", {},
       {Change(2, 0, 5, sLxUnknownPortStatus)}, {}},
      {"a router's reading of the crosspoint read at the start makes no take", "REVROUTE 2 5", {{5, 3}},
       {Change(2, 3, 5)}, {}},
      {"a change told again makes no second take", "REVROUTE 2 5", {}, {Change(2, 3, 5), Change(2, 3, 5)},
       {{2, 5, 3}}},
      {"a switch back to the input read at the start is answered", "REVROUTE 2 5", {{5, 3}},
       {Change(2, 4, 5), Change(2, 3, 5)}, {{2, 5, 4}, {2, 5, 3}}},
      {"after an unknown input any known one is a switch", "REVROUTE 2 5", {{5, 3}},
       {Change(2, 0, 5, sLxUnknownPortStatus), Change(2, 3, 5)}, {{2, 5, 3}}},
      {"every change of a batch is answered in order", "REVROUTE 2 5 REVROUTE 2 6", {},
       {Change(2, 3, 5), Change(2, 4, 6)}, {{2, 5, 3}, {2, 6, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServeLevel(16, c.inputs);
    NewCommandLine();
    const std::size_t earlier = Takes().size();
    const Outcome outcome = Run(c.commands);
    ASSERT_TRUE(outcome.parsed) << ::testing::PrintToString(outcome.parseMessages);
    for (bool ok : outcome.succeeded) EXPECT_TRUE(ok);
    Deliver(commandLine->ReverseRoutes(), c.changes);
    const auto takes = Takes();
    EXPECT_EQ(std::vector(takes.begin() + static_cast<std::ptrdiff_t>(earlier), takes.end()), c.takes);
    EXPECT_EQ(commandLine->TakeCount(), c.takes.size()) << "only takes sent are counted";
  }
  // The last case's two lines must follow each other directly, in the order of its batch.
  EXPECT_NE(out.str().find("Sent reverse take: SRC 5 to DST 3 on LEVEL 2\nSent reverse take: SRC 6 to DST 4 on LEVEL 2\n"),
            std::string::npos)
      << out.str();
}

TEST_F(RouteWatch, TheKeysOfEveryCommandOfAKindAreRegisteredOnceAndWithdrawnAtTheEnd) {
  ServeLevel(16, {});
  // Output 5 is named twice, yet a single message with the two keys 5 and 6 is expected for all
  // three commands.
  const Outcome outcome = Run("REVROUTE 2 5 REVROUTE 2 6 REVROUTE 2 5");
  ASSERT_EQ(outcome.succeeded, (std::vector<bool>{true, true, true}));
  const auto registered = Sent<RtrRegisterExRequest>();
  ASSERT_EQ(registered.size(), 1u);
  ASSERT_EQ(registered[0].items.size(), 2u);
  EXPECT_EQ(registered[0].items[1].port, 6u);
  // This message is the withdrawal, so none may be sent while the commands are still watching.
  EXPECT_TRUE(Sent<RtrRegisterRequest>().empty());

  commandLine->ReleaseConnections();
  // A set, because neither the order of the withdrawals nor their split into messages matters
  // here.
  std::set<Word32> withdrawn;
  for (const auto& m : Sent<RtrRegisterRequest>())
    for (const RtrRegisterItem& i : m.items) withdrawn.insert(i.port);
  EXPECT_EQ(withdrawn, (std::set<Word32>{5, 6}));
}

TEST_F(RouteWatch, ARefusedTakeIsToldAfterItsLine) {
  ServeLevel(16, {});
  ASSERT_EQ(Run("REVROUTE 2 99").succeeded, std::vector<bool>{true});
  // The watched output becomes the source of the reverse take, so a change on output 99 produces a
  // take from source 99, the one the fake refuses. The line for the sent take comes first and the
  // error after it.
  Deliver(commandLine->ReverseRoutes(), {Change(2, 3, kRefusedSource)});
  EXPECT_NE(out.str().find("Sent reverse take: SRC 99 to DST 3 on LEVEL 2\nError executing take : (" +
                           std::to_string(sLxDstLocked) + "} "),
            std::string::npos)
      << out.str();
}

TEST_F(RouteWatch, ALevelTheControllerDoesNotKnowOrThatRefusesTheRegistrationFailsTheCommand) {
  ServeLevel(16, {});
  // The level is looked up while the arguments are parsed, so this fails before anything is
  // executed.
  EXPECT_EQ(Run("ENFORCE 5 1").parseMessages, std::vector<std::string>{"ENFORCE: no physical level 5."});

  // A controller that refuses the registrations: the command fails and does not keep the run going.
  Serve({{kGetPhysLevelDims, [](FakeEECPServer& s, const CEECPBuffer& req) {
            GetPhysLevelDimsReply reply;
            reply.items.push_back({kLevel, 0, 1, 32, 1, 4});
            s.Reply(req, reply);
          }}});
  // Dispatched by hand instead of through Run, because the processor is needed afterwards to ask
  // whether it is complete. It must turn complete when Execute fails, though a successful watch
  // stays incomplete.
  for (const char* line : {"ENFORCE 3 1", "REVROUTE 3 1"}) {
    NewCommandLine();
    const TokenList tokens = CommandLineTokens(line);
    ParseMessages messages;
    DispatchActions actions{[](const std::string&) { return true; }};
    DispatchResult dispatch = DispatchCommandLine(tokens, *commandLine, messages, actions);
    ASSERT_EQ(dispatch.processors.size(), 1u);
    CLX4000CommandProcessor& command = *dispatch.processors[0];
    ASSERT_TRUE(command.ParseArguments()) << line;
    EXPECT_FALSE(command.IsComplete());
    EXPECT_FALSE(command.Execute()) << line;
    EXPECT_TRUE(command.IsComplete()) << line;
    ASSERT_EQ(commandLine->Errors().size(), 1u);
    // rfind from position 0 tests for a prefix, so the code and text after the bracket are left
    // open. tokens[1] is the command's name, as tokens[0] holds the program's.
    EXPECT_EQ(commandLine->Errors()[0].rfind(tokens[1] + ": the crosspoint changes could not be registered : (", 0), 0u)
        << commandLine->Errors()[0];
  }
}

}  // namespace
}  // namespace lx::cli::testing

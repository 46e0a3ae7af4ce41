// PTAKE, PSTATUS and STATUSX against a fake controller port.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/PhysicalCommands.h"
#include "Platform/Paths/InstallPaths.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using PhysicalCommands = CommandFixture;

// Level 4: outputs 1 to `outputs`, output n showing input 100 + n. The crosspoint request of
// level 5 is refused.
Handlers LevelServer(Word32 outputs) {
  // The last two numbers of each row are the level's output range, so level 4 reports outputs 1 to
  // `outputs` and level 5 outputs 1 to 8.
  return {{kGetPhysLevelDims,
           [outputs](FakeEECPServer& s, const CEECPBuffer& req) {
             s.Reply(req, GetPhysLevelDimsReply{{}, {{4, 0, 1, 64, 1, outputs}, {5, 0, 1, 8, 1, 8}}});
           }},
          {kRtrXPTStatus, [](FakeEECPServer& s, const CEECPBuffer& req) {
             const auto ask = Decode<RtrXPTStatusRequest>(req);
             // Only the first item decides the refusal. at(0) throws on an empty list, so a
             // request without items is not answered as a success.
             if (ask.items.at(0).id == 5) return s.ErrorReply(req, kRefusedStatus);
             RtrXPTStatusReply reply;
             // Output 3 is answered with input 103. The closing 0 is the status that marks the
             // input as known.
             for (const IdPair& p : ask.items) reply.items.push_back({p.id, p.sub, 100 + p.sub, 0});
             s.Reply(req, reply);
           }}};
}

// A snapshot that is not there gives an empty string, so a comparison with the expected text fails
// instead of throwing.
std::string ReadSnapshot() {
  std::ifstream in(InstallRoot() + "/bin/STATUSX/crosspoints.xml");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(PhysicalCommands, PhysicalTakeSendsItsPortsAndReportsTheStatusThatFailed) {
  Handlers handlers{{kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
                       const auto ask = Decode<RtrTakeRequest>(req);
                       // Wire status 12 for source 9 is what the client has to report as
                       // sLxDstLocked; 0 is success.
                       s.Reply(req, RtrTakeReply{{}, {ask.items.at(0).srcPort == 9 ? 12u : 0u}});
                     }}};
  Serve(handlers);
  // Options follow the take they belong to. The last take has the token x--Bx, which contains --B
  // without being that option, and its source 9 is the one the server refuses.
  const Outcome outcome = Run("PTAKE 3 1 5 --B --SM PTAKE 3 1 5 PTAKE 4 2 6 --B PTAKE 9 1 1 x--Bx");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, true, true, false}));
  const auto sent = Sent<RtrTakeRequest>();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].items[0].srcPort, 3u);
  EXPECT_EQ(sent[0].items[0].physLevel, 1u);
  EXPECT_EQ(sent[0].items[0].dstPort, 5u);
  // Source master wins over broadcast; an option is a whole token (the option's text within
  // another is none).
  const Word32 machineControl[] = {kTakeMCFlag1, 0, kTakeMCFlag2, 0};
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].items.at(0).flags & (kTakeMCFlag1 | kTakeMCFlag2), machineControl[i]) << i;
  // The refused take was sent but is not counted, hence 3 of 4.
  EXPECT_EQ(commandLine->TakeCount(), 3u);
  ASSERT_EQ(outcome.errors.size(), 1u);
  // rfind from position 0 tests that the error starts with this text; what follows the status
  // number is left open.
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : (" + std::to_string(sLxDstLocked) + "} ", 0), 0u);
}

TEST_F(PhysicalCommands, SystemRangeTakeSendsItsListsAndReportsEachRefusedTake) {
  Serve({{kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
            RtrTakeReply reply;
            // The reply holds one status per item in request order, so a refusal can be matched to
            // its own take inside a list.
            for (const RtrTakeItem& t : Decode<RtrTakeRequest>(req).items) reply.items.push_back(t.srcPort == 13 ? 12u : 0u);
            s.Reply(req, reply);
          }}});
  // Source 10, destination 20, level 3, five takes, lists of two. Source and destination rise
  // together from 10 to 20 up to 14 to 24, sent as lists of 2, 2 and 1. Source 13 falls in the
  // second list and is refused, which must not stop the third.
  const Outcome outcome = Run("4K_RANGETAKE 10 20 3 5 2");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  const auto sent = Sent<RtrTakeRequest>();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].items.size(), 2u);
  EXPECT_EQ(sent[1].items.size(), 2u);
  EXPECT_EQ(sent[2].items.size(), 1u);
  EXPECT_EQ(sent[2].items[0].srcPort, 14u);
  EXPECT_EQ(sent[2].items[0].dstPort, 24u);
  EXPECT_EQ(sent[2].items[0].physLevel, 3u);
  EXPECT_EQ(outcome.output,
            "Successfully sent take SRC=10 DST=20 LEVEL=3\nSuccessfully sent take SRC=11 DST=21 LEVEL=3\n"
            "Successfully sent take SRC=12 DST=22 LEVEL=3\nSuccessfully sent take SRC=14 DST=24 LEVEL=3\n");
  // Five takes less the refused one.
  EXPECT_EQ(commandLine->TakeCount(), 4u);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : (" + std::to_string(sLxDstLocked) + "} ", 0), 0u);
}

TEST_F(PhysicalCommands, SystemRangeTakeWithoutAnswersFailsEveryTake) {
  // Serve is not called here. The three takes travel in one request, yet each of them is reported
  // as an error of its own.
  const Outcome outcome = Run("4K_RANGETAKE 1 1 3 3 -1");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  EXPECT_EQ(Sent<RtrTakeRequest>().size(), 1u);  // a negative size: one list
  EXPECT_EQ(outcome.errors.size(), 3u);
  EXPECT_EQ(commandLine->TakeCount(), 0u);
}

TEST_F(PhysicalCommands, LevelStatusPrintsRowsOfEight) {
  // Ten outputs fill one row and start another. The label still names the full span, 9-16, over
  // two values. Values are padded to 8 characters with a space between, so the trailing blanks are
  // part of the expected text.
  Serve(LevelServer(10));
  const Outcome outcome = Run("PSTATUS 4");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true});
  EXPECT_EQ(outcome.output,
            "CROSSPOINT STATUS FOR LEVEL ID 4\n"
            "1-8          101      102      103      104      105      106      107      108     \n"
            "9-16         109      110     \n");
}

// A level whose outputs `unknown` are answered with `status` and the input the router server
// gives before it knows it.
Handlers LevelWithUnknownOutputs(std::vector<Word32> unknown, Word32 status, Word32 input) {
  Handlers handlers = LevelServer(10);
  // Replaces just the crosspoint handler and keeps the dimensions from LevelServer. The capture is
  // by value because the handler runs after this function has returned.
  handlers[kRtrXPTStatus] = [=](FakeEECPServer& s, const CEECPBuffer& req) {
    RtrXPTStatusReply reply;
    for (const IdPair& p : Decode<RtrXPTStatusRequest>(req).items) {
      const bool known = std::find(unknown.begin(), unknown.end(), p.sub) == unknown.end();
      reply.items.push_back({p.id, p.sub, known ? 100 + p.sub : input, known ? 0 : status});
    }
    s.Reply(req, reply);
  };
  return handlers;
}

// Until the router server knows an output's input (not read yet, the router not ready), what it
// answers is no crosspoint: PSTATUS marks such an output and fails, STATUSX writes no snapshot.
TEST_F(PhysicalCommands, AnOutputWhoseInputIsNotKnownIsNeverShownAsRead) {
  // The two cases pair an unknown status with a different meaningless input, 65535 and 0. Neither
  // number may be printed; the status decides, not the input value.
  const struct {
    std::vector<Word32> unknown;
    Word32 status, input;  // status on the wire
    LxStatus told;         // as the client reads it
    const char* row1;
    const char* row2;
  } cases[] = {
      {{3, 9}, 23, 65535, sLxUnknownPortStatus, "1-8          101      102      ?        104      105      106      107      108     \n",
       "9-16         ?        110     \n"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 20, 0, sLxNotActive,
       "1-8          ?        ?        ?        ?        ?        ?        ?        ?       \n", "9-16         ?        ?       \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The message counts unknown outputs against those asked for: 2 of 10 in the first case, 10 of
    // 10 in the second.
    const std::string failure = "the input of " + std::to_string(c.unknown.size()) + " of 10 outputs is not known yet: (" +
                                std::to_string(c.told) + "} ";
    Serve(LevelWithUnknownOutputs(c.unknown, c.status, c.input));
    // Both cases share this stream and the output is compared as a whole, so each starts with it
    // empty.
    out.str("");
    const Outcome status = Run("PSTATUS 4");
    EXPECT_EQ(status.succeeded, std::vector<bool>{false});
    EXPECT_EQ(status.output, std::string("CROSSPOINT STATUS FOR LEVEL ID 4\n") + c.row1 + c.row2);
    ASSERT_FALSE(status.errors.empty());
    EXPECT_EQ(status.errors.back().rfind("PSTATUS: " + failure, 0), 0u) << status.errors.back();

    // Clears away a snapshot left by an earlier run, without which the check for its absence below
    // would prove nothing. Removing a file that does not exist is no error.
    std::filesystem::remove(InstallRoot() + "/bin/STATUSX/crosspoints.xml");
    const Outcome snapshot = Run("STATUSX 4 1 10 7 3 1");
    EXPECT_EQ(snapshot.succeeded, std::vector<bool>{false});
    ASSERT_FALSE(snapshot.errors.empty());
    EXPECT_EQ(snapshot.errors.back().rfind("STATUSX: " + failure, 0), 0u) << snapshot.errors.back();
    EXPECT_FALSE(std::filesystem::exists(InstallRoot() + "/bin/STATUSX/crosspoints.xml"));
  }
  // A range of known outputs is written.
  Serve(LevelWithUnknownOutputs({9}, 23, 65535));
  // Output 9 is the one unknown output, and the range 1 to 8 leaves it out.
  EXPECT_EQ(Run("STATUSX 4 1 8 7 3 1").succeeded, std::vector<bool>{true});
}

TEST_F(PhysicalCommands, LevelStatusFailuresNameTheirCause) {
  // Level 7 is not among the dimensions, while level 5 is listed but has its crosspoint request
  // refused, so the two must end in different messages.
  const struct {
    const char* line;
    bool dims;
    const char* error;
  } cases[] = {
      {"PSTATUS 4", false, "ERROR - could not retrieve physical level dimensions."},
      {"PSTATUS 7", true, "Could not find level ID 7"},
      {"PSTATUS 5", true, "ERROR - could not retrieve physical crosspoint status."},
      {"STATUSX 7 1 8 1 1 1", true, "Could not find level ID 7\t"},
  };
  for (const auto& c : cases) {
    // A new command line object for each case, with a connection of its own, keeps anything
    // learned in the case before from hiding a failure.
    commandLine = std::make_unique<CLX4000CommandLine>(
        out, [port = server.Port()] { return std::make_unique<CEECPProtocolClient>(0x7F000001u, port); });
    // Without dims the handler table is empty, so the dimensions request has no handler to answer
    // it.
    Serve(c.dims ? LevelServer(10) : Handlers{});
    const Outcome outcome = Run(c.line);
    EXPECT_EQ(outcome.succeeded, std::vector<bool>{false}) << c.line;
    EXPECT_EQ(outcome.errors, std::vector<std::string>{c.error}) << c.line;
  }
}

TEST_F(PhysicalCommands, SnapshotOfARangeCutToTheLevel) {
  Serve(LevelServer(12));
  // The level has 12 outputs, so the range 5 to 20 is cut to 5 to 12. That is a notice, not a
  // failure.
  const Outcome outcome = Run("STATUSX 4 5 20 7 3 1");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true});
  EXPECT_EQ(outcome.output, "RangeEnd was past the number of outputs, resized to the end of outputs...\n");
  std::string expected = "<?xml version=\"1.0\"?>\n<CrosspointSnapshot>\n<Router ID=\"7\">\n<PhysLevel ID=\"3\">\n";
  for (int k = 1; k <= 8; ++k) {
    // The eight outputs are renumbered from 1 in the file: k = 1 is output 5 with input 105, and k
    // = 8 is output 12 with input 112.
    expected += "<Output OutputPortNumber=\"" + std::to_string(k) + "\" InputPortNumber=\"" + std::to_string(104 + k) +
                "\" InputLPRStatus=\"1\" InputLPRUser=\"0\" OutputLPRStatus=\"3\" OutputLPRUser=\"0\"> </Output>\n";
  }
  expected += "</PhysLevel>\n</Router>\n</CrosspointSnapshot>\n";
  EXPECT_EQ(ReadSnapshot(), expected);
}

TEST_F(PhysicalCommands, ASnapshotOfMoreThan512OutputsGoesOnUnderTheSecondRouter) {
  // Counts opening tags. The closing tag has a slash after the bracket and does not match.
  auto sections = [](const std::string& xml) {
    std::size_t n = 0;
    for (auto at = xml.find("<Router "); at != std::string::npos; at = xml.find("<Router ", at + 1)) ++n;
    return n;
  };
  // Exactly 512 outputs still fit under one router; the 513th, added below, opens the second.
  std::vector<std::int32_t> inputs(512, 1);
  EXPECT_EQ(sections(CrosspointSnapshotXml(inputs, 1, 1, true, 2, 2)), 1u);
  inputs.push_back(9);
  const std::string xml = CrosspointSnapshotXml(inputs, 1, 1, true, 2, 6);
  EXPECT_EQ(sections(xml), 2u);
  // The second section has its own router and level numbers, but output numbering runs on at 513
  // instead of starting again at 1.
  EXPECT_NE(xml.find("</PhysLevel>\n</Router>\n<Router ID=\"2\">\n<PhysLevel ID=\"6\">\n<Output OutputPortNumber=\"513\" "
                     "InputPortNumber=\"9\""),
            std::string::npos);
  // With the flag false the same 513 outputs stay in a single section.
  EXPECT_EQ(sections(CrosspointSnapshotXml(inputs, 1, 1, false, 2, 6)), 1u);
}

}  // namespace
}  // namespace lx::cli::testing

// TAKE, STATUS, LPR, WAIT, SHOW and VER against a fake controller port: what each sends, what
// it prints and what a refusal does.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "CommandFixture.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using DeviceCommands = CommandFixture;

// Answers every item of a list request with `status`.
template <class Request, class Reply>
FakeEECPServer::Handler AnswerEach(Word32 status) {
  // The reply carries one status per requested item, so its length matches whatever the command
  // sent: two items with status 12 are answered {12, 12}.
  return [status](FakeEECPServer& s, const CEECPBuffer& req) {
    Reply reply;
    for (std::size_t i = 0; i < Decode<Request>(req).items.size(); ++i) reply.items.push_back(status);
    s.Reply(req, reply);
  };
}

TEST_F(DeviceCommands, TakeOfAllLevelsAndOfOneLevelPairSendTheirFlags) {
  Serve(QueuingController(MadeEverywhere));
  // The first take names no levels and goes out as a simple take. The second names a level pair
  // and gives both --B and --SM, to show which of the two decides the flag.
  const Outcome outcome = Run("TAKE SRC02 DST01 --B TAKE 3 34 --SL VIDEO --DL AUD1 --B --SM");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, true}));
  EXPECT_EQ(outcome.output, "TAKE SUCCEEDED\nTAKE SUCCEEDED\n");
  EXPECT_EQ(commandLine->TakeCount(), 2u);

  const auto all = Sent<DeviceSimpleTakeRequest>();
  ASSERT_EQ(all.size(), 1u);
  // Compared as a whole, so a missing flag and an extra one both fail the test.
  EXPECT_EQ(all[0].head[1], kTakeAutomatic | kTakeMCFlag2 | kTakeSimple);
  EXPECT_EQ(all[0].items.at(0).srcDev, 2u);
  EXPECT_EQ(all[0].items.at(0).dstDev, static_cast<Word32>(kFirstDestination));

  const auto one = Sent<DevTakeRequest>();
  ASSERT_EQ(one.size(), 1u);
  // In this request head[1] holds the destination device, whereas in the simple take above it
  // holds the flags.
  EXPECT_EQ(one[0].head[1], 34u);
  ASSERT_EQ(one[0].items.size(), 1u);
  EXPECT_EQ(one[0].items[0].srcDev, 3u);
  EXPECT_EQ(one[0].items[0].srcVL, 1u);  // VIDEO
  EXPECT_EQ(one[0].items[0].dstVL, 2u);  // AUD1
  // The mask limits the check to the two MC bits; other bits in flags don't matter here.
  EXPECT_EQ(one[0].items[0].flags & (kTakeMCFlag1 | kTakeMCFlag2), kTakeMCFlag1);  // source master wins
}

// A take the controller queued is a success only once the router made it on every level: a
// refusal on one level fails it with the router's reason, and so does silence past the wait.
TEST_F(DeviceCommands, AQueuedTakeSucceedsOnlyOnceTheRouterMadeItOnEveryLevel) {
  const struct {
    const char* what;
    RouterWord word;
    const char* error;  // the start of the one error, or none
  } cases[] = {
      {"made on every level", MadeEverywhere, nullptr},
      {"refused on the first audio level",
       [](Word32, Word32 level) { return level == 2 ? 12u : 0u; },
       "Error executing take : (7} "},
      {"no word on the video level",
       [](Word32, Word32 level) { return level == 1 ? std::nullopt : std::optional<Word32>(0u); },
       "TAKE: no word from the router on level VIDEO within 5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The error list belongs to the command line and grows with each failure, so without a new one
    // the third case would find two errors instead of one.
    NewCommandLine();
    Serve(QueuingController(c.word));
    const Outcome outcome = Run("TAKE SRC02 DST01");
    EXPECT_EQ(outcome.succeeded, std::vector<bool>{c.error == nullptr});
    if (c.error == nullptr) {
      EXPECT_EQ(outcome.output, "TAKE SUCCEEDED\n");
      EXPECT_TRUE(outcome.errors.empty());
      continue;
    }
    ASSERT_EQ(outcome.errors.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the message is left open.
    EXPECT_EQ(outcome.errors[0].rfind(c.error, 0), 0u) << outcome.errors[0];
    EXPECT_EQ(outcome.output.find("TAKE SUCCEEDED"), std::string::npos);
  }
  // The last case's controller is still in place and stays silent on level 1 (VIDEO). This take's
  // destination level is AUD1, level 2, so it succeeds only if the command doesn't wait for level
  // 1.
  const Outcome single = Run("TAKE 3 34 --SL VIDEO --DL AUD1");
  EXPECT_EQ(single.succeeded, std::vector<bool>{true}) << "a one-level take waits for that level alone";
}

// The protocol's one code for "router offline" and "not active" is named for the router: the
// commands run only on the active controller.
TEST_F(DeviceCommands, ATakeOrLockAnsweredNotActiveNamesTheRouterOffline) {
  // Both request kinds are answered 20, and both commands have to turn it into sLxRouterOffline.
  Serve({{kDevRegister, AcceptRegistrations()},
         {kDeviceSimpleTake, AnswerEach<DeviceSimpleTakeRequest, DeviceSimpleTakeReply>(20)},
         {kSetDevLPR, AnswerEach<SetDevLPRRequest, SetDevLPRReply>(20)}});
  const Outcome outcome = Run("TAKE SRC02 DST01 LPR DST01 VIDEO 5 L");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{false, false}));
  const std::string offline = "(" + std::to_string(sLxRouterOffline) + "} " + commandLine->LongErrorText(sLxRouterOffline);
  ASSERT_EQ(outcome.errors.size(), 2u);
  // The take was refused for the device as a whole, so its message lists every level; the lock's
  // message names the single level it asked for.
  EXPECT_EQ(outcome.errors[0], "Error executing take : " + offline + " on levels VIDEO, AUD1, AUD2");
  EXPECT_EQ(outcome.errors[1], "Error executing L/P/R : " + offline + " on DST01 level VIDEO");
  // An empty text would let the two comparisons above pass without any explanation reaching the
  // user.
  EXPECT_FALSE(commandLine->LongErrorText(sLxRouterOffline).empty());
}

TEST_F(DeviceCommands, ARefusedOrUnansweredTakeFailsWithItsStatusAndTheNextCommandRuns) {
  // Only the simple take has a handler. The take with --SL and --DL uses another request code and
  // so gets the fixture's error reply, which covers the second way to fail.
  Serve({{kDevRegister, AcceptRegistrations()},
         {kDeviceSimpleTake, AnswerEach<DeviceSimpleTakeRequest, DeviceSimpleTakeReply>(12)}});
  const Outcome outcome = Run("TAKE 1 33 TAKE 1 33 --SL 1 --DL 1 VER");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{false, false, true}));
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[0].rfind("Error executing take : (" + std::to_string(sLxDstLocked) + "} ", 0), 0u)
      << outcome.errors[0];
  // The status prints as the single digit 7, so the real prefix is one character shorter than this
  // yardstick; a longer message must therefore contain text after the brace.
  EXPECT_GT(outcome.errors[0].size(), std::string("Error executing take : (12} ").size());  // the long text
  EXPECT_EQ(outcome.errors[1].rfind("Error executing take : (", 0), 0u);
  // Refused takes don't count towards the total.
  EXPECT_EQ(commandLine->TakeCount(), 0u);
  EXPECT_EQ(outcome.output.find("TAKE SUCCEEDED"), std::string::npos);
}

TEST_F(DeviceCommands, StatusListsEveryLevelWithUnknownForWhatHasNoName) {
  // Each entry holds the destination device and level, then the source device and level. {dev, 1,
  // 5, 1, 0} prints as VIDEO, VIDEO, SRC05, while 999 and 77 are ids without a name and print as
  // UNKNOWN.
  Serve({{kDeviceSimpleStatus, [](FakeEECPServer& s, const CEECPBuffer& req) {
            const Word32 dev = Decode<DeviceSimpleStatusRequest>(req).items.at(0).device;
            // Level 3 is fed by nothing: device 0, level 0.
            s.Reply(req, DevXPTStatusReply{{}, {{dev, 1, 5, 1, 0}, {dev, 2, 999, 77, 0}, {dev, 3, 0, 0, 0}}});
          }}});
  const Outcome outcome = Run("STATUS DST02");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true});
  const auto asked = Sent<DeviceSimpleStatusRequest>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].items.at(0).isDestination, 0u);  // 1 would ask for the primary level only
  // The three columns are right-aligned to 15 characters each.
  EXPECT_EQ(outcome.output,
            "STATUS OF DESTINATION DST02:\n"
            "      DST LEVEL      SRC LEVEL         SOURCE\n"
            "          VIDEO          VIDEO          SRC05\n"
            "           AUD1        UNKNOWN        UNKNOWN\n"
            "           AUD2        UNKNOWN        UNKNOWN\n");
}

TEST_F(DeviceCommands, StatusWithoutAnAnswerFails) {
  // No handler was set, so the request meets the error reply installed by SetUp.
  const Outcome outcome = Run("STATUS 33");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"Error getting XPT status."});
}

// The controller answers a destination it does not know with no entry: that is no status.
TEST_F(DeviceCommands, StatusOfADestinationTheControllerDoesNotKnowFails) {
  // This is a successful reply with an empty list, unlike the error reply in the test above, and
  // it must give a different message.
  Serve({{kDeviceSimpleStatus, [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, DevXPTStatusReply{}); }}});
  const Outcome outcome = Run("STATUS DST02");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"STATUS: the controller knows no destination DST02."});
  // The failure has to come before any table row is printed, or the user would see levels reported
  // as UNKNOWN.
  EXPECT_EQ(outcome.output.find("UNKNOWN"), std::string::npos) << outcome.output;
}

TEST_F(DeviceCommands, LockProtectAndReleaseByLetterAndARefusalIsReported) {
  Serve({{kSetDevLPR, [](FakeEECPServer& s, const CEECPBuffer& req) {
            const auto ask = Decode<SetDevLPRRequest>(req);
            // User 9 may not lock.
            s.Reply(req, SetDevLPRReply{{}, {ask.head[0] == 9 ? 12u : 0u}});
          }}});
  // The letters cover lower case as well as upper case, and X and R both end up as a forced
  // release. The last command is the only one from user 9, so it alone is refused.
  const Outcome outcome = Run("LPR 33 1 5 l LPR DST02 AUD1 5 p LPR 34 1 5 X LPR 34 1 5 R LPR 35 3 9 L");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, true, true, true, false}));
  const auto sent = Sent<SetDevLPRRequest>();
  ASSERT_EQ(sent.size(), 5u);
  const Word32 operations[] = {lprLxLock, lprLxProtect, lprLxForceRel, lprLxForceRel, lprLxLock};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(sent[i].items.size(), 1u);
    // The expected value comes from LprOperationCode, so this checks which operation each letter
    // selects rather than a literal number.
    EXPECT_EQ(sent[i].items[0].operation, LprOperationCode(operations[i], false)) << i;
  }
  EXPECT_EQ(sent[1].items[0].id, 34u);  // DST02 by its name
  EXPECT_EQ(sent[1].items[0].sub, 2u);  // AUD1 by its name
  EXPECT_EQ(sent[0].head[0], 5u);      // the user of the command, not this host
  ASSERT_EQ(outcome.errors.size(), 1u);
  // The reply's 12 is shown as status 7, and the ids 35 and 3 are shown by their names, DST03 and
  // AUD2.
  EXPECT_EQ(outcome.errors[0], "Error executing L/P/R : (7} Destination Locked on DST03 level AUD2");
}

TEST_F(DeviceCommands, WaitLastsItsDurationAndAStopRequestEndsItEarly) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("WAIT 250").succeeded, std::vector<bool>{true});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

  // The stop is requested before WAIT starts, so the command must notice a request that is already
  // pending. It still counts as a success.
  commandLine->RequestShutdown();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("WAIT 600000").succeeded, std::vector<bool>{true});
  // The bound is far below the ten minutes asked for, yet wide enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// Names of one table by request: 1 "ONE", 2 "TWO " (ends in a space), 10 "A-LONGER-NAME".
FakeEECPServer::Handler ServeNames(Word32 onlyTable) {
  return [onlyTable](FakeEECPServer& s, const CEECPBuffer& req) {
    const auto ask = Decode<GetMnemonicsExRequest>(req);
    MnemonicsExReply reply{{ask.words[0]}, {}};
    // Any other table, and any request whose words[2] isn't 0, gets an empty list. A command that
    // asks for the wrong table therefore finds no names, and one that asks again after the first
    // answer gets nothing more.
    if (ask.words[0] == onlyTable && ask.words[2] == 0) reply.items = {{1, "ONE"}, {2, "TWO "}, {10, "A-LONGER-NAME"}};
    s.Reply(req, reply);
  };
}

TEST_F(DeviceCommands, ShowListsOneKindInIdOrder) {
  // When several kinds are given the last one wins: --S --D lists table 3, and --A 3 --S lists
  // table 2. The heading follows the table number, so --A 3 reads as destinations, while 8 and 12
  // get the alias heading.
  const struct {
    const char* line;
    Word32 table;
    const char* heading;
  } cases[] = {
      {"SHOW --S", 2, "ALL LX4000 SOURCES:"},
      {"SHOW --S --D", 3, "ALL LX4000 DESTINATIONS:"},
      {"SHOW --A 3 --S", 2, "ALL LX4000 SOURCES:"},
      {"SHOW --C", 4, "ALL LX4000 CATEGORIES:"},
      {"SHOW --V", 5, "ALL LX4000 SALVOS:"},
      {"SHOW --T", 8, "All LX4000 ALIASES FOR ALIAS 8"},
      {"SHOW --A 3", 3, "ALL LX4000 DESTINATIONS:"},
      {"SHOW --A 12", 12, "All LX4000 ALIASES FOR ALIAS 12"},
  };
  for (const auto& c : cases) {
    // The cases share one command line and Run returns everything written so far, so the stream is
    // emptied before each.
    out.str("");
    Serve({{kGetMnemonicsEx, ServeNames(c.table)}});
    const Outcome outcome = Run(c.line);
    EXPECT_EQ(outcome.succeeded, std::vector<bool>{true}) << c.line;
    // Ids are right-aligned to 8 characters and names to 12. A-LONGER-NAME has 13, so it runs
    // straight on from its id instead of being cut, and the name ending in a space is followed by
    // a line of its own.
    EXPECT_EQ(outcome.output, std::string(c.heading) +
                                  "\n      ID    Mnemonic\n"
                                  "       1         ONE\n"
                                  "       2        TWO \nGOT A SPACE!\n"
                                  "      10A-LONGER-NAME\n")
        << c.line;
  }
}

TEST_F(DeviceCommands, ShowOfSourceCategoriesListsTheirMembersFirst) {
  Serve({{kGetMnemonicsEx, ServeNames(6)},
         {kGetContentsForCategory, [](FakeEECPServer& s, const CEECPBuffer& req) {
            const auto ask = Decode<GetContentsForCategoryRequest>(req);
            EXPECT_EQ(ask.head[0], 0u);  // sources
            // Category 2 is sent with no members and still gets its line; category 10 has a name
            // but no entry here, and no line is printed for it.
            s.Reply(req, GetContentsForCategoryReply{{}, {{1, {{4, "SRC04"}, {5, "SRC05"}}}, {2, {}}}});
          }}});
  const Outcome outcome = Run("SHOW --X");
  // Only the start is compared, up to the heading of the name table, which fixes the order:
  // members first, names after.
  EXPECT_EQ(outcome.output.rfind("ALL LX4000 SOURCE CATEGORIES:\nCategory 1 contains: \n\t4\tSRC04\n\t5\tSRC05\n"
                                 "Category 2 contains: \n      ID    Mnemonic\n",
                                 0),
            0u)
      << outcome.output;
}

TEST_F(DeviceCommands, ShowWithoutNamesFails) {
  // SHOW --S asks for table 2, so it gets a valid reply without names, and that counts as a
  // failure rather than an empty listing.
  Serve({{kGetMnemonicsEx, ServeNames(99)}});
  const Outcome outcome = Run("SHOW --S");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"Error reading mnemonics from LX4000."});
}

TEST_F(DeviceCommands, FreeingATielineDeletesItsReservationsOnly) {
  std::string error;
  // Tieline 7 has two reservations, so deleting just one row would show, and the row for 8 proves
  // that others are left alone.
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*site->OpenOwner(), {{"Tieline2Reservation", {{7}, {7}, {8}}}}, &error),
            S_OK)
      << error;
  // Tieline 9 has no reservation; freeing it is still a success.
  const Outcome outcome = Run("FREETL 7 FREETL 9");
  EXPECT_EQ(outcome.succeeded, (std::vector<bool>{true, true})) << ::testing::PrintToString(outcome.errors);
  ResultTable rows;
  ASSERT_EQ(site->OpenOwner()->Query("SELECT Tieline2Reservation_Tieline2 FROM Tieline2Reservation", &rows, &error), S_OK)
      << error;
  ASSERT_EQ(rows.RowCount(), 1u);
  EXPECT_EQ(rows.At(0, 0), Variant(8));
}

TEST_F(DeviceCommands, VersionPrintsBothLinesWithoutASystem) {
  const Outcome outcome = Run("VER");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true});
  // The checks stop at the bracket, so they hold for whatever version is printed after it.
  EXPECT_NE(outcome.output.find("LX4000 Command Line Interpreter Version ["), std::string::npos);
  EXPECT_NE(outcome.output.find("\nLX4000 Controller Installation Version ["), std::string::npos);
}

}  // namespace
}  // namespace lx::cli::testing

// The command-line parser: every keyword with good, missing and bad arguments, names looked up
// in the demo site's database, and what the dispatcher makes of keywords, options and scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/CommandTable.h"
#include "LX4000CommandLineInterpreter/RouterEmulatorCommand.h"

namespace lx::cli::testing {
namespace {

using ParseTest = CommandFixture;

// True when some line contains the part anywhere. An empty part matches any line, so the result is
// then false only for an empty list.
bool Holds(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Each row is a whole command line, run on its own. The names and numbers come from the demo site:
// SRC01 and DST01 are devices there, and DST01 is destination 33. Keywords are accepted in either
// case, while an option must be written exactly as declared, which is why --b is refused where --B
// is taken.
TEST_F(ParseTest, EveryKeywordWithGoodMissingAndBadArguments) {
  // Some rows stand on a limit. FANOUT_TIE takes a count and then a level and port for each, so 3
  // needs six more numbers and 4 needs eight. A count of 2147483647 would overflow a 32-bit
  // integer when doubled, and must still end as too few arguments. The flag at the end of STATUSX
  // asks for nothing more when it is 1 and for two more numbers when it is 2.
  const struct {
    const char* line;
    // For 4K_RANGETAKE the fifth number is the takes per message, and -1 puts them all into one. A
    // count of 9000 therefore passes with 8190 per message and fails with 8191 or -1, while a
    // count of 8190 passes with -1.
    bool parses;
    // Only a part of the message is compared, so a row can leave out the wording that follows it.
    // Rows that parse leave it empty and it is not looked at.
    const char* message;  // part of a parse message, when it fails
  } cases[] = {
      {"TAKE SRC01 DST01", true, ""},
      {"take 1 33", true, ""},
      {"TAKE SRC01 33abc", true, ""},
      {"TAKE SRC01 DST01 --SL VIDEO --DL AUD1 --B --SM", true, ""},
      {"TAKE SRC01", false, "Not enough arguments for take command."},
      {"TAKE NOSUCH DST01", false, "TAKE: bad source NOSUCH."},
      {"TAKE SRC01 NOSUCH", false, "TAKE: bad destination NOSUCH."},
      {"TAKE 0 DST01", false, "TAKE: bad source 0."},
      {"TAKE SRC01 DST01 --SL VIDEO", false, "--SL and --DL must be given together"},
      {"TAKE SRC01 DST01 --DL", false, "TAKE: --DL without a level."},
      {"TAKE SRC01 DST01 --SL NOLEVEL --DL AUD1", false, "TAKE: bad level NOLEVEL after --SL."},
      {"TAKE SRC02 DST01 --XX", false, "TAKE: unknown option --XX."},
      {"TAKE SRC02 DST01 --B -x", false, "TAKE: unknown option -x."},
      {"TAKE SRC02 DST01 --SLX VIDEO --DL AUD1", false, "TAKE: unknown option --SLX."},
      {"TAKE SRC02 DST01 /B", false, "TAKE: unknown option /B."},
      {"TAKE --B SRC02 --SM DST01", true, ""},
      {"TAKE SRC02 DST01 --SL --DL AUD1", false, "TAKE: --SL without a level."},
      {"TAKE SRC02 DST01 --B STATUS DST01", true, ""},
      {"STATUS DST01", true, ""},
      {"STATUS CAM'A", true, ""},
      {"STATUS", false, "Not enough arguments for XPT status command."},
      {"STATUS x'OR'1'='1", false, "STATUS: bad destination x'OR'1'='1."},
      {"STATUS DST01 --XX", false, "STATUS: unknown option --XX."},
      {"LPR 33 1 5 L", true, ""},
      {"LPR DST02 AUD1 5 p", true, ""},
      {"LPR 0 1 5 p", false, "LPR: bad destination 0."},
      {"LPR NOSUCH 1 5 L", false, "LPR: bad destination NOSUCH."},
      {"LPR DST01 NOLEVEL 5 L", false, "LPR: bad level NOLEVEL."},
      {"LPR 33 1 5", false, "Not enough arguments for LX4000 L/P/R command."},
      {"LPR 33 0 5 L", false, "LPR: bad level 0."},
      {"LPR -1 1 5 L", false, "LPR: bad destination -1."},
      {"LPR 33 1 -5 L", false, "LPR: bad user -5."},
      {"LPR 33 1 5 L --XX", false, "LPR: unknown option --XX."},
      {"LPR 33 1 5 --XX", false, "LPR: unknown option --XX."},  // not read as a release
      {"WAIT 10", true, ""},
      {"WAIT", false, "WAIT: bad duration (none)."},
      {"WAIT 0", false, "WAIT: bad duration 0."},
      {"WAIT -3", false, "WAIT: bad duration -3."},
      {"SHOW --S", true, ""},
      {"SHOW --A 3", true, ""},
      {"SHOW", false, "Unable to parse arguments to SHOW command."},
      {"SHOW X", false, "Unable to parse arguments to SHOW command."},
      {"SHOW --A", false, "SHOW: --A without an alias list number."},
      {"SHOW --S --Q", false, "SHOW: unknown option --Q."},
      {"SHOW --XX", false, "SHOW: unknown option --XX."},
      {"SHOW --A --S", false, "SHOW: --A without an alias list number."},
      {"VER anything", true, ""},
      {"PTAKE 3 1 5 --B --SM", true, ""},
      {"PTAKE 3 1 5 --XX", false, "PTAKE: unknown option --XX."},
      {"PTAKE 3 1 5 --b --SM", false, "PTAKE: unknown option --b."},
      {"PTAKE 3 1", false, "Not enough arguments for physical take command."},
      {"PTAKE 0 1 5", false, "PTAKE: bad source port 0."},
      {"PTAKE 3 0 5", false, "PTAKE: bad level 0."},
      {"PTAKE 3 1 -5", false, "PTAKE: bad destination port -5."},
      {"PSTATUS 2", true, ""},
      {"PSTATUS", false, "Not enough arguments for physical XPT status command."},
      {"PSTATUS 0", false, "PSTATUS: bad level 0."},
      {"STATUSX 1 1 8 1 1 1", true, ""},
      {"STATUSX 1 1 8 1 1 2 5 6", true, ""},
      {"STATUSX 1 1 8 1 1", false, "Not enough arguments for STATUSX command."},
      {"STATUSX 1 1 8 1 1 3", false, "You entered that the router is extended"},
      {"STATUSX 1 1 8 1 1 2 5", false, "You entered that the router is extended"},
      {"STATUSX 1 1 8 1 1 0", false, "STATUSX: bad extended flag 0 (1 or 2)."},
      {"STATUSX 1 5 2 1 1 1", false, "STATUSX: bad range 5 to 2."},
      {"STATUSX 1 1 8 0 1 1", false, "STATUSX: the level, router and physical level must be above 0."},
      {"RTAKE 5 1 7", true, ""},
      {"RTAKE 5 1", false, "Not enough arguments for router take command."},
      {"RTAKE 5 -1 7", false, "RTAKE: bad level -1."},
      {"RANGETAKE 1 1 2 4", true, ""},
      {"RANGETAKE 1 1 2", false, "Not enough arguments for router range take command."},
      {"RANGETAKE 1 1 2 0", false, "RANGETAKE: bad count 0"},
      {"RANGETAKE 1 1 2 99999999", false, "RANGETAKE: bad count 99999999"},
      {"RANGETAKE -1 1 2 4", false, "RANGETAKE: bad source port -1."},
      {"RANGETAKE 1 1 2 4 --R RTAKE 1 2 1", true, ""},
      {"RANGETAKE 1 1 2 4 RTAKE 1 2 1 --R", false, "RTAKE: unknown option --R."},
      {"4K_RANGETAKE 10 20 3 5 2", true, ""},
      {"4k_rangetake 10 20 3 5", true, ""},
      {"4K_RANGETAKE 10 20 3", false, "Not enough arguments for LX4000 range take command."},
      {"4K_RANGETAKE 10 20 3 0", false, "4K_RANGETAKE: bad count 0"},
      {"4K_RANGETAKE 10 20 0 5", false, "4K_RANGETAKE: bad level 0."},
      {"4K_RANGETAKE 0 20 3 5", false, "4K_RANGETAKE: bad source port 0."},
      {"4K_RANGETAKE 6 15 1 2 --XX", false, "4K_RANGETAKE: unknown option --XX."},
      // One message holds what one frame of the client protocol holds, and no more.
      {"4K_RANGETAKE 1 1 3 9000 8190", true, ""},
      {"4K_RANGETAKE 1 1 3 9000 8191", false,
       "4K_RANGETAKE: 8191 takes in one message are more than a client-protocol frame of 131071 bytes holds (8190 at most)."},
      {"4K_RANGETAKE 1 1 3 9000 -1", false, "4K_RANGETAKE: 9000 takes in one message are more than"},
      {"4K_RANGETAKE 1 1 3 8190 -1", true, ""},
      {"TQZIMP 10.1.2.3 600 2 30", true, ""},
      {"TQZIMP 10.1.2.3 600 2", false, "Unable to parse arguments to TQZIMP command."},
      {"TQZIMP 10.1.2 600 2 30", false, "Bad address 10.1.2."},
      {"TQZIMP 255.255.255.255 600 2 30", false, "Bad address 255.255.255.255."},
      {"TQZIMP 10.1.2.3 0 2 30", false, "Bad name set 0."},
      {"TQZIMP 10.1.2.3 600 2 -1", false, "Bad interval -1."},
      {"SPIT", true, ""},
      {"SPIT 10 5", true, ""},
      {"SPIT -1", false, "SPIT: bad duration -1."},
      {"SPIT 10 99999999", false, "SPIT: bad takes per message 99999999"},
      {"SPIT 1 --XX", false, "SPIT: unknown option --XX."},
      {"LX4KVTLXPTCMP 600 30", true, ""},
      {"LX4KVTLXPTCMP 600", false, "Unable to parse arguments to LX4K VIRTUAL XPTS command."},
      {"LX4KVTLXPTCMP 600 -2", false, "LX4KVTLXPTCMP: bad interval -2."},
      {"FREETL 7", true, ""},
      {"FREETL", false, "Not enough arguments for free tieline command."},
      {"FREETL x", false, "FREETL: bad tieline x."},
      {"FREESRC 1 7", true, ""},
      {"FREESRC 0 5", true, ""},  // kept under level -1, which never matches
      {"FREESRC 1", false, "Not enough arguments for free source command."},
      // No router server is registered on the test's site.
      {"NOTIFYTEST", false, "NOTIFYTEST: the router server of this host cannot be reached"},
      {"notifytest anything", false, "NOTIFYTEST: the router server of this host cannot be reached"},
      {"FOLLOW DST01 34", true, ""},
      {"FOLLOW DST01", false, "Not enough arguments for follow command."},
      {"FOLLOW NOSUCH DST01", false, "FOLLOW: bad destination NOSUCH."},
      {"FOLLOW DST01 DST01", false, "FOLLOW: DST01 cannot follow itself."},
      {"FANOUT_TIE 3 1 10 2 10 3 10", true, ""},
      {"fanout_tie 4 1 10 2 10 2 10 3 10", true, ""},
      {"FANOUT_TIE 3 1 10", false, "Not enough arguments for fan out tieline command."},
      {"FANOUT_TIE 3 1 10 2 10", false, "Not enough arguments for fan out tieline command."},
      {"FANOUT_TIE 2147483647 1 10 2 10 3 10", false, "Not enough arguments for fan out tieline command."},
      {"FANOUT_TIE 2 1 10 2 10", false, "FANOUT_TIE: bad number of ports 2 "},
      {"FANOUT_TIE x 1 10 2 10 3 10", false, "FANOUT_TIE: bad number of ports x "},
      {"FANOUT_TIE -3 1 10 2 10 3 10", false, "FANOUT_TIE: bad number of ports -3 "},
      {"FANOUT_TIE 3 0 10 2 10 3 10", false, "FANOUT_TIE: bad key level 0."},
      {"FANOUT_TIE 3 1 -10 2 10 3 10", false, "FANOUT_TIE: bad key port -10."},
      {"FANOUT_TIE 3 1 10 2 10 x 10", false, "FANOUT_TIE: bad child level x."},
      {"FANOUT_TIE 3 1 10 2 0 3 10", false, "FANOUT_TIE: bad child port 0."},
      {"FANOUT_TIE 3 1 10 2 10 1 10", false, "FANOUT_TIE: the key port level 1 port 10 is also a child port."},
      {"RTRTEST 0", true, ""},
      {"RTRTEST", false, "Not enough arguments for router test command."},
      {"RTRTEST -1", false, "RTRTEST: bad level -1."},
      {"ENFORCE 3 1", false, "ENFORCE: the physical level dimensions could not be read."},
      {"ENFORCE 3", false, "Not enough arguments for enforce route command."},
      {"ENFORCE 0 1", false, "ENFORCE: bad level 0."},
      {"REVROUTE 2 5", true, ""},
      {"revroute 2 5 REVROUTE 2 5", true, ""},
      {"REVROUTE 2", false, "Not enough arguments for reverse route command."},
      {"REVROUTE -2 5", false, "REVROUTE: bad level -2."},
      {"REVROUTE 2 none", false, "REVROUTE: bad output none."},
      // RTREMULATE that parses serves the router port when run: its good cases are below.
      {"RTREMULATE", false, "RTREMULATE: bad level group at (none) (groups of six numbers"},
      {"RTREMULATE 1 1 8 1 8", false, "RTREMULATE: bad level group at 1 "},
      {"RTREMULATE x 1 8 1 8 0", false, "RTREMULATE: bad level group at x "},
      {"RTREMULATE 1 1 8x 1 8 0", false, "RTREMULATE: bad level group at 1 "},
      {"RTREMULATE 1 1 8 1 8 WAIT 5", false, "RTREMULATE: bad level group at 1 "},
  };
  // Expectations rather than assertions, so that one wrong row does not hide the rows after it;
  // each failure prints its command line.
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.line);
    EXPECT_EQ(outcome.parsed, c.parses) << c.line;
    if (!c.parses) {
      // The part may be in any of the messages, because a line with several commands can report
      // more than one.
      EXPECT_TRUE(Holds(outcome.parseMessages, c.message)) << c.line << " -> " << ::testing::PrintToString(outcome.parseMessages);
    }
  }
}

TEST_F(ParseTest, NamesAreLookedUpLiterallyAndAnUnknownOneIsNamed) {
  // Three commands come out of this line: a status for a name with an apostrophe in it, a take
  // from an unknown source, and a status whose destination is a lone apostrophe. The words OR and
  // 1=1 are further arguments of the last one.
  Run("STATUS CAM'A TAKE NOSUCH DST01 STATUS ' OR 1=1");
  const std::vector<std::string> errors = commandLine->Errors();
  EXPECT_TRUE(Holds(errors, "Error locating mnemonic NOSUCH"));
  // The apostrophe is looked up as a name like any other and reported as not found, which shows
  // that it does not act as part of a query.
  EXPECT_TRUE(Holds(errors, "Error locating mnemonic '"));
  // CAM'A is a device of the demo site, so its lookup must succeed with the quote in place and
  // leave no error.
  EXPECT_FALSE(Holds(errors, "CAM'A"));
  // The destination of a take whose source is unknown is not looked up.
  EXPECT_FALSE(Holds(errors, "DST01"));
}

TEST_F(ParseTest, OptionValuesAreChecked) {
  // An address needs four parts, and each must fit in a byte: the first line has three parts, the
  // second has 300. Either one stops the whole line, although the command after it is well formed.
  EXPECT_FALSE(Run("--RIP: 10.0.0 RTAKE 1 1 1").dispatched);
  EXPECT_FALSE(Run("--IP: 10.0.0.300 VER").dispatched);
  // The same command with a complete address goes through, so it was the address that stopped the
  // first line.
  EXPECT_TRUE(Run("--RIP: 10.0.0.1 RTAKE 1 1 1").dispatched);
}

// Tests the step that cuts a line into commands, without running them. Most checks look at the
// text and options each processor was given; arguments are parsed only where a test calls
// ParseArguments itself.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchResult Dispatch(const std::string& line) {
    // Cleared first, so that the messages seen after a call belong to that line alone. The lists
    // in the result are what the processors were built from, so keep the result for as long as a
    // processor is used.
    messages.lines.clear();
    return DispatchCommandLine(CommandLineTokens(line), commandLine, messages, actions);
  }
  // The directory must exist before this is called, because a stream that cannot open its file
  // writes nothing and does not throw. Tests that use scripts create it first.
  std::string WriteScript(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the dispatcher opens the file.
    std::ofstream(path) << text;
    return path;
  }
  // Most tests here never create the directory; remove_all on a path that does not exist simply
  // removes nothing.
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("lxroute-dispatch-" + std::to_string(::getpid()));
  std::ostringstream out;
  // Both factories hand out empty pointers: nothing dispatched or parsed in these tests needs a
  // controller or the database. A command that looks up names has to be tested with the other
  // fixture.
  CLX4000CommandLine commandLine{out, [] { return std::unique_ptr<CEECPProtocolClient>(); },
                                 [] { return ComPtr<ILxLocalDB6Itf>(); }};
  ParseMessages messages;
  DispatchActions actions{[](const std::string&) { return true; }};
};

TEST_F(DispatchTest, AKeywordAlwaysStartsACommandAndOtherTokensBelongToTheOneBefore) {
  // The first word comes before any keyword and belongs to no command, so it is dropped. The take
  // lacks its destination, yet STATUS still begins a new command: the number of arguments is not
  // looked at here but when they are parsed.
  DispatchResult result = Dispatch("junk take SRC01 STATUS DST01 Ver");
  ASSERT_EQ(result.processors.size(), 3u);
  // The text keeps the keyword as it was typed, in lower case here, even though it was recognised
  // without regard to case.
  EXPECT_EQ(result.processors[0]->GetArgumentText(), "take SRC01");
  EXPECT_EQ(result.processors[1]->GetArgumentText(), "STATUS DST01");
  EXPECT_EQ(result.processors[2]->GetArgumentText(), "Ver");
  // One command that needs the system is enough to set the flag for the line; VER, WAIT and RTAKE
  // together leave it unset.
  EXPECT_TRUE(result.needsSystem);
  EXPECT_FALSE(Dispatch("VER WAIT 5 RTAKE 1 1 1").needsSystem);
}

// Every option of the command table is taken as written, with its value, beside an argument; the
// same name in lower case or with more after it is an option the command does not take.
TEST_F(DispatchTest, EveryDeclaredOptionIsTakenWholeAndInItsOwnCase) {
  // Counts the options met, so that a table without any cannot let the loops pass without checking
  // anything.
  std::size_t declared = 0;
  // Going through the table itself means that an option added later is covered without a change
  // here.
  for (const CommandEntry& entry : CommandTable()) {
    for (const CommandOption& option : entry.options) {
      ++declared;
      const std::string keyword = entry.keyword;
      // An option that declares a value gets 7 as its value, one that does not is written alone.
      const std::string written = keyword + " " + option.name + (option.value != nullptr ? " 7" : "");
      SCOPED_TRACE(written);
      // The argument after the option shows how much the option takes: with a value it must take
      // the 7 and stop, without one it must leave ARG to the command.
      DispatchResult taken = Dispatch(written + " ARG");
      EXPECT_FALSE(taken.failed) << ::testing::PrintToString(messages.lines);
      ASSERT_EQ(taken.processors.size(), 1u);
      const CommandArguments& arguments = taken.processors[0]->Arguments();
      ASSERT_EQ(arguments.Options().size(), 1u);
      EXPECT_EQ(arguments.Options()[0].name, option.name);
      EXPECT_EQ(arguments.Options()[0].value, option.value != nullptr ? "7" : "");
      EXPECT_EQ(arguments.Positional(), std::vector<std::string>{"ARG"});

      if (option.value != nullptr) {
        // With nothing after it, an option that needs a value must fail the line.
        EXPECT_TRUE(Dispatch(keyword + " " + option.name).failed);
        // The declared value is the wording used in the message. For SHOW with --A it is "an alias
        // list number", which gives "SHOW: --A without an alias list number."
        EXPECT_EQ(messages.lines, std::vector<std::string>{keyword + ": " + option.name + " without " + option.value + "."});
      }
      std::string lower = option.name;
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF, which a plain char can hold.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // For --SL these are --SLX and --sl. The check relies on each declared name having a capital
      // letter; a name all in lower case would equal its own lower-case form and be accepted. Nor
      // may a name plus X be another option of the same command.
      for (const std::string& other : {std::string(option.name) + "X", lower}) {
        DispatchResult refused = Dispatch(keyword + " " + other + " ARG");
        EXPECT_TRUE(refused.failed) << other;
        // The message repeats the option as typed, not the declared one it resembles.
        EXPECT_EQ(messages.lines, std::vector<std::string>{keyword + ": unknown option " + other + "."});
      }
    }
  }
  EXPECT_GT(declared, 0u);
}

// A program option ends the command before it: an option after its value is no command's.
TEST_F(DispatchTest, AnOptionAfterAProgramOptionsValueBelongsToNoCommand) {
  // Program options are taken in lower case too, unlike the options of a command.
  for (const char* programOption : {"--RIP: 10.0.0.1", "--IP: 127.0.0.1", "--ip: 127.0.0.1"}) {
    SCOPED_TRACE(programOption);
    DispatchResult result = Dispatch(std::string("TAKE 1 33 ") + programOption + " --B");
    // The stray option does not set failed; it is handed back in unknownOption. Code that uses the
    // result has to look at both.
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.unknownOption, "--B");
    ASSERT_EQ(result.processors.size(), 1u);
    // The take keeps only what stood before the program option. If --B were added to it, a user's
    // misplaced option would silently change the take.
    EXPECT_EQ(result.processors[0]->GetArgumentText(), "TAKE 1 33");
    EXPECT_FALSE(result.processors[0]->Arguments().Has("--B"));
  }
}

// The numbers after RTREMULATE are read six at a time, and reading stops at the first token that
// is not wholly a number.
TEST_F(DispatchTest, EmulatedLevelsAreGroupsOfSixUpToTheFirstTokenThatIsNotANumber) {
  using lx::emulator::EmulatedLevel;
  // Twelve numbers give two levels, and nine give one with three left over. The same level number
  // may come twice, and zero or negative values are kept as written: at this stage the groups are
  // only read, not judged.
  const struct {
    const char* line;
    std::vector<EmulatedLevel> levels;
    std::size_t commands;  // RTREMULATE and the commands after it
  } cases[] = {
      {"RTREMULATE 1 1 16 1 16 0", {{1, 1, 16, 1, 16, 0}}, 1},
      {"rtremulate 1 1 8 1 8 0 2 1 4 1 4 1", {{1, 1, 8, 1, 8, 0}, {2, 1, 4, 1, 4, 1}}, 1},
      {"RTREMULATE 1 1 8 1 8 0 1 1 99 1 99 0", {{1, 1, 8, 1, 8, 0}, {1, 1, 99, 1, 99, 0}}, 1},
      {"RTREMULATE 0 -4 8 1 -8 -1", {{0, -4, 8, 1, -8, -1}}, 1},
      // Fewer than six left: the rest is the command's own and read by nobody.
      {"RTREMULATE 1 1 8 1 8 0 2 1 4", {{1, 1, 8, 1, 8, 0}}, 1},
      {"RTREMULATE 1 1 8 1 8 0 WAIT 5 6 7 8 9 10", {{1, 1, 8, 1, 8, 0}}, 2},
      // A keyword that begins with a digit is no number.
      {"RTREMULATE 1 1 8 1 8 0 4K_RANGETAKE 10 20 3 5 2", {{1, 1, 8, 1, 8, 0}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DispatchResult result = Dispatch(c.line);
    ASSERT_EQ(result.processors.size(), c.commands);
    // Each command is parsed, not just the first, so a number taken from or left to the command
    // that follows would show up as a failed parse.
    for (const auto& processor : result.processors) EXPECT_TRUE(processor->ParseArguments());
    // The pointer leads into the result, which stays alive until the end of this round. The cast
    // gives null if the first command is of another type, and the assertion below stops before it
    // is used.
    const auto* emulate = dynamic_cast<const CRtrEmulateCmd*>(result.processors[0].get());
    ASSERT_NE(emulate, nullptr);
    EXPECT_EQ(emulate->Levels(), c.levels);
  }
  EXPECT_TRUE(messages.lines.empty()) << ::testing::PrintToString(messages.lines);
}

// Asking for help wins over the rest of the line, in each of its spellings.
TEST_F(DispatchTest, HelpDropsTheCommandsBeforeIt) {
  // The commands stand before the help option in the second line and on both sides of it in the
  // last. None may be left, so reading also has to end at the option.
  for (const char* line : {"/?", "TAKE 1 33 -?", "--help", "VER --HELP TAKE 1 33"}) {
    DispatchResult result = Dispatch(line);
    EXPECT_TRUE(result.usageAsked) << line;
    EXPECT_TRUE(result.processors.empty()) << line;
  }
}

TEST_F(DispatchTest, AScriptReplacesTheTokensAndCommandsBeforeItKeepTheirOwn) {
  std::filesystem::create_directories(dir);
  // Tabs and line ends separate tokens just as spaces do, so a script line is not a unit of its
  // own: a command ends where the next keyword begins.
  const std::string script = WriteScript("two-lines", "TAKE\tSRC01\tDST01\nSTATUS DST01\n");
  // The script takes the place of what is left of the line, so TAKE 1 2 after its name is never
  // read. The three commands are VER from the line and TAKE and STATUS from the script.
  DispatchResult result = Dispatch("VER x --F: " + script + " TAKE 1 2");
  ASSERT_EQ(result.processors.size(), 3u);
  // This command was built from the first token list, which must therefore outlive the switch to
  // the script's list.
  EXPECT_EQ(result.processors[0]->GetArgumentText(), "VER x");
  EXPECT_EQ(result.processors[1]->GetArgumentText(), "TAKE SRC01 DST01");
  // The script's list begins with an empty token where a command line has the program's name, so
  // that in both the first real token is at index 1.
  EXPECT_EQ(result.tokenLists.back(), (TokenList{"", "TAKE", "SRC01", "DST01", "STATUS", "DST01"}));
}

TEST_F(DispatchTest, AMissingScriptIsReportedAndTheRestGoesOn) {
  // The file name is used up along with the option, and reading goes on with VER.
  DispatchResult result = Dispatch("--F: /nonexistent/lxroute-script VER");
  // A script that cannot be opened is reported on the output and does not fail the dispatch.
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.processors.size(), 1u);
  // Error code 2 is ENOENT, no such file or directory.
  EXPECT_NE(out.str().find("Failed to open file /nonexistent/lxroute-script - Error code 2"), std::string::npos)
      << out.str();
}

TEST_F(DispatchTest, AScriptThatNamesItselfEndsTheDispatch) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "self").string();
  // Each reading of the script yields one VER and then opens the same file again, which would go
  // on without end if the number of files were not limited.
  WriteScript("self", "VER --F: " + path + "\n");
  DispatchResult result = Dispatch("--F: " + path);
  // The line fails as a whole, yet the commands gathered so far stay in the result, so a caller
  // must check failed before it runs them.
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(Holds(messages.lines, "Too many script files in one run"));
  // One VER comes from each file read, so their number equals the limit: exactly that many files
  // are opened and the next one is refused.
  EXPECT_EQ(result.processors.size(), static_cast<std::size_t>(kMaxScriptFiles));
}

}  // namespace
}  // namespace lx::cli::testing

// lxroute as a user runs it against the run command's controller on the demo site (root only:
// the controller runs in a network namespace of the test's own): takes, status, locks, names,
// the version, physical takes through the controller, takes straight to the LXEP router
// emulator, a script file, and the tieline commands across the demo's two routers. Each command
// line's output is checked line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunCommandFixture.h"

namespace {

using namespace std::chrono_literals;
using lx::run::testing::ReadWholeFile;

constexpr auto kCommandLimit = 60s;
constexpr const char* kSpareDestination = "DST28";  // on every level; no command line below uses it

// An expected output line: the whole line, or a regular expression the whole line matches.
struct Line {
  Line(const char* text) : text(text) {}  // NOLINT: a table of plain lines reads best so
  Line(std::string text) : text(std::move(text)) {}  // NOLINT
  Line(std::string text, bool pattern) : text(std::move(text)), pattern(pattern) {}
  std::string text;
  bool pattern = false;
};
Line Pattern(std::string expression) { return {std::move(expression), true}; }

const Line kElapsed = Pattern("Elapsed time for all commmands: [0-9]+msec");
const Line kThroughput = Pattern("Throughput: [0-9]+ takes per second\\.");

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether every expected line appears in the output, in this order.
::testing::AssertionResult HasLinesInOrder(const std::string& output, const std::vector<Line>& expected) {
  const std::vector<std::string> lines = SplitLines(output);
  auto at = lines.begin();
  for (const Line& want : expected) {
    const auto matches = [&](const std::string& line) {
      return want.pattern ? std::regex_match(line, std::regex(want.text)) : line == want.text;
    };
    at = std::find_if(at, lines.end(), matches);
    if (at == lines.end()) return ::testing::AssertionFailure() << "no line \"" << want.text << "\" (in order) in:\n" << output;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Finished {
  std::string output;
  int exitCode = -1;
};

struct CommandLineCase {
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<Line> lines;
};

class LxrouteAgainstTheRunningController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override {
    // lxroute in the site's program folder: the master runs it at the end of its start-up.
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun", "lxroute"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));
    ASSERT_NO_FATAL_FAILURE(ExpectTheFirstTakeSucceeds());
  }

  // "Ready." means takes are made: the first one, on a destination of every level and so on both
  // routers, succeeds at once.
  void ExpectTheFirstTakeSucceeds() {
    const Finished run = Lxroute({"TAKE", "SRC01", kSpareDestination});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(HasLinesInOrder(run.output, {"TAKE SUCCEEDED"}));
  }

  std::string OutputFile() { return m_dir + "/lxroute" + std::to_string(++m_runs) + ".out"; }

  std::unique_ptr<lx::ChildProcess> Start(const std::vector<std::string>& arguments, const std::string& outputFile) {
    std::string error;
    auto child = lx::ChildProcess::Start(m_site.ProgramPath("lxroute"), arguments, &error, outputFile);
    EXPECT_TRUE(child) << error;
    return child;
  }

  Finished Lxroute(const std::vector<std::string>& arguments) {
    const std::string file = OutputFile();
    std::unique_ptr<lx::ChildProcess> child = Start(arguments, file);
    if (!child) return {};
    std::optional<int> code = child->WaitFor(kCommandLimit);
    if (!code) code = child->Stop(SIGKILL);
    return {ReadWholeFile(file), *code};
  }

  // A take is answered once its router has it; its crosspoint reads back once the router has
  // switched and saved it, which a busy disk can delay past a script's pause. A case whose lines
  // are not all there is run again (its commands can be repeated) until they are, up to a bound.
  void ExpectRuns(const std::vector<CommandLineCase>& cases) {
    for (const CommandLineCase& c : cases) {
      Finished run = Lxroute(c.arguments);
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (!HasLinesInOrder(run.output, c.lines) && std::chrono::steady_clock::now() < end) run = Lxroute(c.arguments);
      const std::string line = ::testing::PrintToString(c.arguments);
      EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.output;
      EXPECT_TRUE(HasLinesInOrder(run.output, c.lines)) << line;
      EXPECT_FALSE(Holds(run.output, "Not connected to controller")) << line;
    }
  }

  // Waits until the file holds `text`.
  bool WaitForText(const std::string& file, const std::string& text, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Holds(ReadWholeFile(file), text)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  int m_runs = 0;
};

TEST_F(LxrouteAgainstTheRunningController, CommandsOfTheCommandLineAndOfAScriptFile) {
  const std::string script = m_dir + "/takes.txt";
  std::ofstream(script) << "TAKE\tSRC09 DST03\nWAIT 1000\nSTATUS DST03\n";
  const std::string status = "STATUS OF DESTINATION ";
  const std::string heading = "      DST LEVEL      SRC LEVEL         SOURCE";
  ExpectRuns({
      // The routers report a new crosspoint once they have switched: a pause before the status.
      {{"TAKE", "SRC02", "DST01", "WAIT", "1000", "STATUS", "DST01"},
       0,
       {"Executing lxroute.exe ", "TAKE", "SRC02", "DST01", "WAIT", "1000", "STATUS", "DST01", "TAKE SUCCEEDED",
        status + "DST01:", heading, "          VIDEO          VIDEO          SRC02",
        "           AUD1           AUD1          SRC02", "           AUD2           AUD2          SRC02", kElapsed,
        "Total take commands sent: 1", kThroughput}},
      // One level pair; a pair of levels that no tieline joins is refused.
      {{"TAKE", "SRC04", "DST02", "--SL", "AUD1", "--DL", "AUD1", "TAKE", "SRC04", "DST02", "--SL", "AUD2", "--DL",
        "AUD1", "WAIT", "1000", "STATUS", "DST02"},
       1,
       {"TAKE SUCCEEDED", "Error running command: TAKE SRC04 DST02 --SL AUD2 --DL AUD1",
        "\tError executing take : (88} No Tieline Available on level AUD1", status + "DST02:", heading,
        "           AUD1           AUD1          SRC04"}},
      // A lock by another user refuses the take on its level until it is released (the router server
      // applies a release in its turn, a moment later).
      {{"LPR", "34", "1", "5", "L", "TAKE", "SRC06", "DST02", "LPR", "34", "1", "5", "R", "WAIT", "1000", "TAKE", "SRC07", "DST02",
        "WAIT", "1000", "STATUS", "DST02"},
       1,
       {"Error running command: TAKE SRC06 DST02", "\tError executing take : (7} Destination Locked on level VIDEO", "TAKE SUCCEEDED",
        "          VIDEO          VIDEO          SRC07", "Total take commands sent: 1"}},
      {{"--F:", script},
       0,
       {"Executing lxroute.exe ", "--F:", script, "TAKE SUCCEEDED", status + "DST03:",
        "          VIDEO          VIDEO          SRC09"}},
      {{"SHOW", "--S"}, 0, {"ALL LX4000 SOURCES:", "      ID    Mnemonic", "       1       SRC01", "      32       BLACK"}},
      {{"SHOW", "--D"}, 0, {"ALL LX4000 DESTINATIONS:", "      ID    Mnemonic", "      33       DST01"}},
      // Each category's members with their descriptors in it, then the categories.
      {{"SHOW", "--X"},
       0,
       {"ALL LX4000 SOURCE CATEGORIES:", "Category 1 contains: ", "\t1\t1", "\t8\t8", "Category 2 contains: ", "\t9\t1",
        "      ID    Mnemonic", "       1         CAM", "       2         VTR"}},
      {{"SHOW", "--T"}, 0, {"All LX4000 ALIASES FOR ALIAS 8", "      ID    Mnemonic", "       1VIDEO-AUD1 1", "       2VIDEO-AUD1 2"}},
      {{"VER"},
       0,
       {Pattern("LX4000 Command Line Interpreter Version \\[[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\]"),
        "LX4000 Controller Installation Version []"}},
      // Physical takes on the video level (the virtual router): output 7 is DST07's video.
      {{"PTAKE", "5", "1", "7", "PTAKE", "6", "1", "8", "--SM", "--B", "WAIT", "1000", "STATUS", "DST07", "PSTATUS", "1"},
       0,
       {"TAKE SUCCEEDED", "TAKE SUCCEEDED", status + "DST07:", "          VIDEO          VIDEO          SRC05",
        "CROSSPOINT STATUS FOR LEVEL ID 1", Pattern("1-8 {9}( -?[0-9]+ *){6} 5 {7} 6 {7}")}},
      // Straight to the LXEP router: its first level has 34 inputs.
      {{"--RIP:", "127.0.0.1", "RTAKE", "5", "1", "7", "RTAKE", "40", "1", "7"},
       1,
       {"TAKE SUCCEEDED", "Error running command: RTAKE 40 1 7", Pattern("\tError executing take : \\{ 1 : 40 : 7 \\} : .+"),
        "Total take commands sent: 1"}},
  });
  EXPECT_TRUE(WaitForText(m_site.LogPath("LxRouterEmulator.log"), "Take"));

  // The master ran lxroute at the end of its start-up; without a defaults file it said nothing.
  const std::string runOutput = ReadWholeFile(Output(1));
  EXPECT_FALSE(Holds(runOutput, "Executing lxroute.exe")) << runOutput;
  EXPECT_FALSE(Holds(runOutput, "Command line interpreter usage")) << runOutput;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

TEST_F(LxrouteAgainstTheRunningController, TielineCommandsAcrossTheTwoRouters) {
  const Line reservation =
      Pattern("Reservation [0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12} for user [0-9]+ from 127\\.0\\.0\\.1");
  // A source's video reaches a destination's first audio level over the first tieline.
  ExpectRuns({
      {{"TAKE", "SRC03", "DST05", "--SL", "VIDEO", "--DL", "AUD1", "WAIT", "1000", "STATUS", "DST05", "STATUSTL"},
       0,
       {"TAKE SUCCEEDED", "STATUS OF DESTINATION DST05:", "           AUD1          VIDEO          SRC03", reservation,
        "\tTL: 1 PATH: 101 SRC: 3 LVL: 1 DST: 5 LVL: 2", " \tUPSTREAM: 33 DOWNSTREAM: 33"}},
      {{"FREETL", "1"}, 0, {kElapsed}},
  });

  // Once the destination takes its audio from its own router, the tieline feeds nothing: the
  // change is announced, and the tieline's upstream output gets the video level's safe input.
  const std::string file = OutputFile();
  std::unique_ptr<lx::ChildProcess> watching =
      Start({"FREESRC", "1", "32", "STATUSTL", "--M", "TAKE", "SRC04", "DST05", "--SL", "AUD1", "--DL", "AUD1"}, file);
  ASSERT_TRUE(watching);
  EXPECT_TRUE(WaitForText(file, "Freeing Tieline ID 1 Phys Level ID 1 output port 33 with input 32\n")) << ReadWholeFile(file);
  EXPECT_TRUE(WaitForText(file, "Destination Removed: change #1\n")) << ReadWholeFile(file);
  watching->Signal(SIGINT);
  const std::optional<int> code = watching->WaitFor(kCommandLimit);
  EXPECT_EQ(code, std::optional<int>(0)) << ReadWholeFile(file);
  EXPECT_TRUE(HasLinesInOrder(ReadWholeFile(file), {"Executing lxroute.exe ", reservation, "TAKE SUCCEEDED",
                                                     "Caught shutdown signal, closing down.", kElapsed}));

  // The free source was accepted and queued: the router shows it once it has made it.
  const std::vector<Line> freed = {"CROSSPOINT STATUS FOR LEVEL ID 1", Pattern("33-40 {8}32 .*")};
  Finished status;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;;) {
    status = Lxroute({"PSTATUS", "1"});
    if (HasLinesInOrder(status.output, freed) || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_TRUE(HasLinesInOrder(status.output, freed));
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace

// The run of the driver with its services faked: exit codes, the connection check, and the
// wait while a command keeps working, with its controller check and restart.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <fstream>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/CommandTable.h"
#include "LX4000CommandLineInterpreter/Driver.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

class DriverTest : public CommandFixture {
 protected:
  int RunLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "lxroute");
    return RunCommandLine(arguments, *commandLine, services);
  }

  std::atomic<bool> active{true};
  std::vector<std::vector<std::string>> restarts;
  int restores = 0;
  DriverServices services = [this] {
    DriverServices s;
    s.controllerIsActive = [this](const std::string& address) { return active && address == "127.0.0.1"; };
    s.restart = [this](const std::vector<std::string>& arguments) {
      restarts.push_back(arguments);
      return 0;
    };
    s.restoreSystemAddress = [this] { ++restores; };
    s.dispatch.setSystemAddress = [](const std::string&) { return true; };
    s.checkPeriod = 100ms;
    s.restartPause = 10ms;
    return s;
  }();
};

TEST_F(DriverTest, ExitCodesTellWhetherEveryCommandSucceeded) {
  // The router refuses every take of source 9.
  Serve(QueuingController([](Word32 src, Word32) { return src == 9 ? 12u : 0u; }));
  EXPECT_EQ(RunLine({"TAKE", "1", "33", "VER"}), kExitSuccess);
  EXPECT_EQ(RunLine({"TAKE", "9", "33", "TAKE", "1", "33"}), kExitCommandFailed);
  EXPECT_EQ(RunLine({"TAKE", "1", "33", "TAKE", "1"}), kExitBadArguments);
  EXPECT_EQ(RunLine({"/?"}), kExitUsage);
  EXPECT_EQ(server.Received(kDeviceSimpleTake).size(), 3u);  // none of the refused line
  EXPECT_NE(out.str().find("Error parsing command line: TAKE 1\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Total take commands sent: 1\nThroughput: "), std::string::npos);
}

// Arguments each command of the table takes (its own options aside); a command added to the
// table without a line here fails the test below.
const std::map<std::string, std::vector<std::string>> kGoodArguments = {
    {"TAKE", {"SRC01", "DST01"}},       {"STATUS", {"DST01"}},
    {"LPR", {"33", "1", "5", "L"}},     {"VER", {}},
    {"SHOW", {"--S"}},                  {"PTAKE", {"3", "1", "5"}},
    {"RTAKE", {"5", "1", "7"}},         {"RANGETAKE", {"1", "1", "2", "4"}},
    {"4K_RANGETAKE", {"6", "15", "1", "2"}}, {"PSTATUS", {"2"}},
    {"FOLLOW", {"DST01", "34"}},        {"FANOUT_TIE", {"3", "1", "10", "2", "10", "3", "10"}},
    {"WAIT", {"10"}},                   {"SPIT", {"1"}},
    {"FREETL", {"7"}},                  {"STATUSTL", {}},
    {"FREESRC", {"1", "7"}},            {"TQZIMP", {"127.0.0.1", "600", "2", "30"}},
    {"RTRTEST", {"0"}},                 {"RTREMULATE", {"1", "1", "8", "1", "8", "0"}},
    {"NOTIFYTEST", {}},                 {"LX4KVTLXPTCMP", {"600", "30"}},
    {"STATUSX", {"1", "1", "8", "1", "1", "1"}}, {"ENFORCE", {"3", "1"}},
    {"REVROUTE", {"2", "5"}},
};

// An option a command does not take, before its arguments, among them or after them, refuses the
// whole line, naming the option: no command runs and nothing reaches the controller. Before the
// command, it is the program's to refuse.
TEST_F(DriverTest, EveryCommandRefusesAnOptionItDoesNotTakeAndNothingIsSent) {
  for (const CommandEntry& entry : CommandTable()) {
    const auto good = kGoodArguments.find(entry.keyword);
    ASSERT_NE(good, kGoodArguments.end()) << entry.keyword << " has no arguments in this test";
    std::vector<std::string> line{entry.keyword};
    line.insert(line.end(), good->second.begin(), good->second.end());
    TokenList tokens{"lxroute"};
    tokens.insert(tokens.end(), line.begin(), line.end());
    ParseMessages messages;
    ASSERT_FALSE(DispatchCommandLine(tokens, *commandLine, messages, services.dispatch).failed)
        << ::testing::PrintToString(messages.lines);

    std::set<std::size_t> places{1, line.size()};
    if (line.size() > 2) places.insert(2);
    for (const std::size_t at : places) {
      std::vector<std::string> mistyped = line;
      mistyped.insert(mistyped.begin() + static_cast<std::ptrdiff_t>(at), "--XX");
      NewCommandLine();
      EXPECT_EQ(RunLine(mistyped), kExitBadArguments) << ::testing::PrintToString(mistyped);
      EXPECT_NE(out.str().find(std::string(entry.keyword) + ": unknown option --XX."), std::string::npos) << out.str();
      EXPECT_NE(out.str().find("Error parsing command line: " + std::string(entry.keyword)), std::string::npos);
      EXPECT_EQ(out.str().find("Elapsed time for all commmands"), std::string::npos) << "the line ran";
    }
    std::vector<std::string> before = line;
    before.insert(before.begin(), "--XX");
    NewCommandLine();
    EXPECT_EQ(RunLine(before), kExitUsage);
    EXPECT_NE(out.str().find("lxroute: unknown option --XX\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Elapsed time for all commmands"), std::string::npos) << "the line ran";
  }
  // Not even the registration every client sends first when it connects.
  EXPECT_TRUE(server.Received().empty());
  EXPECT_TRUE(restarts.empty());
}

TEST_F(DriverTest, NothingRunsWithoutTheActiveController) {
  active = false;
  EXPECT_EQ(RunLine({"WAIT", "1", "STATUS", "33"}), kExitCommandFailed);
  EXPECT_NE(out.str().find("Not connected to controller, setting abort flag.\n"), std::string::npos);
  EXPECT_TRUE(server.Received(kDeviceSimpleStatus).empty());
  EXPECT_TRUE(restarts.empty());  // every command is complete: the run just ends
}

// An account that may not read the catalogs (not in the operators' group) is told so in one line
// naming the file, whatever command needs the system: no usage text, no parse errors, nothing
// sent to the controller, and the catalogs are looked at once.
TEST_F(DriverTest, CatalogsThisAccountMayNotReadEndTheRunWithOneLine) {
  const std::string problem = "Cannot read the catalog /x/db/control.db: Permission denied (join ArdoOperators)";
  for (const char* line : {"TAKE SRC05 DST10", "TAKE 5 10", "STATUS 10", "STATUS DST10 TAKE 5 10"}) {
    int checks = 0;
    out.str("");
    const std::uint16_t port = server.Port();
    commandLine = std::make_unique<CLX4000CommandLine>(
        out, [port] { return std::make_unique<CEECPProtocolClient>(0x7F000001u, port); },
        [] { return ComPtr<ILxLocalDB6Itf>(MakeComObject<CLxLocalDB>()); },
        [&] {
          ++checks;
          return problem;
        });
    std::vector<std::string> words{"lxroute"};
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    EXPECT_EQ(RunCommandLine(words, *commandLine, services), kExitCommandFailed) << line;
    const std::string shown = out.str();
    EXPECT_EQ(checks, 1) << line;
    const std::size_t at = shown.find("lxroute: " + problem + "\n");
    EXPECT_NE(at, std::string::npos) << shown;
    // Only the run's echo of its tokens comes before it, and nothing after it.
    EXPECT_EQ(shown.substr(at), "lxroute: " + problem + "\n") << shown;
    EXPECT_EQ(shown.find("usage"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
  }
  EXPECT_TRUE(server.Received().empty());
}

TEST_F(DriverTest, AWorkingCommandKeepsTheRunGoingUntilTheControllerIsLost) {
  std::thread loser([this] {
    std::this_thread::sleep_for(300ms);
    active = false;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunLine({"TQZIMP", "127.0.0.1", "600", "2", "100"}), kExitSuccess);
  loser.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_NE(out.str().find("Not connected to active controller, preparing to restart.\n"), std::string::npos);
  EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{"TQZIMP", "127.0.0.1", "600", "2", "100"}}));
  EXPECT_EQ(restores, 1);
}

TEST_F(DriverTest, AStopRequestEndsTheWaitWithoutARestart) {
  std::thread stopper([this] {
    std::this_thread::sleep_for(200ms);
    commandLine->RequestShutdown();
  });
  EXPECT_EQ(RunLine({"TQZIMP", "127.0.0.1", "600", "2", "100"}), kExitSuccess);
  stopper.join();
  EXPECT_TRUE(restarts.empty());
  EXPECT_NE(out.str().find("Elapsed time for all commmands: "), std::string::npos);
}

// SPIT's takes are refused while it keeps working: the refusals are shown as they happen and
// the run fails.
TEST_F(DriverTest, ErrorsOfAWorkingCommandAreShownAndFailTheRun) {
  Serve({{kGetPhysLevelDims, [](FakeEECPServer& s, const CEECPBuffer& req) {
            s.Reply(req, GetPhysLevelDimsReply{{}, {{3, 0, 1, 8, 1, 8}}});
          }},
         {kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
            s.Reply(req, RtrTakeReply{{}, std::vector<Word32>(Decode<RtrTakeRequest>(req).items.size(), 12u)});
          }}});
  EXPECT_EQ(RunLine({"SPIT", "1", "1"}), kExitCommandFailed);
  EXPECT_NE(out.str().find("Error while commands kept working:\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\tError executing take : (" + std::to_string(sLxDstLocked) + "} "), std::string::npos);
  EXPECT_TRUE(commandLine->Errors().empty());
}

// FOLLOW, FREESRC and FANOUT_TIE keep working once started; one whose run step failed (here: its
// notifications refused) has nothing to work on, and the run ends instead of idling until a stop.
TEST_F(DriverTest, ACommandWhoseRunStepFailedIsNotWaitedFor) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, stopNeeded = false;
  std::thread guard([&] {
    std::unique_lock held(lock);
    if (!ended.wait_for(held, 20s, [&] { return done; })) {
      stopNeeded = true;
      commandLine->RequestShutdown();
    }
  });
  EXPECT_EQ(RunLine({"FOLLOW", "33", "34"}), kExitCommandFailed);
  {
    std::lock_guard held(lock);
    done = true;
  }
  ended.notify_all();
  guard.join();
  EXPECT_FALSE(stopNeeded) << "the run waited for a command that had failed";
  EXPECT_NE(out.str().find("Error running command: FOLLOW 33 34\n"), std::string::npos) << out.str();
}

TEST_F(DriverTest, TheErrorListKeepsAThousandAndCountsTheRest) {
  for (std::size_t i = 0; i < CLX4000CommandLine::kMaxErrors + 5; ++i) commandLine->AddError("e" + std::to_string(i));
  EXPECT_EQ(commandLine->Errors().size(), CLX4000CommandLine::kMaxErrors);
  const std::vector<std::string> taken = commandLine->TakeErrors();
  ASSERT_EQ(taken.size(), CLX4000CommandLine::kMaxErrors + 1);
  EXPECT_EQ(taken.back(), "... and 5 more errors.");
  EXPECT_TRUE(commandLine->TakeErrors().empty());
}

TEST_F(DriverTest, WithoutArgumentsTheDefaultsFileRunsAndWithoutOneNothingHappens) {
  Serve(QueuingController(MadeEverywhere));
  const std::filesystem::path defaults = DefaultsFilePath();
  ASSERT_FALSE(std::filesystem::exists(defaults));
  EXPECT_EQ(RunLine({}), kExitSuccess);
  EXPECT_EQ(out.str(), "");

  std::filesystem::create_directories(defaults.parent_path());
  std::ofstream(defaults) << "TAKE 1 33\n";
  EXPECT_EQ(RunLine({}), kExitSuccess);
  EXPECT_NE(out.str().find("Executing lxroute.exe \n--F:\n" + defaults.string() + "\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("TAKE SUCCEEDED\n"), std::string::npos);
  EXPECT_EQ(server.Received(kDeviceSimpleTake).size(), 1u);
}

}  // namespace
}  // namespace lx::cli::testing

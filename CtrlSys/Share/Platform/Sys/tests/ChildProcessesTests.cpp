/*
 * Runs small real programs such as echo, sh, ls and sleep, and checks what they are given, what
 * they inherit and how their end is told. Short ones go through RunProgramForOutput, which answers
 * output and exit together. Long ones are started with StartChildProgram, ended by a signal and
 * collected through AwaitEnd. Ended children are a state the whole process shares, and one test
 * expects none to be left, so a test that starts a child also collects it.
 */
#include "Platform/Sys/ChildProcesses.h"
#include "Platform/Sys/Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace lx {
namespace {

using namespace std::chrono_literals;

// Waits until the child has ended and answers how (collected by CollectEndedChildren).
std::optional<ChildExit> AwaitEnd(std::int32_t pid) {
  // 500 tries with 10 ms between them give the child about five seconds. The end of any other
  // child met on the way is dropped, so a second child that ends meanwhile could not be awaited
  // afterwards.
  for (int i = 0; i < 500; ++i) {
    for (const ChildExit& exit : CollectEndedChildren()) {
      if (exit.pid == pid) return exit;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(ChildProcesses, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  const struct {
    // The first argument is argv[0], which echo does not print: {"echo"} alone gives just the
    // newline.
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"echo", "a; touch /tmp/never", "$(id)", "`id`", "*"}, "a; touch /tmp/never $(id) `id` *\n"},
      {{"echo", "two  spaces", "|", ">out"}, "two  spaces | >out\n"},
      {{"echo"}, "\n"},
  };
  for (const auto& c : cases) {
    const auto result = RunProgramForOutput("/bin/echo", c.arguments);
    ASSERT_TRUE(result) << c.output;
    EXPECT_EQ(result->output, c.output);
    EXPECT_EQ(result->exit.Describe(), "status 0");
  }
}

TEST(ChildProcesses, ExitStatusSignalAndStandardInputAreTheChilds) {
  const auto failed = RunProgramForOutput("/bin/sh", {"sh", "-c", "exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->exit.Describe(), "status 3");
  const auto killed = RunProgramForOutput("/bin/sh", {"sh", "-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_TRUE(killed->exit.bySignal);
  EXPECT_EQ(killed->exit.Describe(), "signal 9");
  // Standard input is /dev/null: cat ends at once with nothing.
  const auto cat = RunProgramForOutput("/bin/cat", {"cat"});
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->output, "");
  // A descriptor of this process, even one without close-on-exec, is not the child's.
  const int kept = ::open("/dev/null", O_RDONLY);
  // Were this descriptor, say 3, passed on, ls would open the folder as 4 and list five numbers
  // instead of four.
  ASSERT_GT(kept, 2);
  const auto fds = RunProgramForOutput("/bin/ls", {"ls", "/proc/self/fd"});
  ::close(kept);
  ASSERT_TRUE(fds);
  EXPECT_EQ(fds->output, "0\n1\n2\n3\n") << "the standard three and ls's own listing of the folder";
}

TEST(ChildProcesses, MissingOrUnrunnableProgramIsReportedNotStarted) {
  const std::string text = (std::filesystem::temp_directory_path() / ("lxchild." + std::to_string(::getpid()))).string();
  std::ofstream(text) << "#!/bin/sh\necho never\n";  // without execute rights
  std::filesystem::permissions(text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Three ways to be unrunnable: no such file, a file without the execute right, and a folder,
  // whose execute bits only mean that it may be searched.
  for (const std::string program : {std::string("/nonexistent/program"), text, std::string("/tmp")}) {
    std::string error;
    EXPECT_FALSE(StartChildProgram(program, {program}, &error)) << program;
    EXPECT_FALSE(error.empty()) << program;
    EXPECT_FALSE(RunProgramForOutput(program, {program})) << program;
    EXPECT_FALSE(IsRunnableFile(program)) << program;
  }
  std::filesystem::remove(text);
  EXPECT_TRUE(IsRunnableFile("/bin/sleep"));
  EXPECT_TRUE(CollectEndedChildren().empty()) << "a program that could not be run leaves no child behind";
}

TEST(ChildProcesses, ChildRunsInItsOwnGroupWithDefaultSignalsAndEndsOnRequest) {
  // The parent ignores SIGTERM; the child must not inherit that.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &previous);
  // SIGTERM is ignored only around the start. An ignored signal stays ignored across exec, so a
  // child that kept it would sleep its 30 seconds and AwaitEnd would give up first.
  const auto pid = StartChildProgram("/bin/sleep", {"sleep", "30"});
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(pid);
  EXPECT_EQ(::getpgid(*pid), *pid);
  EXPECT_TRUE(AskProcessToEnd(*pid));
  const auto exit = AwaitEnd(*pid);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->Describe(), "signal " + std::to_string(SIGTERM));
}

TEST(ChildProcesses, AwaitingAnEndWaitsForTheProcessNotForItsReaping) {
  const auto pid = StartChildProgram("/bin/sleep", {"sleep", "30"});
  ASSERT_TRUE(pid);
  EXPECT_FALSE(AwaitProcessEnd(*pid, 100)) << "still running";
  ASSERT_TRUE(KillProcessById(*pid));
  // The killed child is still a zombie and holds its pid, so a check that merely asks whether the
  // pid exists would wait the full 5000 ms and fail.
  EXPECT_TRUE(AwaitProcessEnd(*pid, 5000)) << "ended, not yet reaped";
  ASSERT_TRUE(AwaitEnd(*pid));
}

TEST(ChildProcesses, CurrentProgramIsThisTest) {
  const std::string self = CurrentProgramPath();
  EXPECT_TRUE(self.ends_with("/LxPlatformSysTests")) << self;
  EXPECT_TRUE(IsRunnableFile(self));
}

}  // namespace
}  // namespace lx

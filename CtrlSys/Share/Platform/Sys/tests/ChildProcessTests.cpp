#include "Platform/Registry/Registry.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/Console.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/Signals.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace lx {
namespace {

using namespace std::chrono_literals;

// Waits until the child has ended and answers how (collected by CollectEndedChildren).
std::optional<ChildExit> AwaitEnd(std::int32_t pid) {
  if (!AwaitProcessEnd(pid, 5000)) return std::nullopt;
  for (const ChildExit& exit : CollectEndedChildren()) {
    if (exit.pid == pid) return exit;
  }
  return std::nullopt;
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  const struct {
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

TEST(ChildProcess, ExitStatusSignalAndStandardInputAreTheChilds) {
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
  ASSERT_GT(kept, 2);
  const auto fds = RunProgramForOutput("/bin/ls", {"ls", "/proc/self/fd"});
  ::close(kept);
  ASSERT_TRUE(fds);
  EXPECT_EQ(fds->output, "0\n1\n2\n3\n") << "the standard three and ls's own listing of the folder";
}

TEST(ChildProcess, MissingOrUnrunnableProgramIsReportedNotStarted) {
  const std::string text = (std::filesystem::temp_directory_path() / ("lxchild." + std::to_string(::getpid()))).string();
  std::ofstream(text) << "#!/bin/sh\necho never\n";  // without execute rights
  std::filesystem::permissions(text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const std::string& program : {std::string("/nonexistent/program"), text, std::string("/tmp")}) {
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

TEST(ChildProcess, ChildRunsInItsOwnGroupWithDefaultSignalsAndEndsOnRequest) {
  // The parent ignores SIGTERM; the child must not inherit that.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &previous);
  const auto pid = StartChildProgram("/bin/sleep", {"sleep", "30"});
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(pid);
  EXPECT_EQ(::getpgid(*pid), *pid);
  EXPECT_TRUE(AskProcessToEnd(*pid));
  const auto exit = AwaitEnd(*pid);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->Describe(), "signal " + std::to_string(SIGTERM));
}

TEST(ChildProcess, AwaitingAnEndWaitsForTheProcessNotForItsReaping) {
  const auto pid = StartChildProgram("/bin/sleep", {"sleep", "30"});
  ASSERT_TRUE(pid);
  EXPECT_FALSE(AwaitProcessEnd(*pid, 100)) << "still running";
  ASSERT_TRUE(KillProcessById(*pid));
  EXPECT_TRUE(AwaitProcessEnd(*pid, 5000)) << "ended, not yet reaped";
  ASSERT_TRUE(AwaitEnd(*pid));
}

// A process is this install's by the install root it was started with, not by its program; none
// is the default install root (a unit names it, the system bus starts its servers without it).
TEST(ChildProcess, ProcessesOfThisInstallShareItsInstallRoot) {
  struct Case {
    std::vector<std::string> rootOfChild;  // env's words before the program
    const char* ours;                      // nullptr: none
    bool expected;
  };
  const std::string namedDefault = "LX_INSTALL_ROOT=" + DefaultInstallRoot();
  const std::string defaultRoot = DefaultInstallRoot() + "/";
  const Case cases[] = {
      {{"LX_INSTALL_ROOT=/site/a"}, "/site/a", true}, {{"LX_INSTALL_ROOT=/site/a"}, "/site/b", false},
      {{"LX_INSTALL_ROOT=/site/a"}, nullptr, false},  {{"-u", "LX_INSTALL_ROOT"}, nullptr, true},
      {{"-u", "LX_INSTALL_ROOT"}, "/site/a", false},  {{"-u", "LX_INSTALL_ROOT"}, defaultRoot.c_str(), true},
      {{namedDefault}, nullptr, true},                {{"LX_INSTALL_ROOT="}, "/site/a", false},
  };
  const char* before = std::getenv("LX_INSTALL_ROOT");
  const std::string saved = before != nullptr ? before : "";
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"env"};
    arguments.insert(arguments.end(), c.rootOfChild.begin(), c.rootOfChild.end());
    arguments.insert(arguments.end(), {"/bin/sleep", "30"});
    const auto pid = StartChildProgram("/usr/bin/env", arguments);
    ASSERT_TRUE(pid);
    // Once env has run the sleep, its environment is the one under test. The kernel names the new
    // program a moment before it lays out the program's environment, so wait for that too.
    const auto environmentOf = [&] {
      std::ifstream in("/proc/" + std::to_string(*pid) + "/environ");
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int i = 0; i < 500 && !(ProcessProgramPath(*pid).value_or("").ends_with("sleep") && !environmentOf().empty()); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    if (c.ours != nullptr) ::setenv("LX_INSTALL_ROOT", c.ours, 1);
    else ::unsetenv("LX_INSTALL_ROOT");
    EXPECT_EQ(ProcessOfThisInstall(*pid), c.expected) << arguments[1] << " with ours " << (c.ours ? c.ours : "none");
    ASSERT_TRUE(KillProcessById(*pid));
    ASSERT_TRUE(AwaitEnd(*pid));
  }
  if (before != nullptr) ::setenv("LX_INSTALL_ROOT", saved.c_str(), 1);
  else ::unsetenv("LX_INSTALL_ROOT");
  EXPECT_FALSE(ProcessOfThisInstall(0));
}

// The kernel shows a process's program file and start environment to a reader of its account only
// when the reader holds every capability the process holds (which is why the host agent holds
// those of the programs it looks after). A reader without them is refused, and takes the process
// for none of its install's, never for one.
TEST(ChildProcess, ProcessesHoldingCapabilitiesTheReaderLacksAreNotTakenForOurs) {
  if (::geteuid() != 0 || !IsRunnableFile("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  constexpr uid_t kAccount = 65534;
  const auto pid = StartChildProgram(
      "/usr/bin/env", {"env", "LX_INSTALL_ROOT=/site/capable", "/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                       "--clear-groups", "--inh-caps=-all,+net_admin", "--ambient-caps=-all,+net_admin", "--",
                       "/bin/sleep", "30"});
  ASSERT_TRUE(pid);
  for (int i = 0; i < 500 && !ProcessProgramPath(*pid).value_or("").ends_with("sleep"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(ProcessProgramPath(*pid).value_or("").ends_with("sleep")) << "root sees it";

  // What a reader of the same account holding `capabilities` (bits) sees: 1 its program, 2 ours.
  const auto seenBy = [&](std::uint64_t capabilities) {
    const pid_t reader = ::fork();
    if (reader == 0) {
      ::setenv("LX_INSTALL_ROOT", "/site/capable", 1);
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      data[0].effective = data[0].permitted = static_cast<std::uint32_t>(capabilities);
      data[1].effective = data[1].permitted = static_cast<std::uint32_t>(capabilities >> 32);
      if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(kAccount, kAccount, kAccount) != 0 || ::setresuid(kAccount, kAccount, kAccount) != 0 ||
          ::syscall(SYS_capset, &header, data) != 0) {
        ::_exit(100);
      }
      ::_exit((ProcessProgramPath(*pid) ? 1 : 0) | (ProcessOfThisInstall(*pid) ? 2 : 0));
    }
    int status = 0;
    return reader > 0 && ::waitpid(reader, &status, 0) == reader && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const struct {
    std::uint64_t capabilities;
    int seen;
  } cases[] = {
      {1ULL << CAP_NET_ADMIN, 3},
      {(1ULL << CAP_NET_ADMIN) | (1ULL << CAP_KILL), 3},
      {0, 0},
      {1ULL << CAP_KILL, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(seenBy(c.capabilities), c.seen) << "reader's capabilities " << c.capabilities;
  ASSERT_TRUE(KillProcessById(*pid));
  ASSERT_TRUE(AwaitEnd(*pid));
}

TEST(ChildProcess, CurrentProgramIsThisTest) {
  const std::string self = CurrentProgramPath();
  EXPECT_TRUE(self.ends_with("/LxPlatformSysTests")) << self;
  EXPECT_TRUE(IsRunnableFile(self));
}

// A program runs by its full path with its arguments as words: no search path, no shell.
TEST(ChildProcess, RunsProgramsByFullPathOnlyAndAnswersTheirExitCode) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<int> exitCode;
  };
  const Case cases[] = {
      {"/bin/true", {}, 0},
      {"/bin/sh", {"-c", "exit 3"}, 3},
      {"/bin/sh", {"-c", "kill -TERM $$"}, 128 + SIGTERM},
      {"/bin/echo", {"; exit 5"}, 0},  // an argument is a word, never a command
      {"true", {}, std::nullopt},      // not looked up in the search path
      {"/nonexistent/program", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgramAndWait(c.program, c.arguments), c.exitCode) << c.program;
  }
}


// Reads the whole file.
std::string Contents(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A child started to run beside this process shares none of its descriptors, ignored signals or
// blocked ones, and writes both of its streams into its output file.
TEST(ChildProcess, StartedChildGetsOnlyItsOutputFileAndDefaultSignals) {
  const std::string log = (std::filesystem::temp_directory_path() / ("lxchild.log." + std::to_string(::getpid()))).string();
  std::filesystem::remove(log);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &previous);
  SignalSet blocked{SIGUSR1};
  blocked.Block();
  const int kept = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GT(kept, 2);
  std::string error;
  const auto listing = ChildProcess::Start("/bin/ls", {"/proc/self/fd"}, &error, log);
  ASSERT_TRUE(listing) << error;
  EXPECT_EQ(listing->WaitFor(5s), 0);
  const auto signals = ChildProcess::Start(
      "/bin/sh", {"-c", "echo to-error >&2; exec grep -E '^Sig(Blk|Ign)' /proc/self/status"}, &error, log);
  ASSERT_TRUE(signals) << error;
  EXPECT_EQ(::getpgid(signals->Pid()), signals->Pid()) << "a process group of its own";
  EXPECT_EQ(signals->WaitFor(5s), 0);
  ::close(kept);
  blocked.Unblock();
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(Contents(log), "0\n1\n2\n3\nto-error\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  std::filesystem::remove(log);
}

TEST(ChildProcess, StopEndsAChildWithItsSignalOrKillsItAfterTheGraceTime) {
  std::string error;
  const auto polite = ChildProcess::Start("/bin/sleep", {"30"}, &error);
  ASSERT_TRUE(polite) << error;
  EXPECT_FALSE(polite->WaitFor(0ms)) << "still running";
  EXPECT_EQ(polite->Stop(SIGTERM), 128 + SIGTERM);
  // SIGCONT does not end a program: it is killed once the grace time has passed.
  const auto stubborn = ChildProcess::Start("/bin/sleep", {"30"}, &error);
  ASSERT_TRUE(stubborn) << error;
  EXPECT_EQ(stubborn->Stop(SIGCONT, 300ms), 128 + SIGKILL);
}

// How often the calling thread has given up the processor by itself (slept or waited).
long VoluntarySwitchesOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// The wait sleeps until the child ends or the time is up, instead of waking now and then to
// look; a child reaped behind its back is reported as no longer its own.
TEST(ChildProcess, WaitForSleepsUntilTheChildEndsOrTheTimeIsUp) {
  std::string error;
  const auto child = ChildProcess::Start("/bin/sleep", {"30"}, &error);
  ASSERT_TRUE(child) << error;
  const long before = VoluntarySwitchesOfThisThread();
  ASSERT_GE(before, 0);
  EXPECT_FALSE(child->WaitFor(1s));
  EXPECT_LT(VoluntarySwitchesOfThisThread() - before, 10) << "woke up while the child ran";

  std::thread ender([pid = child->Pid()] {
    std::this_thread::sleep_for(100ms);
    ::kill(pid, SIGUSR1);
  });
  EXPECT_EQ(child->WaitFor(10s), 128 + SIGUSR1);
  ender.join();
  EXPECT_EQ(child->WaitFor(0ms), 128 + SIGUSR1) << "kept once collected";

  const auto reapedElsewhere = ChildProcess::Start("/bin/true", {}, &error);
  ASSERT_TRUE(reapedElsewhere) << error;
  ASSERT_TRUE(AwaitEnd(reapedElsewhere->Pid()));
  EXPECT_EQ(reapedElsewhere->WaitFor(5s), -1);
}

TEST(ChildProcess, ProgramThatCannotStartIsNamedInTheError) {
  for (const std::string& program : {std::string("sleep"), std::string("/nonexistent/program")}) {
    std::string error;
    EXPECT_FALSE(ChildProcess::Start(program, {"30"}, &error)) << program;
    EXPECT_EQ(error, program + ": " + std::strerror(ENOENT));
  }
}

// A child started beside a thread ends with that thread.
TEST(ChildProcess, ChildEndsWithTheThreadThatStartedIt) {
  std::unique_ptr<ChildProcess> child;
  std::thread starter([&] { child = ChildProcess::Start("/bin/sleep", {"30"}, nullptr); });
  starter.join();
  ASSERT_TRUE(child);
  EXPECT_EQ(child->WaitFor(5s), 128 + SIGTERM);
}

// Stop signals become requests: a program waits for them, or a console program's watcher
// thread is called with each, SIGHUP among them.
TEST(TerminationSignals, StopSignalsAreTakenAsRequests) {
  TerminationSignals::Block();
  ::raise(SIGTERM);
  EXPECT_EQ(TerminationSignals::Wait(5s), SIGTERM);
  EXPECT_EQ(TerminationSignals::Wait(10ms), 0) << "each signal is taken once";
  SignalSet{SIGINT, SIGTERM}.Unblock();

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int> taken;
  {
    ConsoleSignalWatcher watcher([&](int signal) {
      std::lock_guard lock(mutex);
      taken.push_back(signal);
      arrived.notify_all();
    });
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
      ::kill(::getpid(), signal);
      std::unique_lock lock(mutex);
      ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return !taken.empty() && taken.back() == signal; })) << signal;
    }
  }
  EXPECT_EQ(taken, (std::vector<int>{SIGHUP, SIGINT, SIGTERM}));
}

}  // namespace
}  // namespace lx

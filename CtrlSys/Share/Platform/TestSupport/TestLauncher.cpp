// LxTestLauncher <test program> [arguments...]
//
// Runs one test the way every CTest test of the tree runs (lx_add_test makes this program the
// launcher of its cases) and fails it for faults that the test program's own checks never see,
// because they happen in the processes the test starts: the servers its private bus activates,
// the fakes and programs it spawns.
//
// - Every sanitizer of every process of the test writes its reports into a folder of this run
//   (log_path in the sanitizer options; the bus daemon passes the environment on to the servers
//   it activates). A report there fails the test, and is printed.
// - The launcher is the subreaper of the test: a process whose parent ended before it is
//   reaped here (every server the bus activated: the daemon's helper that started it leaves
//   once the server has its name), and it fails the test when it exits non-zero or dies of a
//   signal other than the ones that end processes on purpose (SIGTERM, SIGKILL).
// - Unless the test was given them, it gets a user-local root (LX_USERLOCAL_ROOT) and a
//   temporary folder for the test program's files (TEST_TMPDIR, gtest's TempDir()) of its own,
//   each a folder removed at the end: no test reads the logs, saved states and files another
//   left behind or writes at the same time, and none is left in the shared temporary folder.
// - The test ends when its last process has: one still running kGraceSeconds after the test
//   program ended is killed, and fails the test.
//
// The exit status is the test program's when that failed (128 + signal when it died of one),
// else 1 when any of the above was found, else 0.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kGraceSeconds = std::chrono::seconds(10);
constexpr const char* kSanitizerOptions[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"};

void Say(const std::string& text) { std::cerr << "LxTestLauncher: " << text << std::endl; }

// A folder of this run in the temporary folder, removed with everything in it at the end.
class RunFolder {
 public:
  explicit RunFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    }
    m_path = pattern;
  }
  ~RunFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The reports folder of this run (the reports themselves are printed).
class ReportFolder {
 public:
  // Writable by every user, as a process of the test may have become another one (the services
  // drop to their account); sticky and not listable, so none reads or removes another's report.
  ReportFolder() : m_folder("lxtest-reports") {
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                                         fs::perms::others_write | fs::perms::others_exec | fs::perms::sticky_bit);
  }

  // Every process started from here on writes its reports as <folder>/report.<pid>. Appended,
  // so that the options already set stay and this one wins.
  void DirectSanitizersHere() const {
    const std::string logPath = "log_path=" + (m_folder.Path() / "report").string();
    for (const char* name : kSanitizerOptions) {
      const char* old = std::getenv(name);
      const std::string value = (old && *old) ? std::string(old) + ":" + logPath : logPath;
      ::setenv(name, value.c_str(), 1);
    }
  }

  // Prints every report to standard error; the number of reports.
  int PrintReports() const {
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(m_folder.Path())) reports.push_back(entry.path());
    std::sort(reports.begin(), reports.end());
    for (const auto& report : reports) {
      std::ifstream in(report);
      Say("sanitizer report " + report.filename().string() + ":");
      std::cerr << in.rdbuf() << std::endl;
    }
    return static_cast<int>(reports.size());
  }

 private:
  RunFolder m_folder;
};

// A folder of this test alone, named in the environment variable <name> for everything the test
// starts, unless the test was given one there (then null). <shared> makes it what the temporary
// folder is to the test's processes, whichever account they run as: writable by all, sticky.
std::unique_ptr<RunFolder> GiveOwnFolder(const char* name, const std::string& prefix, bool shared = false) {
  if (const char* given = std::getenv(name); given && *given) return nullptr;
  auto folder = std::make_unique<RunFolder>(prefix);
  if (shared) fs::permissions(folder->Path(), fs::perms::all | fs::perms::sticky_bit);
  ::setenv(name, folder->Path().c_str(), 1);
  return folder;
}

std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::replace(text.begin(), text.end(), '\0', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    return "died of signal " + std::to_string(number) + " (" + ::strsignal(number) + ")";
  }
  return "ended with status " + std::to_string(status);
}

timespec TimespecOf(Clock::duration span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(span - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

bool IsFailure(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) != 0;
  if (WIFSIGNALED(status)) return WTERMSIG(status) != SIGTERM && WTERMSIG(status) != SIGKILL;
  return false;
}

// The launcher's children: the test program, and every orphan of the test handed over to it.
class ProcessTree {
 public:
  ProcessTree() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Blocked, so that a child's end can be waited for with a time-out.
    sigemptyset(&m_childSignal);
    sigaddset(&m_childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &m_childSignal, &m_savedMask);
  }

  // Starts the test program; false when it cannot be started.
  bool Start(char** argv) {
    m_test = ::fork();
    if (m_test < 0) return false;
    if (m_test == 0) {
      sigprocmask(SIG_SETMASK, &m_savedMask, nullptr);
      ::execvp(argv[0], argv);
      std::fprintf(stderr, "LxTestLauncher: cannot run %s: %s\n", argv[0], std::strerror(errno));
      ::_exit(127);
    }
    return true;
  }

  // Waits for the test program, then for the processes it left, bounded; the test program's
  // wait status. Orphans that failed, or had to be killed, are counted in Faults().
  int Wait() {
    int testStatus = 0;
    for (bool testEnded = false; !testEnded;) {
      int status = 0;
      std::string name;
      const pid_t pid = ReapNext(0, status, name);
      if (pid < 0 && errno == EINTR) continue;
      if (pid < 0) break;
      if (pid == m_test) {
        testStatus = status;
        testEnded = true;
      } else {
        OrphanEnded(pid, name, status);
      }
    }
    if (!WaitForOrphans(Clock::now() + kGraceSeconds)) KillStragglers();
    return testStatus;
  }

  int Faults() const { return m_faults; }

 private:
  // Reaps the next child that ended (waitpid's result), with the program name it had: read before
  // the child is reaped, as nothing tells it afterwards.
  static pid_t ReapNext(int options, int& status, std::string& name) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | options) != 0) return -1;
    if (info.si_pid == 0) return 0;  // WNOHANG, none ended
    std::ifstream comm("/proc/" + std::to_string(info.si_pid) + "/comm");
    std::getline(comm, name);
    return ::waitpid(info.si_pid, &status, 0);
  }

  void OrphanEnded(pid_t pid, const std::string& name, int status) {
    if (!IsFailure(status)) return;
    Say("process " + std::to_string(pid) + " (" + name + ") of the test " + DescribeStatus(status));
    ++m_faults;
  }

  // True once no child is left, false at the deadline.
  bool WaitForOrphans(Clock::time_point deadline) {
    for (;;) {
      int status = 0;
      std::string name;
      const pid_t pid = ReapNext(WNOHANG, status, name);
      if (pid > 0) {
        OrphanEnded(pid, name, status);
        continue;
      }
      if (pid < 0 && errno == ECHILD) return true;
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      const timespec timeout = TimespecOf(left);
      ::sigtimedwait(&m_childSignal, nullptr, &timeout);
    }
  }

  // Kills the processes still running, and those they leave in turn.
  void KillStragglers() {
    for (std::vector<pid_t> children = Children(); !children.empty(); children = Children()) {
      for (const pid_t pid : children) {
        Say("process " + std::to_string(pid) + " of the test (" + CommandLineOf(pid) + ") still running " +
            std::to_string(kGraceSeconds.count()) + " s after the test ended: killed");
        ++m_faults;
        ::kill(pid, SIGKILL);
      }
      for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
    }
  }

  static std::vector<pid_t> Children() {
    const std::string self = std::to_string(::getpid());
    std::ifstream in("/proc/" + self + "/task/" + self + "/children");
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
  }

  sigset_t m_childSignal{};
  sigset_t m_savedMask{};
  pid_t m_test = -1;
  int m_faults = 0;
};

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: LxTestLauncher <test program> [arguments...]" << std::endl;
    return 2;
  }
  ReportFolder reports;
  reports.DirectSanitizersHere();
  // The system's user-local root: its logs, saved crosspoints and locks, run files.
  const auto userLocal = GiveOwnFolder("LX_USERLOCAL_ROOT", "lxtest-userlocal");
  const auto testFiles = GiveOwnFolder("TEST_TMPDIR", "lxtest-files", true);
  ProcessTree tree;
  if (!tree.Start(argv + 1)) {
    Say(std::string("fork: ") + std::strerror(errno));
    return 1;
  }
  const int testStatus = tree.Wait();
  const int faults = tree.Faults() + reports.PrintReports();
  if (WIFSIGNALED(testStatus)) Say("the test program " + DescribeStatus(testStatus));
  if (ExitCodeOf(testStatus) != 0) return ExitCodeOf(testStatus);
  return faults > 0 ? 1 : 0;
}

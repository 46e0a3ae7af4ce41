#include "Platform/Sys/Processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "Platform/Registry/Registry.h"
#include "Platform/Sys/ProcessEnd.h"

namespace lx {

namespace {

std::optional<std::int32_t> ParsePid(const std::string& name) {
  std::int32_t pid = 0;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data(), end, pid);
  if (ec != std::errc() || ptr != end || pid <= 0) return std::nullopt;
  return pid;
}

constexpr std::string_view kInstallRootVariable = "LX_INSTALL_ROOT";

// The value of `name` in the environment the process was started with ("" when it has none);
// nullopt when that environment may not be read (the check is made when it is opened).
std::optional<std::string> StartEnvironmentValue(std::int32_t pid, std::string_view name) {
  std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!environ) return std::nullopt;
  std::string entry;
  while (std::getline(environ, entry, '\0')) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::string();
}

// The install root a process runs for when its LX_INSTALL_ROOT is `value`: none (or an empty one)
// is the default install root, as where it finds its registry; a trailing '/' names the same root.
std::string InstallRootNamed(std::string value) {
  if (value.empty()) value = DefaultInstallRoot();
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

}  // namespace

bool ProcessOfThisInstall(std::int32_t pid) {
  if (pid <= 0) return false;
  const std::optional<std::string> theirs = StartEnvironmentValue(pid, kInstallRootVariable);
  if (!theirs) return false;
  const char* ours = std::getenv(std::string(kInstallRootVariable).c_str());
  return InstallRootNamed(*theirs) == InstallRootNamed(ours != nullptr ? ours : "");
}

std::optional<std::vector<std::int32_t>> ListProcessIds() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::nullopt;
  std::vector<std::int32_t> pids;
  for (const std::filesystem::directory_entry& entry : it) {
    if (const std::optional<std::int32_t> pid = ParsePid(entry.path().filename().string())) pids.push_back(*pid);
  }
  return pids;
}

std::optional<std::string> ProcessProgramPath(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec || path.empty()) return std::nullopt;
  // A program file replaced while it runs is shown with this suffix.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

bool KillProcessById(std::int32_t pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

bool AwaitProcessEnd(std::int32_t pid, std::uint32_t timeoutMs) {
  if (pid <= 0) return true;
  const int fd = sys::OpenProcessEndFd(pid);
  if (fd < 0) return errno == ESRCH;
  const bool ended = sys::AwaitProcessEndFd(fd, std::chrono::milliseconds(timeoutMs));
  ::close(fd);
  return ended;
}

std::optional<std::uint64_t> ProcessResidentBytes(std::int32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::uint64_t kib = 0;
    const std::size_t digits = line.find_first_not_of(" \t", 6);
    if (digits == std::string::npos) return std::nullopt;
    const char* begin = line.data() + digits;
    if (std::from_chars(begin, line.data() + line.size(), kib).ec != std::errc{}) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

std::int32_t CurrentProcessId() { return static_cast<std::int32_t>(::getpid()); }

bool AdoptOrphanedDescendants() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

namespace {

// The processes whose parent is `parent`, from each process's stat line "pid (name) state ppid
// ..." (the name may hold blanks and parentheses: the fields count from its last ')').
// `zombiesOnly`: only those that have ended and wait to be reaped (state Z).
std::vector<std::int32_t> ChildProcessIds(std::int32_t parent, bool zombiesOnly) {
  std::vector<std::int32_t> children;
  for (const std::int32_t pid : ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    std::int32_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent && (!zombiesOnly || state == "Z")) children.push_back(pid);
  }
  return children;
}

// The file name of the program a child runs, or the name the kernel keeps for it once it has
// ended (its executable's link is gone then).
std::string ChildProgramName(std::int32_t pid) {
  if (const std::optional<std::string> path = ProcessProgramPath(pid)) {
    return std::filesystem::path(*path).filename().string();
  }
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && !name.empty() ? name : "?";
}

}  // namespace

std::vector<std::int32_t> ChildProcessIdsOf(std::int32_t parent) { return ChildProcessIds(parent, false); }

bool IsCrashSignal(int signal) { return signal != SIGTERM && signal != SIGINT && signal != SIGHUP && signal != SIGKILL; }

std::optional<std::string> CrashOf(const EndedChild& child) {
  if (!WIFSIGNALED(child.status)) return std::nullopt;
  const int number = WTERMSIG(child.status);
  if (!IsCrashSignal(number)) return std::nullopt;
  return child.program + " (pid " + std::to_string(child.pid) + ") died of signal " + std::to_string(number) + " (" +
         ::strsignal(number) + ")";
}

std::vector<EndedChild> ReapEndedOrphans(const std::vector<std::int32_t>& owned) {
  std::vector<EndedChild> reaped;
  for (const std::int32_t pid : ChildProcessIds(CurrentProcessId(), true)) {
    if (std::find(owned.begin(), owned.end(), pid) != owned.end()) continue;
    EndedChild child{pid, ChildProgramName(pid)};
    if (::waitpid(pid, &child.status, WNOHANG) == pid) reaped.push_back(std::move(child));
  }
  return reaped;
}

std::vector<EndedChild> EndChildrenLeft(std::uint32_t graceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  std::vector<EndedChild> ended;
  for (const std::int32_t pid : ChildProcessIds(CurrentProcessId(), false)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    EndedChild child{pid, ChildProgramName(pid)};
    if (!AwaitProcessEnd(pid, static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0)))) {
      ::kill(pid, SIGKILL);
      child.killedAfterGrace = true;
    }
    while (::waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    ended.push_back(std::move(child));
  }
  return ended;
}

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // The child gets no signal mask of ours: a parent that blocks its stop signals for a watcher
  // thread must not hand the block on.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace lx

#include "Platform/Sys/Processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace lx {

namespace {

std::optional<std::int32_t> ParsePid(const std::string& name) {
  std::int32_t pid = 0;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data(), end, pid);
  if (ec != std::errc() || ptr != end || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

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
  // Called directly: the C library's declaration of pidfd_open lacks C linkage for C++.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  // The descriptor becomes readable when the process ends.
  pollfd ended{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&ended, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
  } while (ready < 0 && errno == EINTR);
  ::close(fd);
  return ready > 0;
}

std::int32_t CurrentProcessId() { return static_cast<std::int32_t>(::getpid()); }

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

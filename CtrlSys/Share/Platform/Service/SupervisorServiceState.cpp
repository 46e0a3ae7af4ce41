#include "Platform/Service/SupervisorServiceState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <fstream>

namespace lx {
namespace {

// The kernel keeps the first 15 characters of a program's file name as its command name.
constexpr std::size_t kCommandNameLength = 15;
// A pid file holds one number; anything longer is not one.
constexpr std::size_t kMaxPidFileSize = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ExecutablePath(const std::string& proc) {
  std::array<char, PATH_MAX> target{};
  const ssize_t length = ::readlink((proc + "/exe").c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  std::string path(target.data(), static_cast<std::size_t>(length));
  // A program replaced on disk while it runs (an update) still is that program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(maxSize)) {
    std::string buffer(maxSize + 1, '\0');
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0 && static_cast<std::size_t>(got) <= maxSize) text.emplace(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::optional<pid_t> ParsePidFileText(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > INT_MAX) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool IsProcessOfProgram(pid_t pid, std::string_view program) {
  if (pid < 1 || program.empty()) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream statFile(proc + "/stat");
  std::string stat;
  if (!std::getline(statFile, stat)) return false;
  // "<pid> (<command name>) <state> ...": the name may itself hold ") ", so the last ')' ends it.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return false;  // exited, not yet reaped
  const std::string_view command(stat.data() + open + 1, close - open - 1);
  if (command == program) return true;
  if (BaseName(ExecutablePath(proc)) == program) return true;
  // The command name holds only the first 15 characters of a longer name (and a link's name,
  // not its target's); the name it was started under tells apart programs that share them.
  if (program.size() <= kCommandNameLength || command != program.substr(0, kCommandNameLength)) return false;
  std::ifstream cmdline(proc + "/cmdline");
  std::string argv0;
  return std::getline(cmdline, argv0, '\0') && BaseName(argv0) == program;
}

std::optional<pid_t> ReadPidFile(const std::string& path) {
  const std::optional<std::string> text = ReadSmallRegularFile(path, kMaxPidFileSize);
  return text ? ParsePidFileText(*text) : std::nullopt;
}

bool SupervisorServiceStateQuery::IsServiceRunning(const std::string& serviceName) {
  if (!IsValidServiceName(serviceName)) return false;
  const std::optional<pid_t> pid = ReadPidFile(m_runFolder + "/" + serviceName + ".pid");
  return pid && IsProcessOfProgram(*pid, serviceName);
}

}  // namespace lx

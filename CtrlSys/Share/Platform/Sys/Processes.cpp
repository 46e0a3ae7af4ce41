#include "Platform/Sys/Processes.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace lx

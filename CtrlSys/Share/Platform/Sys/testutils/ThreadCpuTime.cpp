/*
 * Finds threads by listing the process's task folder and adds up their CPU time from each one's
 * stat file. A test takes the ids before starting the code it watches, asks which are new, and
 * measures those while they run.
 */
#include "Platform/Sys/testutils/ThreadCpuTime.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lx::testing {

namespace {
const std::filesystem::path kTasks = "/proc/self/task";
}

std::set<int> ThreadIds() {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator(kTasks)) {
    ids.insert(std::stoi(entry.path().filename().string()));
  }
  return ids;
}

// Only ids running now are compared: with 10 and 11 before and 10 and 12 now, the result is 12
// alone.
std::set<int> ThreadsStartedSince(const std::set<int>& before) {
  std::set<int> started;
  for (const int id : ThreadIds()) {
    if (!before.contains(id)) started.insert(id);
  }
  return started;
}

namespace {

std::optional<std::chrono::milliseconds> CpuTimeOf(int threadId) {
  std::ifstream file(kTasks / std::to_string(threadId) / "stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // "<tid> (<name>) <state> ...": the name may hold spaces and parentheses, so fields count from
  // the last ')'. utime and stime are fields 14 and 15, the 12th and 13th after it.
  const auto nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  // Skips fields 3 (the state) to 13, leaving the stream at utime.
  for (int i = 0; i < 11; ++i) fields >> skipped;
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // Multiplied before dividing to keep fractions of a second: 12 ticks at 100 per second give 120
  // ms.
  return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(ticksPerSecond));
}

}  // namespace

std::optional<std::chrono::milliseconds> ThreadCpuTime(const std::set<int>& threads) {
  if (threads.empty()) return std::nullopt;
  std::chrono::milliseconds total{0};
  for (const int id : threads) {
    const auto used = CpuTimeOf(id);
    // One unreadable thread voids the total, which would otherwise look too low.
    if (!used) return std::nullopt;
    total += *used;
  }
  return total;
}

}  // namespace lx::testing

#include <cerrno>
#include <ctime>
#include <iostream>

#include "Platform/Sys/SafeFiles.h"
#include "SetupContext.h"

namespace lx::setup {

const char* const kFailureTag = "[FAILURE]";

namespace {
// The lines kept for the log before its folder exists: a whole installation prints far fewer.
constexpr std::size_t kMostPendingLines = 1000;
// The failures remembered so as not to say one twice.
constexpr std::size_t kMostFailuresKept = 1000;

// "M/D/YYYY H:M:S", local time, no leading zeros.
std::string LogTime() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_year + 1900) +
         " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec);
}
}  // namespace

void SetupLog::Print(const std::string& message) {
  std::cout << message << std::endl;
  Keep(LogTime() + '\t' + message + '\n');
}

void SetupLog::Keep(const std::string& line) {
  if (m_refused || m_logFile.empty()) return;
  std::string text;
  for (const std::string& earlier : m_pending) text += earlier;
  if (m_dropped > 0) {
    text += LogTime() + "\t(" + std::to_string(m_dropped) + " more lines of this run were printed before the log existed)\n";
  }
  text += line;
  std::string error;
  int code = 0;
  if (WriteFileSafely(m_logFile, text, WriteMode::Append, 0644, &error, &code)) {
    m_pending.clear();
    m_dropped = 0;
  } else if (code == ENOENT) {
    if (m_pending.size() < kMostPendingLines) {
      m_pending.push_back(line);
    } else {
      ++m_dropped;
    }
  } else if (code == kRefusedCode || code == ENOTDIR) {
    // What the services account planted in its own folders in place of the log or its folder (a
    // link, a second name, a FIFO, a folder, a socket, a file): refused, and the run goes on with
    // its lines on the console only.
    m_refused = true;
    std::cout << "The install log is not written (this run's lines are on the console only): " << error << std::endl;
  } else {
    m_refused = true;
    ++m_failures;
    std::cout << kFailureTag << " - The install log is not written: " << error << std::endl;
  }
}

void SetupLog::Failure(const std::string& message) {
  ++m_failures;
  if (m_failuresSaid.contains(message)) return;
  if (m_failuresSaid.size() < kMostFailuresKept) m_failuresSaid.insert(message);
  Print(std::string(kFailureTag) + " - " + message);
}

std::filesystem::path SetupContext::Host(const std::string& path) const {
  return (options.root / std::filesystem::path(path).relative_path()).lexically_normal();
}

bool SetupContext::SystemdRuns() const {
  std::error_code ec;
  return options.serviceManager || (OnThisHost() && std::filesystem::is_directory("/run/systemd/system", ec));
}

std::filesystem::path InstallLogPath(const SetupOptions& options) {
  return (options.root / std::filesystem::path(options.userLocalRoot).relative_path() / "logs/installation/Lx4000Install.log")
      .lexically_normal();
}

}  // namespace lx::setup

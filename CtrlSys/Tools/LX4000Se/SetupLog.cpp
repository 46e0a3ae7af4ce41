#include <ctime>
#include <fstream>
#include <iostream>

#include "SetupContext.h"

namespace lx::setup {

namespace {
constexpr const char* kFailureTag = "[FAILURE]";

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
  // The log folder is made by the first step; lines before it reach the console only.
  std::ofstream(m_logFile, std::ios::app) << LogTime() << '\t' << message << '\n';
  std::cout << message << std::endl;
}

void SetupLog::Failure(const std::string& message) {
  ++m_failures;
  Print(std::string(kFailureTag) + " - " + message);
}

std::filesystem::path SetupContext::Host(const std::string& path) const {
  return (options.root / std::filesystem::path(path).relative_path()).lexically_normal();
}

bool SetupContext::SystemdRuns() const {
  std::error_code ec;
  return OnThisHost() && std::filesystem::is_directory("/run/systemd/system", ec);
}

std::filesystem::path InstallLogPath(const SetupOptions& options) {
  return (options.root / std::filesystem::path(options.userLocalRoot).relative_path() / "logs/installation/Lx4000Install.log")
      .lexically_normal();
}

}  // namespace lx::setup

// The control card's two text logs as the logs view shows and saves them, and its log modes as
// the log mode dialog lists them: a row per log category, at most five.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

inline constexpr std::uint32_t kStartupLog = 1, kRunningLog = 2;
inline constexpr std::uint32_t kLogReadTimeoutMs = 8000;
inline constexpr const char* kEmptyLog = "Log is empty...";
inline constexpr const char* kStartupLogError = "Error retrieving init log data";
inline constexpr const char* kRunningLogError = "Error retrieving running log data";

// The saved file: "Startup Log :", two line ends, the startup log, two line ends, "Running Log
// :", two line ends, the running log; every line end CR LF, the texts in UTF-8.
std::string LogsFileText(const std::string& startup, const std::string& running);

// The logging levels in the order offered: "None" (0) to "Debug" (6).
inline constexpr std::array<const char*, 7> kLogLevelNames = {
    "None", "Errors", "Warnings", "SystemEvents", "Transactions", "AllEvents", "Debug"};
inline constexpr std::size_t kMaxLogModeRows = 5;
// "Ethernet 1", "SerialComm 2", "System"; nothing for another category (the row keeps its
// label).
std::optional<std::string> LogCategoryLabel(const LogModeRecord& record);

}  // namespace lx::omniconfig

// The library's own log file ("KC5300CO.log" in the logs folder), and how an object hands the
// operator a warning (WarningBox.h shows it).
#pragma once

#include <functional>
#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::kc5300 {

void Log(LxLocalLogMode level, const std::string& message);

// LogCaught's line for the exception being handled, in "<method>()", at level Errors (inside a
// catch block only).
void LogCaughtException(const char* method);

// Shows a modal warning with a caption and an OK button.
using WarningPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// Logs the warning at level Warnings.
void LogWarning(const std::string& caption, const std::string& text);

}  // namespace lx::kc5300

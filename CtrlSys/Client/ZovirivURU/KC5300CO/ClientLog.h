// The library's own log file ("KC5300CO.log" in the logs folder) and the warnings it shows the
// operator. A warning goes to the presenter its host set (a message box in a client with a
// screen); without one it is logged.
#pragma once

#include <functional>
#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::kc5300 {

void Log(LxLocalLogMode level, const std::string& message);

// "Caught unknown exception in <method>()." at level Errors.
void LogCaughtException(const char* method);

// Shows a modal warning with a caption and an OK button.
using WarningPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// Logs the warning at level Warnings: the presenter of a host without a screen.
void LogWarning(const std::string& caption, const std::string& text);

}  // namespace lx::kc5300

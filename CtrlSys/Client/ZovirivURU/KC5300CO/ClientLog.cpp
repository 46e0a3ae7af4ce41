/*
 * Sends the library's log lines through Log, whose single log file object is built on the first
 * call, thread-safely, and then shared by later calls.
 */
#include "ClientLog.h"

#include "ClientLogFile.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::kc5300 {

void Log(LxLocalLogMode level, const std::string& message) {
  static lx::client::ClientLogFile log("KC5300CO", "KC5300CO.log", "KC5300CO");
  log.Log(level, message);
}

void LogCaughtException(const char* method) {
  Log(llmLxErrors, lx::CaughtExceptionLine(std::string(method) + "()"));
}

void LogWarning(const std::string& caption, const std::string& text) { Log(llmLxWarnings, caption + ": " + text); }

}  // namespace lx::kc5300

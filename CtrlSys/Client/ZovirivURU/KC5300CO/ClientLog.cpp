#include "ClientLog.h"

#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::kc5300 {

namespace {

CLogFileManager2& LibraryLog() {
  static CLogFileManager2 log;
  static const bool opened = [] {
    log.InitLogFile(CModuleVersionInfo("KC5300CO"), "KC5300CO", "KC5300CO.log", "", llmLxWarnings);
    return true;
  }();
  (void)opened;
  return log;
}

}  // namespace

void Log(LxLocalLogMode level, const std::string& message) { LibraryLog().Log(level, message); }

void LogCaughtException(const char* method) {
  Log(llmLxErrors, std::string("Caught unknown exception in ") + method + "().");
}

void LogWarning(const std::string& caption, const std::string& text) { Log(llmLxWarnings, caption + ": " + text); }

}  // namespace lx::kc5300

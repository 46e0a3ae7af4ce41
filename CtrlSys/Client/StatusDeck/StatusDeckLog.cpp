#include "StatusDeckLog.h"

#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::statusdeck {

void Log(LxLocalLogMode level, const std::string& message) {
  static CLogFileManager2 log;
  static const bool opened = [] {
    log.InitLogFile(CModuleVersionInfo(), "StatusDeck", "StatusDeck.log", "", llmLxWarnings);
    return true;
  }();
  (void)opened;
  log.Log(level, message);
}

}  // namespace lx::statusdeck

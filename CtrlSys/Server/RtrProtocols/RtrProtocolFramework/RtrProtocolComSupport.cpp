#include "RtrProtocolFramework/RtrProtocolComSupport.h"

#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::rtrprotocol {

LxStatus OpenPluginLog(CLogFileManager2& log, const std::string& componentName, const std::string& logName,
                       LxLocalLogMode mode) {
  const CModuleVersionInfo version(componentName);
  return log.InitLogFile(version, logName, logName + ".log", kLogSubDirectory, mode);
}

void LogInitializeResult(CLogFileManager2& log, LxStatus status) {
  if (status == sLxSuccess) {
    log.Log(llmLxDebug, "Control point successfully initialized.");
    return;
  }
  const char* name = GetLxStatusName(status);
  const std::string number = std::to_string(static_cast<int>(status));
  const std::string text = name != nullptr ? name : "status #" + number;
  log.Log(llmLxErrors,
          " Problem initializing Control point Returned status: " + text + " (LxStatus # " + number + " )");
}

void LogCaughtException(CLogFileManager2& log, const char* method, const std::exception* caught, bool withText) {
  try {
    if (caught == nullptr) {
      log.Log(llmLxErrors, std::string("Caught an unknown exception in ::") + method);
    } else if (withText) {
      log.Log(llmLxErrors, std::string("Caught an exception in ::") + method + ": " + caught->what());
    } else {
      log.Log(llmLxErrors, std::string("Caught an exception in ::") + method);
    }
  } catch (...) {
    // Nothing more can be told when even the log line cannot be built.
  }
}

}  // namespace lx::rtrprotocol

/*
 * Opens a plug-in's log and words the lines its COM side writes there about initialisation and
 * caught exceptions. Everything goes to the log object passed in; no state is kept here.
 */
#include "RtrProtocolFramework/RtrProtocolComSupport.h"

#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogCaught.h"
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
  // A status without a name still gives a readable line: 7 would appear as "status #7 (LxStatus #
  // 7 )", a named one with its name in front.
  const char* name = GetLxStatusName(status);
  const std::string number = std::to_string(static_cast<int>(status));
  const std::string text = name != nullptr ? name : "status #" + number;
  log.Log(llmLxErrors,
          " Problem initializing Control point Returned status: " + text + " (LxStatus # " + number + " )");
}

void LogCaughtException(CLogFileManager2& log, const char* method) {
  lx::LogCaught(log, std::string("::") + method);
}

}  // namespace lx::rtrprotocol

/*
 * Hands each message to one log object, created by the first call.
 */
#include "ArdoLog.h"

#include "ClientLogFile.h"

namespace lx::ardo {

void Log(LxLocalLogMode level, const std::string& message) {
  static lx::client::ClientLogFile log("ArdoApp", "ArdoApp.log");
  log.Log(level, message);
}

}  // namespace lx::ardo

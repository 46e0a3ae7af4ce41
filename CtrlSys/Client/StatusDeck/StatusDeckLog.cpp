/*
 * Hands messages to one file log that lives from the first call on.
 */
#include "StatusDeckLog.h"

#include "ClientLogFile.h"

namespace lx::statusdeck {

void Log(LxLocalLogMode level, const std::string& message) {
  static lx::client::ClientLogFile log("StatusDeck", "StatusDeck.log");
  log.Log(level, message);
}

}  // namespace lx::statusdeck

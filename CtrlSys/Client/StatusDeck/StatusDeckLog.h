// The status client's log file ("StatusDeck.log" in the logs folder).
#pragma once

#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::statusdeck {

void Log(LxLocalLogMode level, const std::string& message);

}  // namespace lx::statusdeck

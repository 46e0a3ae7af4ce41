// ArdoApp's own log file, "ArdoApp.log" in the logs folder.
#pragma once

#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::ardo {

void Log(LxLocalLogMode level, const std::string& message);

}  // namespace lx::ardo

// Names that log lines print for status codes and log levels.
#pragma once

#include "Interfaces/LxTypes.h"

// The enumerator's name of a status ("sLxInvalidDevice" for 2), or nullptr for a value that has
// no enumerator (75, 76, 118, negative values). Allocates nothing; safe from any thread.
const char* GetLxStatusName(LxStatus status);

// What a log line prints for a value without a status name.
inline constexpr const char* kUnknownLxStatusName = "Unknown (new?) return value";

// The status name, or kUnknownLxStatusName.
const char* GetLxStatusNameOrUnknown(LxStatus status);

namespace lx {

// The 13-character level column of a log line ("System Events", "Transactions "); a level outside
// 1 to 7 prints as "None         ".
const char* GetLogLevelName(LxLocalLogMode level);

// A message of `level` passes `mode` when mode >= level.
constexpr bool LevelPassesMode(LxLocalLogMode level, LxLocalLogMode mode) { return mode >= level; }

}  // namespace lx

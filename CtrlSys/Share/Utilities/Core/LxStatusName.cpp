/*
 * Turns status codes and log levels into fixed texts, with a fallback text for values that have no
 * name.
 */
#include "Utilities/Core/LxStatusName.h"

#include <iterator>

const char* GetLxStatusName(LxStatus status) { return GetEnumName(status); }

const char* GetLxStatusNameOrUnknown(LxStatus status) {
  const char* name = GetLxStatusName(status);
  return name != nullptr ? name : kUnknownLxStatusName;
}

namespace lx {

namespace {
// Indexed by level; every entry is exactly 13 characters.
constexpr const char* kLevelNames[] = {
    "None         ", "Errors       ", "Warnings     ", "System Events",
    "Transactions ", "All Events   ", "Debug        ", "Verbose Debug",
};
// Levels 0 to 7 index the table directly, so an entry added or dropped must stop the build.
static_assert(std::size(kLevelNames) == 8);
}  // namespace

const char* GetLogLevelName(LxLocalLogMode level) {
  const auto index = static_cast<std::int32_t>(level);
  // The signed index lets negative levels fall back to entry 0 as well.
  if (index < 1 || index >= static_cast<std::int32_t>(std::size(kLevelNames))) return kLevelNames[0];
  return kLevelNames[index];
}

}  // namespace lx

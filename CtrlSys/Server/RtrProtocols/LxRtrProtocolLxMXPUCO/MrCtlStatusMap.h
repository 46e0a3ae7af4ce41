// How a link status of the master-control link becomes the plug-in's LxStatus, and which line
// it leaves in the plug-in's log.
#pragma once

#include <cstdint>

#include "Interfaces/LxTypes.h"

namespace lx::mrctl {

enum class StatusLine {
  kNone,
  kCounted,     // at Errors, and one more communication error
  kLogged,      // at Transactions
  kErrorOnly,   // at Errors, not counted
};

struct StatusMapping {
  LxStatus result;
  const char* text;  // empty for kNone
  StatusLine line;
};

// The mapping of one link status; any status the table does not name gives sLxRouterOffline.
StatusMapping MapLinkStatus(std::int32_t linkStatus);

}  // namespace lx::mrctl

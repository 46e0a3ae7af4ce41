/*
 * Sends a notification when the health's value is at least the threshold: a warning (2) passes
 * threshold 2 but is held back by 5.
 */
#include "Frame/Health.h"

namespace lx::snmp {

// 6 lies above every health value, so it holds all notifications back.
bool IsValidThreshold(std::int64_t value) { return value == 1 || value == 2 || value == 5 || value == 6; }

Severity NotificationFor(std::int32_t health, std::int32_t threshold) {
  switch (health) {
    case kHealthInformation: return threshold <= 1 ? Severity::kInformation : Severity::kNone;
    case kHealthWarning: return threshold <= 2 ? Severity::kWarning : Severity::kNone;
    case kHealthCritical: return threshold <= 5 ? Severity::kCritical : Severity::kNone;
    default: return Severity::kNone;
  }
}

}  // namespace lx::snmp

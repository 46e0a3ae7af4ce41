// The health of every watched object and the trap-enable threshold that decides which of an
// object's three notifications (information, warning, critical) a change of health sends.
#pragma once

#include <cstdint>

namespace lx::snmp {

// Health values as the tables and notifications carry them.
enum HealthState : std::int32_t { kHealthInformation = 1, kHealthWarning = 2, kHealthCritical = 5 };

// Threshold values: 1 every notification, 2 warning and critical (the default), 5 critical
// only, 6 none.
inline constexpr std::int32_t kThresholdDefault = 2;
bool IsValidThreshold(std::int64_t value);

enum class Severity { kNone, kInformation, kWarning, kCritical };
// The notification a change to `health` sends under `threshold`; kNone for a health that is not
// 1, 2 or 5, or that the threshold holds back.
Severity NotificationFor(std::int32_t health, std::int32_t threshold);

}  // namespace lx::snmp

// The router frames' MIB under 1.3.6.1.4.1.32473.3.2.1: the polling period and the four
// trap-enable thresholds (stored), the number of logical routers, the tables of logical
// routers, frames, frame attributes, modules and module attributes, and the twelve
// notifications (information, warning, critical of frame connection, frame attribute, module
// and module attribute health).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "Frame/MibRegion.h"
#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxRouterSubagent/RouterFrames.h"

namespace lx::snmp::router {

inline const Oid kRouterSubagentOid{1, 3, 6, 1, 4, 1, 32473, 3, 2, 1};
inline constexpr std::uint32_t kDefaultPollingMs = 3800;
inline constexpr std::uint32_t kMaxPollingMs = 60000;

// Thresholds by kind of event: frame connection, frame attribute, module, module attribute.
using Thresholds = std::array<std::int32_t, 4>;

MibRows BuildRouterRows(const RouterSnapshot& snapshot);
// The notification an event sends under the thresholds, if any.
std::optional<Notification> RouterNotification(const RoutedEvent& event, const Thresholds& thresholds);

class RouterMib {
 public:
  RouterMib(Poller& poller, SubagentRuntime& runtime);
  MibRegion& Region() { return m_region; }
  // From the polling thread: the new rows, and the notifications of the cycle's events.
  void Publish(std::shared_ptr<const RouterSnapshot> snapshot, const std::vector<RoutedEvent>& events);

 private:
  Thresholds CurrentThresholds() const;

  Poller& m_poller;
  SubagentRuntime& m_runtime;
  MibRegion m_region;
  std::atomic<std::uint32_t> m_pollingMs{kDefaultPollingMs};
  std::array<std::atomic<std::int32_t>, 4> m_thresholds;
  std::atomic<std::uint32_t> m_routerCount{0};
};

}  // namespace lx::snmp::router

// The master-control MIB under 1.3.6.1.4.1.32473.3.3.1: the number of processor connections, the
// polling period and the three trap-enable thresholds (stored), the processor table whose rows
// managers create (column 3 the processor's address, 4 its location, 7 the row status; stored,
// so the connections come back at the next start) with the live columns 2 model, 5 connection
// health and 6 health, the attribute table (.1.4.1.{2,3,4}.m.a: name, description, health of
// attribute a of processor m, as each poll leaves them), and the notifications of connection
// health (.2.0.1 to .3), health (.4 to .6) and attribute health (.7 to .9), each kind under its
// threshold. Writes need what the master agent's access settings grant; this MIB adds no check
// of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "Frame/MibRegion.h"
#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxMasterControlSubagent/MasterControlInterface.h"

namespace lx::snmp {

inline const Oid kMasterControlSubagentOid{1, 3, 6, 1, 4, 1, 32473, 3, 3, 1};
inline constexpr std::uint32_t kMasterControlPollingMs = 3900;
inline constexpr std::uint32_t kMasterControlMaxPollingMs = 60000;

MibRows BuildMasterControlRows(const std::vector<ControllerRow>& rows);
// The notification of a report under the threshold of its kind, if any.
std::optional<Notification> ConnectionNotification(const ControllerRow& row, std::int32_t threshold);
std::optional<Notification> HealthNotification(const ControllerRow& row, std::int32_t threshold);
std::optional<Notification> AttributeNotification(const AttributeReport& report, std::int32_t threshold);

class MasterControlMib {
 public:
  MasterControlMib(Poller& poller, SubagentRuntime& runtime, MasterControlInterface& controllers);
  MibRegion& Region() { return m_region; }
  // From the polling thread: the rows and the changes of one poll.
  void Publish(std::vector<ControllerRow> rows, const PollReports& reports);

 private:
  void RowChanged(std::uint32_t index, const TableRow* row);

  Poller& m_poller;
  SubagentRuntime& m_runtime;
  MasterControlInterface& m_controllers;
  MibRegion m_region;
  std::atomic<std::uint32_t> m_pollingMs{kMasterControlPollingMs};
  std::array<std::atomic<std::int32_t>, 3> m_thresholds;
  std::atomic<std::uint32_t> m_connections{0};
};

}  // namespace lx::snmp

/*
 * Builds the cells and notifications of each poll and ties the writable objects to the poller and
 * the processor connections. Two paths meet here: a manager's write to the processor table reaches
 * the controllers through RowChanged, and the polling thread hands its rows and reports to
 * Publish. The count, the period and the thresholds are used from both sides and are therefore
 * atomics. Notifications name the same cells as the table, so both take their OIDs from the same
 * helpers.
 */
#include "LxMasterControlSubagent/MasterControlMib.h"

#include <arpa/inet.h>

#include <string>

#include "Frame/Health.h"

namespace lx::snmp {

namespace {

const Oid kGroup = Append(kMasterControlSubagentOid, {1});
const Oid kEntry = Append(kGroup, {3, 1});
const Oid kAttributeEntry = Append(kGroup, {4, 1});
const Oid kNotifications = Append(kMasterControlSubagentOid, {2, 0});
constexpr std::size_t kLocationLimit = 32;
enum Column : std::uint32_t { kModel = 2, kAddress = 3, kLocation = 4, kConnectionHealth = 5, kHealth = 6, kStatus = 7 };
enum AttributeColumn : std::uint32_t { kAttributeName = 2, kAttributeDescription = 3, kAttributeHealth = 4 };
// The first notification of each kind (information; warning and critical follow).
enum NotificationBase : std::uint32_t { kConnectionNotifications = 1, kHealthNotifications = 4, kAttributeNotifications = 7 };

Oid Cell(std::uint32_t column, std::uint32_t index) { return Append(kEntry, {column, index}); }
// Attribute a (from 1) of processor m.
Oid AttributeCell(std::uint32_t column, std::uint32_t m, std::uint32_t a) { return Append(kAttributeEntry, {column, m, a}); }

// The notification of `health` under `threshold` of the kind starting at `base`, with the
// processor's model, address and location first.
std::optional<Notification> Notify(NotificationBase base, const ControllerRow& row, std::uint32_t health,
                                   std::int32_t threshold) {
  const Severity severity = NotificationFor(static_cast<std::int32_t>(health), threshold);
  if (severity == Severity::kNone) return std::nullopt;
  // Each kind owns three consecutive numbers: a health warning is 4 + 1 = 5, while information
  // stays at 4 and the gravest takes 6.
  const std::uint32_t offset = severity == Severity::kInformation ? 0 : severity == Severity::kWarning ? 1 : 2;
  Notification n{Append(kNotifications, {base + offset}), {}};
  n.bindings.emplace_back(Cell(kModel, row.index), MibValue::String(row.model));
  // A ControllerRow keeps its address in network order, unlike the table row that Dotted serves;
  // the MIB value takes host order.
  n.bindings.emplace_back(Cell(kAddress, row.index), MibValue::IpAddress(ntohl(row.address)));
  n.bindings.emplace_back(Cell(kLocation, row.index), MibValue::String(row.location));
  return n;
}

// A table address (host order, as the row holds it) in dotted form.
std::string Dotted(std::uint32_t address) {
  // inet_ntop reads network order, hence the swap; INET_ADDRSTRLEN has room for the longest dotted
  // address and its terminator.
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

// Fills the live columns and the attribute table; address, location and row status belong to the
// row table set up in the constructor.
MibRows BuildMasterControlRows(const std::vector<ControllerRow>& rows) {
  MibRows cells;
  for (const ControllerRow& row : rows) {
    cells[Cell(kModel, row.index)] = MibValue::String(row.model);
    cells[Cell(kConnectionHealth, row.index)] = MibValue::Integer(row.connectionState);
    cells[Cell(kHealth, row.index)] = MibValue::Integer(row.health);
    // Attributes are numbered from 1 in the OID but from 0 in the vector, so the first one is cell
    // 1 and element 0.
    for (std::uint32_t a = 1; a <= row.attributes.size(); ++a) {
      const MasterControlState::Attribute& attribute = row.attributes[a - 1];
      cells[AttributeCell(kAttributeName, row.index, a)] = MibValue::String(attribute.name);
      cells[AttributeCell(kAttributeDescription, row.index, a)] = MibValue::String(attribute.description);
      cells[AttributeCell(kAttributeHealth, row.index, a)] = MibValue::Integer(attribute.health);
    }
  }
  return cells;
}

std::optional<Notification> ConnectionNotification(const ControllerRow& row, std::int32_t threshold) {
  auto n = Notify(kConnectionNotifications, row, row.connectionState, threshold);
  if (n) n->bindings.emplace_back(Cell(kConnectionHealth, row.index), MibValue::Integer(row.connectionState));
  return n;
}

std::optional<Notification> HealthNotification(const ControllerRow& row, std::int32_t threshold) {
  auto n = Notify(kHealthNotifications, row, row.health, threshold);
  if (n) n->bindings.emplace_back(Cell(kHealth, row.index), MibValue::Integer(row.health));
  return n;
}

std::optional<Notification> AttributeNotification(const AttributeReport& report, std::int32_t threshold) {
  const MasterControlState::Attribute& attribute = report.change.attribute;
  auto n = Notify(kAttributeNotifications, report.row, attribute.health, threshold);
  if (!n) return n;
  // The change counts positions from 0, so position 2 becomes attribute 3, the same index
  // BuildMasterControlRows gives that attribute.
  const std::uint32_t m = report.row.index, a = report.change.position + 1;
  n->bindings.emplace_back(AttributeCell(kAttributeName, m, a), MibValue::String(attribute.name));
  n->bindings.emplace_back(AttributeCell(kAttributeDescription, m, a), MibValue::String(attribute.description));
  n->bindings.emplace_back(AttributeCell(kAttributeHealth, m, a), MibValue::Integer(attribute.health));
  return n;
}

MasterControlMib::MasterControlMib(Poller& poller, SubagentRuntime& runtime, MasterControlInterface& controllers)
    : m_poller(poller), m_runtime(runtime), m_controllers(controllers), m_region(kGroup) {
  for (auto& threshold : m_thresholds) threshold = kThresholdDefault;
  // The same 3900 ms that m_pollingMs starts with, so the period a manager reads is the one in use
  // from the start.
  m_poller.SetPeriod(kMasterControlPollingMs);
  m_region.AddScalar({Append(kGroup, {1, 1, 0}), [this] { return MibValue::Gauge(m_connections); }, {}, {}, ""});
  m_region.AddScalar({Append(kGroup, {1, 2, 0}), [this] { return MibValue::Gauge(m_pollingMs); },
                      [](std::int64_t v) { return v >= kMasterControlPollingMs && v <= kMasterControlMaxPollingMs; },
                      [this](std::int64_t v) {
                        // The stored value and the poller change together; the cast loses nothing
                        // within the accepted range of 3900 to 60000.
                        m_pollingMs = static_cast<std::uint32_t>(v);
                        m_poller.SetPeriod(m_pollingMs);
                      },
                      "pollingFrequency"});
  // The order is that of m_thresholds: connection, health, attribute. Publish relies on it through
  // the indices 0, 1 and 2, and the OIDs are one higher, .2.1.0 to .2.3.0.
  const char* names[] = {"connectionHealthTrapEnable", "healthStateTrapEnable", "attributeHealthStateTrapEnable"};
  for (std::uint32_t i = 0; i < m_thresholds.size(); ++i) {
    m_region.AddScalar({Append(kGroup, {2, i + 1, 0}), [this, i] { return MibValue::Integer(m_thresholds[i]); },
                        IsValidThreshold, [this, i](std::int64_t v) { m_thresholds[i] = static_cast<std::int32_t>(v); },
                        names[i]});
  }
  m_region.AddRowTable({kEntry,
                        kStatus,
                        {{kAddress, MibValue::IpAddress(0), {}},
                         {kLocation, MibValue::String("Unknown Location"),
                          [](const MibValue& v) { return v.text.size() <= kLocationLimit; }}},
                        "processor",
                        [this](std::uint32_t index, const TableRow* row) { RowChanged(index, row); },
                        // A row past the links the interface keeps would name a processor never polled.
                        MasterControlInterface::kMaxControllers});
}

// A row without an address (0.0.0.0) or destroyed has no connection.
void MasterControlMib::RowChanged(std::uint32_t index, const TableRow* row) {
  // A destroyed row arrives as null and is mapped to address 0, so both cases end in the same
  // removal.
  const auto address = row ? static_cast<std::uint32_t>(row->values.at(kAddress).number) : 0;
  if (address == 0) {
    m_controllers.RemoveAddress(index);
    return;
  }
  // The callback does not tell which column changed, so address and location are both passed on
  // each time.
  m_controllers.SetAddress(index, Dotted(address));
  m_controllers.SetLocation(index, row->values.at(kLocation).text);
}

void MasterControlMib::Publish(std::vector<ControllerRow> rows, const PollReports& reports) {
  m_connections = static_cast<std::uint32_t>(rows.size());
  // The cells are published before the notifications go out, so that a manager reading the table
  // in response finds this poll's values.
  m_region.PublishRows(std::make_shared<MibRows>(BuildMasterControlRows(rows)));
  const auto send = [this](std::optional<Notification> n) {
    if (n) m_runtime.Notify(std::move(*n));
  };
  // The threshold is loaded for each report, so one written meanwhile applies to the reports that
  // follow. The index must match the order of names in the constructor.
  for (const ConnectionReport& report : reports.connections) send(ConnectionNotification(report.row, m_thresholds[0]));
  for (const HealthReport& report : reports.health) send(HealthNotification(report.row, m_thresholds[1]));
  for (const AttributeReport& report : reports.attributes) send(AttributeNotification(report, m_thresholds[2]));
}

}  // namespace lx::snmp

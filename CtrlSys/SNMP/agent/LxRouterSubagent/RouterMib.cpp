/*
 * Maps router snapshots to SNMP rows and health events to notifications, and holds the settings
 * that steer both. Publish is the path from the polling thread: it stores the router count, swaps
 * in the rows from BuildRouterRows, then sends what RouterNotification lets through. The scalars
 * registered in the constructor read and write the same atomics that Publish uses, so a request
 * and a polling cycle can meet without a lock here. Rows and notifications share the table numbers
 * and one-based indexes, and must change together.
 */
#include "LxRouterSubagent/RouterMib.h"

#include <cstdio>

#include "Frame/Health.h"

namespace lx::snmp::router {

namespace {

const Oid kGroup = Append(kRouterSubagentOid, {1});
// The 0 before the notification number follows the SNMPv2 convention that lets a notification be
// mapped to an SNMPv1 trap and back.
const Oid kNotifications = Append(kRouterSubagentOid, {2, 0});

// Column OIDs: entry OID + column.
Oid Column(std::uint32_t table, std::uint32_t column) { return Append(kGroup, {table, 1, column}); }
// Table numbers under kGroup. Column puts the entry's 1 between table and column, so
// Column(kFrames, 3) is kGroup.4.1.3.
enum Table : std::uint32_t { kRouters = 3, kFrames = 4, kFrameAttributes = 5, kModules = 7, kModuleAttributes = 8 };

// Column(kFrames, 3) with index {1, 2} gives kGroup.4.1.3.1.2, the model of the second frame of
// the first router.
Oid Indexed(Oid column, const std::vector<std::uint32_t>& index) {
  column.insert(column.end(), index.begin(), index.end());
  return column;
}

std::string OrDefault(const std::string& text, const char* fallback) { return text.empty() ? fallback : text; }

// Extends the parent's index by the attribute's position counted from 1: a frame attribute gets
// three index parts, a module attribute four. Both attribute tables keep name, text and health in
// columns 2, 3 and 4, which is why one function fills them.
void AddAttributes(MibRows& rows, std::uint32_t table, const std::vector<std::uint32_t>& parent,
                   const std::vector<AttributeRow>& attributes) {
  for (std::uint32_t a = 0; a < attributes.size(); ++a) {
    std::vector<std::uint32_t> index = parent;
    index.push_back(a + 1);
    rows[Indexed(Column(table, 2), index)] = MibValue::String(attributes[a].name);
    rows[Indexed(Column(table, 3), index)] = MibValue::String(attributes[a].text);
    rows[Indexed(Column(table, 4), index)] = MibValue::Integer(attributes[a].health);
  }
}

// Where an event's kind sits: its threshold and its first notification.
struct EventKind {
  std::size_t threshold;
  std::uint32_t firstNotification;
};
// Each kind owns three consecutive notifications, so the first numbers step by three: 1, 4, 7, 10.
// The threshold index has to follow the order of m_thresholds.
EventKind KindOf(HealthEvent::Kind kind) {
  switch (kind) {
    case HealthEvent::Kind::kFrame: return {0, 1};
    case HealthEvent::Kind::kFrameAttribute: return {1, 4};
    case HealthEvent::Kind::kModule: return {2, 7};
    case HealthEvent::Kind::kModuleAttribute: return {3, 10};
  }
  return {0, 1};
}

}  // namespace

// Builds the full set from the snapshot alone, so a row whose element is gone is simply not made
// again. An index is a position in the snapshot and not a lasting identity: the same index can
// mean another attribute once a frame's model changes.
MibRows BuildRouterRows(const RouterSnapshot& snapshot) {
  MibRows rows;
  for (std::uint32_t r = 0; r < snapshot.routers.size(); ++r) {
    const RouterSnapshot::Router& router = snapshot.routers[r];
    const std::vector<std::uint32_t> ri{r + 1};
    rows[Indexed(Column(kRouters, 2), ri)] = MibValue::String(OrDefault(router.name, "Unnamed"));
    for (std::uint32_t f = 0; f < router.frames.size(); ++f) {
      const FrameView& frame = router.frames[f];
      const std::vector<std::uint32_t> fi{r + 1, f + 1};
      rows[Indexed(Column(kFrames, 2), fi)] = MibValue::String(OrDefault(frame.name, "Unspecified"));
      rows[Indexed(Column(kFrames, 3), fi)] = MibValue::String(frame.model);
      rows[Indexed(Column(kFrames, 4), fi)] = MibValue::Gauge(frame.connectedCards);
      rows[Indexed(Column(kFrames, 5), fi)] = MibValue::Integer(frame.connectionHealth);
      AddAttributes(rows, kFrameAttributes, fi, frame.attributes);
      for (std::uint32_t m = 0; m < frame.modules.size(); ++m) {
        const std::vector<std::uint32_t> mi{r + 1, f + 1, m + 1};
        rows[Indexed(Column(kModules, 2), mi)] = MibValue::String(frame.modules[m].name);
        rows[Indexed(Column(kModules, 3), mi)] = MibValue::Integer(frame.modules[m].health);
        AddAttributes(rows, kModuleAttributes, mi, frame.modules[m].attributes);
      }
    }
  }
  return rows;
}

std::optional<Notification> RouterNotification(const RoutedEvent& routed, const Thresholds& thresholds) {
  const HealthEvent& event = routed.event;
  const EventKind kind = KindOf(event.kind);
  const Severity severity = NotificationFor(event.health, thresholds[kind.threshold]);
  if (severity == Severity::kNone) {
    // No severity with a known health means that the threshold holds the event back, which is
    // normal. Any other health value is printed, as it would otherwise be dropped without a trace.
    if (event.health != kHealthInformation && event.health != kHealthWarning && event.health != kHealthCritical) {
      std::printf("RouterMib: unhandled health state (%d)\n", event.health);
    }
    return std::nullopt;
  }
  // A critical module event gives 7 + 2, notification 9.
  const std::uint32_t offset = severity == Severity::kInformation ? 0 : severity == Severity::kWarning ? 1 : 2;
  Notification notification{Append(kNotifications, {kind.firstNotification + offset}), {}};
  auto& b = notification.bindings;
  const std::uint32_t r = static_cast<std::uint32_t>(routed.router + 1), f = static_cast<std::uint32_t>(routed.frame + 1);
  // event.row is the attribute's position for a frame attribute, but the module's position for
  // both module kinds; event.attribute goes into the index for module attributes alone.
  const std::uint32_t row = static_cast<std::uint32_t>(event.row + 1), attribute = static_cast<std::uint32_t>(event.attribute + 1);
  // These three bindings open every notification and name the frame. All bindings use the columns
  // and indexes of BuildRouterRows, so a receiver can find the rows they came from.
  b.emplace_back(Indexed(Column(kRouters, 2), {r}), MibValue::String(routed.routerName));
  b.emplace_back(Indexed(Column(kFrames, 2), {r, f}), MibValue::String(routed.frameName));
  b.emplace_back(Indexed(Column(kFrames, 3), {r, f}), MibValue::String(routed.model));
  switch (event.kind) {
    case HealthEvent::Kind::kFrame:
      b.emplace_back(Indexed(Column(kFrames, 4), {r, f}), MibValue::Gauge(event.connectedCards));
      b.emplace_back(Indexed(Column(kFrames, 5), {r, f}), MibValue::Integer(event.health));
      break;
    case HealthEvent::Kind::kFrameAttribute:
      b.emplace_back(Indexed(Column(kFrameAttributes, 2), {r, f, row}), MibValue::String(event.name));
      b.emplace_back(Indexed(Column(kFrameAttributes, 3), {r, f, row}), MibValue::String(event.text));
      b.emplace_back(Indexed(Column(kFrameAttributes, 4), {r, f, row}), MibValue::Integer(event.health));
      break;
    case HealthEvent::Kind::kModule:
      b.emplace_back(Indexed(Column(kModules, 2), {r, f, row}), MibValue::String(event.name));
      b.emplace_back(Indexed(Column(kModules, 3), {r, f, row}), MibValue::Integer(event.health));
      break;
    case HealthEvent::Kind::kModuleAttribute:
      b.emplace_back(Indexed(Column(kModuleAttributes, 2), {r, f, row, attribute}), MibValue::String(event.name));
      b.emplace_back(Indexed(Column(kModuleAttributes, 3), {r, f, row, attribute}), MibValue::String(event.text));
      b.emplace_back(Indexed(Column(kModuleAttributes, 4), {r, f, row, attribute}), MibValue::Integer(event.health));
      break;
  }
  return notification;
}

// The scalars capture this, so the object has to stay in place for as long as m_region serves
// requests.
RouterMib::RouterMib(Poller& poller, SubagentRuntime& runtime)
    : m_poller(poller), m_runtime(runtime), m_region(kGroup) {
  for (auto& threshold : m_thresholds) threshold = kThresholdDefault;
  m_poller.SetPeriod(kDefaultPollingMs);
  m_region.AddScalar({Append(kGroup, {1, 1, 0}), [this] { return MibValue::Gauge(m_routerCount); }, {}, {}, ""});
  // The default is also the lowest period accepted: 3800 and 60000 pass, 3799 does not.
  m_region.AddScalar({Append(kGroup, {1, 2, 0}), [this] { return MibValue::Gauge(m_pollingMs); },
                      [](std::int64_t v) { return v >= kDefaultPollingMs && v <= kMaxPollingMs; },
                      [this](std::int64_t v) {
                        // Kept for the getter and handed to the poller, so that a read returns the
                        // period last set.
                        m_pollingMs = static_cast<std::uint32_t>(v);
                        m_poller.SetPeriod(m_pollingMs);
                      },
                      "pollingFrequency"});
  // Same order as Thresholds and KindOf: i = 2 is kGroup.2.3.0, the threshold for module events.
  const char* names[] = {"frameConnectionHealthTrapEnable", "frameAttributeHealthStateTrapEnable",
                         "moduleHealthStateTrapEnable", "moduleAttributeHealthStateTrapEnable"};
  for (std::uint32_t i = 0; i < m_thresholds.size(); ++i) {
    m_region.AddScalar({Append(kGroup, {2, i + 1, 0}), [this, i] { return MibValue::Integer(m_thresholds[i]); },
                        IsValidThreshold, [this, i](std::int64_t v) { m_thresholds[i] = static_cast<std::int32_t>(v); },
                        names[i]});
  }
}

// Each load is atomic, but the four together are not: a threshold set during the loop may or may
// not be in the copy.
Thresholds RouterMib::CurrentThresholds() const {
  Thresholds thresholds{};
  for (std::size_t i = 0; i < thresholds.size(); ++i) thresholds[i] = m_thresholds[i];
  return thresholds;
}

void RouterMib::Publish(std::shared_ptr<const RouterSnapshot> snapshot, const std::vector<RoutedEvent>& events) {
  m_routerCount = static_cast<std::uint32_t>(snapshot->routers.size());
  // The rows are handed over before the notifications, so that a manager that reads back after one
  // finds the state it announces.
  m_region.PublishRows(std::make_shared<MibRows>(BuildRouterRows(*snapshot)));
  // One copy serves the whole cycle, so its events are judged alike even if a threshold is set
  // meanwhile.
  const Thresholds thresholds = CurrentThresholds();
  for (const RoutedEvent& event : events) {
    if (auto notification = RouterNotification(event, thresholds)) m_runtime.Notify(std::move(*notification));
  }
}

}  // namespace lx::snmp::router

/*
 * Turns the records of a poll into MIB rows and notification contents. Panels and routers first
 * become plain rows or views, and one bindings function for each kind then gives the cells both to
 * the table and to the notifications, so the two agree on OIDs and values. PanelMonitor is the
 * part that keeps state between polls: Update compares the new answer with the last one, and
 * AddPanelRows shows what the latest Update left. Routers and the system are computed afresh from
 * their arguments.
 */
#include "LxCtrlSysSubagent/ControlSystemModel.h"

#include <algorithm>
#include <set>

namespace lx::snmp::ctrlsys {

namespace {

// A cell lies at group.3.1.column.row, so column 5 of row 2 in the panel table is
// kPanelGroup.3.1.5.2.
Oid Cell(const Oid& group, std::uint32_t column, std::uint32_t row) { return Append(group, {3, 1, column, row}); }

// The code is also the position of "Panel On Secondary" in kTexts, so the two have to change
// together.
constexpr std::uint32_t kPanelOnSecondary = 4;

std::int32_t PanelErrorSeverity(std::uint32_t code) { return code == kPanelOnSecondary ? 2 : 5; }

// Without a listed panel the name stays empty and the model reads "Unknown", which differs from
// the "Unknown Panel Type" of a listed panel whose model number is unusable.
PanelErrorRow RowFor(const PanelRecord* panel, const std::string& hostName) {
  PanelErrorRow row;
  row.hostName = hostName;
  if (panel != nullptr) {
    row.mnemonic = panel->name;
    row.model = PanelModelText(panel->model);
  } else {
    row.model = "Unknown";
  }
  return row;
}

}  // namespace

// The code indexes the table directly, so the order of the texts is fixed by the codes; 6 and
// above give "Unknown Error".
std::string PanelErrorText(std::uint32_t code) {
  static const char* const kTexts[] = {"Bad ID",           "Bad Configuration",  "Duplicate ID",
                                       "Dropped Panel",    "Panel On Secondary", "Server Comm Error"};
  return code < std::size(kTexts) ? kTexts[code] : "Unknown Error";
}

// The signed view sends 0 and anything from 0x80000000 up to the unknown text: 0xFFFFFFFF counts
// as -1.
std::string PanelModelText(std::uint32_t model) {
  return static_cast<std::int32_t>(model) < 1 ? "Unknown Panel Type" : std::to_string(model);
}

// Builds the new panels and rows first, derives the events by comparing them with the old members,
// and replaces the members at the end.
std::vector<PanelErrorRow> PanelMonitor::Update(const std::vector<PanelRecord>& panels,
                                                const std::vector<PanelErrorRecord>& errors,
                                                const std::string& hostName) {
  std::map<std::uint32_t, PanelRecord> newPanels;
  // If an IP address is listed twice, the later panel wins.
  for (const PanelRecord& panel : panels) newPanels[panel.ipAddress] = panel;
  std::vector<PanelErrorRow> newRows;
  std::set<std::uint32_t> seen;
  for (const PanelErrorRecord& error : errors) {
    // The first error of an IP address wins and later ones are dropped before numbering. Errors
    // for A, A and B therefore give rows 1 and 2 without a gap.
    if (!seen.insert(error.ipAddress).second) continue;
    const auto panel = newPanels.find(error.ipAddress);
    PanelErrorRow row = RowFor(panel == newPanels.end() ? nullptr : &panel->second, hostName);
    row.controlPanelId = error.panelAddress;
    row.ipAddress = error.ipAddress;
    row.errorCode = error.errorCode;
    row.description = PanelErrorText(error.errorCode);
    row.severity = PanelErrorSeverity(error.errorCode);
    row.index = static_cast<std::uint32_t>(newRows.size() + 1);
    newRows.push_back(std::move(row));
  }

  std::vector<PanelErrorRow> events;
  for (const auto& [ip, panel] : newPanels) {
    // On the first answered poll m_panels is empty, so each listed panel is reported on line. A
    // panel that vanishes sends nothing, but counts as new when it returns.
    if (m_panels.contains(ip)) continue;
    PanelErrorRow online = RowFor(&panel, hostName);
    online.controlPanelId = panel.panelAddress;
    online.ipAddress = ip;
    online.description = "On Line";
    online.severity = 1;
    // The on-line event borrows the row number of the panel's error, if it has one; otherwise the
    // index stays 0.
    for (const PanelErrorRow& row : newRows) {
      if (row.ipAddress == ip) online.index = row.index;
    }
    events.push_back(std::move(online));
  }
  for (const PanelErrorRow& row : newRows) {
    bool known = false;
    // Address and code decide, not the index: a row that only moved up sends nothing, while a new
    // code at the same address does.
    for (const PanelErrorRow& old : m_rows) known = known || (old.ipAddress == row.ipAddress && old.errorCode == row.errorCode);
    if (!known) events.push_back(row);
  }
  // Must stay after both loops, which read the old members as well as the local copies emptied
  // here.
  m_panels = std::move(newPanels);
  m_rows = std::move(newRows);
  return events;
}

void AddPanelRows(MibRows& rows, const PanelMonitor& monitor) {
  rows[Append(kPanelGroup, {1, 2, 0})] = MibValue::Gauge(static_cast<std::uint32_t>(monitor.ConnectedPanels()));
  rows[Append(kPanelGroup, {1, 3, 0})] = MibValue::Gauge(static_cast<std::uint32_t>(monitor.ErrorRows().size()));
  for (const PanelErrorRow& row : monitor.ErrorRows()) {
    for (auto& [oid, value] : PanelBindings(row)) rows[oid] = std::move(value);
  }
}

// The error code has no column of its own; the description carries its text. The name is cut to 8
// characters, and an event with index 0 gets OIDs that end in .0.
std::vector<std::pair<Oid, MibValue>> PanelBindings(const PanelErrorRow& row) {
  const std::uint32_t i = row.index;
  return {{Cell(kPanelGroup, 2, i), MibValue::String(row.hostName)},
          {Cell(kPanelGroup, 3, i), MibValue::Gauge(row.serverApplicationId)},
          {Cell(kPanelGroup, 4, i), MibValue::String(row.panelDescription)},
          {Cell(kPanelGroup, 5, i), MibValue::String(row.mnemonic.substr(0, 8))},
          {Cell(kPanelGroup, 6, i), MibValue::Gauge(row.controlPanelId)},
          {Cell(kPanelGroup, 7, i), MibValue::IpAddress(row.ipAddress)},
          {Cell(kPanelGroup, 8, i), MibValue::String(row.model)},
          {Cell(kPanelGroup, 9, i), MibValue::String(row.description)},
          {Cell(kPanelGroup, 10, i), MibValue::Integer(row.severity)}};
}

RouterView ViewOf(const RouterRecord& router, const ControllerIdentity& identity) {
  RouterView view;
  view.id = router.id;
  view.name = router.name;
  view.online = router.online;
  // On controller 1 being on line is enough; on controller 2 the router must also not be active
  // there.
  view.activeOnPrimary = router.online && (identity.number == 1 || !router.active);
  view.hasRedundantHost = identity.hasPartner;
  const auto pointHealth = [](const ControlPoint& point) { return point.online ? 0 : 2; };
  // One bad control point is enough for 2, so the secondary is asked only when the primary is
  // healthy. With neither configured the state stays 4.
  if (router.primary.configured) {
    view.linkState = pointHealth(router.primary);
    if (view.linkState == 0 && router.secondary.configured) view.linkState = pointHealth(router.secondary);
  } else if (router.secondary.configured) {
    view.linkState = pointHealth(router.secondary);
  }
  // Being off line outweighs the links. An on-line router with link state 4 gets 2, just like one
  // with a link down.
  view.health = !router.online ? 5 : view.linkState == 0 ? 1 : 2;
  return view;
}

std::vector<RouterView> RouterViews(const std::vector<RouterRecord>& answered, std::optional<std::uint32_t> configured,
                                    const std::vector<ConfiguredRouter>& listed, const ControllerIdentity& identity) {
  std::vector<RouterView> views;
  for (const RouterRecord& router : answered) views.push_back(ViewOf(router, identity));
  // Without a configured count nothing can be called lost, and surplus answers are kept.
  if (!configured || *configured <= views.size()) return views;
  auto lost = listed.begin();
  const auto isAnswered = [&](const ConfiguredRouter& router) {
    return std::any_of(answered.begin(), answered.end(), [&](const RouterRecord& r) { return r.id == router.id; });
  };
  // With 4 configured, routers 1 and 3 answered and 1, 2 and 3 listed, the first added row skips 1
  // and takes the name of 2; the next skips 3, finds the list at its end and stays nameless.
  while (views.size() < *configured) {
    while (lost != listed.end() && isAnswered(*lost)) ++lost;
    RouterView view;
    // Moving on after taking the name keeps one listed entry from naming two rows.
    if (lost != listed.end()) view.name = (lost++)->name;
    views.push_back(std::move(view));
  }
  return views;
}

// The row number is the position in the list plus 1, not the router ID, so a router changes rows
// when the order of the answer changes.
void AddRouterRows(MibRows& rows, const std::vector<RouterView>& routers) {
  for (std::uint32_t i = 0; i < routers.size(); ++i) {
    for (auto& [oid, value] : RouterBindings(routers[i], i + 1)) rows[oid] = std::move(value);
  }
}

std::vector<std::pair<Oid, MibValue>> RouterBindings(const RouterView& router, std::uint32_t index) {
  // SNMP's TruthValue has 1 for true and 2 for false. Column 8 is true for link state 0 alone, so
  // 4 reads as false like 2.
  const auto truth = [](bool b) { return MibValue::Integer(b ? 1 : 2); };
  return {{Cell(kRouterGroup, 2, index), MibValue::String(router.name)},
          {Cell(kRouterGroup, 3, index), MibValue::Gauge(router.id)},
          {Cell(kRouterGroup, 4, index), truth(router.online)},
          {Cell(kRouterGroup, 5, index), truth(router.activeOnPrimary)},
          {Cell(kRouterGroup, 6, index), truth(router.hasRedundantHost)},
          // The protocol by name; the router server's answer names none.
          {Cell(kRouterGroup, 7, index), MibValue::String("Unknown protocol")},
          {Cell(kRouterGroup, 8, index), truth(router.linkState == 0)},
          {Cell(kRouterGroup, 9, index), MibValue::Integer(router.health)}};
}

// The controller's number is the row index, so the two controllers fill different rows of the same
// table.
void AddSystemRows(MibRows& rows, const ControllerIdentity& identity, const SystemView& view) {
  rows[Cell(kSystemGroup, 2, identity.number)] = MibValue::String(identity.HostName());
  rows[Cell(kSystemGroup, 3, identity.number)] = MibValue::Integer(view.health);
}

namespace {

std::vector<std::pair<Oid, MibValue>> IdentityBindings(const ControllerIdentity& identity, const SystemView& view,
                                                        bool withVersion) {
  std::vector<std::pair<Oid, MibValue>> b{{Append(kSystemGroup, {1, 1, 0}), MibValue::String(kModelName)}};
  if (withVersion) b.emplace_back(Append(kSystemGroup, {1, 2, 0}), MibValue::String(identity.softwareVersion));
  b.emplace_back(Append(kSystemGroup, {1, 3, 0}), MibValue::String(view.description));
  b.emplace_back(Append(kSystemGroup, {1, 4, 0}), MibValue::String(view.location));
  return b;
}

}  // namespace

std::vector<std::pair<Oid, MibValue>> RunningBindings(const ControllerIdentity& identity, const SystemView& view) {
  auto b = IdentityBindings(identity, view, true);
  // The cell that holds the plain host name in the table carries a sentence here, such as
  // "Controller 1 is Active".
  b.emplace_back(Cell(kSystemGroup, 2, identity.number),
                 MibValue::String(identity.HostName() + (view.active ? " is Active" : " is on Standby")));
  b.emplace_back(Append(kSystemGroup, {2, 1, 0}), MibValue::Integer(view.active ? 1 : 2));
  return b;
}

std::vector<std::pair<Oid, MibValue>> SystemHealthBindings(const ControllerIdentity& identity, const SystemView& view) {
  auto b = IdentityBindings(identity, view, false);
  b.emplace_back(Cell(kSystemGroup, 2, identity.number), MibValue::String(identity.HostName()));
  b.emplace_back(Cell(kSystemGroup, 3, identity.number), MibValue::Integer(view.health));
  return b;
}

}  // namespace lx::snmp::ctrlsys

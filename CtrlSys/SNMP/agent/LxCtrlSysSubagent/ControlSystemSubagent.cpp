/*
 * Polls the distributor and the controller's state, publishes the result as MIB rows and sends the
 * notifications that the thresholds let through. RunControlSystemSubagent wires the parts together
 * and registers the subagent with the Poller; Poll then gathers system, routers and panels in that
 * order and hands one complete row set to the region. The scalars work apart from these rows:
 * their functions read and write members directly, so a threshold set by a manager counts from the
 * next time a poll reads it. The runtime has to be started before polling begins and shut down
 * after polling has stopped.
 */
#include "LxCtrlSysSubagent/ControlSystemSubagent.h"

#include <cstdio>

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/Health.h"
#include "LxCtrlSysSubagent/MasterWatch.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::snmp::ctrlsys {

namespace {

constexpr std::uint16_t kLogEchoPort = 9174;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Notifications below .2.0: running 1, not running 2, system health 3..5, router health 6..8,
// panel 9..11.
constexpr std::uint32_t kRunning = 1, kNotRunning = 2, kSystemHealth = 3, kRouterHealth = 6, kPanelEvent = 9;

// PollSystem gives the values their meaning: 1 sends running and not running, 5 only not running,
// 6 neither.
bool AcceptsRunningThreshold(std::int64_t v) { return v == 1 || v == 5 || v == 6; }

}  // namespace

// Opens no connection; the client is created by the first Ask.
StatusClient::StatusClient(std::uint32_t address, std::uint16_t port) : m_address(address), m_port(port) {}

// Defined here because deleting the client needs the complete type CEECPProtocolClient, which this
// file includes.
StatusClient::~StatusClient() = default;

std::optional<SystemStatus> StatusClient::Ask(StatusType type) {
  // A connection that worked is used again; after a failed exchange the next call connects anew
  // before it asks.
  if (!m_client) m_client = std::make_unique<CEECPProtocolClient>(m_address, m_port);
  else if (!m_connected) m_client->ConnectToController(m_address);
  lx::eecp::SystemStatusRequest request;
  request.words = {1, type};
  CEECPBuffer reply;
  m_connected = m_client->Exchange(request, reply);
  if (!m_connected) return std::nullopt;
  std::string problem;
  std::optional<SystemStatus> status = DecodeSystemStatus(reply.Fields(), type, problem);
  // An answer that cannot be decoded also yields nothing, but m_connected stays true, so the next
  // call does not reconnect.
  if (!status) std::printf("StatusClient::Ask: unusable system-status answer (%s)\n", problem.c_str());
  return status;
}

ControllerIdentity ReadControllerIdentity() {
  ControllerIdentity identity;
  // Any number other than 1 becomes 2, which keeps the row index in step with the name HostName
  // gives.
  identity.number = ReadControllerNumber() == 1 ? 1 : 2;
  identity.hasPartner = ReadPartnerControllerNumber() != 0;
  identity.softwareVersion = ReadCtrlSysConfigString("InstalledVersion");
  return identity;
}

ConfiguredCounts ReadConfiguredCounts() {
  CLxDbConn database;
  const auto count = [&database](const char* table) -> std::optional<std::uint32_t> {
    std::int32_t n = 0;
    // A failed query and a negative count both yield no value, so Poll leaves the object out
    // instead of showing 0 routers or panels.
    if (CLxDbUtils::CountRows(&database, table, "", &n) != sLxSuccess || n < 0) {
      std::printf("ReadConfiguredCounts: the control database gave no count of %s\n", table);
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
  };
  ConfiguredCounts counts{count("Router"), count("Panel"), {}};
  LxIdNameList routers;
  if (CLxDbUtils::ReadIdNameTable(&database, "Router", "Name", &routers) == sLxSuccess) {
    for (const auto& [id, name] : routers) {
      // Negative IDs are skipped because the cast would turn them into large numbers: -1 would
      // become 4294967295.
      if (id >= 0) counts.routerNames.push_back({static_cast<std::uint32_t>(id), name});
    }
  } else {
    // The counts remain usable without the names; RouterViews then adds its off-line rows
    // nameless.
    std::printf("ReadConfiguredCounts: the control database gave no router names\n");
  }
  return counts;
}

// The counts are handed over once and kept, so a router added to the database later shows only
// after a restart. AddScalars stores `this` and references to members in the region, so the object
// must stay where it is while the region is in use.
ControlSystemSubagent::ControlSystemSubagent(Poller& poller, SubagentRuntime& runtime, ControllerIdentity identity,
                                             StatusClient& status, ControllerState controller,
                                             ConfiguredCounts counts, LogLine log)
    : m_poller(poller), m_runtime(runtime), m_identity(std::move(identity)), m_status(status),
      m_controller(std::move(controller)), m_counts(counts), m_log(std::move(log)), m_region(kGroups) {
  m_poller.SetPeriod(kDefaultPollingMs);
  AddScalars();
}

void ControlSystemSubagent::AddScalars() {
  // The inner function holds its own copy of the text, so it does not depend on the argument after
  // the call.
  const auto text = [](std::string value) { return [value] { return MibValue::String(value); }; };
  const auto threshold = [this](const Oid& oid, std::atomic<std::int32_t>& value,
                                std::function<bool(std::int64_t)> accepts, const char* stored) {
    // The value is captured by reference: reads give the current threshold and a write changes the
    // member the polls use.
    m_region.AddScalar({oid, [&value] { return MibValue::Integer(value); }, std::move(accepts),
                        [&value](std::int64_t v) { value = static_cast<std::int32_t>(v); }, stored});
  };
  m_region.AddScalar({Append(kSystemGroup, {1, 1, 0}), text(kModelName), {}, {}, ""});
  m_region.AddScalar({Append(kSystemGroup, {1, 2, 0}), text(m_identity.softwareVersion), {}, {}, ""});
  const auto userText = [this](const Oid& oid, UserText& value, const char* stored) {
    MibRegion::Scalar scalar{oid, [&value] { return MibValue::String(value.Get()); }, {}, {}, stored};
    // Counts bytes, not characters: 32 are accepted and 33 refused, so text in UTF-8 may reach the
    // limit with fewer characters.
    scalar.acceptsText = [](const std::string& t) { return t.size() <= kMaxUserText; };
    scalar.writeText = [&value](const std::string& t) { value.Set(t); };
    m_region.AddScalar(std::move(scalar));
  };
  userText(Append(kSystemGroup, {1, 3, 0}), m_description, "userDescription");
  userText(Append(kSystemGroup, {1, 4, 0}), m_location, "userLocation");
  m_region.AddScalar({Append(kSystemGroup, {1, 5, 0}),
                      [this] { return MibValue::Integer(m_identity.hasPartner ? 1 : 2); }, {}, {}, ""});
  m_region.AddScalar({Append(kSystemGroup, {1, 6, 0}), [] { return MibValue::Gauge(1); }, {}, {}, ""});
  // The default is also the lower bound, so a manager can slow the polling down but not speed it
  // up past the default.
  m_region.AddScalar({Append(kSystemGroup, {1, 7, 0}), [this] { return MibValue::Gauge(m_pollingMs); },
                      [](std::int64_t v) { return v >= kDefaultPollingMs && v <= kMaxPollingMs; },
                      [this](std::int64_t v) {
                        m_pollingMs = static_cast<std::uint32_t>(v);
                        // Member and poller must change together, or a manager would read a period
                        // that is not in force.
                        m_poller.SetPeriod(m_pollingMs);
                      },
                      ""});
  // This and the next scalar show what the last PollSystem stored; reading them asks the
  // controller nothing.
  m_region.AddScalar({Append(kSystemGroup, {2, 1, 0}), [this] { return MibValue::Integer(m_active ? 1 : 2); }, {}, {}, ""});
  m_region.AddScalar({Append(kSystemGroup, {2, 2, 0}), [this] { return MibValue::Integer(m_health); }, {}, {}, ""});
  threshold(Append(kSystemGroup, {2, 3, 0}), m_runningThreshold, AcceptsRunningThreshold, "");
  threshold(Append(kSystemGroup, {2, 4, 0}), m_systemHealthThreshold, IsValidThreshold, "");
  threshold(Append(kRouterGroup, {2, 1, 0}), m_routerThreshold, IsValidThreshold, "");
  threshold(Append(kPanelGroup, {2, 1, 0}), m_panelThreshold, IsValidThreshold, "");
}

// Starts from an empty set each time, so a row that is not added again disappears with the
// publishing. Notifications go out while the parts are gathered, before the new rows are
// published.
bool ControlSystemSubagent::Poll() {
  MibRows rows;
  const SystemView system = PollSystem();
  AddSystemRows(rows, m_identity, system);
  if (m_counts.routers) rows[Append(kRouterGroup, {1, 1, 0})] = MibValue::Gauge(*m_counts.routers);
  if (m_counts.panels) rows[Append(kPanelGroup, {1, 1, 0})] = MibValue::Gauge(*m_counts.panels);
  PollRouters(rows);
  PollPanels(rows);
  m_region.PublishRows(std::make_shared<MibRows>(std::move(rows)));
  return true;
}

SystemView ControlSystemSubagent::PollSystem() {
  SystemView view;
  view.description = m_description.Get();
  view.location = m_location.Get();
  // The active controller runs only while its system master does.
  const std::optional<bool> master = m_controller.masterRunning ? m_controller.masterRunning() : std::nullopt;
  // An unknown master state counts as running, so the controller's own flag decides; only a
  // definite false makes an active controller count as not active.
  view.active = m_controller.active() && master.value_or(true);
  view.health = m_controller.healthy() ? kHealthInformation : kHealthWarning;
  // Stores the new health and fetches the previous one in a single step, for the comparison
  // further down.
  const std::int32_t before = m_health.exchange(view.health);
  m_active = view.active;
  // Read once, so that a manager's write during the poll cannot make the checks below work with
  // different values.
  const std::int32_t running = m_runningThreshold;
  if (running != 6) {
    // The running state is sent on every poll, not only on a change: with threshold 1 each poll
    // sends exactly one of the two.
    if (view.active && running == 1) Send(kRunning, RunningBindings(m_identity, view));
    if (!view.active) Send(kNotRunning, RunningBindings(m_identity, view));
  }
  // Unlike the running state, health is reported only when it differs from the previous poll.
  if (before != view.health) {
    SendByHealth(view.health, m_systemHealthThreshold, kSystemHealth,
                 [&] { return SystemHealthBindings(m_identity, view); });
  }
  return view;
}

void ControlSystemSubagent::PollRouters(MibRows& rows) {
  const std::optional<SystemStatus> status = m_status.Ask(kRouterStatus);
  // Cleared before the answer is looked at, so a poll without one publishes no router rows. Panels
  // differ: they keep their last state.
  m_routers.clear();
  if (status) m_routers = RouterViews(status->routers, m_counts.routers, m_counts.routerNames, m_identity);
  AddRouterRows(rows, m_routers);
  for (std::uint32_t i = 0; i < m_routers.size(); ++i) {
    // Each router is judged on every poll, so one that stays unhealthy is reported again each time
    // its threshold allows it.
    SendByHealth(m_routers[i].health, m_routerThreshold, kRouterHealth,
                 [&] { return RouterBindings(m_routers[i], i + 1); });
  }
}

void ControlSystemSubagent::PollPanels(MibRows& rows) {
  const std::optional<SystemStatus> panels = m_status.Ask(kPanelList);
  // The errors are asked for only once the panel list has come, since Update needs both answers.
  const std::optional<SystemStatus> errors = panels ? m_status.Ask(kPanelNetworkErrors) : std::nullopt;
  if (panels && errors) {
    // Update yields only what is new, so an error that persists is not sent again on the next
    // poll, in contrast to the routers.
    for (const PanelErrorRow& event : m_panels.Update(panels->panels, errors->panelErrors, m_identity.HostName())) {
      SendByHealth(event.severity, m_panelThreshold, kPanelEvent, [&] { return PanelBindings(event); });
    }
  }
  // Stands outside the condition so that after a missed answer the rows of the last complete one
  // are published again.
  AddPanelRows(rows, m_panels);
}

void ControlSystemSubagent::SendByHealth(std::int32_t health, std::int32_t threshold, std::uint32_t first,
                                         const std::function<std::vector<std::pair<Oid, MibValue>>()>& bindings) {
  // Health and threshold together decide whether anything is sent; the bindings are built only if
  // it is.
  const Severity severity = NotificationFor(health, threshold);
  if (severity == Severity::kNone) return;
  const std::uint32_t offset = severity == Severity::kInformation ? 0 : severity == Severity::kWarning ? 1 : 2;
  // The three notifications of a group are numbered in a row: for routers, with `first` 6,
  // information is 6, warning 7 and the remaining severity 8.
  Send(first + offset, bindings());
}

// Only string values enter the log line; numbers and addresses are left out. The line has to be
// built before Notify, because `sent` is moved away there.
void ControlSystemSubagent::Send(std::uint32_t notification, std::vector<std::pair<Oid, MibValue>> bindings) {
  Notification sent{Append(kNotifications, {notification}), std::move(bindings)};
  std::string line = "Sent notification " + ToText(sent.trap);
  for (const auto& [oid, value] : sent.bindings) {
    if (value.kind == MibValue::Kind::kString) line += " \"" + value.text + "\"";
  }
  m_log(line);
  m_runtime.Notify(std::move(sent));
}

// The subagent keeps references to the poller, runtime and status client, and its functions refer
// to controllerState, master and log. These are declared before it and so outlive it.
bool RunControlSystemSubagent(const std::atomic<bool>& running) {
  AgentLog log("", "LxCtrlSys SNMP", kLogEchoPort);
  const std::string store = StoreFolder();
  Poller poller;
  SubagentRuntime runtime({kCtrlSysServiceName, kCtrlSysSubagentOid, "Quorvex Control System Subagent"});
  LxControllerStateReaderWriter controllerState(kCtrlSysServiceName);
  StatusClient status(kLoopback, kDistributorPort);
  MasterWatch master(GetComputerName());
  ControlSystemSubagent subagent(poller, runtime, ReadControllerIdentity(), status,
                                 {[&] { return controllerState.GetControllerActive(); },
                                  [&] { return controllerState.QueryControllerHealthyState(); },
                                  [&] { return master.MasterRunning(); }},
                                 ReadConfiguredCounts(),
                                 [&log](const std::string& line) { log.Write(line); });
  runtime.AddRegion(subagent.Region(), "lxCtrlSysGroup");
  if (!runtime.Start(store, AgentXSocket(store))) return CannotServe("The SNMP library could not start", &log);
  // Registered only after the runtime has started, so no poll sends a notification before that; a
  // failed start returns without any polling.
  poller.Register(&subagent);
  poller.Start();
  runtime.Run(running);
  // Polling ends before the runtime shuts down, because a poll still under way could call Notify
  // on it.
  poller.Stop();
  poller.Unregister(&subagent);
  runtime.Shutdown();
  return true;
}

}  // namespace lx::snmp::ctrlsys

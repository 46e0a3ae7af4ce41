// The control-system subagent: one polling source that asks this controller's distributor
// (client protocol, 127.0.0.1:9193) for panels, panel errors and routers and the local
// controller-state service for this controller's role and health, publishes the three groups'
// rows under 1.3.6.1.4.1.32473.3.1.1.1 and sends their notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Frame/MibRegion.h"
#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxCtrlSysSubagent/ControlSystemModel.h"

class CEECPProtocolClient;

namespace lx::snmp::ctrlsys {

inline constexpr const char* kCtrlSysServiceName = "LxSNMPCtrlSysSubagent";
inline constexpr std::uint32_t kDefaultPollingMs = 3600;
inline constexpr std::uint32_t kMaxPollingMs = 60000;
inline constexpr std::uint16_t kDistributorPort = 9193;

// The system-status question over the client protocol's own client: replies are framed and
// matched to their request by it. A request that is not answered ends the connection; the next
// request connects again.
class StatusClient {
 public:
  StatusClient(std::uint32_t address, std::uint16_t port);
  ~StatusClient();
  std::optional<SystemStatus> Ask(StatusType type);

 private:
  std::uint32_t m_address;
  std::uint16_t m_port;
  std::unique_ptr<CEECPProtocolClient> m_client;
  bool m_connected = false;
};

// This controller's role and health, as the local controller-state service gives them, and
// whether its system master runs (none: not known; the role alone then says it).
struct ControllerState {
  std::function<bool()> active;
  std::function<bool()> healthy;
  std::function<std::optional<bool>()> masterRunning = {};
};

ControllerIdentity ReadControllerIdentity();

// The routers and panels the control database lists, read once at start; nothing for a count
// the database did not give.
struct ConfiguredCounts {
  std::optional<std::uint32_t> routers;
  std::optional<std::uint32_t> panels;
  std::vector<ConfiguredRouter> routerNames;  // the Router table's IDs and names, when it was read
};
ConfiguredCounts ReadConfiguredCounts();

// A text a manager sets (description, location): read and written from any thread.
class UserText {
 public:
  explicit UserText(std::string initial) : m_text(std::move(initial)) {}
  std::string Get() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }
  void Set(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_text = text;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

class ControlSystemSubagent : public PollingSource {
 public:
  using LogLine = std::function<void(const std::string&)>;
  // `log` takes a line for every notification sent.
  ControlSystemSubagent(Poller& poller, SubagentRuntime& runtime, ControllerIdentity identity,
                        StatusClient& status, ControllerState controller, ConfiguredCounts counts, LogLine log);
  MibRegion& Region() { return m_region; }
  bool Poll() override;

 private:
  void AddScalars();
  SystemView PollSystem();
  void PollRouters(MibRows& rows);
  void PollPanels(MibRows& rows);
  void Send(std::uint32_t notification, std::vector<std::pair<Oid, MibValue>> bindings);
  void SendByHealth(std::int32_t health, std::int32_t threshold, std::uint32_t first,
                    const std::function<std::vector<std::pair<Oid, MibValue>>()>& bindings);

  Poller& m_poller;
  SubagentRuntime& m_runtime;
  ControllerIdentity m_identity;
  StatusClient& m_status;
  ControllerState m_controller;
  ConfiguredCounts m_counts;
  LogLine m_log;
  MibRegion m_region;
  std::atomic<std::uint32_t> m_pollingMs{kDefaultPollingMs};
  std::atomic<std::int32_t> m_runningThreshold{5};
  std::atomic<std::int32_t> m_systemHealthThreshold{5};
  std::atomic<std::int32_t> m_routerThreshold{2};
  std::atomic<std::int32_t> m_panelThreshold{2};
  UserText m_description{kDefaultDescription};
  UserText m_location{kDefaultLocation};
  std::atomic<bool> m_active{false};
  std::atomic<std::int32_t> m_health{5};
  std::vector<RouterView> m_routers;  // polling thread only
  PanelMonitor m_panels;              // polling thread only
};

// The service's body: runs until `running` drops.
bool RunControlSystemSubagent(const std::atomic<bool>& running);

}  // namespace lx::snmp::ctrlsys

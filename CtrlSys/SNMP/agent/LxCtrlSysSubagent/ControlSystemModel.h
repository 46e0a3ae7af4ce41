// What the control-system subagent makes of the distributor's answers and the controller's
// state: the panel error table and its notifications, the routers table with each router's
// health, and the control system's own running and health state. Knows nothing of sockets or
// of the SNMP library; the rows and notifications it builds go to the MIB region as they are.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Frame/MibRegion.h"
#include "Frame/SubagentRuntime.h"
#include "LxCtrlSysSubagent/SystemStatus.h"

namespace lx::snmp::ctrlsys {

// 1.3.6.1.4.1.32473.3.1.1: the agent capabilities; the groups are below .1, notifications .2.0.
inline const Oid kCtrlSysSubagentOid{1, 3, 6, 1, 4, 1, 32473, 3, 1, 1};
inline const Oid kGroups = Append(kCtrlSysSubagentOid, {1});
inline const Oid kNotifications = Append(kCtrlSysSubagentOid, {2, 0});
inline const Oid kSystemGroup = Append(kGroups, {1});
inline const Oid kRouterGroup = Append(kGroups, {2});
inline const Oid kPanelGroup = Append(kGroups, {3});

// Which controller this is: "Controller 1" or "Controller 2" by its number.
struct ControllerIdentity {
  std::uint32_t number = 2;
  bool hasPartner = false;
  std::string softwareVersion;
  std::string HostName() const { return number == 1 ? "Controller 1" : "Controller 2"; }
};

// ---- panels ---------------------------------------------------------------------------------

// One row of the panel error table, and the content of every panel notification.
struct PanelErrorRow {
  std::string hostName;
  std::uint32_t serverApplicationId = 1;
  std::string panelDescription;
  std::string mnemonic;
  std::uint32_t controlPanelId = 0;
  std::uint32_t ipAddress = 0;
  std::string model;
  std::string description;
  std::int32_t severity = 5;
  std::uint32_t index = 0;  // row number, 1-based; 0 for a panel without a row
  std::uint32_t errorCode = 0;
};

std::string PanelErrorText(std::uint32_t code);
std::string PanelModelText(std::uint32_t model);

// The panels and errors of the last answered poll. A poll whose answer did not come changes
// nothing, so a distributor that is away for a while sends no notification and none when it is
// back. Every panel that appears is reported on line; every error that appears or changes its
// code is reported, for a listed panel as for one the panel server has lost.
class PanelMonitor {
 public:
  // The notifications of this change, in the order to send.
  std::vector<PanelErrorRow> Update(const std::vector<PanelRecord>& panels,
                                    const std::vector<PanelErrorRecord>& errors, const std::string& hostName);
  const std::vector<PanelErrorRow>& ErrorRows() const { return m_rows; }
  std::size_t ConnectedPanels() const { return m_panels.size(); }

 private:
  std::map<std::uint32_t, PanelRecord> m_panels;  // by IP address
  std::vector<PanelErrorRow> m_rows;              // the first error of each IP address
};

void AddPanelRows(MibRows& rows, const PanelMonitor& monitor);
std::vector<std::pair<Oid, MibValue>> PanelBindings(const PanelErrorRow& row);

// ---- routers --------------------------------------------------------------------------------

struct RouterView {
  std::uint32_t id = 0;
  std::string name;
  bool online = false;
  bool activeOnPrimary = false;
  bool hasRedundantHost = false;
  std::int32_t linkState = 4;  // 0 every configured control point healthy, 2 one is not, 4 none
  std::int32_t health = 5;     // 1 on line with healthy links, 2 on line with a link down, 5 off line
};

RouterView ViewOf(const RouterRecord& router, const ControllerIdentity& identity);

// A router of the control database.
struct ConfiguredRouter {
  std::uint32_t id = 0;
  std::string name;
};
// The routers of an answer in its order, then one off-line row (ID 0, health 5) for each router
// the control database lists beyond them: a configured router the router server does not
// report is lost to it. Such a row, and its notification, carry the name of a listed router the
// answer lacks (`listed`, in its order), so that a manager is told which router was lost.
std::vector<RouterView> RouterViews(const std::vector<RouterRecord>& answered, std::optional<std::uint32_t> configured,
                                    const std::vector<ConfiguredRouter>& listed, const ControllerIdentity& identity);
void AddRouterRows(MibRows& rows, const std::vector<RouterView>& routers);
std::vector<std::pair<Oid, MibValue>> RouterBindings(const RouterView& router, std::uint32_t index);

// ---- the control system ---------------------------------------------------------------------

inline constexpr const char* kModelName = "LX4000";
inline constexpr const char* kDefaultDescription = "LX4000 Router Control System";
inline constexpr const char* kDefaultLocation = "Unknown Location";

// The longest description and location a manager may set.
inline constexpr std::size_t kMaxUserText = 32;

struct SystemView {
  bool active = false;
  std::int32_t health = 5;  // 1 healthy, 2 not healthy, 5 not yet known
  std::string description = kDefaultDescription;
  std::string location = kDefaultLocation;
};

void AddSystemRows(MibRows& rows, const ControllerIdentity& identity, const SystemView& view);
std::vector<std::pair<Oid, MibValue>> RunningBindings(const ControllerIdentity& identity, const SystemView& view);
std::vector<std::pair<Oid, MibValue>> SystemHealthBindings(const ControllerIdentity& identity, const SystemView& view);

}  // namespace lx::snmp::ctrlsys

/*
 * Finds the hybrid routers of this host in the control database and turns their parameter texts
 * into descriptors. The host's ID selects its control points, each is matched with its router
 * control row, and ParseHybridControlPoint takes the listen port from the first text and the frame
 * address and free source from the second. The level numbers are then read for each router. A
 * failed host, control point or router control query ends the whole read, while a fault in one
 * router's data skips that router or costs it levels.
 */
#include "HybridSite.h"

#include <charconv>

#include "Platform/Sys/ComputerName.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::hybrid {
namespace {

// Ends in an open comparison: the control point's ID must be appended before use.
constexpr const char* kLevelsSql =
    "SELECT PhysLevel.PhysLevel_ID, PhysLevel_Number from PhysLevel JOIN Router ON PhysLevel_Router = Router_ID "
    "JOIN RouterControl on RouterControl_Router = Router_ID AND RouterControl_ControlPoint = ";

// The text after `key` up to the next ',' (or the end), at most `limit` characters read.
std::string FieldAfter(const std::string& text, const std::string& key, std::size_t limit = std::string::npos) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  // The start is at most the text's length, so substr cannot throw; a key at the very end gives an
  // empty text. When no comma follows, find gives npos and the whole rest is returned.
  const std::string rest = text.substr(at + key.size(), limit);
  return rest.substr(0, rest.find(','));
}

// Reads at most 9 digits, so the value stays within 999999999 and cannot overflow 32 bits. "12,X"
// gives 12, and a text without a leading digit gives the fallback.
std::uint32_t LeadingNumber(const std::string& text, std::uint32_t fallback) {
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
    ++digits;
  }
  return digits == 0 ? fallback : value;
}

// The whole text must be the number: an empty text, "6130x", "0" and "70000" are all refused.
bool IsListenPort(const std::string& text) {
  std::uint32_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc{} && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

}  // namespace

// For example, setup "E,HR:6130" with control "E,frame1,FS:12" gives port "6130", frame address
// "frame1" and free source 12. Without "FS:" the free source is 1. `error` may be null; when
// given, it is written on failure only.
std::optional<HybridRouterDescriptor> ParseHybridControlPoint(const std::string& setupParams,
                                                              const std::string& controlParams, std::string* error) {
  if (setupParams.find("HR:") == std::string::npos) {
    if (error) *error = "no HR: in the setup parameters";
    return std::nullopt;
  }
  const std::size_t e = controlParams.find("E,");
  if (e == std::string::npos) {
    if (error) *error = "Unable to find my IP address";
    return std::nullopt;
  }
  HybridRouterDescriptor descriptor;
  descriptor.frameIp = FieldAfter(controlParams, "E,");
  // "FS:" is looked for behind the "E,", so one that stands before it has no effect.
  const std::string afterE = controlParams.substr(e + 2);
  const std::size_t fs = afterE.find("FS:");
  descriptor.freeSource = fs == std::string::npos ? 1 : LeadingNumber(afterE.substr(fs + 3), 1);
  descriptor.port = FieldAfter(setupParams, "HR:", 20);
  if (!IsListenPort(descriptor.port)) {
    // A text that is no port would bind a port chosen by the system, where no router server looks.
    if (error) *error = "HR:" + descriptor.port + " names no listen port (1-65535)";
    return std::nullopt;
  }
  return descriptor;
}

// Returns false when a needed query fails or no router is found, and `out` is then empty, since
// entries are added only after the queries that can end the read.
bool ReadHybridRouterDescriptors(const HybridLogger& log, std::vector<HybridRouterDescriptor>& out) {
  out.clear();
  log.Log(kSystemEvents, "Getting Control Point info from database");
  LxIntList hosts;
  // The host name is text, so it is quoted for the statement. A host missing from the table counts
  // as a failed read, and with several rows the first is used.
  if (CLxDbUtils::ReadIntColumn(nullptr, "SELECT Host.Host_ID FROM Host WHERE Host_Name=" +
                                             CLxDbUtils::QuoteLiteral(lx::GetComputerName()), &hosts) != sLxSuccess ||
      hosts.empty()) {
    log.Log(kErrors, "StartHybridRouterObjects: Unable to read from database");
    return false;
  }
  LxIdNameList controlPoints;
  const std::string controlPointSql =
      "select ControlPoint_ID, ControlPoint_SetupParams from ControlPoint where ControlPoint_SetupParams like 'E,%' "
      "and ControlPoint_Host = " + std::to_string(hosts.front());
  if (CLxDbUtils::ReadIdNameList(nullptr, controlPointSql, &controlPoints) != sLxSuccess) {
    log.Log(kErrors, "StartHybridRouterObjects: Unable to read from database");
    return false;
  }
  log.Log(kSystemEvents, "Getting Router Control info from database");
  LxIdNameList routerControls;
  if (CLxDbUtils::ReadIdNameList(nullptr, "select RouterControl_ControlPoint, RouterControl_ControlParams from RouterControl",
                                 &routerControls) != sLxSuccess) {
    log.Log(kErrors, "StartHybridRouterObjects: Unable to get control points from database");
    return false;
  }
  for (const auto& [id, setup] : controlPoints) {
    // The query selects by the leading "E," alone, so control points that are no hybrid routers
    // are passed over here without a log entry.
    if (setup.find("HR:") == std::string::npos) continue;
    const auto control = std::find_if(routerControls.begin(), routerControls.end(),
                                      [id = id](const auto& row) { return row.first == id; });
    // A control point without a router control row has no frame address to connect to and is left
    // out.
    if (control == routerControls.end()) continue;
    std::string error;
    std::optional<HybridRouterDescriptor> descriptor = ParseHybridControlPoint(setup, control->second, &error);
    if (!descriptor) {
      // One router without a frame address leaves the others working.
      log.Log(kErrors, error + " (control point " + std::to_string(id) + ")");
      continue;
    }
    LxIntTable levels;
    if (CLxDbUtils::ReadIntTable(nullptr, kLevelsSql + std::to_string(id), 2, &levels) != sLxSuccess) {
      // The router is still used without these rows. Its levels then find no database ID in
      // GetPhysLevelDimensionsFromRouter.
      log.Log(kWarnings, "Unable to find any PLID info for this router");
    }
    for (const auto& row : levels) {
      // emplace keeps the first row for an ID; a repeated ID is logged and its number dropped.
      if (!descriptor->levelMap.emplace(static_cast<std::uint32_t>(row[0]), static_cast<std::uint32_t>(row[1])).second) {
        log.Log(kWarnings, "Unable to add level to map");
      }
    }
    out.push_back(*descriptor);
  }
  if (out.empty()) {
    log.Log(kErrors, "StartHybridRouterObjects: Unable to find any Hybrid routers in LX4000 Config");
    return false;
  }
  return true;
}

}  // namespace lx::hybrid

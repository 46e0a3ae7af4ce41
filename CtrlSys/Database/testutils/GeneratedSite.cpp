#include "Database/testutils/GeneratedSite.h"

#include "Platform/Sys/ComputerName.h"

namespace lx::demo::testing {
namespace {

using Row = std::vector<Variant>;

constexpr int kProtocolVirtual = 5;  // RouterControl_Protocol of the virtual router plug-in
constexpr int kSignalType = 1;       // a crosspoint level, kept in its crosspoint file
constexpr int kLevelSet = 1;
enum : int { kSource = 1, kDestination = 2 };  // PhysConn_PhysLevelPortDir

std::string Named(const char* prefix, int n) { return prefix + std::to_string(n); }

bool Fits(const GeneratedSiteSize& s, std::string* error) {
  if (s.routers <= 0 || s.inputs <= 0 || s.outputs <= 0 || s.devices <= 0 || s.devicesPerCategory <= 0) {
    *error = "every figure of a generated site must be positive";
    return false;
  }
  const long long sources = (s.devices + 1) / 2;
  const long long destinations = s.devices / 2;
  if (sources > 1LL * s.routers * s.inputs || destinations > 1LL * s.routers * s.outputs) {
    *error = std::to_string(s.devices) + " devices do not fit on " + std::to_string(s.routers) + " routers of " +
             std::to_string(s.inputs) + " inputs and " + std::to_string(s.outputs) + " outputs";
    return false;
  }
  return true;
}

// The routers with their control points and levels; each router's level is its virtual level.
TableRows Routers(const GeneratedSiteSize& s) {
  TableRows t = {{"ControlPoint", {}}, {"Router", {}}, {"RouterControl", {}}, {"PhysLevel", {}},
                 {"VirtualLevel", {}}, {"VirtualLevelSignalBinding", {}}, {"LevelSetDetail", {}}};
  for (int r = 1; r <= s.routers; ++r) {
    // The level's free source is the router's first source device, when there is one.
    const int freeSource = 2 * r - 1 <= s.devices ? 2 * r - 1 : 0;
    t[0].second.push_back({r, 1, "", Named("Virtual router ", r)});
    t[1].second.push_back({r, Named("VR", r)});
    t[2].second.push_back({r, r, kProtocolVirtual, "", 1});
    // ID, router, number, name, inputs, outputs, protect/lock kept in the server, no shared
    // control, no chop, signal type, no virtual crosspoints, not coherent.
    t[3].second.push_back({r, r, 1, Named("LVL", r), 1, s.inputs, 1, s.outputs, 1, 1, 1, 1, 0, 0, kSignalType, 0, 0, 0, 0});
    t[4].second.push_back({r, Named("LVL", r)});
    t[5].second.push_back({r, kSignalType});
    t[6].second.push_back({kLevelSet, r, r, r, freeSource});
  }
  return t;
}

// The devices, their connections and their categories.
TableRows Devices(const GeneratedSiteSize& s) {
  TableRows t = {{"Device", {}}, {"PhysConn", {}}, {"Category", {}}, {"CategoryDetail", {}}};
  for (int d = 1; d <= s.devices; ++d) {
    const bool source = d % 2 == 1;
    const int k = (d + 1) / 2;  // the k-th source or destination
    const int router = (k - 1) % s.routers + 1;
    const int port = (k - 1) / s.routers + 1;
    t[0].second.push_back({d, Named(source ? "SRC" : "DST", k), "", kLevelSet});
    t[1].second.push_back({d, "", d, router, source ? kSource : kDestination, port});
    const int category = (d - 1) / s.devicesPerCategory + 1;
    const int index = (d - 1) % s.devicesPerCategory + 1;
    if (index == 1) t[2].second.push_back({category, Named("CAT", category)});
    t[3].second.push_back({category, d, index, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  return t;
}

}  // namespace

TableRows GeneratedConfiguration(const GeneratedSiteSize& size, std::string* error) {
  if (!Fits(size, error)) return {};
  TableRows tables = {{"Host", {{1, GetComputerName(), "", 3}}},
                      {"LevelSet", {{kLevelSet, "ALL"}}},
                      {"LxUser", {{1, "ADMIN"}}},
                      {"SysParam", {{"AUTO_FREESRC", "0"}, {"STATUS_PLACE_HOLDERS", "0"}, {"PERSIST_VIRTUAL_XPT", "1"}}}};
  for (TableRows part : {Routers(size), Devices(size)}) {
    for (auto& table : part) tables.push_back(std::move(table));
  }
  return tables;
}

HRESULT FillGeneratedConfiguration(db::Connection& control, const GeneratedSiteSize& size, std::string* error) {
  const TableRows tables = GeneratedConfiguration(size, error);
  if (tables.empty()) return E_INVALIDARG;
  return TestSite::InsertRows(control, tables, error);
}

HRESULT BuildGeneratedSite(const std::string& siteDir, const GeneratedSiteSize& size, std::string* error) {
  return BuildSite(
      siteDir, [&size](db::Connection& control, std::string* e) { return FillGeneratedConfiguration(control, size, e); },
      error);
}

}  // namespace lx::demo::testing

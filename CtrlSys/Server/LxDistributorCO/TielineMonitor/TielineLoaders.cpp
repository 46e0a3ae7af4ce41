// Loading the tieline model from the control database: tielines, levels, ports, paths, devices,
// groups with their pseudo crosspoints, free sources and key tielines. Each loader empties the
// tables it fills first, so that every initialisation rebuilds them.
#include "TielineMonitor.h"

#include <algorithm>

namespace lx::tieline {
namespace {

// The order of ports, (level, input), as one comparison of integers: the level in the high half,
// each half offset so that a negative number from a bad row still comes first.
constexpr std::uint64_t PortKey(Port p) {
  // Flipping the top bit makes unsigned order equal signed order: level -1 becomes 0x7FFFFFFF,
  // just below level 0 at 0x80000000. The level is widened to 64 bits before the shift, so none of
  // its bits are lost.
  return std::uint64_t{static_cast<std::uint32_t>(p.level) ^ 0x80000000u} << 32 |
         (static_cast<std::uint32_t>(p.port) ^ 0x80000000u);
}

// A function object, not a function: the sort and the search inline it instead of calling it
// through a pointer for each comparison.
constexpr auto ByPort = [](const PortDevice& a, const PortDevice& b) { return PortKey(a.port) < PortKey(b.port); };

constexpr const char* kTielinesSql = "select t2.Tieline2_ID, t2.Tieline2_Name from Tieline2 t2";
constexpr const char* kPhysLevelsSql =
    "select pl.PhysLevel_ID, rc.RouterControl_Protocol, pl.PhysLevel_InputEnd,  pl.PhysLevel_OutputEnd, "
    "pl.PhysLevel_NumVirtualXPTs from PhysLevel pl join Router r on pl.PhysLevel_Router = r.Router_ID join "
    "RouterControl rc on r.Router_ID = rc.RouterControl_Router";
// Ends at the comparison, so a direction number must be appended. The signal types are joined in,
// so a port bound with three types comes back as three rows, and one with none does not appear.
constexpr const char* kPortsSql =
    "select t2.Tieline2_ID, t2pb.Tieline2PortBinding_PhysLevel, t2pb.Tieline2PortBinding_Port, "
    "t2sb.Tieline2SignalBinding_SignalType from Tieline2 t2 join Tieline2PortBinding t2pb on t2.Tieline2_ID = "
    "t2pb.Tieline2PortBinding_Tieline2 join Tieline2SignalBinding t2sb on t2pb.Tieline2PortBinding_ID = "
    "t2sb.Tieline2SignalBinding_PortBinding  where t2pb.Tieline2PortBinding_Direction = ";
constexpr std::int32_t kDownstreamDirection = 1;
constexpr std::int32_t kUpstreamDirection = 2;
constexpr const char* kPathsSql =
    "Select Tieline2Path_ID, Tieline2Path_SourcePhysLevel, Tieline2Path_SourceSignalType, "
    "Tieline2Path_DestinationPhysLevel, Tieline2Path_DestinationSignalType, Tieline2Path_HopCount, Tieline2Path_Cost "
    "from Tieline2Path";
constexpr const char* kPathDetailsSql =
    "Select Tieline2PathDetail_Tieline2Path, Tieline2PathDetail_SignalType, Tieline2PathDetail_InputTieline, "
    "Tieline2PathDetail_OutputTieline, Tieline2PathDetail_PhysLevel, Tieline2PathDetail_InputPort, "
    "Tieline2PathDetail_OutputPort, Tieline2PathDetail_SegmentIndex from Tieline2PathDetail";
// Also ends at its comparison and needs the direction appended.
constexpr const char* kDevicePortsSql =
    "select distinct pc.PhysConn_Device, pc.PhysConn_VirtualLevel, pc.PhysConn_PhysLevelPort, pl.PhysLevel_ID from "
    "PhysConn pc join Device on pc.PhysConn_Device= Device_ID join LevelSetDetail lsd on PhysConn_VirtualLevel = "
    "LevelSetDetail_VirtualLevel join PhysLevel pl on LevelSetDetail_PhysLevel = pl.PhysLevel_ID WHERE "
    "LevelsetDetail_Levelset=Device_Levelset AND pc.PhysConn_PhysLevelPortDir = ";
constexpr std::int32_t kSourceDirection = 1;
constexpr const char* kFreeSourcesSql =
    "select pl.PhysLevel_ID, pc.PhysConn_PhysLevelPort, pc.PhysConn_VirtualLevel, pc.PhysConn_Device from PhysConn pc "
    "join LevelSetDetail lsd on PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel join PhysLevel pl on "
    "LevelSetDetail_PhysLevel = pl.PhysLevel_ID where LevelsetDetail_FreeSource = pc.PhysConn_Device";
constexpr const char* kGroupNamesSql = "select t2g.Tieline2Group_ID, t2g.Tieline2Group_Name from Tieline2Group t2g";
constexpr const char* kGroupDescriptionsSql =
    "select t2g.Tieline2Group_ID, t2g.Tieline2Group_Description from Tieline2Group t2g";
constexpr const char* kGroupTypesSql = "select Tieline2Group_ID, Tieline2Group_Type from Tieline2Group";
constexpr const char* kGroupBindingsSql =
    "select t2g.Tieline2Group_ID, t2gb.Tieline2GroupBinding_Tieline2, t2gb.Tieline2GroupBinding_VirtualLevel from "
    "Tieline2Group t2g join Tieline2GroupBinding t2gb on t2g.Tieline2Group_ID = t2gb.Tieline2GroupBinding_Tieline2Group";
constexpr const char* kEmbeddedSql =
    "select Tieline2Embedded_Tieline2,  Tieline2Embedded_DownstreamPort from Tieline2Embedded";

// Paths in the order the strategies look through them; equal keys keep their loading order.
bool PathOrder(const StoredPath* a, const StoredPath* b) {
  // Cost comes last, so paths between the same ends and signal types lie next to each other, the
  // cheapest first.
  const CTielinePath& x = a->path;
  const CTielinePath& y = b->path;
  return std::tie(x.DestinationPhysLevel, x.DestinationSignalType, x.SourcePhysLevel, x.SourceSignalType, x.Cost) <
         std::tie(y.DestinationPhysLevel, y.DestinationSignalType, y.SourcePhysLevel, y.SourceSignalType, y.Cost);
}

}  // namespace

// Runs before the path, group and embedded loaders, which look tielines up in what it fills. The
// old tables are emptied only after a successful read, so a failed one leaves them as they were.
LxStatus CLxTielineMonitor::PopulateTielineMap(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateTielineMap.");
  IdNameList rows;
  const LxStatus status = config.ReadIdNameList(kTielinesSql, &rows);
  if (status != sLxSuccess) return status;
  m_oTielineMap.clear();
  m_oPathsByTieline.clear();
  for (const auto& [id, name] : rows) {
    // Each tieline gets an empty path list here. PopulateTielinePathMaps adds only to lists that
    // exist, so a missing one tells it that a path names an unknown tieline. A repeated ID keeps
    // its first name.
    if (m_oTielineMap.emplace(id, TielineInfo{.tbsName = name}).second) m_oPathsByTieline[id];
  }
  return status;
}

LxStatus CLxTielineMonitor::PopulatePhysLevelMap(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulatePhysLevelMap.");
  m_oPhysLevelProtocolMap.clear();
  IntRows rows;
  const LxStatus status = config.ReadIntTable(kPhysLevelsSql, 5, &rows);
  if (status != sLxSuccess) return status;
  m_oPhysLevelLookupMap.clear();
  for (const auto& row : rows) {
    const auto [level, protocol, inputEnd, outputEnd, virtualXpts] = row.Cells<5>();
    // A level that comes back in more than one row keeps the first.
    if (!m_oPhysLevelProtocolMap.emplace(level, protocol).second) continue;
    // With an input end of 128 and 16 virtual crosspoints this gives 145, the first number after
    // both ranges; the output side is worked out alike.
    const std::int32_t input = inputEnd + virtualXpts + 1;
    const std::int32_t output = outputEnd + virtualXpts + 1;
    m_oPhysLevelLookupMap[level] = {input, input, output, output};
  }
  return status;
}

// Rebuilds the port records without crosspoints, so what the ports carry must be read again
// afterwards. Upstream ports load first; if that read fails, the downstream tables are not
// touched.
LxStatus CLxTielineMonitor::PopulateTielinePortMaps(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateTielinePortMaps.");
  // Both directions load alike: the port record, then the port's signal types by tieline.
  auto load = [&](std::int32_t direction, auto& ports, std::map<std::int32_t, PortSignalTypes>& byTieline) {
    ports.clear();
    byTieline.clear();
    IntRows rows;
    const LxStatus status = config.ReadIntTable(kPortsSql + std::to_string(direction), 4, &rows);
    for (const auto& row : rows) {
      const auto [tieline, level, number, signalType] = row.Cells<4>();
      const Port port{level, number};
      // A port that two tielines name keeps the first.
      auto [record, inserted] = ports.try_emplace(port);
      if (inserted) record->second.m_lTielineID = tieline;
      // This runs for repeated ports too. If port (2, 14) comes first with tieline 5 and then with
      // 8, its record names 5 but the port is listed under both. Further signal types of a port
      // join the same set.
      byTieline[tieline][port].insert(signalType);
    }
    return status;
  };
  LxStatus status = load(kUpstreamDirection, m_oUpstreamTielinePortMap, m_oUpstreamPortsByTieline);
  if (status == sLxSuccess) status = load(kDownstreamDirection, m_oDownstreamTielinePortMap, m_oDownstreamPortsByTieline);
  return status;
}

// The path map owns the paths and the sorted list points into it, so both are emptied and filled
// together. PopulateTielineMap must have run just before: the lists by tieline are not emptied
// here, and a second run alone would add each path again.
LxStatus CLxTielineMonitor::PopulateTielinePathMaps(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateTielinePathMaps.");
  m_oTielinePathMap.clear();
  m_oSortedTielinePaths.clear();
  IntRows rows;
  if (config.ReadIntTable(kPathsSql, 7, &rows) == sLxSuccess) {
    for (const auto& row : rows) {
      const auto [id, srcLevel, srcType, dstLevel, dstType, hops, cost] = row.Cells<7>();
      auto stored = std::make_unique<StoredPath>();
      stored->path = CTielinePath(srcLevel, srcType, dstLevel, dstType, id, cost);
      // Taken before the move, because stored no longer holds the path afterwards. It enters the
      // sorted list only when the map took the path; a repeated ID would otherwise leave a pointer
      // to a path that is about to be destroyed.
      StoredPath* raw = stored.get();
      if (m_oTielinePathMap.emplace(id, std::move(stored)).second) m_oSortedTielinePaths.push_back(raw);
    }
    std::stable_sort(m_oSortedTielinePaths.begin(), m_oSortedTielinePaths.end(), PathOrder);
    Log(llmLxSystemEvents, "Sorted and stored ", rows.size(), " tieline paths.");
  }
  IntRows details;
  const LxStatus status = config.ReadIntTable(kPathDetailsSql, 8, &details);
  for (const auto& row : details) {
    const auto [pathId, signalType, inputTieline, outputTieline, level, inputPort, outputPort, index] =
        row.Cells<8>();
    auto it = m_oTielinePathMap.find(pathId);
    if (it == m_oTielinePathMap.end()) continue;
    it->second->path.AddSegment(level, outputPort, inputPort, outputTieline, inputTieline, signalType, index);
    // Busy flags are kept per segment index, so details that share an index share one flag. All
    // start as not busy.
    it->second->busy.try_emplace(index, false);
    for (std::int32_t tieline : {outputTieline, inputTieline}) {
      // Zero or less means that the segment has no tieline on that side.
      if (tieline <= 0) continue;
      auto list = m_oPathsByTieline.find(tieline);
      if (list != m_oPathsByTieline.end()) {
        // A path is noted once for each mention. If path 9 leaves its first segment by tieline 4
        // and enters the second by it, the list of tieline 4 holds 9 twice.
        list->second.push_back(pathId);
      } else {
        Log(llmLxErrors, "Inconsistent tieline data!  Tieline ", tieline, " named in path ", pathId,
            " does not exist!");
      }
    }
  }
  // A list that is still empty belongs to a tieline that no loaded segment names. Its entry is
  // dropped here, although the tieline stays in m_oTielineMap.
  for (auto it = m_oPathsByTieline.begin(); it != m_oPathsByTieline.end();) {
    if (!it->second.empty()) {
      ++it;
      continue;
    }
    Log(llmLxErrors, "Inconsistent tieline data!  Tieline ", it->first,
        " doesn't have upstream and downstream port specified.");
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    it = m_oPathsByTieline.erase(it);
  }
  return status;
}

// The source devices only: no pass reads a destination's device.
LxStatus CLxTielineMonitor::PopulateSourceDevices(CTielineConfigSource& config) {
  // Fills one flat array and sorts it by port once, so that SourceDevicesOf can use a binary
  // search. Anything added later would have to keep that order.
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateSourceDevices.");
  m_oSrcDevices.clear();
  IntRows rows;
  const LxStatus status = config.ReadIntTable(kDevicePortsSql + std::to_string(kSourceDirection), 4, &rows);
  if (status != sLxSuccess) return status;
  m_oSrcDevices.reserve(rows.size());
  for (const auto& row : rows) {
    const auto [device, virtualLevel, input, level] = row.Cells<4>();
    m_oSrcDevices.push_back({Port{level, input}, {device, virtualLevel}});
  }
  std::stable_sort(m_oSrcDevices.begin(), m_oSrcDevices.end(), ByPort);  // a port's devices keep their order
  std::size_t ports = 0;
  for (std::size_t i = 0; i < m_oSrcDevices.size(); ++i) {
    // Equal ports are neighbours after the sort, so counting the changes counts the ports: (1, 3),
    // (1, 3), (1, 4) make 2.
    if (i == 0 || m_oSrcDevices[i - 1].port != m_oSrcDevices[i].port) ++ports;
  }
  Log(llmLxTransactions, "Retrieved device definitions for ", ports, " src ports.");
  return status;
}

// Finds all devices on a port; the search looks at the port alone, so the device part of the probe
// stays empty. The span points into m_oSrcDevices and is valid only until the next load; a port
// without devices gives an empty one.
std::span<const PortDevice> CLxTielineMonitor::SourceDevicesOf(Port source) const {
  const auto [first, last] = std::equal_range(m_oSrcDevices.begin(), m_oSrcDevices.end(), PortDevice{source, {}}, ByPort);
  return {first, last};
}

LxStatus CLxTielineMonitor::PopulateFreeSourcePortMap(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateFreeSourcePortMap.");
  // Emptied before the read, so after a failure FreeSourcePort finds nothing on any level and no
  // free source is routed.
  m_oFreeSourcePortMap.clear();
  IntRows rows;
  const LxStatus status = config.ReadIntTable(kFreeSourcesSql, 4, &rows);
  if (status != sLxSuccess) {
    Log(llmLxErrors, "Error ", status, " reading free sources from DB.");
    return status;
  }
  for (const auto& row : rows) {
    const auto [level, port, virtualLevel, device] = row.Cells<4>();
    // Only the level and port are kept, in a sorted set: repeated rows merge, and FreeSourcePort
    // picks the lowest port of a level.
    m_oFreeSourcePortMap.insert({level, port});
  }
  Log(llmLxTransactions, "Retrieved free source definitions for ", m_oFreeSourcePortMap.size(), " dst ports.");
  return status;
}

// Looks only at the tieline's first port in (level, port) order. With ports (2, 8) and (3, 1) the
// answer is (2, 8) if level 2 has a known protocol, and nothing otherwise, even when level 3 has
// one. The level and port tables must therefore be loaded before any caller runs.
std::optional<Port> CLxTielineMonitor::FirstControlledPort(const std::map<std::int32_t, PortSignalTypes>& ports,
                                                           std::int32_t tieline) const {
  auto it = ports.find(tieline);
  if (it == ports.end() || it->second.empty()) return std::nullopt;
  const Port first = it->second.begin()->first;
  if (m_oPhysLevelProtocolMap.count(first.level) == 0) return std::nullopt;
  return first;
}

// Needs the tielines, levels and ports loaded first. A failed read of the names leaves all three
// group tables empty; missing descriptions or types are tolerated, and the status returned is that
// of the bindings.
LxStatus CLxTielineMonitor::PopulateTielineGroupMap(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateTielineGroupMap.");
  m_oTielineGroupMap.clear();
  m_oGroupByTieline.clear();
  m_oGroupedTielinesByVL.clear();
  IdNameList groups;
  LxStatus status = config.ReadIdNameList(kGroupNamesSql, &groups);
  if (status != sLxSuccess) return status;
  for (const auto& [id, name] : groups) m_oTielineGroupMap.try_emplace(id, TielineGroupInfo{.tbsName = name});
  IdNameList descriptions;
  if (config.ReadIdNameList(kGroupDescriptionsSql, &descriptions) == sLxSuccess) {
    for (const auto& [id, text] : descriptions) {
      if (auto it = m_oTielineGroupMap.find(id); it != m_oTielineGroupMap.end()) it->second.tbsDescription = text;
    }
  }
  IntRows types;
  if (config.ReadIntTable(kGroupTypesSql, 2, &types) == sLxSuccess) {
    for (const auto& row : types) {
      const auto [group, type] = row.Cells<2>();
      if (auto it = m_oTielineGroupMap.find(group); it != m_oTielineGroupMap.end()) it->second.lType = type;
    }
  }
  IntRows bindings;
  status = config.ReadIntTable(kGroupBindingsSql, 3, &bindings);
  for (const auto& row : bindings) {
    const auto [group, tieline, vl] = row.Cells<3>();
    if (auto it = m_oTielineGroupMap.find(group); it != m_oTielineGroupMap.end()) {
      it->second.oTielines.insert(tieline);
      // A tieline bound to two groups is a member of both, but this lookup keeps the first.
      m_oGroupByTieline.try_emplace(tieline, group);
    }
    if (auto it = m_oTielineMap.find(tieline); it != m_oTielineMap.end()) {
      it->second.lVLID = vl;
      if (auto up = FirstControlledPort(m_oUpstreamPortsByTieline, tieline)) {
        it->second.lPhysLevelID = up->level;
        it->second.lPort = up->port;
      }
    }
    m_oGroupedTielinesByVL[vl].insert(tieline);
  }
  // Must follow the bindings, because it walks the members they have just added.
  PopulateTielineGroupPseudoXPT();
  if (!groups.empty() && !bindings.empty()) {
    Log(llmLxTransactions, "Read and stored ", groups.size(), " tieline groups with ", bindings.size(), " tielines.");
  }
  return status;
}

// Gives each member a source and a destination number of its own, on the levels of its first
// upstream and downstream ports. FreeTielines puts them into placeholders. A side without a
// controlled port keeps the initial value of PseudoPorts.
void CLxTielineMonitor::PopulateTielineGroupPseudoXPT() {
  for (auto& [id, group] : m_oTielineGroupMap) {
    for (std::int32_t member : group.oTielines) {
      PseudoPorts ports;
      if (auto up = FirstControlledPort(m_oUpstreamPortsByTieline, member)) {
        ports.lSrcPseudoPort = GetNextPseudoXPT(up->level, true);
      }
      if (auto down = FirstControlledPort(m_oDownstreamPortsByTieline, member)) {
        ports.lDstPseudoPort = GetNextPseudoXPT(down->level, false);
      }
      group.oPseudoXPTs[member] = ports;
    }
  }
}

// Runs after PopulateTielineGroupMap, since it looks up each tieline's group and writes the key
// into it. It empties nothing itself and relies on the tieline and group loaders having made their
// entries anew.
LxStatus CLxTielineMonitor::PopulateEmbeddedMap(CTielineConfigSource& config) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::PopulateEmbeddedMap.");
  IntRows rows;
  const LxStatus status = config.ReadIntTable(kEmbeddedSql, 2, &rows);
  for (const auto& row : rows) {
    const auto [tieline, downstreamPort] = row.Cells<2>();
    auto info = m_oTielineMap.find(tieline);
    if (info == m_oTielineMap.end()) continue;
    info->second.lKeyTielineID = tieline;
    // This is the output that FreeKeyTielineReservation looks for. It is set even when the tieline
    // turns out below to have no group.
    info->second.lDownstreamPort = downstreamPort;
    Log(llmLxTransactions, "Key tieline : ", tieline, " , downstream port: ", downstreamPort, ".");
    if (auto up = FirstControlledPort(m_oUpstreamPortsByTieline, tieline)) {
      info->second.lUpPhysLevelID = up->level;
      info->second.lUpPort = up->port;
    }
    const std::int32_t groupId = GetGroupIDForTieline(tieline);
    auto group = m_oTielineGroupMap.find(groupId);
    if (group == m_oTielineGroupMap.end()) {
      Log(llmLxWarnings, "Embedded Key tieline: ", tieline, ", is not in a tieline group. Ignoring.");
      continue;
    }
    if (group->second.keyTielineID > 0) {
      Log(llmLxWarnings, "Overwriting key tieline: ", group->second.keyTielineID, " in group: ", groupId,
          " with new key tieline: ", tieline, ".");
    }
    // The last row wins: if tielines 7 and 9 of one group come in that order, 9 ends up as its key
    // and a warning names 7.
    group->second.keyTielineID = tieline;
  }
  return status;
}

// Belongs after PopulateTielinePathMaps, which makes every path anew with no segment busy;
// reservations that outlived the reload are matched with the new paths here.
void CLxTielineMonitor::ApplyKeptReservationsToPaths() {
  for (const auto& [port, reservation] : m_oReservationsBySrcPort) ReconcilePathsWithReservation(*reservation, false);
}

}  // namespace lx::tieline

/*
 * Keeps two maps, one for sources and one for destinations, from device and virtual level to a
 * physical level and port, behind one shared lock: lookups share it, changes take it alone. Reload
 * queries the database and builds new maps and a connection list per physical level without the
 * lock, swaps the maps in under it, then hands out the lists after letting it go. Any failure
 * before the swap returns with maps and levels untouched.
 */
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"

#include <mutex>
#include <set>

#include "Platform/Com/Activation.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

// The column order is the order in which Reload reads row[0] to row[4]. The joins follow the
// device's level set from a virtual level to its physical level.
constexpr const char* kConnectionsSql =
    "select pc.PhysConn_Device, pc.PhysConn_VirtualLevel, pc.PhysConn_PhysLevelPortDir, pc.PhysConn_PhysLevelPort, "
    "pl.PhysLevel_ID from PhysConn pc join Device on pc.PhysConn_Device= Device_ID join LevelSetDetail lsd on "
    "PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel join PhysLevel pl on LevelSetDetail_PhysLevel = "
    "pl.PhysLevel_ID WHERE LevelsetDetail_Levelset=Device_Levelset";
constexpr const char* kGroupsSql = "Select VirtualLevelGroup_ParentVirtualLevel from VirtualLevelGroup";

constexpr std::int32_t kSourceDirection = 1;
constexpr std::int32_t kDestinationDirection = 2;

// The leaf levels of every group level.
std::map<std::int32_t, std::set<std::int32_t>> LeavesOfGroups(ILxLocalDB6Itf* localDb, const LxIntList& groups) {
  std::map<std::int32_t, std::set<std::int32_t>> leaves;
  for (std::int32_t group : groups) {
    std::int32_t count = 0;
    std::vector<tagLEVELINFO> levels;
    // The set is made before the call, so a group whose leaves can't be read stays in the result
    // with none and matches no connection.
    std::set<std::int32_t>& set = leaves[group];
    if (FAILED(localDb->GetLeafVirtualLevelsForGroup(group, &count, &levels))) continue;
    for (const tagLEVELINFO& level : levels) set.insert(level.fLevelID);
  }
  return leaves;
}

}  // namespace

void CDeviceLookup::AddDst(const LxDevIDAndVLID& pair, const CDeviceLookupEntry& entry) {
  std::unique_lock lock(m_lock);
  m_destinations[pair.lDevID][pair.lVLID] = entry;
}

void CDeviceLookup::AddSrc(const LxDevIDAndVLID& pair, const CDeviceLookupEntry& entry) {
  std::unique_lock lock(m_lock);
  m_sources[pair.lDevID][pair.lVLID] = entry;
}

void CDeviceLookup::Clear() {
  // Declared before the lock and so destroyed after it: the old entries are freed once lookups can
  // run again.
  Map sources, destinations;
  std::unique_lock lock(m_lock);
  m_sources.swap(sources);
  m_destinations.swap(destinations);
}

// Takes no lock itself: the caller holds m_lock. A miss leaves `entry` as it was, and a null
// `entry` only asks whether the pair is there.
LxStatus CDeviceLookup::Find(const Map& map, const LxDevIDAndVLID& pair, LxStatus miss, CDeviceLookupEntry* entry) {
  auto device = map.find(pair.lDevID);
  if (device == map.end()) return miss;
  auto level = device->second.find(pair.lVLID);
  if (level == device->second.end()) return miss;
  if (entry != nullptr) *entry = level->second;
  return sLxSuccess;
}

LxStatus CDeviceLookup::LookupDst(const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const {
  std::shared_lock lock(m_lock);
  return Find(m_destinations, pair, sLxInvalidDst, entry);
}

LxStatus CDeviceLookup::LookupSrc(const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const {
  std::shared_lock lock(m_lock);
  return Find(m_sources, pair, sLxInvalidSrc, entry);
}

LxStatus CDeviceLookup::Lookup(std::int32_t direction, const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const {
  if (direction == ddLxSource) return LookupSrc(pair, entry);
  if (direction == ddLxDestination) return LookupDst(pair, entry);
  return sLxInvalidArgument;
}

void CDeviceLookup::Reload(CDeviceLookupLevels& levels, ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  ComPtr<ILxLocalDB6Itf> own;
  if (localDb == nullptr) {
    if (FAILED(CoCreateInstance(CLSID_LxLocalDB, nullptr, CLSCTX_ALL, ILxLocalDB6Itf::kIid, own.PutVoid())) || !own) {
      return;
    }
    localDb = own.Get();
  }
  LxIntTable rows;
  LxIntList groups;
  LxStatus status = CLxDbUtils::ReadIntTable(localDb, kConnectionsSql, 5, &rows, log);
  if (status == sLxSuccess) status = CLxDbUtils::ReadIntColumn(localDb, kGroupsSql, &groups, log);
  // An empty result is no failure. Without connections the group query is skipped and both maps
  // become empty; without groups only the connections count.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return;
  const auto leaves = LeavesOfGroups(localDb, groups);
  // Releases a database object made here; `localDb` may then dangle and must not be used below.
  own = nullptr;

  Map sources, destinations;
  std::map<CRtrPhysLvl*, std::vector<CDeviceConnection>> connections;
  for (CRtrPhysLvl* level : levels.AllLevels()) connections[level];
  for (const std::vector<std::int32_t>& row : rows) {
    const std::int32_t device = row[0], level = row[1], direction = row[2], port = row[3];
    CRtrPhysLvl* physLevel = levels.FindLevel(row[4]);
    if (physLevel == nullptr) continue;
    // A row with another direction enters neither map but still reaches its level's list.
    Map* map = direction == kSourceDirection ? &sources : direction == kDestinationDirection ? &destinations : nullptr;
    std::vector<CDeviceConnection>& list = connections[physLevel];
    list.push_back({device, level, port, direction});
    if (map != nullptr) (*map)[device][level] = {physLevel, port};
    // A group level sits where its leaf does; of several leaves on one device the last row wins.
    for (const auto& [group, members] : leaves) {
      // With leaves 2 and 3 in group 50, a source row of device 5, level 2, port 5 also gives
      // sources[5][50] port 5.
      if (members.count(level) == 0) continue;
      if (map != nullptr) (*map)[device][group] = {physLevel, port};
      list.push_back({device, group, port, direction});
    }
  }
  {
    std::unique_lock lock(m_lock);
    m_sources.swap(sources);
    m_destinations.swap(destinations);
  }
  // Called without m_lock, so a level may use the lookup from here, and it finds the new maps.
  for (const auto& [physLevel, list] : connections) levels.SetDeviceConnections(physLevel, list);
}

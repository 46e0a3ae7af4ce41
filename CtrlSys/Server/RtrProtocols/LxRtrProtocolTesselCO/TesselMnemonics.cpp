/*
 * Reads ports, devices, level sets and users from the control database into maps and answers
 * lookups from them in both directions, from level and port to a name and from a name to ports.
 * Most maps exist twice, with sources at index 0 and destinations at index 1. Load runs the
 * readers in a fixed order, because area names are put together from tables read before them. The
 * lookups are const and use the maps alone, so they give nothing useful until Load has succeeded.
 * To reach a port by name, PortsOfName yields the device's ports and PortOnDisplayIndex picks one
 * of them.
 */
#include "LxRtrProtocolTesselCO/TesselMnemonics.h"

#include <algorithm>

#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace {

constexpr int Index(Side side) { return side == Side::Source ? 0 : 1; }

// DISTINCT is needed because the joins repeat a device for each of its connections and level set
// rows.
std::string DeviceQuery(int direction) {
  return "SELECT DISTINCT PhysConn_Device, Device_Mnemonic FROM PhysConn INNER JOIN LevelSetDetail ON "
         "PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel INNER JOIN Device ON PhysConn_Device = Device_ID "
         "WHERE PhysConn_PhysLevelPortDir = " +
         std::to_string(direction) + " ORDER BY PhysConn_Device";
}

// The first value read for a key wins: rows (3, 10) and (3, 11) leave 3 -> 10. An empty map counts
// as failure, so a query that succeeds without rows still stops Load.
template <class Map>
bool ReadIntPairs(CLogFileManager2* log, const std::string& sql, Map& map) {
  LxIntTable rows;
  if (CLxDbUtils::ReadIntTable(nullptr, sql, 2, &rows, log) != sLxSuccess) return false;
  for (const auto& row : rows) map.emplace(row[0], row[1]);
  return !map.empty();
}

}  // namespace

// The && chain stops at the first failure and leaves the tables read so far filled.
// LoadLevelSetNames and LoadDeviceLevelSets must stay ahead of LoadAreaNames, which looks up both
// of their tables.
bool CMnemonicLookup::Load(CLogFileManager2& log, std::int32_t routerId, const std::string& interfaceName) {
  return LoadPortTable(log, routerId, interfaceName) && LoadDisplayIndices(log, routerId) && LoadLevelSetNames(log) &&
         LoadDeviceLevelSets(log) && LoadAreaNames(log) && LoadUsers() && LoadMnemonics(Side::Source) &&
         LoadMnemonics(Side::Destination);
}

bool CMnemonicLookup::ReadRouterId(CLogFileManager2& log, std::int32_t controlPoint, std::int32_t& routerId) {
  return CLxDbUtils::ReadInt(nullptr,
                             "select rc.RouterControl_Router from RouterControl rc where rc.RouterControl_ControlPoint = " +
                                 std::to_string(controlPoint),
                             &routerId, &log) == sLxSuccess;
}

bool CMnemonicLookup::LoadPortTable(CLogFileManager2& log, std::int32_t routerId, const std::string& interfaceName) {
  const std::string sql =
      "select pl.PhysLevel_ID, pl.PhysLevel_Number, pc.PhysConn_PhysLevelPort, pc.PhysConn_VirtualLevel, "
      "pc.PhysConn_PhysLevelPortDir, dev.Device_ID from PhysConn pc join Device dev on pc.PhysConn_Device = "
      "dev.Device_ID join LevelSetDetail lsd on PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel join PhysLevel "
      "pl on LevelSetDetail_PhysLevel = pl.PhysLevel_ID WHERE LevelsetDetail_Levelset = dev.Device_Levelset AND "
      "PhysLevel_Router = " +
      std::to_string(routerId) + "\nOrder by pl.PhysLevel_ID, pc.PhysConn_PhysLevelPort";
  LxIntTable rows;
  m_tables.ports[0].clear();
  m_tables.ports[1].clear();
  if (CLxDbUtils::ReadIntTable(nullptr, sql, 6, &rows, &log) != sLxSuccess) return false;
  // The keys use the physical level's number; its database ID serves the warning alone. Direction
  // 1 is a source, 2 a destination and 3 both, so the row (7, 0, 12, 5, 3, 40) maps level 0, port
  // 12 to virtual level 5 and device 40 on both sides.
  for (const auto& row : rows) {
    const std::int32_t levelId = row[0], number = row[1], port = row[2], virtualLevel = row[3], direction = row[4],
                       device = row[5];
    // Device 0 stands for no device here; its port stays out of the tables, and HasDevice answers
    // false for it.
    if (device == 0) continue;
    for (Side side : {Side::Source, Side::Destination}) {
      const bool onSide = direction == 3 || direction == (side == Side::Source ? 1 : 2);
      if (!onSide) continue;
      const int i = Index(side);
      // emplace keeps the first row for a port, so GetNameByPort reports that row's device. The
      // port is still added to the list of the later row's device below, so a search by either
      // device's name reaches it.
      if (!m_tables.ports[i].emplace(LevelPort{number, port}, std::pair{virtualLevel, device}).second) {
        log.Log(llmLxWarnings, "Possible database problem for the " + interfaceName + " interface: " +
                                   (side == Side::Source ? "Input" : "Output") + " port " + std::to_string(port) +
                                   " on Phys level ID" + std::to_string(levelId) + " has more than one device defined.");
      }
      m_tables.devicePorts[i][device].push_back({number, port, virtualLevel});
    }
  }
  // Both sides must have ports: a router with inputs but no outputs fails the load.
  return !m_tables.devicePorts[0].empty() && !m_tables.ports[0].empty() && !m_tables.ports[1].empty() &&
         !m_tables.devicePorts[1].empty();
}

bool CMnemonicLookup::LoadDisplayIndices(CLogFileManager2& log, std::int32_t routerId) {
  return ReadIntPairs(&log,
                      "select lsd.LevelSetDetail_DisplayIndex, lsd.LevelSetDetail_VirtualLevel from LevelSetDetail lsd "
                      "join PhysLevel pl on  lsd.LevelSetDetail_PhysLevel = pl.PhysLevel_ID join Router r on "
                      "r.Router_ID = pl.PhysLevel_Router where r.Router_ID = " +
                          std::to_string(routerId),
                      m_tables.displayIndexToVL);
}

bool CMnemonicLookup::LoadLevelSetNames(CLogFileManager2& log) {
  LxIdNameList rows;
  if (CLxDbUtils::ReadIdNameList(nullptr, "select distinct LevelSet_ID, LevelSet_Name from LevelSet order by LevelSet_ID",
                                 &rows, &log) != sLxSuccess)
    return false;
  for (const auto& [id, name] : rows) m_tables.levelSetIdToName.emplace(id, name);
  return !m_tables.levelSetIdToName.empty();
}

bool CMnemonicLookup::LoadDeviceLevelSets(CLogFileManager2& log) {
  return ReadIntPairs(&log, "select distinct device_ID, device_LevelSet from device order by device_ID",
                      m_tables.deviceToLevelSet);
}

// Builds "<level set>:<mnemonic>" for each device: mnemonic CAM1 in a level set named Main becomes
// "Main:CAM1". A device without a level set is looked up under set 0, and if that has no name
// either the result is ":CAM1". A side whose query fails is passed over here, and the closing
// check turns its empty tables into false.
bool CMnemonicLookup::LoadAreaNames(CLogFileManager2& log) {
  for (Side side : {Side::Source, Side::Destination}) {
    LxIdNameList rows;
    if (CLxDbUtils::ReadIdNameList(nullptr, DeviceQuery(side == Side::Source ? 1 : 2), &rows, &log) != sLxSuccess)
      continue;
    const int i = Index(side);
    for (const auto& [device, mnemonic] : rows) {
      const auto set = m_tables.deviceToLevelSet.find(device);
      const auto setName = m_tables.levelSetIdToName.find(set == m_tables.deviceToLevelSet.end() ? 0 : set->second);
      const std::string area = (setName == m_tables.levelSetIdToName.end() ? "" : setName->second) + ":" + mnemonic;
      m_tables.idToAreaName[i].emplace(device, area);
      // On a duplicate area name the first device read keeps the name, and `known` points at its
      // entry for the warning. Both devices still translate to the name, but the name leads back
      // to the first alone.
      const auto [known, added] = m_tables.areaNameToId[i].emplace(area, device);
      if (!added) {
        log.Log(llmLxWarnings, "Possible database problem for the Tessel interface: Duplicate mnemonic " + mnemonic +
                                   " Devices = " + std::to_string(device) + " and " + std::to_string(known->second));
      }
    }
  }
  return !m_tables.idToAreaName[0].empty() && !m_tables.areaNameToId[0].empty() &&
         !m_tables.idToAreaName[1].empty() && !m_tables.areaNameToId[1].empty();
}

// An empty user table is accepted, unlike empty port or level set tables. Where two users share a
// name, the later row decides which ID the name gives.
bool CMnemonicLookup::LoadUsers() {
  LxIdNameList rows;
  const LxStatus status = CLxDbUtils::ReadIdNameList(nullptr, "SELECT DISTINCT LxUser_ID, LxUser_Name FROM LxUser ", &rows);
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  for (const auto& [id, name] : rows) {
    m_tables.userIdToName[id] = name;
    m_tables.userNameToId[name] = id;
  }
  return true;
}

// Plain assignment lets the last device read win a repeated mnemonic, the reverse of the
// first-wins rule for area names. An empty result is accepted.
bool CMnemonicLookup::LoadMnemonics(Side side) {
  LxIdNameList rows;
  const LxStatus status = CLxDbUtils::ReadIdNameList(nullptr, DeviceQuery(side == Side::Source ? 1 : 2), &rows);
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  for (const auto& [device, mnemonic] : rows) {
    m_tables.mnemonic[Index(side)][device] = mnemonic;
    m_tables.mnemonicToId[Index(side)][mnemonic] = device;
  }
  return true;
}

// Goes from the port to its virtual level and device, then from the device to the area name. The
// display index needs a search by value; the map is in ascending order, so with {0:5, 1:7, 2:7}
// virtual level 7 gives 1. The index may already be set when a missing name makes the result
// false.
bool CMnemonicLookup::GetNameByPort(Side side, std::int32_t level, std::int32_t port, std::string& areaName,
                                    std::int32_t& displayIndex) const {
  areaName.clear();
  const auto& ports = m_tables.ports[Index(side)];
  const auto found = ports.find({level, port});
  if (found == ports.end()) return false;
  const auto [virtualLevel, device] = found->second;
  const auto& names = m_tables.idToAreaName[Index(side)];
  if (const auto name = names.find(device); name != names.end()) areaName = name->second;
  for (const auto& [index, vl] : m_tables.displayIndexToVL) {
    if (vl == virtualLevel) {
      displayIndex = index;
      break;
    }
  }
  return !areaName.empty();
}

// The pointer leads into the lookup's own tables, so it must not outlive this object or a reload.
// Null stands for an unknown name as well as for a device without ports.
const std::vector<DevicePort>* CMnemonicLookup::PortsOfName(Side side, const std::string& name, bool rclForm) const {
  const int i = Index(side);
  std::int32_t device = 0;
  bool found = false;
  if (rclForm) {
    const auto it = m_tables.areaNameToId[i].find(name);
    found = it != m_tables.areaNameToId[i].end();
    if (found) device = it->second;
  } else {
    const std::string suffix = ":" + name;
    for (const auto& [area, id] : m_tables.areaNameToId[i]) {
      // The size test must come first, since the unsigned subtraction would wrap for a shorter
      // area name and compare would throw. The colon in the suffix keeps CAM1 from matching
      // "Main:XCAM1". With "Main:CAM1" and "Studio:CAM1" both present, the first in map order,
      // Main, is taken.
      if (area.size() >= suffix.size() && area.compare(area.size() - suffix.size(), suffix.size(), suffix) == 0) {
        device = id;
        found = true;
        break;
      }
    }
  }
  if (!found) return nullptr;
  const auto ports = m_tables.devicePorts[i].find(device);
  return ports == m_tables.devicePorts[i].end() || ports->second.empty() ? nullptr : &ports->second;
}

// The display index is turned into a virtual level, and the first port in the list on that level
// is returned as a copy. An unknown index and a device with no port on the level both give
// nullopt.
std::optional<DevicePort> CMnemonicLookup::PortOnDisplayIndex(const std::vector<DevicePort>& ports,
                                                             std::int32_t displayIndex) const {
  const auto vl = m_tables.displayIndexToVL.find(displayIndex);
  if (vl == m_tables.displayIndexToVL.end()) return std::nullopt;
  const auto port = std::find_if(ports.begin(), ports.end(), [&](const DevicePort& p) { return p.virtualLevel == vl->second; });
  if (port == ports.end()) return std::nullopt;
  return *port;
}

bool CMnemonicLookup::HasDevice(Side side, std::int32_t level, std::int32_t port) const {
  return m_tables.ports[Index(side)].contains({level, port});
}

// The two failures differ: an empty name sets userId to 0, an unknown one leaves it as the caller
// had it.
bool CMnemonicLookup::GetUserIdByName(const std::string& name, std::int32_t& userId) const {
  if (name.empty()) {
    userId = 0;
    return false;
  }
  const auto found = m_tables.userNameToId.find(name);
  if (found == m_tables.userNameToId.end()) return false;
  userId = found->second;
  return true;
}

// Cutting at the first colon keeps colons within a mnemonic: "Main:CAM:1" gives "CAM:1".
std::string CMnemonicLookup::ShortName(const std::string& areaName) {
  const std::size_t colon = areaName.find(':');
  return colon == std::string::npos ? areaName : areaName.substr(colon + 1);
}

}  // namespace lx::tessel

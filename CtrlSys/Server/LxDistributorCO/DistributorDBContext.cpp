#include "DistributorDBContext.h"

#include <limits>
#include <mutex>

#include "Utilities/Db/LxDbUtils.h"

namespace {

// Device, virtual level, port direction (not used) and router of every connection of a device
// on a level of its own level set.
constexpr const char* kDevLevelRouterSql =
    "select distinct pc.PhysConn_Device, pc.PhysConn_VirtualLevel, pc.PhysConn_PhysLevelPortDir, "
    "pl.PhysLevel_Router from PhysConn pc join Device on pc.PhysConn_Device= Device_ID join LevelSetDetail lsd "
    "on PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel join PhysLevel pl on LevelSetDetail_PhysLevel = "
    "pl.PhysLevel_ID WHERE LevelsetDetail_Levelset=Device_Levelset";
constexpr std::size_t kColumns = 4;
constexpr std::size_t kDeviceColumn = 0;
constexpr std::size_t kLevelColumn = 1;
constexpr std::size_t kRouterColumn = 3;

}  // namespace

void CLxDistributorDBContext::Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> loaded;
  LxIntTable rows;
  if (localDb != nullptr && CLxDbUtils::ReadIntTable(localDb, kDevLevelRouterSql, kColumns, &rows, log) == sLxSuccess) {
    for (const auto& row : rows) {
      // A later row for the same pair wins.
      loaded[{row[kDeviceColumn], row[kLevelColumn]}] = row[kRouterColumn];
    }
  }
  std::unique_lock guard(m_lock);
  m_devLevelRouterMap = std::move(loaded);
}

std::optional<std::int32_t> CLxDistributorDBContext::FindRouter(std::int32_t deviceId, std::int32_t virtualLevelId) const {
  std::shared_lock guard(m_lock);
  auto it = m_devLevelRouterMap.find({deviceId, virtualLevelId});
  if (it == m_devLevelRouterMap.end()) return std::nullopt;
  return it->second;
}

bool CLxDistributorDBContext::HasDevice(std::int32_t deviceId) const {
  std::shared_lock guard(m_lock);
  const auto it = m_devLevelRouterMap.lower_bound({deviceId, std::numeric_limits<std::int32_t>::min()});
  return it != m_devLevelRouterMap.end() && it->first.first == deviceId;
}

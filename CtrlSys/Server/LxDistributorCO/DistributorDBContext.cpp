/*
 * Builds the lookup from device and virtual level to router out of one query and publishes it as a
 * snapshot that no longer changes. Load fills a new table before it takes the lock and holds the
 * lock only to swap the pointer. Current hands out a shared reference, so a call keeps its
 * snapshot alive even when a reload replaces it meanwhile.
 */
#include "DistributorDBContext.h"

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
// These positions follow the select list above; position 2, the port direction, is read but
// skipped.
constexpr std::size_t kDeviceColumn = 0;
constexpr std::size_t kLevelColumn = 1;
constexpr std::size_t kRouterColumn = 3;

}  // namespace

void CLxDistributorDBContext::Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  auto loaded = std::make_shared<Routers>();
  LxIntTable rows;
  if (localDb != nullptr && CLxDbUtils::ReadIntTable(localDb, kDevLevelRouterSql, kColumns, &rows, log) == sLxSuccess) {
    for (const auto& row : rows) {
      // A later row for the same pair wins.
      loaded->m_routers.InsertOrAssign(Routers::Key(row[kDeviceColumn], row[kLevelColumn]), row[kRouterColumn]);
      loaded->m_devices.insert(row[kDeviceColumn]);
    }
  }
  std::lock_guard guard(m_lock);
  m_current = std::move(loaded);
}

std::shared_ptr<const CLxDistributorDBContext::Routers> CLxDistributorDBContext::Current() const {
  std::lock_guard guard(m_lock);
  return m_current;
}

std::optional<std::int32_t> CLxDistributorDBContext::Routers::Find(std::int32_t deviceId,
                                                                    std::int32_t virtualLevelId) const {
  // Device 2 on level 5 has the key 0x0000000200000005. A router stored as 0 is found here, while
  // OrZero cannot tell it from none.
  const std::int32_t* router = m_routers.Find(Key(deviceId, virtualLevelId));
  if (router == nullptr) return std::nullopt;
  return *router;
}

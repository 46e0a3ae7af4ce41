/*
 * Narrows one fixed join by the caller's filter and turns each integer row into a PortDevice.
 */
#include "PortDevices.h"

#include <string>

namespace lx::extitf {
namespace {

// The columns must stay in the order of the PortDevice fields, which are filled by position. A
// port whose virtual level is not in its device's level set yields no row.
constexpr const char* kPortDeviceQuery =
    "SELECT Device_ID, PhysConn_VirtualLevel, LevelSetDetail_PhysLevel, PhysConn_PhysLevelPort, "
    "PhysConn_PhysLevelPortDir FROM PhysConn INNER JOIN Device ON PhysConn_Device = Device_ID "
    "INNER JOIN LevelSetDetail ON Device_LevelSet = LevelSetDetail_LevelSet "
    "AND PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel";

}  // namespace

bool ReadPortDevices(CLxDbUtils::Target database, const PortFilter& filter, std::vector<PortDevice>* ports,
                     CLogFileManager2* log) {
  std::string sql = kPortDeviceQuery;
  std::string condition;
  // Level 0 adds no condition, but port 0 does, since only an unset optional means all ports.
  if (filter.physLevelId != 0) condition += " LevelSetDetail_PhysLevel = " + std::to_string(filter.physLevelId);
  if (filter.port) condition += std::string(condition.empty() ? "" : " AND") + " PhysConn_PhysLevelPort = " + std::to_string(*filter.port);
  if (!condition.empty()) sql += " WHERE" + condition;
  LxIntTable rows;
  const LxStatus status = CLxDbUtils::ReadIntTable(database, sql, 5, &rows, log);
  // An empty result is a success; rows found are appended to what the vector already holds.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return false;
  for (const std::vector<std::int32_t>& row : rows) ports->push_back({row[0], row[1], row[2], row[3], row[4]});
  return true;
}

}  // namespace lx::extitf

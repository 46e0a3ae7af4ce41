// Reading a level's configuration from the control database.
#include <deque>
#include <map>
#include <set>
#include <string>

#include "RtrLvlConfig.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// Must equal both the number of columns selected from PhysLevel and the number of values
// FillFromRow takes.
constexpr std::size_t kLevelColumns = 15;

std::string WhereLevel(std::int32_t levelId) { return "PhysLevel_ID='" + std::to_string(levelId) + "'"; }

// Takes the values by position, so these lines must keep the order of the SELECT in
// ReadRtrLvlConfig. The length is not checked here; the caller does that first.
void FillFromRow(const LxIntList& row, RtrLvlConfig& config) {
  std::size_t i = 0;
  config.routerId = row[i++];
  config.levelNumber = row[i++];
  config.inputStart = row[i++];
  config.inputEnd = row[i++];
  config.outputStart = row[i++];
  config.outputEnd = row[i++];
  config.inputProtect = row[i++];
  config.inputLock = row[i++];
  config.outputProtect = row[i++];
  config.outputLock = row[i++];
  config.sharedControl = row[i++] != 0;
  config.chopInterval = row[i++];
  config.signalType = row[i++];
  config.numVirtualXPTs = row[i++];
  config.defaultVirtualInput = row[i++];
}

}  // namespace

// Walks upwards from each row's group level. With parent rows {10, 20} and {20, 30}, the group row
// {10, 5, 3, 7, 2} lists device 5, port 7, direction 2 under levels 10, 20 and 30, in that order.
void AddGroupConnectionRows(const std::vector<std::vector<std::int32_t>>& groupRows,
                            const std::vector<std::vector<std::int32_t>>& parentRows,
                            std::vector<RtrPortDeviceRow>& rows) {
  std::map<std::int32_t, std::set<std::int32_t>> parents;
  for (const auto& row : parentRows)
    if (row.size() == 2) parents[row[0]].insert(row[1]);
  // (device, level) pairs already listed, per direction.
  std::map<std::int32_t, std::set<std::pair<std::int32_t, std::int32_t>>> listed;
  for (const auto& row : groupRows) {
    // row[2], the connection's own virtual level, is not used: the query for direct connections
    // already lists the device under it.
    if (row.size() != 5) continue;
    const std::int32_t parent = row[0], device = row[1], port = row[3], direction = row[4];
    if (direction != 1 && direction != 2) continue;
    auto& seen = listed[direction];
    // The port is not part of the key, so the first row for a device, level and direction wins.
    // Skipping the walk loses no ancestor, since whichever row listed this level also went up from
    // it.
    if (!seen.insert({device, parent}).second) continue;
    rows.push_back({device, parent, port, direction});
    std::deque<std::int32_t> walk{parent};
    std::set<std::int32_t> visited{parent};
    while (!walk.empty()) {
      const std::int32_t level = walk.front();
      walk.pop_front();
      const auto it = parents.find(level);
      if (it == parents.end()) continue;
      for (std::int32_t ancestor : it->second) {
        // A group table with a cycle must not make the walk endless.
        if (!visited.insert(ancestor).second) continue;
        walk.push_back(ancestor);
        // Only the row is held back for a level already listed; the walk still goes on above it.
        if (seen.insert({device, ancestor}).second) rows.push_back({device, ancestor, port, direction});
      }
    }
  }
}

// `config` is filled step by step, so after a failing status it may hold part of the level.
// Devices and exclusions are added to what is there, so the caller should pass a fresh one.
LxStatus ReadRtrLvlConfig(IUnknown* database, std::int32_t levelId, RtrLvlConfig& config, CLogFileManager2* log) {
  if (!database) return sLxInvalidArgument;
  const std::string id = std::to_string(levelId);
  LxIntList row;
  LxStatus status = CLxDbUtils::ReadIntRow(
      database,
      "SELECT PhysLevel_Router, PhysLevel_Number, PhysLevel_InputStart, PhysLevel_InputEnd, PhysLevel_OutputStart, "
      "PhysLevel_OutputEnd, PhysLevel_InputProtect, PhysLevel_InputLock, PhysLevel_OutputProtect, PhysLevel_OutputLock, "
      "PhysLevel_SharedControl, PhysLevel_ChopInterval, PhysLevel_SignalType, PhysLevel_NumVirtualXPTs, "
      "PhysLevel_VirtualXPTDefInput FROM PhysLevel WHERE " + WhereLevel(levelId),
      kLevelColumns, &row, log);
  if (status != sLxSuccess) return status;
  // FillFromRow indexes without a check, so a row of another length must stop here even when the
  // read reported success.
  if (row.size() != kLevelColumns) return sLxConnectControlDB;
  FillFromRow(row, config);

  if (CLxDbUtils::ReadString(database, "SELECT PhysLevel_Name FROM PhysLevel WHERE " + WhereLevel(levelId),
                             &config.name, log) != sLxSuccess) {
    config.name.clear();
    if (log) log->Log(llmLxErrors, "Error reading from dtabase the Name for Physical Level ID = " + id);
  }

  LxIntTable direct;
  // The join runs through the device's level set: a connection counts for this physical level only
  // when the set maps its virtual level here.
  CLxDbUtils::ReadIntTable(database,
                           "SELECT Device_ID, PhysConn_VirtualLevel, PhysConn_PhysLevelPort, PhysConn_PhysLevelPortDir "
                           "FROM PhysConn INNER JOIN Device ON PhysConn_Device = Device_ID INNER JOIN LevelSetDetail ON "
                           "Device_LevelSet = LevelSetDetail_LevelSet  AND PhysConn_VirtualLevel = "
                           "LevelSetDetail_VirtualLevel WHERE (LevelSetDetail_PhysLevel=" + id + ") ",
                           4, &direct, log);
  for (const auto& r : direct)
    if (r.size() == 4) config.devices.push_back({r[0], r[1], r[2], r[3]});

  // The same joins, then one more through VirtualLevelGroup, so a connection gives one row for
  // each group its virtual level is a child of.
  LxIntTable grouped;
  CLxDbUtils::ReadIntTable(
      database,
      "select VirtualLevelGroup_ParentVirtualLevel, PhysConn_Device, PhysConn_VirtualLevel, Physconn_PhysLevelPort, "
      "PhysConn_PhysLevelPortDir FROM PhysConn INNER JOIN Device ON PhysConn_Device = Device_ID INNER JOIN "
      "LevelSetDetail ON Device_LevelSet = LevelSetDetail_LevelSet AND PhysConn_VirtualLevel = "
      "LevelSetDetail_VirtualLevel INNER JOIN VirtualLevelGroup on PhysConn_VirtualLevel = "
      "VirtualLevelGroup_ChildVirtualLevel WHERE LevelSetDetail_PhysLevel = " + id,
      5, &grouped, log);
  LxIntTable parents;
  status = CLxDbUtils::ReadIntTable(
      database, "select VirtualLevelGroup_ChildVirtualLevel, VirtualLevelGroup_ParentVirtualLevel FROM VirtualLevelGroup",
      2, &parents, log);
  // A database without groups is valid: the table is then empty and no group rows are added.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return status;
  AddGroupConnectionRows(grouped, parents, config.devices);

  LxIntTable excluded;
  status = CLxDbUtils::ReadIntTable(
      database, "SELECT XptExclusion_Input, XptExclusion_Output FROM XptExclusion WHERE XptExclusion_PhysLevel='" + id + "'",
      2, &excluded, log);
  // An empty result means that no crosspoint is excluded, and the read still succeeds.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) return status;
  for (const auto& r : excluded)
    if (r.size() == 2) config.excluded.insert({r[0], r[1]});
  return sLxSuccess;
}

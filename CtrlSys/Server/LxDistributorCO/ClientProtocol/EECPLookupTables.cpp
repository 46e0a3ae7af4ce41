/*
 * Reads the control database into in-memory maps and lists, then answers look-ups from them
 * without another query. Load clears the object and runs four stages in a fixed order, each
 * filling members of its own. A query that reports failure leaves its table empty and the load
 * goes on, while an exception ends the load at that stage. Nothing here locks, and several
 * look-ups return pointers into the containers, so those pointers hold only until the next Load or
 * the end of the object.
 */
#include "EECPLookupTables.h"

#include "LxLocalDBObj/LxMnemonicManager.h"
#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// LoadPorts reads the cells by position, so the order of the selected columns must stay in step
// with its row indexes.
constexpr const char* kPortsSql =
    "select distinct pl.physlevel_id, pc.physconn_physlevelport, d.device_id, d.device_mnemonic, "
    "pc.physconn_physlevelportdir from physlevel pl join levelsetdetail lsd on pl.physlevel_id = "
    "lsd.levelsetdetail_physlevel join physconn pc on lsd.levelsetdetail_virtuallevel = pc.physconn_virtuallevel "
    "join device d on pc.physconn_device = d.device_id where d.device_levelset = lsd.levelsetdetail_levelset "
    "order by pl.physlevel_id, pc.physconn_physlevelport, pc.physconn_physlevelportdir, d.device_id";

// LoadPhysLevels also reads by position: physlevel_numvirtualxpts is cell 8 and physlevel_number
// cell 9.
constexpr const char* kPhysLevelsSql =
    "select physlevel_router, physlevel_id, physlevel_inputstart, physlevel_inputend, physlevel_outputstart, "
    "physlevel_outputend, physlevel_signaltype, physlevel_name, physlevel_numvirtualxpts, physlevel_number "
    "from physlevel";

// Name table 9 (users); tables 0 to 8 are the mnemonic manager's.
constexpr const char* kUserTableSql = "select LxUser_ID, LxUser_Name from LxUser order by LxUser_ID";

constexpr const char* kFirstHostSql = "select TOP 1 HOST_ID from HOST";
// Ends in an open comparison; LoadExternalInterfaces appends the host's ID to complete it.
constexpr const char* kHostInterfacesSql =
    "select a.App_Type, cp.ControlPoint_SetupParams from App a join ControlPoint cp "
    "on a.App_ControlPoint = cp.ControlPoint_ID "
    "where cp.ControlPoint_Host = ";

// The protocol name of each application type that is an external interface.
struct InterfaceType {
  std::int32_t appType;
  const char* protocol;
};
constexpr InterfaceType kInterfaceTypes[] = {
    {0, "ES-BUS protocol"}, {1, "Probel External protocol"}, {5, "Quorvex serial protocol"}, {6, "Pellton Bridge protocol"},
};

// Runs one stage and turns whatever it throws into a std::string carrying the stage number, which
// is logged if there is a log and then thrown on, so the later stages do not run.
template <class Stage>
void RunStage(int number, LxLocalLogMode level, CLogFileManager2* log, Stage stage) {
  try {
    stage();
  } catch (...) {
    const std::string text =
        lx::CaughtExceptionLine("CEECPProtocol::InitializeMemberStatics(" + std::to_string(number) + ")");
    if (log != nullptr) log->Log(level, text);
    throw text;
  }
}

void LogEvent(CLogFileManager2* log, const std::string& text) {
  if (log != nullptr) log->Log(llmLxSystemEvents, text);
}

std::int32_t IntCell(const LxDatasetUtils::CLxVariant& cell) { return cell.m_lValue; }

// Returns a copy of the value, so the result does not depend on the map afterwards. Value cannot
// be deduced from the arguments, which is why callers spell out the template types.
template <class Map, class Key, class Value>
std::optional<Value> Find(const Map& map, const Key& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// The reset comes first because the physical levels and external interfaces are appended to: a
// second Load on the same object would otherwise list them twice. LoadPorts rejects a null
// localDb, so the last two stages, which do not test it, are not reached with one.
void EECPLookupTables::Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  *this = EECPLookupTables();
  RunStage(1, llmLxSystemEvents, log, [&] { LoadPorts(localDb, log); });
  RunStage(2, llmLxWarnings, log, [&] { LoadPhysLevels(localDb, log); });
  RunStage(3, llmLxWarnings, log, [&] { LoadNameTables(localDb, log); });
  RunStage(4, llmLxWarnings, log, [&] { LoadExternalInterfaces(localDb, log); });
}

void EECPLookupTables::LoadExternalInterfaces(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  LxIntList hosts;
  // With no host row there is nothing to look up, and the interface list stays empty without an
  // error.
  if (CLxDbUtils::ReadIntColumn(localDb, kFirstHostSql, &hosts, log) != sLxSuccess || hosts.size() != 1) return;
  LxIdNameList rows;
  if (CLxDbUtils::ReadIdNameList(localDb, kHostInterfacesSql + std::to_string(hosts[0]), &rows, log) != sLxSuccess) return;
  for (const auto& [appType, setup] : rows) {
    int port = 0;
    std::uint32_t baud = 0;
    // The parser fills in the baud rate as well, but only the port number is used.
    if (setup.empty() || !SerialComm::ParseSerialInitStringPortBaud(setup, port, baud)) continue;
    // A row of type 1 on port 3 adds "COM3" with that type's protocol name; a type missing from
    // kInterfaceTypes, such as 2, adds nothing.
    for (const InterfaceType& type : kInterfaceTypes) {
      if (type.appType == appType) m_externalInterfaces.emplace_back("COM" + std::to_string(port), type.protocol);
    }
  }
}

void EECPLookupTables::LoadPorts(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  if (localDb == nullptr) throw std::string("Local DB is a null ptr (1)");
  LogEvent(log, "Performing DB Query(1)");
  LxDataset rows;
  const LxStatus status = CLxDbUtils::ReadDataset(localDb, kPortsSql, &rows, log);
  LogEvent(log, "Done Performing DB Query(1)");
  if (status != sLxSuccess) return;
  for (const auto& row : rows) {
    if (row.size() < 5) continue;
    const EECPPortDevice device{IntCell(row[2]), row[3].m_strValue};
    const std::int32_t direction = IntCell(row[4]);
    // Where several devices share a level, port and flag, the lowest device ID wins. The query's
    // sort does not ensure this alone: a row with direction 0 and device 12 comes before one with
    // direction 1 and device 7, yet both enter flag 1, and 7 must replace 12.
    auto enter = [&](std::int32_t flag) {
      auto [it, added] = m_ports.try_emplace({IntCell(row[0]), IntCell(row[1]), flag}, device);
      if (!added && device.deviceId < it->second.deviceId) it->second = device;
    };
    // Direction 1 enters flag 1 only, direction 2 flag 0 only, and any other value enters both.
    if (direction != 2) enter(1);
    if (direction != 1) enter(0);
  }
}

void EECPLookupTables::LoadPhysLevels(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  if (localDb == nullptr) throw std::string("Local DB is a null ptr (2)");
  LogEvent(log, "Performing DB Query(2)");
  LxDataset rows;
  const LxStatus status = CLxDbUtils::ReadDataset(localDb, kPhysLevelsSql, &rows, log);
  LogEvent(log, "Done Performing DB Query(2)");
  if (status != sLxSuccess) return;
  for (const auto& row : rows) {
    if (row.size() < 10) continue;
    EECPPhysLevel level;
    level.routerId = IntCell(row[0]);
    level.levelId = IntCell(row[1]);
    level.firstInput = IntCell(row[2]);
    // The virtual crosspoints extend the range past its stored end: an end of 128 with 16 virtual
    // ones gives 144. The same count extends the outputs.
    level.lastInput = IntCell(row[3]) + IntCell(row[8]);
    level.firstOutput = IntCell(row[4]);
    level.lastOutput = IntCell(row[5]) + IntCell(row[8]);
    level.signalType = IntCell(row[6]) - 1;
    level.name = row[7].m_strValue;
    level.levelNumber = IntCell(row[9]);
    m_physLevels.push_back(std::move(level));
  }
}

void EECPLookupTables::LoadNameTables(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  std::vector<const char*> queries(std::begin(CLxMnemonicManager::kDatabaseTableQueries),
                                   std::end(CLxMnemonicManager::kDatabaseTableQueries));
  // A table's number is its query's place in this list, so the user query lands on kUserTable (9)
  // only while the manager's array holds exactly nine queries.
  queries.push_back(kUserTableSql);
  std::int32_t number = 0;
  for (const char* sql : queries) {
    LxIdNameList rows;
    CLxDbUtils::ReadIdNameList(localDb, sql, &rows, log);  // a failed query gives an empty table
    // Creates the entry even when the query gave no rows, so FindNameTable then returns an empty
    // table, not null.
    NameTable& table = m_nameTables[number];
    for (auto& [id, name] : rows) {
      // The first row for an ID wins; a repeated ID is skipped before it can reach the name-to-ID
      // maps.
      if (!table.try_emplace(id, name).second) continue;
      // If two IDs share a name, the name leads to the one read first; for users that is the
      // lowest ID, as their query sorts by it.
      if (number == kDeviceTable) m_deviceIds.try_emplace(name, id);
      if (number == kUserTable) m_userIds.try_emplace(name, id);
    }
    ++number;
  }
}

const EECPLookupTables::NameTable* EECPLookupTables::FindNameTable(std::int32_t table) const {
  const auto it = m_nameTables.find(table);
  return it == m_nameTables.end() ? nullptr : &it->second;
}

std::int32_t EECPLookupTables::DeviceIdByName(const std::string& name) const {
  return Find<decltype(m_deviceIds), std::string, std::int32_t>(m_deviceIds, name).value_or(0);
}

std::optional<std::int32_t> EECPLookupTables::UserIdByName(const std::string& name) const {
  return Find<decltype(m_userIds), std::string, std::int32_t>(m_userIds, name);
}

std::optional<std::string> EECPLookupTables::DeviceName(std::int32_t deviceId) const {
  const NameTable* table = FindNameTable(kDeviceTable);
  if (table == nullptr) return std::nullopt;
  return Find<NameTable, std::int32_t, std::string>(*table, deviceId);
}

std::optional<std::string> EECPLookupTables::UserName(std::int32_t userId) const {
  const NameTable* table = FindNameTable(kUserTable);
  if (table == nullptr) return std::nullopt;
  return Find<NameTable, std::int32_t, std::string>(*table, userId);
}

const EECPPortDevice* EECPLookupTables::FindPort(std::int32_t level, std::int32_t port, std::int32_t flag) const {
  const auto it = m_ports.find({level, port, flag});
  return it == m_ports.end() ? nullptr : &it->second;
}

const EECPPhysLevel* EECPLookupTables::FindPhysLevel(std::int32_t levelId) const {
  // A linear search in the order the rows were read; the first level with this ID is returned.
  for (const EECPPhysLevel& level : m_physLevels) {
    if (level.levelId == levelId) return &level;
  }
  return nullptr;
}

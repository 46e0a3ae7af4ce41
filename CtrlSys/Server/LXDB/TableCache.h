// The database server's in-memory copy of four configuration tables (virtual levels, level sets
// with their details, devices with their physical connections, categories), loaded from the
// control catalog and handed out as the integer and name arrays of ILxData::GetDatabaseTable.
//
// Every ID and value is kept in 32 bits, tables are kept sorted by ID without one slot per
// possible ID, and a reload that fails leaves the last good copy in service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Com/Variant.h"

namespace lx::lxdb {

// One line for the server's log file.
using LogSink = std::function<void(LxLocalLogMode level, const std::string& message)>;

// The connection a load reads through.
class ITableQuery {
 public:
  virtual ~ITableQuery() = default;
  // S_OK with the rows, E_NOCURRENTRECORD for a statement without rows, another failure when the
  // statement cannot be run.
  virtual HRESULT Query(const std::string& sql, ResultTable* rows) = 0;
};

// Opens the loading connection; null when the control catalog cannot be reached.
using TableQueryOpener = std::function<std::unique_ptr<ITableQuery>()>;

struct NamedEntry {
  std::int32_t id = 0;
  std::string mnemonic;
};

struct LevelSetDetail {
  std::int32_t virtualLevel = 0;
  std::int32_t physLevel = 0;
  std::int32_t displayIndex = 0;
  std::int32_t freeSource = 0;
};

struct LevelSetEntry {
  std::int32_t id = 0;
  std::string name;
  std::vector<LevelSetDetail> details;  // in the order the rows came
};

// The three connection values of one PhysConn row (its columns 3, 4 and 5).
struct DeviceConnection {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;
};

struct DeviceEntry {
  std::int32_t id = 0;
  std::string mnemonic;
  std::string description;
  std::int32_t levelSet = 0;
  std::vector<DeviceConnection> connections;  // in row order
};

// The four tables of one complete load, each in ascending ID order with unique IDs.
struct ConfigTables {
  std::vector<NamedEntry> virtualLevels;
  std::vector<LevelSetEntry> levelSets;
  std::vector<DeviceEntry> devices;
  std::vector<NamedEntry> categories;
};

// The table types of GetDatabaseTable.
enum TableType : std::int32_t {
  kTableVirtualLevels = 1,
  kTableLevelSets = 2,
  kTableDevices = 3,
  kTableCategories = 4,
  kTableReserved = 5,
};

// Reads the tables through `query`. sLxSuccess with *out filled, or the status of the table
// that failed (sLxVirtualLevel, sLxLevelSet, sLxLevelSetDetails, sLxDevice, sLxCategory,
// sLxPhysConnection), each failure and each dropped PhysConn row logged at Errors.
LxStatus LoadConfigTables(ITableQuery& query, const LogSink& log, ConfigTables* out);

// Fills the arrays of one table type: NumItems is the table's item count, 0 for the reserved
// type 5, -25 for an unknown type, -1 when the arrays cannot be made. `names` is filled for the
// types with names (1, 3, 4) and left alone otherwise.
std::int32_t BuildDatabaseTable(const ConfigTables& tables, std::int32_t type, std::vector<std::int32_t>* data,
                                std::vector<std::string>* names);

// Deletes the marker file that announces a changed configuration, unless it is read-only (no
// write permission bit set). Any failure is ignored.
void RemoveConfigChangeMarker(const std::string& path);

// The process-wide cache: loaded once, reloaded on request, read from any thread. A reload
// builds the new tables aside and exchanges them under the lock, so readers never see a half
// built cache and keep the last good one when a reload fails.
class CTableCache {
 public:
  // `markerPath` is the file to delete after every successful load ("" for none).
  CTableCache(TableQueryOpener opener, std::string markerPath);

  // Loads the tables unless they are loaded; sLxSuccess or the failing load's status
  // (sLxConnectControlDB when the catalog cannot be opened).
  LxStatus InitDatabase(const LogSink& log);
  // Loads the tables again; on failure the tables already in service stay.
  LxStatus Reload(const LogSink& log);
  // Drops the tables: the cache answers "not loaded" until the next load.
  void FreeTables();
  bool IsLoaded() const;

  // ILxData::GetDatabaseTable: -4 with E_FAIL before a load; E_FAIL with a logged line for a
  // negative NumItems; S_OK otherwise.
  HRESULT GetDatabaseTable(std::int32_t type, std::vector<std::int32_t>* data, std::vector<std::string>* names,
                           std::int32_t* numItems, const LogSink& log) const;

 private:
  LxStatus Load(const LogSink& log, std::shared_ptr<const ConfigTables>* out);
  // Loads and puts the new tables in service; called with m_loadLock held.
  LxStatus LoadAndPublish(const LogSink& log);
  std::shared_ptr<const ConfigTables> Snapshot() const;

  const TableQueryOpener m_opener;
  const std::string m_markerPath;
  std::mutex m_loadLock;       // one load at a time
  mutable std::mutex m_lock;   // guards m_tables
  std::shared_ptr<const ConfigTables> m_tables;  // null while not loaded
};

}  // namespace lx::lxdb

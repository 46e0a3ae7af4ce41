/*
 * Reads the configuration tables with six fixed queries into a private ConfigTables, which becomes
 * the shared copy only when the whole load has succeeded. Row readers turn variant cells into
 * entries sorted by ID, and the append helpers flatten those entries into integer and name arrays
 * for callers. CTableCache ties the two halves together: a load replaces a shared pointer to
 * constant tables, and readers work from their own copy of that pointer. Two mutexes keep this
 * cheap, one held for a whole load and one held just while the pointer is touched; code that needs
 * both takes the load lock first.
 */
#include "Server/LXDB/TableCache.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <utility>

namespace lx::lxdb {
namespace {

namespace fs = std::filesystem;

// One load step: the statement, the lines logged when it cannot run or its rows cannot be read,
// and the status returned in both cases.
struct TableQuerySpec {
  const char* sql;
  const char* openFailure;
  const char* formatFailure;
  LxStatus status;
  std::size_t columns;  // the columns the load reads
};

// The readers address cells by position, so the order of the columns in these SELECT lists must
// match the indexes used in the Read functions.
const TableQuerySpec kVirtualLevelQuery{
    "SELECT VirtualLevel_ID, VirtualLevel_Mnemonic FROM VirtualLevel ORDER BY VirtualLevel_ID",
    "Unable to read Virtual Level table", "Invalid data format in Virtual Level table", sLxVirtualLevel, 2};
const TableQuerySpec kLevelSetQuery{
    "SELECT LevelSet_ID, LevelSet_Name FROM LevelSet ORDER BY LevelSet_ID", "Unable to read LevelSet table",
    "Invalid data format in LevelSet table", sLxLevelSet, 2};
// Sorted by level set alone, so the order of the details within one set is whatever the database
// returns.
const TableQuerySpec kLevelSetDetailQuery{
    "SELECT LevelSetDetail_LevelSet, LevelSetDetail_VirtualLevel, LevelSetDetail_PhysLevel, "
    "LevelSetDetail_DisplayIndex, LevelSetDetail_FreeSource FROM LevelSetDetail ORDER BY LevelSetDetail_LevelSet",
    "Unable to read LevelSet Details table", "Invalid data format in LevelSet Details table", sLxLevelSetDetails, 5};
const TableQuerySpec kDeviceQuery{
    "SELECT Device_ID, Device_Mnemonic, Device_Description, Device_LevelSet FROM Device ORDER BY Device_ID",
    "Unable to read Device table", "Invalid data format in Device table", sLxDevice, 4};
const TableQuerySpec kCategoryQuery{
    "SELECT Category_ID, Category_Mnemonic FROM Category ORDER BY Category_ID", "Unable to read Category table",
    "Invalid data format in Category table", sLxCategory, 2};
// The device is column 2, the three connection values columns 3 to 5.
const TableQuerySpec kPhysConnQuery{"SELECT * FROM PhysConn ORDER BY PhysConn_Device",
                                    "Unable to read Physical Connection table",
                                    "Invalid data format in Physical Connection table", sLxPhysConnection, 6};

// A key cell: must hold a 32-bit integer.
bool ReadKey(const Variant& cell, std::int32_t* out) { return cell.ToInt32(*out); }

// A value cell: a NULL or unreadable value reads as 0, never as a neighbour's value.
std::int32_t ReadValue(const Variant& cell) {
  std::int32_t v = 0;
  return cell.ToInt32(v) ? v : 0;
}

// Text that is NULL or cannot be converted becomes an empty string and does not fail the load,
// unlike a bad key.
std::string ReadText(const Variant& cell) {
  std::string s;
  return cell.ToText(s) ? s : std::string();
}

// Orders a table by ID; of rows with the same ID the last one read stays.
template <class Entry>
void SortUnique(std::vector<Entry>& entries) {
  // The sort must be stable: equal IDs then keep their read order, which is what makes the last
  // one read win below.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // Compacts in place, with `kept` as the length of the finished front part. IDs 1a, 1b, 3 give:
  // 1a stays at index 0, 1b overwrites it, 3 moves from index 2 to index 1, and the resize to 2
  // cuts off the rest.
  std::size_t kept = 0;
  for (Entry& e : entries) {
    if (kept > 0 && entries[kept - 1].id == e.id) {
      entries[kept - 1] = std::move(e);
    } else {
      // Until a duplicate has been met the entry is already in its place, and the test avoids
      // moving it onto itself.
      if (&entries[kept] != &e) entries[kept] = std::move(e);
      ++kept;
    }
  }
  entries.resize(kept);
}

// Binary search, so the vector must already have been through SortUnique. The pointer refers into
// the vector and is good only until its elements move.
template <class Entry>
Entry* FindById(std::vector<Entry>& entries, std::int32_t id) {
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const Entry& e, std::int32_t value) { return e.id < value; });
  return it != entries.end() && it->id == id ? &*it : nullptr;
}

// An entry that a PhysConn row may name: IDs start at 1.
template <class Entry>
Entry* FindReferenced(std::vector<Entry>& entries, std::int32_t id) {
  return id >= 1 ? FindById(entries, id) : nullptr;
}

// Reads one ID table: column 0 is the ID, `fill` copies the rest of the row.
template <class Entry, class Fill>
bool ReadIdTable(const ResultTable& rows, std::size_t columns, std::vector<Entry>* out, Fill fill) {
  // The width is checked just when there are rows, since a result without rows has no cell to
  // read.
  if (rows.RowCount() > 0 && rows.ColumnCount() < columns) return false;
  out->reserve(rows.RowCount());
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    Entry e;
    // At takes the column first, then the row. One unreadable ID rejects the whole table, because
    // a row without a key could not be found or referenced later.
    if (!ReadKey(rows.At(0, r), &e.id)) return false;
    fill(rows, r, e);
    out->push_back(std::move(e));
  }
  SortUnique(*out);
  return true;
}

bool ReadNamedTable(const ResultTable& rows, std::size_t columns, std::vector<NamedEntry>* out) {
  return ReadIdTable(rows, columns, out,
                     [](const ResultTable& t, std::size_t r, NamedEntry& e) { e.mnemonic = ReadText(t.At(1, r)); });
}

bool ReadLevelSets(const ResultTable& rows, std::size_t columns, std::vector<LevelSetEntry>* out) {
  return ReadIdTable(rows, columns, out,
                     [](const ResultTable& t, std::size_t r, LevelSetEntry& e) { e.name = ReadText(t.At(1, r)); });
}

bool ReadDevices(const ResultTable& rows, std::size_t columns, std::vector<DeviceEntry>* out) {
  return ReadIdTable(rows, columns, out, [](const ResultTable& t, std::size_t r, DeviceEntry& e) {
    e.mnemonic = ReadText(t.At(1, r));
    e.description = ReadText(t.At(2, r));
    e.levelSet = ReadValue(t.At(3, r));
  });
}

bool ReadLevelSetDetails(const ResultTable& rows, std::size_t columns, const LogSink& log,
                         std::vector<LevelSetEntry>& levelSets) {
  // Without level sets no detail could find an owner, so the rows are skipped instead of being
  // logged one by one.
  if (levelSets.empty()) return true;
  if (rows.RowCount() > 0 && rows.ColumnCount() < columns) return false;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t levelSetId = 0;
    if (!ReadKey(rows.At(0, r), &levelSetId)) return false;
    // Details are attached to entries already in the table, so the level sets must be loaded and
    // sorted before this step.
    LevelSetEntry* levelSet = FindById(levelSets, levelSetId);
    if (levelSet == nullptr) {
      log(llmLxErrors, "Initialize: Invalid LevelSetID=" + std::to_string(levelSetId) + " in LevelSetDetail table");
      continue;
    }
    levelSet->details.push_back(
        {ReadValue(rows.At(1, r)), ReadValue(rows.At(2, r)), ReadValue(rows.At(3, r)), ReadValue(rows.At(4, r))});
  }
  return true;
}

// Attaches each connection row to its device, which needs both the level sets and the devices in
// place. An unreadable device key fails the load, while a row naming an unknown device or level
// set is just logged and dropped.
bool ReadPhysConns(const ResultTable& rows, std::size_t columns, const LogSink& log, ConfigTables& tables) {
  if (rows.ColumnCount() < columns) return false;
  if (tables.levelSets.empty() || tables.devices.empty()) return true;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t deviceId = 0;
    if (!ReadKey(rows.At(2, r), &deviceId)) return false;
    DeviceEntry* device = FindReferenced(tables.devices, deviceId);
    if (device == nullptr) {
      log(llmLxErrors, "Initialize: Invalid DeviceID=" + std::to_string(deviceId) + " in PhysConnection table");
      continue;
    }
    // The device itself stays in the table even if its level set is unknown; it merely gets no
    // connections.
    if (FindReferenced(tables.levelSets, device->levelSet) == nullptr) {
      log(llmLxErrors, "Initialize: Invalid LevelSetID=" + std::to_string(device->levelSet) +
                           " associated with DeviceID=" + std::to_string(deviceId) + " in PhysConnection table");
      continue;
    }
    device->connections.push_back({ReadValue(rows.At(3, r)), ReadValue(rows.At(4, r)), ReadValue(rows.At(5, r))});
  }
  return true;
}

// The types for which BuildDatabaseTable writes to `names`. For the others `names` may be null, so
// this list must agree with the switch there.
bool HasNames(std::int32_t type) {
  return type == kTableVirtualLevels || type == kTableDevices || type == kTableCategories;
}

// Both arrays run in parallel: names[i] belongs to the ID in data[i].
void AppendNamed(const std::vector<NamedEntry>& entries, std::vector<std::int32_t>* data,
                 std::vector<std::string>* names) {
  data->reserve(entries.size());
  names->reserve(entries.size());
  for (const NamedEntry& e : entries) {
    data->push_back(e.id);
    names->push_back(e.mnemonic);
  }
}

// Writes each set as its ID, its detail count and three numbers per detail; physLevel is loaded
// but not handed out.
void AppendLevelSets(const std::vector<LevelSetEntry>& levelSets, std::vector<std::int32_t>* data) {
  // Starts with the closing zeros, two per set. Two sets with 3 and 1 details need 4 + (2 + 9) +
  // (2 + 3) = 20 elements: 16 are pushed below and the resize adds the last 4.
  std::size_t size = 2 * levelSets.size();
  for (const LevelSetEntry& s : levelSets) size += 2 + 3 * s.details.size();
  data->reserve(size);
  for (const LevelSetEntry& s : levelSets) {
    data->push_back(s.id);
    data->push_back(static_cast<std::int32_t>(s.details.size()));
    for (const LevelSetDetail& d : s.details) {
      data->push_back(d.virtualLevel);
      data->push_back(d.displayIndex);
      data->push_back(d.freeSource);
    }
  }
  // Two zero elements per level set close the array, as its readers expect.
  data->resize(size, 0);
}

// Each device takes three numbers plus two per connection, so records differ in length and a
// reader must step by the count. Device 1 on level set 1 with connections (1, 5, 7) and (2, 5, 8)
// becomes 1, 1, 2, 1, 7, 2, 8; the second value is left out. `names` has one element per device,
// not per number.
void AppendDevices(const std::vector<DeviceEntry>& devices, std::vector<std::int32_t>* data,
                   std::vector<std::string>* names) {
  std::size_t size = 0;
  for (const DeviceEntry& d : devices) size += 3 + 2 * d.connections.size();
  data->reserve(size);
  names->reserve(devices.size());
  for (const DeviceEntry& d : devices) {
    names->push_back(d.mnemonic);
    data->push_back(d.id);
    data->push_back(d.levelSet);
    data->push_back(static_cast<std::int32_t>(d.connections.size()));
    for (const DeviceConnection& c : d.connections) {
      data->push_back(c.first);
      data->push_back(c.third);
    }
  }
}

std::int32_t Count(std::size_t n) { return static_cast<std::int32_t>(n); }

}  // namespace

// Fills a local copy and moves it to *out at the end, so a failure at any step leaves *out as it
// was.
LxStatus LoadConfigTables(ITableQuery& query, const LogSink& log, ConfigTables* out) {
  ConfigTables tables;
  using Read = std::function<bool(const ResultTable& rows, std::size_t columns)>;
  // The order matters: level sets come before their details, and level sets and devices before the
  // physical connections that refer to them.
  const std::pair<const TableQuerySpec&, Read> steps[] = {
      {kVirtualLevelQuery, [&](auto& t, auto c) { return ReadNamedTable(t, c, &tables.virtualLevels); }},
      {kLevelSetQuery, [&](auto& t, auto c) { return ReadLevelSets(t, c, &tables.levelSets); }},
      {kLevelSetDetailQuery, [&](auto& t, auto c) { return ReadLevelSetDetails(t, c, log, tables.levelSets); }},
      {kDeviceQuery, [&](auto& t, auto c) { return ReadDevices(t, c, &tables.devices); }},
      {kCategoryQuery, [&](auto& t, auto c) { return ReadNamedTable(t, c, &tables.categories); }},
      {kPhysConnQuery, [&](auto& t, auto c) { return ReadPhysConns(t, c, log, tables); }},
  };
  for (const auto& [step, read] : steps) {
    ResultTable rows;
    const HRESULT hr = query.Query(step.sql, &rows);
    // Tested before FAILED because this code is itself a failure code and would otherwise end the
    // load.
    if (hr == E_NOCURRENTRECORD) continue;  // an empty table stays empty
    if (FAILED(hr)) {
      log(llmLxErrors, step.openFailure);
      return step.status;
    }
    // False means too few columns or an unreadable key; rows with a bad reference have been
    // dropped by the reader and do not end up here.
    if (!read(rows, step.columns)) {
      log(llmLxErrors, step.formatFailure);
      return step.status;
    }
  }
  *out = std::move(tables);
  return sLxSuccess;
}

std::int32_t BuildDatabaseTable(const ConfigTables& tables, std::int32_t type, std::vector<std::int32_t>* data,
                                std::vector<std::string>* names) {
  try {
    data->clear();
    // `names` is touched only for types that have names, as it may be null for the rest.
    if (HasNames(type)) names->clear();
    switch (type) {
      case kTableVirtualLevels:
        AppendNamed(tables.virtualLevels, data, names);
        return Count(tables.virtualLevels.size());
      case kTableLevelSets:
        AppendLevelSets(tables.levelSets, data);
        return Count(tables.levelSets.size());
      case kTableDevices:
        AppendDevices(tables.devices, data, names);
        return Count(tables.devices.size());
      case kTableCategories:
        AppendNamed(tables.categories, data, names);
        return Count(tables.categories.size());
      case kTableReserved:
        return 0;
      default:
        // Negative results are errors, which GetDatabaseTable turns into E_FAIL; zero is a valid
        // count for an empty table.
        return -25;
    }
  } catch (const std::bad_alloc&) {
    // Memory may have run out halfway through filling, so the partial arrays are emptied before
    // the error is reported.
    data->clear();
    if (HasNames(type)) names->clear();
    return -1;
  }
}

// Uses the error_code overloads, so a file system error does not throw and cannot turn a finished
// load into a failed one.
void RemoveConfigChangeMarker(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return;
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((status.permissions() & kWrite) == fs::perms::none) return;
  fs::remove(path, ec);
}

CTableCache::CTableCache(TableQueryOpener opener, std::string markerPath)
    : m_opener(std::move(opener)), m_markerPath(std::move(markerPath)) {}

LxStatus CTableCache::Load(const LogSink& log, std::shared_ptr<const ConfigTables>* out) {
  log(llmLxSystemEvents, "InitDatabase, before CoCreate for 1st ADO");
  // An empty opener is treated like a catalog that cannot be reached.
  std::unique_ptr<ITableQuery> connection = m_opener ? m_opener() : nullptr;
  if (!connection) {
    log(llmLxErrors, "Unable to open ADO connection to Control Database");
    return sLxConnectControlDB;
  }
  auto tables = std::make_shared<ConfigTables>();
  const LxStatus status = LoadConfigTables(*connection, log, tables.get());
  connection.reset();  // the loading connection is held only while the load runs
  if (status != sLxSuccess) return status;
  log(llmLxSystemEvents, "InitDatabase, successful DB initialization");
  RemoveConfigChangeMarker(m_markerPath);
  *out = std::move(tables);
  return sLxSuccess;
}

// A caller that arrives during another's load waits for the lock, then finds the tables loaded and
// returns without querying again. If that load failed, the waiting caller tries its own.
LxStatus CTableCache::InitDatabase(const LogSink& log) {
  std::lock_guard load(m_loadLock);
  return IsLoaded() ? sLxSuccess : LoadAndPublish(log);
}

LxStatus CTableCache::Reload(const LogSink& log) {
  std::lock_guard load(m_loadLock);
  return LoadAndPublish(log);
}

// The slow database work runs without m_lock, so readers go on using the old tables meanwhile.
LxStatus CTableCache::LoadAndPublish(const LogSink& log) {
  std::shared_ptr<const ConfigTables> tables;
  const LxStatus status = Load(log, &tables);
  if (status != sLxSuccess) return status;
  std::lock_guard lock(m_lock);
  m_tables.swap(tables);  // the old tables go when `tables` does, outside the lock
  return sLxSuccess;
}

// `old` is declared before the lock guard and therefore destroyed after it, so the tables are
// freed with the lock released. This does not wait for m_loadLock: a load still running puts its
// tables in service afterwards.
void CTableCache::FreeTables() {
  std::shared_ptr<const ConfigTables> old;
  std::lock_guard lock(m_lock);
  old.swap(m_tables);
}

bool CTableCache::IsLoaded() const { return Snapshot() != nullptr; }

// The returned pointer keeps its tables alive, so a reader can finish with them after a reload or
// FreeTables has replaced them.
std::shared_ptr<const ConfigTables> CTableCache::Snapshot() const {
  std::lock_guard lock(m_lock);
  return m_tables;
}

HRESULT CTableCache::GetDatabaseTable(std::int32_t type, std::vector<std::int32_t>* data,
                                      std::vector<std::string>* names, std::int32_t* numItems,
                                      const LogSink& log) const {
  // Checked before anything is written; a null `names` is accepted for types without names.
  if (data == nullptr || numItems == nullptr || (names == nullptr && HasNames(type))) return E_POINTER;
  // One snapshot serves the whole call, so the IDs, names and count come from the same load even
  // if a reload finishes in between.
  const std::shared_ptr<const ConfigTables> tables = Snapshot();
  if (!tables) {
    *numItems = -4;
    return E_FAIL;
  }
  data->clear();
  log(llmLxDebug, "GetDatabaseTable, request for TableType=" + std::to_string(type));
  *numItems = BuildDatabaseTable(*tables, type, data, names);
  if (*numItems < 0) {
    // The log shows the code without its sign: an unknown type gives -25 in *numItems and 25 in
    // the line.
    log(llmLxErrors, "GetDatabaseTable Error: TableType=" + std::to_string(type) +
                         ", usLxStatus=" + std::to_string(std::abs(*numItems)));
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace lx::lxdb

/*
 * Loads the routing tables from the database into one Tables object, publishes it through a shared
 * pointer, and answers lookups from whichever object is current. A lookup takes a short lock to
 * copy the pointer and then reads without a lock, so a running load does not hold it up. Tieline
 * paths are kept apart from the tables: they are fetched on demand, cached under a second lock and
 * never removed, because callers hold plain pointers to them. MapVirtualLevel joins the two
 * halves, choosing source levels from the tables and asking the path cache whether tielines
 * connect the physical levels.
 */
#include "Utilities/Routing/PresetMapper.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Utilities/Core/FlatTable.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

using Key2 = std::pair<std::int32_t, std::int32_t>;
using Key3 = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// Multiplying between the parts makes their order count: (1, 2, x) and (2, 1, x) give different
// sums. The casts to 32 unsigned bits keep a negative id from filling the upper half with ones.
struct Key3Hash {
  std::size_t operator()(const Key3& k) const {
    const auto [a, b, c] = k;
    std::uint64_t h = static_cast<std::uint32_t>(a);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(b);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(c);
    return lx::MixHash(h);
  }
};

}  // namespace

namespace lx::presetmapper {

// One generation of the tables; replaced whole by a reload, never changed once published.
struct Tables {
  // Filled with emplace, so if a key comes twice the first row read wins.
  std::map<Key2, std::int32_t> levelSetLevels;        // (level set, virtual level) -> physical level
  std::map<std::int32_t, LxLevelSet> signalTypes;     // virtual level -> signal types
  // (device, virtual level, direction) -> (physical level, port): looked up for every take.
  lx::FlatTable<Key3, Key2, Key3Hash> devicePorts;
  // The reverse of devicePorts. Where several devices share a port and direction, the first row
  // read is the one found.
  std::map<Key3, Key2> portDevices;                   // (physical level, port, direction) -> (device, virtual level)
  LxLevelSet groupParents;
  std::multimap<std::int32_t, std::int32_t> explicitSources;  // destination level -> source levels, row order
  std::map<std::int32_t, std::int32_t> coherentDelays;        // coherent physical level -> delay
};

}  // namespace lx::presetmapper

namespace {

using lx::presetmapper::Tables;

// Compares the four end values only, not PathID or Cost. Paths with the same ends are therefore
// equivalent, and equal_range with a probe made of those four values finds them all.
struct PathKeyLess {
  static auto Key(const CTielinePath& p) {
    return std::tie(p.DestinationPhysLevel, p.SourcePhysLevel, p.DestinationSignalType, p.SourceSignalType);
  }
  bool operator()(const CTielinePath& a, const CTielinePath& b) const { return Key(a) < Key(b); }
};

using PathCache = std::multiset<CTielinePath, PathKeyLess>;
using PathKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;  // source, type, dest, type

// Stands in for the types of an unknown level. It needs static lifetime because TypesIn returns a
// reference to it.
const LxLevelSet kNoLevels;

}  // namespace

// Holds two locks so that lookups need not wait for SQL: `lock` is held through a whole load,
// m_publishLock only while the table pointer is copied or replaced. Load takes m_publishLock
// inside `lock`; taking them the other way round elsewhere could deadlock.
class CPresetMapper::CMemberStaticManager {
 public:
  static CMemberStaticManager& Get() {
    static CMemberStaticManager manager;
    return manager;
  }

  // The caller's copy of the pointer keeps its generation alive after a reload has replaced it.
  // Hold the copy as long as references into the tables are in use.
  std::shared_ptr<const Tables> Current() {
    std::lock_guard lock(m_publishLock);
    return m_tables;
  }
  void Publish(std::shared_ptr<const Tables> tables) {
    std::lock_guard lock(m_publishLock);
    m_tables = std::move(tables);
  }

  std::mutex lock;  // loading, the path cache and the failed keys
  bool loaded = false;
  // Entries must not be erased or changed: GetApplicableTielinePaths hands out their addresses,
  // and a multiset keeps these stable while others are inserted.
  PathCache paths;
  // End values whose query gave no usable answer. They are looked up before asking, which spares a
  // repeated failing query.
  std::set<PathKey> failedKeys;

 private:
  std::mutex m_publishLock;
  // Starts as an empty generation rather than null, so lookups before the first load simply find
  // nothing.
  std::shared_ptr<const Tables> m_tables = std::make_shared<Tables>();
};

namespace {

// Where the loader's SQL runs: the local database object, or a connection made for the load.
class Source {
 public:
  explicit Source(ILxLocalDB6Itf* localDb) : m_localDb(localDb) {}

  CLxDbUtils::Target Target() {
    // Without a local database object the SQL goes to the connection this Source owns, so the
    // Source must outlive its reads.
    return m_localDb ? CLxDbUtils::Target(m_localDb) : CLxDbUtils::Target(static_cast<IUnknown*>(&m_own));
  }
  LxStatus ReadRows(const std::string& sql, ResultTable* rows) { return CLxDbUtils::ReadFromDatabase(Target(), sql, rows); }
  LxStatus ReadIntTable(const std::string& sql, std::size_t columns, LxIntTable* rows) {
    return CLxDbUtils::ReadIntTable(Target(), sql, columns, rows);
  }

 private:
  ILxLocalDB6Itf* m_localDb;  // the caller's, alive for the load
  CLxDbConn m_own;
};

// Makes the lock exist before any thread of the process can race to make it.
const struct MakeAtStart {
  MakeAtStart() { CPresetMapper::CMemberStaticManager::Get(); }
} kMakeAtStart;

// The rows of an integer table that a reader could use: those of a success, and those read
// before a cell failed; none for an empty result or a failure.
bool UsableRows(LxStatus status, const LxIntTable& rows) {
  return status == sLxSuccess || status == sLxEmptyRecordSet || (status == sLxConnectControlDB && !rows.empty());
}

// On failure the rows are emptied, so callers can loop over them without looking at the result.
// Rows read before a failing cell pass as usable and do not count against the load.
bool ReadTable(Source& source, const char* sql, std::size_t columns, LxIntTable* rows) {
  const LxStatus status = source.ReadIntTable(sql, columns, rows);
  if (!UsableRows(status, *rows)) rows->clear();
  return UsableRows(status, *rows);
}

// A device's virtual levels, groups included, as the local database object gives them.
bool LevelsOf(ILxLocalDB6Itf* localDb, std::int32_t device, std::vector<tagLEVELINFO>* levels) {
  std::int32_t levelSet = 0, count = 0;
  return SUCCEEDED(localDb->GetDeviceLevelSetID(device, &levelSet)) &&
         SUCCEEDED(localDb->GetVirtualLevelsForLevelsetUsingGroups(levelSet, &count, levels));
}

// Reads cells itself instead of using ReadTable. The query gives the level first, but the key
// starts with the level set: row (5, 2, 7) is stored as (2, 5) -> 7.
bool LoadLevelSetLevels(Source& source, Tables* t) {
  ResultTable rows;
  const LxStatus status = source.ReadRows(
      "Select LevelSetDetail_VirtualLevel, LevelSetDetail_LevelSet, LevelSetDetail_PhysLevel from LevelSetDetail", &rows);
  if (status == sLxEmptyRecordSet) return true;
  if (status != sLxSuccess || rows.ColumnCount() < 3) return false;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    const std::int64_t* level = rows.At(0, r).AsInteger();
    const std::int64_t* levelSet = rows.At(1, r).AsInteger();
    const std::int64_t* phys = rows.At(2, r).AsInteger();
    // A cell that is not an integer ends the read and marks the load incomplete.
    if (level == nullptr || levelSet == nullptr || phys == nullptr) return false;  // the rows so far are kept
    t->levelSetLevels.emplace(Key2(static_cast<std::int32_t>(*levelSet), static_cast<std::int32_t>(*level)),
                              static_cast<std::int32_t>(*phys));
  }
  return true;
}

// The joins take the physical level from the device's own level set, so the same virtual level may
// lead to different physical levels on two devices.
bool LoadDevicePorts(Source& source, Tables* t) {
  LxIntTable rows;
  const bool ok = ReadTable(source,
                            "select pc.PhysConn_Device, pc.PhysConn_VirtualLevel, pc.PhysConn_PhysLevelPortDir, "
                            "pc.PhysConn_PhysLevelPort, pl.PhysLevel_ID from PhysConn pc join Device on "
                            "pc.PhysConn_Device= Device_ID join LevelSetDetail lsd on PhysConn_VirtualLevel = "
                            "LevelSetDetail_VirtualLevel join PhysLevel pl on LevelSetDetail_PhysLevel = pl.PhysLevel_ID "
                            "WHERE LevelsetDetail_Levelset=Device_Levelset",
                            5, &rows);
  for (const auto& row : rows) {
    const std::int32_t device = row[0], level = row[1], stored = row[2], port = row[3], phys = row[4];
    // Stored directions: 1 a source port, 2 a destination port, 3 both; others are not ports.
    for (const std::int32_t direction : {kLxPortSource, kLxPortDestination}) {
      // For example, device 10, level 4, stored 3, port 17, physical level 2 yields two entries
      // each way: (10, 4, 0) and (10, 4, 1) -> (2, 17), and (2, 17, 0) and (2, 17, 1) -> (10, 4).
      // Stored as 1, it yields only those with direction 0.
      const bool applies = stored == 3 || (stored == 1 && direction == kLxPortSource) ||
                           (stored == 2 && direction == kLxPortDestination);
      if (!applies) continue;
      t->devicePorts.Insert(Key3(device, level, direction), Key2(phys, port));
      t->portDevices.emplace(Key3(phys, port, direction), Key2(device, level));
    }
  }
  return ok;
}

// Results are joined with &= rather than &&, which would skip the remaining reads after the first
// failure. One unreadable table thus leaves the others filled.
Tables LoadTables(Source& source, bool* complete) {
  Tables t;
  LxIntTable rows;
  bool ok = LoadLevelSetLevels(source, &t);

  ok &= ReadTable(source,
                  "Select VirtualLevelSignalBinding_VirtualLevel, VirtualLevelSignalBinding_SignalType from "
                  "VirtualLevelSignalBinding order by VirtualLevelSignalBinding_VirtualLevel",
                  2, &rows);
  for (const auto& row : rows) t.signalTypes[row[0]].insert(row[1]);

  ok &= LoadDevicePorts(source, &t);

  // Emptied before each reuse, so that rows of the previous query cannot be taken for rows of the
  // next.
  rows.clear();
  ok &= ReadTable(source, "select VirtualLevelGroup_ParentVirtualLevel from VirtualLevelGroup", 1, &rows);
  for (const auto& row : rows) t.groupParents.insert(row[0]);

  rows.clear();
  ok &= ReadTable(source,
                  "select VirtualLevelExplicitMapping_SourceVirtualLevel, "
                  "VirtualLevelExplicitMapping_DestinationVirtualLevel from VirtualLevelExplicitMapping",
                  2, &rows);
  // The columns are swapped, since MapVirtualLevel searches by destination level.
  for (const auto& row : rows) t.explicitSources.emplace(row[1], row[0]);

  rows.clear();
  ok &= ReadTable(source,
                  "select PhysLevel_ID, PhysLevel_Coherent, PhysLevel_CoherentDelay from PhysLevel where "
                  "PhysLevel_Coherent = 1",
                  3, &rows);
  // The query returns coherent levels only, so being in this map is itself what IsCoherent tests.
  for (const auto& row : rows) t.coherentDelays.emplace(row[0], row[2]);

  *complete = ok;
  return t;
}

bool Load(ILxLocalDB6Itf* localDb, bool again) {
  auto& m = CPresetMapper::CMemberStaticManager::Get();
  // Held through the SQL: a second caller waits, then finds `loaded` set and returns without
  // reading again. The mutex is not recursive, so nothing run by the load may come back to Load or
  // to the path cache.
  std::lock_guard lock(m.lock);
  if (again) m.loaded = false;
  if (m.loaded) return true;
  try {
    Source source(localDb);
    bool complete = false;
    // Published even if incomplete, so lookups can use what was read, while `loaded` stays false
    // and makes the next call try again. The tables are finished before they are published, so no
    // reader sees them being filled.
    m.Publish(std::make_shared<const Tables>(LoadTables(source, &complete)));
    m.loaded = complete;
  } catch (...) {
    m.loaded = false;  // the published tables stay as they were
  }
  return m.loaded;
}

std::shared_ptr<const Tables> Current() { return CPresetMapper::CMemberStaticManager::Get().Current(); }

// 0 stands for "no physical level", so callers must test for it before comparing two results: two
// unknown levels would otherwise look equal.
std::int32_t PhysLevelIn(const Tables& t, std::int32_t levelSet, std::int32_t level) {
  const auto it = t.levelSetLevels.find(Key2(levelSet, level));
  return it == t.levelSetLevels.end() ? 0 : it->second;
}

// The reference points into `t` or to kNoLevels; the caller must keep its shared pointer to the
// tables while using it.
const LxLevelSet& TypesIn(const Tables& t, std::int32_t level) {
  const auto it = t.signalTypes.find(level);
  return it == t.signalTypes.end() ? kNoLevels : it->second;
}

bool ShareAType(const LxLevelSet& a, const LxLevelSet& b) {
  return std::any_of(a.begin(), a.end(), [&b](std::int32_t type) { return b.contains(type); });
}

// May run a query, as it goes through the path cache. Do not call it with the manager's lock held,
// because that lock is taken again inside.
bool PathsExist(std::int32_t a, std::int32_t s, std::int32_t b, std::int32_t t) {
  LxLevelList ids;
  CPresetMapper::GetTielinePathIds(a, s, b, t, &ids);
  return !ids.empty();
}

// The first (outer, inner) pair of signal types over which paths lead from physical level
// `from` to `to`.
bool PathsForSomeTypes(std::int32_t from, const LxLevelSet& innerTypes, std::int32_t to, const LxLevelSet& outerTypes) {
  // Stops at the first pair with a path, which spares the queries for the remaining pairs. If
  // either set is empty the answer is false.
  for (const std::int32_t t : outerTypes) {
    for (const std::int32_t s : innerTypes) {
      if (PathsExist(from, s, to, t)) return true;
    }
  }
  return false;
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Paths

CTielinePath::CTielinePath(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType,
                           std::int32_t destinationPhysLevel, std::int32_t destinationSignalType, std::int32_t pathId,
                           std::int32_t cost)
    : SourcePhysLevel(sourcePhysLevel),
      SourceSignalType(sourceSignalType),
      DestinationPhysLevel(destinationPhysLevel),
      DestinationSignalType(destinationSignalType),
      PathID(pathId),
      Cost(cost) {}

// The ports come first and then the tielines, output before input in both. All are plain integers,
// so the compiler does not notice two that are swapped.
void CTielinePath::AddSegment(std::int32_t physLevel, std::int32_t outputPort, std::int32_t inputPort,
                              std::int32_t outputTieline, std::int32_t inputTieline, std::int32_t signalType,
                              std::int32_t segmentIndex) {
  CTielineSegment s;
  s.PhysLevel = physLevel;
  s.OutputPort = outputPort;
  s.OutputTieline = outputTieline;
  s.InputPort = inputPort;
  s.InputTieline = inputTieline;
  s.SignalType = signalType;
  s.Added = 1;
  segments.emplace(segmentIndex, s);
}

// -------------------------------------------------------------------------------------------
// Loading and lookups

bool CPresetMapper::LoadFromDatabase(ILxLocalDB6Itf* localDb) { return Load(localDb, false); }

bool CPresetMapper::Reload(ILxLocalDB6Itf* localDb) { return Load(localDb, true); }

std::int32_t CPresetMapper::GetPhysLevel(std::int32_t levelSet, std::int32_t virtualLevel) {
  // The temporary shared pointer lives to the end of the full expression, long enough for the
  // value to be copied out.
  return PhysLevelIn(*Current(), levelSet, virtualLevel);
}

namespace {
// A pair lookup: known when the first value is not 0; otherwise the first out-value becomes 0 and
// the second is left as it was.
bool FoundPair(const Key2* found, std::int32_t* first, std::int32_t* second) {
  // A stored first value of 0 counts as not found, the same as a missing key. Either out-pointer
  // may be null if the caller does not need that value.
  const bool known = found != nullptr && found->first != 0;
  if (first != nullptr) *first = known ? found->first : 0;
  if (known && second != nullptr) *second = found->second;
  return known;
}
template <class Table>
bool FindPair(const Table& table, const Key3& key, std::int32_t* first, std::int32_t* second) {
  const auto it = table.find(key);
  return FoundPair(it != table.end() ? &it->second : nullptr, first, second);
}
}  // namespace

// Takes the pointer once; later lookups need no lock and keep to this generation, so a view kept
// for long does not see reloads.
CPresetMapperView::CPresetMapperView() : m_tables(Current()) {}

bool CPresetMapperView::GetPhysicalPort(std::int32_t device, std::int32_t virtualLevel, std::int32_t direction,
                                        std::int32_t* physLevel, std::int32_t* port) const {
  return FoundPair(m_tables->devicePorts.Find(Key3(device, virtualLevel, direction)), physLevel, port);
}

// The reference is good only while the view, or another holder of the same tables, is alive.
const LxLevelSet& CPresetMapperView::SignalTypes(std::int32_t virtualLevel) const {
  return TypesIn(*m_tables, virtualLevel);
}

bool CPresetMapper::GetPhysicalPort(std::int32_t device, std::int32_t virtualLevel, std::int32_t direction,
                                    std::int32_t* physLevel, std::int32_t* port) {
  return CPresetMapperView().GetPhysicalPort(device, virtualLevel, direction, physLevel, port);
}

bool CPresetMapper::GetDeviceForPort(std::int32_t direction, std::int32_t physLevel, std::int32_t port,
                                     std::int32_t* device, std::int32_t* virtualLevel) {
  // Direction is the first parameter but the last part of the key.
  return FindPair(Current()->portDevices, Key3(physLevel, port, direction), device, virtualLevel);
}

bool CPresetMapper::IsSamePhysicalPort(std::int32_t device1, std::int32_t virtualLevel1, std::int32_t direction,
                                       std::int32_t device2, std::int32_t virtualLevel2) {
  // Both lookups use one pointer, so a reload in between cannot make them compare ports of
  // different generations.
  const auto t = Current();
  const Key2* a = t->devicePorts.Find(Key3(device1, virtualLevel1, direction));
  const Key2* b = t->devicePorts.Find(Key3(device2, virtualLevel2, direction));
  // Level and port must both match: (2, 17) equals (2, 17) but not (3, 17). Two entries of (0, 17)
  // do not count as the same port, since level 0 means unknown.
  return a != nullptr && b != nullptr && a->first != 0 && *a == *b;
}

void CPresetMapper::GetSignalTypes(std::int32_t virtualLevel, LxLevelSet* signalTypes) {
  // The types are copied out, replacing what the set held, because the view is gone when the
  // statement ends.
  if (signalTypes == nullptr) return;
  *signalTypes = CPresetMapperView().SignalTypes(virtualLevel);
}

bool CPresetMapper::AreGroupLevelsCovered(std::int32_t device1, std::int32_t device2, ILxLocalDB6Itf* localDb) {
  if (localDb == nullptr) return false;
  std::vector<tagLEVELINFO> levels1, levels2;
  if (!LevelsOf(localDb, device1, &levels1) || !LevelsOf(localDb, device2, &levels2)) return false;
  for (const tagLEVELINFO& level : levels1) {
    LxBoolean isGroup = lxbFalse;
    if (FAILED(localDb->IsVirtualLevelAGroup(level.fLevelID, &isGroup))) return false;
    if (isGroup == lxbFalse) continue;
    const bool covered = std::any_of(levels2.begin(), levels2.end(),
                                     [&level](const tagLEVELINFO& other) { return other.fLevelID == level.fLevelID; });
    if (!covered) return false;
  }
  return true;
}

bool CPresetMapper::IsCoherent(std::int32_t physLevel) { return Current()->coherentDelays.contains(physLevel); }

std::int32_t CPresetMapper::GetCoherentDelay(std::int32_t physLevel) {
  const auto t = Current();
  const auto it = t->coherentDelays.find(physLevel);
  // 0 is also the answer for a level that is not coherent; IsCoherent tells that apart from a
  // delay of 0.
  return it == t->coherentDelays.end() ? 0 : it->second;
}

// -------------------------------------------------------------------------------------------
// The path cache

void CPresetMapper::GetApplicableTielinePaths(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType,
                                              std::int32_t destinationPhysLevel, std::int32_t destinationSignalType,
                                              LxTielinePathList* paths) {
  if (paths == nullptr) return;
  auto& m = CMemberStaticManager::Get();
  // The path id and cost are placeholders, which PathKeyLess ignores.
  const CTielinePath probe(sourcePhysLevel, sourceSignalType, destinationPhysLevel, destinationSignalType, 0, 0);
  const PathKey key(sourcePhysLevel, sourceSignalType, destinationPhysLevel, destinationSignalType);
  // Call only with m.lock held. It adds to the caller's list without clearing it, which lets
  // GetTielinePathsForLevels collect several type pairs in one list.
  const auto appendCached = [&] {
    const auto [first, last] = m.paths.equal_range(probe);
    for (auto it = first; it != last; ++it) paths->push_back(&*it);
    return first != last;
  };
  {
    // Released before the query so that a slow database does not hold up other threads. Two
    // threads may therefore ask for the same paths at once, which the merge below allows for.
    std::lock_guard lock(m.lock);
    if (appendCached() || m.failedKeys.contains(key)) return;
  }

  PathCache gathered;
  try {
    LxIntTable rows;
    const LxStatus status = CLxDbUtils::ReadIntTable(
        nullptr,
        "EXEC LX_GetApplicableTielinePathsAndDetails " + std::to_string(sourcePhysLevel) + ", " +
            std::to_string(sourceSignalType) + ", " + std::to_string(destinationPhysLevel) + ", " +
            std::to_string(destinationSignalType),
        13, &rows);
    // An empty result is usable and not recorded as failed; as it puts nothing in the cache
    // either, the next call asks again.
    if (!UsableRows(status, rows)) {
      std::lock_guard lock(m.lock);
      m.failedKeys.insert(key);
      return;
    }
    // Each row describes one segment and repeats the values of its path. Two rows with id 7 and
    // segment indexes 1 and 2 become one path with two segments.
    std::map<std::int32_t, CTielinePath> byId;
    for (const auto& r : rows) {
      auto& path = byId.try_emplace(r[0], r[1], r[2], r[3], r[4], r[0], r[5]).first->second;
      // In the rows the input port and tieline come before the output ones, hence the crossed
      // indexes.
      path.AddSegment(r[6], r[10], r[9], r[12], r[11], r[7], r[8]);
    }
    // The ids come in ascending order and a multiset keeps equivalent elements in order of
    // insertion, so paths with the same ends are listed by ascending id.
    for (auto& [id, path] : byId) gathered.insert(std::move(path));
  } catch (...) {
    return;  // nothing was added to the cache; the next call asks again
  }

  std::lock_guard lock(m.lock);
  // Moving nodes allocates nothing, so the cache cannot be left half-changed. Values another
  // thread has cached meanwhile are not added twice.
  while (!gathered.empty()) {
    const CTielinePath& first = *gathered.begin();
    // Decided once for the whole group, before any node moves. Tested for each node instead, the
    // first insertion would make the rest look cached, and of three paths with the same ends only
    // one would be kept.
    const bool cached = m.paths.contains(first);
    // Extracting earlier nodes does not invalidate this iterator, so it can bound the loop.
    const auto groupEnd = gathered.upper_bound(first);
    while (gathered.begin() != groupEnd) {
      auto node = gathered.extract(gathered.begin());
      if (!cached) m.paths.insert(std::move(node));
    }
  }
  // Reads from the cache rather than from the gathered paths, so the caller gets lasting pointers
  // even where another thread's paths were kept.
  appendCached();
}

void CPresetMapper::GetTielinePathIds(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType,
                                      std::int32_t destinationPhysLevel, std::int32_t destinationSignalType,
                                      LxLevelList* pathIds) {
  if (pathIds == nullptr) return;
  LxTielinePathList paths;
  GetApplicableTielinePaths(sourcePhysLevel, sourceSignalType, destinationPhysLevel, destinationSignalType, &paths);
  // Ids are added to the list without clearing it.
  for (const CTielinePath* p : paths) pathIds->push_back(p->PathID);
}

bool CPresetMapper::GetTielinePathsForLevels(std::int32_t sourcePhysLevel, std::int32_t sourceVirtualLevel,
                                             std::int32_t destinationPhysLevel, std::int32_t destinationVirtualLevel,
                                             LxTielinePathList* paths) {
  if (paths == nullptr) return false;
  const auto t = Current();
  LxTielinePathList gathered;
  for (const std::int32_t s : TypesIn(*t, sourceVirtualLevel)) {
    for (const std::int32_t d : TypesIn(*t, destinationVirtualLevel)) {
      GetApplicableTielinePaths(sourcePhysLevel, s, destinationPhysLevel, d, &gathered);
    }
  }
  // One pass for each cost, which keeps paths of equal cost in the order gathered. Costs 2, 1, 2
  // give the second path, then the first and third, and the loop ends after cost 2 since none is
  // higher. Paths with a cost outside 1 to 9 are left out.
  for (std::int32_t cost = 1; cost <= 9; ++cost) {
    bool higher = false;
    for (const CTielinePath* p : gathered) {
      if (p->Cost == cost) paths->push_back(p);
      higher |= p->Cost > cost;
    }
    if (!higher) break;
  }
  // Tells of the whole list, so pass an empty one to learn whether this call found paths.
  return !paths->empty();
}

// -------------------------------------------------------------------------------------------
// Level mapping

bool CPresetMapper::MapVirtualLevel(std::int32_t sourceLevelSet, std::int32_t destinationLevelSet,
                                    std::int32_t virtualLevel, const LxLevelSet& destinationLevels,
                                    LxLevelSet* sourceLevels, LxLevelList* output, bool* tielineUsed) {
  if (sourceLevels == nullptr || output == nullptr || tielineUsed == nullptr) return false;
  // Cleared before any decision, so a false result leaves no levels from an earlier call.
  output->clear();
  const auto t = Current();
  const std::int32_t v = virtualLevel;
  // This is the caller's own set: a level erased here is no longer offered when the caller maps
  // its next destination level with the same set.
  LxLevelSet& sv = *sourceLevels;
  const auto useItself = [&] {
    output->push_back(v);
    sv.erase(v);
  };

  // With one level set on both sides, or for a group level, v stands for itself and no physical
  // level is looked up.
  if (sv.contains(v) && (sourceLevelSet == destinationLevelSet || t->groupParents.contains(v))) {
    useItself();
    *tielineUsed = false;
    return true;
  }

  const std::int32_t destPhys = PhysLevelIn(*t, destinationLevelSet, v);
  const LxLevelSet& destTypes = TypesIn(*t, v);
  // If the source has v itself, no other level is tried: v goes directly or over tielines, or the
  // mapping fails. Say v is on physical level 2 at the source and 3 at the destination, with type
  // 1: a path from (2, 1) to (3, 1) gives output {v} and sets tielineUsed.
  if (sv.contains(v)) {
    const std::int32_t sourcePhys = PhysLevelIn(*t, sourceLevelSet, v);
    if (sourcePhys == 0 || destPhys == 0) return false;
    if (sourcePhys == destPhys) {
      useItself();
    } else if (PathsForSomeTypes(sourcePhys, destTypes, destPhys, destTypes)) {
      *tielineUsed = true;
      useItself();
    }
    return !output->empty();
  }

  // Another source level on the same physical level and signal type.
  for (const std::int32_t x : sv) {
    const std::int32_t phys = PhysLevelIn(*t, sourceLevelSet, x);
    // Testing phys against 0 keeps two unknown levels from matching. A level that is also a
    // destination level is passed over here. With source levels 3 on physical level 1 and 4 on 2,
    // and v on 2, level 4 is chosen if it shares a type with v; unlike v itself, it stays in
    // sourceLevels.
    if (phys != 0 && phys == destPhys && !destinationLevels.contains(x) && ShareAType(TypesIn(*t, x), destTypes)) {
      output->push_back(x);
      return true;
    }
  }

  // Levels reached over tielines: the explicit sources of v, else every source level.
  LxLevelSet candidates;
  const auto [first, last] = t->explicitSources.equal_range(v);
  // Going through a set drops duplicates and puts the explicit sources in ascending order,
  // whatever their row order.
  for (auto it = first; it != last; ++it) candidates.insert(it->second);
  if (candidates.empty()) candidates = sv;
  for (const std::int32_t x : candidates) {
    const std::int32_t phys = PhysLevelIn(*t, sourceLevelSet, x);
    const LxLevelSet& types = TypesIn(*t, x);
    // A candidate that the source's level set lacks has physical level 0 and drops out here,
    // before any path query.
    if (phys == 0 || destPhys == 0 || types.empty() || destTypes.empty()) continue;
    if (PathsForSomeTypes(phys, types, destPhys, destTypes) && !destinationLevels.contains(x)) {
      output->push_back(x);
      *tielineUsed = true;
      // A reachable level without a common type is kept but the search goes on; one that shares a
      // type ends it. With v of type 2 and reachable candidates 3 (type 1), 4 and 6 (both type 2),
      // the output is {3, 4} and 6 is not looked at.
      if (ShareAType(types, destTypes)) break;
    }
  }
  return !output->empty();
}

/*
 * Loads panel records and shared system parameters from the local database and hands them out as
 * immutable snapshots. Load brings the database object up to date, builds a complete new record
 * map without blocking readers, compares each configuration file's checksum with the previous
 * load, and then swaps the map in. m_loadLock keeps loads apart, while m_lock is held just long
 * enough to copy or replace the two pointers.
 */
#include "PanelDBContext.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

// In the order of the select list of kPanelQuery; a change to one needs the same change to the
// other. kColumns is the number of columns a row must have.
enum Column { kId, kName, kUser, kLanguage, kPath, kDescription, kUserName, kColumns };

constexpr const char* kBlankName = "        ";

// Looks for the backslash at position 0 only: "Cfg\a.txt" becomes "\Cfg\a.txt", and a path that
// already starts with one is unchanged.
std::string WithLeadingBackslash(const std::string& path) { return path.rfind('\\', 0) == 0 ? path : "\\" + path; }

}  // namespace

std::string LxPanelRecord::ConfigFile() const {
  if (configPath.empty()) return {};
  return lx::ToLinuxPath("C:" + configPath).value_or("");
}

std::optional<std::int32_t> ConfigFileChecksum(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Unsigned, so that a long file wraps around with defined behaviour.
  std::uint32_t sum = 0;
  std::uint32_t i = 0;
  for (std::istreambuf_iterator<char> it(file), end; it != end; ++it) {
    // The sign matters: a first byte of 0xFF counts as -1, and -1 XOR 1 adds -2 to the sum.
    const auto c = static_cast<std::int32_t>(static_cast<signed char>(*it));
    // The position is incremented before use, so it starts at 1. The bytes "AB" give (65 XOR 1) +
    // (66 XOR 2) = 64 + 64 = 128.
    sum += static_cast<std::uint32_t>(c ^ static_cast<std::int32_t>(++i));
  }
  return static_cast<std::int32_t>(sum);
}

bool CPanelServerDBContext::Load(CLogFileManager2* log) {
  std::lock_guard load(m_loadLock);
  const bool localDbLoaded = LoadLocalDb();
  const ComPtr<ILxLocalDB6Itf> localDb = LocalDb();
  // Returning here leaves the records of the last successful load in place for readers.
  if (!localDbLoaded || !localDb) return false;
  const std::shared_ptr<const PanelRecords> previous = Records();
  // Reads the database and the files without m_lock; readers keep getting the old map until the
  // swap below.
  auto records = std::make_shared<PanelRecords>(ReadRecords(localDb.Get(), previous ? *previous : PanelRecords{}, log));
  ReadSystemParameters(localDb.Get(), log);
  std::lock_guard guard(m_lock);
  m_records = std::move(records);
  return true;
}

bool CPanelServerDBContext::LoadLocalDb() {
  ComPtr<ILxLocalDB6Itf> localDb = LocalDb();
  // An object from an earlier load is told to reload, not replaced, so holders of the pointer keep
  // using the current one.
  if (localDb) return SUCCEEDED(localDb->NotifyDatabaseChange());
  ComPtr<CLxLocalDB> created = MakeComObject<CLxLocalDB>();
  const HRESULT hr = created->InitializeDB();
  std::lock_guard guard(m_lock);
  m_localDb = created;  // kept also when it could not load: the next reload tries again
  return SUCCEEDED(hr);
}

PanelRecords CPanelServerDBContext::ReadRecords(ILxLocalDB6Itf* localDb, const PanelRecords& previous,
                                                CLogFileManager2* log) const {
  PanelRecords records;
  LxDataset rows;
  if (CLxDbUtils::ReadDataset(localDb, kPanelQuery, &rows, log) != sLxSuccess) return records;
  for (const auto& row : rows) {
    if (row.size() < kColumns) continue;
    LxPanelRecord record;
    record.panelId = row[kId].m_lValue;
    if (records.count(record.panelId) != 0) continue;  // the first row of an ID wins
    record.panelName = row[kName].m_strValue.empty() ? kBlankName : row[kName].m_strValue;
    record.userId = row[kUser].m_lValue;
    record.language = row[kLanguage].m_lValue;
    record.configPath = WithLeadingBackslash(row[kPath].m_strValue);
    record.description = row[kDescription].m_strValue;
    record.userName = row[kUserName].m_strValue;
    // Carried over first, so that a file that cannot be read this time keeps its last known
    // checksum and counts as unchanged; the next readable load compares against it.
    if (auto old = previous.find(record.panelId); old != previous.end()) record.checksum = old->second.checksum;
    if (const auto sum = ConfigFileChecksum(record.ConfigFile())) {
      // A checksum of 0 means none is known yet. A file summing to 128 is kFirstChecksum on the
      // first load, kUnchanged while it stays at 128, and kChanged once it sums to 130.
      record.changeState = record.checksum == 0  ? ConfigChange::kFirstChecksum
                           : *sum == record.checksum ? ConfigChange::kUnchanged
                                                     : ConfigChange::kChanged;
      record.checksum = *sum;
    }
    records.emplace(record.panelId, std::move(record));
  }
  return records;
}

void CPanelServerDBContext::ReadSystemParameters(ILxLocalDB6Itf* localDb, CLogFileManager2* log) {
  const std::pair<const char*, std::atomic<std::int32_t>*> parameters[] = {
      {"PANEL_PRESET_TIMEOUT", &m_presetTimeout},
      {"SALVO_BTN_DEBOUNCE", &m_salvoButtonDebounce},
      {"SALVO_BTN_TIMEOUT", &m_salvoButtonTimeout}};
  for (const auto& [name, field] : parameters) {
    std::string text;
    CLxDbUtils::GetSysParam(localDb, name, &text, log);
    // A parameter without text keeps its earlier value, 0 at first. Text is read up to the first
    // non-digit, so "250 ms" gives 250.
    if (!text.empty()) field->store(static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10)));
  }
}

// Snapshots already handed out stay valid, since their holders share ownership. With the records
// go the checksums, so the next load treats each file as new.
void CPanelServerDBContext::Release() {
  std::lock_guard guard(m_lock);
  m_records.reset();
  m_localDb = nullptr;
}

// Returns a copy, which outlives any reload. An unknown ID and a context that has not been loaded
// look the same to the caller.
std::optional<LxPanelRecord> CPanelServerDBContext::Find(std::int32_t panelId) const {
  const std::shared_ptr<const PanelRecords> records = Records();
  if (!records) return std::nullopt;
  auto found = records->find(panelId);
  if (found == records->end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<const PanelRecords> CPanelServerDBContext::Records() const {
  std::lock_guard guard(m_lock);
  return m_records;
}

ComPtr<ILxLocalDB6Itf> CPanelServerDBContext::LocalDb() const {
  std::lock_guard guard(m_lock);
  return m_localDb;
}

}  // namespace lx::panel

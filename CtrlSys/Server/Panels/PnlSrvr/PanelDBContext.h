// CPanelServerDBContext: what the panel server knows from the control database: the panel
// records by panel ID (with a checksum of each panel's configuration file, to tell which ones
// changed between two loads), three system parameters the panels share, and the local database
// object through which it is read. Readers get a snapshot of the records: a reload builds new
// records and swaps them in, so a reader never sees a table half replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;

namespace lx::panel {

enum class ConfigChange : std::int32_t { kUnchanged = 0, kFirstChecksum = 1, kChanged = 2 };

struct LxPanelRecord {
  std::int32_t panelId = 0;
  std::string panelName;     // eight blanks when the database has none
  std::int32_t userId = 0;
  std::int32_t language = 0;
  std::string configPath;    // Windows form, always starting with '\'
  std::string userName;
  std::string description;
  std::int32_t checksum = 0;
  ConfigChange changeState = ConfigChange::kUnchanged;

  // The Linux path of the configuration file ("C:" + configPath), "" when it has none.
  std::string ConfigFile() const;
};

using PanelRecords = std::map<std::int32_t, LxPanelRecord>;

// The checksum of a configuration file: the sum of (c_i XOR i) over its bytes c_1, c_2, ... as
// signed 8-bit values, i from 1, in 32-bit arithmetic; nullopt when it cannot be read.
std::optional<std::int32_t> ConfigFileChecksum(const std::string& path);

class CPanelServerDBContext {
 public:
  static constexpr const char* kPanelQuery =
      "select Panel.Panel_PanelID, Panel.Panel_Name, Panel.Panel_User, Panel.Panel_Language, "
      "Path.Path_FilePath, Panel.Panel_Description, LxUser.LxUser_Name from ( Panel join Path on "
      "Panel.Panel_Path = Path.Path_ID ) join LxUser on Panel.Panel_User = LxUser.LxUser_ID";

  // Loads (or reloads) everything; true only when every step succeeded.
  bool Load(CLogFileManager2* log);
  void Release();

  std::optional<LxPanelRecord> Find(std::int32_t panelId) const;
  std::shared_ptr<const PanelRecords> Records() const;
  ComPtr<ILxLocalDB6Itf> LocalDb() const;

  std::int32_t PresetTimeout() const { return m_presetTimeout.load(); }
  std::int32_t SalvoButtonDebounce() const { return m_salvoButtonDebounce.load(); }
  std::int32_t SalvoButtonTimeout() const { return m_salvoButtonTimeout.load(); }

 private:
  bool LoadLocalDb();
  PanelRecords ReadRecords(ILxLocalDB6Itf* localDb, const PanelRecords& previous, CLogFileManager2* log) const;
  void ReadSystemParameters(ILxLocalDB6Itf* localDb, CLogFileManager2* log);

  mutable std::mutex m_lock;  // the two pointers; held only to read or swap them
  std::shared_ptr<const PanelRecords> m_records;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::mutex m_loadLock;  // one load at a time
  std::atomic<std::int32_t> m_presetTimeout{0};
  std::atomic<std::int32_t> m_salvoButtonDebounce{0};
  std::atomic<std::int32_t> m_salvoButtonTimeout{0};
};

}  // namespace lx::panel

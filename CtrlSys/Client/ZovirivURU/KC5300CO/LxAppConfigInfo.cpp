/*
 * Builds one configuration from two text files and answers queries from it. The host sets the
 * paths and the local database first; InhaleConfiguration then reads the remote file and after it
 * the local one into a fresh Configuration, merges the multi-destination slots and moves the
 * result into m_config. The queries read m_config or m_filter and open no configuration file.
 * SetMultiDestInfo and SetUserCategoryConfiguration change m_config in memory, and WriteLocalFile,
 * reached from the latter and from ExhaleConfiguration, puts the local part back on disk.
 */
#include "LxAppConfigInfo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ClientPaths.h"
#include "ComGuard.h"
#include "ControllerFile.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/AtomicFile.h"
#include "Platform/Text/TextCodec.h"
#include "Utilities/Db/LxDbUtils.h"

using lx::kc5300::Button;
using lx::kc5300::ConfigFile;
using lx::kc5300::Guarded;
using lx::kc5300::Page;

namespace {

// Shared body of the single-value getters; the path setters use it too, to report status 0. A null
// pointer gives E_POINTER and nothing is written.
template <class T>
HRESULT Out(T* out, const T& value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// S_FALSE is a success code, so SUCCEEDED is true for both answers: a caller has to compare with
// S_OK to tell yes from no.
HRESULT Answer(bool yes) { return yes ? S_OK : S_FALSE; }

// A copy of a table in ascending key order, each entry converted by `record` (key, entry).
template <class Table, class Record, class Out>
HRESULT CopyTable(const char* method, const Table& table, std::vector<Out>* out, std::int32_t* status, Record record) {
  if (out == nullptr || status == nullptr) return E_POINTER;
  // The status becomes 0 only after the last entry is copied; if a push_back throws, the caller's
  // status keeps its old value.
  return Guarded(method, [&] {
    out->clear();
    for (const auto& [key, entry] : table) out->push_back(record(key, entry));
    *status = 0;
    return S_OK;
  });
}

HRESULT GridOut(const lx::kc5300::GridSize& grid, std::int32_t* rows, std::int32_t* columns, std::int32_t* resizable) {
  // All three pointers are tested before the first write, so a refused call leaves no half-filled
  // grid.
  if (rows == nullptr || columns == nullptr || resizable == nullptr) return E_POINTER;
  *rows = grid.rows;
  *columns = grid.columns;
  *resizable = grid.resizable;
  return S_OK;
}

}  // namespace

// The filter keeps a pointer to a list inside m_config, which works because m_config is declared
// before m_filter and is therefore constructed first. Keep that order in the class.
CLxAppConfigInfo::CLxAppConfigInfo() : m_filter(nullptr, &m_config.filterSources), m_fetch(lx::client::FetchControllerFile) {}

// ---- files ----

std::optional<std::vector<std::string>> CLxAppConfigInfo::FileLines(ConfigFile kind) const {
  const std::string& path = kind == ConfigFile::Remote ? m_remotePath : m_localPath;
  if (path.empty()) return std::nullopt;
  // This setting affects the remote file only; the local one is read from disk in either case.
  if (kind == ConfigFile::Remote && ReadCtrlSysConfigDword("ZovirivURUDontUseDCOM") != 0) {
    const std::string contents = m_fetch(path);
    // The fetcher reports failure as an empty string, so an empty remote file counts as unread
    // here. On disk it differs: an empty file that opens counts as read.
    if (contents.empty()) return std::nullopt;
    return lx::kc5300::ConfigFileLines(contents);
  }
  const std::string disk = lx::kc5300::FilePathOnDisk(path);
  // The error_code overload keeps a bad path or a denied lookup from throwing; such a path, like a
  // directory, simply yields no lines.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(disk, ignored)) return std::nullopt;
  std::ifstream in(disk, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  // Inserting an empty file sets failbit on contents, which does no harm because only str() is
  // used afterwards.
  contents << in.rdbuf();
  return lx::kc5300::ConfigFileLines(contents.str());
}

// False means that no lines could be had at all. An exception during parsing still gives true, and
// the caller goes on with the entries read before it.
bool CLxAppConfigInfo::ReadFile(ConfigFile kind, lx::kc5300::Configuration& into, CSourceNameFilter& filter) const {
  const auto lines = FileLines(kind);
  if (!lines) return false;
  lx::kc5300::CConfigFileReader reader(into, filter, m_localDb.Get(), kind, m_warn);
  reader.Begin();
  try {
    for (const std::string& line : *lines) reader.ParseLine(line);
  } catch (...) {
    lx::kc5300::LogCaughtException("InhaleConfiguration");  // what was read so far stays
  }
  return true;
}

// Without a database, or when the parameter is missing or empty, the value already in the target
// stays. InhaleConfiguration puts the previous timeout there beforehand.
void CLxAppConfigInfo::ReadPresetTimeout(lx::kc5300::Configuration& into) const {
  if (!m_localDb) return;
  std::string text;
  if (CLxDbUtils::GetSysParam(m_localDb.Get(), "PANEL_PRESET_TIMEOUT", &text) == sLxSuccess && !text.empty()) {
    into.presetTimeout = lx::kc5300::LeadingInteger(text);
  }
}

bool CLxAppConfigInfo::LocalFileExists() const {
  const std::string path = m_localPath.empty() ? std::string() : lx::kc5300::FilePathOnDisk(m_localPath);
  std::error_code ignored;
  // Tests for existence of any kind, not for a regular file. A directory at the local path is thus
  // refused by FileLines but found here, which marks it unreadable and keeps WriteLocalFile away
  // from it.
  return !path.empty() && std::filesystem::exists(path, ignored);
}

// The local file is replaced in one step, so that a failure leaves the user's previous file; one
// that could not be read is never replaced by what the tables hold without it.
void CLxAppConfigInfo::WriteLocalFile() const {
  if (m_localPath.empty()) return;
  const std::string path = lx::kc5300::FilePathOnDisk(m_localPath);
  if (path.empty()) return;
  if (m_localUnreadable) {
    lx::kc5300::Log(llmLxErrors, "The local configuration file " + path + " could not be read: it is not replaced.");
    return;
  }
  // The tables hold UTF-8 while the file is Latin-1, so the text is converted on its way out.
  if (lx::ReplaceFileContent(path, lx::Utf8ToLatin1(lx::kc5300::LocalFileContent(m_config))) !=
      lx::AtomicWriteResult::kWritten) {
    lx::kc5300::Log(llmLxErrors, "Cannot write the local configuration file " + path + ".");
  }
}

// Every read starts afresh from the files: what an earlier read or a removed line gave does not
// stay. A remote file that cannot be read leaves everything as it was but the remote slots.
HRESULT CLxAppConfigInfo::InhaleConfiguration(std::int32_t* plStatus) {
  if (plStatus == nullptr) return E_POINTER;
  *plStatus = -1;
  return Guarded("InhaleConfiguration", [&] {
    // Everything is gathered in a local object. If a later step throws, m_config and m_filter
    // still hold the previous configuration and the status stays -1.
    lx::kc5300::Configuration next;
    next.presetTimeout = m_config.presetTimeout;
    // Points at the list in m_config, not at the one in next, because the filter outlives next.
    // The member's address does not change, so after the move below the filter sees the new list.
    CSourceNameFilter nextFilter(m_localDb.Get(), &m_config.filterSources);
    if (!ReadFile(ConfigFile::Remote, next, nextFilter)) {
      m_config.remoteMultiDest.clear();
      m_config.remoteLimit = -1;
      // The HRESULT is S_OK although nothing was loaded; the caller learns of it from the status,
      // still -1.
      return S_OK;
    }
    // A missing local file is normal: ReadFile fails, LocalFileExists says no, the flag stays
    // false and a later save may create the file. Only a file that exists and gives no lines sets
    // the flag.
    m_localUnreadable = !ReadFile(ConfigFile::Local, next, nextFilter) && LocalFileExists();
    if (m_localUnreadable) {
      m_warn("Local Config File Error", "The local configuration file " + m_localPath +
                                            " cannot be read. It is kept as it is and is not saved.");
    }
    // Has to come after both reads, since the merged slots are derived from the remote and the
    // local table.
    lx::kc5300::MergeMultiDestTables(next);
    ReadPresetTimeout(next);
    // The sort is stable, so entries with the same button index keep the order in which they were
    // read.
    std::stable_sort(next.userCategory.begin(), next.userCategory.end(),
                     [](const UserCategoryInfo& a, const UserCategoryInfo& b) { return a.mButtonIndex < b.mButtonIndex; });
    m_config = std::move(next);
    m_filter = std::move(nextFilter);
    *plStatus = 0;
    return S_OK;
  });
}

HRESULT CLxAppConfigInfo::ExhaleConfiguration(std::int32_t* plStatus) {
  if (plStatus == nullptr) return E_POINTER;
  *plStatus = 0;
  return Guarded("ExhaleConfiguration", [&] {
    WriteLocalFile();
    return S_OK;
  });
}

// ---- paths and the database ----

HRESULT CLxAppConfigInfo::SetLocalConfigFilePath(const std::string& tbsPath, std::int32_t* plStatus) {
  // Only stores the path; no file is read until InhaleConfiguration. The assignment comes before
  // the pointer check, so a null plStatus returns E_POINTER with the path already changed.
  m_localPath = tbsPath;
  return Out(plStatus, 0);
}

HRESULT CLxAppConfigInfo::SetRemoteConfigFilePath(const std::string& tbsPath, std::int32_t* plStatus) {
  m_remotePath = tbsPath;
  return Out(plStatus, 0);
}

HRESULT CLxAppConfigInfo::GetLocalConfigFilePath(std::string* ptbsPath) { return Out(ptbsPath, m_localPath); }
HRESULT CLxAppConfigInfo::GetRemoteConfigFilePath(std::string* ptbsPath) { return Out(ptbsPath, m_remotePath); }

HRESULT CLxAppConfigInfo::SetLocalDB(ILxLocalDB6Itf* poLocalDB) {
  m_localDb = poLocalDB;
  // The filter holds its own database setting, so it is updated along with m_localDb. The preset
  // timeout is not read again until the next InhaleConfiguration.
  m_filter.SetLocalDB(poLocalDB);
  return S_OK;
}

// ---- tables ----

HRESULT CLxAppConfigInfo::GetMultiDestConfiguration(std::vector<MultiDestInfo>* ppInfo, std::int32_t* plMaxDisplayIndex,
                                                    std::int32_t* plStatus) {
  // CopyTable checks the other two pointers. The limit is written only after a successful copy, so
  // it is never handed out without its table.
  if (plMaxDisplayIndex == nullptr) return E_POINTER;
  const HRESULT hr = CopyTable("GetMultiDestConfiguration", m_config.mergedMultiDest, ppInfo, plStatus,
                               [](std::int32_t index, const lx::kc5300::MultiDestEntry& e) {
                                 return MultiDestInfo{e.device, index, e.modifiable ? 1 : 0};
                               });
  if (SUCCEEDED(hr)) *plMaxDisplayIndex = m_config.mergedLimit;
  return hr;
}

HRESULT CLxAppConfigInfo::GetCategoryConfiguration(std::vector<CategoryInfo>* ppInfo, std::int32_t* plStatus) {
  return CopyTable("GetCategoryConfiguration", m_config.categories, ppInfo, plStatus,
                   [](std::int32_t index, const lx::kc5300::CategoryEntry& e) {
                     return CategoryInfo{index, e.source, e.destination};
                   });
}

HRESULT CLxAppConfigInfo::GetSalvoConfiguration(std::vector<SalvoInfo>* ppInfo, std::int32_t* plStatus) {
  return CopyTable("GetSalvoConfiguration", m_config.salvos, ppInfo, plStatus,
                   [](std::int32_t index, const lx::kc5300::SalvoEntry& e) {
                     return SalvoInfo{index, e.name, e.id, e.local ? 1 : 0};
                   });
}

HRESULT CLxAppConfigInfo::GetUserButtonConfiguration(std::vector<UserButtonInfo>* ppInfo, std::int32_t* plStatus) {
  return CopyTable("GetUserButtonConfiguration", m_config.userButtons, ppInfo, plStatus,
                   [](std::int32_t, const UserButtonInfo& e) { return e; });
}

// An assignment equal to the shared configuration drops the user's override; another one
// overrides the slot (a new override may be changed again).
HRESULT CLxAppConfigInfo::SetMultiDestInfo(std::int32_t lDisplayIndex, std::int32_t lDeviceID, std::int32_t* plStatus) {
  if (plStatus == nullptr) return E_POINTER;
  return Guarded("SetMultiDestInfo", [&] {
    // Say the remote file gives slot 3 device 40. Setting 40 erases any local entry for slot 3;
    // setting 55 creates the local entry {55, true}, and setting 60 after that changes only its
    // device and leaves its modifiable flag alone.
    const auto remote = m_config.remoteMultiDest.find(lDisplayIndex);
    if (remote != m_config.remoteMultiDest.end() && remote->second.device == lDeviceID) {
      m_config.localMultiDest.erase(lDisplayIndex);
    } else if (auto local = m_config.localMultiDest.find(lDisplayIndex); local != m_config.localMultiDest.end()) {
      local->second.device = lDeviceID;
    } else {
      m_config.localMultiDest[lDisplayIndex] = lx::kc5300::MultiDestEntry{lDeviceID, true};
    }
    // The change stays in memory: this method does not write the file.
    lx::kc5300::MergeMultiDestTables(m_config);  // the slots read back show the change at once
    *plStatus = 0;
    return S_OK;
  });
}

HRESULT CLxAppConfigInfo::GetUserCategoryDeviceCount(std::int32_t* plCount) {
  // Null gives E_FAIL here, where the other getters return E_POINTER.
  if (plCount == nullptr) return E_FAIL;
  *plCount = static_cast<std::int32_t>(m_config.userCategory.size());
  return S_OK;
}

HRESULT CLxAppConfigInfo::GetUserCategoryConfiguration(std::vector<UserCategoryInfo>* ppInfo) {
  if (ppInfo == nullptr) return E_POINTER;
  return Guarded("GetUserCategoryConfiguration", [&] {
    *ppInfo = m_config.userCategory;
    // Reading the list acknowledges the change. The object has a single flag, so one read clears
    // it for whoever calls UserCategoryHasChanged next.
    m_userCategoryChanged = false;
    return S_OK;
  });
}

HRESULT CLxAppConfigInfo::SetUserCategoryConfiguration(const std::vector<UserCategoryInfo>& pInfo) {
  return Guarded("SetUserCategoryConfiguration", [&] {
    m_config.userCategory = pInfo;
    // Restores the order that InhaleConfiguration establishes, as callers may pass any order:
    // button indexes 5, 2, 2 become 2, 2, 5, the two equal ones staying as given.
    std::stable_sort(m_config.userCategory.begin(), m_config.userCategory.end(),
                     [](const UserCategoryInfo& a, const UserCategoryInfo& b) { return a.mButtonIndex < b.mButtonIndex; });
    WriteLocalFile();
    // Set even if the new list equals the old one, since the two are not compared.
    m_userCategoryChanged = true;
    return S_OK;
  });
}

HRESULT CLxAppConfigInfo::UserCategoryHasChanged() { return Answer(m_userCategoryChanged); }

// ---- single values ----

HRESULT CLxAppConfigInfo::GetXYTakeMode(LxTakeMode* peTakeMode) { return Out(peTakeMode, m_config.xyTakeMode); }
// Like the other single values, this comes from m_config as it stands; before the first successful
// InhaleConfiguration that is what a new Configuration holds.
HRESULT CLxAppConfigInfo::GetMultiDestTakeMode(LxTakeMode* peTakeMode) {
  return Out(peTakeMode, m_config.multiDestTakeMode);
}
HRESULT CLxAppConfigInfo::GetReleaseMode(LxLockProtRel* peReleaseMode) {
  return Out(peReleaseMode, m_config.releaseMode);
}
HRESULT CLxAppConfigInfo::GetDefaultDstDeviceID(std::int32_t* plDeviceID) {
  return Out(plDeviceID, m_config.defaultDestination);
}
HRESULT CLxAppConfigInfo::GetPresetTimeout(std::int32_t* plTimeout) { return Out(plTimeout, m_config.presetTimeout); }
HRESULT CLxAppConfigInfo::GetTallyStatusDisplayInfo(std::int32_t* plLevelCount) {
  return Out(plLevelCount, m_config.tallyStatusLevels);
}

HRESULT CLxAppConfigInfo::GetCatPanelDisplayInfo(std::int32_t* plRows, std::int32_t* plColumns,
                                                 std::int32_t* plResizable) {
  return GridOut(m_config.categoryPanel, plRows, plColumns, plResizable);
}

HRESULT CLxAppConfigInfo::GetDevPanelDisplayInfo(std::int32_t* plRows, std::int32_t* plColumns,
                                                 std::int32_t* plResizable) {
  return GridOut(m_config.devicePanel, plRows, plColumns, plResizable);
}

HRESULT CLxAppConfigInfo::UseRelativeDeviceButtonPosition() { return Answer(m_config.relativeDeviceButtons); }
// The button queries have no out-parameter: the return value is the answer, S_OK when m_config has
// the button and S_FALSE when it does not.
HRESULT CLxAppConfigInfo::GetMCBroadcastButtonExists() { return Yes(Button::McBroadcast); }
HRESULT CLxAppConfigInfo::GetMCReverseButtonExists() { return Yes(Button::McReverse); }
HRESULT CLxAppConfigInfo::GetChopButtonExists() { return Yes(Button::Chop); }
HRESULT CLxAppConfigInfo::GetLevelMapButtonExists() { return Yes(Button::LevelMap); }
HRESULT CLxAppConfigInfo::GetSrcLockButtonExists() { return Yes(Button::SrcLock); }
HRESULT CLxAppConfigInfo::GetSrcProtectButtonExists() { return Yes(Button::SrcProtect); }
HRESULT CLxAppConfigInfo::GetDstLockButtonExists() { return Yes(Button::DstLock); }
HRESULT CLxAppConfigInfo::GetDstProtectButtonExists() { return Yes(Button::DstProtect); }
HRESULT CLxAppConfigInfo::GetPresetReleaseButtonExists() { return Yes(Button::PresetRelease); }
HRESULT CLxAppConfigInfo::GetHoldButtonExists() { return Yes(Button::Hold); }
HRESULT CLxAppConfigInfo::GetSavePresetsButtonExists() { return Yes(Button::SavePresets); }
HRESULT CLxAppConfigInfo::GetClearPresetsButtonExists() { return Yes(Button::ClearPresets); }
HRESULT CLxAppConfigInfo::HoldPresets() { return Answer(m_config.holdPresetDefault); }
HRESULT CLxAppConfigInfo::SavePresets() { return Answer(m_config.savePresetDefault); }
HRESULT CLxAppConfigInfo::MCSrcIsMasterDefault() { return Answer(m_config.mcSrcIsMasterDefault); }
// Asks the filter, not m_config directly. InhaleConfiguration replaces both together, so the
// answer belongs to the same read as the tables.
HRESULT CLxAppConfigInfo::IsVisibleSource(std::int32_t lDeviceID) { return Answer(m_filter.IsAllowed(lDeviceID)); }

// ---- pages: the answer is in the out-parameters; all four report S_OK alike ----

HRESULT CLxAppConfigInfo::PageQuery(Page page, LxBoolean* peShown, LxBoolean* peDefault) const {
  // Both pointers are required, even from a caller that wants just one of the answers; neither is
  // written when the other is null.
  if (peShown == nullptr || peDefault == nullptr) return E_POINTER;
  const lx::kc5300::PageAccess access = m_config.Access(page);
  *peShown = access.shown ? lxbTrue : lxbFalse;
  *peDefault = access.isDefault ? lxbTrue : lxbFalse;
  return S_OK;
}

HRESULT CLxAppConfigInfo::ShowXYPanel(LxBoolean* s, LxBoolean* d) { return PageQuery(Page::XY, s, d); }
HRESULT CLxAppConfigInfo::ShowMultiDestPanel(LxBoolean* s, LxBoolean* d) { return PageQuery(Page::MultiDest, s, d); }
HRESULT CLxAppConfigInfo::ShowSalvoPanel(LxBoolean* s, LxBoolean* d) { return PageQuery(Page::Salvo, s, d); }
HRESULT CLxAppConfigInfo::ShowUserCategoryPanel(LxBoolean* s, LxBoolean* d) {
  return PageQuery(Page::UserCategory, s, d);
}

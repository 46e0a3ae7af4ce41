/*
 * Answers the monitor's configuration queries from the local database object and the preset
 * mapper, and passes its log lines to the echoing log file. Integer query results are copied from
 * the database's own table type into the flat IntRows that the loaders walk. Both classes work
 * through a plain pointer that they never release, so the database object and the log file must
 * outlive them. A log without a file drops its lines and reports itself as neither keeping nor
 * watched.
 */
#include "TielineEnvironment.h"

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Routing/PresetMapper.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::tieline {

LxStatus CLocalDbConfigSource::ReadIntTable(const std::string& sql, std::size_t columns, IntRows* rows) {
  LxIntTable table;
  const LxStatus status = CLxDbUtils::ReadIntTable(m_localDb, sql, columns, &table);
  // Reset comes first because Reserve multiplies by the column count and Add refuses any other
  // width: 200 rows of 4 columns reserve 800 cells.
  rows->Reset(columns);
  rows->Reserve(table.size());
  for (const auto& row : table) rows->Add(row);
  return status;
}

LxStatus CLocalDbConfigSource::ReadIdNameList(const std::string& sql, IdNameList* rows) {
  return CLxDbUtils::ReadIdNameList(m_localDb, sql, rows);
}

std::string CLocalDbConfigSource::SysParam(const std::string& name) {
  std::string value;
  CLxDbUtils::GetSysParam(m_localDb, name, &value);
  return value;
}

std::int32_t CLocalDbConfigSource::DeviceForPort(std::int32_t level, std::int32_t input) {
  std::int32_t device = 0, virtualLevel = 0;
  return CPresetMapper::GetDeviceForPort(kLxPortSource, level, input, &device, &virtualLevel) ? device : 0;
}

std::vector<std::int32_t> CLocalDbConfigSource::SourceLevels(std::int32_t device) {
  constexpr std::int32_t kSourceLevels = 1;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  std::vector<std::int32_t> ids;
  // A null database or a failed call gives an empty list, not an error.
  if (m_localDb != nullptr && SUCCEEDED(m_localDb->GetDeviceLevels(device, kSourceLevels, &count, &levels))) {
    for (const tagLEVELINFO& l : levels) ids.push_back(l.fLevelID);
  }
  return ids;
}

bool CLocalDbConfigSource::SourcePort(std::int32_t device, std::int32_t virtualLevel, std::int32_t* level,
                                      std::int32_t* input) {
  return CPresetMapper::GetPhysicalPort(device, virtualLevel, kLxPortSource, level, input);
}

void CEchoLog::Write(LxLocalLogMode level, std::string_view message) {
  if (m_file == nullptr) return;
  std::string written;
  m_file->WriteEntry(level, kSource, std::string(message), written);
}

// The file and its echo both leave out a line above the log's mode.
bool CEchoLog::Keeps(LxLocalLogMode level) const { return m_file != nullptr && m_file->IsLevelEnabled(level); }

bool CEchoLog::IsWatched() const {
  return m_file != nullptr && m_file->GetClientCount() > 0;
}

}  // namespace lx::tieline

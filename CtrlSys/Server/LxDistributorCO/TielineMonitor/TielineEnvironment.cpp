#include "TielineEnvironment.h"

#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::tieline {

LxStatus CLocalDbConfigSource::ReadIntTable(const std::string& sql, std::size_t columns, IntTable* rows) {
  return CLxDbUtils::ReadIntTable(m_localDb, sql, columns, rows);
}

LxStatus CLocalDbConfigSource::ReadIdNameList(const std::string& sql, IdNameList* rows) {
  return CLxDbUtils::ReadIdNameList(m_localDb, sql, rows);
}

std::string CLocalDbConfigSource::SysParam(const std::string& name) {
  std::string value;
  CLxDbUtils::GetSysParam(m_localDb, name, &value);
  return value;
}

void CEchoLog::Write(LxLocalLogMode level, const std::string& message) {
  if (m_file == nullptr) return;
  std::string written;
  m_file->WriteEntry(level, kSource, message, written);
}

bool CEchoLog::IsWatched() const {
  return m_file != nullptr && m_file->GetClientCount() > 0;
}

}  // namespace lx::tieline

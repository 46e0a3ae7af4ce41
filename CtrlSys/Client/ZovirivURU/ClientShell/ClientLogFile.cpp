/*
 * Puts off opening the log file until the first line is logged, so a program that logs nothing
 * opens none; the constructor only keeps the names.
 */
#include "ClientLogFile.h"

#include <utility>

#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::client {

ClientLogFile::ClientLogFile(std::string sourceName, std::string fileName, std::string versionModule)
    : m_sourceName(std::move(sourceName)), m_fileName(std::move(fileName)), m_versionModule(std::move(versionModule)) {}

void ClientLogFile::Log(LxLocalLogMode level, const std::string& message) {
  // Threads logging at the same time wait here until the file is open. If the opening throws, the
  // next line tries again.
  std::call_once(m_opened, [this] {
    const CModuleVersionInfo version = m_versionModule.empty() ? CModuleVersionInfo() : CModuleVersionInfo(m_versionModule);
    m_log.InitLogFile(version, m_sourceName, m_fileName, "", llmLxWarnings);
  });
  m_log.Log(level, message);
}

}  // namespace lx::client

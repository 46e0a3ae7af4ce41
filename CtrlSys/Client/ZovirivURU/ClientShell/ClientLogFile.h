// A client program's or library's own log file, opened at the first line logged.
#pragma once

#include <mutex>
#include <string>

#include "Interfaces/LxTypes.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::client {

class ClientLogFile {
 public:
  // `versionModule` names the loaded module whose version heads the file; empty: the program's.
  ClientLogFile(std::string sourceName, std::string fileName, std::string versionModule = {});

  void Log(LxLocalLogMode level, const std::string& message);

 private:
  const std::string m_sourceName;
  const std::string m_fileName;
  const std::string m_versionModule;
  std::once_flag m_opened;
  CLogFileManager2 m_log;
};

}  // namespace lx::client

/*
 * Writes a failed m_hr to the log as one line with the bare source file name: "a/b.cpp" at 12
 * starts "b.cpp(12) : error 0x".
 */
#include <cstdio>

#include "Utilities/Core/ComHresult.h"
#include "Utilities/Log/LogFileManager2.h"

void CLoggingHresult::LogIfFailedW(const std::string& sourcePath, int line) {
  // E_NOCURRENTRECORD is skipped although it is a failure code.
  if (m_logFileManager == nullptr || SUCCEEDED(m_hr) || m_hr == E_NOCURRENTRECORD) return;
  const std::size_t slash = sourcePath.find_last_of("\\/");
  const std::string file = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  char code[16];
  std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(m_hr));
  m_logFileManager->Log(llmLxErrors, file + "(" + std::to_string(line) + ") : error 0x" + code + " : " + GetErrorText());
}

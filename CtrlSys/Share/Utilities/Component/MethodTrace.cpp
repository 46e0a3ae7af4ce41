#include "Utilities/Component/MethodTrace.h"

#include <string>

#include "Utilities/Log/LogFileManager2.h"

namespace lx {

MethodTrace::MethodTrace(CLogFileManager2* log, const char* method) : m_log(log), m_method(method) {
  Write("Entering ");
}

MethodTrace::~MethodTrace() {
  try {
    Write("Leaving ");
  } catch (...) {
    // A trace line that cannot be built is not worth ending the process for.
  }
}

void MethodTrace::Write(const char* verb) {
  if (m_log != nullptr && m_log->IsLevelEnabled(llmLxVerboseDebug)) {
    m_log->Log(llmLxVerboseDebug, std::string(verb) + m_method + "().");
  }
}

void LogUnknownException(CLogFileManager2* log, const char* method) noexcept {
  try {
    if (log != nullptr && log->IsLevelEnabled(llmLxErrors)) {
      log->Log(llmLxErrors, std::string("Caught unknown exception in ") + method + "().");
    }
  } catch (...) {
  }
}

}  // namespace lx

#include "Utilities/Component/MethodTrace.h"

#include <string>

#include "Utilities/Log/LogCaught.h"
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

void LogEntryException(CLogFileManager2* log, const char* method) noexcept {
  try {
    LogCaught(log, std::string(method) + "()");
  } catch (...) {
    // The context could not be built: nothing more can be told.
  }
}

}  // namespace lx

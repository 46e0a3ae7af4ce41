// The trace and exception guard of a component's COM entry points: "Entering <method>()." and
// "Leaving <method>()." at Verbose Debug around the body, and no exception leaving the call.
#pragma once

#include <new>

#include "Platform/Com/HResult.h"

class CLogFileManager2;

namespace lx {

// "Entering <method>()." now and "Leaving <method>()." at the end of the scope. `log` (not owned)
// may be null; `method` must outlive the trace.
class MethodTrace {
 public:
  MethodTrace(CLogFileManager2* log, const char* method);
  ~MethodTrace();
  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

 private:
  void Write(const char* verb);

  CLogFileManager2* m_log;
  const char* m_method;
};

// LogCaught for the exception being handled, in "<method>()"; never throws.
void LogEntryException(CLogFileManager2* log, const char* method) noexcept;

// One COM entry point: `body` traced; running out of memory answers E_OUTOFMEMORY, any other
// exception is logged and answers E_FAIL.
template <class Body>
HRESULT TracedEntry(CLogFileManager2* log, const char* method, Body&& body) {
  MethodTrace trace(log, method);
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    LogEntryException(log, method);
    return E_FAIL;
  }
}

}  // namespace lx

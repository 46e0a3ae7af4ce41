// The trace and exception guard of a component's COM entry points: "Entering <method>()." and
// "Leaving <method>()." at Verbose Debug around the body, and no exception leaving the call.
#pragma once

#include <new>
#include <utility>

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

// One COM entry point, not traced: running out of memory answers E_OUTOFMEMORY, any other
// exception is logged and answers E_FAIL. For an entry its caller polls at every round (the
// master asks every component for its data every 500 ms), whose trace would grow the log with
// the rounds.
template <class Body>
HRESULT GuardedEntry(CLogFileManager2* log, const char* method, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    LogEntryException(log, method);
    return E_FAIL;
  }
}

// One COM entry point: `body` traced and guarded as GuardedEntry.
template <class Body>
HRESULT TracedEntry(CLogFileManager2* log, const char* method, Body&& body) {
  MethodTrace trace(log, method);
  return GuardedEntry(log, method, std::forward<Body>(body));
}

}  // namespace lx

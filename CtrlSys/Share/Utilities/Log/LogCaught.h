// LogCaught: one line at Errors for the exception being handled, with what a standard exception
// says, so that a catch-all never drops the error's text:
//   catch (...) { lx::LogCaught(log, "CRtrServer::Shutdown()"); }
// logs "Caught an exception in CRtrServer::Shutdown(): <what()>", or "Caught an unknown
// exception in CRtrServer::Shutdown()" for something that is no std::exception. Call it only
// inside a catch block. It never throws: a line that cannot be built or written is lost.
#pragma once

#include <string>
#include <string_view>

#include "Interfaces/LxTypes.h"

namespace lx {

// The line LogCaught writes for the exception being handled (inside a catch block only).
std::string CaughtExceptionLine(std::string_view context);
// What the exception being handled says: what() of a standard exception, else "unknown
// exception" (inside a catch block only), for a failure line of the caller's own wording.
std::string CaughtExceptionText();

// `log` is anything with Log(LxLocalLogMode, const std::string&): a CLogFileManager2, a local log
// file, a component's log shortcut.
template <class Log>
void LogCaught(Log& log, std::string_view context) noexcept {
  try {
    log.Log(llmLxErrors, CaughtExceptionLine(context));
  } catch (...) {
    // Nothing more can be told when even the log line cannot be built.
  }
}

// A log that may be missing: nothing is logged without one.
template <class Log>
void LogCaught(Log* log, std::string_view context) noexcept {
  if (log != nullptr) LogCaught(*log, context);
}

}  // namespace lx

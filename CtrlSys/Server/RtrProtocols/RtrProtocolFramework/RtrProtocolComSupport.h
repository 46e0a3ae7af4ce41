// What the plug-in COM templates share that does not depend on the device class: the plug-in's
// log set-up, the guard that turns exceptions into status sLxUnknownSWError, and the sizing of
// caller-sized arrays.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Com/HResult.h"

class CLogFileManager2;

namespace lx::rtrprotocol {

// The logs sub-directory of every plug-in log.
inline constexpr const char* kLogSubDirectory = "Routers/";

// Opens "<logs directory>Routers/<logName>.log" with source name `logName` and the version
// information of the module `componentName`.
LxStatus OpenPluginLog(CLogFileManager2& log, const std::string& componentName, const std::string& logName,
                       LxLocalLogMode mode);
// "Control point successfully initialized." (Debug) or the problem line with the status (Errors).
void LogInitializeResult(CLogFileManager2& log, LxStatus status);
// "Caught an exception in ::<method>: <what>" for the exception being handled (inside a catch
// block), or "Caught an unknown exception in ::<method>".
void LogCaughtException(CLogFileManager2& log, const char* method);

// How a guarded call reports an exception it caught.
struct GuardText {
  const char* method;  // "GetOutputXPTs"
};

// *status = body(); an exception gives sLxUnknownSWError and one log line, running out of
// memory E_OUTOFMEMORY. The HRESULT is S_OK otherwise.
template <class Body>
HRESULT GuardStatus(CLogFileManager2& log, GuardText text, LxStatus* status, Body&& body) {
  try {
    *status = body();
    return S_OK;
  } catch (const std::bad_alloc&) {
    *status = sLxUnknownSWError;
    return E_OUTOFMEMORY;
  } catch (...) {
    LogCaughtException(log, text.method);
  }
  *status = sLxUnknownSWError;
  return S_OK;
}

// The most entries one caller-sized block may ask for: more is a caller's error, answered with
// sLxInvalidArgument before anything is allocated.
inline constexpr std::int32_t kMaxBlockEntries = 1 << 20;
constexpr bool IsBlockCountValid(std::int32_t count) { return count >= 0 && count <= kMaxBlockEntries; }

// The first `count` entries of a caller-sized array, grown (with zeroed entries) when the caller
// handed in fewer; an empty span for a negative count.
template <class Entry>
std::span<Entry> CallerBlock(std::vector<Entry>& entries, std::int32_t count) {
  if (count <= 0) return {};
  if (entries.size() < static_cast<std::size_t>(count)) entries.resize(static_cast<std::size_t>(count));
  return {entries.data(), static_cast<std::size_t>(count)};
}

// What a caller holds after a hand-over ran out of memory: count 0 and every list empty.
template <class... Lists>
void ClearHandOver(std::int32_t* count, Lists*... lists) {
  *count = 0;
  (lists->clear(), ...);
}

constexpr LxBoolean ToLxBoolean(bool value) { return value ? lxbTrue : lxbFalse; }

}  // namespace lx::rtrprotocol

/*
 * Answers the general questions asked of a component: version, log, host name, process and health
 * data. Most entry points run their body as a lambda inside TracedEntry or GuardedEntry, check the
 * output pointers first, and give the HRESULT and the LxStatus separately. What differs between
 * components comes in through virtual calls such as GetComponentState and GetErrorState. Log mode
 * and flush requests also go on to sub-components when m_bHasSubComponents is set. The log file
 * manager is shared by all of this and may be null, so each direct use of it is preceded by a null
 * test.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <unistd.h>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ComHresult.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

struct HealthRow {
  LxComponentHealthState state;
  LxErrSeverity severity;
  const char* description;
};

constexpr HealthRow kHealthRows[] = {
    {chsLxOK, nesLxNoError, ""},
    {chsLxUninitialized, nesLxCritical, "Uninitialized"},
    {chsLxMarginal, nesLxWarning, ""},
    {chsLxTerminal, nesLxCritical, ""},
    {chsLxDisabled, nesLxCritical, ""},
    {chsLxMissing, nesLxCritical, "Missing"},
    {chsLxShutdownPending, nesLxWarning, "Shutting Down"},
    {chsLxShuttingDown, nesLxWarning, "Shutting Down"},
};

}  // namespace

// Looks the state up in kHealthRows: chsLxMissing gives nesLxCritical and "Missing". A state
// without a row keeps the starting values, no error and an empty text, so a new state needs a row
// to be reported as trouble. Either output may be null.
void HealthStateToSeverity(LxComponentHealthState eHealthState, LxErrSeverity* peSeverity,
                           std::string* pDescription) {
  LxErrSeverity severity = nesLxNoError;
  const char* description = "";
  for (const HealthRow& row : kHealthRows) {
    if (row.state == eHealthState) {
      severity = row.severity;
      description = row.description;
      break;
    }
  }
  if (peSeverity != nullptr) *peSeverity = severity;
  if (pDescription != nullptr) *pDescription = description;
}

namespace lx {

LxSystemTime GetLocalSystemTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // localtime_r fills the caller's own struct, so threads asking at the same time do not overwrite
  // each other's result.
  localtime_r(&seconds, &local);
  LxSystemTime t;
  // The C library counts years from 1900 and months from 0: March 2024 is held as 124 and 2, and
  // becomes 2024 and 3.
  t.sYear = static_cast<std::int16_t>(local.tm_year + 1900);
  t.sMonth = static_cast<std::int16_t>(local.tm_mon + 1);
  t.sDayOfWeek = static_cast<std::int16_t>(local.tm_wday);
  t.sDay = static_cast<std::int16_t>(local.tm_mday);
  t.sHour = static_cast<std::int16_t>(local.tm_hour);
  t.sMinute = static_cast<std::int16_t>(local.tm_min);
  t.sSecond = static_cast<std::int16_t>(local.tm_sec);
  // The remainder takes the sign of the time, so before the epoch it is negative; -250 becomes 750
  // and the field stays within 0 to 999.
  t.sMilliseconds = static_cast<std::int16_t>(ms < 0 ? ms + 1000 : ms);
  return t;
}

// Taken once per component; GetRoleTransitionTime also answers with it unless a component
// overrides that.
ComponentImplBase::ComponentImplBase() : m_startUpTime(GetLocalSystemTime()) {}

HRESULT ComponentImplBase::GetVersionInfo(std::int32_t* plCount, std::vector<LxVersionInfo>* ppoVersionInfo,
                                          LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "GetVersionInfo", [&]() -> HRESULT {
    if (plCount == nullptr || ppoVersionInfo == nullptr || peStatus == nullptr) return E_POINTER;
    *peStatus = sLxSuccess;
    try {
      LxVersionInfo info;
      CModuleVersionInfo(m_componentName)
          .GetVersionStrings(info.tbsPartDescription, info.tbsFileVersion, info.tbsPartNumber, info.tbsOriginalFilename);
      // The list is replaced, not appended to, so a caller may pass the same vector again and
      // still gets exactly one entry.
      ppoVersionInfo->assign(1, std::move(info));
    } catch (const std::bad_alloc&) {
      // The list and the count are emptied together so that they agree; the failure shows in the
      // HRESULT alone, as the status was already set to success.
      ppoVersionInfo->clear();
      *plCount = 0;
      return E_OUTOFMEMORY;
    }
    *plCount = 1;
    return S_OK;
  });
}

HRESULT ComponentImplBase::GetLocalLogInfo(std::string* ptbsFileName, LxLocalLogMode* peLogMode,
                                           std::int32_t* plLogSize, LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "GetLocalLogInfo", [&]() -> HRESULT {
    if (ptbsFileName == nullptr || peLogMode == nullptr || plLogSize == nullptr || peStatus == nullptr) {
      return E_POINTER;
    }
    *peStatus = sLxSuccess;
    // Having no log is a valid state, not an error: the caller gets an empty name, mode none and
    // size 0.
    if (m_pLogFileManager == nullptr) {
      ptbsFileName->clear();
      *peLogMode = llmLxNone;
      *plLogSize = 0;
      return S_OK;
    }
    // The size is counted in 64 bits but handed out as the low 32: 3,000,000,000 bytes arrive as
    // -1,294,967,296, and reading that as unsigned gives the size back.
    std::uint64_t size = 0;
    m_pLogFileManager->GetSize(size);
    *peLogMode = m_pLogFileManager->GetLogMode();
    *plLogSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
    *ptbsFileName = m_pLogFileManager->GetFileName();
    return S_OK;
  });
}

// Lists the sub-components through the virtual GetComponentPtrs, then calls them one by one. No
// exception from the listing or from a sub-component gets past the two catch blocks, and nothing
// is returned, so the caller's own answer stays as it was.
template <class Method>
void ComponentImplBase::PassToSubComponents(const char* methodName, Method method) {
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  LxStatus status = sLxSuccess;
  HRESULT hr = E_FAIL;
  try {
    hr = GetComponentPtrs(&count, &components, &status);
  } catch (...) {
    LogCaught(m_pLogFileManager, std::string(methodName) + "() listing the subcomponents");
    hr = E_FAIL;
  }
  // A component that sets m_bHasSubComponents but keeps the default GetComponentPtrs ends here,
  // because that default answers E_NOTIMPL.
  if (FAILED(hr) || status != sLxSuccess) {
    LogLine(llmLxErrors, std::string("Problem calling ") + methodName + "() on subcomponents.");
    return;
  }
  // Count and list come from the component separately, so the smaller one limits the loop: a count
  // of 3 with 2 pointers gives 2 calls, and a count of -1 gives none.
  const std::size_t n = std::min(components.size(), static_cast<std::size_t>(std::max<std::int32_t>(count, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    if (!components[i]) continue;
    try {
      method(components[i].Get());
    } catch (...) {
      // A sub-component's trouble is its own; the caller's answer does not depend on it.
      LogCaught(m_pLogFileManager, std::string(methodName) + "() on a subcomponent");
    }
  }
}

HRESULT ComponentImplBase::SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "SetLocalLogMode", [&]() -> HRESULT {
    if (peStatus == nullptr) return E_POINTER;
    *peStatus = sLxSuccess;
    // The component's own mode changes first, so the debug line below is already filtered by the
    // new mode.
    if (m_pLogFileManager != nullptr) m_pLogFileManager->SetLogMode(eLogMode);
    if (m_bHasSubComponents) {
      LogLine(llmLxVerboseDebug, "Calling SetLocalLogMode() on sub-components.");
      PassToSubComponents("SetLocalLogMode", [eLogMode](ILxComponent3Itf* component) {
        LxStatus ignored = sLxSuccess;
        component->SetLocalLogMode(eLogMode, &ignored);
      });
    }
    return S_OK;
  });
}

// The status tells only how this component's own flush went; what the sub-components answer is
// dropped.
HRESULT ComponentImplBase::FlushLocalLogFileBuffer(LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "FlushLocalLogFileBuffer", [&]() -> HRESULT {
    if (peStatus == nullptr) return E_POINTER;
    *peStatus = m_pLogFileManager != nullptr ? m_pLogFileManager->FlushLogFile() : sLxSuccess;
    if (m_bHasSubComponents) {
      PassToSubComponents("FlushLocalLogFileBuffer", [](ILxComponent3Itf* component) {
        LxStatus ignored = sLxSuccess;
        component->FlushLocalLogFileBuffer(&ignored);
      });
    }
    return S_OK;
  });
}

std::string ComponentImplBase::HostName() {
  std::lock_guard lock(m_hostNameLock);
  // The lock is held during the read, so simultaneous first callers cause one read between them.
  // An empty string means not read yet; once set, for example to "Controller 5", the name stays
  // for the object's lifetime.
  if (m_hostName.empty()) m_hostName = "Controller " + std::to_string(ReadControllerNumber());
  return m_hostName;
}

HRESULT ComponentImplBase::GetHostName(std::string* ptbsHostName, LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "GetHostName", [&]() -> HRESULT {
    if (ptbsHostName == nullptr || peStatus == nullptr) return S_OK;
    *peStatus = sLxSuccess;
    *ptbsHostName = HostName();
    return S_OK;
  });
}

HRESULT ComponentImplBase::GetComponentData(LxComponentData* poComponentData, LxStatus* peStatus) {
  if (poComponentData == nullptr || peStatus == nullptr) return E_POINTER;
  return GuardedEntry(m_pLogFileManager, "GetComponentData", [&]() -> HRESULT {
    // Filled locally and copied out at the end, so the caller's structure is left alone if
    // GetComponentState throws. A bad state is reported through the status, with the HRESULT still
    // S_OK.
    LxComponentData data{};
    data.lProcessID = static_cast<std::int32_t>(getpid());
    const LxStatus status = GetComponentState(&data.eHealthState, &data.eConfiguredRole, &data.eRunTimeRole, &data.lAppID);
    *poComponentData = data;
    *peStatus = status;
    return S_OK;
  });
}

HRESULT ComponentImplBase::GetComponentDataEx(std::string* ptbsHostName, LxComponentData* poComponentData,
                                              LxSystemTime* poRunTimeRoleTransitionTime, LxSystemTime* poStartUpTime,
                                              LxErrSeverity* peSeverity, std::string* ptbsErrorDescription,
                                              LxStatus* peStatus) {
  return TracedEntry(m_pLogFileManager, "GetComponentDataEx", [&]() -> HRESULT {
    if (ptbsHostName == nullptr || poComponentData == nullptr || poRunTimeRoleTransitionTime == nullptr ||
        poStartUpTime == nullptr || peSeverity == nullptr || ptbsErrorDescription == nullptr || peStatus == nullptr) {
      return E_POINTER;
    }
    LxComponentHealthState health = chsLxOK;  // GetErrorState's view of it is not reported here
    LxErrSeverity severity = nesLxNoError;
    std::string description;
    *peStatus = GetErrorState(&health, &severity, &description);
    *peSeverity = severity;
    *ptbsErrorDescription = std::move(description);
    *poStartUpTime = m_startUpTime;
    *ptbsHostName = HostName();
    CLoggingHresult hr(m_pLogFileManager);
    // A virtual call, so a component's own override supplies the data here too. It writes peStatus
    // again, and when it succeeds GetRoleTransitionTime's answer is the one that remains.
    hr = GetComponentData(poComponentData, peStatus);
    if (FAILED(hr)) {
      hr.LogIfFailed(__FILE__, __LINE__);
    } else {
      *peStatus = GetRoleTransitionTime(poRunTimeRoleTransitionTime);
    }
    return hr;
  });
}

HRESULT ComponentImplBase::GetComponentPtrs(std::int32_t* plCount,
                                            std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                            LxStatus* peStatus) {
  // Each output is reset on its own, so a null one does not keep the others from being emptied.
  if (plCount != nullptr) *plCount = 0;
  if (ppoComponents != nullptr) ppoComponents->clear();
  if (peStatus != nullptr) *peStatus = sLxFeatureNotSupported;
  return E_NOTIMPL;
}

HRESULT ComponentImplBase::GetPeerComponent(ILxComponent3Itf** ppoPeer, LxStatus* peStatus) {
  if (ppoPeer != nullptr) *ppoPeer = nullptr;
  if (peStatus != nullptr) *peStatus = sLxFeatureNotSupported;
  return E_NOTIMPL;
}

HRESULT ComponentImplBase::GoStandby(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxFeatureNotSupported;
  return S_OK;
}

LxStatus ComponentImplBase::GetRoleTransitionTime(LxSystemTime* poTime) {
  if (poTime != nullptr) *poTime = m_startUpTime;
  return sLxSuccess;
}

// Opens the file first and asks the database for the mode afterwards. Without a manager there is
// nothing to open, and that counts as success.
LxStatus ComponentImplBase::InitLog(IUnknown* poLxData, const std::string& sourceName, const std::string& fileName) {
  if (m_pLogFileManager == nullptr) return sLxSuccess;
  const CModuleVersionInfo version(m_componentName);
  LxStatus status = m_pLogFileManager->InitLogFile(version, sourceName, fileName, "", llmLxSystemEvents);
  if (status != sLxSuccess || poLxData == nullptr) return status;
  std::int32_t mode = 0;
  status = CLxDbUtils::GetHostLocalLogMode(poLxData, &mode);
  // Reached only when the mode could be read. Otherwise the file stays open at System Events and
  // the database's status is returned, so a failure status does not by itself mean that there is
  // no log.
  if (status == sLxSuccess) m_pLogFileManager->SetLogMode(static_cast<LxLocalLogMode>(mode));
  return status;
}

// Saves only the write for a dropped level, since the caller has already built the text;
// LogFormatted tests the level before it formats.
void ComponentImplBase::LogLine(LxLocalLogMode level, const std::string& text) {
  if (m_pLogFileManager != nullptr && m_pLogFileManager->IsLevelEnabled(level)) m_pLogFileManager->Log(level, text);
}

void ComponentImplBase::LogFormatted(LxLocalLogMode level, const char* format, va_list args) {
  if (m_pLogFileManager == nullptr || !m_pLogFileManager->IsLevelEnabled(level) || format == nullptr) return;
  char buffer[kLogBufferSize];
  va_list again;
  // The first vsnprintf uses up `args`, so the copy for a second pass has to be made before it.
  // Each way out from here on must end the copy with va_end.
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) {
    va_end(again);
    return;  // a format the C library refuses gives no line
  }
  // vsnprintf returns the length the whole text needs, without the terminating null: 511
  // characters just fit the 512-byte buffer, while 512 take the second pass.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(again);
    m_pLogFileManager->Log(level, std::string(buffer, static_cast<std::size_t>(length)));
    return;
  }
  // One byte more than the text, because vsnprintf also writes the terminating null; the resize
  // below takes it off again, so that it does not reach the log.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(length));
  m_pLogFileManager->Log(level, text);
}

// va_start works only inside the variadic function itself, so each shortcut needs this body and
// hands its arguments on as a va_list.
#define LX_LOG_SHORTCUT(Name, level)                  \
  void ComponentImplBase::Name(const char* format, ...) { \
    va_list args;                                     \
    va_start(args, format);                           \
    LogFormatted(level, format, args);                \
    va_end(args);                                     \
  }

LX_LOG_SHORTCUT(LogError, llmLxErrors)
LX_LOG_SHORTCUT(LogSystemEvent, llmLxSystemEvents)
LX_LOG_SHORTCUT(LogAllEvents, llmLxAllEvents)
LX_LOG_SHORTCUT(LogVerbose, llmLxVerboseDebug)

#undef LX_LOG_SHORTCUT

}  // namespace lx

// ILxComponent2Impl<T, Interfaces...>: the common part of every component's ILxComponent3Itf
// (version information, local log info and mode, flushing, host name, component data), its log
// set-up and its printf-style log shortcuts. A component class derives from it, naming itself
// and the further interfaces it answers:
//   class CLxDataImpl : public ILxComponent2Impl<CLxDataImpl, ILxData, ILxMajorComponentItf>
// passes its log file manager and component name, and supplies its own state and error state.
// Sub-components, peer and standby have one default answer, "not supported", that a component
// overrides only when it really has them. Create it with MakeComObject.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxCommon.h"
#include "Interfaces/LxTypes.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;

// The one mapping from a health state to the severity and description of GetErrorState.
void HealthStateToSeverity(LxComponentHealthState eHealthState, LxErrSeverity* peSeverity,
                           std::string* pDescription);

namespace lx {

// The local time now, laid out as SYSTEMTIME (day of week 0 = Sunday).
LxSystemTime GetLocalSystemTime();

// Everything of ILxComponent2Impl that does not depend on its template arguments, built once.
class ComponentImplBase : public ILxComponent3Itf {
 public:
  // The text a log shortcut formats at most into its first buffer; longer texts are formatted
  // again into a buffer of their own size, never cut.
  static constexpr std::size_t kLogBufferSize = 512;

  HRESULT GetVersionInfo(std::int32_t* plCount, std::vector<LxVersionInfo>* ppoVersionInfo,
                         LxStatus* peStatus) override;
  HRESULT GetLocalLogInfo(std::string* ptbsFileName, LxLocalLogMode* peLogMode, std::int32_t* plLogSize,
                          LxStatus* peStatus) override;
  HRESULT SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) override;
  HRESULT FlushLocalLogFileBuffer(LxStatus* peStatus) override;
  HRESULT GetHostName(std::string* ptbsHostName, LxStatus* peStatus) override;
  HRESULT GetComponentData(LxComponentData* poComponentData, LxStatus* peStatus) override;
  HRESULT GetComponentDataEx(std::string* ptbsHostName, LxComponentData* poComponentData,
                             LxSystemTime* poRunTimeRoleTransitionTime, LxSystemTime* poStartUpTime,
                             LxErrSeverity* peSeverity, std::string* ptbsErrorDescription,
                             LxStatus* peStatus) override;
  // The defaults of a component without sub-components, peer or standby role: the outputs are
  // emptied, the status is sLxFeatureNotSupported, and GetComponentPtrs and GetPeerComponent
  // answer E_NOTIMPL (GoStandby S_OK, E_POINTER without a status), so that a caller checking
  // either the HRESULT or the status sees the refusal.
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GetPeerComponent(ILxComponent3Itf** ppoPeer, LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;

  // Opens the component's log file <logs directory><fileName> at mode System Events with the
  // version information of the component's module; with a database object (answering ILxData),
  // the host's log mode from the control database replaces that mode.
  LxStatus InitLog(IUnknown* poLxData, const std::string& sourceName, const std::string& fileName);

  // printf-style lines at levels Errors, System Events, All Events and Verbose Debug. Nothing is
  // formatted when there is no log file manager or its mode drops the level.
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogSystemEvent(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogAllEvents(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogVerbose(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  // Records the start-up time; ILxComponent2Impl fills in the manager and the name.
  ComponentImplBase();
  ~ComponentImplBase() override = default;

  // The component's own state for GetComponentData.
  virtual LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                                     LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) = 0;
  // The component's error state for GetComponentDataEx; components use HealthStateToSeverity.
  virtual LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                 std::string* pDescription) = 0;
  // By default the start-up time, status 0.
  virtual LxStatus GetRoleTransitionTime(LxSystemTime* poTime);

  CLogFileManager2* m_pLogFileManager = nullptr;  // not owned; may be null (then nothing is logged)
  std::string m_componentName;                    // the module's base name without extension
  const LxSystemTime m_startUpTime;   // local time at construction
  // Set right after construction by a component whose sub-components get SetLocalLogMode and
  // FlushLocalLogFileBuffer passed on.
  bool m_bHasSubComponents = false;

 private:
  void LogLine(LxLocalLogMode level, const std::string& text);
  void LogFormatted(LxLocalLogMode level, const char* format, va_list args);
  // "Controller <ControllerNumber>", read once.
  std::string HostName();
  // Calls `method` on every sub-component from GetComponentPtrs, ignoring what each answers.
  template <class Method>
  void PassToSubComponents(const char* methodName, Method method);

  std::mutex m_hostNameLock;
  std::string m_hostName;
};

}  // namespace lx

// T is the component class deriving from it, as the components name the template (the common
// part needs nothing of T); Interfaces are the component's further interfaces, all answered by
// QueryInterface beside ILxComponent3Itf.
template <class T, class... Interfaces>
class ILxComponent2Impl : public ComObject<lx::ComponentImplBase, Interfaces...> {
 protected:
  ILxComponent2Impl(CLogFileManager2* pLogFileManager, std::string componentName) {
    this->m_pLogFileManager = pLogFileManager;
    this->m_componentName = std::move(componentName);
  }
};

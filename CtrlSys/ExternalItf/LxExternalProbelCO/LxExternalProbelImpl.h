// CLxExternalProbelImpl: the class LxExternalProbelImpl. The master creates one object per
// configured Probel application and initialises it with the application's ID; the object reads
// its application and control point rows, starts the Probel engine on them and binds itself to
// the distributor as the engine's router interface.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "ArdoRouterInterface.h"
#include "Interfaces/LXEXTERNALPROBELCOLib.h"
#include "Interfaces/LxExternalItf.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogFileManager2.h"

class CProbelProtocol;

class CLxExternalProbelImpl final
    : public ILxComponent2Impl<CLxExternalProbelImpl, ILxRtrPortNotifySink4Itf, ILxMajorComponentItf, ILxExternal>,
      public CArdoRouterInterface {
 public:
  // The application type of a Probel application in the App table.
  static constexpr std::int32_t kProbelAppType = 1;

  CLxExternalProbelImpl();
  ~CLxExternalProbelImpl() override;

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override { return S_OK; }

  // ILxExternal
  HRESULT GetControlPointParameters(std::string* pbsParameters) override;

  // ILxRtrPortNotifySink4Itf
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

  // ILxComponent3Itf, the parts of this component
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GetPeerComponent(ILxComponent3Itf** ppoPeer, LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  // The steps after the log is open; the status Initialize answers.
  LxStatus InitializeApplication(IUnknown* poLxData, std::int32_t appId, HRESULT* hr);
  bool ReadAppRow(IUnknown* poLxData, std::int32_t appId, std::int32_t* controlPoint);
  bool ReadControlPointRow(IUnknown* poLxData, std::int32_t controlPoint);
  // Stops the engine and drops every binding; the object answers nothing useful after it.
  void TearDown();

  CLogFileManager2 m_logFile;
  std::mutex m_lifeLock;  // Initialize and tear-down
  std::unique_ptr<CProbelProtocol> m_engine;
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  std::atomic<std::int32_t> m_appId{0};
  std::int32_t m_appType = 0;
  std::string m_setupText;
  bool m_tornDown = false;
  bool m_counted = true;  // counts among the live objects of the process until torn down
  std::thread m_shutdownThread;
};

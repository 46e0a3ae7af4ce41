// CRtrObjectImpl: the LxRtr object that a router of the server makes for itself, the one a
// client's LxRtr answers through once bound. It serves one CRtr: its configuration, its levels,
// its status, its chop and the lock/protect and crosspoint reads of its levels by level number.
// Detach ends the binding (the router is shutting down): every later call answers 82. The
// object may outlive its router (a client holds it): the router's log, too, is reached only
// through the binding, never kept.
#pragma once

#include <mutex>

#include "Interfaces/LxRtrServerCO.h"
#include "Utilities/Component/ILxComponent2Impl.h"

class CRtr;

class CRtrObjectImpl final : public ILxComponent2Impl<CRtrObjectImpl, ILxRtr4Itf> {
 public:
  explicit CRtrObjectImpl(CRtr& router);

  void Detach();

  // ILxRtr4Itf
  HRESULT GetRtrInfo(std::int32_t* plRtrID, std::string* ptbsRtrName, IUnknown** ppoPriCtlPt, LxBoolean* pePriIsActive,
                     IUnknown** ppoSecCtlPt, LxBoolean* peSecIsActive, LxStatus* peStatus) override;
  HRESULT GetRtrCfgInfo(LxRtrCfgInfo2* poCfgInfo, LxBoolean* peIsPrimary, LxStatus* peStatus) override;
  HRESULT GetAllPhysLvlInfo(std::int32_t* plNumLvls, std::vector<LxPhysLvlInfo3>* ppoLvlInfo,
                            std::vector<std::string>* pptbsLvlNames, LxStatus* peStatus) override;
  // The object is bound from its making: Initialize only confirms the router ID (43 otherwise).
  HRESULT Initialize(std::int32_t lRtrID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT GetRtrID(std::int32_t* plRtrID, LxStatus* peStatus) override;
  HRESULT GetRtrObjStatus(LxRtrObjStatus* poStatus, LxStatus* peStatus) override;
  HRESULT GetRtrStatusEx(LxRtrStatusEx* poStatusEx, LxErrSeverity* peSeverity, std::string* ptbsDescription,
                         LxBoolean* peIsPrimary, LxRtrObjStatus* poPriStatus, LxRtrObjStatus* poSecStatus,
                         LxStatus* peStatus) override;
  HRESULT SetRtrActive(LxBoolean eActive, LxStatus* peStatus) override;
  HRESULT SetOutputChop(LxTakeMode eTakeMode, std::int32_t lUserID, std::int32_t lLvlNum, std::int32_t lInput1,
                        std::int32_t lInput2, std::int32_t lOutput, std::int32_t lChopInterval, LxStatus* peStatus) override;
  HRESULT GetInputLPRs(std::int32_t lLvlNum, std::int32_t lStartInput, std::int32_t lNumInputs,
                       std::vector<LxLPRInfo>* poInputLPRs, LxStatus* peStatus) override;
  HRESULT GetOutputXPTsAndLPRs(std::int32_t lLvlNum, std::int32_t lStartOutput, std::int32_t lNumOutputs,
                               std::vector<LxOutputXPTAndLPR2>* poOutputs, LxStatus* peStatus) override;
  HRESULT SupportsSetOutputChop(LxBoolean* peSupported, LxStatus* peStatus) override;

  // ILxComponent3Itf, the parts this component supplies: the plug-ins are its sub-components.
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;
  // The router's log, through the binding: 82 once detached.
  HRESULT GetLocalLogInfo(std::string* ptbsFileName, LxLocalLogMode* peLogMode, std::int32_t* plLogSize,
                          LxStatus* peStatus) override;
  HRESULT SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) override;
  HRESULT FlushLocalLogFileBuffer(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  // Detached: status 82 and S_OK; else `call` on the router under the binding's lock (Detach
  // waits for calls in progress); an exception gives status 14.
  template <class Call>
  HRESULT WithRouter(LxStatus* peStatus, Call call);

  std::mutex m_lock;
  CRtr* m_router;  // not owned; null once detached
};

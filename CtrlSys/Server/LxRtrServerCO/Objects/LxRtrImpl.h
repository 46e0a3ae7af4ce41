// CLxRtrImpl: the class LxRtr, one router as a client sees it. An object a client creates is
// bound with ILxRtr4Itf::Initialize to a router of the server and then answers through the
// object that router made for itself; unbound, it answers sLxNotInitialized (82). Its
// ILxRtrControl4Itf reaches the router server's operations by level, for any level.
#pragma once

#include <mutex>

#include "Interfaces/LxRtrServerCO.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Utilities/Component/ILxComponent2Impl.h"

class CLxRtrImpl final : public ILxComponent2Impl<CLxRtrImpl, ILxRtr4Itf, ILxRtrControl4Itf> {
 public:
  CLxRtrImpl();

  // ILxRtr4Itf
  HRESULT GetRtrInfo(std::int32_t* plRtrID, std::string* ptbsRtrName, IUnknown** ppoPriCtlPt, LxBoolean* pePriIsActive,
                     IUnknown** ppoSecCtlPt, LxBoolean* peSecIsActive, LxStatus* peStatus) override;
  HRESULT GetRtrCfgInfo(LxRtrCfgInfo2* poCfgInfo, LxBoolean* peIsPrimary, LxStatus* peStatus) override;
  HRESULT GetAllPhysLvlInfo(std::int32_t* plNumLvls, std::vector<LxPhysLvlInfo3>* ppoLvlInfo,
                            std::vector<std::string>* pptbsLvlNames, LxStatus* peStatus) override;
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

  // ILxRtrControl4Itf
  HRESULT TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                 std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                     LxStatus* peStatus) override;
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs, std::vector<LxOutputXPT>* poXPTInfo,
                           LxStatus* peStatus) override;
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                       std::vector<LxOutputXPTExtendedInfo2>* poInfo, LxStatus* peStatus) override;
  HRESULT GetXPTsAndLPRForInput(const LxRtrPort2& oInput, std::vector<std::int32_t>* plOutputs, LxLPR* poLPR,
                                LxStatus* peStatus) override;
  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData, std::vector<LxStatus>* peInputStatus,
                                 LxStatus* peStatus) override;
  HRESULT GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& poInputs, std::vector<LxGetLogicalSrcData3>* poInfo,
                                 LxStatus* peStatus) override;

  // ILxComponent3Itf, the parts this component supplies
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  ComPtr<ILxRtr4Itf> Router();
  ComPtr<ILxComponent3Itf> RouterComponent();
  // Unbound: status 82 and S_OK; else the router object's answer; an exception gives status 14.
  template <class Call>
  HRESULT ThroughRouter(LxStatus* peStatus, Call call);
  // The router server's by-level operation, once the server is ready.
  template <class Work>
  HRESULT ByLevel(LxStatus* peStatus, Work work);

  CRtrServer& m_server;
  std::mutex m_lock;
  ComPtr<ILxRtr4Itf> m_router;  // the router's own object, once bound
};

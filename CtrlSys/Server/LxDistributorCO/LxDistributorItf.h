// CLxDistributorItf: the class LxDistributorItf. Every client gets an object of its own; all of
// them serve the one distributor of the process (CDistributor). Every method but the start-up,
// the shut-down and the tieline control answers the distributor's readiness first (82 before
// it is initialised and after Shutdown, 87 once shut-down is pending, 14 while unhealthy) with
// S_OK and does nothing else.
#pragma once

#include "Distributor.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/Component/ILxComponent2Impl.h"

class CLxDistributorItf final
    : public ILxComponent2Impl<CLxDistributorItf, ILxDistributorItf, ILxMajorComponentItf, ILxDevNotifySource2Itf,
                               ILxRtrPortNotifySource4Itf, ILxDevControl2Itf, ILxDevMultiTakeItf,
                               ILxRtrControl4Itf, ILxTielineControl2Itf> {
 public:
  CLxDistributorItf();

  // ILxDistributorItf
  HRESULT NotifyDBChanged() override;
  HRESULT NotifyMnemonicsChanged() override;

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override;

  // ILxDevControl2Itf
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& poTakeData, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override;
  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                         std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                             LxStatus* peStatus) override;
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTInfo>* poXPTInfo,
                        LxStatus* peStatus) override;
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTAndLPRInfo>* poInfo,
                              LxStatus* peStatus) override;
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTInfo>* poXPTInfo,
                             LxStatus* peStatus) override;
  HRESULT ExecuteSalvo(std::int32_t lUserID, LxBoolean eAllowTielines, std::int32_t lSalvoID, IUnknown* poSalvoClient,
                       LxStatus* peStatus) override;

  // ILxDevMultiTakeItf
  HRESULT TakeByModeForDsts(std::int32_t lUserID, LxBoolean eAllowTielines, const std::vector<LxDstDevTakeData2>& poTakeData,
                            std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;

  // ILxRtrControl4Itf, passed through to the router server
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

  // ILxDevNotifySource2Itf, ILxRtrPortNotifySource4Itf: the sinks go to the router server, which
  // calls them itself.
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                            LxStatus* peStatus) override;
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                              LxStatus* peStatus) override;
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) override;
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink, const std::vector<LxRtrNotifyRequest2>& poRequests,
                                LxStatus* peStatus) override;
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink, const std::vector<LxRtrNotifyRequest2>& poRequests,
                                  LxStatus* peStatus) override;
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) override;

  // ILxTielineControl2Itf: TielineTake is a device take with tielines allowed; the others are not
  // served and answer sLxFeatureNotSupported and E_NOTIMPL.
  HRESULT TielineTake(std::int32_t lUserID, std::int32_t lDstDevID, const std::vector<LxDevTakeData2>& poTakeData,
                      std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT SetOffline(const std::vector<std::int32_t>& plTielineIDs, std::vector<LxStatus>* peTielineStatus,
                     LxStatus* peStatus) override;
  HRESULT SetOnline(const std::vector<std::int32_t>& plTielineIDs, std::vector<LxStatus>* peTielineStatus,
                    LxStatus* peStatus) override;
  HRESULT FreeUsage(std::int32_t lUserID, const std::vector<std::int32_t>& plTielineIDs,
                    std::vector<LxStatus>* peTielineStatus, LxStatus* peStatus) override;
  HRESULT MoveUsage(std::int32_t lUserID, const std::vector<std::int32_t>& plTielineIDs,
                    std::vector<LxStatus>* peTielineStatus, LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  template <class Take, class Work>
  HRESULT ServeTakes(const char* method, const std::vector<Take>& takes, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus, Work work);
  // The item statuses of a call with a list (none for the others), written when the call is
  // refused or never answers them.
  struct ItemList {
    std::vector<LxStatus>* statuses;
    std::size_t count;
    void Refuse(LxStatus refusal) const;
    void Complete(LxStatus overall) const;
  };
  // The readiness check, then `call` on the router server's interface I; see the .cpp.
  template <class I, class Call>
  HRESULT PassThrough(const char* method, const char* interfaceName, LxStatus* peStatus, Call call, ItemList items = {nullptr, 0});
  template <class I, class Call>
  HRESULT Cancel(const char* method, const char* interfaceName, LxStatus* peStatus, Call call);
  // `call` on the router server's interface I, made anew after a failed call.
  template <class I, class Call>
  HRESULT CallRouterServer(const char* interfaceName, LxStatus* peStatus, Call call, ItemList items);

  CDistributor& m_distributor;
};

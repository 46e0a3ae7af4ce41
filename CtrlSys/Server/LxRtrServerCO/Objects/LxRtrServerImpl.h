// CLxRtrServerImpl: the class LxRtrServerImpl, through which other processes reach the router
// server: takes, lock/protect and queries by device and by level, the notification sources,
// the start and stop by the system master, and the component data. Every entry point that
// reaches the router server holds the router-server lock for its whole call (shared by the
// requests, exclusive for the start and stop), but for the takes, and answers the server's
// readiness (82 before initialisation, 87 while shutting down) before doing any work; an
// exception answers status 14 with S_OK. A take may wait seconds for its answers (takes saved
// to disk): it holds only the routers' use lock while it queues, as the LxRtr objects' takes do,
// so that neither the start and stop nor the routers' tear-down waits behind it. In a call with a list of items, every item the work did not answer carries the
// refusal (or the exception's 14).
#pragma once

#include <atomic>

#include "Interfaces/LxRtrServerCO.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogCaught.h"

class CLxRtrServerImpl final
    : public ILxComponent2Impl<CLxRtrServerImpl, ILxRtrServer6Itf, ILxRtrControl4Itf, ILxMajorComponentItf,
                               ILxDevNotifySource2Itf, ILxRtrPortNotifySource4Itf> {
 public:
  static constexpr const char* kComponentName = "LxRtrServerCO";

  CLxRtrServerImpl();

  // ILxRtrServer6Itf
  HRESULT NotifyAll(LxStatus* peStatus) override;
  HRESULT NotifyAllForSingleRtr(std::int32_t lRtrID, LxStatus* peStatus) override;
  HRESULT GetActiveRtrs(std::int32_t* plNumRtrs, std::vector<std::int32_t>* pplRtrIDs, LxStatus* peStatus) override;
  HRESULT SetDevLPR(std::int32_t lUserID, const std::vector<LxSetDevLPRWithRtrID>& poLPRData,
                    std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                        LxStatus* peStatus) override;
  HRESULT SetPhysXPT(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT SetPhysLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                     std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                         LxStatus* peStatus) override;
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, const std::vector<LxDevTakeDataWithRtrID2>& poTakeData,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts, std::vector<LxDevDstXPTInfo>* poXPTInfo,
                        LxStatus* peStatus) override;
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts,
                              std::vector<LxDevDstXPTAndLPRInfo>* poInfo, LxStatus* peStatus) override;
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts,
                             std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) override;
  HRESULT NotifyDatabaseChange() override;
  HRESULT BindVirtualRouterToPhysical(std::int32_t lMasterPhysLvlID, std::int32_t lSlavePhysLvlID) override;
  HRESULT TakeByModeForDsts(std::int32_t lUserID, const std::vector<LxDstDevTakeDataWithRtrID>& poTakeData,
                            std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;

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

  // ILxDevNotifySource2Itf, ILxRtrPortNotifySource4Itf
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

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override;

  // ILxComponent3Itf, the parts this component supplies
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;

  // The program's end, also without a Shutdown (a signal, the bus gone): waits for the shut-down
  // thread a Shutdown call started, then tears the server down unless that thread did; a Shutdown
  // after this starts nothing.
  static void TearDownAtProgramEnd();

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  // Under the shared lock: the readiness status, else the work's status; 14 on an exception.
  template <class Work>
  HRESULT Serve(LxStatus* peStatus, Work work);
  // Serve for a call with `count` items: the items start empty, and those the work left
  // unanswered answer the refusal.
  template <class Work>
  HRESULT ServeItems(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus, Work work);
  // ServeItems for the takes, without the router-server lock.
  template <class Work>
  HRESULT ServeTakes(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus, Work work);
  // The items of a call: they start empty, and those `call` left unanswered answer its status.
  template <class Call>
  HRESULT AnswerItems(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus, Call call);
  // Under the shared lock, without the readiness check: the work's status; 14 on an exception.
  template <class Work>
  HRESULT UnderLock(LxStatus* peStatus, Work work);
  // The work's status; 14 on an exception.
  template <class Work>
  HRESULT Caught(LxStatus* peStatus, Work work);

  CRtrServer& m_server;
};

template <class Work>
inline HRESULT CLxRtrServerImpl::Caught(LxStatus* peStatus, Work work) {
  if (peStatus == nullptr) return E_POINTER;
  try {
    *peStatus = work();
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl's call");
    *peStatus = sLxUnknownSWError;
  }
  return S_OK;
}

template <class Work>
inline HRESULT CLxRtrServerImpl::UnderLock(LxStatus* peStatus, Work work) {
  return Caught(peStatus, [&] {
    std::shared_lock guard(RtrServerLock());
    return work();
  });
}

template <class Work>
inline HRESULT CLxRtrServerImpl::Serve(LxStatus* peStatus, Work work) {
  return UnderLock(peStatus, [&] { return m_server.Serve(work); });
}

template <class Call>
inline HRESULT CLxRtrServerImpl::AnswerItems(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus,
                                             Call call) {
  if (items == nullptr) return E_POINTER;
  items->clear();
  const HRESULT hr = call();
  if (peStatus != nullptr) lx::CompleteItemStatuses(*items, count, *peStatus);
  return hr;
}

template <class Work>
inline HRESULT CLxRtrServerImpl::ServeItems(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus,
                                            Work work) {
  return AnswerItems(items, count, peStatus, [&] { return Serve(peStatus, work); });
}

template <class Work>
inline HRESULT CLxRtrServerImpl::ServeTakes(std::vector<LxStatus>* items, std::size_t count, LxStatus* peStatus,
                                            Work work) {
  return AnswerItems(items, count, peStatus, [&] { return Caught(peStatus, [&] { return m_server.Serve(work); }); });
}

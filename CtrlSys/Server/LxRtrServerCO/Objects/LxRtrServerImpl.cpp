/*
 * Turns calls from other processes into operations of the one router server behind GetRtrServer().
 * A method first refuses null out-pointers with E_POINTER, then hands a lambda to Serve,
 * ServeItems or ServeTakes, which check readiness, catch exceptions and write *peStatus. Queries
 * go through Serve, calls with one status per item through ServeItems, and takes through
 * ServeTakes. S_OK therefore means only that the call was answered; its outcome is in *peStatus
 * and the item list. The two methods without a peStatus, NotifyDatabaseChange and
 * BindVirtualRouterToPhysical, call the server directly and log what they catch.
 */
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"
#include "Utilities/Log/LogCaught.h"

// The base class is built before m_server is bound, so its log argument comes from GetRtrServer()
// and not from the member.
CLxRtrServerImpl::CLxRtrServerImpl() : ILxComponent2Impl(&GetRtrServer().Log(), kComponentName), m_server(GetRtrServer()) {}

HRESULT CLxRtrServerImpl::NotifyAll(LxStatus* peStatus) {
  return Serve(peStatus, [](CRtrServerOperations& ops) { return ops.NotifyAll(); });
}

HRESULT CLxRtrServerImpl::NotifyAllForSingleRtr(std::int32_t lRtrID, LxStatus* peStatus) {
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.NotifyAllForSingleRtr(lRtrID); });
}

HRESULT CLxRtrServerImpl::GetActiveRtrs(std::int32_t* plNumRtrs, std::vector<std::int32_t>* pplRtrIDs,
                                        LxStatus* peStatus) {
  // This return comes before Serve and leaves *peStatus unwritten, so a caller has to look at the
  // HRESULT first.
  if (plNumRtrs == nullptr || pplRtrIDs == nullptr) return E_POINTER;
  *plNumRtrs = 0;
  // Both outputs are reset before Serve because a refused call never runs the lambda: the caller
  // then sees 0 and an empty list, not leftovers of an earlier call.
  pplRtrIDs->clear();
  return Serve(peStatus, [&](CRtrServerOperations& ops) {
    // The status is held back until the count is taken from the list, so the two agree whatever
    // the status is: three IDs give a count of 3. If the operation throws, the count stays 0.
    const LxStatus status = ops.GetActiveRtrs(pplRtrIDs);
    *plNumRtrs = static_cast<std::int32_t>(pplRtrIDs->size());
    return status;
  });
}

HRESULT CLxRtrServerImpl::SetDevLPR(std::int32_t lUserID, const std::vector<LxSetDevLPRWithRtrID>& poLPRData,
                                    std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  // The result is kept instead of returned because a second step has to follow once ServeItems has
  // given up the shared lock.
  const HRESULT hr = ServeItems(peSetLPRStatus, poLPRData.size(), peStatus, [&](CRtrServerOperations& ops) {
    return ops.SetDevLPR(lUserID, poLPRData, peSetLPRStatus);
  });
  // Runs after the lock is released and after unanswered items were filled in, so it works on the
  // finished list without holding up a start or stop that needs the lock exclusively. It leaves hr
  // as it was.
  m_server.AnswerLockStateSaves(peSetLPRStatus);
  return hr;
}


HRESULT CLxRtrServerImpl::GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>& poRequests,
                                        std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) {
  // On a refusal the list keeps what the caller passed in, since nothing here clears it; its
  // content counts only after *peStatus has been read.
  if (poLPRInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetDevLPRInfo(poRequests, poLPRInfo); });
}

HRESULT CLxRtrServerImpl::SetPhysXPT(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // Four arguments select the by-level overload of TakeByMode, so this take also runs without the
  // router-server lock.
  return TakeByMode(lUserID, poTakeData, peTakeStatus, peStatus);
}

HRESULT CLxRtrServerImpl::SetPhysLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                                     std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  // Going through SetLPR and not straight to the operation keeps the AnswerLockStateSaves step for
  // this entry point too.
  return SetLPR(lUserID, poLPRData, peSetLPRStatus, peStatus);
}

HRESULT CLxRtrServerImpl::GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests,
                                         std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) {
  // The null check on poLPRInfo is made in GetLPRInfo.
  return GetLPRInfo(poRequests, poLPRInfo, peStatus);
}

HRESULT CLxRtrServerImpl::TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID,
                                     const std::vector<LxDevTakeDataWithRtrID2>& poTakeData,
                                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // A null peTakeStatus is refused inside ServeTakes, which also empties the list before the work
  // starts. For example, three takes sent before initialisation never reach the lambda: *peStatus
  // becomes 82 and the list is filled with three entries of 82.
  return ServeTakes(peTakeStatus, poTakeData.size(), peStatus, [&](CRtrServerOperations& ops) {
    return ops.TakeByMode(lUserID, lDstDevID, poTakeData, peTakeStatus);
  });
}

HRESULT CLxRtrServerImpl::TakeByModeForDsts(std::int32_t lUserID, const std::vector<LxDstDevTakeDataWithRtrID>& poTakeData,
                                            std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // With a null peStatus the takes are not run: the list comes back empty and the call answers
  // E_POINTER.
  return ServeTakes(peTakeStatus, poTakeData.size(), peStatus,
                    [&](CRtrServerOperations& ops) { return ops.TakeForDsts(lUserID, poTakeData, peTakeStatus); });
}

HRESULT CLxRtrServerImpl::GetXPTForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts,
                                        std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) {
  if (poXPTInfo == nullptr) return E_POINTER;
  // Shares GetXPTInfo with GetPreviousXPTInfo; the first argument, false here and true there, is
  // what tells the two queries apart.
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTInfo(false, poDsts, poXPTInfo); });
}

HRESULT CLxRtrServerImpl::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts,
                                              std::vector<LxDevDstXPTAndLPRInfo>* poInfo, LxStatus* peStatus) {
  if (poInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTAndLPRForDsts(poDsts, poInfo); });
}

HRESULT CLxRtrServerImpl::GetPreviousXPTInfo(const std::vector<LxDevIDAndVLIDWithRtrID>& poDsts,
                                             std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) {
  if (poXPTInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTInfo(true, poDsts, poXPTInfo); });
}

// In any state of the server and outside the lock: the reload swaps the lookup's maps safely.
HRESULT CLxRtrServerImpl::NotifyDatabaseChange() {
  try {
    m_server.NotifyDatabaseChange();
  } catch (...) {
    // The interface has no status to carry a failure, so the log is the one place where it shows;
    // the caller gets S_OK either way.
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl::NotifyDatabaseChange()");
  }
  return S_OK;
}

HRESULT CLxRtrServerImpl::BindVirtualRouterToPhysical(std::int32_t lMasterPhysLvlID, std::int32_t lSlavePhysLvlID) {
  try {
    // Calls the server's own Serve because there is no peStatus to hand on: this class's Serve
    // would answer E_POINTER for a null one without running the work. The returned status is
    // dropped, so a caller cannot tell a refusal from a completed bind.
    m_server.Serve([&](CRtrServerOperations& operations) {
      operations.BindVirtualRouterToPhysical(lMasterPhysLvlID, lSlavePhysLvlID);
      // The lambda has to return an LxStatus for Serve, so it reports success once the operation
      // returns without throwing.
      return sLxSuccess;
    });
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl::BindVirtualRouterToPhysical()");
  }
  return S_OK;
}

HRESULT CLxRtrServerImpl::TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // SetPhysXPT ends here as well, so a change to this path changes both entry points.
  return ServeTakes(peTakeStatus, poTakeData.size(), peStatus,
                    [&](CRtrServerOperations& ops) { return ops.TakeByLevel(lUserID, poTakeData, peTakeStatus); });
}

HRESULT CLxRtrServerImpl::SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                                 std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  const HRESULT hr = ServeItems(peSetLPRStatus, poLPRData.size(), peStatus, [&](CRtrServerOperations& ops) {
    return ops.SetLPRByLevel(lUserID, poLPRData, peSetLPRStatus);
  });
  // Same order as in SetDevLPR: the shared lock is already released and the list completed when
  // this runs. SetPhysLPR relies on it too.
  m_server.AnswerLockStateSaves(peSetLPRStatus);
  return hr;
}

HRESULT CLxRtrServerImpl::GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                                     LxStatus* peStatus) {
  if (poLPRInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetPhysLPRInfo(poRequests, poLPRInfo); });
}

HRESULT CLxRtrServerImpl::GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs, std::vector<LxOutputXPT>* poXPTInfo,
                                           LxStatus* peStatus) {
  if (poXPTInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTForOutputs(poOutputs, poXPTInfo); });
}

HRESULT CLxRtrServerImpl::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                                       std::vector<LxOutputXPTExtendedInfo2>* poInfo,
                                                       LxStatus* peStatus) {
  if (poInfo == nullptr) return E_POINTER;
  return Serve(peStatus,
               [&](CRtrServerOperations& ops) { return ops.GetXPTExtendedInfoForOutputs(poOutputs, poInfo); });
}

HRESULT CLxRtrServerImpl::GetXPTsAndLPRForInput(const LxRtrPort2& oInput, std::vector<std::int32_t>* plOutputs,
                                                LxLPR* poLPR, LxStatus* peStatus) {
  if (plOutputs == nullptr || poLPR == nullptr) return E_POINTER;
  // Only the list is reset; *poLPR keeps the caller's value when the call is refused, so it is
  // meaningful only after *peStatus has been checked.
  plOutputs->clear();
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTsAndLPRForInput(oInput, plOutputs, poLPR); });
}

HRESULT CLxRtrServerImpl::SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData,
                                                 std::vector<LxStatus>* peInputStatus, LxStatus* peStatus) {
  // Unlike the two LPR setters, nothing follows ServeItems here, so its result is returned
  // directly.
  return ServeItems(peInputStatus, poData.size(), peStatus,
                    [&](CRtrServerOperations& ops) { return ops.SetLogicalSrcForInputs(poData, peInputStatus); });
}

HRESULT CLxRtrServerImpl::GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& poInputs,
                                                 std::vector<LxGetLogicalSrcData3>* poInfo, LxStatus* peStatus) {
  if (poInfo == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations& ops) { return ops.GetLogicalSrcForInputs(poInputs, poInfo); });
}

HRESULT CLxRtrServerImpl::DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                                            LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // The operations argument is unused: the work goes to the server's notifier, and Serve is there
  // for the shared lock and the readiness check. A registration before initialisation is thus
  // refused with 82.
  return Serve(peStatus, [&](CRtrServerOperations&) { return m_server.Notify().DevRegisterNotify(poSink, poRequests); });
}

HRESULT CLxRtrServerImpl::DevUnregisterNotify(ILxDevNotifySink2Itf* poSink,
                                              const std::vector<DevNotifyRequest>& poRequests, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // The readiness check applies to removal as well, so during a shut-down this answers 87 and the
  // notifier is not called.
  return Serve(peStatus,
               [&](CRtrServerOperations&) { return m_server.Notify().DevUnregisterNotify(poSink, poRequests); });
}

HRESULT CLxRtrServerImpl::DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // Takes no request list, so the sink alone identifies what is to be cancelled; like the other
  // removals it is refused while the server is not ready.
  return Serve(peStatus, [&](CRtrServerOperations&) { return m_server.Notify().DevCancelNotify(poSink); });
}

HRESULT CLxRtrServerImpl::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                const std::vector<LxRtrNotifyRequest2>& poRequests, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  // The router port sinks follow the same path as the device sinks but have their own interface
  // and request type, so a change to one set of three methods usually has to be made in the other.
  return Serve(peStatus,
               [&](CRtrServerOperations&) { return m_server.Notify().RtrPortRegisterNotify(poSink, poRequests); });
}

HRESULT CLxRtrServerImpl::RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                  const std::vector<LxRtrNotifyRequest2>& poRequests,
                                                  LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  return Serve(peStatus,
               [&](CRtrServerOperations&) { return m_server.Notify().RtrPortUnregisterNotify(poSink, poRequests); });
}

HRESULT CLxRtrServerImpl::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) {
  if (poSink == nullptr) return E_POINTER;
  return Serve(peStatus, [&](CRtrServerOperations&) { return m_server.Notify().RtrPortCancelNotify(poSink); });
}

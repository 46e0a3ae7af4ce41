/*
 * Passes the adding of levels and the unsaved takes on to the RtrProtocolVirt device. AddLvl and
 * SetOutputXPTsUnsaved run through Locked, while WaitTakesSaved calls the device directly. A
 * caller makes its takes first, keeps the call number handed back, and then passes that number to
 * WaitTakesSaved to learn which takes reached the disk.
 */
#include "LxRtrProtocolVirtualCO/LxRtrProtocolVirtualImpl.h"

#include <algorithm>
#include <chrono>

HRESULT CLxRtrProtocolVirtualImpl::AddLvl(const LxPhysLvlInfo3& oLxPhysLvlInfo) {
  // Under the object lock although the router server adds its levels before it polls: a level
  // is never half made while a poll runs.
  LxStatus status = sLxSuccess;
  // Of the results of Locked only E_OUTOFMEMORY is handed on; any other becomes S_OK, and status
  // is dropped.
  return Locked({"AddLvl"}, &status, [&] {
           Device().AddLvl(oLxPhysLvlInfo);
           return sLxSuccess;
         }) == E_OUTOFMEMORY
             ? E_OUTOFMEMORY
             : S_OK;
}

HRESULT CLxRtrProtocolVirtualImpl::SetOutputXPTsUnsaved(const std::vector<LxShareRtrXPT>& poXPTs,
                                                        std::vector<LxStatus>* peTakeStatus, std::int32_t* plCall,
                                                        LxStatus* peStatus) {
  if (peTakeStatus == nullptr || plCall == nullptr) return E_POINTER;
  *plCall = 0;
  return Locked({"SetOutputXPTsUnsaved"}, peStatus, [&] {
    auto statuses = lx::rtrprotocol::CallerBlock(*peTakeStatus, static_cast<std::int32_t>(poXPTs.size()));
    return Device().SetOutputXPTsUnsaved(poXPTs, statuses, *plCall);
  });
}

HRESULT CLxRtrProtocolVirtualImpl::WaitTakesSaved(std::int32_t lCall, std::int32_t lWaitMsec,
                                                  std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  if (peTakeStatus == nullptr || peStatus == nullptr) return E_POINTER;
  // A negative wait counts as 0. The outcome goes to peStatus alone: S_OK does not mean saved.
  const bool saved = Device().WaitCallSaved(lCall, std::chrono::milliseconds(std::max(lWaitMsec, 0)), peTakeStatus);
  *peStatus = saved ? sLxSuccess : sLxFailedFileIO;
  return S_OK;
}

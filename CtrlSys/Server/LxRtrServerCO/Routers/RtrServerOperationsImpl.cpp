/*
 * Carries out the server's calls on its routers: notifications, takes, locks and protects,
 * crosspoint reads and logical sources. An operation holds the shared lock from LockForUse while
 * it resolves entries to levels, by device lookup or level ID, and list calls record a status per
 * entry. Takes run in two stages: they are queued under the lock, then AwaitAnswersUnlocked gives
 * the lock up until the answers are in. Only takes that succeeded go on to the partner. Helpers
 * such as ByRouter, CheckDestination and FillExtendedInfo take no lock and rely on their caller's.
 */
#include "Server/LxRtrServerCO/Routers/RtrServerOperationsImpl.h"

#include <algorithm>
#include <utility>

#include "Model/Rtr.h"
#include "Model/RtrCmdQueue.h"
#include "Model/RtrPhysLvl.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Partner/PartnerLink.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// Runs `entry` for every request and writes its status into `statuses`; 27 when one is not 0.
// An exception is that entry's failure (14), never a success: the other entries still run.
template <class Request, class Entry>
LxStatus ForEach(const std::vector<Request>& requests, std::vector<LxStatus>* statuses, Entry entry) {
  // Gives the list its full length before the loop indexes it. An empty request list yields empty
  // statuses and sLxSuccess.
  statuses->assign(requests.size(), sLxUnknownSWError);
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    try {
      (*statuses)[i] = entry(requests[i]);
    } catch (...) {
      (*statuses)[i] = sLxUnknownSWError;
    }
    if ((*statuses)[i] != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

// The result of a take call once its takes were answered: 27 when an entry is not 0. `made(i)`
// runs for each entry that is, so that only takes that were made reach the partner.
template <class Made>
LxStatus MadeTakes(const std::vector<LxStatus>& statuses, Made made) {
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    if (statuses[i] == sLxSuccess) made(i);
    else overall = sLxPartialSuccess;
  }
  return overall;
}

}  // namespace

CRtrServerOperationsImpl::CRtrServerOperationsImpl(CRtrServer& server, CRtrServerRouters& routers)
    : m_server(server), m_routers(routers) {}

LxStatus CRtrServerOperationsImpl::NotifyAll() {
  const auto use = m_routers.LockForUse();
  // Routers on standby are passed over without a status, so the call succeeds even when nothing
  // was notified.
  for (const auto& router : m_routers.Routers())
    if (router->State().IsActive()) router->NotifyAll();
  return sLxSuccess;
}

LxStatus CRtrServerOperationsImpl::NotifyAllForSingleRtr(std::int32_t rtrId) {
  const auto use = m_routers.LockForUse();
  CRtr* router = m_routers.FindRouter(rtrId);
  // An unknown ID and a router on standby get different statuses, so the caller can tell a wrong
  // ID from a router active elsewhere or not at all.
  if (router == nullptr) return sLxInvalidRouter;
  if (!router->State().IsActive()) return sLxNotActive;
  router->NotifyAll();
  return sLxSuccess;
}

LxStatus CRtrServerOperationsImpl::GetActiveRtrs(std::vector<std::int32_t>* ids) {
  const auto use = m_routers.LockForUse();
  ids->clear();
  for (const auto& router : m_routers.Routers())
    if (router->State().IsActive()) ids->push_back(router->GetRtrID());
  return sLxSuccess;
}

LxStatus CRtrServerOperationsImpl::TakeByMode(std::int32_t userId, std::int32_t dstDevId,
                                              const std::vector<LxDevTakeDataWithRtrID2>& takes,
                                              std::vector<LxStatus>* statuses) {
  // The whole call has one destination device, so the lambda pairs the same dstDevId with each
  // take. It returns a pointer into the caller's list, not a copy, and is used again after the
  // wait for answers.
  return TakeByDevices(
      userId, takes,
      [dstDevId](const LxDevTakeDataWithRtrID2& take) { return std::pair{dstDevId, &take.oDevTakeData}; }, statuses);
}

LxStatus CRtrServerOperationsImpl::TakeForDsts(std::int32_t userId, const std::vector<LxDstDevTakeDataWithRtrID>& takes,
                                               std::vector<LxStatus>* statuses) {
  // Here each entry names its own destination device; the rest of the path is shared with
  // TakeByMode.
  return TakeByDevices(
      userId, takes,
      [](const LxDstDevTakeDataWithRtrID& take) { return std::pair{take.lDstDevID, &take.oTakeData.oDevTakeData}; },
      statuses);
}

template <class Entry, class DstOf>
LxStatus CRtrServerOperationsImpl::TakeByDevices(std::int32_t userId, const std::vector<Entry>& takes, DstOf dstOf,
                                                 std::vector<LxStatus>* statuses) {
  // Not const, unlike in the read operations, because AwaitAnswersUnlocked unlocks it and locks it
  // again.
  auto use = m_routers.LockForUse();
  CRtrTakeBatch batch;
  // Every entry fails until its take was handed over: an exception ends the call, and the take
  // that met it and those not yet handed over answer the failure, never a success they did not
  // have.
  statuses->assign(takes.size(), sLxUnknownSWError);
  std::size_t handedOver = 0;
  try {
    // Each router's takes go in together, in the call's order, its queue held meanwhile and let
    // go as soon as they are in: its thread starts on them while the next router's are queued.
    for (const RouterTakes& router : ByRouter(takes, dstOf, *statuses)) {
      batch.Hold(router.queue);
      for (const ResolvedTake& t : router.takes) {
        const auto [dstDevId, take] = dstOf(takes[t.entry]);
        // Uses the position in the call, since grouping by router changes the order. With takes 0
        // and 2 for router A and 1 for router B, the queueing order is 0, 2, 1, yet each status
        // must land at its own index.
        batch.Entry(t.entry);
        (*statuses)[t.entry] = t.level->DevXPT(userId, dstDevId, *take, t.input, t.output);
        // Counted only after DevXPT has returned, so the take that throws is among the failed
        // ones: of 5 valid takes, a throw in the third leaves 2 handed over and 3 reported as
        // failed.
        ++handedOver;
      }
      batch.Release(router.queue);
    }
  } catch (...) {
    // Logs and carries on instead of returning: takes already queued still have to be released and
    // their answers awaited.
    m_server.Log().Log(llmLxErrors, lx::CaughtExceptionLine("CRtrServer::TakeByMode(...)") + "; " +
                                        std::to_string(takes.size() - handedOver) + " of the call's " +
                                        std::to_string(takes.size()) + " takes failed.");
  }
  const bool serving = AwaitAnswersUnlocked(batch, use, *statuses);
  // Runs on the final statuses, after the answers, so a take that was queued but then failed is
  // not sent to the partner. If shutdown began during the wait, nothing is sent, though the caller
  // still gets the statuses.
  return MadeTakes(*statuses, [&](std::size_t i) {
    const auto [dstDevId, take] = dstOf(takes[i]);
    if (serving && m_partner) m_partner->QueueDevTake(userId, dstDevId, *take);
  });
}

// Waits for the queued takes without blocking those who need the routers' lock exclusively. Queues
// still held must be released first, or their takes would not be worked on and the wait would not
// end. The lock is held again on return, but anything looked up before the wait may be out of
// date; the callers go on with only the requests, the statuses and the partner link. Returns false
// once shutdown has begun.
bool CRtrServerOperationsImpl::AwaitAnswersUnlocked(CRtrTakeBatch& batch, std::shared_lock<std::shared_mutex>& use,
                                                    std::vector<LxStatus>& statuses) {
  batch.ReleaseAll();
  use.unlock();
  batch.AwaitAnswers(statuses);
  use.lock();
  return !m_routers.IsShuttingDown();
}

// Resolves each take to its level and ports and groups them by command queue, which stands for the
// router. Groups come in order of first appearance, and takes inside a group keep the call's
// order. The level and queue pointers are usable only while the caller holds the lock.
template <class Entry, class DstOf>
std::vector<CRtrServerOperationsImpl::RouterTakes> CRtrServerOperationsImpl::ByRouter(const std::vector<Entry>& takes,
                                                                                       DstOf dstOf,
                                                                                       std::vector<LxStatus>& statuses) {
  std::vector<RouterTakes> routers;
  const CDeviceLookup& lookup = m_server.DeviceLookup();
  for (std::size_t at = 0; at < takes.size(); ++at) {
    const auto [dstDevId, take] = dstOf(takes[at]);
    CDeviceLookupEntry dst;
    // A take without a known destination has no queue to go to: its status is final here and it
    // joins no group, while the other takes go on.
    if (lookup.LookupDst({dstDevId, take->lDstVLID}, &dst) != sLxSuccess) {
      statuses[at] = sLxInvalidDst;
      continue;
    }
    CDeviceLookupEntry src;
    // A source counts only on the destination's own level. An unknown source, or one on another
    // level, does not drop the take: it is queued with input -1, and DevXPT decides on it. The
    // lookup must stand first, as src is filled only when it succeeds.
    const bool sameLevel =
        lookup.LookupSrc({take->lSrcDevID, take->lSrcVLID}, &src) == sLxSuccess && src.pLevel == dst.pLevel;
    CRtrCmdQueue* queue = dst.pLevel->Queue();
    auto router = std::find_if(routers.begin(), routers.end(), [&](const RouterTakes& r) { return r.queue == queue; });
    // Inserting can move the vector's storage, so the iterator is taken anew from insert before it
    // is used.
    if (router == routers.end()) router = routers.insert(routers.end(), RouterTakes{queue, {}});
    router->takes.push_back({at, dst.pLevel, sameLevel ? src.lPort : -1, dst.lPort});
  }
  return routers;
}

LxStatus CRtrServerOperationsImpl::TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                                               std::vector<LxStatus>* statuses) {
  auto use = m_routers.LockForUse();
  CRtrTakeBatch batch;
  std::size_t entry = 0;
  // The result of ForEach is dropped, because it is known before the routers have answered;
  // MadeTakes works out the overall status from the final entries.
  ForEach(takes, statuses, [&](const LxRtrTakeData2& take) {
    // Advances before the level is checked, so the index stays in step with the statuses: if take
    // 1 names an unknown level, take 2 is still entry 2.
    batch.Entry(entry++);
    CRtrPhysLvl* level = m_routers.FindLevel(take.lPhysLevelID);
    if (level == nullptr) return sLxInvalidPhysicalLevel;
    // Takes are not grouped here, so a router's takes may lie anywhere in the list. Its queue
    // therefore stays held until AwaitAnswersUnlocked releases them all, rather than router by
    // router as in TakeByDevices.
    batch.Hold(level->Queue());
    return level->PhysXPT(userId, take);
  });
  const bool serving = AwaitAnswersUnlocked(batch, use, *statuses);
  return MadeTakes(*statuses, [&](std::size_t i) {
    if (serving && m_partner) m_partner->QueuePhysTake(userId, takes[i]);
  });
}

LxStatus CRtrServerOperationsImpl::SetDevLPR(std::int32_t userId, const std::vector<LxSetDevLPRWithRtrID>& requests,
                                             std::vector<LxStatus>* statuses) {
  const auto use = m_routers.LockForUse();
  return ForEach(requests, statuses, [&](const LxSetDevLPRWithRtrID& request) {
    const LxLPRSetData& data = request.oLPRData;
    CDeviceLookupEntry found;
    // The direction chooses whether the device and VLID are looked up as a source or a
    // destination; the port found goes to the level along with the request.
    const LxStatus status = m_server.DeviceLookup().Lookup(data.eDirection, {data.lDevID, data.lVLID}, &found);
    return status != sLxSuccess ? status : found.pLevel->SetDevLPR(userId, data, found.lPort);
  });
}

LxStatus CRtrServerOperationsImpl::SetLPRByLevel(std::int32_t userId, const std::vector<LxRtrLPRSetData>& requests,
                                                 std::vector<LxStatus>* statuses) {
  const auto use = m_routers.LockForUse();
  return ForEach(requests, statuses, [&](const LxRtrLPRSetData& request) {
    CRtrPhysLvl* level = m_routers.FindLevel(request.lPhysLevelID);
    return level != nullptr ? level->SetLPR(userId, request) : sLxInvalidPhysicalLevel;
  });
}

LxStatus CRtrServerOperationsImpl::GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>& requests,
                                                 std::vector<LxLPRInfo>* info) {
  const auto use = m_routers.LockForUse();
  // Entries start as released and successful; a failed lookup then replaces the status, so the
  // released state counts only when eVLStatus is sLxSuccess.
  info->assign(requests.size(), LxLPRInfo{{lprLxRelease, 0}, sLxSuccess});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LxLockProtectRequest& request = requests[i].oLPRRequest;
    CDeviceLookupEntry found;
    LxLPRInfo& entry = (*info)[i];
    entry.eVLStatus = m_server.DeviceLookup().Lookup(request.eDirection, {request.lDevID, request.lVLID}, &found);
    if (entry.eVLStatus == sLxSuccess) found.pLevel->GetDevLPRInfo(request, entry, found.lPort);
    // Tested after the level has had the entry, since GetDevLPRInfo can report its own failure
    // through eVLStatus.
    if (entry.eVLStatus != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

LxStatus CRtrServerOperationsImpl::GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>& requests,
                                                  std::vector<LxLPRInfo>* info) {
  const auto use = m_routers.LockForUse();
  info->assign(requests.size(), LxLPRInfo{{lprLxRelease, 0}, sLxSuccess});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    CRtrPhysLvl* level = m_routers.FindLevel(requests[i].lPhysLevelID);
    LxLPRInfo& entry = (*info)[i];
    // A level that cannot be read yet says so in the entry instead of a released state.
    const LxStatus status = level != nullptr ? level->GetPhysLPRInfo(requests[i], entry) : sLxInvalidLevel;
    // Copied only on failure, so a status that the level wrote into the entry itself is not
    // overwritten by success.
    if (status != sLxSuccess) entry.eVLStatus = status;
    if (entry.eVLStatus != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

// Common gate for the crosspoint reads by device. Shutdown is tested first, before any lookup;
// then the destination must be known, and its router active. *entry may be used only when the
// result is sLxSuccess. `caller` serves just the log text. The caller must hold the routers' lock,
// as the level in *entry is used after the return.
LxStatus CRtrServerOperationsImpl::CheckDestination(const LxDevIDAndVLID& dst, const char* caller,
                                                    CDeviceLookupEntry* entry) {
  if (m_routers.IsShuttingDown()) return sLxShuttingDown;
  CLogFileManager2& log = m_server.Log();
  const std::string device = " DevID = " + std::to_string(dst.lDevID) + ", VLID = " + std::to_string(dst.lVLID);
  if (m_server.DeviceLookup().LookupDst(dst, entry) != sLxSuccess) {
    log.Log(llmLxErrors, std::string("SW Error: Cannot find destination port for") + device + " in " + caller);
    return sLxInvalidDst;
  }
  CRtr* router = m_routers.FindRouterByLevel(entry->pLevel->GetLevelID());
  // A level whose router is not found is answered like a router on standby.
  if (router != nullptr && router->State().IsActive()) return sLxSuccess;
  log.Log(llmLxVerboseDebug, "Request for Dest on router that is not Active. " + device +
                                 ". The request was made from " + caller);
  return sLxNotActive;
}

LxStatus CRtrServerOperationsImpl::GetXPTInfo(bool previous, const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                                              std::vector<LxDevDstXPTInfo>* info) {
  const auto use = m_routers.LockForUse();
  info->assign(dsts.size(), LxDevDstXPTInfo{0, 0, sLxInvalidDst});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    CDeviceLookupEntry found;
    LxDevDstXPTInfo& entry = (*info)[i];
    entry.eDstStatus = CheckDestination(dsts[i].oDevData, "CRtrServer::GetXPTInfo(...)", &found);
    if (entry.eDstStatus == sLxSuccess) found.pLevel->GetDstXPTInfo(found.lPort, previous, entry);
    // Only an unknown destination or an inactive router makes the call partial. Another status,
    // such as sLxShuttingDown, stands in the entry while the call returns sLxSuccess, so
    // eDstStatus has to be read in either case.
    if (entry.eDstStatus == sLxInvalidDst || entry.eDstStatus == sLxNotActive) overall = sLxPartialSuccess;
  }
  return overall;
}

LxStatus CRtrServerOperationsImpl::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>& dsts,
                                                       std::vector<LxDevDstXPTAndLPRInfo>* info) {
  const auto use = m_routers.LockForUse();
  const LxLPR released{lprLxRelease, 0};
  // Starts each entry as offline with both locks released; CheckDestination then replaces the
  // status before the level is asked.
  info->assign(dsts.size(), LxDevDstXPTAndLPRInfo{0, 0, released, sLxRouterOffline, released});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    CDeviceLookupEntry found;
    LxDevDstXPTAndLPRInfo& entry = (*info)[i];
    entry.eDstStatus = CheckDestination(dsts[i].oDevData, "CRtrServer::GetXPTAndLPRForDsts(...)", &found);
    if (entry.eDstStatus == sLxSuccess) found.pLevel->GetDstXPTAndLPRInfo(found.lPort, entry);
    if (entry.eDstStatus == sLxInvalidDst || entry.eDstStatus == sLxNotActive) overall = sLxPartialSuccess;
  }
  return overall;
}

LxStatus CRtrServerOperationsImpl::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& outputs,
                                                                std::vector<LxOutputXPTExtendedInfo2>* info) {
  // Locked here and not in FillExtendedInfo, which GetXPTForOutputs also calls with its own lock
  // held: a thread must not lock a std::shared_mutex that it already holds.
  const auto use = m_routers.LockForUse();
  return FillExtendedInfo(outputs, info);
}

// Reads the outputs one by one under the caller's lock. An unknown level makes the overall status
// partial; a failure reported by a level goes only into that entry's eOutputStatus.
LxStatus CRtrServerOperationsImpl::FillExtendedInfo(const std::vector<LxRtrPort2>& outputs,
                                                    std::vector<LxOutputXPTExtendedInfo2>* info) {
  info->assign(outputs.size(), LxOutputXPTExtendedInfo2{});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    CRtrPhysLvl* level = m_routers.FindLevel(outputs[i].lPhysLvlID);
    LxOutputXPTExtendedInfo2& entry = (*info)[i];
    if (level == nullptr) {
      entry.eOutputStatus = sLxInvalidDst;
      overall = sLxPartialSuccess;
      continue;
    }
    const LxStatus status = level->GetOutputXPTExtendedInfo(outputs[i].lPort, entry);
    if (status != sLxSuccess) entry.eOutputStatus = status;
  }
  return overall;
}

LxStatus CRtrServerOperationsImpl::GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs,
                                                    std::vector<LxOutputXPT>* info) {
  const auto use = m_routers.LockForUse();
  std::vector<LxOutputXPTExtendedInfo2> extended;
  // The overall status is dropped: this call returns sLxSuccess and tells of failures per output.
  // An unknown level thus appears as an entry with sLxInvalidDst.
  FillExtendedInfo(outputs, &extended);
  info->clear();
  for (const LxOutputXPTExtendedInfo2& entry : extended) info->push_back({entry.lInput, entry.eOutputStatus});
  return sLxSuccess;
}

LxStatus CRtrServerOperationsImpl::GetXPTsAndLPRForInput(const LxRtrPort2& input, std::vector<std::int32_t>* outputs,
                                                         LxLPR* lpr) {
  const auto use = m_routers.LockForUse();
  outputs->clear();
  CRtrPhysLvl* level = m_routers.FindLevel(input.lPhysLvlID);
  // An unknown level leaves the list empty and *lpr as the caller passed it.
  if (level == nullptr) return sLxInvalidSrc;
  return level->GetOutputsForInput(input.lPort, *outputs, *lpr);
}

LxStatus CRtrServerOperationsImpl::SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& data,
                                                          std::vector<LxStatus>* statuses) {
  const auto use = m_routers.LockForUse();
  // A level ID that is not found fails only its own entry, as sLxInvalidSrc; the inputs after it
  // are still set.
  return ForEach(data, statuses, [&](const LxSetLogicalSrcData3& entry) {
    CRtrPhysLvl* level = m_routers.FindLevel(entry.lPhysLevelID);
    return level != nullptr ? level->SetLogicalSrc(entry) : sLxInvalidSrc;
  });
}

LxStatus CRtrServerOperationsImpl::GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& inputs,
                                                          std::vector<LxGetLogicalSrcData3>* info) {
  const auto use = m_routers.LockForUse();
  info->assign(inputs.size(), LxGetLogicalSrcData3{});
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    CRtrPhysLvl* level = m_routers.FindLevel(inputs[i].lPhysLvlID);
    LxGetLogicalSrcData3& entry = (*info)[i];
    const LxStatus status = level != nullptr ? level->GetLogicalSrc(inputs[i].lPort, entry) : sLxInvalidSrc;
    // As in GetPhysLPRInfo, a failure replaces the entry's status, while success leaves what the
    // level wrote there.
    if (status != sLxSuccess) entry.eInputPortStatus = status;
    if (entry.eInputPortStatus != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

// Finds both routers through a level of each and makes the second a slave in the first one's
// state. If either level has no router, nothing is bound or logged.
void CRtrServerOperationsImpl::BindVirtualRouterToPhysical(std::int32_t masterLevelId, std::int32_t slaveLevelId) {
  const auto use = m_routers.LockForUse();
  CRtr* master = m_routers.FindRouterByLevel(masterLevelId);
  CRtr* slave = m_routers.FindRouterByLevel(slaveLevelId);
  if (master == nullptr || slave == nullptr) return;
  m_server.Log().Log(llmLxSystemEvents, "Binding slave router " + std::to_string(slave->GetRtrID()) +
                                            " to master router " + std::to_string(master->GetRtrID()));
  // Two levels of the same router are logged above but not bound, so a router does not become its
  // own slave.
  if (master != slave) master->State().BindSlave(&slave->State(), slave);
}

// Collects the routers' objects as components. A router without an object, or whose object lacks
// ILxComponent3Itf, is left out, so the list can be shorter than the list of routers. The ComPtrs
// hold references, so the objects stay alive for the caller after the lock is gone.
std::vector<ComPtr<ILxComponent3Itf>> CRtrServerOperationsImpl::GetComponents() {
  const auto use = m_routers.LockForUse();
  std::vector<ComPtr<ILxComponent3Itf>> components;
  for (const auto& router : m_routers.Routers()) {
    ComPtr<ILxRtr4Itf> object = m_routers.RouterObject(router->GetRtrID());
    ComPtr<ILxComponent3Itf> component;
    if (object && SUCCEEDED(object->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid())))
      components.push_back(component);
  }
  return components;
}

// The lock covers only the lookup. The returned reference is used without it, which works because
// the object tests its own binding in its calls.
ComPtr<ILxRtr4Itf> CRtrServerOperationsImpl::FindRouterObject(std::int32_t rtrId) {
  const auto use = m_routers.LockForUse();
  return m_routers.RouterObject(rtrId);
}

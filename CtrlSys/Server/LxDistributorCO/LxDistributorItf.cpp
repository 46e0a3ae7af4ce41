/*
 * Puts the distributor behind the interfaces its clients call. A served call is traced, its
 * pointers are checked, readiness is asked, and only then does the work go to CDistributor. Device
 * takes share ServeTakes, which reports the outcome in the statuses and answers S_OK; locks and
 * crosspoint queries return the distributor's own HRESULT. Start-up, shut-down and the change
 * notices are handed on without a readiness check here.
 */
#include "LxDistributorItf.h"

#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Log/LogCaught.h"

CLxDistributorItf::CLxDistributorItf()
    : ILxComponent2Impl(&GetDistributor().Log(), CDistributor::kComponentName), m_distributor(GetDistributor()) {}

HRESULT CLxDistributorItf::NotifyDBChanged() {
  return lx::TracedEntry(m_pLogFileManager, "NotifyDBChanged", [&] {
    // S_OK tells that the reload was asked for, not that the new data is in use.
    m_distributor.StartDatabaseReload();
    return S_OK;
  });
}

HRESULT CLxDistributorItf::NotifyMnemonicsChanged() {
  return lx::TracedEntry(m_pLogFileManager, "NotifyMnemonicsChanged", [&] {
    m_distributor.StartMnemonicsReload();
    return S_OK;
  });
}

HRESULT CLxDistributorItf::Initialize(IUnknown* poLxData, std::int32_t, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "Initialize", [&] {
    // Passed as a callable, so the distributor decides when the log is opened. It captures
    // poLxData by reference and must not be kept beyond this call.
    auto openLog = [&] { InitLog(poLxData, CDistributor::kLogSource, CDistributor::kLogFile); };
    return m_distributor.Initialize(poLxData, openLog, this, peStatus);
  });
}

HRESULT CLxDistributorItf::Shutdown() {
  return lx::TracedEntry(m_pLogFileManager, "Shutdown", [&] { return m_distributor.Shutdown(); });
}

HRESULT CLxDistributorItf::ShutdownPendingNotify() {
  return lx::TracedEntry(m_pLogFileManager, "ShutdownPendingNotify", [&] {
    m_distributor.ShutdownPending();
    return S_OK;
  });
}

namespace {

// The readiness check of the operations by device: false with the status set when refused.
bool Ready(CDistributor& distributor, LxStatus* peStatus) {
  *peStatus = distributor.CheckReady();
  // The status is overwritten in both cases, so callers check peStatus for null first and find
  // sLxSuccess in it when the work begins.
  return *peStatus == sLxSuccess;
}

// The same for a call with a list of items: when refused, every item answers the refusal.
bool Ready(CDistributor& distributor, std::vector<LxStatus>& items, std::size_t count, LxStatus* peStatus) {
  // Readiness is read once and the same value goes to the call and its items, so the two cannot
  // differ if the state changes meanwhile.
  if (Ready(distributor, peStatus)) return true;
  lx::RefuseItems(items, count, *peStatus);
  return false;
}

}  // namespace

// The two device takes: readiness first, an exception fails every take of the call.
template <class Take, class Work>
HRESULT CLxDistributorItf::ServeTakes(const char* method, const std::vector<Take>& takes,
                                      std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus, Work work) {
  // Traced without TracedEntry's wrapper: an exception has to become one status per take, which
  // only this method has the list to fill.
  lx::MethodTrace trace(m_pLogFileManager, method);
  // A null pointer is the one case that fails the HRESULT. An empty take list is let through to
  // the work, unlike in SetLockProtect.
  if (peTakeStatus == nullptr || peStatus == nullptr) return E_POINTER;
  if (!Ready(m_distributor, *peTakeStatus, takes.size(), peStatus)) return S_OK;
  try {
    *peStatus = work();
  } catch (...) {
    lx::LogCaught(m_distributor.Log(), std::string(method) + "()");
    // assign replaces whatever the work had already answered. If it throws after the first of
    // three takes, the caller still gets three entries, all sLxUnknownSWError.
    peTakeStatus->assign(takes.size(), sLxUnknownSWError);
    *peStatus = sLxUnknownSWError;
  }
  // S_OK also covers a refused or failed call, so the outcome has to be read from *peStatus and
  // the items.
  return S_OK;
}

HRESULT CLxDistributorItf::TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                                      const std::vector<LxDevTakeData2>& poTakeData,
                                      std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // The work runs before ServeTakes returns, so capturing the arguments by reference is enough.
  // poTakeData is passed separately because ServeTakes needs its size for the refusals.
  return ServeTakes("TakeByMode", poTakeData, peTakeStatus, peStatus, [&] {
    return m_distributor.TakeByMode(lUserID, lDstDevID, eAllowTielines, poTakeData, peTakeStatus);
  });
}

HRESULT CLxDistributorItf::TakeByModeForDsts(std::int32_t lUserID, LxBoolean eAllowTielines,
                                             const std::vector<LxDstDevTakeData2>& poTakeData,
                                             std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // No single destination is passed here as it is in TakeByMode; the statuses still match
  // poTakeData one to one when the call is refused.
  return ServeTakes("TakeByModeForDsts", poTakeData, peTakeStatus, peStatus, [&] {
    return m_distributor.TakeByModeForDsts(lUserID, eAllowTielines, poTakeData, peTakeStatus);
  });
}

HRESULT CLxDistributorItf::SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                                          std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "SetLockProtect", [&] {
    // An empty list counts as a missing argument and answers E_POINTER. The test comes before
    // readiness, so *peStatus is not written in that case.
    if (poLPRData.empty() || peSetLPRStatus == nullptr || peStatus == nullptr) return E_POINTER;
    if (!Ready(m_distributor, *peSetLPRStatus, poLPRData.size(), peStatus)) return S_OK;
    return m_distributor.SetLockProtect(lUserID, poLPRData, peSetLPRStatus, peStatus);
  });
}

HRESULT CLxDistributorItf::GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests,
                                              std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GetLockProtectInfo", [&] {
    if (poRequests.empty() || poLPRInfo == nullptr || peStatus == nullptr) return E_POINTER;
    // There are no item statuses to fill here: on a refusal poLPRInfo stays as the caller passed
    // it, and *peStatus alone tells why.
    if (!Ready(m_distributor, peStatus)) return S_OK;
    return m_distributor.GetLockProtectInfo(poRequests, poLPRInfo, peStatus);
  });
}

HRESULT CLxDistributorItf::GetXPTForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                                         std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GetXPTForDsts", [&] {
    if (poDsts.empty() || poXPTInfo == nullptr || peStatus == nullptr) return E_POINTER;
    // Refused calls return S_OK with poXPTInfo untouched, so a caller that reuses its vector must
    // look at *peStatus before reading old entries as an answer.
    if (!Ready(m_distributor, peStatus)) return S_OK;
    return m_distributor.GetXPTForDsts(poDsts, poXPTInfo, peStatus);
  });
}

HRESULT CLxDistributorItf::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                                               std::vector<LxDevDstXPTAndLPRInfo>* poInfo, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GetXPTAndLPRForDsts", [&] {
    if (poDsts.empty() || poInfo == nullptr || peStatus == nullptr) return E_POINTER;
    // Crosspoints and locks come from one distributor call under one readiness check, instead of
    // two calls that could be answered differently.
    if (!Ready(m_distributor, peStatus)) return S_OK;
    return m_distributor.GetXPTAndLPRForDsts(poDsts, poInfo, peStatus);
  });
}

HRESULT CLxDistributorItf::GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& poDsts,
                                              std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GetPreviousXPTInfo", [&] {
    if (poDsts.empty() || poXPTInfo == nullptr || peStatus == nullptr) return E_POINTER;
    if (!Ready(m_distributor, peStatus)) return S_OK;
    return m_distributor.GetPreviousXPTInfo(poDsts, poXPTInfo, peStatus);
  });
}

// Queues the salvo and returns before it runs; its client hears the outcome.
HRESULT CLxDistributorItf::ExecuteSalvo(std::int32_t lUserID, LxBoolean eAllowTielines, std::int32_t lSalvoID,
                                        IUnknown* poSalvoClient, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "ExecuteSalvo", [&] {
    if (peStatus == nullptr) return E_POINTER;
    // A refused salvo does not reach the queue and its client is not handed over, so *peStatus is
    // the whole answer. Otherwise the status is that of the queueing, not of the salvo's run.
    if (Ready(m_distributor, peStatus)) {
      *peStatus = m_distributor.Salvos().Queue(lUserID, eAllowTielines, lSalvoID, poSalvoClient);
    }
    return S_OK;
  });
}

namespace {

// The list is tested for null but left as it was passed; the refusal is in *peStatus and the
// failing HRESULT.
HRESULT NotSupported(const std::vector<LxStatus>* itemStatus, LxStatus* peStatus) {
  if (itemStatus == nullptr || peStatus == nullptr) return E_POINTER;
  *peStatus = sLxFeatureNotSupported;
  return E_NOTIMPL;
}

}  // namespace

// A device take that may use tielines.
HRESULT CLxDistributorItf::TielineTake(std::int32_t lUserID, std::int32_t lDstDevID,
                                       const std::vector<LxDevTakeData2>& poTakeData,
                                       std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // The destination argument selects the device take, not the router-level overload of the same
  // name. Null checks and readiness are left to it, and the call is traced as "TakeByMode".
  return TakeByMode(lUserID, lDstDevID, lxbTrue, poTakeData, peTakeStatus, peStatus);
}

HRESULT CLxDistributorItf::SetOffline(const std::vector<std::int32_t>&, std::vector<LxStatus>* peTielineStatus,
                                      LxStatus* peStatus) {
  // The tieline IDs are not looked at and readiness is not asked, so the answer is the same in
  // every state of the distributor.
  return NotSupported(peTielineStatus, peStatus);
}

HRESULT CLxDistributorItf::SetOnline(const std::vector<std::int32_t>&, std::vector<LxStatus>* peTielineStatus,
                                     LxStatus* peStatus) {
  return NotSupported(peTielineStatus, peStatus);
}

HRESULT CLxDistributorItf::FreeUsage(std::int32_t, const std::vector<std::int32_t>&,
                                     std::vector<LxStatus>* peTielineStatus, LxStatus* peStatus) {
  return NotSupported(peTielineStatus, peStatus);
}

HRESULT CLxDistributorItf::MoveUsage(std::int32_t, const std::vector<std::int32_t>&,
                                     std::vector<LxStatus>* peTielineStatus, LxStatus* peStatus) {
  return NotSupported(peTielineStatus, peStatus);
}

LxStatus CLxDistributorItf::GetComponentState(LxComponentHealthState* peHealthState,
                                              LxComponentRoleInConfig* peConfiguredRole,
                                              LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = m_distributor.Health();
  *peConfiguredRole = static_cast<LxComponentRoleInConfig>(0);
  *peRunTimeRole = static_cast<LxComponentRunTimeRole>(0);
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxDistributorItf::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                          std::string* pDescription) {
  *peHealthState = m_distributor.Health();
  // Severity and description are derived from the value just stored, not from a second reading of
  // Health(), so all three outputs describe the same moment.
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

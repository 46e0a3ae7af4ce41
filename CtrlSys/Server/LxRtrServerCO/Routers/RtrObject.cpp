/*
 * Serves one router to COM clients by passing calls on to the CRtr it is bound to and turning the
 * answers into interface types. Most calls check their output pointers, preset what they can, then
 * run a lambda through WithRouter, which takes m_lock and tests the binding. GetComponentState and
 * GetErrorState take the same lock themselves because they return the status directly. Detach
 * clears m_router under that lock, so a call that locks later finds no router.
 */
#include "Server/LxRtrServerCO/Routers/RtrObject.h"

#include "Platform/Bus/Bus.h"
#include "Server/LxRtrServerCO/Model/Rtr.h"
#include "Server/LxRtrServerCO/Model/RtrPhysLvl.h"

namespace {

LxBoolean ToLx(bool value) { return value ? lxbTrue : lxbFalse; }

LxCtlPtStatus ToLx(const CRtrControlPtMgr::CtlPtStatus& status) {
  return {ToLx(status.configured), ToLx(status.online), ToLx(status.active), status.commLinkErrors, status.health};
}

LxRtrObjStatus ToLx(const RtrObjStatus& status) {
  // Zeroed first, so a field not set below still has a defined value.
  LxRtrObjStatus out{};
  out.eIsMuted = ToLx(status.muted);
  out.eIsActive = ToLx(status.active);
  out.eIsOnline = ToLx(status.online);
  out.eRunTimeRole = status.runTimeRole;
  out.eHealthState = status.health;
  out.eErrSeverity = status.severity;
  out.lNumCtlPts = status.numCtlPts;
  out.lNumCtlPtsOnline = status.numCtlPtsOnline;
  out.oPriCtlPt = ToLx(status.primary);
  out.oSecCtlPt = ToLx(status.secondary);
  out.eActvCtlPtIsOnline = ToLx(status.activeCtlPtOnline);
  out.eStbyCtlPtIsOnline = ToLx(status.standbyCtlPtOnline);
  return out;
}

constexpr char kUninitialized[] = "Uninitialized";
constexpr char kRouterOffline[] = "Router Offline";

}  // namespace

CRtrObjectImpl::CRtrObjectImpl(CRtr& router) : ILxComponent2Impl(nullptr, "LxRtrServerCO"), m_router(&router) {}

HRESULT CRtrObjectImpl::GetLocalLogInfo(std::string* ptbsFileName, LxLocalLogMode* peLogMode, std::int32_t* plLogSize,
                                        LxStatus* peStatus) {
  // Tests only the outputs written here. WithRouter tests peStatus, so a null peStatus gives
  // E_POINTER after these have been cleared.
  if (ptbsFileName == nullptr || peLogMode == nullptr || plLogSize == nullptr) return E_POINTER;
  // Preset so that a detached object reports an empty name, llmLxNone and size 0 instead of
  // whatever the caller had there.
  ptbsFileName->clear();
  *peLogMode = llmLxNone;
  *plLogSize = 0;
  return WithRouter(peStatus, [&](CRtr& router) {
    CLogFileManager2& log = router.Log();
    std::uint64_t size = 0;
    log.GetSize(size);
    *peLogMode = log.GetLogMode();
    *plLogSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
    *ptbsFileName = log.GetFileName();
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) {
  return WithRouter(peStatus, [&](CRtr& router) {
    router.Log().SetLogMode(eLogMode);
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::FlushLocalLogFileBuffer(LxStatus* peStatus) {
  // The status of the flush itself is the answer, so a failure to write reaches the client.
  return WithRouter(peStatus, [&](CRtr& router) { return router.Log().FlushLogFile(); });
}

// Waits on m_lock for a call in progress, then cuts the binding; after that the router can go away
// while clients still hold this object. The inner block lets go of m_lock before
// CoDisconnectObject, which drops remote connections and can release references, so none of that
// runs under the lock.
void CRtrObjectImpl::Detach() {
  {
    std::lock_guard guard(m_lock);
    m_router = nullptr;
  }
  CoDisconnectObject(static_cast<ILxRtr4Itf*>(this), 0);
}

// S_OK says only that the call was delivered; *peStatus says how it went. The status starts as
// sLxNotInitialized, so a null m_router needs no branch of its own. m_lock is not recursive:
// `call` must not come back into a method of this object that locks it.
template <class Call>
HRESULT CRtrObjectImpl::WithRouter(LxStatus* peStatus, Call call) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxNotInitialized;
  // The lock is taken inside the try, so a failure to lock also becomes a status and no exception
  // crosses the COM interface.
  try {
    std::lock_guard guard(m_lock);
    if (m_router != nullptr) *peStatus = call(*m_router);
  } catch (...) {
    *peStatus = sLxUnknownSWError;
  }
  return S_OK;
}

HRESULT CRtrObjectImpl::GetRtrInfo(std::int32_t* plRtrID, std::string* ptbsRtrName, IUnknown** ppoPriCtlPt,
                                   LxBoolean* pePriIsActive, IUnknown** ppoSecCtlPt, LxBoolean* peSecIsActive,
                                   LxStatus* peStatus) {
  if (!plRtrID || !ptbsRtrName || !ppoPriCtlPt || !pePriIsActive || !ppoSecCtlPt || !peSecIsActive) return E_POINTER;
  *plRtrID = 0;
  ptbsRtrName->clear();
  *ppoPriCtlPt = *ppoSecCtlPt = nullptr;
  *pePriIsActive = *peSecIsActive = lxbFalse;
  return WithRouter(peStatus, [&](CRtr& router) {
    ComPtr<ILxRtrProtocol4Itf> primary, secondary;
    bool primaryActive = false, secondaryActive = false;
    // The ID and name are filled in whatever this status is. A plug-in pointer stays null when no
    // interface came back for that control point.
    const LxStatus status = router.ControlPtMgr().GetCtlPtItfs(primary, primaryActive, secondary, secondaryActive);
    *plRtrID = router.GetRtrID();
    *ptbsRtrName = router.GetName();
    // QueryInterface adds a reference for the client, which has to release it; the local ComPtr
    // drops its own when the lambda ends.
    if (primary) primary->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(ppoPriCtlPt));
    if (secondary) secondary->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(ppoSecCtlPt));
    *pePriIsActive = ToLx(primaryActive);
    *peSecIsActive = ToLx(secondaryActive);
    return status;
  });
}

HRESULT CRtrObjectImpl::GetRtrCfgInfo(LxRtrCfgInfo2* poCfgInfo, LxBoolean* peIsPrimary, LxStatus* peStatus) {
  if (!poCfgInfo || !peIsPrimary) return E_POINTER;
  return WithRouter(peStatus, [&](CRtr& router) {
    // Tested before *poCfgInfo is reset, so an uninitialized router leaves both outputs as the
    // caller passed them.
    if (!router.State().IsInitialized()) return sLxNotInitialized;
    *poCfgInfo = {};
    poCfgInfo->lRtrID = router.GetRtrID();
    poCfgInfo->tbsRtrName = router.GetName();
    poCfgInfo->eRedundant = lxbTrue;
    poCfgInfo->lNumCtlPts = router.State().GetNumConfiguredControlPts();
    poCfgInfo->eProtocol = static_cast<LxRtrProtocol>(router.GetProtocol());
    *peIsPrimary = ToLx(router.State().IsControllerOne());
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::GetAllPhysLvlInfo(std::int32_t* plNumLvls, std::vector<LxPhysLvlInfo3>* ppoLvlInfo,
                                          std::vector<std::string>* pptbsLvlNames, LxStatus* peStatus) {
  if (!plNumLvls || !ppoLvlInfo || !pptbsLvlNames) return E_POINTER;
  *plNumLvls = 0;
  ppoLvlInfo->clear();
  pptbsLvlNames->clear();
  return WithRouter(peStatus, [&](CRtr& router) {
    // Fills the caller's vectors directly. The count is taken from what arrived, even when the
    // status is a failure.
    const LxStatus status = router.GetAllPhysLvlInfo(*ppoLvlInfo, *pptbsLvlNames);
    *plNumLvls = static_cast<std::int32_t>(ppoLvlInfo->size());
    return status;
  });
}

HRESULT CRtrObjectImpl::Initialize(std::int32_t lRtrID, LxStatus* peStatus) {
  return WithRouter(peStatus, [&](CRtr& router) { return router.GetRtrID() == lRtrID ? sLxSuccess : sLxInvalidRouter; });
}

// Ends only this object's binding; the router itself is not stopped. Initialize cannot restore the
// binding afterwards, since it just compares IDs.
HRESULT CRtrObjectImpl::Shutdown() {
  try {
    Detach();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CRtrObjectImpl::GetRtrID(std::int32_t* plRtrID, LxStatus* peStatus) {
  if (!plRtrID) return E_POINTER;
  *plRtrID = 0;
  return WithRouter(peStatus, [&](CRtr& router) {
    *plRtrID = router.GetRtrID();
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::GetRtrObjStatus(LxRtrObjStatus* poStatus, LxStatus* peStatus) {
  if (!poStatus) return E_POINTER;
  return WithRouter(peStatus, [&](CRtr& router) {
    RtrObjStatus status;
    const LxStatus result = router.GetRtrObjStatus(status);
    // On failure *poStatus keeps the caller's contents, so a partly filled status is not passed
    // on.
    if (result == sLxSuccess) *poStatus = ToLx(status);
    return result;
  });
}

HRESULT CRtrObjectImpl::GetRtrStatusEx(LxRtrStatusEx* poStatusEx, LxErrSeverity* peSeverity,
                                       std::string* ptbsDescription, LxBoolean* peIsPrimary,
                                       LxRtrObjStatus* poPriStatus, LxRtrObjStatus* poSecStatus, LxStatus* peStatus) {
  if (!poStatusEx || !peSeverity || !ptbsDescription || !peIsPrimary || !poPriStatus || !poSecStatus) return E_POINTER;
  return WithRouter(peStatus, [&](CRtr& router) {
    // The online, active and control point figures below come from this one reading, so they agree
    // with each other.
    RtrObjStatus status;
    const LxStatus result = router.GetRtrObjStatus(status);
    if (result != sLxSuccess) return result;
    const bool controllerOne = router.State().IsControllerOne();
    *peIsPrimary = ToLx(controllerOne);
    *poPriStatus = *poSecStatus = ToLx(status);
    *poStatusEx = {};
    poStatusEx->lRtrID = router.GetRtrID();
    poStatusEx->eRtrOnline = ToLx(status.online);
    // Works out the active host from this side alone: it is the primary host when controller one
    // is active or controller two is on standby. Controller one on standby gives true == false, so
    // false; controller two on standby gives false == false, so true.
    poStatusEx->peActvOnPriHost = ToLx(controllerOne == status.active);
    poStatusEx->lNumCtlPts = status.numCtlPts;
    poStatusEx->lNumCtlPtsOnline = status.numCtlPtsOnline;
    poStatusEx->peActvOnPriCtlPt = ToLx(status.active ? status.primary.active : status.secondary.active);
    // An active router that is offline is critical whatever its health says, so GetHealthStatus is
    // asked only when it is active and online.
    if (status.active && !status.online) {
      *peSeverity = nesLxCritical;
      *ptbsDescription = kRouterOffline;
    } else if (status.active) {
      LxComponentHealthState health = chsLxOK;
      router.GetHealthStatus(health, *peSeverity, *ptbsDescription);
    }
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::SetRtrActive(LxBoolean eActive, LxStatus* peStatus) {
  // Any value other than lxbFalse counts as a request to become active.
  return WithRouter(peStatus, [&](CRtr& router) { return router.SetRtrActive(eActive != lxbFalse); });
}

HRESULT CRtrObjectImpl::SetOutputChop(LxTakeMode eTakeMode, std::int32_t lUserID, std::int32_t lLvlNum,
                                      std::int32_t lInput1, std::int32_t lInput2, std::int32_t lOutput,
                                      std::int32_t lChopInterval, LxStatus* peStatus) {
  return WithRouter(peStatus, [&](CRtr& router) {
    // No argument is checked here: level, inputs, output and interval go to the router as they
    // came, and its status is the answer.
    return router.SetOutputChop(eTakeMode, lUserID, lLvlNum, lInput1, lInput2, lOutput, lChopInterval);
  });
}

HRESULT CRtrObjectImpl::GetInputLPRs(std::int32_t lLvlNum, std::int32_t lStartInput, std::int32_t lNumInputs,
                                     std::vector<LxLPRInfo>* poInputLPRs, LxStatus* peStatus) {
  if (!poInputLPRs) return E_POINTER;
  poInputLPRs->clear();
  return WithRouter(peStatus, [&](CRtr& router) {
    // Looked up afresh in each call and used under the lock, so no level pointer outlives the
    // binding.
    CRtrPhysLvl* level = router.GetPhysLvlByNumber(lLvlNum);
    if (level == nullptr) return sLxInvalidLevel;
    for (std::int32_t i = 0; i < lNumInputs; ++i) {
      LxLPRInfo info{};
      const LxRtrLPRRequest request{level->GetLevelID(), static_cast<std::int16_t>(lStartInput + i), ddLxSource};
      info.eVLStatus = level->GetPhysLPRInfo(request, info);
      // Added before its status is tested, so the list ends with the input that failed: start 5,
      // count 4 and a failure at 7 return entries for 5, 6 and 7 and the status of 7.
      poInputLPRs->push_back(info);
      if (info.eVLStatus != sLxSuccess) return info.eVLStatus;
    }
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::GetOutputXPTsAndLPRs(std::int32_t lLvlNum, std::int32_t lStartOutput, std::int32_t lNumOutputs,
                                             std::vector<LxOutputXPTAndLPR2>* poOutputs, LxStatus* peStatus) {
  if (!poOutputs) return E_POINTER;
  poOutputs->clear();
  return WithRouter(peStatus, [&](CRtr& router) {
    CRtrPhysLvl* level = router.GetPhysLvlByNumber(lLvlNum);
    if (level == nullptr) return sLxInvalidLevel;
    for (std::int32_t i = 0; i < lNumOutputs; ++i) {
      LxOutputXPTExtendedInfo2 info{};
      const LxStatus status = level->GetOutputXPTExtendedInfo(lStartOutput + i, info);
      // Two kinds of failure end the read. One from the call itself adds no entry; one recorded in
      // eOutputStatus is added first, so the last entry shows the output that failed.
      if (status != sLxSuccess) return status;
      poOutputs->push_back({info.lInput, info.lActualRouterInput, info.oOutputLPR, info.eOutputStatus});
      if (info.eOutputStatus != sLxSuccess) return info.eOutputStatus;
    }
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::SupportsSetOutputChop(LxBoolean* peSupported, LxStatus* peStatus) {
  if (!peSupported) return E_POINTER;
  *peSupported = lxbFalse;
  return WithRouter(peStatus, [&](CRtr& router) {
    *peSupported = ToLx(router.State().SupportsChop());
    return sLxSuccess;
  });
}

HRESULT CRtrObjectImpl::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                         LxStatus* peStatus) {
  if (!plCount || !ppoComponents) return E_POINTER;
  *plCount = 0;
  ppoComponents->clear();
  return WithRouter(peStatus, [&](CRtr& router) {
    std::vector<ComPtr<IUnknown>> plugins;
    const LxStatus status = router.ControlPtMgr().GetProtocolItfs(plugins);
    // A plug-in without ILxComponent3Itf is left out, so *plCount is the length of the list, not
    // the number of plug-ins: two plug-ins of which one answers give 1.
    for (const ComPtr<IUnknown>& plugin : plugins) {
      ComPtr<ILxComponent3Itf> component;
      if (plugin && SUCCEEDED(plugin->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid())))
        ppoComponents->push_back(component);
    }
    *plCount = static_cast<std::int32_t>(ppoComponents->size());
    return status;
  });
}

HRESULT CRtrObjectImpl::GoStandby(LxStatus* peStatus) {
  // The same router call as SetRtrActive with lxbFalse, so both ways to standby behave alike.
  return WithRouter(peStatus, [](CRtr& router) { return router.SetRtrActive(false); });
}

LxStatus CRtrObjectImpl::GetComponentState(LxComponentHealthState* peHealthState,
                                           LxComponentRoleInConfig* peConfiguredRole,
                                           LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *plAppID = 0;
  *peHealthState = chsLxUninitialized;
  std::lock_guard guard(m_lock);
  if (m_router == nullptr) return sLxNotInitialized;
  LxErrSeverity severity = nesLxCritical;
  std::string text;
  // Severity and text are read only because the call needs somewhere to put them. The two roles
  // below are independent: controller one stays configured as primary even while it is on standby.
  m_router->GetHealthStatus(*peHealthState, severity, text);
  *peConfiguredRole = m_router->State().IsControllerOne() ? crcLxPrimary : crcLxSecondary;
  *peRunTimeRole = m_router->State().IsActive() ? rtrLxActive : rtrLxStandby;
  return sLxSuccess;
}

LxStatus CRtrObjectImpl::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                       std::string* pDescription) {
  std::lock_guard guard(m_lock);
  // A detached object still gives a complete answer, critical with a text, beside the failing
  // status.
  if (m_router == nullptr) {
    *peHealthState = chsLxUninitialized;
    *peSeverity = nesLxCritical;
    *pDescription = kUninitialized;
    return sLxNotInitialized;
  }
  m_router->GetHealthStatus(*peHealthState, *peSeverity, *pDescription);
  return sLxSuccess;
}

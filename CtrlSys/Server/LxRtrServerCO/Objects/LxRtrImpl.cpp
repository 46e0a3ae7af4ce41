/*
 * Passes a client's router calls on to the router that Initialize() looked up by its ID. That
 * router is held in m_router under m_lock until Shutdown() lets it go, and each call works on a
 * reference of its own. Calls about the router as a whole, its chops and its port ranges go to the
 * router object through ThroughRouter(), while those with lists of ports, takes or locks go
 * through ByLevel() to the server's operations. The component calls ask the router for its
 * component interface instead. With no router bound, a call with valid pointers reports
 * sLxNotInitialized as its status, not as a failed HRESULT.
 */
#include "Server/LxRtrServerCO/Objects/LxRtrImpl.h"

#include "Platform/Bus/Bus.h"
#include "Utilities/Log/LogCaught.h"

// The log is fetched from GetRtrServer() and not from m_server, because the base class is
// constructed before the members.
CLxRtrImpl::CLxRtrImpl() : ILxComponent2Impl(&GetRtrServer().Log(), "LxRtrServerCO"), m_server(GetRtrServer()) {}

// Hands out a counted reference, so the router outlives a Shutdown() on another thread for as long
// as the caller uses it, and m_lock is not held during the call itself.
ComPtr<ILxRtr4Itf> CLxRtrImpl::Router() {
  std::lock_guard guard(m_lock);
  return m_router;
}

// Empty when no router is bound or when the router does not offer the interface. Callers treat
// both cases alike.
ComPtr<ILxComponent3Itf> CLxRtrImpl::RouterComponent() {
  ComPtr<ILxComponent3Itf> component;
  if (ComPtr<ILxRtr4Itf> router = Router()) router->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid());
  return component;
}

// The status is set to sLxNotInitialized first, so an unbound object answers S_OK with that
// status. A bound router's HRESULT is returned unchanged. An exception is logged and becomes S_OK
// with sLxUnknownSWError, so it does not leave the interface method. The check of peStatus here
// serves the callers, which test only their other pointers.
template <class Call>
HRESULT CLxRtrImpl::ThroughRouter(LxStatus* peStatus, Call call) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxNotInitialized;
  try {
    ComPtr<ILxRtr4Itf> router = Router();
    return router ? call(*router) : S_OK;
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrImpl's call through the router");
    *peStatus = sLxUnknownSWError;
    return S_OK;
  }
}

// Unlike ThroughRouter(), this uses the router only as a sign that the object is bound: the work
// gets the server's operations, and the LxStatus it yields through Serve() becomes the caller's
// status. Once peStatus is known to be valid the HRESULT is S_OK, even after an exception.
template <class Work>
HRESULT CLxRtrImpl::ByLevel(LxStatus* peStatus, Work work) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxNotInitialized;
  try {
    if (!Router()) return S_OK;
    *peStatus = m_server.Serve(work);
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrImpl's call by level");
    *peStatus = sLxUnknownSWError;
  }
  return S_OK;
}

// An unknown ID is no failed HRESULT: it gives S_OK with sLxInvalidRouter. It also stores a null
// router, so a second call with a wrong ID unbinds the object, whereas an exception during the
// search leaves the earlier router in place.
HRESULT CLxRtrImpl::Initialize(std::int32_t lRtrID, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  try {
    ComPtr<ILxRtr4Itf> router;
    m_server.Serve([&](CRtrServerOperations& operations) {
      // The router comes back through the capture, since the work can return only a status. A null
      // pointer is what tells that nothing was found.
      router = operations.FindRouterObject(lRtrID);
      return sLxSuccess;
    });
    // Taken only after Serve() has returned, so other calls can still fetch the current router
    // during the search and m_lock is not held while the server works.
    std::lock_guard guard(m_lock);
    m_router = router;
    *peStatus = router ? sLxSuccess : sLxInvalidRouter;
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrImpl::Initialize()");
    *peStatus = sLxUnknownSWError;
  }
  return S_OK;
}

// The router is dropped before the clients are disconnected, so a call that arrives in between
// finds the object unbound. The inner block ends the lock first, which keeps CoDisconnectObject()
// from running under it. A call already under way finishes on its own reference.
HRESULT CLxRtrImpl::Shutdown() {
  try {
    {
      std::lock_guard guard(m_lock);
      m_router = nullptr;
    }
    CoDisconnectObject(static_cast<ILxRtr4Itf*>(this), 0);
    return S_OK;
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrImpl::Shutdown()");
    return E_FAIL;
  }
}

// The outputs are emptied before the router is asked, so an unbound object gives ID 0, an empty
// name and null control points instead of whatever the caller had there.
HRESULT CLxRtrImpl::GetRtrInfo(std::int32_t* plRtrID, std::string* ptbsRtrName, IUnknown** ppoPriCtlPt,
                               LxBoolean* pePriIsActive, IUnknown** ppoSecCtlPt, LxBoolean* peSecIsActive,
                               LxStatus* peStatus) {
  if (!plRtrID || !ptbsRtrName || !ppoPriCtlPt || !pePriIsActive || !ppoSecCtlPt || !peSecIsActive) return E_POINTER;
  *plRtrID = 0;
  ptbsRtrName->clear();
  *ppoPriCtlPt = *ppoSecCtlPt = nullptr;
  *pePriIsActive = *peSecIsActive = lxbFalse;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.GetRtrInfo(plRtrID, ptbsRtrName, ppoPriCtlPt, pePriIsActive, ppoSecCtlPt, peSecIsActive, peStatus);
  });
}

// Nothing is preset here: with no router bound both outputs keep the caller's values, and only the
// status tells that they are no answer.
HRESULT CLxRtrImpl::GetRtrCfgInfo(LxRtrCfgInfo2* poCfgInfo, LxBoolean* peIsPrimary, LxStatus* peStatus) {
  if (!poCfgInfo || !peIsPrimary) return E_POINTER;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) { return r.GetRtrCfgInfo(poCfgInfo, peIsPrimary, peStatus); });
}

// Only the count is preset. Without a router it is 0 while the two vectors stay as they were
// passed in, so the count and the status decide whether they mean anything.
HRESULT CLxRtrImpl::GetAllPhysLvlInfo(std::int32_t* plNumLvls, std::vector<LxPhysLvlInfo3>* ppoLvlInfo,
                                      std::vector<std::string>* pptbsLvlNames, LxStatus* peStatus) {
  if (!plNumLvls || !ppoLvlInfo || !pptbsLvlNames) return E_POINTER;
  *plNumLvls = 0;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.GetAllPhysLvlInfo(plNumLvls, ppoLvlInfo, pptbsLvlNames, peStatus);
  });
}

HRESULT CLxRtrImpl::GetRtrID(std::int32_t* plRtrID, LxStatus* peStatus) {
  if (!plRtrID) return E_POINTER;
  *plRtrID = 0;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) { return r.GetRtrID(plRtrID, peStatus); });
}

HRESULT CLxRtrImpl::GetRtrObjStatus(LxRtrObjStatus* poStatus, LxStatus* peStatus) {
  if (!poStatus) return E_POINTER;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) { return r.GetRtrObjStatus(poStatus, peStatus); });
}

HRESULT CLxRtrImpl::GetRtrStatusEx(LxRtrStatusEx* poStatusEx, LxErrSeverity* peSeverity, std::string* ptbsDescription,
                                   LxBoolean* peIsPrimary, LxRtrObjStatus* poPriStatus, LxRtrObjStatus* poSecStatus,
                                   LxStatus* peStatus) {
  if (!poStatusEx || !peSeverity || !ptbsDescription || !peIsPrimary || !poPriStatus || !poSecStatus) return E_POINTER;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.GetRtrStatusEx(poStatusEx, peSeverity, ptbsDescription, peIsPrimary, poPriStatus, poSecStatus, peStatus);
  });
}

HRESULT CLxRtrImpl::SetRtrActive(LxBoolean eActive, LxStatus* peStatus) {
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) { return r.SetRtrActive(eActive, peStatus); });
}

HRESULT CLxRtrImpl::SetOutputChop(LxTakeMode eTakeMode, std::int32_t lUserID, std::int32_t lLvlNum, std::int32_t lInput1,
                                  std::int32_t lInput2, std::int32_t lOutput, std::int32_t lChopInterval,
                                  LxStatus* peStatus) {
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.SetOutputChop(eTakeMode, lUserID, lLvlNum, lInput1, lInput2, lOutput, lChopInterval, peStatus);
  });
}

HRESULT CLxRtrImpl::GetInputLPRs(std::int32_t lLvlNum, std::int32_t lStartInput, std::int32_t lNumInputs,
                                 std::vector<LxLPRInfo>* poInputLPRs, LxStatus* peStatus) {
  if (!poInputLPRs) return E_POINTER;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.GetInputLPRs(lLvlNum, lStartInput, lNumInputs, poInputLPRs, peStatus);
  });
}

HRESULT CLxRtrImpl::GetOutputXPTsAndLPRs(std::int32_t lLvlNum, std::int32_t lStartOutput, std::int32_t lNumOutputs,
                                         std::vector<LxOutputXPTAndLPR2>* poOutputs, LxStatus* peStatus) {
  if (!poOutputs) return E_POINTER;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) {
    return r.GetOutputXPTsAndLPRs(lLvlNum, lStartOutput, lNumOutputs, poOutputs, peStatus);
  });
}

// Preset to lxbFalse, so an unbound object reports the function as not supported.
HRESULT CLxRtrImpl::SupportsSetOutputChop(LxBoolean* peSupported, LxStatus* peStatus) {
  if (!peSupported) return E_POINTER;
  *peSupported = lxbFalse;
  return ThroughRouter(peStatus, [&](ILxRtr4Itf& r) { return r.SupportsSetOutputChop(peSupported, peStatus); });
}

// Two kinds of result: TakeByLevel() gets peTakeStatus for the single takes, and the status it
// returns goes to peStatus for the call as a whole. With no router bound peTakeStatus is not
// touched.
HRESULT CLxRtrImpl::TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                               std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  if (!peTakeStatus) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.TakeByLevel(lUserID, poTakeData, peTakeStatus); });
}

HRESULT CLxRtrImpl::SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                           std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  if (!peSetLPRStatus) return E_POINTER;
  const HRESULT hr =
      ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.SetLPRByLevel(lUserID, poLPRData, peSetLPRStatus); });
  // Runs once Serve() is done, outside the work by level, and is given the list of single results.
  // It is called whatever ByLevel() returned, which is why hr is kept until afterwards.
  m_server.AnswerLockStateSaves(peSetLPRStatus);
  return hr;
}

HRESULT CLxRtrImpl::GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poLPRInfo,
                               LxStatus* peStatus) {
  if (!poLPRInfo) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.GetPhysLPRInfo(poRequests, poLPRInfo); });
}

HRESULT CLxRtrImpl::GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs, std::vector<LxOutputXPT>* poXPTInfo,
                                     LxStatus* peStatus) {
  if (!poXPTInfo) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTForOutputs(poOutputs, poXPTInfo); });
}

HRESULT CLxRtrImpl::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                                 std::vector<LxOutputXPTExtendedInfo2>* poInfo, LxStatus* peStatus) {
  if (!poInfo) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTExtendedInfoForOutputs(poOutputs, poInfo); });
}

// The list is emptied first, so without a router the caller sees no outputs. The lock state has no
// such preset and counts only with a status that says so.
HRESULT CLxRtrImpl::GetXPTsAndLPRForInput(const LxRtrPort2& oInput, std::vector<std::int32_t>* plOutputs, LxLPR* poLPR,
                                          LxStatus* peStatus) {
  if (!plOutputs || !poLPR) return E_POINTER;
  plOutputs->clear();
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.GetXPTsAndLPRForInput(oInput, plOutputs, poLPR); });
}

HRESULT CLxRtrImpl::SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData,
                                           std::vector<LxStatus>* peInputStatus, LxStatus* peStatus) {
  if (!peInputStatus) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.SetLogicalSrcForInputs(poData, peInputStatus); });
}

HRESULT CLxRtrImpl::GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& poInputs,
                                           std::vector<LxGetLogicalSrcData3>* poInfo, LxStatus* peStatus) {
  if (!poInfo) return E_POINTER;
  return ByLevel(peStatus, [&](CRtrServerOperations& ops) { return ops.GetLogicalSrcForInputs(poInputs, poInfo); });
}

// Needs the component interface, which ThroughRouter() does not hand out, so it checks peStatus
// and presets the results itself. The components listed are those the router names.
HRESULT CLxRtrImpl::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                     LxStatus* peStatus) {
  if (!plCount || !ppoComponents || !peStatus) return E_POINTER;
  *plCount = 0;
  ppoComponents->clear();
  *peStatus = sLxNotInitialized;
  ComPtr<ILxComponent3Itf> router = RouterComponent();
  return router ? router->GetComponentPtrs(plCount, ppoComponents, peStatus) : S_OK;
}

HRESULT CLxRtrImpl::GoStandby(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxNotInitialized;
  ComPtr<ILxComponent3Itf> router = RouterComponent();
  return router ? router->GoStandby(peStatus) : S_OK;
}

// Reports the router's health and roles as this object's own. When the router cannot be asked, the
// health becomes chsLxUninitialized and the two roles keep the caller's values. The application ID
// is 0 in either case.
LxStatus CLxRtrImpl::GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                                       LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *plAppID = 0;
  ComPtr<ILxComponent3Itf> router = RouterComponent();
  LxComponentData data{};
  LxStatus status = sLxNotInitialized;
  if (!router || FAILED(router->GetComponentData(&data, &status))) {
    *peHealthState = chsLxUninitialized;
    return sLxNotInitialized;
  }
  *peHealthState = data.eHealthState;
  *peConfiguredRole = data.eConfiguredRole;
  *peRunTimeRole = data.eRunTimeRole;
  return status;
}

// Severity and description are written by the router directly into the caller's variables. The
// host name and the two times are there only because GetComponentDataEx() asks for them, and they
// are dropped.
LxStatus CLxRtrImpl::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                   std::string* pDescription) {
  ComPtr<ILxComponent3Itf> router = RouterComponent();
  std::string host;
  LxComponentData data{};
  LxSystemTime transition{}, start{};
  LxStatus status = sLxNotInitialized;
  if (!router ||
      FAILED(router->GetComponentDataEx(&host, &data, &transition, &start, peSeverity, pDescription, &status))) {
    *peHealthState = chsLxUninitialized;
    // Derives severity and text from the uninitialized state, so the caller gets a matching set
    // even if the failed call had already written to one of them.
    HealthStateToSeverity(chsLxUninitialized, peSeverity, pDescription);
    return sLxNotInitialized;
  }
  *peHealthState = data.eHealthState;
  return status;
}

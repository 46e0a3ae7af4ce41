/*
 * Answers calls about health, role and components, and takes process changes from the host agent,
 * by passing them to the one master set through SetServedMaster. Calls that use the master hold
 * g_masterLock shared meanwhile, so they run side by side, while SetServedMaster takes it
 * exclusively. RunMaster sets the pointer before its start-up thread begins and clears it before
 * the master is destroyed.
 */
#include "MasterImpl.h"

#include <mutex>
#include <shared_mutex>

#include "Master.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::master {

namespace {

std::shared_mutex g_masterLock;
CLxMaster* g_master = nullptr;

}  // namespace

// Returns only once the calls holding the lock shared have finished, so after a null is set none
// still uses the old master. A call holding the lock must not come here: it would wait for itself.
void SetServedMaster(CLxMaster* master) {
  std::unique_lock guard(g_masterLock);
  g_master = master;
}

CLxMasterImpl::CLxMasterImpl() : ILxComponent2Impl(nullptr, CLxMaster::kName) {
  std::shared_lock guard(g_masterLock);
  if (g_master) m_pLogFileManager = &g_master->Log();
}

HRESULT CLxMasterImpl::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                        LxStatus* peStatus) {
  if (plCount == nullptr || ppoComponents == nullptr || peStatus == nullptr) return E_POINTER;
  *plCount = 0;
  ppoComponents->clear();
  std::shared_lock guard(g_masterLock);
  // Shutdown moves the stage on to kStageShuttingDown, so the list is refused during the stop as
  // well as before the start-up is complete. Callers must look at *peStatus, since the HRESULT is
  // S_OK either way.
  if (g_master == nullptr || g_master->Stage() != kStageComplete) {
    *peStatus = sLxNotInitialized;
    return S_OK;
  }
  *ppoComponents = g_master->ComponentPointers();
  *plCount = static_cast<std::int32_t>(ppoComponents->size());
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CLxMasterImpl::GoStandby(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  std::shared_lock guard(g_masterLock);
  if (g_master) g_master->GoActiveOrStandby(false);
  *peStatus = sLxSuccess;
  return S_OK;
}

LxStatus CLxMasterImpl::GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                                          LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  std::shared_lock guard(g_masterLock);
  *peHealthState = g_master ? g_master->Health() : chsLxUninitialized;
  *peConfiguredRole = crcLxSecondary;
  *peRunTimeRole = g_master && g_master->IsMasterActive() ? rtrLxActive : rtrLxStandby;
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxMasterImpl::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                      std::string* pDescription) {
  std::shared_lock guard(g_masterLock);
  *peHealthState = g_master ? g_master->Health() : chsLxUninitialized;
  // Described from the value just stored, not from a second Health() read, so state and text agree
  // even if the health changes meanwhile.
  CLxMaster::GetHealthDescription(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

LxStatus CLxMasterImpl::GetRoleTransitionTime(LxSystemTime* poTime) {
  std::shared_lock guard(g_masterLock);
  if (g_master == nullptr) return ComponentImplBase::GetRoleTransitionTime(poTime);
  *poTime = g_master->RoleTransitionTime();
  return sLxSuccess;
}

HRESULT CLxSinkImpl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_NOINTERFACE;
  *ppv = nullptr;
  if (riid != IUnknown::kIid && riid != ILxProcessNotifySinkItf::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxProcessNotifySinkItf*>(this);
  return S_OK;
}

HRESULT CLxSinkImpl::NotifyProcessStateChange(std::int32_t, const std::vector<LxProcessData>& poProcessData) {
  std::shared_lock guard(g_masterLock);
  if (g_master == nullptr) return S_OK;
  for (const LxProcessData& data : poProcessData) {
    // Caught per entry: if the second of three throws, it is logged and the third is still
    // delivered.
    try {
      g_master->OnProcessStateChange(data);
    } catch (...) {
      lx::LogCaught(g_master->Log(), "CLxSinkImpl::NotifyProcessStateChange()");
    }
  }
  return S_OK;
}

}  // namespace lx::master

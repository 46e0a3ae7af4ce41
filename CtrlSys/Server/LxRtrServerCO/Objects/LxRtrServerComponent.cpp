// The start and stop of the router server by the system master, and its component data.
#include <thread>

#include "Platform/Bus/Bus.h"
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"
#include "Utilities/Component/LxProcessImpl.h"
#include "Utilities/Log/LogCaught.h"

namespace {

std::mutex gShutdownLock;
std::thread gShutdownThread;
bool gProgramEnding = false;  // under gShutdownLock: no Shutdown starts a thread any more

// The tear-down of a shut-down and of the program's end, whichever comes first: the routers
// stopped, the registry shut, the log closed after the last line.
void TearDownServer(CRtrServer& server) {
  try {
    std::lock_guard lock(RtrServerLock());
    if (server.Cleanup()) server.Log().CloseLogFile(false);
  } catch (...) {
    // Straight to the end of the process.
  }
}

}  // namespace

HRESULT CLxRtrServerImpl::Initialize(IUnknown* poLxData, std::int32_t, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  try {
    if (m_server.BeginInitialization()) {
      if (m_server.HasAttemptsLeft() && !m_server.IsInitialized()) InitLog(poLxData, "RtrSvr", "RtrServer.log");
      std::lock_guard guard(RtrServerLock());
      m_server.Initialize(poLxData);
      if (m_server.IsInitialized() && m_server.TakeProcessRegistration()) {
        try {
          CLxProcessImpl::StaticRegisterComponent(static_cast<ILxComponent3Itf*>(this));
        } catch (...) {
          m_server.ReturnProcessRegistration();  // no process object yet: a later call tries again
        }
      }
    }
    if (m_server.IsInitialized()) {
      *peStatus = sLxSuccess;
    } else {
      m_server.EndFailedInitialization();  // a later call tries again
      *peStatus = sLxFailed;
    }
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl::Initialize()");
    m_server.EndFailedInitialization();
    *peStatus = sLxUnknownSWError;
  }
  return S_OK;
}

HRESULT CLxRtrServerImpl::Shutdown() {
  std::lock_guard guard(gShutdownLock);
  if (gShutdownThread.joinable() || gProgramEnding) return S_OK;  // already under way
  try {
    gShutdownThread = std::thread([this, self = ComPtr<CLxRtrServerImpl>(this)] {
      TearDownServer(m_server);
      lx::bus::PostQuit();
    });
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl::Shutdown() starting the shut-down");
    return E_FAIL;
  }
  return S_OK;
}

void CLxRtrServerImpl::TearDownAtProgramEnd() {
  std::thread shutdown;
  {
    std::lock_guard guard(gShutdownLock);
    gProgramEnding = true;
    shutdown.swap(gShutdownThread);
  }
  // Joined without the lock: a Shutdown arriving meanwhile returns at once instead of holding
  // up the bus's calls the tear-down may still need.
  if (shutdown.joinable()) shutdown.join();
  TearDownServer(GetRtrServer());
}

HRESULT CLxRtrServerImpl::ShutdownPendingNotify() {
  try {
    std::lock_guard guard(RtrServerLock());
    m_server.ShutdownPending();
  } catch (...) {
    lx::LogCaught(m_server.Log(), "CLxRtrServerImpl::ShutdownPendingNotify()");
  }
  return S_OK;
}

HRESULT CLxRtrServerImpl::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                           LxStatus* peStatus) {
  if (plCount == nullptr || ppoComponents == nullptr) return E_POINTER;
  *plCount = 0;
  ppoComponents->clear();
  return Serve(peStatus, [&](CRtrServerOperations& ops) {
    *ppoComponents = ops.GetComponents();
    *plCount = static_cast<std::int32_t>(ppoComponents->size());
    return sLxSuccess;
  });
}

LxStatus CLxRtrServerImpl::GetComponentState(LxComponentHealthState* peHealthState,
                                             LxComponentRoleInConfig* peConfiguredRole,
                                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  std::shared_lock guard(RtrServerLock());
  *peHealthState = m_server.GetHealth();
  if (m_server.IsInitialized()) {
    *peConfiguredRole = crcLxNotApplicable;
    *peRunTimeRole = rtrLxNotApplicable;
  }
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxRtrServerImpl::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                         std::string* pDescription) {
  std::shared_lock guard(RtrServerLock());
  *peHealthState = m_server.GetHealth();
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

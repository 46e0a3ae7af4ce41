// The kinds of representation: applications of the App table, the implicit components of every
// controller, and the master's own.
#include "ComponentRep.h"
#include "ComponentTypes.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Component/LxProcessImpl.h"

namespace lx::master {

namespace {

constexpr int kAttachTries = 3;
constexpr std::chrono::milliseconds kAttachRetryWait{100};

}  // namespace

// Read through the shared pointer at each call, so a permission given later takes effect without
// telling the representation.
bool CComponentRepApp::IsOkToRunType() const { return m_context.permissions->applications; }

// Each of the three tries that gets no component is followed by a wait of 100 ms, so up to 300 ms
// pass before it falls back to a start. That start still goes through IsOkToStart and may be
// refused, which gives E_FAIL.
HRESULT CComponentRepApp::AttachToRunningProcess(std::int32_t processId) {
  for (int attempt = 0; attempt < kAttachTries; ++attempt) {
    ComPtr<ILxComponent3Itf> component;
    if (!m_context.agent->GetComponentOfApp(m_appId, processId, &component)) {
      // Once the permission is withdrawn there is no point in waiting for the application.
      if (!m_context.permissions->applications) break;
      Log(llmLxVerboseDebug, "retry to attach");
      WaitOnWakeUp(kAttachRetryWait);
      continue;
    }
    Log(llmLxVerboseDebug, "connected to running");
    ComPtr<ILxMajorComponentItf> major;
    const HRESULT hr = component.As(major);
    if (SUCCEEDED(hr)) {
      SetAttached(std::move(component), std::move(major), processId);
      return hr;
    }
    Log(llmLxWarnings, "Attach: no MajorComponentItf!!!");
  }
  Log(llmLxVerboseDebug, "not running in process");
  DropPointers();
  bool bePatient = false, alreadyStarting = false;
  return TryToStartComponent(&bePatient, &alreadyStarting) ? S_OK : E_FAIL;
}

bool CComponentRepImplicit::IsOkToRunType() const {
  switch (m_type) {
    case kRouterServerType: return m_context.permissions->routerServers;
    case kDatabaseServerType: return m_context.permissions->databaseServer;
    case kDistributorType: return m_context.permissions->distributors;
    case kMasterType: return true;
    case kPanelServerType: return m_context.permissions->panelServers;
    // A type not listed here is not started by this class.
    default: return false;
  }
}

// Takes the component the agent knows of, or else creates the object itself. Neither way
// initialises it; the next CheckLiveComponent does that if the component reports itself
// uninitialised.
HRESULT CComponentRepImplicit::AttachToRunningProcess(std::int32_t processId) {
  if (ComponentItf()) {
    Log(llmLxWarnings, "Nonnull m_pMajorComponentItf at Start?");
    Log(llmLxWarnings, "Nonnull m_pLxComponent2Itf at Start?");
    DropPointers();
  }
  ComPtr<ILxComponent3Itf> component;
  std::int32_t listed = processId;
  if (m_context.agent->GetComponentOfType(m_type, &component, &listed)) {
    ComPtr<ILxMajorComponentItf> major;
    if (m_type != kMasterType) {
      const HRESULT hr = component.As(major);
      if (FAILED(hr)) {
        LogHresult(llmLxWarnings, hr, "QI for MajorComponent");
        return hr;
      }
    }
    SetAttached(std::move(component), std::move(major), listed);  // the process the component is of
    return S_OK;
  }
  // For the master this is expected, since its object is registered only in AfterCreatedOnAttach,
  // further down.
  if (m_type != kMasterType) Log(llmLxWarnings, "CLxComponentFactory::GetComponent() failed.");
  std::string why;
  if (!CoCreate(&why)) {
    Log(llmLxWarnings, why);
    Log(llmLxWarnings, "Couldn't CoCreate Component.");
    return E_FAIL;
  }
  // Must come before the lock is taken: the master's override calls ComponentItf and Log, which
  // both lock m_lock.
  AfterCreatedOnAttach();
  std::lock_guard guard(m_lock);
  // CoCreate stores only the pointers, so process ID and history are set here, by the same
  // one-time rule as in SetAttached.
  m_processId = processId;
  m_history = m_attachCountsAsStarted ? kHistoryStarted : kHistoryAttached;
  m_attachCountsAsStarted = false;
  return S_OK;
}

void CComponentRepImplicit::TakeCopyStartedForAClient() {
  const ComponentTypeInfo* info = FindComponentType(m_type);
  // Created now, the class reaches only a copy that runs: the bus starts none while the stop
  // holds the program's activation. Without the hold a creation would start one.
  if (info == nullptr || *info->program == '\0' || !lx::bus::IsActivationHeld(info->program)) return;
  // A component that is held and still reachable needs no replacement. One whose remote object is
  // gone is dropped and looked for anew.
  if (const ComPtr<ILxComponent3Itf> held = ComponentItf(); held && !lx::bus::IsRemoteObjectGone(held.Get())) return;
  DropPointers();
  std::string why;
  if (!CoCreate(&why)) return;  // no copy runs
  const ComPtr<ILxComponent3Itf> component = ComponentItf();
  LxComponentData data{};
  LxStatus status = sLxFailed;
  const bool answered = component && SUCCEEDED(component->GetComponentData(&data, &status)) && status == sLxSuccess;
  {
    std::lock_guard guard(m_lock);
    // Without an answer the ID stays 0, but the pointers are kept, and they are all that
    // CommenceShutdown needs.
    m_processId = answered ? data.lProcessID : 0;
    m_history = kHistoryAttached;
  }
  Log(llmLxSystemEvents, "Took the copy that the bus started for a client's call, to shut it down with the others");
}

CComponentRepLxMaster::CComponentRepLxMaster(const ComponentRepContext& context)
    : CComponentRepImplicit(context, kMasterType, true) {}

// The pointer registered is kept as a member so that the very same one can be taken out again
// here.
CComponentRepLxMaster::~CComponentRepLxMaster() {
  if (!m_registered) return;
  CLxProcessImpl process;
  process.UnregisterComponent(m_registered.Get());
}

void CComponentRepLxMaster::AfterCreatedOnAttach() {
  // Registers once only: a later attach that creates the object again leaves the first
  // registration in place.
  if (m_registered) return;
  m_registered = ComponentItf();
  if (!m_registered) return;
  Log(llmLxDebug, "Registering myself as component");
  try {
    CLxProcessImpl::StaticRegisterComponent(m_registered.Get());
  } catch (const std::logic_error&) {
    m_registered = nullptr;  // this process has no process object (yet): the next attach tries again
  }
}

}  // namespace lx::master

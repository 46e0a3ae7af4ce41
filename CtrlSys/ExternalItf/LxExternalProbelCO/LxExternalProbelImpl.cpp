#include "LxExternalProbelImpl.h"

#include <sys/resource.h>

#include <set>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Bus/Bus.h"
#include "ProbelProtocol.h"
#include "Utilities/Component/LxProcessImpl.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

constexpr const char* kComponentName = "LxExternalProbelCO";
constexpr int kHighPriorityNice = -10;

// The applications this process serves, and how many of its objects are not torn down.
struct ProcessState {
  std::mutex lock;
  std::set<std::int32_t> initialised;
  int liveObjects = 0;
};
ProcessState& Process() {
  static ProcessState state;
  return state;
}

}  // namespace

CLxExternalProbelImpl::CLxExternalProbelImpl()
    : ILxComponent2Impl(&m_logFile, kComponentName), CArdoRouterInterface(&m_logFile) {
  SetNotifySink(this);
  std::lock_guard lock(Process().lock);
  ++Process().liveObjects;
}

CLxExternalProbelImpl::~CLxExternalProbelImpl() {
  if (m_shutdownThread.joinable()) {
    if (m_shutdownThread.get_id() == std::this_thread::get_id()) {
      m_shutdownThread.detach();
    } else {
      m_shutdownThread.join();
    }
  }
  TearDown();
}

HRESULT CLxExternalProbelImpl::Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "Initialize", [&] {
    if (peStatus == nullptr) return E_POINTER;
    *peStatus = sLxSuccess;
    std::lock_guard life(m_lifeLock);
    if (m_tornDown) {
      *peStatus = sLxFailed;
      return S_OK;
    }
    {
      std::lock_guard lock(Process().lock);
      if (Process().initialised.count(lAppID) != 0) {
        m_health = chsLxOK;
        m_appId = lAppID;
        return S_OK;
      }
    }
    if (m_health != chsLxUninitialized) return S_OK;
    InitLog(nullptr, "AppID" + std::to_string(lAppID), "ExternalInterface_" + std::to_string(lAppID) + ".log");
    m_logFile.Log(llmLxSystemEvents, "*********** Starting log file. ***********");
    m_logFile.Log(llmLxSystemEvents, "Beginning initialization of External interface App ID " + std::to_string(lAppID) + ".");
    HRESULT hr = S_OK;
    *peStatus = InitializeApplication(poLxData, lAppID, &hr);
    if (*peStatus != sLxSuccess && m_engine) {
      // An interface that is not initialised serves no one, not even its line.
      m_engine->Stop();
      m_engine.reset();
    }
    return hr;
  });
}

LxStatus CLxExternalProbelImpl::InitializeApplication(IUnknown* poLxData, std::int32_t appId, HRESULT* hr) {
  const std::string id = std::to_string(appId);
  // The local database object is compiled in, as in the distributor.
  ComPtr<ILxLocalDB6Itf> localDb = MakeComObject<CLxLocalDB>();
  ComPtr<ILxData> data;
  if (poLxData == nullptr || FAILED(*hr = poLxData->QueryInterface(ILxData::kIid, data.PutVoid())) ||
      FAILED(*hr = localDb->InitializeDB())) {
    if (SUCCEEDED(*hr)) *hr = E_POINTER;
    LogError("Unable to initialize the local database object for %d.", appId);
    return sLxUnknownSWError;
  }
  data = nullptr;
  SetLocalDB(localDb);
  std::int32_t controlPoint = 0;
  if (!ReadAppRow(poLxData, appId, &controlPoint)) {
    LogError("Unable to GetAppTableRecord for %d.", appId);
    return sLxFailed;
  }
  if (m_engine) m_engine->Stop();
  m_engine.reset();
  if (m_appType == kProbelAppType) m_engine = std::make_unique<CProbelProtocol>(&m_logFile);
  if (!ReadControlPointRow(poLxData, controlPoint)) {
    LogError("Unable to GetControlPointTableRecord for %d.", appId);
    return sLxFailed;
  }
  // A failure from here on is answered as one: the master then restarts the application after
  // a pause instead of taking a dead interface for a running one.
  if (!m_engine) {
    LogError("Unable to determine protocol type for %d.", appId);
    return sLxFailed;
  }
  if (!m_engine->Initialize(m_setupText)) {
    LogError("Unable to Initialize %d", appId);
    return sLxFailed;
  }
  if (!LoadPhysLevelTables()) {
    LogError("Unable to retrieve PhysLevelIDs and/or GetPhysLevelDimensions for App ID %d.", appId);
    return sLxFailed;
  }
  if (!ConnectToControl()) {
    LogError("Failed to ConnectToControl in CArdoRouterInterface::Initialize");
    return sLxFailed;
  }
  SetProtocol(m_engine.get());
  m_engine->SetRouterInterface(this);
  m_health = chsLxOK;
  m_appId = appId;
  {
    std::lock_guard lock(Process().lock);
    Process().initialised.insert(appId);
  }
  try {
    CLxProcessImpl::StaticRegisterComponent(static_cast<ILxComponent3Itf*>(this));
  } catch (const std::logic_error&) {
    // Outside a server process (tests) there is no process object to list the component.
  }
  m_logFile.Log(llmLxSystemEvents, "Finished initialization of App ID " + id + ".");
  return sLxSuccess;
}

bool CLxExternalProbelImpl::ReadAppRow(IUnknown* poLxData, std::int32_t appId, std::int32_t* controlPoint) {
  LxDataset rows;
  const LxStatus status = CLxDbUtils::ReadDataset(
      poLxData,
      "Select App_ControlPoint, App_Type, App_Params, App_RunPriority, App_LocalLogMode from app where app_id = " +
          std::to_string(appId),
      &rows, &m_logFile);
  if (status != sLxSuccess) return false;
  if (rows.empty() || rows[0].size() != 5) return true;
  const auto& row = rows[0];
  *controlPoint = row[0].m_lValue;
  m_appType = row[1].m_lValue;
  std::string params = row[2].m_strValue;
  if (row[3].m_lValue == 1) setpriority(PRIO_PROCESS, 0, kHighPriorityNice);
  if (row[4].m_lValue > llmLxNone) m_logFile.SetLogMode(static_cast<LxLocalLogMode>(row[4].m_lValue));
  SetConfiguration(params, "");
  return true;
}

bool CLxExternalProbelImpl::ReadControlPointRow(IUnknown* poLxData, std::int32_t controlPoint) {
  LxDataset rows;
  const LxStatus status = CLxDbUtils::ReadDataset(
      poLxData,
      "Select ControlPoint_SetupParams, ControlPoint_Description from ControlPoint where ControlPoint_ID = " +
          std::to_string(controlPoint),
      &rows, &m_logFile);
  if (status != sLxSuccess) return false;
  if (!rows.empty() && rows[0].size() == 2 && !rows[0][0].m_strValue.empty()) {
    m_setupText = rows[0][0].m_strValue;
    SetConfiguration("", m_setupText);
  }
  return true;
}

HRESULT CLxExternalProbelImpl::Shutdown() {
  try {
    std::lock_guard life(m_lifeLock);
    if (!m_shutdownThread.joinable()) {
      // The object stays alive for the thread: the references clients hold are not waited for.
      ComPtr<CLxExternalProbelImpl> self(this);
      m_shutdownThread = std::thread([self] { self->TearDown(); });
    }
  } catch (...) {
    // Shutdown never fails.
  }
  return S_OK;
}

void CLxExternalProbelImpl::TearDown() {
  std::unique_ptr<CProbelProtocol> engine;
  bool last = false;
  {
    std::lock_guard life(m_lifeLock);
    if (m_tornDown) return;
    m_tornDown = true;
    m_logFile.Log(llmLxVerboseDebug, "Entering ~CArdoRouterInterface().");
    engine = std::move(m_engine);
    std::lock_guard lock(Process().lock);
    if (m_counted) last = --Process().liveObjects == 0;
    m_counted = false;
  }
  try {
    SetProtocol(nullptr);
    if (engine) {
      m_logFile.Log(llmLxDebug, "Stopping protocol object.");
      CancelPortNotify();
      engine->Stop();
      engine.reset();
    }
    ReleaseBindings();
    m_logFile.Log(llmLxDebug, "Finished cleanup.");
  } catch (...) {
    m_logFile.Log(llmLxErrors, "Caught unknown exception during cleanup.");
  }
  m_health = chsLxUninitialized;
  if (last && m_appId != 0) {
    m_logFile.Log(llmLxDebug, "Posting quit message to main thread.");
    lx::bus::PostQuit();
  }
}

HRESULT CLxExternalProbelImpl::GetControlPointParameters(std::string* pbsParameters) {
  if (pbsParameters == nullptr) return E_POINTER;
  *pbsParameters = m_setupText;
  return S_OK;
}

HRESULT CLxExternalProbelImpl::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  OnRtrPortNotifyEvent(poNotifyData);
  return S_OK;
}

HRESULT CLxExternalProbelImpl::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  OnRtrPortNotifyDisconnect();
  return S_OK;
}

HRESULT CLxExternalProbelImpl::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                                LxStatus* peStatus) {
  if (plCount) *plCount = 0;
  if (ppoComponents) ppoComponents->clear();
  if (peStatus) *peStatus = sLxSuccess;
  return E_NOTIMPL;
}

HRESULT CLxExternalProbelImpl::GetPeerComponent(ILxComponent3Itf** ppoPeer, LxStatus* peStatus) {
  if (ppoPeer == nullptr || peStatus == nullptr) return E_POINTER;
  *ppoPeer = nullptr;
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CLxExternalProbelImpl::GoStandby(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxSuccess;
  return S_OK;
}

LxStatus CLxExternalProbelImpl::GetComponentState(LxComponentHealthState* peHealthState,
                                                  LxComponentRoleInConfig* peConfiguredRole,
                                                  LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = m_health;
  *peConfiguredRole = crcLxPrimary;
  *peRunTimeRole = rtrLxActive;
  *plAppID = m_appId;
  return sLxSuccess;
}

LxStatus CLxExternalProbelImpl::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                              std::string* pDescription) {
  *peHealthState = m_health;
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

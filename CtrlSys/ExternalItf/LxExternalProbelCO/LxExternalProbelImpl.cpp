/*
 * Brings up one Probel application per object, and lets each application ID be started only once
 * in the process. Initialize holds the object's life lock throughout, turns away a torn-down
 * object and answers at once for an ID already recorded; otherwise it opens the log and runs
 * InitializeApplication. That starts the engine, loads the level tables and connects to control
 * before it joins engine and router interface and records the ID. A failed step comes back as a
 * status, on which Initialize stops the engine.
 */
#include "LxExternalProbelImpl.h"

#include <set>

#include "Interfaces/LXDBLib.h"
#include "ProbelProtocol.h"
#include "ProbelServing.h"
#include "Utilities/Component/MethodTrace.h"

namespace {

constexpr const char* kComponentName = "LxExternalProbelCO";

// The applications this process serves.
struct ProcessState {
  std::mutex lock;
  std::set<std::int32_t> initialised;
};
ProcessState& Process() {
  static ProcessState state;
  return state;
}

}  // namespace

CLxExternalProbelImpl::CLxExternalProbelImpl() : CLxExternalComponent(kComponentName) {}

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
      // This scope must end before InitializeApplication runs: that takes the same non-recursive
      // mutex to record the ID and would deadlock.
      std::lock_guard lock(Process().lock);
      // If one object has initialised application 7, a second one given 7 reports success and good
      // health without creating an engine.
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
    // An interface that is not initialised serves no one, not even its line.
    if (*peStatus != sLxSuccess) StopEngine();
    return hr;
  });
}

LxStatus CLxExternalProbelImpl::InitializeApplication(IUnknown* poLxData, std::int32_t appId, HRESULT* hr) {
  const std::string id = std::to_string(appId);
  ComPtr<ILxData> data;
  // A null poLxData skips the query and leaves hr at S_OK, so it becomes E_POINTER below; a failed
  // call keeps its own code.
  if (poLxData == nullptr || FAILED(*hr = poLxData->QueryInterface(ILxData::kIid, data.PutVoid())) ||
      FAILED(*hr = UseLocalDB())) {
    if (SUCCEEDED(*hr)) *hr = E_POINTER;
    LogError("Unable to initialize the local database object for %d.", appId);
    return sLxUnknownSWError;
  }
  data = nullptr;
  AppRow app;
  if (!ReadAppRow(poLxData, appId, &app)) {
    LogError("Unable to GetAppTableRecord for %d.", appId);
    return sLxFailed;
  }
  StopEngine();
  // Another type creates no engine here, but that is reported only after the control point row has
  // been read.
  if (app.type == kProbelAppType) m_engine = std::make_unique<CProbelProtocol>(&m_logFile, nullptr, &ProcessServingEngines(), appId);
  if (!ReadControlPointRow(poLxData, app.controlPoint)) {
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
  {
    // Reached only when every step succeeded, so a failed attempt leaves the ID free for another
    // object.
    std::lock_guard lock(Process().lock);
    Process().initialised.insert(appId);
  }
  MarkInitialised(appId);
  m_logFile.Log(llmLxSystemEvents, "Finished initialization of App ID " + id + ".");
  return sLxSuccess;
}


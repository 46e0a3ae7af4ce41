#include "ExternalComponent.h"

#include <sys/resource.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Bus/Bus.h"
#include "Utilities/Component/LxProcessImpl.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

namespace {

constexpr int kHighPriorityNice = -10;

// How many component objects of this process are not torn down.
std::atomic<int>& LiveObjects() {
  static std::atomic<int> count{0};
  return count;
}

// The tear-downs that shut-downs started. Each holds its object, whose last reference it may
// let go of, so no object can wait for its own; the program's end waits for them all.
class CTearDowns {
 public:
  ~CTearDowns() { JoinAll(); }  // a program that never waited for them (a test) still ends cleanly

  void Start(std::function<void()> work) {
    std::lock_guard guard(m_lock);
    m_threads.emplace_back(std::move(work));
  }
  void JoinAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard guard(m_lock);
      threads.swap(m_threads);
    }
    for (std::thread& t : threads) t.join();
  }

 private:
  std::mutex m_lock;
  std::vector<std::thread> m_threads;
};

CTearDowns& TearDowns() {
  static CTearDowns tearDowns;
  return tearDowns;
}

}  // namespace

CLxExternalComponent::CLxExternalComponent(const char* componentName)
    : ILxComponent2Impl(&m_logFile, componentName), CArdoRouterInterface(&m_logFile) {
  SetNotifySink(this);
  ++LiveObjects();
}

CLxExternalComponent::~CLxExternalComponent() { TearDown(); }

void CLxExternalComponent::JoinTearDowns() { TearDowns().JoinAll(); }

bool CLxExternalComponent::ReadAppRow(IUnknown* poLxData, std::int32_t appId, AppRow* app) {
  LxDataset rows;
  const LxStatus status = CLxDbUtils::ReadDataset(
      poLxData,
      "Select App_ControlPoint, App_Type, App_Params, App_RunPriority, App_LocalLogMode from app where app_id = " +
          std::to_string(appId),
      &rows, &m_logFile);
  if (status != sLxSuccess) return false;
  if (rows.empty() || rows[0].size() != 5) return true;
  const auto& row = rows[0];
  app->found = true;
  app->controlPoint = row[0].m_lValue;
  app->type = row[1].m_lValue;
  app->params = row[2].m_strValue;
  if (row[3].m_lValue == 1) setpriority(PRIO_PROCESS, 0, kHighPriorityNice);
  if (row[4].m_lValue > llmLxNone) m_logFile.SetLogMode(static_cast<LxLocalLogMode>(row[4].m_lValue));
  SetConfiguration(app->params, "");
  return true;
}

bool CLxExternalComponent::ReadControlPointRow(IUnknown* poLxData, std::int32_t controlPoint) {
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

HRESULT CLxExternalComponent::UseLocalDB() {
  // The local database object is compiled in, as in the distributor.
  ComPtr<ILxLocalDB6Itf> localDb = MakeComObject<CLxLocalDB>();
  const HRESULT hr = localDb->InitializeDB();
  if (SUCCEEDED(hr)) SetLocalDB(localDb);
  return hr;
}

void CLxExternalComponent::MarkInitialised(std::int32_t appId) {
  m_appId = appId;
  m_health = chsLxOK;
  try {
    CLxProcessImpl::StaticRegisterComponent(static_cast<ILxComponent3Itf*>(this));
  } catch (const std::logic_error&) {
    // Outside a server process (tests) there is no process object to list the component.
  }
}

void CLxExternalComponent::StopEngine() {
  SetProtocol(nullptr);
  if (!m_engine) return;
  m_logFile.Log(llmLxDebug, "Stopping protocol object.");
  CancelPortNotify();
  m_engine->Stop();
  m_engine.reset();
}

HRESULT CLxExternalComponent::Shutdown() {
  try {
    std::lock_guard life(m_lifeLock);
    if (!m_tearDownStarted) {
      // The object stays alive for the thread: the references clients hold are not waited for.
      ComPtr<CLxExternalComponent> self(this);
      TearDowns().Start([self] { self->TearDown(); });
      m_tearDownStarted = true;
    }
  } catch (...) {
    // Shutdown never fails.
    m_logFile.Log(llmLxErrors, lx::CaughtExceptionLine("CLxExternalComponent::Shutdown() starting the teardown"));
  }
  return S_OK;
}

void CLxExternalComponent::TearDown() {
  {
    std::lock_guard life(m_lifeLock);
    if (m_tornDown) return;
    m_tornDown = true;
    m_logFile.Log(llmLxVerboseDebug, "Entering ~CArdoRouterInterface().");
    try {
      StopEngine();
      ReleaseBindings();
      m_logFile.Log(llmLxDebug, "Finished cleanup.");
    } catch (...) {
      m_logFile.Log(llmLxErrors, lx::CaughtExceptionLine("CLxExternalComponent::TearDown() during cleanup"));
    }
    m_health = chsLxUninitialized;
  }
  if (--LiveObjects() == 0 && m_appId != 0) {
    m_logFile.Log(llmLxDebug, "Posting quit message to main thread.");
    lx::bus::PostQuit();
  }
}

HRESULT CLxExternalComponent::GetControlPointParameters(std::string* pbsParameters) {
  if (pbsParameters == nullptr) return E_POINTER;
  *pbsParameters = m_setupText;
  return S_OK;
}

HRESULT CLxExternalComponent::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData,
                                                 LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  OnRtrPortNotifyEvent(poNotifyData);
  return S_OK;
}

HRESULT CLxExternalComponent::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  OnRtrPortNotifyDisconnect();
  return S_OK;
}

LxComponentHealthState CLxExternalComponent::Health() const {
  // A running engine whose changes the distributor would not register serves with stale tallies.
  const LxComponentHealthState health = m_health;
  return health == chsLxOK && RegistrationsLost() ? chsLxMarginal : health;
}

LxStatus CLxExternalComponent::GetComponentState(LxComponentHealthState* peHealthState,
                                                 LxComponentRoleInConfig* peConfiguredRole,
                                                 LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = Health();
  // An external interface serves whoever connects: it has no place in a redundant pair.
  *peConfiguredRole = crcLxNotApplicable;
  *peRunTimeRole = rtrLxNotApplicable;
  *plAppID = m_appId;
  return sLxSuccess;
}

LxStatus CLxExternalComponent::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                             std::string* pDescription) {
  *peHealthState = Health();
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

/*
 * Puts the COM-style interface of the panel server in front of one process-wide
 * PanelServerProcess, which owns the log, the controller link, the server and its port. Calls on
 * any CLxPanelServer object are passed to that shared server, many of them inside a TracedEntry
 * that gets the method's name. Initialize starts the server and then the port under a lock that
 * Stop also takes, so start and stop cannot overlap. Shutdown only launches a thread that stops
 * everything and posts the quit; End, run when the program quits, joins that thread or does the
 * stopping itself.
 */
#include "LxPanelServer.h"

#include "PanelModelList.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::panel {

namespace {
// Posting and clearing both build the fault here, so the two carry the same text for the same
// panel. Panel 7 gives "Lost Connection to Control Panel ID: 7".
LxControllerFault DroppedPanelFault(std::int32_t panelId) {
  return {"Dropped Panel", "Lost Connection to Control Panel ID: " + std::to_string(panelId)};
}
}  // namespace

void CControllerStateLink::PostDroppedPanel(std::int32_t panelId) { m_link.PostSystemFault(DroppedPanelFault(panelId)); }

void CControllerStateLink::ClearDroppedPanel(std::int32_t panelId) {
  m_link.ClearSystemFault(DroppedPanelFault(panelId));
}

// The panel models this server runs, registered before the server makes its first panel.
PanelModelRegistry& RegisteredPanelModels() {
  // A function-local static is initialized once even when several threads arrive together, so the
  // models are registered a single time however often this is called.
  static const bool registered = [] {
    RegisterPanelModels(PanelModels());
    return true;
  }();
  (void)registered;
  return PanelModels();
}

PanelServerProcess::PanelServerProcess() {
  // The role passed in is ignored: TellServing reads the role and the server's state afresh,
  // because the mark depends on both.
  controller.SetRoleListener([this](bool) { TellServing(); });
}

// The listener reaches the server, which goes before the link.
PanelServerProcess::~PanelServerProcess() { controller.SetRoleListener(nullptr); }

// Has to be called whenever either half of the condition may have changed: the role listener
// covers the controller, Initialize covers the server.
void PanelServerProcess::TellServing() {
  serving.SetFrom([this] { return server.Initialized() && controller.IsActive(); });
}

// `start` runs with m_lifeLock held, so it must not call Stop or StartUnlessStopped itself: the
// mutex is not recursive and the thread would block on its own lock.
LxStatus PanelServerProcess::StartUnlessStopped(const std::function<LxStatus()>& start) {
  std::lock_guard life(m_lifeLock);
  return m_stopped ? sLxShuttingDown : start();
}

void PanelServerProcess::Stop() {
  std::lock_guard life(m_lifeLock);
  if (m_stopped) return;
  // Set before anything is taken down and never cleared, so an Initialize that was waiting for the
  // lock gets sLxShuttingDown and a second Stop returns at once.
  m_stopped = true;
  // The listener goes before the mark is cleared; the other way round, a role change in between
  // could set the mark again.
  controller.SetRoleListener(nullptr);
  serving.Set(false);
  {
    // The inner block ends the trace before the log it writes to is closed below.
    lx::MethodTrace trace(&log, "ShutdownServer");
    if (server.Initialized()) {
      health = chsLxShuttingDown;
      // The port was started on top of the server and works with it, so it stops first.
      if (port) port->Stop();
      server.Stop();
      log.Log(llmLxSystemEvents, "Panel Server process exiting.");
    }
  }
  log.CloseLogFile(false);
  log.ReleaseLogServer();
}

void PanelServerProcess::BeginShutdown() {
  std::lock_guard guard(m_shutdownLock);
  // A thread that has finished stays joinable until End joins it, so a repeated request is turned
  // away even after the first one has done its work.
  if (m_ending || m_shutdown.joinable()) return;
  m_shutdown = std::thread([this] {
    Stop();
    lx::bus::PostQuit();  // the program's end joins this thread, then the process's statics go
  });
}

void PanelServerProcess::End() {
  std::thread shutdown;
  {
    std::lock_guard guard(m_shutdownLock);
    // Set under the same lock that BeginShutdown takes, together with taking over the thread: a
    // request after this point starts no thread that nobody would join.
    m_ending = true;
    shutdown.swap(m_shutdown);
  }
  // Joined outside m_shutdownLock, so a BeginShutdown arriving meanwhile returns at once instead
  // of waiting for the whole stop.
  if (shutdown.joinable()) shutdown.join();
  // After a requested shut-down the joined thread has already run Stop and this call finds
  // m_stopped set. After a signal there was no such thread, and the stopping happens here.
  Stop();
}

// Built on first use and shared by every CLxPanelServer, each of which keeps a reference to it.
PanelServerProcess& ThePanelServer() {
  static PanelServerProcess process;
  return process;
}

}  // namespace lx::panel

using lx::panel::ThePanelServer;

CLxPanelServer::CLxPanelServer()
    : ILxComponent2Impl(&ThePanelServer().log, "LxCPServer"), m_process(ThePanelServer()) {}

// Two results come back: the HRESULT tells whether the call was usable, `peStatus` whether the
// server started. A failed start therefore still returns S_OK, with the reason in `peStatus`.
HRESULT CLxPanelServer::Initialize(IUnknown* poLxData, std::int32_t, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "Initialize", [&] {
    if (poLxData == nullptr || peStatus == nullptr) return E_POINTER;
    *peStatus = m_process.StartUnlessStopped([&] {
      // Checked under m_lifeLock, so of two clients initializing at the same moment one starts the
      // server and the other gets the error.
      if (m_process.server.Initialized()) {
        m_process.log.Log(llmLxErrors, "Initialize() called more than once for Panel Server.");
        return sLxUnknownSWError;
      }
      // The log is set up before the server starts, so that the start itself can be logged.
      InitLog(poLxData, "PanelSrv", "PanelServer.log");
      const LxStatus started = m_process.server.Start(lx::panel::PanelServerSettings::FromRegistry());
      // On failure the health is left as it was and no port is opened.
      if (started != sLxSuccess) return started;
      m_process.health = chsLxOK;
      m_process.port =
          lx::panel::StartPanelServerPort(m_process.server, lx::panel::PanelServerPortSettings(m_process.server));
      // The server has just become initialized without any change of role, so the listener would
      // not update the mark.
      m_process.TellServing();
      return sLxSuccess;
    });
    return S_OK;
  });
}

// Returns at once; the panel server is taken down on a thread of its own and the process ends.
HRESULT CLxPanelServer::Shutdown() {
  m_process.log.Log(llmLxAllEvents, "Beginning shutdown of panel server.");
  m_process.BeginShutdown();
  return S_OK;
}

HRESULT CLxPanelServer::ShutdownPendingNotify() { return S_OK; }

HRESULT CLxPanelServer::ShutdownPanel(std::int32_t nPanelAD) {
  return lx::TracedEntry(m_pLogFileManager, "ShutdownPanel", [&] {
    if (!m_process.server.Initialized()) return E_UNEXPECTED;
    return m_process.server.ShutdownPanel(nPanelAD);
  });
}

// The count is the number of panels listed, whatever the caller passed in.
HRESULT CLxPanelServer::GetPanelData(std::int32_t* plAppID, std::string* pbsHostName, std::int32_t* pNumPanels,
                                     std::vector<LxPanelData3>* ppPanelData) {
  return lx::TracedEntry(m_pLogFileManager, "GetPanelData", [&] {
    // A server that is not initialized gets the same E_POINTER as a missing output pointer, and no
    // output is written in either case.
    if (plAppID == nullptr || pbsHostName == nullptr || pNumPanels == nullptr || ppPanelData == nullptr ||
        !m_process.server.Initialized()) {
      return E_POINTER;
    }
    *plAppID = 0;
    *pbsHostName = lx::GetComputerName();
    *ppPanelData = m_process.server.PanelData();
    *pNumPanels = static_cast<std::int32_t>(ppPanelData->size());
    return S_OK;
  });
}

HRESULT CLxPanelServer::UpdatePanel(std::int32_t lPanelID, std::int32_t lFTPServerIP, std::int32_t lProcessorID,
                                    std::int32_t lSoftwareID, const std::string& tbsFilePath,
                                    const std::string& tbsUserName, const std::string& tbsPassword) {
  return lx::TracedEntry(m_pLogFileManager, "UpdatePanel", [&] {
    // Addresses cross the interface as signed 32-bit numbers; the cast keeps their bits, so an
    // address that arrives negative is still the right one.
    return m_process.server.UpdatePanel(lPanelID, static_cast<std::uint32_t>(lFTPServerIP), lProcessorID, lSoftwareID,
                                        tbsFilePath, tbsUserName, tbsPassword);
  });
}

// Answers zero for both values, with or without a running server.
HRESULT CLxPanelServer::GetServerCOMParams(std::int32_t* plCOMPort, std::int32_t* plIPAddress) {
  if (plCOMPort == nullptr || plIPAddress == nullptr) return E_POINTER;
  *plCOMPort = 0;
  *plIPAddress = 0;
  return S_OK;
}

HRESULT CLxPanelServer::ChangePanelID(std::int32_t lOldPanelID, std::int32_t lNewPanelID) {
  return lx::TracedEntry(m_pLogFileManager, "ChangePanelID", [&] {
    m_process.server.ChangePanelID(lOldPanelID, lNewPanelID);
    return S_OK;
  });
}

HRESULT CLxPanelServer::ReloadPanelConfig(std::int32_t lPanelID) {
  return lx::TracedEntry(m_pLogFileManager, "ReloadPanelConfig",
                         [&] { return m_process.server.ReloadPanelConfig(lPanelID); });
}

HRESULT CLxPanelServer::IPChangePanelID(std::int32_t lPanelID, std::int32_t lIPAddress) {
  return lx::TracedEntry(m_pLogFileManager, "IPChangePanelID", [&] {
    return m_process.server.IPChangePanelID(lPanelID, static_cast<std::uint32_t>(lIPAddress));
  });
}

// An address of -1 becomes 0xFFFFFFFF in the cast, the value by which the server restarts all its
// panels.
HRESULT CLxPanelServer::IPRestartPanel(std::int32_t lIPAddress) {
  return lx::TracedEntry(m_pLogFileManager, "IPRestartPanel",
                         [&] { return m_process.server.IPRestartPanel(static_cast<std::uint32_t>(lIPAddress)); });
}

HRESULT CLxPanelServer::IPUpdatePanel(std::int32_t lPanelIPAddress, std::int32_t lFTPServerIP,
                                      std::int32_t lProcessorID, std::int32_t lSoftwareID,
                                      const std::string& tbsFilePath, const std::string& tbsUserName,
                                      const std::string& tbsPassword) {
  return lx::TracedEntry(m_pLogFileManager, "UpdatePanel", [&] {
    return m_process.server.IPUpdatePanel(static_cast<std::uint32_t>(lPanelIPAddress),
                                          static_cast<std::uint32_t>(lFTPServerIP), lProcessorID, lSoftwareID,
                                          tbsFilePath, tbsUserName, tbsPassword);
  });
}

HRESULT CLxPanelServer::GetNetworkErrors(std::int32_t* pNumErrors,
                                         std::vector<LxPanelNetworkErrorData>* ppNetworkErrors) {
  return lx::TracedEntry(m_pLogFileManager, "GetNetworkErrors", [&] {
    // Without a session this succeeds and leaves both outputs untouched, so a caller should set
    // the count to 0 beforehand. The pointers are checked only after this.
    if (!m_process.server.Initialized() || !m_process.server.HasSession()) return S_OK;
    if (pNumErrors == nullptr || ppNetworkErrors == nullptr) return E_POINTER;
    *ppNetworkErrors = m_process.server.NetworkErrors();
    *pNumErrors = static_cast<std::int32_t>(ppNetworkErrors->size());
    return S_OK;
  });
}

// Counts panels and tally expanders together, and needs no Initialize first.
HRESULT CLxPanelServer::GetPanelCount(std::int32_t* plNumPanels) {
  if (plNumPanels == nullptr) return E_POINTER;
  *plNumPanels = m_process.server.PanelAndExpanderCount();
  return S_OK;
}

HRESULT CLxPanelServer::RegisterForPanelChanges(IUnknown*) { return E_NOTIMPL; }

HRESULT CLxPanelServer::UnregisterForPanelChanges(IUnknown*) { return E_NOTIMPL; }

HRESULT CLxPanelServer::SetLocalLogMode(LxLocalLogMode eLogMode, LxStatus* peStatus) {
  // The panel server gets the mode as well as the component base; the status returned is the
  // base's.
  m_process.server.SetLocalLogMode(eLogMode);
  return ComponentImplBase::SetLocalLogMode(eLogMode, peStatus);
}

HRESULT CLxPanelServer::GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                                         LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GetComponentPtrs", [&] {
    // The base class fills in the answer, and deals with the pointers, until there is a session to
    // list expanders from.
    if (!m_process.server.Initialized() || !m_process.server.HasSession()) {
      return ComponentImplBase::GetComponentPtrs(plCount, ppoComponents, peStatus);
    }
    if (plCount == nullptr || ppoComponents == nullptr || peStatus == nullptr) return E_POINTER;
    *ppoComponents = m_process.server.ExpanderComponents();
    *plCount = static_cast<std::int32_t>(ppoComponents->size());
    *peStatus = sLxSuccess;
    return S_OK;
  });
}

HRESULT CLxPanelServer::GoStandby(LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "GoStandby", [&] {
    // Checked before the switch, so a call that cannot report its result changes nothing.
    if (peStatus == nullptr) return E_POINTER;
    m_process.server.GoStandby();
    *peStatus = sLxSuccess;
    return S_OK;
  });
}

// Healthy only while both panel ports are bound: a server that hears no panel serves none.
LxComponentHealthState CLxPanelServer::Health() const {
  // Read once, so that the test and the returned value agree even if a stop changes the health in
  // between. A state other than chsLxOK, such as chsLxShuttingDown, is returned without looking at
  // the sockets.
  const LxComponentHealthState health = m_process.health.load();
  if (health != chsLxOK) return health;
  return m_process.server.SessionSocketsBound() ? chsLxOK : chsLxMarginal;
}

// The output pointers are written unchecked, so callers must supply all four. The configured role
// and the application ID are reported as 0.
LxStatus CLxPanelServer::GetComponentState(LxComponentHealthState* peHealthState,
                                           LxComponentRoleInConfig* peConfiguredRole,
                                           LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = Health();
  *peConfiguredRole = static_cast<LxComponentRoleInConfig>(0);
  *peRunTimeRole = m_process.server.Role();
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxPanelServer::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                       std::string* pDescription) {
  *peHealthState = Health();
  // Severity and description follow from the health just read, so the three outputs describe the
  // same moment.
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

LxStatus CLxPanelServer::GetRoleTransitionTime(LxSystemTime* poTime) {
  *poTime = m_process.server.RoleTransitionTime();
  return sLxSuccess;
}

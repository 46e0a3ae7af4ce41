/*
 * Runs one router: it builds the physical levels, owns the threads that serve them, and answers
 * questions about levels, health and role. Initialize and InitializeFromConfig both go through
 * MakeLevel and AddLevel and end in Start, which launches the background thread and, with more
 * than one control point, a standby polling thread. The state object is shared with the levels,
 * the queue and the manager, and its initialized flag gates several calls. Shutdown stops the
 * threads before it deletes the levels they may be using.
 */
#include "Rtr.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "RtrControlPt.h"
#include "RtrControllerState.h"
#include "RtrPhysLvlMC.h"
#include "RtrPhysLvlStd.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

// Uses the caller's controller state when one is given and creates a client of its own otherwise,
// so m_controllerState is not null either way. A state passed in stays the caller's and has to
// outlive the router. There are no levels or threads until one of the initialize methods runs.
CRtr::CRtr(std::int32_t routerId, IUnknown* database, IRtrControllerState* controllerState)
    : m_ownControllerState(controllerState ? nullptr : std::make_unique<CRtrControllerStateClient>(routerId)),
      m_controllerState(controllerState ? controllerState : m_ownControllerState.get()),
      m_state(routerId, this, &m_log, m_controllerState, ReadControllerNumber() == 1),
      m_manager(&m_log, &m_state, m_controllerState),
      m_queue(&m_log, &m_state, &m_manager),
      m_idText(std::to_string(routerId)) {
  InitLogFile(database);
  m_log.Log(llmLxSystemEvents, "Created router object for RtrID " + m_idText);
}

// Also runs after Shutdown, which has joined the threads already, so joinable() is then false.
// Destroying a std::thread that is still joinable would end the process.
CRtr::~CRtr() {
  // A router destroyed without Shutdown still stops its threads before its members go.
  StartShutdown();
  if (m_background.joinable()) m_background.join();
  if (m_standby.joinable()) m_standby.join();
}

void CRtr::InitLogFile(IUnknown* database) {
  // Cut to 8 characters, of which the prefix takes 6: router 7 gives "RTRID_7" and router 123
  // gives "RTRID_12". The log file name keeps the full number.
  const std::string source = ("RTRID_" + m_idText).substr(0, 8);
  m_log.InitLogFile(CModuleVersionInfo("LxRtrServerCO"), source, "Rtr_ID_" + m_idText + ".log", "Routers/",
                    llmLxErrors);
  std::int32_t mode = 0;
  if (database && CLxDbUtils::GetHostLocalLogMode(database, &mode) == sLxSuccess)
    m_log.SetLogMode(static_cast<LxLocalLogMode>(mode));
}

void CRtr::LogWithRtrID(LxLocalLogMode level, const std::string& text) { m_log.Log(level, text + " RtrID " + m_idText); }

void CRtr::SetPrimaryControlPoint(CRtrControlPt* controlPoint) {
  m_manager.SetPrimaryControlPoint(controlPoint);
  // AddLevel reads this protocol, so the primary control point has to be set before levels are
  // added. Passing null keeps the protocol of the earlier one.
  if (controlPoint) m_protocol = controlPoint->GetProtocol();
}

void CRtr::SetSecondaryControlPoint(CRtrControlPt* controlPoint) { m_manager.SetSecondaryControlPoint(controlPoint); }

// A call on an initialized router changes nothing and returns success. A failed name query ends
// the start, but a level that fails is only logged and left out, and the others still run.
LxStatus CRtr::Initialize(IUnknown* database, CRtrChangeSink* sink, CDeviceLookup* lookup,
                          std::map<std::int32_t, CRtrPhysLvl*>* serverLevels) {
  if (!database || !sink) return sLxInvalidArgument;
  if (m_state.IsInitialized()) {
    m_log.Log(llmLxWarnings, "CRtr::Initialize called when object already initialized");
    return sLxSuccess;
  }
  m_log.Log(llmLxDebug, "Started initialization of RtrID " + m_idText);
  m_log.Log(llmLxDebug, "Entering Rtr::GetRtrInfoFromDatabase(...).");
  std::string name;
  LxStatus status = CLxDbUtils::ReadString(database, "SELECT Router_Name FROM Router WHERE Router_ID='" + m_idText + "'",
                                           &name, &m_log);
  m_log.Log(llmLxDebug, "Exiting Rtr::GetRtrInfoFromDatabase(...).");
  if (status != sLxSuccess) return status;
  m_name = name;
  LxIntTable rows;
  status = CLxDbUtils::ReadIntTable(database,
                                    "SELECT PhysLevel.PhysLevel_ID, PhysLevel.PhysLevel_SignalType  FROM PhysLevel WHERE "
                                    "PhysLevel_Router='" + m_idText + "'",
                                    2, &rows, &m_log);
  if (rows.empty()) {
    m_log.Log(llmLxErrors, "Router ID " + m_idText + " has no physical levels");
    return sLxInvalidArgument;
  }
  for (const auto& row : rows) {
    // Guards row[0] and row[1], the level ID and the signal type in the order selected.
    if (row.size() != 2) continue;
    auto level = MakeLevel(row[0], row[1]);
    if (level->Initialize(database, sink, GetRtrID()) != sLxSuccess) {
      m_log.Log(llmLxErrors, "Could not initialize Physical Level ID" + std::to_string(row[0]) + " of RtrID " + m_idText);
      // The failed level is freed here, before any map points at it.
      continue;
    }
    AddLevel(std::move(level), serverLevels, lookup);
  }
  return Start();
}

// Takes the same course as Initialize with settings passed in: Configure stands in for the
// database reads, and a level that fails is left out in the same way.
LxStatus CRtr::InitializeFromConfig(const std::string& name,
                                    const std::vector<std::pair<std::int32_t, RtrLvlConfig>>& levels,
                                    CRtrChangeSink* sink, CDeviceLookup* lookup,
                                    std::map<std::int32_t, CRtrPhysLvl*>* serverLevels) {
  if (!sink) return sLxInvalidArgument;
  if (m_state.IsInitialized()) {
    m_log.Log(llmLxWarnings, "CRtr::Initialize called when object already initialized");
    return sLxSuccess;
  }
  if (levels.empty()) {
    m_log.Log(llmLxErrors, "Router ID " + m_idText + " has no physical levels");
    return sLxInvalidArgument;
  }
  m_name = name;
  for (const auto& [id, config] : levels) {
    auto level = MakeLevel(id, config.signalType);
    if (level->Configure(config, sink, GetRtrID()) != sLxSuccess) {
      m_log.Log(llmLxErrors, "Could not initialize Physical Level ID" + std::to_string(id) + " of RtrID " + m_idText);
      continue;
    }
    AddLevel(std::move(level), serverLevels, lookup);
  }
  // Returns sLxConfigError when every level was left out.
  return Start();
}

std::unique_ptr<CRtrPhysLvl> CRtr::MakeLevel(std::int32_t levelId, std::int32_t signalType) {
  // Machine-control ports are joined port to port; a crosspoint level would switch them wrongly.
  if (signalType == CRtrLvlInfo::kMachineControlSignalType)
    return std::make_unique<CRtrPhysLvlMC>(levelId, &m_log, &m_state, &m_queue);
  return std::make_unique<CRtrPhysLvlStd>(levelId, &m_log, &m_state, &m_queue);
}

// Takes ownership of the level and makes it findable by ID and by number. `serverLevels` and
// `lookup` are handed the level only after its flags are set. The pointer put into `serverLevels`
// is valid only until m_levels is cleared.
LxStatus CRtr::AddLevel(std::unique_ptr<CRtrPhysLvl> level, std::map<std::int32_t, CRtrPhysLvl*>* serverLevels,
                        CDeviceLookup* lookup) {
  CRtrPhysLvl* raw = level.get();
  raw->Info().answersWhenMade =
      m_protocol == lxrpVirtual && raw->Info().signalType == CRtrLvlInfo::kPersistentVirtualSignalType;
  // m_levels owns the level; the maps hold plain pointers. If two levels share a number, both stay
  // in m_levels, but a lookup by number finds the one added last.
  m_levels.push_back(std::move(level));
  m_levelsById[raw->GetLevelID()] = raw;
  m_levelsByNumber[raw->GetLevelNumber()] = raw;
  if (serverLevels) (*serverLevels)[raw->GetLevelID()] = raw;
  raw->RegisterDevices(lookup);
  if (m_manager.IsActiveMXPU()) raw->ProtectAllOutputs();
  return sLxSuccess;
}

LxStatus CRtr::Start() {
  if (m_levels.empty()) return sLxConfigError;
  OnLevelsReady();
  // Set before the threads start, because StandbyPollLoop leaves at once when the router is not
  // initialized.
  m_state.SetInitialized(true);
  // Set before the thread runs, so that a shutdown that comes before the thread's first step
  // still ends it.
  m_backgroundRunning = true;
  try {
    m_background = std::thread([this] {
      RunBackgroundThread();
      m_backgroundExited.Set();
    });
  } catch (const std::system_error&) {
    m_log.Log(llmLxErrors, "Unable to create the background thread.");
    // Router commands are executed on this thread, so without it the flags are put back and the
    // start fails.
    m_backgroundRunning = false;
    m_state.SetInitialized(false);
    return sLxFailedResourceAlloc;
  }
  // Standby polling needs a second control point. If its thread cannot be created, that is logged
  // and the router runs on without it; Start still succeeds.
  if (m_state.GetNumConfiguredControlPts() > 1) {
    const std::string name = "Standby control point thread for Router ID " + m_idText;
    try {
      m_standbyRunning = true;
      m_standby = std::thread([this, name] {
        m_log.Log(llmLxDebug, "Thread starting -- " + name);
        // An exception that left the thread function would end the process. Caught here, it is
        // logged and the exit event below is still set for StopThread.
        try {
          StandbyPollLoop();
        } catch (...) {
          m_log.Log(llmLxErrors, lx::CaughtExceptionLine("thread -- " + name));
        }
        m_standbyRunning = false;
        m_log.Log(llmLxDebug, "Exiting thread -- " + name);
        m_standbyExited.Set();
      });
    } catch (const std::system_error&) {
      m_standbyRunning = false;
      m_log.Log(llmLxErrors, "Unable to create the Standby Control Point thread for RtrID " + m_idText);
    }
  }
  m_log.Log(llmLxDebug, "Finished initialization of RtrID " + m_idText);
  return sLxSuccess;
}

// Waits before it polls, so the first poll comes one interval after the start. The interval is
// fetched again after each poll and can therefore change while running. A stop request ends the
// wait early and skips the poll.
void CRtr::StandbyPollLoop() {
  if (!m_state.IsInitialized()) return;
  while (m_standbyRunning) {
    if (WaitForStop(static_cast<std::uint32_t>(m_standbyPollInterval.load()))) return;
    PerformStbyBackgroundStatus();
    m_standbyPollInterval = m_manager.GetStandbyPollInterval();
  }
}

// Only asks the threads to stop and does not wait for them. It may run more than once:
// ShutdownPendingNotify, Shutdown and the destructor all call it.
void CRtr::StartShutdown() {
  m_log.Log(llmLxDebug, "Entering Rtr::StartShutdown(...).");
  m_state.SetInitialized(false);
  m_log.Log(llmLxDebug, "Signalling the background thread to stop");
  // The flags are cleared before the queue and the stop event are signalled, so a thread woken by
  // either finds that it has to end.
  m_backgroundRunning = false;
  m_standbyRunning = false;
  m_queue.SignalHasData();
  m_stop.Set();
  m_log.Log(llmLxDebug, "Exiting Rtr::StartShutdown(...).");
}

void CRtr::ShutdownPendingNotify() {
  m_log.Log(llmLxDebug, "Entering Rtr::ShutdownPendingNotify(...).");
  m_log.Log(llmLxSystemEvents, "Received notification of pending shutdown.");
  StartShutdown();
  m_log.Log(llmLxDebug, "Exiting Rtr::ShutdownPendingNotify(...).");
}

// The time limit decides only which line is logged; join() then waits as long as the thread needs.
// A thread that was not started, or was joined before, is skipped.
void CRtr::StopThread(std::thread& thread, lx::Event& exited, std::uint32_t milliseconds, const std::string& name) {
  if (!thread.joinable()) return;
  // A thread inside a plug-in call cannot be ended from outside; it is waited for.
  if (!exited.Wait(milliseconds)) m_log.Log(llmLxErrors, name + " did not stop by itself; waiting for it to end.");
  else m_log.Log(llmLxDebug, name + " stopped by itself.");
  thread.join();
}

// The order matters: commands are cancelled, both threads and the committer end, and only then are
// the levels deleted. The log is closed last because every step before it still writes to it.
void CRtr::Shutdown() {
  m_log.Log(llmLxSystemEvents, "Shutting down router object");
  m_log.Log(llmLxDebug, "Entering Rtr::Shutdown(...).");
  StartShutdown();
  m_queue.SignalHasData();
  m_queue.CancelAll();
  StopThread(m_standby, m_standbyExited, static_cast<std::uint32_t>(m_standbyPollInterval.load()),
             "Standby control point thread for Router ID " + m_idText);
  StopThread(m_background, m_backgroundExited, kBackgroundStopMs, "Background thread for executing router commands");
  m_queue.StopCommitter();  // before the levels its batches change go
  m_log.Log(llmLxDebug, "Deleting physical levels.");
  // The lookups are emptied before the owning list, so neither map is left pointing at a deleted
  // level.
  m_levelsById.clear();
  m_levelsByNumber.clear();
  m_levels.clear();
  m_log.Log(llmLxDebug, "Closing the log file in Rtr::Shutdown(...).");
  m_log.FlushLogFile();
  m_log.CloseLogFile(false);
}

std::vector<std::int32_t> CRtr::GetPhysLvlIDs() const {
  std::vector<std::int32_t> ids;
  for (const auto& level : m_levels) ids.push_back(level->GetLevelID());
  return ids;
}

CRtrPhysLvl* CRtr::GetPhysLvlByID(std::int32_t id) const {
  const auto it = m_levelsById.find(id);
  return it == m_levelsById.end() ? nullptr : it->second;
}

CRtrPhysLvl* CRtr::GetPhysLvlByNumber(std::int32_t number) const {
  const auto it = m_levelsByNumber.find(number);
  return it == m_levelsByNumber.end() ? nullptr : it->second;
}

// Returns 0 when no level has this number.
std::int32_t CRtr::GetPhysLvlIDByNumber(std::int32_t number) const {
  const CRtrPhysLvl* level = GetPhysLvlByNumber(number);
  return level ? level->GetLevelID() : 0;
}

// Appends to both lists without clearing them. Each level adds one entry to each, so lists that
// start out empty match index by index.
LxStatus CRtr::GetAllPhysLvlInfo(std::vector<LxPhysLvlInfo3>& infos, std::vector<std::string>& names) const {
  if (!m_state.IsInitialized()) return sLxNotInitialized;
  for (const auto& level : m_levels) {
    LxPhysLvlInfo3 info{};
    level->GetPhysLvlInfo(info);
    infos.push_back(info);
    names.push_back(level->GetName());
  }
  return sLxSuccess;
}

// The first case that fits wins: uninitialized, then offline. The control points are asked for
// their health only when the router is initialized and online.
void CRtr::GetHealthStatus(LxComponentHealthState& health, LxErrSeverity& severity, std::string& text) const {
  if (!m_state.IsInitialized()) {
    health = chsLxUninitialized;
    severity = nesLxCritical;
    text = "Uninitialized";
  } else if (!m_state.IsOnline()) {
    health = chsLxDisabled;
    severity = nesLxCritical;
    text = "Router Offline";
  } else {
    m_manager.GetHealth(health, severity, text);
  }
}

LxStatus CRtr::GetRtrObjStatus(RtrObjStatus& status) const {
  if (!m_state.IsInitialized()) return sLxNotInitialized;
  status.muted = m_state.GetStandbyHoldOff() > 0;
  status.active = m_state.IsActive();
  status.online = m_state.IsOnline();
  status.runTimeRole = status.active ? rtrLxActive : rtrLxStandby;
  std::string text;
  GetHealthStatus(status.health, status.severity, text);
  m_manager.GetCtlPtStatus(status.numCtlPts, status.numCtlPtsOnline, status.primary, status.secondary,
                           status.activeCtlPtOnline, status.standbyCtlPtOnline);
  return sLxSuccess;
}

// Asks for the full notification: on becoming active every level reports everything, not just the
// changes withheld while standby.
LxStatus CRtr::SetRtrActive(bool active) {
  TakeRole(active, true);
  return sLxSuccess;
}

// Changes the role and, only on the step from standby to active, catches up on notifications.
// Going to standby, or staying active, ends early.
void CRtr::TakeRole(bool active, bool everything) {
  const bool wasActive = m_state.IsActive();
  m_state.SetActive(active);
  // The state is asked again instead of trusting `active`, so nothing is told unless the router
  // really became active.
  if (wasActive || !m_state.IsActive()) return;
  // Taken once the router is active: a port that withholds a change from now on finds it active
  // and tells the change itself (CRtrPort::MayTell).
  const std::vector<CRtrPort*> withheld = m_state.TakeWithheld();
  // With `everything` set, the withheld changes are forgotten because NotifyAll reports them
  // anyway; telling them here too would send them twice.
  for (CRtrPort* port : withheld) everything ? port->ForgetWithheld() : port->TellWithheld();
  if (everything) NotifyAll();
  else if (!withheld.empty())
    m_log.Log(llmLxDebug, "Told the changes of " + std::to_string(withheld.size()) + " ports read while standby");
}

// Expects a level number, not a level ID. When the router is not ready, the status filled in by
// the check is returned and no command is made.
LxStatus CRtr::SetOutputChop(LxTakeMode mode, std::int32_t user, std::int32_t levelNumber, std::int32_t firstInput,
                             std::int32_t secondInput, std::int32_t output, std::int32_t interval) {
  LxStatus status = sLxSuccess;
  if (!m_state.CheckReadyForCommands(status)) return status;
  CRtrPhysLvl* level = GetPhysLvlByNumber(levelNumber);
  if (!level) return sLxInvalidLevel;
  return level->MakeChopCommand(mode, user, firstInput, secondInput, output, interval);
}

void CRtr::NotifyAll() {
  for (const auto& level : m_levels) level->NotifyAll();
}

// Handles only success and sLxRouterOffline; other statuses say nothing about the connection.
// Reports that arrive before the background thread is started or after shutdown has begun are
// ignored.
void CRtr::SetOnlineState(LxStatus status, bool force) {
  if (!m_backgroundRunning || (status != sLxSuccess && status != sLxRouterOffline)) return;
  const bool wasOnline = m_state.IsOnline();
  // Done before the early return below, so a success on a router that is already online also ends
  // a run of offline reports.
  if (status == sLxSuccess) m_state.ClearConsecutiveOffline();
  if (wasOnline == (status == sLxSuccess)) return;
  // Success brings the router online at once. An offline report does the same in reverse for a
  // standby router or with `force`; an active router without `force` only has the report counted.
  if (status == sLxSuccess) m_state.SetOnline(true, m_protocol);
  else if (!m_state.IsActive() || force) m_state.SetOnline(false, m_protocol);
  else m_state.CountOffline();
  // The online state is read again because an offline report may only have been counted. Levels
  // are told only when the state really flipped and the router is active.
  if (m_state.IsActive() && wasOnline != m_state.IsOnline()) NotifyAll();
}

/*
 * Looks after the component representations of one host on a background thread. Initialize fills
 * the list and starts the thread, which checks each representation in rounds until a shut-down is
 * signalled; the same thread then works through the shut-down kinds, waiting before each for its
 * permission. Process notifications enter from outside through OnProcessStateChange and reach the
 * representations by process ID. m_repsLock guards the list and the process map, m_shutdownLock
 * the flags of the kinds. Neither is recursive, so helpers that take one must be called without
 * it.
 */
#include "HostRep.h"

#include <algorithm>
#include <optional>

#include "ComponentTypes.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/Processes.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::master {

namespace {

constexpr std::chrono::milliseconds kArrivalWait{300};
constexpr std::chrono::milliseconds kThreadStopWait{2000};
// Must equal the number of columns AppQuery selects; ReadApplications picks its values out of each
// row by position.
constexpr std::size_t kAppColumns = 4;
// The type of the components each kind shuts down (the applications' kind: after them).
constexpr std::int32_t kTypeOfKind[kShutdownKinds] = {kPanelServerType, kDistributorType, kRouterServerType,
                                                      kDatabaseServerType};

}  // namespace

// An empty list counts as started. A router server that is chsLxOK beside a distributor that is
// chsLxUninitialized gives false; the health of a panel server is not looked at.
bool RouterServersAndDistributorsStarted(const std::vector<ComponentHealth>& components) {
  return std::all_of(components.begin(), components.end(), [](const ComponentHealth& component) {
    if (component.type != kRouterServerType && component.type != kDistributorType) return true;
    switch (component.health) {
      case chsLxOK:
      case chsLxMarginal:
      case chsLxTerminal:
      case chsLxDisabled: return true;
      default: return false;
    }
  });
}

// The permissions are held by reference, so they must outlive this object; the rounds see each
// change the owner makes to them.
CLxHostRep::CLxHostRep(CLogFileManager2* log, ILxProcessNotifySinkItf* sink, const StartPermissions& permissions,
                       std::function<void()> activeStep)
    : m_log(log),
      m_permissions(permissions),
      m_activeStep(std::move(activeStep)),
      m_controller(ReadControllerNumber()),
      m_agent(std::make_unique<CLxAgentRep>(log, sink)) {}

CLxHostRep::~CLxHostRep() {
  // The thread works with plain pointers to the representations, so it has to be joined before
  // they are destroyed.
  StopThread();
  std::vector<std::unique_ptr<CComponentRep>> reps;
  {
    std::lock_guard guard(m_repsLock);
    // Moved out under the lock and destroyed after it is released: a notification arriving
    // meanwhile finds an empty list, and no representation's destructor runs with m_repsLock held.
    reps = std::move(m_reps);
    m_reps.clear();
    m_processTypes.clear();
  }
  reps.clear();  // in order, before the agent representation they use
}

void CLxHostRep::LogLine(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text + "(Controller " + std::to_string(m_controller) + ")");
}

void CLxHostRep::LogProcess(LxLocalLogMode level, std::int32_t processId, const std::string& text) const {
  std::string tag = "Unspecified type (LogfileServer?)";
  {
    // The caller must not hold m_repsLock. The block ends before the line is logged, so the log is
    // not written under the lock.
    std::lock_guard guard(m_repsLock);
    if (auto found = m_processTypes.find(processId); found != m_processTypes.end()) tag = ComponentTypeTag(found->second);
  }
  LogLine(level, "Proc #" + std::to_string(processId) + "(" + tag + "):" + text);
}

// The order by App_ID fixes the order in which the applications are added, and with it the order
// in which a round checks them.
std::string CLxHostRep::AppQuery(std::int32_t hostId) {
  return "SELECT ControlPoint_Host, App_ID, App_Type, App_RunCondition FROM App "
         "INNER JOIN ControlPoint ON App_ControlPoint=ControlPoint_ID "
         "WHERE ControlPoint_Host = " + std::to_string(hostId) + " ORDER BY App_ID";
}

void CLxHostRep::Initialize(IUnknown* data) {
  if (data == nullptr) {
    if (m_log) m_log->Log(llmLxErrors, "DB ptr null, can't initialize");
    return;
  }
  const ComponentRepContext context{m_agent.get(), m_log, &m_permissions, &m_wakeUp};
  {
    std::lock_guard guard(m_repsLock);
    // The order of insertion is the order of the checks in a round and, reversed, the order in
    // which the components hear of a shut-down. The applications are added after these.
    m_reps.push_back(std::make_unique<CComponentRepLxMaster>(context));
    m_reps.push_back(std::make_unique<CComponentRepImplicit>(context, kDatabaseServerType, true));
    for (const std::int32_t type : {kRouterServerType, kDistributorType, kPanelServerType}) {
      m_reps.push_back(std::make_unique<CComponentRepImplicit>(context, type, false));
    }
  }
  // Runs before the thread exists, so the first round sees the full list. If the read fails, the
  // rounds still run with the representations added above.
  ReadApplications(data, context);
  // Has to be true before the thread starts, or ThreadMain could leave its loop at once.
  m_running = true;
  m_thread = std::thread([this] { ThreadMain(); });
}

void CLxHostRep::ReadApplications(IUnknown* data, const ComponentRepContext& context) {
  const std::string controller = "Controller " + std::to_string(m_controller);
  LxIntList hostIds;
  const std::string computer = GetComputerName();
  LxStatus status = CLxDbUtils::GetHostID(data, computer, &hostIds, m_log);
  if (status != sLxSuccess || hostIds.empty()) {
    if (m_log) m_log->Log(llmLxErrors, controller + " Can't get App info from DB (no Host row named " + computer + ")");
    return;
  }
  LxIntTable rows;
  status = CLxDbUtils::ReadIntTable(data, AppQuery(hostIds.front()), kAppColumns, &rows, m_log);
  // An empty record set is a host without applications, not a failure.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) {
    if (m_log) m_log->Log(llmLxErrors, controller + " Can't get App info from DB ");
    return;
  }
  for (const std::vector<std::int32_t>& row : rows) {
    // A row becomes an application for the two external types alone. App_Type 9, for instance,
    // gives the router server, which is logged and passed over; an App_Type outside the table is
    // passed over without a line.
    const ComponentTypeInfo* info = ComponentTypeOfAppType(row[2]);
    if (info == nullptr) continue;
    if (info->type != kExternalEsBusType && info->type != kExternalProbelType) {
      if (m_log) m_log->Log(llmLxDebug, "Cant get MajorComponentType from AppType");
      continue;
    }
    std::lock_guard guard(m_repsLock);
    m_reps.push_back(std::make_unique<CComponentRepApp>(context, info->type, row[1]));
  }
  // Counts the rows read, those passed over included.
  if (m_log) m_log->Log(llmLxDebug, controller + " This many apps in DB: " + std::to_string(rows.size()));
}

bool CLxHostRep::RouterServersAndDistributorsStarted() const {
  std::vector<ComponentHealth> components;
  for (const CComponentRep* rep : Representations()) {
    if (!rep->IsApp()) components.push_back({rep->Type(), rep->ReportedHealth()});
  }
  // Qualified because the plain name would find this member function, which takes no list.
  return lx::master::RouterServersAndDistributorsStarted(components);
}

// Gives a snapshot, so that callers can go through the list without holding m_repsLock, which
// CheckComponent and LogProcess take themselves. The pointers stay valid until the destructor, as
// nothing else removes a representation.
std::vector<CComponentRep*> CLxHostRep::Representations() const {
  std::lock_guard guard(m_repsLock);
  std::vector<CComponentRep*> reps;
  for (const auto& rep : m_reps) reps.push_back(rep.get());
  return reps;
}

bool CLxHostRep::HostArrived() {
  std::vector<ProcessEntry> processes;
  return m_agent->GetProcessesInfo(&processes);
}

void CLxHostRep::ThreadMain() {
  // The agent representation always takes its own host as running; the host has arrived once
  // its agent lists the host's processes, which the rounds go by. The rounds start then, or
  // once kArrivalWait has passed since checking began without it.
  std::optional<std::chrono::steady_clock::time_point> arrivalLimit;
  bool arrived = false;
  // Either flag ends the rounds, but the shut-down phase below follows only a pending shut-down;
  // StopThread by itself skips it.
  while (m_running && !m_pendingShutdown) {
    if (m_permissions.checking) {
      // Set on the first pass that finds checking on, so time spent before that permission does
      // not use up the wait.
      if (!arrivalLimit) arrivalLimit = std::chrono::steady_clock::now() + kArrivalWait;
      if (!arrived) arrived = HostArrived() || std::chrono::steady_clock::now() >= *arrivalLimit;
      if (arrived) {
        m_agent->KeepConnected();
        for (CComponentRep* rep : Representations()) {
          // Looked at before each representation, so that a stop waits for the check in progress
          // and not for the rest of the round.
          if (!m_running || m_pendingShutdown) break;
          CheckComponent(*rep);
        }
        // Runs on this thread, so the step must not call StopThread: the thread would be joining
        // itself.
        if (m_activeStep) m_activeStep();
      }
    }
    // Signalling a shut-down or a stop sets this event, so neither has to sit out the period. The
    // period is read again on each pass, and a change applies from the next wait.
    m_wakeUp.Wait(m_permissions.pollPeriodMs);
  }
  if (m_pendingShutdown) {
    const std::vector<CComponentRep*> reps = Representations();
    // A component the bus started for a client's call, after the process a representation knew
    // had ended, is told and shut down like the others.
    for (CComponentRep* rep : reps) rep->TakeCopyStartedForAClient();
    for (auto rep = reps.rbegin(); rep != reps.rend(); ++rep) (*rep)->NotifyOfPendingShutdown();
    RunShutdownPhase();
  }
  // Comes last, since StopThread takes this event as the sign that its join will not be held up.
  m_threadEnded.Set();
}

// Exceptions end here, so one failing component does not keep the round from the others or end the
// thread.
void CLxHostRep::CheckComponent(CComponentRep& rep) {
  try {
    std::int32_t processId = rep.CheckLiveComponent();
    if (rep.KillIfRogue()) {
      LogProcess(llmLxDebug, processId, "now dead");
      // Zeroed after the log line, which still needs the ID, so that the ended process is not
      // entered in the map.
      processId = 0;
    }
    if (processId == 0) return;
    std::lock_guard guard(m_repsLock);
    // emplace leaves an existing entry alone. If process 812 was entered as type 0 and is now
    // found for type 2, the change is logged and the entry becomes 2. Entries stay until the
    // destructor, so a process that no representation holds any more is still known as a
    // component's.
    const auto [entry, added] = m_processTypes.emplace(processId, rep.Type());
    if (!added && entry->second != rep.Type()) {
      if (m_log) {
        m_log->Log(llmLxWarnings, "ProcID " + std::to_string(processId) + "(now a " + ComponentTypeTag(rep.Type()) +
                                      ") had a different ComponentType (" + ComponentTypeTag(entry->second));
      }
      entry->second = rep.Type();
    }
  } catch (...) {
    lx::LogCaught(m_log, "CheckComponent()");
  }
}

// Answers the permission and not the reason for waking: a kind allowed before the stop is still
// shut down.
bool CLxHostRep::WaitForPermission(int kind) {
  std::unique_lock guard(m_shutdownLock);
  m_shutdownChanged.wait(guard, [&] { return m_okToShutdown[kind] || m_stopping; });
  return m_okToShutdown[kind];
}

void CLxHostRep::RunShutdownPhase() {
  for (int kind = 0; kind < kShutdownKinds; ++kind) {
    // A kind skipped because of a stop is not marked, so IsShutdown goes on answering false for
    // it.
    if (!WaitForPermission(kind)) continue;
    ShutdownKind(kind);
  }
}

// The applications' kind has two steps: the applications go first and the kind is marked done,
// then the panel servers follow. A caller waiting for kShutdownApps can therefore go on while the
// panel servers are still being shut down. The other kinds are marked once their components have
// been through CommenceShutdown.
void CLxHostRep::ShutdownKind(int kind) {
  const std::vector<CComponentRep*> reps = Representations();
  const auto markDone = [&] {
    {
      std::lock_guard guard(m_shutdownLock);
      m_isShutdown[kind] = true;
    }
    m_shutdownChanged.notify_all();
  };
  if (kind == kShutdownApps) {
    // An exception must not leave this thread function, which would end the whole process.
    // Catching it here also lets the kind be marked, so a waiter is not held until its time runs
    // out.
    try {
      for (CComponentRep* rep : reps) {
        if (rep->IsApp()) rep->CommenceShutdown(true);
      }
    } catch (...) {
      LogLine(llmLxWarnings, lx::CaughtExceptionLine("CLxHostRep::ShutdownKind() shutting down the applications"));
    }
    markDone();
  }
  try {
    for (CComponentRep* rep : reps) {
      if (rep->Type() == kTypeOfKind[kind] && !rep->IsApp()) rep->CommenceShutdown(true);
    }
  } catch (...) {
    LogLine(llmLxWarnings, lx::CaughtExceptionLine("CLxHostRep::ShutdownKind() shutting down a component"));
  }
  if (kind != kShutdownApps) markDone();
}

// Kind 1 answers true for type 2, the distributor, and for no other type; kind 0 goes by the
// table's App_Type instead.
bool CLxHostRep::KindShutsDown(int kind, std::int32_t type) {
  if (kind < 0 || kind >= kShutdownKinds) return false;
  if (kind == kShutdownApps) {
    // The applications are the types the App table configures; the panel server is one of them.
    const ComponentTypeInfo* info = FindComponentType(type);
    return info != nullptr && info->appType != kNotConfiguredAppType;
  }
  return type == kTypeOfKind[kind];
}

std::vector<std::int32_t> CLxHostRep::ProcessesOfKind(int kind) const {
  std::vector<std::int32_t> processes;
  if (kind < 0 || kind >= kShutdownKinds) return processes;
  for (const CComponentRep* rep : Representations()) {
    const std::int32_t processId = rep->GetDescription().processId;
    // What ShutdownKind shuts down for the kind.
    const bool ofKind = rep->IsApp() ? kind == kShutdownApps : rep->Type() == kTypeOfKind[kind];
    // ID 0 stands for no known process. For kind 0 the list holds applications and panel servers
    // alike, as kTypeOfKind[0] is the panel server.
    if (processId != 0 && ofKind) processes.push_back(processId);
  }
  return processes;
}

void CLxHostRep::OnProcessStateChange(const LxProcessData& data) {
  try {
    // Reports that the master itself is rogue or gone are logged and go no further, so it never
    // ends its own process here.
    const bool own = data.lProcessID == CurrentProcessId();
    switch (data.eProcessStatus) {
      case psLxPending: return;
      case psLxOk: LogProcess(llmLxDebug, data.lProcessID, "Reported Ok (arrived)"); return;
      case psLxRogue:
        LogProcess(llmLxWarnings, data.lProcessID, "Reported Rogue");
        if (own) {
          LogProcess(llmLxDebug, data.lProcessID, "Oh dear, I'm rogue");
          return;
        }
        if (!IsComponentProcess(data.lProcessID)) {
          // Only this master's components are its to end: the agent also lists other programs.
          LogProcess(llmLxDebug, data.lProcessID, "not one of my components; left alone.");
          return;
        }
        // The representations are matched by the process ID they hold, so they are told before the
        // process is ended.
        NotifyComponentsOfProcess(data.lProcessID, psLxRogue);
        LogProcess(llmLxDebug, data.lProcessID, "Killing.");
        m_agent->Kill(data.lProcessID);
        return;
      case psLxGone:
        LogProcess(llmLxDebug, data.lProcessID, "Reported Gone");
        if (own) {
          LogProcess(llmLxDebug, data.lProcessID, "Excuse me, I am NOT dead.");
          return;
        }
        NotifyComponentsOfProcess(data.lProcessID, psLxGone);
        return;
    }
    // Reached by status values without a case above, as every case returns.
    LogProcess(llmLxDebug, data.lProcessID,
               "Reported unknown Proc status, #" + std::to_string(static_cast<int>(data.eProcessStatus)));
  } catch (...) {
    lx::LogCaught(m_log, "CLxHostRep::OnProcessStateChange()");
  }
}

bool CLxHostRep::IsComponentProcess(std::int32_t processId) const {
  if (processId == 0) return false;
  for (CComponentRep* rep : Representations()) {
    if (rep->GetDescription().processId == processId) return true;
  }
  // Locked after the loop, because Representations takes the same mutex.
  std::lock_guard guard(m_repsLock);
  return m_processTypes.count(processId) != 0;
}

void CLxHostRep::NotifyComponentsOfProcess(std::int32_t processId, LxProcessStatus status) {
  try {
    for (CComponentRep* rep : Representations()) {
      if (rep->GetDescription().processId == processId) rep->OnProcessState(status);
    }
  } catch (...) {
    lx::LogCaught(m_log, "NotifyComponentsOfProcess()");
  }
}

void CLxHostRep::SignalPendingShutdown() {
  // The flag goes before the event: a thread woken first could find no shut-down pending and wait
  // out another period.
  m_pendingShutdown = true;
  m_wakeUp.Set();
}

// A permission is kept once given, and the thread takes the kinds in ascending order. Allowing
// kind 2 first has no effect until kinds 0 and 1 have had their turn.
void CLxHostRep::SetOkToShutdown(int kind) {
  if (kind < 0 || kind >= kShutdownKinds) {
    if (m_log) m_log->Log(llmLxErrors, "CLxHostRep::SetOkToShutdown(...) called with unknown type");
    return;
  }
  {
    std::lock_guard guard(m_shutdownLock);
    m_okToShutdown[kind] = true;
  }
  m_shutdownChanged.notify_all();
}

bool CLxHostRep::IsShutdown(int kind) {
  if (kind < 0 || kind >= kShutdownKinds) {
    if (m_log) m_log->Log(llmLxErrors, "CLxHostRep::IsShutdown(...) called with unknown type");
    return false;
  }
  std::lock_guard guard(m_shutdownLock);
  return m_isShutdown[kind];
}

bool CLxHostRep::WaitUntilShutdown(int kind, std::chrono::milliseconds time) {
  // IsShutdown logs the unknown kind and answers false, so the array is not indexed out of range.
  if (kind < 0 || kind >= kShutdownKinds) return IsShutdown(kind);
  std::unique_lock guard(m_shutdownLock);
  // Answers the flag as it stands when the wait ends; a time of zero just reads the present state.
  return m_shutdownChanged.wait_for(guard, time, [&] { return m_isShutdown[kind]; });
}

// May be called again, as the destructor does: once the thread is joined, the call returns at the
// joinable test.
void CLxHostRep::StopThread() {
  m_running = false;
  {
    // Set under the lock, so that WaitForPermission cannot miss the change between testing its
    // condition and going to sleep.
    std::lock_guard guard(m_shutdownLock);
    m_stopping = true;
  }
  m_shutdownChanged.notify_all();
  m_wakeUp.Set();
  if (!m_thread.joinable()) return;
  // This limit only decides which line is logged; the join below waits as long as the thread
  // needs.
  if (m_threadEnded.Wait(static_cast<std::uint32_t>(kThreadStopWait.count()))) {
    LogLine(llmLxDebug, "Background Thread for host rep has stopped normally");
  } else {
    // A thread inside a call to a component ends when the call does (the bus bounds every call).
    LogLine(llmLxErrors, "Background Thread for host rep is still in a call; waiting for it");
  }
  m_thread.join();
}

}  // namespace lx::master

/*
 * Brings the master up in stages and then keeps its active or standby role. Init opens the log,
 * makes sure of the agent, obtains the database object, creates the host representation and opens
 * the start permissions one group after another. The host's thread reads those permissions in its
 * rounds and calls back into IsMasterActive after each, which passes the role on to m_state.
 * m_hostLock guards the database object and the host representation; users copy the pointer under
 * it and work on the copy, so long calls run without the lock.
 */
#include "Master.h"

#include <charconv>
#include <csignal>
#include <filesystem>

#include "ComponentTypes.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::master {

namespace {

constexpr std::uint32_t kDatabaseRetryMs = 5000;
// The most the panel servers and applications wait for the router servers and distributors: a
// start that has not ended by then holds them back no longer.
constexpr std::chrono::seconds kStartedComponentsWait{30};
constexpr const char* kRouteToolProgram = "lxroute";
// How often the wait for the command-line interpreter looks at the master's stop, and how long
// the interpreter then has to end on SIGTERM.
constexpr std::uint32_t kRouteToolLookMs = 100;
constexpr std::chrono::milliseconds kRouteToolStopGrace{2000};
constexpr const char* kOwnFamilyProtocols = "1,7";
constexpr const char* kMxpuProtocols = "13";
// Product type numbers of the summary: the edition the installation is of.
constexpr std::int32_t kProductThisSystem = 1;
constexpr std::int32_t kProductPredecessor = 2;

// The clause names Router_ID, so it fits a count over the Router table. For "1,7" it ends in
// "RouterControl_Protocol IN (1,7)"; the text goes into the SQL as it stands and has to be a
// comma-separated list of numbers.
std::string RouterProtocolClause(const char* protocols) {
  return std::string("INNER JOIN RouterControl") + " ON RouterControl_Router = Router_ID  WHERE RouterControl_Protocol IN (" +
         protocols + ")";
}

// The configured address of the partner controller; empty on a single controller.
std::string PartnerAddress() {
  // Partner number 2 reads the value "Controller2IP"; number 0 means that there is no partner.
  const std::uint32_t partner = ReadPartnerControllerNumber();
  return partner == 0 ? std::string() : ReadCtrlSysConfigString("Controller" + std::to_string(partner) + "IP");
}

}  // namespace

// The callbacks given to m_state capture this object, so they must not run once its members are
// being destroyed.
CLxMaster::CLxMaster()
    : m_state(&m_log, MakeHostAdapterControl(), ReadVirtualIpSettings, [this] { return RunFailoverSalvoOnce(); },
              ReadPartnerControllerNumber() != 0),
      m_partnerAddress(PartnerAddress()) {}

CLxMaster::~CLxMaster() {
  if (!m_shutdownDone) Shutdown();
  // The salvo callback uses the log and other members, so it is stopped while they still exist.
  m_state.StopFailoverSalvo();
}

void CLxMaster::OpenLog() {
  const std::string product = ReadCtrlSysConfigString("ProductName");
  m_productText = product + ", InstalledVersion " + ReadCtrlSysConfigString("InstalledVersion");
  // A log file that cannot be opened does not hold up the start.
  if (m_log.InitLogFile(CModuleVersionInfo(), kName, "LxMasterCO.log", "", llmLxVerboseDebug) != sLxSuccess) {
    m_log.Log(llmLxErrors, "Cant open local logfile");
  }
  m_log.Log(llmLxDebug, "\n\n\n" + std::string(56, '*'));
  m_log.Log(llmLxSystemEvents, "*** STARTING LXMASTER ***");
  m_log.Log(llmLxVerboseDebug, "(logging as Verbose Debug until Config can be read)");
  m_log.Log(llmLxSystemEvents, "*** STARTING LXMASTER ***");
  m_log.Log(llmLxSystemEvents, m_productText);
}

// Each block runs if the stage before it has been reached and falls through to the next, so a
// later call resumes where an earlier one left off. False means that the agent could not be
// started. A stop or an exception gives true as well, so the stage, not the result, tells whether
// the start is complete.
bool CLxMaster::Init(ILxProcessNotifySinkItf* sink, Event& stop) {
  std::lock_guard guard(m_initLock);
  if (m_state.Stage() == kStageComplete) {
    m_log.Log(llmLxErrors, "Trying to initialize more than once");
    return true;
  }
  try {
    if (m_state.Stage() == kStageNotStarted) {
      OpenLog();
      // A stop of a master that ended in the middle of it may have left the components held.
      lx::bus::ReleaseActivation();
      m_state.SetStage(kStageLogOpen);
    }
    if (m_state.Stage() == kStageLogOpen) {
      m_log.Log(llmLxSystemEvents, "Starting Agent if necessary.");
      if (!StartMyAgentIfNotRunning(&m_log)) {
        m_log.Log(llmLxErrors, "Couldn't start my Agent-you sure it's registered as a Service?");
        return false;
      }
      m_state.SetStage(kStageAgentReady);
      m_state.SetOnline();
      m_state.UpdateActive(true);  // active until the controller-state service says otherwise
    }
    if (m_state.Stage() == kStageAgentReady) {
      // A stop leaves the stage at kStageAgentReady, as the database object was not obtained.
      if (!WaitForDatabase(stop)) return true;
      m_state.SetStage(kStageDatabaseReady);
    }
    if (m_state.Stage() == kStageDatabaseReady) {
      StartHostRep(sink);
      if (!OpenStartOrder(stop)) return true;
      // Replaces the period set by StartHostRep; the host's thread picks it up at its next wait.
      m_permissions.pollPeriodMs = kRunningPollPeriodMs;
      m_state.SetStage(kStageComplete);
      m_health = chsLxOK;
      m_log.Log(llmLxSystemEvents, "Initialization complete.");
      m_shutdownDone = false;
      // Called for its effect, not its answer: it hands the role known by now to m_state.
      IsMasterActive();
    }
  } catch (...) {
    // The stage stays at the last step that was completed.
    m_log.Log(llmLxErrors, lx::CaughtExceptionLine("CLxMaster::Init()"));
  }
  return true;
}

// Tries without limit, 5000 ms apart. A stop cuts the pause short and is the one way to get false.
// The lock is taken just to store the object, not during the creation, which may take long.
bool CLxMaster::WaitForDatabase(Event& stop) {
  for (;;) {
    m_log.Log(llmLxDebug, "Starting LxDB.");
    ComPtr<IUnknown> data;
    if (SUCCEEDED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, IUnknown::kIid, data.PutVoid())) && data) {
      std::lock_guard guard(m_hostLock);
      m_data = std::move(data);
      return true;
    }
    m_log.Log(llmLxErrors, "Could not create LxDB COM object.");
    if (stop.Wait(kDatabaseRetryMs)) return false;
  }
}

void CLxMaster::StartHostRep(ILxProcessNotifySinkItf* sink) {
  ComPtr<IUnknown> data;
  {
    std::lock_guard guard(m_hostLock);
    // The copy holds its own reference, so the object outlives any change of m_data while it is
    // used below.
    data = m_data;
  }
  m_log.Log(llmLxDebug, "Getting our DefaultLocalLogMode");
  std::int32_t mode = llmLxVerboseDebug;
  // If the read fails, the log keeps the level it was opened with.
  if (CLxDbUtils::GetHostLocalLogMode(data.Get(), &mode, &m_log) == sLxSuccess) {
    m_log.SetLogMode(static_cast<LxLocalLogMode>(mode));
  }
  BuildSystemSummary();
  auto host = std::make_shared<CLxHostRep>(&m_log, sink, m_permissions, [this] { IsMasterActive(); });
  // Set before Initialize starts the thread, whose first wait already uses it.
  m_permissions.pollPeriodMs = kStartUpPollPeriodMs;
  {
    std::lock_guard guard(m_hostLock);
    // Stored before Initialize runs, so that process notifications arriving during it already find
    // the host.
    m_host = host;
  }
  m_log.Log(llmLxDebug, "Initializing Host controller representation");
  host->Initialize(data.Get());
  m_log.Log(llmLxDebug, "Host controller representation initialized.");
}

bool CLxMaster::OpenStartOrder(Event& stop) {
  // Until this is set the rounds check nothing, whatever the other permissions say.
  m_permissions.checking = true;
  // The database server runs already (the start-up created its object): this brings it back
  // within a round when it goes, instead of at the next call that needs it.
  m_permissions.databaseServer = true;
  m_permissions.routerServers = true;
  m_log.Log(llmLxSystemEvents, "Starting any Routers");
  m_permissions.distributors = true;
  m_log.Log(llmLxSystemEvents, "Starting any DistributorObjects");
  // A stop returns with the panel servers and applications still held back; running out of time
  // does not, and they are let go all the same.
  if (!WaitForRouterServersAndDistributors(stop)) return false;
  m_permissions.panelServers = true;
  m_log.Log(llmLxSystemEvents, "Starting Panel Servers");
  m_permissions.applications = true;
  m_log.Log(llmLxSystemEvents, "Starting configured applications/interfaces.");
  return true;
}

// The panel servers and applications call the distributor (the applications through its client
// protocol port, which opens at the end of its initialisation): they start once it and the router
// servers are through their start. False when the master is stopped meanwhile.
bool CLxMaster::WaitForRouterServersAndDistributors(Event& stop) {
  // The shared pointer keeps the representation alive through the wait. Without one there is
  // nothing to wait for, and the loop is passed at once.
  const std::shared_ptr<CLxHostRep> host = HostRep();
  const auto deadline = std::chrono::steady_clock::now() + kStartedComponentsWait;
  while (host && !host->RouterServersAndDistributorsStarted()) {
    // Looked at once per start-up poll period, so the wait can run past its 30 seconds by up to
    // one period.
    if (std::chrono::steady_clock::now() >= deadline) {
      m_log.Log(llmLxWarnings, "Router servers and distributors not started within " +
                                   std::to_string(kStartedComponentsWait.count()) + " s; going on");
      return true;
    }
    if (stop.Wait(kStartUpPollPeriodMs)) return false;
  }
  m_log.Log(llmLxSystemEvents, "Router servers and distributors started");
  return true;
}

// Keeps the calling thread until the program has ended or the stop is set.
void CLxMaster::RunRouteTool(Event& stop) {
  const std::string program = GetSystemPath(kLxPathBin, IsPredecessorProduct()) + kRouteToolProgram;
  std::error_code ec;
  // With the error code overload a path that cannot be examined counts as no program instead of
  // throwing.
  if (!std::filesystem::is_regular_file(program, ec)) {
    m_log.Log(llmLxDebug, "No command-line interpreter at " + program + "; not run");
    return;
  }
  std::string error;
  const std::optional<int> code = RunUntilEndOrStop(program, stop, &error);
  m_log.Log(llmLxDebug, code ? program + " ended with " + std::to_string(*code) : "Could not run " + error);
}

// Gives no value when the program could not be started; the reason is then in the error text.
std::optional<int> RunUntilEndOrStop(const std::string& program, Event& stop, std::string* error) {
  const std::unique_ptr<ChildProcess> child = ChildProcess::Start(program, {}, error);
  if (!child) return std::nullopt;
  for (;;) {
    // The wait doubles as the pause between looks at the stop. The program's end is tested first,
    // so if both happen within the same 100 ms its own exit code is returned.
    if (const std::optional<int> code = child->WaitFor(std::chrono::milliseconds(kRouteToolLookMs))) return code;
    if (stop.IsSet()) return child->Stop(SIGTERM, kRouteToolStopGrace);
  }
}

// Gathers everything in a local summary and stores it once all counts have succeeded; after a
// failed count m_summary stays as it was.
void CLxMaster::BuildSystemSummary() {
  ComPtr<IUnknown> data;
  {
    std::lock_guard guard(m_hostLock);
    data = m_data;
  }
  SystemSummary summary;
  const struct {
    const char* table;
    std::string clause;
    std::int32_t* count;
  } counts[] = {
      {"Router", "", &summary.routers},
      {"Router", RouterProtocolClause(kOwnFamilyProtocols), &summary.ownFamilyRouters},
      {"Router", RouterProtocolClause(kMxpuProtocols), &summary.mxpuRouters},
      {"Panel", "", &summary.panels},
  };
  for (const auto& count : counts) {
    const LxStatus status = CLxDbUtils::CountRows(data.Get(), count.table, count.clause, count.count, &m_log);
    // An empty record set does not count as a failure, so a system without panels, say, still gets
    // its summary.
    if (status != sLxSuccess && status != sLxEmptyRecordSet) return;
  }
  summary.installedVersion = ReadCtrlSysConfigString("InstalledVersion");
  const std::uint32_t partner = ReadPartnerControllerNumber();
  // Partner 0 gives red=0 and hosts=1 in the line below; partner 2 gives red=1 and hosts=2.
  summary.redundant = partner > 0;
  summary.hosts = partner >= 1 ? 2 : 1;
  summary.productType = IsPredecessorProduct() ? kProductPredecessor : kProductThisSystem;
  m_summary = summary;
  m_log.Log(llmLxDebug, "StatSysData:type=" + std::to_string(summary.productType) + ",ver=" + summary.installedVersion +
                            ",red=" + (summary.redundant ? "1" : "0") + ",hosts=" + std::to_string(summary.hosts) +
                            ",rtrs=" + std::to_string(summary.routers) + ",lxs=" + std::to_string(summary.ownFamilyRouters) +
                            ",mcs=" + std::to_string(summary.mxpuRouters) + ",cps=" + std::to_string(summary.panels) +
                            ",cfg=" + summary.configuration);
}

// False means that the distributor could not be reached or the call itself failed. True covers a
// salvo that was executed and the case of none to run; the status the distributor returns is
// logged but does not change the answer.
bool CLxMaster::RunFailoverSalvoOnce() {
  // The name tells the direction of the change-over: controller 1 takes over from 2 and so reads
  // the 2_TO_1 parameter.
  const char* name = ReadControllerNumber() == 1 ? "FAILOVER_SALVO_2_TO_1" : "FAILOVER_SALVO_1_TO_2";
  std::string text;
  CLxDbUtils::GetSysParam(name, &text, &m_log);
  std::int32_t id = 0;
  // from_chars skips no leading blanks and stops at the first character that is no digit: "12"
  // gives 12, " 12" gives an error.
  if (!text.empty() && std::from_chars(text.data(), text.data() + text.size(), id).ec == std::errc{}) {
    m_failoverSalvoId = id;
    m_log.Log(llmLxAllEvents, "Loading failover salvo " + std::to_string(id) + ".");
  } else {
    m_log.Log(llmLxAllEvents, "No failover salvo found in database.");
  }
  // The member keeps the last number read, so a later run that finds no number still executes that
  // one. It is 0 when there is none to run.
  const std::int32_t salvo = m_failoverSalvoId;
  if (salvo == 0) return true;
  ComPtr<ILxDevControl2Itf> distributor;
  if (FAILED(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid,
                              distributor.PutVoid()))) {
    return false;
  }
  m_log.Log(llmLxTransactions, "Executing failover salvo.");
  LxStatus status = sLxFailed;
  const HRESULT hr = distributor->ExecuteSalvo(0, lxbTrue, salvo, nullptr, &status);
  m_log.LogResult(llmLxSystemEvents, llmLxErrors, hr, status, "Failover salvo " + std::to_string(salvo));
  return SUCCEEDED(hr);
}

// Runs on the host's thread after each round and once at the end of Init. Besides answering, it
// passes the role on to m_state, so it is more than a query.
bool CLxMaster::IsMasterActive() {
  // Until the service's first answer the start-up's role stands: "not known yet" is no standby.
  const std::optional<bool> active = m_controllerState.GetControllerRole();
  if (!active) return m_state.IsActive();
  // The partner is asked only if this controller is not active, which spares the query to the
  // other controller in the active role.
  m_state.Observe(*active, !*active && IsPartnerActive());
  return *active;
}

bool CLxMaster::IsPartnerActive() {
  if (m_partnerAddress.empty()) return false;
  // Starts as false, so a partner counts as active only when the query sets it.
  bool active = false;
  bool healthy = false;
  m_controllerState.QueryControllerState(m_partnerAddress, active, healthy);
  return active;
}

void CLxMaster::GoActiveOrStandby(bool active) {
  m_log.Log(llmLxSystemEvents, active ? "Going Active..." : "Going Standby...");
  m_state.UpdateActive(active);
}

// The text is cleared first: states without wording of their own, such as marginal or terminal,
// return an empty text and speak through the severity alone. A value outside the enumeration is
// reported as no error.
void CLxMaster::GetHealthDescription(LxComponentHealthState health, LxErrSeverity* severity, std::string* text) {
  text->clear();
  switch (health) {
    case chsLxOK: *severity = nesLxNoError; return;
    case chsLxUninitialized: *severity = nesLxCritical; *text = "Uninitialized"; return;
    case chsLxMarginal: *severity = nesLxWarning; return;
    case chsLxTerminal:
    case chsLxDisabled: *severity = nesLxCritical; return;
    case chsLxMissing: *severity = nesLxCritical; *text = "Missing"; return;
    case chsLxShutdownPending:
    case chsLxShuttingDown: *severity = nesLxWarning; *text = "Shutting Down"; return;
  }
  *severity = nesLxNoError;
}

// Returns a shared pointer, so the caller's copy keeps the host alive even if m_host is replaced
// or reset meanwhile.
std::shared_ptr<CLxHostRep> CLxMaster::HostRep() {
  std::lock_guard guard(m_hostLock);
  return m_host;
}

std::vector<ComPtr<ILxComponent3Itf>> CLxMaster::ComponentPointers() {
  std::vector<ComPtr<ILxComponent3Itf>> pointers;
  if (const std::shared_ptr<CLxHostRep> host = HostRep()) {
    for (CComponentRep* rep : host->Representations()) {
      // Representations without a component at the moment are left out, so positions here do not
      // match those in Representations.
      if (ComPtr<ILxComponent3Itf> component = rep->ComponentItf()) pointers.push_back(std::move(component));
    }
  }
  return pointers;
}

void CLxMaster::OnProcessStateChange(const LxProcessData& data) {
  // A notification that comes before StartHostRep has stored the host is dropped.
  if (const std::shared_ptr<CLxHostRep> host = HostRep()) host->OnProcessStateChange(data);
}

}  // namespace lx::master

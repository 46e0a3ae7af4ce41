// Start-up, reload and shut-down of the tieline monitor, its background task, the options and the
// manager interface.
#include "TielineMonitor.h"

#include <cstdlib>
#include <cwchar>
#include <stdexcept>

#include "TielinePortSink.h"
#include "TielineReservationCall.h"
#include "TielineStatusRecord.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::tieline {
namespace {

constexpr const char* kCleanSwitchParam = "CLEAN_SWITCH_ON_PHYSLVLS";

}  // namespace

// The exclusive lock waits for notifications still running in RtrPortNotifyEvent, which hold the
// lock shared. Once this returns, no notification is inside the monitor and later ones find a null
// pointer, so the monitor can be destroyed even if the router server still holds the sink.
void CTielinePortSink::Detach() {
  std::unique_lock guard(m_lock);
  m_monitor = nullptr;
}

HRESULT CTielinePortSink::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxSuccess;
  // Shared, so that several notifications can be delivered at once while Detach is still kept out
  // until the last one has left the monitor.
  std::shared_lock guard(m_lock);
  if (m_monitor != nullptr) m_monitor->OnPortEvents(poNotifyData);
  return S_OK;
}

HRESULT CTielinePortSink::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxSuccess;
  return S_OK;
}

CLxTielineMonitor::CLxTielineMonitor(CTielineLog& log, MonitorTiming timing, RouterServerGeneration generation)
    : m_log(log),
      m_timing(timing),
      m_routerServerGeneration(std::move(generation)),
      m_sink(MakeComObject<CTielinePortSink>(this)) {}

// Shutdown joins the task and cancels the registration while the members still exist. Detach then
// covers a notification that is still under way, because the sink holds a plain pointer to this
// object.
CLxTielineMonitor::~CLxTielineMonitor() {
  Shutdown();
  m_sink->Detach();
}

// Loads the model under the tables lock, releases it to read the ports, takes it again to apply
// the readings, and only then lets the first pass run. A failed load is logged and thrown on to
// the caller. With no tielines, or with a null source, it returns before the monitor is marked as
// running.
void CLxTielineMonitor::Initialize(ILxRtrPortNotifySource4Itf* source, CTielineConfigSource& config,
                                   bool reinitialize) {
  Log(llmLxTransactions, "Beginning initialization of Tieline Monitor.");
  std::unique_lock tables(m_tables);
  try {
    PopulateTielineMap(config);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("TielineMonitor: initializing tieline container"));
    throw;
  }
  if (m_oTielineMap.empty()) {
    Log(llmLxTransactions, "Completed initialization of Tieline Monitor, no tielines.");
    return;
  }
  if (m_poRtrPortNotifySource) {
    LxStatus status = sLxSuccess;
    m_poRtrPortNotifySource->RtrPortCancelNotify(m_sink.Get(), &status);
    m_poRtrPortNotifySource = nullptr;
  }
  if (source == nullptr) return;
  m_poRtrPortNotifySource = source;
  m_config = &config;
  // The whole list is assigned, not appended to, so a reload does not enter the strategies twice.
  m_oStrategies = {&CLxTielineMonitor::FindExistingTielinePathWithThisSrc,
                   &CLxTielineMonitor::FindAndReuseExistingPathForThisDst,
                   &CLxTielineMonitor::FindGroupedTielinePlaceholderReservation,
                   &CLxTielineMonitor::ReserveNewTielinePath};
  {
    std::lock_guard state(m_stateLock);
    // Set before the containers are loaded, so that WaitUntilReady waits for the first pass from
    // here on; while the flag is false it gives up at once.
    m_bRunning = true;
  }
  // Used from the catch blocks below, before they rethrow. Clearing the flag and notifying wakes
  // the callers in WaitUntilReady, which then return false without sitting out the full lockWait.
  auto fail = [this](const char* step) {
    Log(llmLxErrors, lx::CaughtExceptionLine(std::string("CLxTielineMonitor::Initialize() ") + step));
    std::lock_guard state(m_stateLock);
    m_bRunning = false;
    m_stateChanged.notify_all();
  };
  try {
    PopulatePhysLevelMap(config);
    PopulateTielinePortMaps(config);
    PopulateTielinePathMaps(config);
    PopulateSourceDevices(config);
    PopulateTielineGroupMap(config);
    PopulateFreeSourcePortMap(config);
    PopulateEmbeddedMap(config);
    // Reservations kept over a reload hold their tielines in the reloaded paths too.
    if (reinitialize) ApplyKeptReservationsToPaths();
  } catch (...) {
    fail("initializing tieline db containers");
    throw;
  }
  try {
    // Comes after the containers, because the clean switch levels are checked against
    // m_oPhysLevelLookupMap.
    ReadOptions(config);
  } catch (...) {
    fail("initializing tieline sys params");
    throw;
  }
  // The ports are registered and read with the tables lock released.
  PortReadings readings = BeginPortReading(true);
  tables.unlock();
  ReadPorts(readings);
  tables.lock();
  ApplyPortReadings(readings);
  // Has to be released before the first pass, which takes m_tables itself with a time limit: a
  // task thread started under this lock could time out and skip its pass.
  tables.unlock();
  try {
    // Without a background task the first pass runs on the caller's thread, and only if the
    // monitor is not ready yet. With one, a thread that is already running is kept over a reload
    // and its next cycles work on the new tables.
    if (!m_timing.backgroundTask) {
      if (!IsReady()) RunFirstPass();
    } else if (!m_task.joinable()) {
      StartTask();
    }
  } catch (...) {
    fail("starting the tieline background thread");
    throw;
  }
  Log(llmLxTransactions, "Completed initialization of Tieline Monitor.");
}

void CLxTielineMonitor::ReadOptions(CTielineConfigSource& config) {
  // Only the exact text "1" turns an option on; an empty value, "true" or "01" leaves it off.
  m_bAutoFreeSrc = config.SysParam("AUTO_FREESRC") == "1";
  m_bStatusPlaceHolders = config.SysParam("STATUS_PLACE_HOLDERS") == "1";
  ParseCleanSwitchOnPhysLevelsParam(config.SysParam(kCleanSwitchParam));
}

// All or nothing: one unknown level empties the whole set. With "3,7" and only level 3 configured,
// 3 is inserted, 7 is logged, and the set is then cleared and sLxFailed returned. An empty value
// is a success with no levels.
LxStatus CLxTielineMonitor::ParseCleanSwitchOnPhysLevelsParam(const std::string& value) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::ParseCleanSwitchOnPhysLevelsParam.");
  m_oCleanSwitchPhysLevels.clear();
  if (value.empty()) return sLxSuccess;
  bool failed = false;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t comma = value.find(',', start);
    // The last item has no comma after it, so it ends at the end of the text. For "3,7" the first
    // round takes "3" and sets start to 2; the second takes "7" and sets start to 4, past the size
    // of 3, which ends the loop. A trailing comma adds no empty item.
    if (comma == std::string::npos) comma = value.size();
    const std::string item = value.substr(start, comma - start);
    start = comma + 1;
    // An item without leading digits gives 0, which passes only if 0 is a configured level.
    const long number = std::strtol(item.c_str(), nullptr, 10);
    const auto level = static_cast<std::int32_t>(number);
    if (m_oPhysLevelLookupMap.count(level) != 0) {
      m_oCleanSwitchPhysLevels.insert(level);
    } else {
      Log(llmLxErrors, "Problems parsing sysparam ", kCleanSwitchParam, " Invalid Phys Level: ", number, ".");
      // The loop goes on after a bad item, so that a single run logs each unknown level.
      failed = true;
    }
  }
  if (failed) {
    m_oCleanSwitchPhysLevels.clear();
    Log(llmLxTransactions, "ParseCleanSwitchOnPhysLevelsParam() Parsing Embedded Video Dest Port SysParam failed.");
    return sLxFailed;
  }
  std::string text = std::string("Parsing results for: ") + kCleanSwitchParam + "\n";
  for (std::int32_t level : m_oCleanSwitchPhysLevels) text += "   PhysLevel: " + std::to_string(level) + " ";
  Log(llmLxTransactions, text);
  return sLxSuccess;
}

void CLxTielineMonitor::StartTask() {
  {
    std::lock_guard state(m_stateLock);
    // Both flags are reset before the thread exists; a stop flag left from an earlier StopTask
    // would end the new task right after its first pass.
    m_bBackgroundTaskReady = false;
    m_stopTask = false;
  }
  m_task = std::thread([this] { BackgroundTask(); });
}

void CLxTielineMonitor::StopTask() {
  {
    std::lock_guard state(m_stateLock);
    m_bRunning = false;
    m_bBackgroundTaskReady = false;  // a later Initialize starts with a first pass again
    m_stopTask = true;
    m_stateChanged.notify_all();
  }
  // Joined with m_stateLock released, since the task needs that lock to see the stop flag. The
  // join lasts until the cycle in progress has ended.
  if (m_task.joinable()) m_task.join();
}

// The registration is cancelled before the model goes, outside the tables' lock (the router
// server may be delivering to the monitor, which waits for that lock): left behind, it would have
// the router server call a sink that is gone.
void CLxTielineMonitor::Shutdown() {
  StopTask();
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  {
    std::lock_guard tables(m_tables);
    // The copy holds its own reference, so the source stays alive for the cancel call after the
    // lock is released.
    source = m_poRtrPortNotifySource;
  }
  if (source) {
    LxStatus status = sLxSuccess;
    source->RtrPortCancelNotify(m_sink.Get(), &status);
  }
  try {
    // Exceptions end here because the destructor calls Shutdown, and one escaping from a
    // destructor would terminate the process.
    Cleanup();
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxTielineMonitor::Shutdown() shutting down tieline ports"));
  }
}

void CLxTielineMonitor::Cleanup() {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::Cleanup.");
  std::lock_guard tables(m_tables);
  m_oUpstreamTielinePortMap.clear();
  m_oDownstreamTielinePortMap.clear();
  m_oUpstreamPortsByTieline.clear();
  m_oDownstreamPortsByTieline.clear();
  m_oFreeSourcePortMap.clear();
  m_oReservationsByDstPort.clear();
  m_oReservationsByTieline.clear();
  m_oReservationsByPath.clear();
  m_oReservationsBySrcPort.clear();
  m_oSortedTielinePaths.clear();
  m_oTielinePathMap.clear();
  m_oPendingDemuxRequests.clear();
  // From here on Control() returns null.
  m_poRtrPortNotifySource = nullptr;
  m_config = nullptr;
}

// The task's first pass: reads the tieline ports, brings the reservations in step with them and
// sends what that queued; the monitor is ready after it.
void CLxTielineMonitor::RunFirstPass() {
  Log(llmLxTransactions, "Begin initialization of TielineBackgroundTask.");
  {
    PortReadings readings;
    const bool read = ReadTielinePorts(m_timing.cycleLockWait, readings);
    std::unique_lock tables(m_tables, std::defer_lock);
    if (read && tables.try_lock_for(m_timing.cycleLockWait)) {
      Log(llmLxTransactions, "TielineBackgroundTask(Initializing) requesting mutex");
      try {
        RunFullPass(readings);
      } catch (...) {
        Log(llmLxErrors, lx::CaughtExceptionLine("CLxTielineMonitor::BackgroundTask() initialising"));
      }
      // What the first pass re-creates or removes is the state found at start, not a change.
      m_oPendingTielineChanges.clear();
      Log(llmLxTransactions, "TielineBackgroundTask(Initializing) released mutex");
    } else {
      Log(llmLxErrors, "TielineBackgroundTask(Initializing) mutex WAIT_TIMEOUT: 0.");
    }
  }
  SendRouterCalls();
  {
    std::lock_guard state(m_stateLock);
    // Ready means that the first pass is over, not that it succeeded: the flag is also set after a
    // lock timeout or a logged exception, and a later full pass reads the ports again.
    m_bBackgroundTaskReady = true;
    m_stateChanged.notify_all();
  }
  Log(llmLxTransactions, "Completed initialization of TielineBackgroundTask.");
}

void CLxTielineMonitor::BackgroundTask() {
  RunFirstPass();
  int cycle = 0;
  for (;;) {
    {
      // No cycle starts while a reservation runs.
      std::unique_lock state(m_stateLock);
      // This wait has no time limit, so code that brings m_reservationsInProgress down to 0 must
      // notify m_stateChanged, or the task stays here until it is stopped.
      m_stateChanged.wait(state, [this] { return m_stopTask || m_reservationsInProgress == 0; });
      if (m_stopTask) return;
    }
    ++cycle;
    const bool fullPass = cycle >= m_timing.cyclesPerFullPass;
    // The count restarts only after a full pass that got its locks. With cyclesPerFullPass at 5,
    // cycles 1 to 4 are short and the fifth is full; if that one times out, the count goes to 6
    // and the next cycle tries the full pass again.
    if (RunCycle(fullPass) && fullPass) cycle = 0;
    std::unique_lock state(m_stateLock);
    // The predicate looks at the stop flag alone, so other notifications on m_stateChanged do not
    // cut the pause short, while StopTask ends it at once.
    if (m_stateChanged.wait_for(state, m_timing.cyclePeriod, [this] { return m_stopTask; })) return;
  }
}

// Returns false only when the port reading or the tables lock was not obtained in time; the
// pending changes then stay queued for the next cycle. A pass that throws is logged and still
// counts as run.
bool CLxTielineMonitor::RunCycle(bool fullPass) {
  PortReadings readings;
  if (fullPass && !ReadTielinePorts(m_timing.cycleLockWait, readings)) {
    Log(llmLxErrors, "TielineBackgroundTask(processing) mutex WAIT_TIMEOUT: 0.");
    return false;
  }
  std::vector<TielineChange> changes;
  {
    std::unique_lock tables(m_tables, std::defer_lock);
    const bool locked = tables.try_lock_for(m_timing.cycleLockWait);
    Log(llmLxDebug, "TielineBackgroundTask(processing) requesting mutex");
    if (!locked) {
      Log(llmLxErrors, "TielineBackgroundTask(processing) mutex WAIT_TIMEOUT: 0.");
      return false;
    }
    // Swapped out under the lock, before the passes below add to the queue, so each change is
    // handed to the subscribers once.
    changes.swap(m_oPendingTielineChanges);
    try {
      ProcessDemuxTielines();
      // The changes of this pass are delivered by the next cycle.
      if (fullPass) RunFullPass(readings);
    } catch (...) {
      Log(llmLxErrors, lx::CaughtExceptionLine("CLxTielineMonitor::RunCycle()"));
    }
    Log(llmLxDebug, "TielineBackgroundTask(processing) released mutex");
  }
  // The router server and the subscribers are called with m_tables released, so a slow call does
  // not block the tables and a subscriber can query the monitor from its callback.
  SendRouterCalls();
  DeliverChanges(std::move(changes));
  return true;
}

bool CLxTielineMonitor::IsReady() const {
  std::lock_guard state(m_stateLock);
  return m_bRunning && m_bBackgroundTaskReady;
}

bool CLxTielineMonitor::WaitUntilReady() {
  std::unique_lock state(m_stateLock);
  m_stateChanged.wait_for(state, m_timing.lockWait, [this] { return m_bBackgroundTaskReady || !m_bRunning; });
  // Tested again after the wait, because it also ends on a timeout, a failed Initialize or a stop,
  // and those must give false.
  return m_bRunning && m_bBackgroundTaskReady;
}

// Takes no lock itself, so a caller that can run beside Initialize or Cleanup has to hold
// m_tables. The result is null when no source is registered.
ComPtr<ILxRtrControl4Itf> CLxTielineMonitor::Control() {
  ComPtr<ILxRtrControl4Itf> control;
  if (m_poRtrPortNotifySource) m_poRtrPortNotifySource.As(control);
  return control;
}

std::vector<TielineReservation> CLxTielineMonitor::Reservations() {
  std::lock_guard tables(m_tables);
  std::vector<TielineReservation> list;
  for (const auto& [tieline, reservation] : m_oReservationsByTieline) {
    // Automatically generated reservations are listed only when the STATUS_PLACE_HOLDERS option is
    // on.
    if (!reservation->bAutoGenerated || m_bStatusPlaceHolders) list.push_back(*reservation);
  }
  return list;
}

LxStatus CLxTielineMonitor::ReservePaths(const std::vector<LxTielinePathRequest>& paths,
                                         std::vector<LxTielineReservation>& results) {
  std::vector<TielinePathRequest> requests;
  for (const LxTielinePathRequest& p : paths) requests.push_back(FromWords(p));
  std::vector<TielinePathRsp> hops;
  const LxStatus status = ReserveTielinePaths(requests, hops);
  // The hops are passed on whatever the status is, and are appended to what results already holds.
  for (const TielinePathRsp& hop : hops) results.push_back(ToWords(hop));
  return status;
}

LxStatus CLxTielineMonitor::GetTielineStatus(std::vector<LxTielineStatus>& list) {
  for (const TielineReservation& r : Reservations()) list.push_back(ToStatusRecord(r.lTielineID, r));
  return sLxSuccess;
}

LxStatus CLxTielineMonitor::RegisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) {
  std::lock_guard guard(m_subscriberLock);
  // The plain pointer is kept, so a subscriber must unregister before it is destroyed. A null
  // pointer is ignored and still reported as a success.
  if (subscriber != nullptr) m_oTielineSubscribers.insert(subscriber);
  return sLxSuccess;
}

LxStatus CLxTielineMonitor::UnregisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) {
  // Waits for a delivery in progress on another thread, so after this returns the subscriber is no
  // longer called.
  std::lock_guard guard(m_subscriberLock);
  m_oTielineSubscribers.erase(subscriber);
  return sLxSuccess;
}

void CLxTielineMonitor::DeliverChanges(std::vector<TielineChange> changes) {
  if (changes.empty()) return;
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::ProcessNotifications.");
  std::vector<LxTielineStatus> records;
  for (const TielineChange& change : changes) records.push_back(ToStatusRecord(change.eChangeKind, change.oReservation));
  // Held during the callbacks, so a subscriber must not register or unregister from within
  // TielineStatusChange: the set is being walked under this lock.
  std::lock_guard guard(m_subscriberLock);
  Log(llmLxTransactions, "Sending notification of ", changes.size(), " tieline changes to ",
      m_oTielineSubscribers.size(), " subscribers.");
  for (CLxTielineChangeSubscriberItf* subscriber : m_oTielineSubscribers) {
    try {
      subscriber->TielineStatusChange(records);
    } catch (...) {
      // One failing subscriber does not keep the changes from the others.
    }
  }
}

// Returns a copy, which stays valid after the lock is released and the tables are reloaded.
std::optional<CLxTielineMonitor::UpstreamPort> CLxTielineMonitor::FindUpstreamPort(Port port) {
  std::lock_guard tables(m_tables);
  auto it = m_oUpstreamTielinePortMap.find(port);
  if (it == m_oUpstreamTielinePortMap.end()) return std::nullopt;
  return it->second;
}

std::optional<CLxTielineMonitor::DownstreamPort> CLxTielineMonitor::FindDownstreamPort(Port port) {
  std::lock_guard tables(m_tables);
  auto it = m_oDownstreamTielinePortMap.find(port);
  if (it == m_oDownstreamTielinePortMap.end()) return std::nullopt;
  return it->second;
}

std::vector<std::int32_t> CLxTielineMonitor::PathSegmentStates(std::int32_t pathId) {
  std::lock_guard tables(m_tables);
  std::vector<std::int32_t> states;
  auto it = m_oTielinePathMap.find(pathId);
  if (it == m_oTielinePathMap.end()) return states;
  // A held segment gives 0 and a free one 1, so a path whose first segment is held and whose
  // second is free gives {0, 1}. An unknown path gives an empty list.
  for (const auto& [index, held] : it->second->busy) states.push_back(held ? 0 : 1);
  return states;
}

}  // namespace lx::tieline

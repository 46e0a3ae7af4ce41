/*
 * Runs the life of the process's router server from start-up to tear-down. Initialize lets the
 * installed start-up build the routers and keeps the operations pointer it hands back; CheckReady
 * then combines the initialised flag and the health state into the status that gates requests.
 * ShutdownPending and Cleanup move the health state on, and the flag stays set, so a server once
 * shut down answers shutting down and not uninitialised. The start-up has to be installed before
 * Initialize is called.
 */
#include "Server/LxRtrServerCO/Objects/RtrServer.h"

#include <algorithm>

namespace {

// Finds no level: what a reload sees before the start-up has built any router.
class NoLevels : public CDeviceLookupLevels {
 public:
  CRtrPhysLvl* FindLevel(std::int32_t) override { return nullptr; }
  std::vector<CRtrPhysLvl*> AllLevels() override { return {}; }
  void SetDeviceConnections(CRtrPhysLvl*, const std::vector<CDeviceConnection>&) override {}
};

}  // namespace

CRtrServer::CRtrServer() : m_notify(&m_log) {}

CRtrServer::~CRtrServer() = default;

void CRtrServer::SetStartup(std::unique_ptr<CRtrServerStartup> startup) { m_startup = std::move(startup); }

void CRtrServer::SetLockStateSaves(std::function<bool()> saved) {
  std::lock_guard guard(m_savesLock);
  m_lockStatesSaved = std::move(saved);
}

void CRtrServer::AnswerLockStateSaves(std::vector<LxStatus>* items) {
  // With no succeeded item there is nothing to take back, so the wait for the save is skipped.
  if (items == nullptr || std::find(items->begin(), items->end(), sLxSuccess) == items->end()) return;
  std::function<bool()> saved;
  {
    std::lock_guard guard(m_savesLock);
    // Copied under the lock and called outside it, because the call may wait and SetLockStateSaves
    // would be held up meanwhile.
    saved = m_lockStatesSaved;
  }
  if (!saved || saved()) return;
  // Refusals keep their own status: {success, locked} becomes {Failed File IO, locked}.
  std::replace(items->begin(), items->end(), sLxSuccess, sLxFailedFileIO);
  m_log.Log(llmLxErrors, "A lock/protect change is in force but not saved: answered Failed File IO (44).");
}

LxStatus CRtrServer::Initialize(IUnknown* lxData) {
  if (m_initialized) return sLxSuccess;
  const LxComponentHealthState health = m_health.load();
  if (health == chsLxShutdownPending || health == chsLxShuttingDown) return sLxShuttingDown;
  if (m_attemptsLeft.load() <= 0) return sLxConfigError;
  // Counted before the start-up is looked for, so a call without one uses up an attempt too.
  --m_attemptsLeft;
  m_log.Log(llmLxSystemEvents, "Started initialization of router server.");
  if (!m_startup) {
    m_log.Log(llmLxErrors, "This router server has no start-up to build its routers from the database.");
    return sLxConfigError;
  }
  CRtrServerOperations* operations = nullptr;
  const LxStatus status = m_startup->Start(*this, lxData, &operations);
  if (status != sLxSuccess || operations == nullptr) {
    m_log.Log(llmLxErrors, "The router server's start-up failed with status " + std::to_string(status) + ".");
    return status != sLxSuccess ? status : sLxConfigError;
  }
  // Stored before the health and the initialised flag: a thread that CheckReady tells success then
  // finds the operations set.
  m_operations = operations;
  m_health = chsLxOK;
  m_initialized = true;
  m_log.Log(llmLxSystemEvents, "Finished initialization of router server.");
  m_log.FlushLogFile();
  return sLxSuccess;
}

LxStatus CRtrServer::CheckReady() const {
  if (!m_initialized) return sLxNotInitialized;
  switch (m_health.load()) {
    case chsLxUninitialized:
      return sLxNotInitialized;
    case chsLxOK:
      return sLxSuccess;
    case chsLxShutdownPending:
    case chsLxShuttingDown:
      return sLxShuttingDown;
    default:
      return sLxUnknownSWError;
  }
}

void CRtrServer::ShutdownPending() {
  LxComponentHealthState ready = chsLxOK;
  // The exchange succeeds only from chsLxOK, so of several callers one sends the notices, and a
  // clean-up's later state is not overwritten.
  if (!m_initialized || !m_health.compare_exchange_strong(ready, chsLxShutdownPending)) return;
  m_notify.ShutdownPendingNotify();
  if (m_startup) m_startup->ShutdownPending();
}

bool CRtrServer::Cleanup() {
  if (m_cleanedUp.exchange(true)) return false;
  m_health = chsLxShuttingDown;
  m_notify.ShutdownPendingNotify();
  if (m_startup) m_startup->Cleanup();
  m_operations = nullptr;
  m_notify.Shutdown();
  return true;
}

void CRtrServer::ReloadDeviceLookup() {
  if (m_startup) {
    m_startup->ReloadDeviceLookup(m_lookup, &m_log);
    return;
  }
  NoLevels none;
  m_lookup.Reload(none, nullptr, &m_log);
}

void CRtrServer::NotifyDatabaseChange() {
  m_log.Log(llmLxSystemEvents, "Processing DB change notification.");
  ReloadDeviceLookup();
}

namespace {

// The process's router server, made on first use and never destroyed at exit: threads may
// outlive main.
std::atomic<CRtrServer*>& RtrServerSlot() {
  static std::atomic<CRtrServer*> slot{new CRtrServer};
  return slot;
}

}  // namespace

CRtrServer& GetRtrServer() { return *RtrServerSlot().load(); }

void ResetRtrServerForTest() {
  // The new server is in place before the old one is torn down, so GetRtrServer has an object to
  // return throughout.
  CRtrServer* const old = RtrServerSlot().exchange(new CRtrServer);
  old->Cleanup();
  delete old;
}

std::shared_mutex& RtrServerLock() {
  static std::shared_mutex* const lock = new std::shared_mutex;
  return *lock;
}

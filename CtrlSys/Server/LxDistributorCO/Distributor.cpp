/*
 * Runs the life of the process's one distributor: its start, its health answer, its reloads after
 * configuration changes and its stop. Initialize() opens the log, creates the local database,
 * loads the routers, starts the salvos, registers the component and then runs start steps that are
 * shielded from one another. Shutdown() leaves the teardown to a worker thread; JoinThreads()
 * collects the workers and tears down itself if that has not happened yet. The database pointer is
 * shared under a lock, while the initialized, health and stopped flags decide which calls get
 * through.
 */
#include "Distributor.h"

#include <chrono>
#include <memory>

#include "ClientProtocolStart.h"
#include "EECPInterface.h"
#include "LxDistributorItf.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "LxspInterfaces.h"
#include "PelltonBridge.h"
#include "TielineMonitor.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Component/LxProcessImpl.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Routing/PresetMapper.h"

namespace {

constexpr auto kShutdownDelay = std::chrono::milliseconds(30);
constexpr HRESULT kNeverInitialized = static_cast<HRESULT>(0xFFFFFFFF);

// Built on first use and kept until the process ends, so the address handed to the serial and
// client protocol services stays valid while they run.
CPresetMapper& PresetMapper() {
  static CPresetMapper mapper;
  return mapper;
}

CLxspInterfaces& LxspInterfaces() {
  static CLxspInterfaces interfaces;
  return interfaces;
}

CPelltonBridgeService& PelltonBridge() {
  static CPelltonBridgeService bridge;
  return bridge;
}

// A new object of the distributor's class for the distributor's own serial interfaces.
template <class Itf>
ComPtr<Itf> MakeDistributorObject() {
  ComPtr<Itf> itf;
  lx::CreateComInstance<CLxDistributorItf>(nullptr, Itf::kIid, itf.PutVoid());
  return itf;
}

}  // namespace

CDistributor& GetDistributor() {
  static CDistributor distributor;
  return distributor;
}

CDistributor::CDistributor() : m_routerServer(m_log), m_salvos(m_log) {}

// Health counts only once m_initialized is set. A marginal distributor falls to the default and
// answers sLxUnknownSWError. During a stop the answer is sLxShuttingDown until StopEverything()
// clears m_initialized, then sLxNotInitialized.
LxStatus CDistributor::CheckReady() const {
  if (!m_initialized.load()) return sLxNotInitialized;
  switch (m_health.load()) {
    case chsLxOK:
      return sLxSuccess;
    case chsLxUninitialized:
      return sLxNotInitialized;
    case chsLxShutdownPending:
    case chsLxShuttingDown:
      return sLxShuttingDown;
    default:
      return sLxUnknownSWError;
  }
}

// Hands out a counted copy, so a caller's database outlives a teardown that empties the member
// meanwhile. The result is null before Initialize() stores it and after the teardown.
ComPtr<ILxLocalDB6Itf> CDistributor::LocalDb() {
  std::lock_guard guard(m_localDbLock);
  return m_localDb;
}

template <class Work>
void CDistributor::RunStep(const char* step, LxLocalLogMode failureLevel, Work work) {
  try {
    work();
  } catch (...) {
    m_log.Log(failureLevel, lx::CaughtExceptionLine(std::string("CDistributor::RunStartSteps() ") + step));
  }
}

HRESULT CDistributor::Initialize(IUnknown* poLxData, const std::function<void()>& openLog, ILxComponent3Itf* self,
                                 LxStatus* peStatus) {
  if (poLxData == nullptr || peStatus == nullptr) return E_POINTER;
  std::int32_t expected = 0;
  // Only the caller that moves the count from 0 to 1 goes on; later ones get success at once,
  // without waiting for the first to finish.
  if (!m_initCount.compare_exchange_strong(expected, 1)) {
    m_log.Log(llmLxWarnings, "Someone is trying to initialize LxDistributor *again*");
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // From here CheckReady() goes by m_health, and Shutdown() tears down instead of just ending the
  // process.
  m_initialized = true;
  HRESULT result = E_FAIL;
  try {
    openLog();
    *peStatus = sLxSuccess;
    m_log.Log(llmLxSystemEvents, "Started initialization of LxDistributor.");
    m_log.Log(llmLxVerboseDebug, " Create our LocalDBObj");
    ComPtr<ILxLocalDB6Itf> db = MakeComObject<CLxLocalDB>();
    if (!db) {
      m_log.Log(llmLxErrors, "Create LocalDB: CoCreateInstance failed, hr=0x80004005");
      m_log.Log(llmLxErrors, "Failed initializing");
      return E_FAIL;
    }
    m_log.Log(llmLxVerboseDebug, " Succeeded");
    m_log.Log(llmLxVerboseDebug, "Doing LxLocalDB Initialize.");
    try {
      result = db->InitializeDB();
    } catch (...) {
      result = E_FAIL;
      lx::LogCaught(m_log, "CDistributor::Initialize() initialising LxLocalDB");
    }
    // A failed load does not end the start: the database object is still stored and used below,
    // and the failure is kept in `result` for the caller.
    if (FAILED(result)) {
      char text[64];
      std::snprintf(text, sizeof text, "Create LocalDB: Initialize failed, hr=0x%X", static_cast<unsigned>(result));
      m_log.Log(llmLxErrors, text);
    }
    {
      // Must be stored before RunStartSteps(), which fetches it through LocalDb().
      std::lock_guard guard(m_localDbLock);
      m_localDb = db;
    }
    m_log.Log(llmLxVerboseDebug, "Initializing device data.");
    m_dbContext.Load(db.Get(), &m_log);
    StartSalvoThread(db.Get());
    try {
      CLxProcessImpl::StaticRegisterComponent(self);
      m_health = chsLxOK;
    } catch (...) {
      lx::LogCaught(m_log, "CDistributor::Initialize() registering the component");
      result = E_FAIL;
    }
    RunStartSteps();
    if (FAILED(result)) {
      m_log.Log(llmLxErrors, "Failed initialization of LxDistributor.");
    } else {
      m_log.Log(llmLxSystemEvents, "Successfully finished initialization of LxDistributor.");
    }
    m_log.FlushLogFile();
  } catch (...) {
    lx::LogCaught(m_log, "CDistributor::Initialize(), initialization failed");
  }
  return result;
}

// A distributor whose salvo thread could not start is marginal (until the registration).
void CDistributor::StartSalvoThread(ILxLocalDB6Itf* db) {
  m_log.Log(llmLxVerboseDebug, "Starting salvo background thread..");
  try {
    m_salvos.Start(db);
    m_log.Log(llmLxDebug, "Started Salvo thread");
  } catch (...) {
    lx::LogCaught(m_log, "CDistributor::StartSalvoThread() starting the salvos");
    if (m_health.load() != chsLxTerminal) m_health = chsLxMarginal;
  }
}

// The steps after the registration: calls are already served while they run, and a step that
// fails never stops the next.
void CDistributor::RunStartSteps() {
  ComPtr<ILxLocalDB6Itf> db = LocalDb();
  m_log.Log(llmLxVerboseDebug, "Connecting to RouterControl..");
  RunStep("connecting to RouterControl", llmLxErrors, [&] { m_routerServer.Connect(); });
  RunStep("initializing the Virtual Level Mapper", llmLxWarnings, [&] { PresetMapper().LoadFromDatabase(db.Get()); });
  RunStep("starting LXSPInterface", llmLxWarnings, [&] {
    LxspInterfaces().Start(&m_log, db.Get(), &PresetMapper(), &MakeDistributorObject<ILxRtrControl4Itf>);
  });
  RunStep("starting PelltonBridgeInterface", llmLxWarnings, [&] {
    PelltonBridgeServices services;
    // Captures `db` by value, as the bridge receives this function and may call it after
    // RunStartSteps() has returned; a reference would dangle.
    services.readDataset = [db](const std::string& sql, LxDataset* rows) {
      return CLxDbUtils::ReadDataset(db.Get(), sql, rows);
    };
    services.makeDistributor = &MakeDistributorObject<ILxDevControl2Itf>;
    services.locateProtocol = &LocateRouterProtocol;
    PelltonBridge().Start(&m_log, std::move(services));
  });
  // Comes before the client protocol server, which is given m_tielines.Monitor().
  RunStep("initializing the Tieline Monitor", llmLxErrors, [&] { m_tielines.Start(db.Get()); });
  RunStep("starting the client protocol server", llmLxErrors, [&] {
    lx::eecp::server::StartClientProtocolServer(&m_log, db, &PresetMapper(), &MakeDistributorObject<IUnknown>,
                                                m_tielines.Monitor());
  });
  RunStep("notifying the mnemonic change", llmLxWarnings, [&] {
    if (db) db->NotifyMnemonicChange();
  });
  if (ReadPartnerControllerNumber() != 0) StartJsonSync();
}

void CDistributor::StartJsonSync() {
  auto controllerState = std::make_shared<LxControllerStateReaderWriter>(kComponentName);
  m_jsonSync.Start(
      m_log, [this] { return CheckReady() == sLxSuccess; },
      [controllerState] { return controllerState->GetControllerActive(); });
}

// Only asks the salvos to stop and does not tear down. Repeated notices, or one during a shutdown,
// change nothing, so the health cannot step back from shutting down to pending.
void CDistributor::ShutdownPending() {
  m_log.Log(llmLxSystemEvents, "Received notification of pending shutdown.");
  const LxComponentHealthState health = m_health.load();
  if (health != chsLxShutdownPending && health != chsLxShuttingDown) {
    m_health = chsLxShutdownPending;
    StopThreads();
  }
}

void CDistributor::StopThreads() {
  m_log.Log(llmLxDebug, "Stopping threads.");
  m_salvos.RequestStop();
}

HRESULT CDistributor::Shutdown() {
  if (m_health.load() == chsLxShuttingDown) return S_OK;
  if (!m_initialized.load()) {
    // Nothing to tear down: a process never initialised (one the bus started for a client's call
    // just before a stop) ends as told, answering as a never-initialised distributor does.
    lx::bus::PostQuit();
    return kNeverInitialized;
  }
  // Set before the worker starts, so CheckReady() refuses calls from here on and a second
  // Shutdown() returns at once.
  m_health = chsLxShuttingDown;
  m_log.Log(llmLxSystemEvents, "Shutting down LxDistributor");
  m_jsonSync.Stop();
  StartWorker([this] { TearDown(); });
  return S_OK;
}

void CDistributor::TearDown() {
  // Gives the Shutdown() call that started this worker time to return before the services stop.
  std::this_thread::sleep_for(kShutdownDelay);
  StopEverything();
  lx::bus::PostQuit();
}

void CDistributor::StopEverything() {
  // The first caller does the work; a later one returns at once, without waiting for it to finish.
  if (m_stopped.exchange(true)) return;
  try {
    m_health = chsLxShuttingDown;
    m_log.Log(llmLxDebug, "Stopping LxDistributor");
    m_jsonSync.Stop();
    // The reloads stop first, since ReloadAfterDatabaseChange() uses the tieline monitor, the
    // salvos and the database given up below.
    m_databaseReload.Stop();
    m_mnemonicsReload.Stop();
    CEECPInterface::StopInterface();
    StopThreads();
    m_tielines.Stop();
    m_log.Log(llmLxSystemEvents, "Stopping serial services.");
    LxspInterfaces().Stop();
    m_log.Log(llmLxSystemEvents, "Stopping Pellton bridge service.");
    PelltonBridge().Stop();
    m_log.Log(llmLxSystemEvents, "Stopping salvo execution loop.");
    m_salvos.Stop();
    m_initialized = false;  // everything that registered has cancelled
    ComPtr<ILxLocalDB6Itf> db;
    {
      std::lock_guard guard(m_localDbLock);
      // Moved out under the lock but released after it, so the release cannot hold up LocalDb().
      // Callers with a copy keep the object alive.
      db = std::move(m_localDb);
    }
    if (db) m_log.Log(llmLxDebug, "Releasing LocalDB pointer.");
    db = nullptr;
    m_log.Log(llmLxSystemEvents, "Finished shutting down.");
    // The log closes after the last line is written to it.
    m_log.CloseLogFile(false);
    m_log.ReleaseLogServer();
  } catch (...) {
    // Straight on to the end of the process.
  }
}

void CDistributor::StartDatabaseReload() { RequestReload(m_databaseReload, "database"); }

void CDistributor::StartMnemonicsReload() { RequestReload(m_mnemonicsReload, "mnemonic"); }

// Every hundredth notice that joined a reload already due is logged: a client sending them in a
// loop shows.
void CDistributor::RequestReload(lx::CCoalescedWork& reload, const char* what) {
  if (!reload.Request()) return;
  // Zero is excluded because 0 % 100 is 0 too; lines appear at 100, 200 and so on.
  if (const std::uint64_t joined = reload.Coalesced(); joined != 0 && joined % 100 == 0) {
    m_log.Log(llmLxWarnings, std::to_string(joined) + " " + what + " change notices joined a reload already due.");
  }
}

void CDistributor::ReloadMnemonics() {
  try {
    if (ComPtr<ILxLocalDB6Itf> db = LocalDb()) db->NotifyMnemonicChange();
  } catch (...) {
    m_log.Log(llmLxWarnings, lx::CaughtExceptionLine("CDistributor::ReloadMnemonics() notifying the mnemonic change"));
  }
}

void CDistributor::ReloadAfterDatabaseChange() {
  if (ComPtr<ILxLocalDB6Itf> db = LocalDb()) {
    try {
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), reading updated configuration database.");
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), updating local database.");
      // The database rereads first, as the steps after it load from it. Unlike the start steps
      // they share one try block: an exception skips the rest.
      db->NotifyDatabaseChange();
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), updating preset mappings.");
      CPresetMapper::Reload(db.Get());
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), updating local data contexts.");
      // Calls under way keep the routers they got from Current() through their own shared pointer.
      m_dbContext.Load(db.Get(), &m_log);
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), updating salvo contexts.");
      m_salvos.ReloadPaths(db.Get());
      m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), updating tieline monitor.");
      m_tielines.Reload(db.Get());
      CEECPInterface::NotifyDbChanged();
    } catch (...) {
      lx::LogCaught(m_log, "NotifyDBChanged()");
    }
    m_log.Log(llmLxSystemEvents, "End of CLxDistributorItf::DBChanged().");
  }
  m_log.Log(llmLxSystemEvents, "Exiting CLxDistributorItf::DBChanged() thread.");
}

void CDistributor::StartWorker(std::function<void()> work) {
  std::lock_guard guard(m_threadsLock);
  // Once JoinThreads() has begun, work is dropped: nobody would join its thread, and destroying a
  // joinable std::thread ends the process.
  if (m_joined) return;
  m_threads.emplace_back(std::move(work));
}

void CDistributor::JoinThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(m_threadsLock);
    m_joined = true;
    // Joining happens outside the lock, or a worker calling StartWorker() would wait for it
    // forever. Must not be called from a worker, which cannot join itself.
    threads.swap(m_threads);
  }
  for (std::thread& t : threads) t.join();
  // Does the teardown if Shutdown() never started one; otherwise the joined worker has already
  // finished it and this returns at once.
  StopEverything();
}

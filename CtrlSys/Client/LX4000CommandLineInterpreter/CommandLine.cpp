/*
 * Holds what the commands of a run share: database, client, notification manager, router
 * connection, errors and the stop request. The getters make each part when first asked for and
 * keep it, and they build on one another: name lookups go through the local database, and the
 * notification manager is fed by the client. Failures along the way are added to the error list
 * instead of being thrown. The waiting methods share one mutex and condition variable, through
 * which a stop request or a woken timer ends the main thread's wait.
 */
#include "LX4000CommandLineInterpreter/CommandLine.h"

#include <utility>

#include <iostream>

#include "LX4000CommandLineInterpreter/EnforceRouteCommand.h"
#include "LX4000CommandLineInterpreter/FreeSourceMonitor.h"
#include "LX4000CommandLineInterpreter/ReverseRouteCommand.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "LxNotifyMgrObj/LxNotifyShims.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::cli {

namespace {

constexpr const char* kUnknownName = "UNKNOWN";
// How long new mnemonics are given to settle at the controller before its clients are told.
constexpr std::chrono::milliseconds kPauseBeforeNotice{3000};

// The name as an SQL text literal: every single quote doubled, so that it can only be
// compared. The database layer binds the literal as a value.
std::string QuotedLiteral(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // O'Neil becomes 'O''Neil', so the quote in the name does not end the literal.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string HresultText(HRESULT hr) { return std::to_string(static_cast<std::int32_t>(hr)); }

}  // namespace

std::ostream& CLX4000CommandLine::DefaultOutput() { return std::cout; }

CLX4000CommandLine::CLX4000CommandLine(std::ostream& out, ClientFactory clientFactory,
                                       LocalDbFactory localDbFactory, CatalogCheck catalogCheck)
    : m_out(out),
      m_clientFactory(std::move(clientFactory)),
      m_localDbFactory(std::move(localDbFactory)),
      m_catalogCheck(std::move(catalogCheck)) {
  // An empty factory means the default. The default catalog check is installed only together with
  // the default database factory: a caller that supplies its own factory and no check gets no
  // check at all, and CatalogsReadable then answers true.
  if (!m_clientFactory) m_clientFactory = [] { return std::make_unique<CEECPProtocolClient>(true); };
  if (!m_localDbFactory) {
    m_localDbFactory = [] { return ComPtr<ILxLocalDB6Itf>(MakeComObject<CLxLocalDB>()); };
    if (!m_catalogCheck) m_catalogCheck = [] { return CatalogReadProblem(GetDbSettings()); };
  }
  m_timers.SetWaker([this] { WakeMainThread(); });
}

CLX4000CommandLine::~CLX4000CommandLine() { ReleaseConnections(); }

// The order matters. The monitor and the two route collections were built on this object and go
// while the parts below still exist. The manager was given a plain pointer to the client, so it is
// detached before the client is destroyed; another holder of a reference could keep the manager
// alive longer. Calling this twice does no harm, which the destructor relies on after an explicit
// release.
void CLX4000CommandLine::ReleaseConnections() {
  m_freeSourceMonitor.reset();
  m_enforceRoutes.reset();
  m_reverseRoutes.reset();
  if (m_notifyManager) m_notifyManager->SetNotifySource(nullptr, 0);
  m_notifyManager = nullptr;
  m_localDb = nullptr;
  m_client.reset();
  m_router.reset();
}

ILxLocalDB6Itf* CLX4000CommandLine::GetLocalDB() {
  if (m_localDb) return m_localDb.Get();
  if (!CatalogsReadable()) return nullptr;
  ComPtr<ILxLocalDB6Itf> db;
  // Stands for a factory that returned no object without throwing; only running out of memory gets
  // its own code.
  HRESULT created = E_FAIL;
  try {
    db = m_localDbFactory();
  } catch (const std::bad_alloc&) {
    created = E_OUTOFMEMORY;
  }
  // Nothing is kept in this case, so the next call tries the factory again and may add the same
  // error again.
  if (!db) {
    AddError("Error creating database (" + HresultText(created) + ").\n");
    return nullptr;
  }
  const HRESULT hr = db->InitializeDB();
  if (FAILED(hr)) AddError("Error initializing database (" + HresultText(hr) + ").\n");
  // The object is kept even when its initialization failed. That error is therefore reported once,
  // and later calls get the same object back at once.
  m_localDb = db;
  return m_localDb.Get();
}

bool CLX4000CommandLine::CatalogsReadable() {
  // The check runs once per run, even when it finds a problem; an empty problem text means
  // readable.
  if (!m_catalogChecked && m_catalogCheck) m_catalogProblem = m_catalogCheck();
  m_catalogChecked = true;
  return m_catalogProblem.empty();
}

void CLX4000CommandLine::AddError(std::string text) {
  if (m_errors.size() < kMaxErrors) m_errors.push_back(std::move(text));
  else ++m_errorsNotKept;
}

std::vector<std::string> CLX4000CommandLine::TakeErrors() {
  // Both exchanges reset what they read. After 1003 errors the result has 1001 lines: the 1000
  // kept and "... and 3 more errors."
  std::vector<std::string> errors = std::exchange(m_errors, {});
  if (m_errorsNotKept != 0)
    errors.push_back("... and " + std::to_string(std::exchange(m_errorsNotKept, 0)) + " more errors.");
  return errors;
}

CEECPProtocolClient* CLX4000CommandLine::GetClient() {
  // A factory that returns none leaves the member empty, so the next call tries again.
  if (!m_client) {
    m_client = m_clientFactory();
    // Set after the first connection was made, so that it is not reported as a reconnection.
    if (m_client) m_client->SetSocketClient(this);
  }
  return m_client.get();
}

ILxDevNotifySource2Itf* CLX4000CommandLine::GetDevNotifySource() { return GetNotifyManager(); }

ILxRtrPortNotifySource4Itf* CLX4000CommandLine::GetRtrPortNotifySource() { return GetNotifyManager(); }

CFreeSrcTielineMonitor& CLX4000CommandLine::FreeSourceMonitor() {
  if (!m_freeSourceMonitor) m_freeSourceMonitor = std::make_unique<CFreeSrcTielineMonitor>(*this);
  return *m_freeSourceMonitor;
}

CEnforceRouteCommandProcessorCollection& CLX4000CommandLine::EnforceRoutes() {
  if (!m_enforceRoutes) m_enforceRoutes = std::make_unique<CEnforceRouteCommandProcessorCollection>(*this);
  return *m_enforceRoutes;
}

CReverseRouteCommandProcessorCollection& CLX4000CommandLine::ReverseRoutes() {
  if (!m_reverseRoutes) m_reverseRoutes = std::make_unique<CReverseRouteCommandProcessorCollection>(*this);
  return *m_reverseRoutes;
}

CLxNotifyMgr* CLX4000CommandLine::GetNotifyManager() {
  if (m_notifyManager) return m_notifyManager.Get();
  CEECPProtocolClient* client = GetClient();
  if (client == nullptr) return nullptr;
  ComPtr<CLxNotifyMgr> manager = MakeComObject<CLxNotifyMgr>();
  manager->SetDevNotifyShim(MakeComObject<CLxDllDevNotifyShim>()->GetUnknown());
  manager->SetRtrNotifyShim(MakeComObject<CLxDllRtrNotifyShim>()->GetUnknown());
  // The manager registers its subscribers' requests at the client and hears its batches.
  manager->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(client), 0);
  // Stored last, so that the early return above can only hand out a manager that is fully wired to
  // its shims and its source.
  m_notifyManager = manager;
  return m_notifyManager.Get();
}

CEnetConnLxepRtr* CLX4000CommandLine::GetRouterConnection() {
  if (m_routerAddress == 0) {
    // Not 0.0.0.0: that would be whatever router listens on this host.
    AddError("No router address: give it with --RIP:.");
    return nullptr;
  }
  // Address and port are read only when the connection is first made, so SetRouterAddress has to
  // come before the first use; a later call does not move an existing connection.
  if (!m_router) {
    m_router = std::make_unique<CEnetConnLxepRtr>();
    CEnetConnectionStatus status;
    // A router that does not answer now is reported by the first exchange.
    m_router->OpenTcp(m_routerPort, m_routerAddress, 0, status);
  }
  return m_router.get();
}

std::int32_t CLX4000CommandLine::LookupIdByMnemonic(const std::string& name, const std::string& table) {
  ILxLocalDB6Itf* db = GetLocalDB();
  if (db == nullptr) return 0;
  // The table name also forms the column names: "Device" gives SELECT Device_ID FROM Device WHERE
  // Device_Mnemonic = '...'. It goes into the statement unquoted, so callers must pass a fixed
  // table name and never text that a user typed.
  const std::string sql = "SELECT " + table + "_ID FROM " + table + " WHERE " + table +
                          "_Mnemonic = " + QuotedLiteral(name);
  std::int32_t id = 0;
  // An ID of 0 counts as not found, because 0 is what this method returns for failure.
  if (CLxDbUtils::ReadInt(db, sql, &id) != sLxSuccess || id == 0) {
    AddError("Error locating mnemonic " + name);
    return 0;
  }
  return id;
}

std::string CLX4000CommandLine::DeviceName(std::int32_t deviceId) { return NameOf(&ILxLocalDB6Itf::GetDeviceName, deviceId); }

std::string CLX4000CommandLine::LevelName(std::int32_t levelId) { return NameOf(&ILxLocalDB6Itf::GetLevelName, levelId); }

// The member pointer selects the lookup, so devices and levels share the same fallback for a
// missing database, a failed call and an empty name.
std::string CLX4000CommandLine::NameOf(NameLookup lookup, std::int32_t id) {
  // No device or level has an ID below 1; the name table's entry 0 is its own title.
  if (id <= 0) return kUnknownName;
  std::string name;
  ILxLocalDB6Itf* db = GetLocalDB();
  if (db == nullptr || FAILED((db->*lookup)(id, &name)) || name.empty()) return kUnknownName;
  return name;
}

std::string CLX4000CommandLine::LongErrorText(std::int32_t status) {
  std::string text;
  ILxLocalDB6Itf* db = GetLocalDB();
  if (db == nullptr || FAILED(db->GetLongLxErrorMessageByID(status, &text))) return {};
  return text;
}

std::uint32_t CLX4000CommandLine::GetUserID() {
  GetClient();
  // Only a resolved address is remembered. While the host name does not resolve, the value stays 0
  // and each call tries again.
  if (m_userId != 0) return m_userId;
  const std::optional<std::uint32_t> address = DefaultControllerDirectory().resolve(GetComputerName());
  if (address) m_userId = lxep::HostToNet(*address);
  return m_userId;
}

void CLX4000CommandLine::RequestShutdown() {
  {
    // The flag is atomic, but it is set under the lock so that a waiter cannot test it, find it
    // false and then miss the notification before it sleeps.
    std::lock_guard lock(m_shutdownLock);
    m_shutdown = true;
  }
  m_shutdownSignal.notify_all();
}

bool CLX4000CommandLine::WaitForShutdown(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_shutdownLock);
  // Returns true at once when the stop was requested before the wait began.
  return m_shutdownSignal.wait_for(lock, timeout, [this] { return m_shutdown.load(); });
}

// Takes and releases the lock without changing anything. A waiter that has just tested its
// condition still holds the lock until it sleeps, so the notification cannot fall between its test
// and its sleep.
void CLX4000CommandLine::WakeMainThread() {
  { std::lock_guard lock(m_shutdownLock); }
  m_shutdownSignal.notify_all();
}

bool CLX4000CommandLine::WaitServingTimers(CommandTimers::Clock::time_point deadline) {
  for (;;) {
    // Runs before the deadline is tested, so ticks already due are served even with a deadline in
    // the past. The lock is not held here, so a tick may itself call RequestShutdown or
    // WaitForShutdown, which take it.
    m_timers.RunDue();
    if (m_shutdown) return true;
    const auto now = CommandTimers::Clock::now();
    if (now >= deadline) return false;
    // With the deadline 500 ms away and the next tick due in 200 ms, this waits 200 ms, runs the
    // tick and then waits for the rest. Without a pending timer it waits for the deadline itself.
    const auto until = std::min(deadline, m_timers.NextDue().value_or(deadline));
    // Until the next tick, a stop, or a timer woken from another thread.
    std::unique_lock lock(m_shutdownLock);
    // Only a stop returns from here; a woken timer or an elapsed wait goes round the loop to
    // RunDue.
    if (m_shutdownSignal.wait_until(lock, until, [this] { return m_shutdown.load() || m_timers.Woken(); }) && m_shutdown)
      return true;
  }
}

void CLX4000CommandLine::PostMnemonics(std::int32_t nameSet, const std::map<std::int32_t, std::string>& names,
                                       const char* heading) {
  CEECPProtocolClient* client = GetClient();
  // Without a client or names nothing is written, not even the heading.
  if (client == nullptr || names.empty()) return;
  m_out << heading << std::flush;
  client->PutMnemonicsEx(static_cast<std::uint32_t>(nameSet), names);
  // A stop during the pause ends the method before the clients are notified; the names have
  // already been sent by then.
  if (WaitForShutdown(kPauseBeforeNotice)) return;
  m_out << "Notifying LX4000 clients of source changes.\n" << std::flush;
  client->NotifyMnemonicChange();
}

void CLX4000CommandLine::ConnectionLost() { m_out << "LOST CONNECTION TO LX4000 SYSTEM." << std::endl; }

void CLX4000CommandLine::ConnectionMade() {
  m_out << "ESTABLISHED CONNECTION TO LX4000 SYSTEM." << std::endl;
  // Nothing in this class clears the flag again, so the restart request stands for the life of the
  // object.
  m_reconnected = true;
}

}  // namespace lx::cli

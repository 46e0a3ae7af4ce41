/*
 * Holds the process-wide state of the database server and the LxData objects that clients call.
 * The first object created loads the table cache and sets the health; later ones share the result
 * through CServerState. Queries from clients run on connections of their own, apart from the
 * cached tables. A shut-down runs on a separate thread, which stops the server and then ends the
 * program's run loop, and JoinShutdown waits for that thread.
 */
#include "Server/LXDB/LxData.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "Platform/Bus/Bus.h"
#include "Utilities/Component/LxProcessImpl.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::lxdb {
namespace {

constexpr const char* kComponentName = "LxDB";
constexpr const char* kMarkerFile = "LiveConfigIsDiffReInuse.dat";
// Gives the Shutdown call that started the thread time to return to its caller before the server
// stops.
constexpr std::chrono::milliseconds kShutdownDelay{30};
// ReInitializeDB's status values.
constexpr std::int32_t kReloadRaised = 1001;
// The first value means that the reload threw an exception, this one that it returned an error.
constexpr std::int32_t kReloadFailed = 1002;

// Ties a connection to the query interface of the table cache and closes it when the query object
// is destroyed. Callers get only the HRESULT; the error text is dropped.
class CatalogQuery final : public ITableQuery {
 public:
  explicit CatalogQuery(std::unique_ptr<db::Connection> connection) : m_connection(std::move(connection)) {}
  HRESULT Query(const std::string& sql, ResultTable* rows) override {
    std::string error;
    return m_connection->Query(sql, rows, &error);
  }

 private:
  std::unique_ptr<db::Connection> m_connection;
};

// The cast makes a negative HRESULT print as its eight hex digits: E_FAIL gives "80004005", which
// fits the buffer with its terminator.
std::string HexHresult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

// The CLxDbConn must exist before the connect string is asked for. A null result is the only sign
// of failure, as the code and text of the error stay here.
std::unique_ptr<ITableQuery> OpenControlCatalog() {
  CLxDbConn hostChoice;  // completes the connection strings
  HRESULT hr = S_OK;
  std::string error;
  auto connection = db::Connection::Open(ToConnectTarget(CLxDbConn::GetControlConnectString(), GetDbSettings()),
                                         db::AccessMode::ReadOnly, &hr, &error);
  if (!connection) return nullptr;
  return std::make_unique<CatalogQuery>(std::move(connection));
}

// The cache receives the function that opens a catalog, not an open connection.
CServerState::CServerState()
    : m_tables(&OpenControlCatalog, GetSystemPath(kLxPathConfigStatus, IsPredecessorProduct()) + kMarkerFile) {}

// The state is built on the first call, and the language makes that construction happen once even
// if several threads arrive together.
CServerState& CServerState::Get() {
  static CServerState state;
  return state;
}

// The sink refers to this object, which is the static instance, so it may be kept for as long as
// the state lives.
LogSink CServerState::Sink() {
  return [this](LxLocalLogMode level, const std::string& text) { m_logFile.Log(level, text); };
}

void CServerState::EndServer() {
  // The program's run loop ends; it then revokes the class objects and exits.
  lx::bus::PostQuit();
}

// The log server connection is released last, so that an error in freeing the tables can still be
// logged.
void CServerState::Stop() {
  m_logFile.Log(llmLxSystemEvents, "Stopping LxDB");
  m_logFile.FlushLogFile();
  try {
    m_tables.FreeTables();
  } catch (...) {
    // Freeing must not keep the server from stopping.
    lx::LogCaught(m_logFile, "CServerState::Stop() freeing the tables");
  }
  m_logFile.ReleaseLogServer();
}

void CServerState::StartShutdown() {
  std::lock_guard lock(m_lock);
  // A thread already started makes further calls do nothing, so repeated Shutdown requests stop
  // the server once.
  if (m_shutdown.joinable()) return;
  m_shutdown = std::thread([this] {
    std::this_thread::sleep_for(kShutdownDelay);
    try {
      Stop();
    } catch (...) {
      // The server ends all the same.
      lx::LogCaught(m_logFile, "CServerState::StartShutdown() stopping");
    }
    // Outside the try block, so the run loop is ended even when stopping threw.
    EndServer();
  });
}

// The thread is taken out under the lock but joined without it, so the wait blocks nobody who
// needs the lock. It must run before the static state is destroyed, because destroying a
// std::thread that is still joinable terminates the program.
void CServerState::JoinShutdown() {
  std::thread shutdown;
  {
    std::lock_guard lock(m_lock);
    shutdown.swap(m_shutdown);
  }
  if (shutdown.joinable()) shutdown.join();
}

CLxData::CLxData()
    : ILxComponent2Impl(&CServerState::Get().LogFile(), kComponentName), m_server(CServerState::Get()) {}

HRESULT CLxData::Create(IUnknown* outer, REFIID riid, void** ppv) {
  // The output pointer is checked and cleared first, so each later failure leaves the caller with
  // null.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  try {
    // The ComPtr gives up its hold on every way out; the caller's reference is the one
    // QueryInterface adds.
    ComPtr<CLxData> object(new CLxData);
    // The count rises before StartUp runs and is not lowered again, so a failed start-up is not
    // repeated by a later creation.
    if (CServerState::Get().ElectFirstObject()) {
      if (HRESULT hr = object->StartUp(); FAILED(hr)) return hr;
    }
    return object->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    // No exception may cross the COM boundary, so each one is turned into an HRESULT.
    return E_OUTOFMEMORY;
  } catch (...) {
    lx::LogCaught(CServerState::Get().LogFile(), "CLxData::Create()");
    return E_FAIL;
  }
}

// The log is opened first so that the table load can report into it. Health becomes OK only after
// the load has succeeded.
HRESULT CLxData::StartUp() {
  InitLog(nullptr, kComponentName, "LxDB.log");
  CLogFileManager2& log = m_server.LogFile();
  log.Log(llmLxSystemEvents, "***** Starting LxDB *****");
  const LxStatus status = m_server.Tables().InitDatabase(m_server.Sink());
  log.FlushLogFile();
  if (status != sLxSuccess) {
    log.Log(llmLxErrors, "Error in initializing LxDB");
    // Stopping comes before ending, so the log is flushed and the tables are freed while the
    // process still runs.
    m_server.Stop();
    m_server.EndServer();
    return E_FAIL;
  }
  m_server.SetHealth(chsLxOK);
  std::int32_t mode = 0;
  // If the host's log mode cannot be read, the log keeps its present mode and the start-up goes
  // on.
  if (CLxDbUtils::GetHostLocalLogMode(GetUnknown(), &mode) == sLxSuccess) {
    log.SetLogMode(static_cast<LxLocalLogMode>(mode));
  }
  try {
    // Done last, so the component is listed only when its tables are loaded.
    CLxProcessImpl::StaticRegisterComponent(static_cast<ILxComponent3Itf*>(this));
  } catch (const std::logic_error&) {
    // No process object (a program that serves the class without one): nothing to list it in.
  }
  return S_OK;
}

HRESULT CLxData::GetDatabaseTable(std::int32_t TableType, std::vector<std::int32_t>* TableData,
                                  std::vector<std::string>* TableNames, std::int32_t* NumItems) {
  return TracedEntry(m_pLogFileManager, "GetDatabaseTable", [&] {
    return m_server.Tables().GetDatabaseTable(TableType, TableData, TableNames, NumItems, m_server.Sink());
  });
}

HRESULT CLxData::ReturnErr(LxStatus) { return E_NOTIMPL; }
HRESULT CLxData::ReturnUserErr(LxStatus) { return E_NOTIMPL; }

HRESULT CLxData::ReInitializeDB(std::int32_t* status) {
  return TracedEntry(m_pLogFileManager, "ReInitializeDB", [&] {
    if (status == nullptr) return E_POINTER;
    *status = 0;
    // Failures of the reload are told through status, 1002 for an error and 1001 for an exception,
    // while the call itself returns S_OK.
    try {
      // The tables in service stay until the new ones are complete.
      if (m_server.Tables().Reload(m_server.Sink()) != sLxSuccess) *status = kReloadFailed;
    } catch (...) {
      lx::LogCaught(m_server.LogFile(), "CLxData::ReInitializeDB() reloading the tables");
      *status = kReloadRaised;
    }
    return S_OK;
  });
}

HRESULT CLxData::DoGenericSQL(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows) {
  return TracedEntry(m_pLogFileManager, "DoGenericSQL", [&] {
    if (varRows == nullptr) return E_POINTER;
    *varRows = ResultTable();
    // A connection of its own for every call, so concurrent calls share nothing.
    HRESULT hr = S_OK;
    std::string error;
    auto connection =
        db::Connection::Open(ToConnectTarget(bsConnect, GetDbSettings()), db::AccessMode::ReadOnly, &hr, &error);
    // A failed open returns its own code, and the caller's rows stay empty.
    if (!connection) return hr;
    hr = connection->Query(bsCommand, varRows, &error);
    // Tested before the general failure check, so an empty record set is logged for debugging and
    // not as an error; the caller still receives the code.
    if (hr == E_NOCURRENTRECORD) {
      m_server.LogFile().Log(llmLxDebug, "DoGenericSQL request '" + bsCommand + "' returned an empty record set.");
    } else if (FAILED(hr)) {
      m_server.LogFile().Log(llmLxErrors,
                             "DoGenericSQL request '" + bsCommand + "' failed, hr=0x" + HexHresult(hr) + ".");
    }
    return hr;
  });
}

HRESULT CLxData::Initialize(IUnknown*, std::int32_t, LxStatus* peStatus) {
  // The server initialised itself when its first object was made; the data object is not used.
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

// Only starts the shut-down thread, so the caller has its answer before the server goes away.
HRESULT CLxData::Shutdown() {
  return TracedEntry(m_pLogFileManager, "Shutdown", [&] {
    m_server.StartShutdown();
    return S_OK;
  });
}

HRESULT CLxData::ShutdownPendingNotify() { return S_OK; }

// All four pointers are written unchecked, so the caller must supply each of them.
LxStatus CLxData::GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                                    LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = m_server.Health();
  *peConfiguredRole = crcLxNotApplicable;
  *peRunTimeRole = rtrLxNotApplicable;
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxData::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                std::string* pDescription) {
  *peHealthState = m_server.Health();
  // Severity and description are derived from the health value just read, so the three results
  // agree.
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

}  // namespace lx::lxdb

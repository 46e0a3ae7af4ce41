// CLxData, the object behind the coclass LxData: generic SQL for the other components, the
// configuration table cache, and the component interfaces through which the master starts and
// stops the database server. The server's process-wide state (log file, table cache, health,
// shut-down) is shared by every LxData object of the process.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxCommon.h"
#include "Platform/Com/Unknown.h"
#include "Server/LXDB/TableCache.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::lxdb {

// What all LxData objects of the server process share.
class CServerState {
 public:
  static CServerState& Get();

  CLogFileManager2& LogFile() { return m_logFile; }
  CTableCache& Tables() { return m_tables; }
  // Lines of the table cache, into the log file.
  LogSink Sink();

  // True for the construction that runs the start-up (the first in the process).
  bool ElectFirstObject() { return m_objects.fetch_add(1) == 0; }
  LxComponentHealthState Health() const { return m_health.load(); }
  void SetHealth(LxComponentHealthState state) { m_health.store(state); }

  // Makes the server end: its run loop returns, the class objects are revoked.
  void EndServer();

  // Logs "Stopping LxDB", frees the tables and drops the log file server connection.
  void Stop();
  // Starts the shut-down thread once: after 30 ms it stops the server and ends it.
  void StartShutdown();
  // Waits for the shut-down thread, if one was started (the program before it returns).
  void JoinShutdown();

 private:
  CServerState();

  CLogFileManager2 m_logFile;
  CTableCache m_tables;
  std::atomic<long> m_objects{0};
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  std::mutex m_lock;  // m_shutdown
  std::thread m_shutdown;
};

// Opens the control catalog read-only for a load of the table cache, with the process's
// connection string (the first CLxDbConn of the process chooses the database host).
std::unique_ptr<ITableQuery> OpenControlCatalog();

class CLxData final : public ILxComponent2Impl<CLxData, ILxData, ILxMajorComponentItf> {
 public:
  // The creation function of the class object: a new object, whose first instance in the
  // process loads the tables; a failed start-up fails the creation with E_FAIL and ends the
  // server.
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

  // ILxData
  HRESULT GetDatabaseTable(std::int32_t TableType, std::vector<std::int32_t>* TableData,
                           std::vector<std::string>* TableNames, std::int32_t* NumItems) override;
  HRESULT ReturnErr(LxStatus errNum) override;
  HRESULT ReInitializeDB(std::int32_t* status) override;
  // Runs bsCommand on a new read-only connection opened with bsConnect as given.
  HRESULT DoGenericSQL(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows) override;
  HRESULT ReturnUserErr(LxStatus errNum) override;

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;
  HRESULT Shutdown() override;
  HRESULT ShutdownPendingNotify() override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  CLxData();
  ~CLxData() override = default;
  // The start-up of the server, run by the first object.
  HRESULT StartUp();

  CServerState& m_server;
};

}  // namespace lx::lxdb

// CLX4000CommandLine: the one place through which lxroute's commands reach the system: the
// client-protocol client to the controller, the local database object for names and error
// texts, the LXEP connection to one router, the user ID, the run's error list and take count.
// Each part is made on first use and kept for the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LX4000CommandLineInterpreter/CommandTimers.h"
#include "LxNotifyMgrObj/LxNotifyMgr.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"
#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace lx::cli {

class CFreeSrcTielineMonitor;
class CEnforceRouteCommandProcessorCollection;
class CReverseRouteCommandProcessorCollection;

class CLX4000CommandLine : public CEECPSocketClient {
 public:
  using ClientFactory = std::function<std::unique_ptr<CEECPProtocolClient>()>;
  using LocalDbFactory = std::function<ComPtr<ILxLocalDB6Itf>()>;
  // What keeps this account from reading the catalogs (CatalogReadProblem of Utilities/Db).
  using CatalogCheck = std::function<std::string()>;

  // The default factories: the client searches the controllers the registry names (port
  // 9193); the local database object is the class compiled into the program, on the
  // installation's catalogs, which the default check looks at.
  CLX4000CommandLine(std::ostream& out = DefaultOutput(), ClientFactory clientFactory = {},
                     LocalDbFactory localDbFactory = {}, CatalogCheck catalogCheck = {});
  ~CLX4000CommandLine() override;
  CLX4000CommandLine(const CLX4000CommandLine&) = delete;
  CLX4000CommandLine& operator=(const CLX4000CommandLine&) = delete;

  // Where the commands write their output.
  std::ostream& Out() { return m_out; }

  // None when it cannot be had; the reason is then in the error list, or, when this account
  // may not read the catalogs, in CatalogProblem().
  ILxLocalDB6Itf* GetLocalDB();
  // Whether this account may read the catalogs (looked at once per run); when it may not,
  // CatalogProblem() is the one line saying which file, and the group to join. The run ends
  // with it.
  bool CatalogsReadable();
  const std::string& CatalogProblem() const { return m_catalogProblem; }
  CEECPProtocolClient* GetClient();
  // Opened to the router address on TCP 5194 on first use; none without a router address.
  CEnetConnLxepRtr* GetRouterConnection();
  // The device notifications of the system through the in-process notification manager, fed by
  // the client-protocol client; none without a client.
  ILxDevNotifySource2Itf* GetDevNotifySource();
  // The router-port notifications of the system, through the same notification manager.
  ILxRtrPortNotifySource4Itf* GetRtrPortNotifySource();
  // The run's one free-source tieline monitor (FREESRC), made on first use.
  CFreeSrcTielineMonitor& FreeSourceMonitor();
  // The run's one sink of every ENFORCE, and of every REVROUTE, made on first use.
  CEnforceRouteCommandProcessorCollection& EnforceRoutes();
  CReverseRouteCommandProcessorCollection& ReverseRoutes();
  bool IsConnected() const { return m_client && m_client->IsConnected(); }
  // Set once the client lost its connection and made a new one; the driver then restarts.
  bool HasReconnected() const { return m_reconnected; }
  // A command's request that the driver start the program again, as after a reconnection.
  void RequestRestart() { m_reconnected = true; }

  // The router address (IPv4, network order) of the option --RIP:, and its port.
  void SetRouterAddress(std::uint32_t networkOrder, std::uint16_t port = lxeprtr::kDefaultRouterPort) {
    m_routerAddress = networkOrder;
    m_routerPort = port;
  }

  // The ID of the row of `table` ("Device", "VirtualLevel") whose mnemonic is `name`; 0 with
  // "Error locating mnemonic <name>" in the error list when there is none.
  std::int32_t LookupIdByMnemonic(const std::string& name, const std::string& table);
  // The names commands print; "UNKNOWN" when the database has none.
  std::string DeviceName(std::int32_t deviceId);
  std::string LevelName(std::int32_t levelId);
  // The long text of a status; empty when there is none.
  std::string LongErrorText(std::int32_t status);
  // This host's first IPv4 address (network order), the user ID of the takes; 0 when the
  // host's name does not resolve.
  std::uint32_t GetUserID();

  // What went wrong, kept until the driver reports it: at most kMaxErrors, the others counted
  // (an endless command that keeps failing does not grow the list for ever).
  static constexpr std::size_t kMaxErrors = 1000;
  void AddError(std::string text);
  const std::vector<std::string>& Errors() const { return m_errors; }
  // The errors kept since the last call, and a line for those that were not; the list starts
  // empty again.
  std::vector<std::string> TakeErrors();
  void CountTake() { ++m_takes; }
  std::uint32_t TakeCount() const { return m_takes; }

  // The run's stop request (a stop signal): waits of the commands and of the driver end early.
  void RequestShutdown();
  bool ShutdownRequested() const { return m_shutdown; }
  // Waits up to `timeout`; true when the stop request came.
  bool WaitForShutdown(std::chrono::milliseconds timeout);
  // Waits until `deadline` while running the commands' timer ticks as they fall due; true when
  // the stop request came.
  bool WaitServingTimers(CommandTimers::Clock::time_point deadline);
  // From any thread: ends the main thread's wait at once (a timer was woken).
  void WakeMainThread();
  CommandTimers& Timers() { return m_timers; }

  // Writes `names` (key -> name) as mnemonics of a name set and, once they have settled at the
  // controller, tells the system's clients that mnemonics changed. `heading` comes first.
  void PostMnemonics(std::int32_t nameSet, const std::map<std::int32_t, std::string>& names, const char* heading);

  // The end of a run: the local database object, the client and the router connection go.
  void ReleaseConnections();

  // CEECPSocketClient
  void ConnectionLost() override;
  void ConnectionMade() override;

  static std::ostream& DefaultOutput();

 private:
  using NameLookup = HRESULT (ILxLocalDB6Itf::*)(std::int32_t, std::string*);
  std::string NameOf(NameLookup lookup, std::int32_t id);
  CLxNotifyMgr* GetNotifyManager();

  std::ostream& m_out;
  ClientFactory m_clientFactory;
  LocalDbFactory m_localDbFactory;
  CatalogCheck m_catalogCheck;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::unique_ptr<CEnetConnLxepRtr> m_router;
  std::unique_ptr<CEECPProtocolClient> m_client;
  ComPtr<CLxNotifyMgr> m_notifyManager;
  std::vector<std::string> m_errors;
  std::size_t m_errorsNotKept = 0;
  bool m_catalogChecked = false;
  std::string m_catalogProblem;
  std::uint32_t m_userId = 0;
  std::uint32_t m_routerAddress = 0;
  std::uint16_t m_routerPort = lxeprtr::kDefaultRouterPort;
  std::uint32_t m_takes = 0;
  std::atomic<bool> m_reconnected{false};
  std::atomic<bool> m_shutdown{false};
  CommandTimers m_timers;
  std::mutex m_shutdownLock;
  std::condition_variable m_shutdownSignal;
  // Last: it goes first, while the notification manager and the timers it uses still exist.
  std::unique_ptr<CFreeSrcTielineMonitor> m_freeSourceMonitor;
  std::unique_ptr<CEnforceRouteCommandProcessorCollection> m_enforceRoutes;
  std::unique_ptr<CReverseRouteCommandProcessorCollection> m_reverseRoutes;
};

}  // namespace lx::cli

// CDistributor: the one distributor of the process, which every object of the class
// LxDistributorItf shares: its start-up by the system master, its readiness, its two-stage
// shut-down, its reloads after a database change, and the operations by device that it tags with
// their routers and hands to the router server.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "DistributorDBContext.h"
#include "DistributorTielines.h"
#include "Utilities/Core/CoalescedWork.h"
#include "JsonSnapshotSync.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxCommon.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "RouterServerBinding.h"
#include "SalvoQueue.h"
#include "TakeLogLine.h"
#include "TransactionsLog.h"
#include "Utilities/Log/LogFileManager2.h"

class CDistributor {
 public:
  static constexpr const char* kComponentName = "LxDistributorCO";
  static constexpr const char* kLogSource = "DistObj";
  static constexpr const char* kLogFile = "LxDistributor.log";
  static constexpr const char* kTransactionsSource = "LXROUTER";

  CDistributor();

  CLogFileManager2& Log() { return m_log; }
  // The transactions log the program opened; null while it has none (unsetting it waits for the
  // lines queued for it).
  void SetTransactionsLog(CLxLogFileWithEcho* log) { m_transactions.SetLog(log); }
  // Queues the takes of one call for the transactions log's writer, in order.
  void LogTransactions(std::vector<TransactionTake> takes) { m_transactions.Write({LocalDb(), std::move(takes)}); }
  // Waits until the transactions lines queued so far are written.
  void FlushTransactions() { m_transactions.Flush(); }

  // 0 when a call may be served, else the status the caller answers (82, 87 or 14).
  LxStatus CheckReady() const;
  // Whether a registration may still be cancelled: from start-up until the tear-down has stopped
  // everything that registered (the client protocol server, LXSP, the bridge, the tielines), so
  // that their cancels reach the router server during shut-down too.
  bool AcceptsCancels() const { return m_initialized.load(); }
  LxComponentHealthState Health() const { return m_health.load(); }

  // The start-up by the system master; `openLog` opens the component log, `self` is the
  // component registered with the process object.
  HRESULT Initialize(IUnknown* poLxData, const std::function<void()>& openLog, ILxComponent3Itf* self,
                     LxStatus* peStatus);
  void ShutdownPending();
  // 0xFFFFFFFF when never initialised; starts the tear-down and the end of the process.
  HRESULT Shutdown();
  // The program's end, once it is told to quit: waits for the tear-down, or tears down itself
  // when no shut-down did (the program also ends when its bus goes or it is told to quit by a
  // signal), so that no thread of the distributor outlives main and the statics it uses. A
  // reload not begun is dropped, a running one waited for; a shut-down asked for afterwards
  // starts nothing.
  void JoinThreads();
  // The reloads after a change notice, kReloadDelay later; notices that come meanwhile join the
  // same reload, so a client that sends them in a loop costs one reload in that time.
  static constexpr std::chrono::milliseconds kReloadDelay{3000};
  void StartDatabaseReload();
  void StartMnemonicsReload();

  // Operations by device (statuses are per caller's item, in the caller's order).
  LxStatus TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                      const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* takeStatus);
  // Takes to many destination devices: the entries of one destination that stand together are
  // taken as TakeByMode takes them, and the router server gets them in one call, more only where
  // the users differ or a tieline route must wait for earlier takes to its destination.
  LxStatus TakeByModeForDsts(std::int32_t lUserID, LxBoolean eAllowTielines, const std::vector<LxDstDevTakeData2>& takes,
                             std::vector<LxStatus>* takeStatus);
  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& requests,
                         std::vector<LxStatus>* statuses, LxStatus* peStatus);
  HRESULT GetLockProtectInfo(std::vector<LxLockProtectRequest> requests, std::vector<LxLPRInfo>* info,
                             LxStatus* peStatus);
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info, LxStatus* peStatus);
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTAndLPRInfo>* info,
                              LxStatus* peStatus);
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                             LxStatus* peStatus);

  CRouterServerBinding& RouterServer() { return m_routerServer; }
  CSalvoQueue& Salvos() { return m_salvos; }
  CDistributorTielines& Tielines() { return m_tielines; }
  ComPtr<ILxLocalDB6Itf> LocalDb();

 private:
  void RunStartSteps();
  void StartSalvoThread(ILxLocalDB6Itf* db);
  void StopThreads();
  void StartJsonSync();
  void ReloadAfterDatabaseChange();
  void ReloadMnemonics();
  void RequestReload(lx::CCoalescedWork& reload, const char* what);
  // Sleeps a moment for the shut-down's reply, stops everything, ends the process.
  void TearDown();
  // Stops every worker and part that registered, lets go of the local database and closes the
  // log; once, by whichever end comes first.
  void StopEverything();
  void StartWorker(std::function<void()> work);
  template <class Work>
  void RunStep(const char* step, LxLocalLogMode failureLevel, Work work);

  // Tieline takes to one destination whose routes are being made: take k of the outcome answers
  // the take of index owners[k] in the call (none when it went the plain way), and is logged with
  // its sorted index indices[k] when it failed.
  struct TielineTakes {
    static constexpr std::size_t kPlain = static_cast<std::size_t>(-1);
    std::shared_ptr<lx::tieline::CRouteOutcome> outcome;
    std::vector<std::size_t> owners;
    std::vector<std::size_t> indices;
  };
  // The takes to one destination that go the plain way, tagged with their routers, the index in
  // `takes` of each and their transactions records; the tieline takes still being routed; the
  // others' statuses are set in `takeStatus`.
  // A call to many destinations prepares each in the same one, which keeps its buffers.
  struct PlainTakes {
    std::vector<LxDevTakeDataWithRtrID2> entries;
    std::vector<std::size_t> owners;
    std::vector<TransactionTake> transactions;
    TielineTakes tielines;
    std::vector<std::size_t> order;  // the takes' indices sorted by source level
  };
  // `overTielines`: tielines allowed and not every take goes the plain way (AllPlain), asked once
  // by the caller.
  // `routers`: the configuration's routers, taken once by the call. `plain` is emptied first.
  void PrepareTakes(const CLxDistributorDBContext::Routers& routers, std::int32_t lUserID,
                    const TakeRequester& requester, std::int32_t lDstDevID, bool tielines, bool overTielines,
                    const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* takeStatus, PlainTakes* plain);
  // The takes of a multi-destination request not yet sent: one user's, each with the caller's
  // index; and the status of the calls made, when they agree (else partial success).
  struct MultiTakeBatch {
    std::int32_t user = 0;
    std::vector<LxDstDevTakeDataWithRtrID> entries;
    std::vector<std::size_t> owners;
    std::vector<TransactionTake> transactions;
    std::unordered_set<std::int32_t> destinations;  // of the entries, kept while takes may go over tielines
    std::optional<LxStatus> overall;
  };
  // Sends the batch's takes in one call (none when it has none) and empties it.
  void SendBatch(MultiTakeBatch& batch, std::vector<LxStatus>* takeStatus);
  // One take call to the router server made by `send`; each entry's status goes to its owner in
  // `takeStatus` (a call that failed leaves them as they are). The call's status.
  template <class Send>
  LxStatus SendTakes(const char* method, const std::vector<std::size_t>& owners, std::vector<LxStatus>* takeStatus,
                     Send send);
  // Level groups of the requests by device.
  std::vector<std::int32_t> LeafLevels(ILxLocalDB6Itf* db, std::int32_t groupLevel);
  std::vector<std::int32_t> DeviceLevels(ILxLocalDB6Itf* db, std::int32_t deviceId, LxDevDirection direction);
  // The tieline path of a device take (DistributorTielines.cpp): starts the routes and answers
  // true for each take, by the caller's index, that they answer once made (`pending`).
  std::vector<bool> RouteOverTielines(const CLxDistributorDBContext::Routers& routers, std::int32_t lUserID,
                                      std::int32_t userId, std::int32_t lDstDevID,
                                      const std::vector<LxDevTakeData2>& takes, const std::vector<std::size_t>& order,
                                      TielineTakes* pending);
  // Waits for the routes and sets their takes' statuses, at `offset` in `takeStatus`; the routes
  // of a call run together, so a call waits for them once all were started.
  void AnswerTielineTakes(const TielineTakes& pending, std::size_t offset, std::vector<LxStatus>* takeStatus);
  bool IsGroup(ILxLocalDB6Itf* db, std::int32_t level);
  template <class Info>
  using DestinationQuery = HRESULT (ILxRtrServer6Itf::*)(const std::vector<LxDevIDAndVLIDWithRtrID>&,
                                                         std::vector<Info>*, LxStatus*);
  template <class Info>
  HRESULT QueryDestinations(const std::vector<LxDevIDAndVLID>& dsts, bool substituteGroups,
                            DestinationQuery<Info> query, std::vector<Info>* info, LxStatus* peStatus);

  CLogFileManager2 m_log;
  CTransactionsLog m_transactions;
  std::atomic<std::int32_t> m_initCount{0};
  std::atomic<bool> m_initialized{false};
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};

  std::mutex m_localDbLock;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  CLxDistributorDBContext m_dbContext;
  CRouterServerBinding m_routerServer;
  CSalvoQueue m_salvos;
  CJsonSnapshotThread m_jsonSync;  // runs only on a redundant system
  CDistributorTielines m_tielines{m_log, m_routerServer};

  lx::CCoalescedWork m_databaseReload{kReloadDelay, [this] { ReloadAfterDatabaseChange(); }};
  lx::CCoalescedWork m_mnemonicsReload{kReloadDelay, [this] { ReloadMnemonics(); }};

  std::atomic<bool> m_stopped{false};
  std::mutex m_threadsLock;
  std::vector<std::thread> m_threads;  // the tear-down, joined at the program's end
  bool m_joined = false;               // the program's end has begun: no thread is started
};

CDistributor& GetDistributor();

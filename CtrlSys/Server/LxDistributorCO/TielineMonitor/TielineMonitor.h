// CLxTielineMonitor: the tieline monitor of the distributor. It keeps the tielines between
// routers, the stored paths over them and the reservations that takes hold on them; it reserves
// paths for takes that cross routers, follows the crosspoints of every tieline port through the
// router server's notifications, frees tielines that no longer feed a destination, re-creates
// reservations that the crosspoints show in use, and hands every change of a reservation to its
// subscribers from a background task of its own.
//
// Locks: the tables lock guards every table; reservations and notifications wait for it up to a
// minute, the background task half a second per cycle. The router server is never called under
// it: a pass copies the ports under the lock, reads them without it and applies the answers under
// it again (a port a notification changed meanwhile keeps the notification's news); commands to
// the routers are queued under the lock and sent, in order, once it is released. Subscribers are
// called from the task without the tables lock, under the subscriber lock alone, so that a
// subscriber may take its own locks and call back into the monitor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "TablesLock.h"
#include "TielineEnvironment.h"
#include "Utilities/Core/LogLine.h"
#include "TielineRecords.h"
#include "Utilities/EECP/LxTielineManagerItf.h"
#include "Utilities/Routing/PresetMapper.h"

namespace lx::tieline {

class CTielinePortSink;

// A reading of every tieline port, made without the tables lock (and the ports' registration,
// when due).
struct PortReadings {
  ComPtr<ILxRtrControl4Itf> control;
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  std::uint64_t changesBefore = 0;  // the notifications applied when the reading began
  bool registerFirst = false;
  std::uint64_t registeredGeneration = 0;  // of the router server the ports were last registered with
  std::vector<LxRtrNotifyRequest2> registration;
  std::optional<std::uint64_t> registeredNow;  // the generation registered with by this reading
  std::vector<Port> upstream;
  std::vector<Port> downstream;
  // The answers: the upstream ports' inputs (when read), and each downstream port's outputs.
  bool upstreamRead = false;
  std::vector<LxOutputXPT> upstreamInputs;
  struct Outputs {
    LxStatus status = sLxFailed;
    std::vector<std::int32_t> outputs;
  };
  std::vector<Outputs> downstreamOutputs;
};

// A stored path and the state of each of its segments (true: busy, held by a reservation).
struct StoredPath {
  CTielinePath path;
  std::map<std::int32_t, bool> busy;
  bool AnyBusy() const {
    for (const auto& [index, held] : busy) {
      if (held) return true;
    }
    return false;
  }
};

// Timing of the monitor; the defaults are the program's.
struct MonitorTiming {
  std::chrono::milliseconds lockWait{60000};  // reservations and notifications
  std::chrono::milliseconds cycleLockWait{500};
  std::chrono::milliseconds cyclePeriod{1000};
  int cyclesPerFullPass = 5;
  // False: no background task; Initialize runs its first pass on the calling thread and the owner
  // runs the cycles (RunCycle). For a caller that drives the monitor itself, e.g. a fuzz target.
  bool backgroundTask = true;
};

class CLxTielineMonitor final : public CLxTielineManagerItf {
 public:
  // Port records: what the crosspoints show at each end of a tieline.
  struct UpstreamPort {
    std::int32_t m_lTielineID = 0;
    std::int32_t m_lInput = 0;  // router input routed to this router output; 0 none known
    LxStatus m_eStatus = sLxSuccess;
    Port m_oLogicalSrc;         // the logical source last set through this port
    std::uint64_t m_lastChange = 0;  // the notification that last changed it (0: none)
  };
  struct DownstreamPort {
    std::int32_t m_lTielineID = 0;
    bool m_bInUse = false;      // the output set changed since the last freed check
    std::set<std::int32_t> m_oOutputs;  // router outputs routed from this input
    std::uint64_t m_lastChange = 0;     // the notification that last changed it (0: none)
  };

  // Commands to the routers waiting for the tables lock to be released, at most; more are
  // dropped (counted and logged), the next full pass making good what they would have done.
  static constexpr std::size_t kMaxQueuedRouterCalls = 4096;

  // Which router server the notification source reaches: a number that changes whenever the
  // router server is reached anew (it died or was restarted), so that the monitor registers its
  // ports with the new one; none when the source never changes.
  using RouterServerGeneration = std::function<std::uint64_t()>;

  CLxTielineMonitor(CTielineLog& log, MonitorTiming timing = {}, RouterServerGeneration generation = {});
  ~CLxTielineMonitor() override;
  CLxTielineMonitor(const CLxTielineMonitor&) = delete;
  CLxTielineMonitor& operator=(const CLxTielineMonitor&) = delete;

  // Loads (or reloads) the configuration, registers for the crosspoints of every tieline port,
  // reads their present state and starts the background task. Throws on failure. The
  // configuration source is kept for device lookups: it outlives the monitor.
  void Initialize(ILxRtrPortNotifySource4Itf* source, CTielineConfigSource& config, bool reinitialize);
  // Stops the task, cancels the port registration and releases the model and the references.
  void Shutdown();

  // Reservation by typed requests. On sLxSuccess `results` holds the hops of every request in
  // order and `stored` (when given) the reservations this call stored; on failure nothing that
  // this call stored is left and every reservation it displaced is back. A caller that asks for
  // `stored` sends the hops itself: its reservations stay in flight, held whatever the
  // crosspoints show, until it calls RouteCompleted or ReleaseReservations.
  LxStatus ReserveTielinePaths(const std::vector<TielinePathRequest>& requests, std::vector<TielinePathRsp>& results,
                               std::vector<GUID>* stored = nullptr);
  // Removes reservations this monitor handed out, by ID (a route that could not be completed).
  void ReleaseReservations(const std::vector<GUID>& ids);
  // The route of these reservations is made: from now on the crosspoints say whether they hold.
  void RouteCompleted(const std::vector<GUID>& ids);
  // Every reservation by tieline; placeholders only with STATUS_PLACE_HOLDERS.
  std::vector<TielineReservation> Reservations();

  // CLxTielineManagerItf (the client protocol server's view).
  LxStatus ReservePaths(const std::vector<LxTielinePathRequest>& paths,
                        std::vector<LxTielineReservation>& results) override;
  LxStatus GetTielineStatus(std::vector<LxTielineStatus>& list) override;
  // A subscriber is not called once Unregister returns; it must not hold a lock that its
  // TielineStatusChange takes while it unregisters.
  LxStatus RegisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) override;
  LxStatus UnregisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) override;

  // The router server's notifications on the tieline ports (through the monitor's sink).
  void OnPortEvents(const std::vector<LxRtrNotifyData3>& events);

  // One cycle of the background task: deliver the queued changes and, on a full pass, read the
  // tieline ports again and bring the reservations in step with the crosspoints. False when the
  // tables lock was not obtained.
  bool RunCycle(bool fullPass);
  bool IsReady() const;

  // Read-only views for diagnostics and tests (copies taken under the tables lock).
  std::optional<UpstreamPort> FindUpstreamPort(Port port);
  std::optional<DownstreamPort> FindDownstreamPort(Port port);
  std::vector<std::int32_t> PathSegmentStates(std::int32_t pathId);  // 1 free, 0 busy, by index

 private:
  friend class CTielinePortSink;
  using Store = std::multimap<Port, std::unique_ptr<TielineReservation>>;
  using Strategy = bool (CLxTielineMonitor::*)(const TielinePathRequest&, std::vector<TielineReservation>&);
  struct CallRecord;  // what one ReserveTielinePaths call stored and displaced

  // Lifecycle (TielineMonitor.cpp)
  void StartTask();
  void StopTask();
  void BackgroundTask();
  void RunFirstPass();
  bool WaitUntilReady();
  void Cleanup();
  void ReadOptions(CTielineConfigSource& config);
  LxStatus ParseCleanSwitchOnPhysLevelsParam(const std::string& value);
  ComPtr<ILxRtrControl4Itf> Control();

  // Loading (TielineLoaders.cpp)
  LxStatus PopulateTielineMap(CTielineConfigSource& config);
  LxStatus PopulatePhysLevelMap(CTielineConfigSource& config);
  LxStatus PopulateTielinePortMaps(CTielineConfigSource& config);
  LxStatus PopulateTielinePathMaps(CTielineConfigSource& config);
  LxStatus PopulateSourceDevices(CTielineConfigSource& config);
  LxStatus PopulateTielineGroupMap(CTielineConfigSource& config);
  void PopulateTielineGroupPseudoXPT();
  LxStatus PopulateFreeSourcePortMap(CTielineConfigSource& config);
  LxStatus PopulateEmbeddedMap(CTielineConfigSource& config);
  void ApplyKeptReservationsToPaths();
  std::optional<Port> FirstControlledPort(const std::map<std::int32_t, PortSignalTypes>& ports, std::int32_t tieline) const;

  // Reservation (TielineReservation.cpp)
  LxStatus InternalReserveTielinePaths(const std::vector<TielinePathRequest>& requests,
                                       std::vector<TielinePathRsp>& results, CallRecord& call);
  bool RunStrategy(Strategy strategy, const TielinePathRequest& request, std::vector<TielinePathRsp>& results,
                   CallRecord& call);
  void RollBack(CallRecord& call);
  bool FindExistingTielinePathWithThisSrc(const TielinePathRequest& request, std::vector<TielineReservation>& out);
  bool FindAndReuseExistingPathForThisDst(const TielinePathRequest& request, std::vector<TielineReservation>& out);
  bool FindGroupedTielinePlaceholderReservation(const TielinePathRequest& request,
                                                std::vector<TielineReservation>& out);
  bool ReserveNewTielinePath(const TielinePathRequest& request, std::vector<TielineReservation>& out);
  bool ReserveTielinePath(const StoredPath& path, const TielinePathRequest& request,
                          std::vector<TielineReservation>& out);
  bool VerifyTielinePathIsUsable(const TielinePathRequest& request, const StoredPath& path, bool grouped);
  TielineReservation* AddTielineReservation(const TielineReservation& reservation);
  void ReconcilePathsWithReservation(const TielineReservation& reservation, bool available);
  const StoredPath* FindPathByTielineID(std::int32_t tieline, std::int32_t srcLevel, std::int32_t upPort,
                                          std::int32_t dstLevel, std::int32_t downPort) const;
  TielineReservation NewReservation(const TielinePathRequest& request) const;

  // Groups and removal (TielineGroups.cpp)
  std::int32_t GetGroupIDForTieline(std::int32_t tieline) const;
  bool IsTielineInGroup(std::int32_t tieline) const { return GetGroupIDForTieline(tieline) > 0; }
  bool IsKeyTieline(std::int32_t tieline) const;
  std::int32_t SourceVirtualLevel(Port source);
  // The (device, virtual level) pairs the configuration gives a router input, in its order.
  std::span<const PortDevice> SourceDevicesOf(Port source) const;
  std::int32_t SourceDevice(Port source) const;
  bool VerifyGroupedTielineIsUsable(const TielinePathRequest& request, std::int32_t tieline);
  bool VerifyKeyTielineIsAvailable(const TielinePathRequest& request, std::int32_t tieline);
  void ReserveTielineGroup(std::int32_t group, std::int32_t tieline, const TielinePathRequest& request,
                           std::vector<GUID>* placed);
  std::int32_t GetNextPseudoXPT(std::int32_t level, bool upstream);
  void RemoveTielineReservation(const TielineReservation* reservation);
  void ReleasePlaceHolder(std::int32_t tieline);
  void UnreserveTielineGroup(std::int32_t group);
  bool IsEntireTielineGroupFree(std::int32_t tieline, std::int32_t except = 0);
  bool IsTielineFree(std::int32_t tieline, std::set<std::int32_t>& visited);
  void RebuildIndexes();
  std::vector<const TielineReservation*> ReservationsOn(std::int32_t tieline) const;
  TielineReservation* FindReservation(const GUID& id);
  // `change` on each reservation of `ids` that is still held, under the tables' lock.
  template <class Change>
  void ChangeReservations(const char* operation, const std::vector<GUID>& ids, Change change);

  // Change processing (TielineChanges.cpp)
  void AddTielineChange(TielineChangeKind kind, const TielineReservation& reservation);
  void OnInputCrosspoint(const LxRtrNotifyData3& event, bool* dropped);
  void OnOutputCrosspoint(const LxRtrNotifyData3& event);
  void RunFullPass(const PortReadings& readings);
  void DeliverChanges(std::vector<TielineChange> changes);

  // Demultiplexing (TielineDemux.cpp)
  void ProcessDemuxTielines();
  void ProcessDemuxTielinesKeyTieline(const TielineGroupInfo& group, const LxRtrNotifyData3& event,
                                      std::vector<LxRtrTakeData2>& takes, std::vector<LxRtrLPRSetData>& releases);
  void LogForceReleases(ILxRtrControl4Itf& control, const std::vector<LxRtrLPRSetData>& releases);

  // Freeing (TielineFreeing.cpp)
  bool IsFeedingOnlyFreeTielines(int depth, std::set<std::int32_t>& visited, std::int32_t level,
                                 const DownstreamPort* port);
  bool IsTielineBusy(std::int32_t tieline);
  void CheckForFreedTielines(bool checkAll);
  void FreeUpstreamTielines(std::int32_t tieline);
  void FreeTielines(const std::set<std::int32_t>& tielines);
  bool TakeFreeSourceDownstream(std::int32_t tieline, std::int32_t dstPortOverride);
  void FreeTielinesNoLongerFeedingDsts();
  void ReserveTielinesNowFeedingDsts();
  std::optional<std::int32_t> FreeSourcePort(std::int32_t level) const;
  void SendFreeSourceTake(Port destination, std::int32_t freeSource);
  void FreeKeyTielineReservation(std::int32_t tieline);

  // Logical sources (TielineLogicalSources.cpp)
  struct TraceMemo;
  LxStatus FindPenultimateSrc(int hops, std::int32_t tieline, Port upstream, Port* source);
  LxStatus TraceUpstream(int hops, std::int32_t tieline, Port upstream, Port* source, TraceMemo& memo);
  void SynchronizeTielinesToLogicalSources();
  void SetLogicalSourceForTieline(std::int32_t tieline, Port upstream, Port source);
  void ClearLogicalSourceForTieline(std::int32_t tieline);
  void ValidateGroupedTielineVirtualLevels();
  void TakeFreeSourceToFedOutputs(std::int32_t tieline);

  // Router calls without the tables lock (TielineRouterCalls.cpp).
  using RouterCall = std::function<void(ILxRtrControl4Itf& control)>;
  // Under the tables lock: the ports to read (and, when `registerFirst` or the router server was
  // reached anew, to register).
  PortReadings BeginPortReading(bool registerFirst);
  // Without it: reads the ports, registering them when due.
  void ReadPorts(PortReadings& readings);
  void RegisterPorts(PortReadings& readings);
  // Under it again: the answers, less those of ports a notification changed since the reading began.
  void ApplyPortReadings(const PortReadings& readings);
  // Copies the ports under the tables lock (waiting `wait` for it) and reads them without it;
  // false when the lock was not had.
  bool ReadTielinePorts(std::chrono::milliseconds wait, PortReadings& readings);
  // Under the tables lock: a command sent once the lock is released.
  void CallRouterLater(RouterCall call);
  // With no tables lock held: sends the queued commands in order (another thread's sending takes
  // them on, so that no caller waits for another's calls).
  void SendRouterCalls();

  void Log(LxLocalLogMode level, std::string_view message) { m_log.Write(level, message); }
  // A line of texts and integers, put together only when the log keeps its level.
  template <typename... Parts>
  requires(sizeof...(Parts) > 1) void Log(LxLocalLogMode level, const Parts&... parts) {
    if (m_log.Keeps(level)) m_log.Write(level, lx::ComposeLogLine({parts...}));
  }

  CTielineLog& m_log;
  const MonitorTiming m_timing;
  const RouterServerGeneration m_routerServerGeneration;
  std::uint64_t m_registeredGeneration = 0;  // under the tables' lock

  // The tables lock and everything it guards.
  CTablesLock m_tables;
  std::map<std::int32_t, TielineInfo> m_oTielineMap;
  std::map<std::int32_t, std::vector<std::int32_t>> m_oPathsByTieline;
  std::map<Port, UpstreamPort> m_oUpstreamTielinePortMap;
  std::map<Port, DownstreamPort> m_oDownstreamTielinePortMap;
  std::map<std::int32_t, PortSignalTypes> m_oUpstreamPortsByTieline;
  std::map<std::int32_t, PortSignalTypes> m_oDownstreamPortsByTieline;
  std::map<std::int32_t, std::unique_ptr<StoredPath>> m_oTielinePathMap;
  std::vector<StoredPath*> m_oSortedTielinePaths;  // by destination, source, then cost
  std::map<std::int32_t, PseudoCounters> m_oPhysLevelLookupMap;
  std::map<std::int32_t, std::int32_t> m_oPhysLevelProtocolMap;
  // By port, one sorted array: read for every tieline pass, built at every start-up and reload
  // from thousands of rows, without a node and a list per port.
  std::vector<PortDevice> m_oSrcDevices;
  std::set<Port> m_oFreeSourcePortMap;
  std::map<std::int32_t, TielineGroupInfo> m_oTielineGroupMap;
  std::map<std::int32_t, std::int32_t> m_oGroupByTieline;
  std::map<std::int32_t, std::set<std::int32_t>> m_oGroupedTielinesByVL;
  Store m_oReservationsBySrcPort;  // the store of record
  std::multimap<Port, TielineReservation*> m_oReservationsByDstPort;
  std::multimap<std::int32_t, TielineReservation*> m_oReservationsByTieline;
  std::multimap<std::int32_t, TielineReservation*> m_oReservationsByPath;
  std::vector<TielineChange> m_oPendingTielineChanges;
  std::vector<LxRtrNotifyData3> m_oPendingDemuxRequests;
  std::set<std::int32_t> m_oCleanSwitchPhysLevels;
  std::vector<Strategy> m_oStrategies;
  bool m_bAutoFreeSrc = false;
  bool m_bStatusPlaceHolders = false;
  ComPtr<ILxRtrPortNotifySource4Itf> m_poRtrPortNotifySource;
  ComPtr<CTielinePortSink> m_sink;
  CTielineConfigSource* m_config = nullptr;
  CallRecord* m_call = nullptr;  // the reservation call running under the tables lock, if any
  bool m_virtualLevelsToValidate = true;  // the grouped tielines' virtual levels, checked once
  bool m_noMappingLogged = false;

  std::uint64_t m_portChanges = 0;  // notifications applied to the port records so far

  // Commands to the routers, queued under the tables lock and sent after it.
  std::mutex m_routerCallsLock;
  std::vector<std::pair<ComPtr<ILxRtrControl4Itf>, RouterCall>> m_routerCalls;
  bool m_sendingRouterCalls = false;
  std::uint64_t m_droppedRouterCalls = 0;

  // Subscribers, and the delivery that calls them.
  std::mutex m_subscriberLock;
  std::set<CLxTielineChangeSubscriberItf*> m_oTielineSubscribers;

  // Task state.
  mutable std::mutex m_stateLock;
  std::condition_variable m_stateChanged;
  bool m_bRunning = false;
  bool m_bBackgroundTaskReady = false;
  bool m_stopTask = false;
  int m_reservationsInProgress = 0;
  std::thread m_task;
};

}  // namespace lx::tieline

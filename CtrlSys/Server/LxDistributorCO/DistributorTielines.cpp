/*
 * Starts and stops the tieline monitor and the crosspoint service, and sends a device's takes
 * through them. The presence of the service decides the path: without it Route returns nothing and
 * the takes go the plain way. Start and Stop hold the lock exclusively, while the other methods
 * share it, so the parts cannot vanish during a call. RouteOverTielines starts the routes and
 * records which caller's item each one answers; AnswerTielineTakes later waits for the results and
 * uses that record to put the statuses in place.
 */
#include "DistributorTielines.h"

#include <algorithm>
#include <stdexcept>

#include "CrosspointService.h"
#include "Distributor.h"
#include "LxDistributorItf.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "TielineMonitor.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

constexpr std::uint32_t kEchoHistoryLines = 1000;

}  // namespace

// The connectors write to the component log.
class CDistributorTielines::CComponentLog final : public lx::tieline::CTielineLog {
 public:
  explicit CComponentLog(CLogFileManager2& log) : m_log(log) {}
  void Write(LxLocalLogMode level, std::string_view message) override {
    // Asking for the level first spares the string copy for lines that would be dropped.
    if (m_log.IsLevelEnabled(level)) m_log.Log(level, std::string(message));
  }
  bool Keeps(LxLocalLogMode level) const override { return m_log.IsLevelEnabled(level); }

 private:
  CLogFileManager2& m_log;
};

CDistributorTielines::CDistributorTielines(CLogFileManager2& componentLog, const CRouterServerBinding& routerServer)
    : m_componentLog(componentLog), m_routerServer(routerServer) {}

CDistributorTielines::~CDistributorTielines() { Stop(); }

void CDistributorTielines::Start(ILxLocalDB6Itf* localDb) {
  if (localDb == nullptr) {
    m_componentLog.Log(llmLxErrors, "TielineMonitor: local db is null.");
    throw std::runtime_error("TielineMonitor: local db is null.");
  }
  std::unique_lock guard(m_lock);
  // Returning here leaves the service and the monitor null, which Route, AllPlain and Reload take
  // as tielines not being served; the start-up step still succeeds.
  if (ReadControllerNumber() == 0) {
    m_componentLog.Log(llmLxWarnings, "This host is not a system controller: takes do not use tielines.");
    return;
  }
  m_file = std::make_unique<CLxLogFileWithEcho>(kEchoPort, kEchoHistoryLines);
  m_file->SetFileName(GetSystemPath(kLxPathLogs, false) + kLogFile);
  m_file->SetLogMode(llmLxAllEvents);
  m_file->Open();
  m_monitorLog = std::make_unique<lx::tieline::CEchoLog>(m_file.get());
  m_connectorLog = std::make_unique<CComponentLog>(m_componentLog);
  m_lookups = std::make_unique<lx::tieline::CPresetMapperLookups>();
  // The monitor keeps a callback that refers to the router server binding, so the binding must
  // outlive it. CDistributor ensures this by declaring m_routerServer before m_tielines.
  m_monitor = std::make_unique<lx::tieline::CLxTielineMonitor>(
      *m_monitorLog, lx::tieline::MonitorTiming{}, [&binding = m_routerServer] { return binding.Generation(); });
  m_self = MakeComObject<CLxDistributorItf>()->GetUnknown();
  lx::tieline::ConnectorContext context;
  m_self->QueryInterface(ILxRtrControl4Itf::kIid, context.rtrControl.PutVoid());
  m_self->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, context.notifySource.PutVoid());
  context.monitor = m_monitor.get();
  context.lookups = m_lookups.get();
  context.log = m_connectorLog.get();
  m_service = std::make_unique<lx::tieline::CCrosspointService>(context);
  // This reference keeps the database object alive while the configuration source is in use; Stop
  // resets the source first and only then lets go of it.
  m_localDb = localDb;
  m_config = std::make_unique<lx::tieline::CLocalDbConfigSource>(localDb);
  m_monitor->Initialize(context.notifySource.Get(), *m_config, false);
}

// The distributor keeps one local database object for its life: the configuration source made at
// start-up reads the reloaded tables.
void CDistributorTielines::Reload(ILxLocalDB6Itf*) {
  // A shared lock is enough because no member is replaced here; it only keeps Stop from destroying
  // the monitor during the reload. Without a monitor, before Start or after Stop, there is nothing
  // to reload.
  std::shared_lock guard(m_lock);
  if (!m_monitor) return;
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  m_self->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid());
  m_monitor->Initialize(source.Get(), *m_config, true);
}

void CDistributorTielines::Stop() {
  // Waits for running Route and Reload calls to leave. Callers waiting on an outcome hold no lock,
  // so they cannot block this.
  std::unique_lock guard(m_lock);
  // The service goes before the monitor, because its context holds a plain pointer to it. The
  // configuration source and the log file go after the monitor, which uses both.
  if (m_service) m_service->Stop();
  if (m_monitor) m_monitor->Shutdown();
  m_service.reset();
  m_monitor.reset();
  m_self = nullptr;
  m_config.reset();
  m_localDb = nullptr;
  m_file.reset();
}

std::optional<CDistributorTielines::Routing> CDistributorTielines::Route(std::int32_t userId, std::int32_t callerRef,
                                                                         std::int32_t dstDevice,
                                                                         const std::vector<LxDevTakeData2>& takes) {
  std::shared_lock guard(m_lock);
  if (!m_service) return std::nullopt;
  lx::tieline::CCrosspointService::Routes routes = m_service->RouteTakesWithTielines(userId, dstDevice, takes, callerRef);
  Routing routing{std::vector<bool>(takes.size(), false), std::move(routes.outcome)};
  // The service lists the plain takes by index; here they become flags. With three takes and the
  // list 0, 2 the flags are true, false, true.
  for (std::size_t i : routes.plain) routing.plain[i] = true;
  return routing;
}

bool CDistributorTielines::Routes() {
  std::shared_lock guard(m_lock);
  return m_service != nullptr;
}

bool CDistributorTielines::AllPlain(std::int32_t dstDevice, const std::vector<LxDevTakeData2>& takes,
                                    lx::tieline::CPresetMapperLookups& lookups) {
  std::shared_lock guard(m_lock);
  if (!m_service) return true;
  return std::all_of(takes.begin(), takes.end(), [&](const LxDevTakeData2& take) {
    return lx::tieline::CCrosspointConnector::GoesPlain(lookups, dstDevice, take);
  });
}

lx::tieline::CLxTielineMonitor* CDistributorTielines::Monitor() {
  std::shared_lock guard(m_lock);
  // The lock covers only the reading of the pointer; Stop destroys the monitor, so the pointer
  // must not be used after that.
  return m_monitor.get();
}

// Every take whose destination level is the device's goes to the connectors, in sorted order;
// a take that needs no tieline comes back and goes the plain way.
std::vector<bool> CDistributor::RouteOverTielines(const CLxDistributorDBContext::Routers& routers, std::int32_t lUserID,
                                                  std::int32_t userId, std::int32_t lDstDevID,
                                                  const std::vector<LxDevTakeData2>& takes,
                                                  const std::vector<std::size_t>& order, TielineTakes* pending) {
  // Three numberings meet here: the caller's index, the sorted index and the candidate number k.
  // Say order is 2, 0, 1 and take 0 has no router: the candidates are takes 2 and 1, with sorted
  // indices 0 and 2. If candidate 1 is routed, answered[1] becomes true and owners[1] is 1.
  std::vector<bool> answered(takes.size(), false);
  std::vector<LxDevTakeData2> candidates;
  std::vector<std::size_t> sortedIndex;
  for (std::size_t index = 0; index < order.size(); ++index) {
    if (!routers.Find(lDstDevID, takes[order[index]].lDstVLID)) continue;
    candidates.push_back(takes[order[index]]);
    sortedIndex.push_back(index);
  }
  // A client protocol client's address is the reference of the call.
  const std::int32_t callerRef = (static_cast<std::uint32_t>(lUserID) >> 24) != 0 ? lUserID : 0;
  if (candidates.empty()) return answered;
  std::optional<CDistributorTielines::Routing> routing = m_tielines.Route(userId, callerRef, lDstDevID, candidates);
  // Nothing is marked as answered and the outcome stays null, so the caller sends every take the
  // plain way.
  if (!routing) return answered;
  pending->outcome = std::move(routing->outcome);
  pending->owners.assign(candidates.size(), TielineTakes::kPlain);
  pending->indices = sortedIndex;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (routing->plain[k]) continue;
    answered[order[sortedIndex[k]]] = true;
    pending->owners[k] = order[sortedIndex[k]];
  }
  return answered;
}

void CDistributor::AnswerTielineTakes(const TielineTakes& pending, std::size_t offset, std::vector<LxStatus>* takeStatus) {
  // No outcome means that no routes were started for this destination.
  if (!pending.outcome) return;
  // Blocks until the routes are made or given up, so no lock that Stop needs may be held here.
  const std::vector<LxStatus> statuses = pending.outcome->Wait();
  for (std::size_t k = 0; k < statuses.size() && k < pending.owners.size(); ++k) {
    // A plain take gets its status from the router server call, which must not be overwritten
    // here. For the others the offset shifts the owner into the whole call's list: offset 10 and
    // owner 2 set entry 12.
    if (pending.owners[k] == TielineTakes::kPlain) continue;
    (*takeStatus)[offset + pending.owners[k]] = statuses[k];
    if (statuses[k] != sLxSuccess) {
      // The logged index is the position in the sorted order, not the caller's.
      m_log.Log(llmLxErrors, "Tieline take not successful: " + std::to_string(statuses[k]) + " at index " +
                                 std::to_string(pending.indices[k]));
    }
  }
}

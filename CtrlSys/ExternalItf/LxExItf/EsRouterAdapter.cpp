/*
 * Carries out each ES-Bus request in the same way: the level tables turn matrix, level number and
 * port into a physical level ID, one call goes to the router interface, and the outcome is put in
 * a result record that still names the port asked for. A port that no level holds is refused
 * before the router is called. Router changes take the opposite path through Convert, which finds
 * matrix and level number from the physical level ID. LoadTables must have run first, as the
 * lookups have nothing to match before it.
 */
#include "EsRouterAdapter.h"

#include <algorithm>
#include <limits>

#include "PortDevices.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::esitf {

namespace {

// The lock records carry a port in 16 bits with sign: a port past that range cannot be named
// there, so it is refused rather than sent cut.
bool FitsLockRecord(std::int32_t port) { return port >= 0 && port <= std::numeric_limits<std::int16_t>::max(); }

// A result record for the request's port.
EsCommandStatus ResultFor(const EsPort& port, LxStatus status) {
  // The lock fields keep their defaults (released, owner 0), so a refusal must be judged by its
  // status and not by its lock state.
  EsCommandStatus result;
  result.port = port;
  result.status = status;
  return result;
}

}  // namespace

CEsRouterAdapter::CEsRouterAdapter(CLxRouterInterface& router, ComPtr<IUnknown> database, CLogFileManager2* log)
    : m_router(router), m_database(std::move(database)), m_log(log), m_levels(log) {}

bool CEsRouterAdapter::LoadTables(std::int32_t salvoList) {
  m_salvoList = salvoList;
  // An unreadable salvo list is logged but does not fail the load: crosspoints, locks and tallies
  // need the levels only, so the result rests on those alone.
  if (!m_salvos.Load(m_database.Get(), salvoList, m_log)) {
    Log(llmLxErrors, "Salvo list " + std::to_string(salvoList) + " could not be read: no procedure runs.");
  }
  return m_levels.Load(m_database.Get()) == sLxSuccess;
}

void CEsRouterAdapter::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text);
}

// Order is kept within each of the three lists but not between them: a lock change and a
// crosspoint change of one batch can no longer be put in sequence.
EsChanges CEsRouterAdapter::Convert(const std::vector<LxRtrNotifyData3>& records) const {
  EsChanges changes;
  for (const LxRtrNotifyData3& record : records) {
    const std::optional<EsLevel> level = m_levels.LevelOf(record.lPhysLvlID);
    if (!level) continue;
    EsCommandStatus change;
    // Both ports are copied whatever the record tells about; which of them matters follows from
    // the list the change ends up in.
    change.port = EsPort{level->matrix, level->level, record.lInput, record.lOutput};
    change.lockState = record.oLPR.eState;
    change.lockOwner = record.oLPR.lUserID;
    change.status = record.ePortStatus;
    switch (record.eCriteria) {
      case rncLxOutputXPT:
        changes.crosspoints.push_back(change);
        break;
      case rncLxInputLPR:
        changes.sourceLocks.push_back(change);
        break;
      case rncLxOutputLPR:
        changes.destinationLocks.push_back(change);
        break;
      default:
        break;
    }
  }
  // Logged only when nothing at all was kept, be it for unknown levels, other criteria or an empty
  // batch. One usable record is enough to keep this line out of the log.
  if (changes.crosspoints.empty() && changes.sourceLocks.empty() && changes.destinationLocks.empty()) {
    Log(llmLxErrors, "CEsRouterAdapter::Convert. Unknown operation requested");
  }
  return changes;
}

EsCommandStatus CEsRouterAdapter::Take(const EsPort& port) {
  // One level has to hold both ports. A source and a destination that exist only on different
  // levels are refused as an invalid level.
  const std::optional<std::int32_t> id =
      m_levels.CrosspointLevelID(port.matrix, port.level, port.source, port.destination);
  if (!id) return ResultFor(port, sLxInvalidLevel);
  LxRtrTakeData2 take{};
  take.lPhysLevelID = *id;
  take.lSrcPort = port.source;
  take.lDstPort = port.destination;
  take.eTakeMode = tmLxAutomatic;
  // A connect is answered only when it fails, and its crosspoint comes back as an update: there
  // is nothing to wait for once the distributor took it.
  return ResultFor(port, m_router.TakeAsDecided(std::vector<LxRtrTakeData2>{take}));
}

EsCommandStatus CEsRouterAdapter::SetSourceLock(const EsPort& port, LxLockProtRel operation) {
  return SetLock(port, operation, ddLxSource);
}

EsCommandStatus CEsRouterAdapter::SetDestinationLock(const EsPort& port, LxLockProtRel operation) {
  return SetLock(port, operation, ddLxDestination);
}

std::optional<std::int32_t> CEsRouterAdapter::LockLevelID(const EsPort& port, LxDevDirection direction,
                                                          EsCommandStatus* refusal) const {
  const bool source = direction == ddLxSource;
  const std::int32_t number = source ? port.source : port.destination;
  // Checked before the table, so that a port out of range is reported as a bad source or
  // destination and not as a bad level. 32767 passes; 32768 is refused, and so is 65535, the value
  // of a port not set.
  if (!FitsLockRecord(number)) {
    *refusal = ResultFor(port, source ? sLxInvalidSrc : sLxInvalidDst);
    return std::nullopt;
  }
  const std::optional<std::int32_t> id = source ? m_levels.SourceLevelID(port.matrix, port.level, number)
                                                : m_levels.DestinationLevelID(port.matrix, port.level, number);
  if (!id) *refusal = ResultFor(port, sLxInvalidLevel);
  return id;
}

EsCommandStatus CEsRouterAdapter::SetLock(const EsPort& port, LxLockProtRel operation, LxDevDirection direction) {
  EsCommandStatus refusal;
  const std::optional<std::int32_t> id = LockLevelID(port, direction, &refusal);
  if (!id) return refusal;
  LxRtrLPRSetData entry{};
  entry.lPhysLevelID = *id;
  // The cast loses nothing, because LockLevelID has already refused every port outside 0 to 32767.
  entry.sPort = static_cast<std::int16_t>(direction == ddLxSource ? port.source : port.destination);
  entry.eOperation = operation;
  entry.eDirection = direction;
  return ResultFor(port, m_router.SetLPR({entry}));
}

// The router is asked for a single output and must answer with a single row. Two statuses count:
// that of the call, and that of the output, which replaces it once the call succeeded. The result
// can therefore carry a source together with a status other than success.
EsCommandStatus CEsRouterAdapter::Tally(const EsPort& port) {
  const std::optional<std::int32_t> id = m_levels.DestinationLevelID(port.matrix, port.level, port.destination);
  if (!id) return ResultFor(port, sLxInvalidLevel);
  std::vector<LxOutputXPT> results;
  EsCommandStatus result = ResultFor(port, m_router.GetXPTStatus({LxRtrPort2{*id, port.destination}}, &results));
  if (result.status == sLxSuccess && results.size() == 1) {
    result.port.source = results[0].lInput;
    result.status = results[0].eOutputStatus;
  } else if (result.status == sLxSuccess) {
    // The call succeeded but gave no row or several, so there is no source to report; success must
    // not stand beside the source the request came with.
    result.status = sLxFailed;
  }
  return result;
}

EsCommandStatus CEsRouterAdapter::GetSourceLock(const EsPort& port) { return GetLock(port, ddLxSource); }

// Takes two router queries, the lock first and then the tally for the routed source, so a change
// between them can show in one and not in the other. When the lock query fails, the tally is not
// asked.
EsCommandStatus CEsRouterAdapter::GetDestinationLock(const EsPort& port) {
  EsCommandStatus result = GetLock(port, ddLxDestination);
  if (result.status != sLxSuccess) return result;
  const EsCommandStatus tally = Tally(port);
  // sLxFreeSrc is accepted beside success, and the source the tally gave is passed on. Any other
  // tally status turns the whole answer into an invalid source, although the lock itself was read.
  if (tally.status != sLxSuccess && tally.status != sLxFreeSrc) {
    result.status = sLxInvalidSrc;
  } else {
    result.port.source = tally.port.source;
  }
  return result;
}

EsCommandStatus CEsRouterAdapter::GetLock(const EsPort& port, LxDevDirection direction) {
  EsCommandStatus refusal;
  const std::optional<std::int32_t> id = LockLevelID(port, direction, &refusal);
  if (!id) return refusal;
  const auto number = static_cast<std::int16_t>(direction == ddLxSource ? port.source : port.destination);
  std::vector<LxLPRInfo> infos;
  EsCommandStatus result = ResultFor(port, m_router.GetLPRStatus({LxRtrLPRRequest{*id, number, direction}}, &infos));
  if (result.status != sLxSuccess) return result;
  if (infos.size() != 1) return ResultFor(port, sLxFailed);
  result.lockState = infos[0].oLPR.eState;
  result.lockOwner = infos[0].oLPR.lUserID;
  // The status of the port itself replaces that of the call, so a successful query can still end
  // in a failure here.
  result.status = infos[0].eVLStatus;
  return result;
}

// Registering and unregistering both build their request here, so the same port and watch give the
// same request both times. Watching the lock of destination 12 on physical level 7 gives {7, 12,
// rncLxOutputLPR}; watching its crosspoint differs only in the criterion, rncLxOutputXPT.
std::optional<LxRtrNotifyRequest2> CEsRouterAdapter::WatchRequest(const EsPort& port, EsWatch watch) const {
  if (watch == EsWatch::kSourceLock) {
    const auto id = m_levels.SourceLevelID(port.matrix, port.level, port.source);
    if (!id) return std::nullopt;
    return LxRtrNotifyRequest2{*id, port.source, rncLxInputLPR};
  }
  const auto id = m_levels.DestinationLevelID(port.matrix, port.level, port.destination);
  if (!id) return std::nullopt;
  return LxRtrNotifyRequest2{*id, port.destination, watch == EsWatch::kCrosspoint ? rncLxOutputXPT : rncLxOutputLPR};
}

EsCommandStatus CEsRouterAdapter::RegisterNotify(const EsPort& port, EsWatch watch) {
  const auto request = WatchRequest(port, watch);
  if (!request) return ResultFor(port, sLxInvalidLevel);
  return ResultFor(port, m_router.RegisterPortNotify({*request}));
}

EsCommandStatus CEsRouterAdapter::UnregisterNotify(const EsPort& port, EsWatch watch) {
  const auto request = WatchRequest(port, watch);
  if (!request) return ResultFor(port, sLxInvalidLevel);
  return ResultFor(port, m_router.UnregisterPortNotify({*request}));
}

LxStatus CEsRouterAdapter::CancelNotify() { return m_router.CancelPortNotify(); }

LxStatus CEsRouterAdapter::ExecuteProcedure(std::int32_t procedure) {
  // Only what the salvo list maps runs: a number it does not list is no salvo of this interface.
  const std::optional<std::int32_t> salvo = m_salvos.SalvoID(procedure);
  if (!salvo) {
    Log(llmLxErrors, "Procedure " + std::to_string(procedure) + " is not in salvo list " + std::to_string(m_salvoList) +
                         ": refused.");
    return sLxInvalidArgument;
  }
  const LxStatus status = m_router.ExecuteSalvo(*salvo);
  if (status != sLxSuccess && m_log) m_log->LogStatus(llmLxErrors, status, "CEsRouterAdapter::ExecuteProcedure", "");
  return status;
}

std::optional<std::string> CEsRouterAdapter::DeviceName(const EsPort& port, bool destination) {
  const std::int32_t number = destination ? port.destination : port.source;
  const std::optional<std::int32_t> id = destination ? m_levels.DestinationLevelID(port.matrix, port.level, number)
                                                     : m_levels.SourceLevelID(port.matrix, port.level, number);
  ILxLocalDB6Itf* localDb = m_router.GetLocalDB();
  if (!id || localDb == nullptr) return std::nullopt;
  std::vector<lx::extitf::PortDevice> ports;
  if (!lx::extitf::ReadPortDevices(m_database.Get(), {*id, number}, &ports, m_log)) return std::nullopt;
  // The rows are read by level and port number alone, and input 5 and output 5 of a level share
  // that number. The direction test tells them apart; the first device that fits gives the name.
  const auto found = std::find_if(ports.begin(), ports.end(), [destination](const lx::extitf::PortDevice& p) {
    return destination ? p.IsDestination() : p.IsSource();
  });
  if (found == ports.end()) return std::nullopt;
  std::string name;
  if (FAILED(localDb->GetDeviceName(found->deviceId, &name))) return std::nullopt;
  return name;
}

}  // namespace lx::esitf

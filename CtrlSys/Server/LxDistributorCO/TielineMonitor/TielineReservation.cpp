// Reserving tieline paths: the four strategies tried in turn for each request, the building of
// one reservation per tieline of a stored path, the usability checks, the store and its indexes,
// and the undoing of a call that could not serve every request.
#include <algorithm>
#include <ctime>
#include <random>

#include "TielineMonitor.h"
#include "TielineReservationCall.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::tieline {
namespace {

// ReserveNewTielinePath passes over stored paths whose cost lies outside 1 to 10, so a cost of 0
// or 11 keeps a path out of new reservations. The two strategies that build on a path already held
// do not look at the cost.
constexpr std::int32_t kLowestCost = 1;
constexpr std::int32_t kHighestCost = 10;

GUID NewGuid() {
  // One engine per thread, seeded on the thread's first call, so identifiers can be drawn without
  // a lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  const std::uint64_t high = engine(), low = engine();
  GUID id;
  id.Data1 = static_cast<std::uint32_t>(high >> 32);
  id.Data2 = static_cast<std::uint16_t>(high >> 16);
  // The masks set the version and variant bits of a random GUID: low bits 0xABCD become 0x4BCD
  // here, and a first Data4 byte of 0xFF becomes 0xBF below.
  id.Data3 = static_cast<std::uint16_t>((high & 0x0FFF) | 0x4000);  // a random identifier
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<std::uint8_t>(low >> (8 * i));
  id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);
  return id;
}

// The descriptions of a reservation and a request, put together only for a log that keeps them.
std::string Provisioned(const TielineReservation& r) {
  return "user " + std::to_string(r.lUserID) + " for tieline " + std::to_string(r.lTielineID) +
         " provisioned for source port " + std::to_string(r.lSrcPort) + " on level " + std::to_string(r.lSrcPhysLevelID) +
         " taken to destination port " + std::to_string(r.lDstPort) + " on level " + std::to_string(r.lDstPhysLevelID);
}

std::string Requested(const TielinePathRequest& q) {
  return " provisioned for source port " + std::to_string(q.lSrcPort) + " on level " +
         std::to_string(q.lSrcPhysLevelID) + " taken to destination port " + std::to_string(q.lDstPort) +
         " on level " + std::to_string(q.lDstPhysLevelID) + ".";
}

TielinePathRsp HopOf(const TielineReservation& r) {
  return {r.lTielineID, r.lUpPort, r.lSrcPhysLevelID, r.lDownPort, r.lDstPhysLevelID};
}

// Compares only levels and signal types: a stored path joins two levels, and ReserveTielinePath
// fills in the request's own source and destination ports.
bool ServesRequest(const CTielinePath& path, const TielinePathRequest& q) {
  return path.DestinationPhysLevel == q.lDstPhysLevelID && path.DestinationSignalType == q.lDstSignalType &&
         path.SourcePhysLevel == q.lSrcPhysLevelID && path.SourceSignalType == q.lSrcSignalType;
}

}  // namespace

// Fills only the identity and the caller's fields; the hop's ports, levels and tieline are left to
// ReserveTielinePath. Each call draws a new ID, so the hops of one path can be released one by
// one.
TielineReservation CLxTielineMonitor::NewReservation(const TielinePathRequest& request) const {
  TielineReservation r;
  r.oID = NewGuid();
  r.iCausalityNum = request.iCausalityNum;
  r.lUserID = request.lUserID;
  r.lCallerRef = request.lCallerRef;
  r.tCreated = static_cast<std::int64_t>(std::time(nullptr));
  return r;
}

// No requests is a success that leaves `results` and `stored` untouched. Hops are appended to
// `results` and RollBack does not take them out again, so a caller may use them only on
// sLxSuccess.
LxStatus CLxTielineMonitor::ReserveTielinePaths(const std::vector<TielinePathRequest>& requests,
                                                std::vector<TielinePathRsp>& results, std::vector<GUID>* stored) {
  if (requests.empty()) return sLxSuccess;
  if (!WaitUntilReady()) {
    Log(llmLxTransactions, "ReserveTielinePaths: the tieline monitor is not running, no tieline reserved.");
    return sLxNoTielineAvailable;
  }
  {
    // Counted under the state lock and counted down again below. The catch-all between the two
    // keeps an exception from skipping the decrement, which would leave the count too high for
    // good.
    std::lock_guard state(m_stateLock);
    ++m_reservationsInProgress;
  }
  CallRecord call;
  call.inFlight = stored != nullptr;
  LxStatus status = sLxNoTielineAvailable;
  try {
    status = InternalReserveTielinePaths(requests, results, call);
  } catch (...) {
    Log(llmLxTransactions, lx::CaughtExceptionLine("ReserveTielinePaths"));
  }
  {
    std::lock_guard state(m_stateLock);
    --m_reservationsInProgress;
    m_stateChanged.notify_all();
  }
  if (status == sLxSuccess && stored != nullptr) *stored = call.stored;
  return status;
}

// Serves the requests in order and stops at the first that no strategy can serve; RollBack then
// undoes the earlier ones too. The tables lock is taken anew for each strategy, not held over the
// call, so other threads can change the tables between two attempts.
LxStatus CLxTielineMonitor::InternalReserveTielinePaths(const std::vector<TielinePathRequest>& requests,
                                                        std::vector<TielinePathRsp>& results, CallRecord& call) {
  LxStatus status = sLxSuccess;
  for (const TielinePathRequest& q : requests) {
    Log(llmLxTransactions, "Processing request Src Level: ", q.lSrcPhysLevelID, ", Src Port : ", q.lSrcPort,
        ", Src SignalType : ", q.lSrcSignalType, ", Dest Level : ", q.lDstPhysLevelID, ", Dest Port : ", q.lDstPort,
        ", Dest SignalType : ", q.lDstSignalType, ".");
    bool served = false;
    for (std::size_t i = 0; i < m_oStrategies.size() && !served; ++i) served = RunStrategy(m_oStrategies[i], q, results, call);
    if (!served) {
      status = sLxNoTielineAvailable;
      break;
    }
  }
  if (status != sLxSuccess) RollBack(call);
  return status;
}

// Runs one strategy and stores its hops under a single hold of the tables lock, so the checks
// still hold when the reservations go in. A lock timeout or an exception counts as not served, and
// the caller goes on to the next strategy.
bool CLxTielineMonitor::RunStrategy(Strategy strategy, const TielinePathRequest& request,
                                    std::vector<TielinePathRsp>& results, CallRecord& call) {
  Log(llmLxDebug, "ReserveTielinePaths requesting mutex");
  std::unique_lock tables(m_tables, std::defer_lock);
  if (!tables.try_lock_for(m_timing.lockWait)) {
    Log(llmLxErrors, "Internal_ReserveTielinePaths mutex WAIT_TIMEOUT: 0.");
    return false;
  }
  // Lets methods further down reach this call's record, as ReserveNewTielinePath does for group
  // reservations. It must be null again before the lock is released, or the next holder would
  // write into a record that is not its own.
  m_call = &call;
  bool served = false;
  try {
    std::vector<TielineReservation> fresh;
    // A strategy that reports success without any hop counts as not served.
    served = (this->*strategy)(request, fresh) && !fresh.empty();
    if (served) {
      for (TielineReservation& r : fresh) {
        r.iCausalityNum = request.iCausalityNum;
        r.bInFlight = call.inFlight;
        results.push_back(HopOf(r));  // a shared hop is declined as a duplicate, and still a hop of the route
        // Only a reservation that was really added is recorded. A shared hop belongs to whoever
        // stored it first, and recording it would let RollBack or the caller's release take it
        // away from them.
        if (const TielineReservation* kept = AddTielineReservation(r)) call.stored.push_back(kept->oID);
      }
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("Internal_ReserveTielinePaths"));
    served = false;
  }
  m_call = nullptr;
  Log(llmLxDebug, "Internal_ReserveTielinePaths released mutex");
  return served;
}

// Removes what the call stored and puts back what it displaced.
void CLxTielineMonitor::RollBack(CallRecord& call) {
  // A call that changed nothing need not wait for the tables lock.
  if (call.stored.empty() && call.displaced.empty()) return;
  Log(llmLxDebug, "Internal_ReserveTielinePaths requesting mutex");
  std::unique_lock tables(m_tables, std::defer_lock);
  if (!tables.try_lock_for(m_timing.lockWait)) {
    Log(llmLxErrors, "Internal_ReserveTielinePaths mutex WAIT_TIMEOUT: 0.");
    return;
  }
  // The call's own reservations go before the displaced ones return: AddTielineReservation would
  // decline a displaced one that has the same hop as one still stored. An ID no longer found was
  // removed in the meantime and is skipped.
  for (auto it = call.stored.rbegin(); it != call.stored.rend(); ++it) {
    if (const TielineReservation* r = FindReservation(*it)) RemoveTielineReservation(r);
  }
  // The copies go back with their old IDs, so holders of those IDs can still release them. No
  // change is queued when the same hop is already held.
  for (const TielineReservation& r : call.displaced) {
    if (AddTielineReservation(r) != nullptr) AddTielineChange(tckDestinationAdded, r);
  }
  call.stored.clear();
  call.displaced.clear();
  Log(llmLxDebug, "Internal_ReserveTielinePaths released mutex");
}

// IDs no longer held are skipped, so releasing or completing twice does no harm. `change` may
// remove the reservation, so its pointer is not used afterwards. On a lock timeout nothing is
// changed and the caller learns it only from the log.
template <class Change>
void CLxTielineMonitor::ChangeReservations(const char* operation, const std::vector<GUID>& ids, Change change) {
  std::unique_lock tables(m_tables, std::defer_lock);
  if (!tables.try_lock_for(m_timing.lockWait)) {
    Log(llmLxErrors, operation, " mutex WAIT_TIMEOUT: 0.");
    return;
  }
  for (const GUID& id : ids) {
    if (TielineReservation* r = FindReservation(id)) change(r);
  }
}

void CLxTielineMonitor::ReleaseReservations(const std::vector<GUID>& ids) {
  ChangeReservations("ReleaseReservations", ids, [this](TielineReservation* r) { RemoveTielineReservation(r); });
}

void CLxTielineMonitor::RouteCompleted(const std::vector<GUID>& ids) {
  ChangeReservations("RouteCompleted", ids, [](TielineReservation* r) { r->bInFlight = false; });
}

// Lets a further destination share a path this source already holds. Segments marked busy are no
// obstacle here, as the reservation found is itself a reason for the mark. With tieline 5 already
// held by the source, the new route builds its own hop on 5, and a hop that matches a stored one
// is declined later.
bool CLxTielineMonitor::FindExistingTielinePathWithThisSrc(const TielinePathRequest& request,
                                                           std::vector<TielineReservation>& out) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::FindExistingTielinePathWithThisSrc.");
  auto [first, last] = m_oReservationsBySrcPort.equal_range(Port{request.lSrcPhysLevelID, request.lSrcPort});
  for (auto it = first; it != last; ++it) {
    auto path = m_oTielinePathMap.find(it->second->lPathID);
    // A reservation whose path ID is not among the stored paths cannot be extended.
    if (path == m_oTielinePathMap.end()) continue;
    const CTielinePath& p = path->second->path;
    if (p.DestinationPhysLevel != request.lDstPhysLevelID || p.DestinationSignalType != request.lDstSignalType ||
        p.SourceSignalType != request.lSrcSignalType || !VerifyTielinePathIsUsable(request, *path->second, false)) {
      continue;
    }
    if (!ReserveTielinePath(*path->second, request, out)) continue;
    if (m_log.Keeps(llmLxTransactions))
      Log(llmLxTransactions, "Piggybacking on tieline reservation for user ", request.lUserID, " for tieline path ",
          p.PathID, Requested(request));
    for (const TielineReservation& r : out) AddTielineChange(tckDestinationAdded, r);
    return true;
  }
  return false;
}

// Moves a destination to another source over the path it already holds. Each refusal returns
// before anything is changed and leaves the request to the next strategy.
bool CLxTielineMonitor::FindAndReuseExistingPathForThisDst(const TielinePathRequest& request,
                                                           std::vector<TielineReservation>& out) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::FindAndReuseExistingPathForThisDst.");
  const Port destination{request.lDstPhysLevelID, request.lDstPort};
  auto held = m_oReservationsByDstPort.find(destination);
  if (held == m_oReservationsByDstPort.end()) return false;
  const TielineReservation* r0 = held->second;
  auto [first, last] = m_oReservationsByPath.equal_range(r0->lPathID);
  for (auto it = first; it != last; ++it) {
    // This normally refuses paths of two or more tielines as well: with a middle router at level 2
    // and the destination at level 3, the first hop's reservation ends at a level 2 port and so
    // differs from `destination`.
    if (it->second->Destination() != destination) return false;  // the path serves another destination too
  }
  auto path = m_oTielinePathMap.find(r0->lPathID);
  if (path == m_oTielinePathMap.end() || path->second->path.SourcePhysLevel != request.lSrcPhysLevelID) return false;
  if (IsTielineInGroup(r0->lTielineID)) return false;
  if (m_oCleanSwitchPhysLevels.count(request.lDstPhysLevelID) != 0) {
    Log(llmLxTransactions,
        "Unable to reuse tieline because clean switch on phys level is set for this destination phys level");
    return false;
  }
  // The new hops are built before the old reservation is removed, so a path that cannot be used
  // leaves the destination's present reservation in place.
  std::vector<TielineReservation> fresh;
  if (!ReserveTielinePath(*path->second, request, fresh)) return false;
  if (m_log.Keeps(llmLxTransactions))
    Log(llmLxTransactions, "Reusing tieline reservation for user ", r0->lUserID, " for tieline ", r0->lTielineID,
        Requested(request));
  // Must follow the log line, which still reads r0; after the removal r0 may not be used. It must
  // also come before RunStrategy stores the new hops, or an equal old hop would make them
  // duplicates.
  RemoveTielineReservation(r0);
  for (TielineReservation& r : fresh) {
    // The change is queued before the move, since r's contents cannot be relied on after it.
    AddTielineChange(tckSourceChanged, r);
    out.push_back(std::move(r));
  }
  return true;
}

// Takes the first stored path that is free and usable. The list is sorted by cost within a
// destination and source, so that is the cheapest: with costs 3 and 7 and the first one busy, the
// path of cost 7 is taken.
bool CLxTielineMonitor::ReserveNewTielinePath(const TielinePathRequest& request, std::vector<TielineReservation>& out) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::ReserveNewTielinePath.");
  out.clear();
  for (const StoredPath* candidate : m_oSortedTielinePaths) {
    const CTielinePath& p = candidate->path;
    if (!ServesRequest(p, request) || p.Cost < kLowestCost || p.Cost > kHighestCost) continue;
    // One busy segment rules out the whole path. The flag is tested first because it is cheaper
    // than the group checks.
    if (candidate->AnyBusy() || !VerifyTielinePathIsUsable(request, *candidate, true)) continue;
    if (!ReserveTielinePath(*candidate, request, out)) continue;
    for (const TielineReservation& r : out) {
      // A grouped tieline takes its group with it. The call's `stored` list is handed along so
      // that what is placed for the group can be undone with the rest of the call.
      if (const std::int32_t group = GetGroupIDForTieline(r.lTielineID); group > 0) {
        ReserveTielineGroup(group, r.lTielineID, request, m_call != nullptr ? &m_call->stored : nullptr);
      }
      AddTielineChange(tckDestinationAdded, r);
    }
    break;
  }
  return !out.empty();
}

// Turns n segments (routers) into n - 1 hops (tielines) and stores nothing itself. Example:
// segment 1 leaves by port 40 on tieline 5, segment 2 (level 2) enters at 7 and leaves by 9 on
// tieline 6, segment 3 enters at 2. Hop one is tieline 5, up 40, down 7, ending at level 2 port 9;
// hop two is tieline 6 from level 2 port 7, up 9, down 2, ending at the requested port.
bool CLxTielineMonitor::ReserveTielinePath(const StoredPath& stored, const TielinePathRequest& request,
                                           std::vector<TielineReservation>& out) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::ReserveTielinePath.");
  const CTielinePath& path = stored.path;
  const std::size_t n = path.segments.size();
  // The conditional yields a temporary whose life the reference extends; an empty path gets a
  // default segment instead of a read through begin().
  const auto& head = path.segments.empty() ? CTielinePath::CTielineSegment{} : path.segments.begin()->second;
  // A single segment would open a hop that no later segment closes, giving success with no hops.
  if (n < 2 || head.OutputTieline <= 0 || head.OutputPort <= 0) {
    Log(llmLxErrors, "Tieline path ", path.PathID, " cannot be used: it names no tieline to leave by.");
    return false;
  }
  std::vector<TielineReservation> hops;
  TielineReservation r;
  // Starts each hop from a new record, so that it has its own ID and keeps no field of the hop
  // before.
  auto start = [&] {
    r = NewReservation(request);
    r.lPathID = path.PathID;
  };
  std::size_t count = 1;
  for (const auto& [index, segment] : path.segments) {
    if (count == 1) {
      start();
      r.lUpPort = segment.OutputPort;
      r.lTielineID = segment.OutputTieline;
      r.lSrcPhysLevelID = request.lSrcPhysLevelID;
      r.lSrcSignalType = request.lSrcSignalType;
      r.lSrcPort = request.lSrcPort;
    } else if (count < n) {
      // A middle router ends one hop and begins the next. The finished hop has to be pushed before
      // start() overwrites r.
      r.lDownPort = segment.InputPort;
      r.lDstPhysLevelID = segment.PhysLevel;
      r.lDstSignalType = segment.SignalType;
      r.lDstPort = segment.OutputPort;
      hops.push_back(r);
      start();
      r.lUpPort = segment.OutputPort;
      r.lSrcPhysLevelID = segment.PhysLevel;
      r.lSrcPort = segment.InputPort;
      r.lSrcSignalType = segment.SignalType;
      r.lTielineID = segment.OutputTieline;
    } else {
      r.lDstPhysLevelID = segment.PhysLevel;
      r.lDstPort = request.lDstPort;
      r.lDstSignalType = request.lDstSignalType;
      r.lDownPort = segment.InputPort;
      // The last segment's incoming tieline replaces the one noted from the previous segment's
      // output.
      r.lTielineID = segment.InputTieline;
      hops.push_back(r);
    }
    ++count;
  }
  out.insert(out.end(), hops.begin(), hops.end());
  return true;
}

// Without configured groups any path passes. `grouped` picks the check: the group one for a new
// path, the key tieline one when sharing a path already held.
bool CLxTielineMonitor::VerifyTielinePathIsUsable(const TielinePathRequest& request, const StoredPath& path,
                                                  bool grouped) {
  if (m_oTielineGroupMap.empty()) return true;
  bool usable = true;
  for (const auto& [index, segment] : path.path.segments) {
    for (std::int32_t tieline : {segment.InputTieline, segment.OutputTieline}) {
      if (!usable) return false;
      // Zero means no tieline on that side, as at the outer ends of a path.
      if (tieline == 0) continue;
      usable = grouped ? VerifyGroupedTielineIsUsable(request, tieline) : VerifyKeyTielineIsAvailable(request, tieline);
    }
  }
  return usable;
}

// Adds a copy to the store and its indexes, or returns null when the same source already has this
// hop. The caller must hold the tables lock; the pointer returned is owned by the store.
TielineReservation* CLxTielineMonitor::AddTielineReservation(const TielineReservation& reservation) {
  auto [first, last] = m_oReservationsBySrcPort.equal_range(reservation.Source());
  for (auto it = first; it != last; ++it) {
    if (it->second->SameHop(reservation)) {
      if (m_log.Keeps(llmLxTransactions))
        Log(llmLxTransactions, "Declining to create duplicate tieline reservation for ", Provisioned(reservation), ".");
      return nullptr;
    }
  }
  if (m_log.Keeps(llmLxTransactions))
    Log(llmLxTransactions, "Creating tieline reservation for ", Provisioned(reservation),
        " using upstream tieline port ", reservation.lUpPort, " and downstream tieline port ", reservation.lDownPort,
        ".");
  // Placeholders go first, so that the tieline's paths stay held by the reservation that replaces them.
  if (!reservation.bAutoGenerated && IsTielineInGroup(reservation.lTielineID)) ReleasePlaceHolder(reservation.lTielineID);
  ReconcilePathsWithReservation(reservation, false);
  // The source-port map owns the record and the other three maps hold plain pointers to it. Its
  // address survives the move of the unique_ptr, but a removal has to clear all four maps together
  // or a pointer is left dangling.
  auto stored = std::make_unique<TielineReservation>(reservation);
  TielineReservation* r = stored.get();
  m_oReservationsBySrcPort.emplace(r->Source(), std::move(stored));
  m_oReservationsByDstPort.emplace(r->Destination(), r);
  m_oReservationsByTieline.emplace(r->lTielineID, r);
  m_oReservationsByPath.emplace(r->lPathID, r);
  return r;
}

// Marks the segments at both ends of the tieline in the paths listed for it. If tieline 5 joins
// segments 1 and 2, both become busy and AnyBusy then rules out those paths. The mark is a flag,
// not a count: one call with `available` true clears it, however many reservations set it.
void CLxTielineMonitor::ReconcilePathsWithReservation(const TielineReservation& reservation, bool available) {
  auto list = m_oPathsByTieline.find(reservation.lTielineID);
  if (list == m_oPathsByTieline.end()) return;
  for (std::int32_t pathId : list->second) {
    auto path = m_oTielinePathMap.find(pathId);
    if (path == m_oTielinePathMap.end()) continue;
    for (const auto& [index, segment] : path->second->path.segments) {
      if (segment.InputTieline == reservation.lTielineID || segment.OutputTieline == reservation.lTielineID) {
        path->second->busy[index] = !available;
      }
    }
  }
}

// Null when no path matches. The path stays owned by m_oTielinePathMap, so the pointer is good
// only while the tables lock is held.
const StoredPath* CLxTielineMonitor::FindPathByTielineID(std::int32_t tieline, std::int32_t srcLevel,
                                                         std::int32_t upPort, std::int32_t dstLevel,
                                                         std::int32_t downPort) const {
  auto matches = [&](const CTielinePath& p) {
    if (p.SourcePhysLevel != srcLevel || p.DestinationPhysLevel != dstLevel) return false;
    bool up = false, down = false;
    // Both ports must be found, on different segments: with upPort 40 and downPort 7, one segment
    // must leave by 40 and another enter at 7. A segment that fits both counts only for the
    // upstream port.
    for (const auto& [index, s] : p.segments) {
      if (s.OutputPort == upPort) {
        up = true;
      } else if (s.InputPort == downPort) {
        down = true;
      }
    }
    return up && down;
  };
  for (auto it = m_oPathsByTieline.lower_bound(tieline); it != m_oPathsByTieline.end(); ++it) {
    if (it->second.empty()) continue;
    for (auto path = m_oTielinePathMap.lower_bound(it->second.front()); path != m_oTielinePathMap.end(); ++path) {
      if (matches(path->second->path)) return path->second.get();
    }
  }
  return nullptr;
}

}  // namespace lx::tieline

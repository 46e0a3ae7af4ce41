// Freeing tielines from the crosspoints: a tieline is busy while its downstream end feeds a
// real destination, directly or through a chain of further tielines; a freed tieline loses
// its reservations (a grouped one keeps a placeholder until its whole group is free), and the
// periodic pass keeps the store in step with what the routers carry.
#include <ctime>

#include "Platform/Sys/TickCount.h"
#include "TielineMonitor.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::tieline {
namespace {

// The walk starts at depth 0 and gives up above 16, so it follows a chain through at most 17
// tielines.
constexpr int kMaxChainDepth = 16;
constexpr std::int32_t kNoInputMask = 0xFFFF;  // low 16 bits all ones: no input

}  // namespace

// A tieline is marked visited while its walk runs, so that a loop of tielines ends at the first
// tieline seen again instead of fanning out to the depth bound; one found busy is unmarked.
bool CLxTielineMonitor::IsFeedingOnlyFreeTielines(int depth, std::set<std::int32_t>& visited, std::int32_t level,
                                                  const DownstreamPort* port) {
  // Three things end the walk as free: a chain that is too long, a missing port record and a
  // tieline already marked. The insert tests and marks in one step.
  if (depth > kMaxChainDepth || port == nullptr || !visited.insert(port->m_lTielineID).second) return true;
  const auto busy = [&] {
    visited.erase(port->m_lTielineID);
    return false;
  };
  const std::set<std::int32_t> outputs = port->m_oOutputs;
  for (std::int32_t output : outputs) {
    auto up = m_oUpstreamTielinePortMap.find({level, output});
    // If tieline 4 feeds output 30 and no upstream port is recorded at 30 on this level, 30 is a
    // real destination. The answer is false at once, and each caller up the chain passes it on.
    if (up == m_oUpstreamTielinePortMap.end()) return busy();  // a real destination
    auto next = m_oDownstreamPortsByTieline.find(up->second.m_lTielineID);
    // A tieline without downstream ports leads nowhere, so this output does not make the chain
    // busy.
    if (next == m_oDownstreamPortsByTieline.end()) continue;
    for (const auto& [downPort, types] : next->second) {
      auto record = m_oDownstreamTielinePortMap.find(downPort);
      if (record == m_oDownstreamTielinePortMap.end()) continue;
      // The walk goes on from the far end of the next tieline, so it takes that port's level,
      // which may differ from the one it came from.
      if (!IsFeedingOnlyFreeTielines(depth + 1, visited, downPort.level, &record->second)) return busy();
      break;  // the first record of the tieline stands for it
    }
  }
  if (m_log.IsWatched()) {
    Log(llmLxDebug, "Path analysis shows Tieline ID ", port->m_lTielineID, "is free.");
  }
  return true;
}

// Busy when any downstream port of the tieline feeds a real destination.
bool CLxTielineMonitor::IsTielineBusy(std::int32_t tieline) {
  // A reservation in flight keeps the tieline busy whatever the port records say, so it is not
  // freed merely because its crosspoints have not shown up yet.
  for (const TielineReservation* r : ReservationsOn(tieline)) {
    if (r->bInFlight) return true;
  }
  auto ports = m_oDownstreamPortsByTieline.find(tieline);
  if (ports == m_oDownstreamPortsByTieline.end()) return false;
  for (const auto& [port, types] : ports->second) {
    auto record = m_oDownstreamTielinePortMap.find(port);
    if (record == m_oDownstreamTielinePortMap.end() || record->second.m_oOutputs.empty()) continue;
    // Each port needs a fresh set. A walk that ends as free leaves the tieline marked, so with a
    // shared set a second port of the same tieline would count as free without being looked at.
    std::set<std::int32_t> visited;
    if (!IsFeedingOnlyFreeTielines(0, visited, port.level, &record->second)) return true;
  }
  return false;
}

// Works in two steps: the loop collects the free tielines, then their reservations are released
// and the groups they belong to are looked at. With checkAll false only ports marked by
// OnInputCrosspoint are examined; the full pass examines every port.
void CLxTielineMonitor::CheckForFreedTielines(bool checkAll) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::CheckForFreedTielines.");
  std::set<std::int32_t> freed;
  for (auto& [port, record] : m_oDownstreamTielinePortMap) {
    if (!checkAll && !record.m_bInUse) continue;
    // An exception costs only this port its check: it is logged and the loop goes on with the next
    // port.
    try {
      // A tieline is freed only when none of its downstream ports still feeds a destination.
      const std::int32_t tieline = record.m_lTielineID;
      // A tieline with several downstream ports comes up once per port; the lookup in freed spares
      // it a second walk and a second FreeUpstreamTielines.
      if (freed.count(tieline) == 0 && !IsTielineBusy(tieline)) {
        freed.insert(tieline);
        FreeUpstreamTielines(tieline);
      }
    } catch (...) {
      Log(llmLxErrors, lx::CaughtExceptionLine("CLxTielineMonitor::CheckForFreedTielines()"));
    }
    // The mark is cleared even when the tieline is still busy, so the short check returns to this
    // port only after another event.
    record.m_bInUse = false;
  }
  if (freed.empty()) return;
  FreeTielines(freed);
  if (m_oTielineGroupMap.empty()) return;
  std::set<std::int32_t> groups;
  for (std::int32_t tieline : freed) {
    // Collected as a set, so a group that lost several members at once is handled once.
    if (const std::int32_t g = GetGroupIDForTieline(tieline); g > 0) groups.insert(g);
  }
  for (std::int32_t g : groups) {
    auto group = m_oTielineGroupMap.find(g);
    if (group == m_oTielineGroupMap.end() || group->second.keyTielineID <= 0) continue;
    const std::int32_t key = group->second.keyTielineID;
    std::set<std::int32_t> visited;
    if (!IsTielineFree(key, visited)) FreeKeyTielineReservation(key);
    if (!IsTielineFree(key, visited)) continue;
    // Once the key tieline is free, the members that still feed destinations lose them.
    for (std::int32_t member : group->second.oTielines) {
      if (member != key && !IsTielineFree(member, visited)) TakeFreeSourceDownstream(member, 0);
    }
  }
}

// Acts only when IsEntireTielineGroupFree agrees for the group. It then looks for a downstream
// port of the tieline that still feeds the embedded port loaded by PopulateEmbeddedMap, and sends
// a free source to that output. The first match ends the search; an embedded port of 0 matches
// nothing.
void CLxTielineMonitor::FreeKeyTielineReservation(std::int32_t tieline) {
  if (!IsEntireTielineGroupFree(tieline, tieline)) return;
  auto info = m_oTielineMap.find(tieline);
  auto ports = m_oDownstreamPortsByTieline.find(tieline);
  if (info == m_oTielineMap.end() || ports == m_oDownstreamPortsByTieline.end()) return;
  for (const auto& [port, types] : ports->second) {
    auto record = m_oDownstreamTielinePortMap.find(port);
    if (record == m_oDownstreamTielinePortMap.end()) continue;
    const std::int32_t embedded = info->second.lDownstreamPort;
    if (embedded > 0 && record->second.m_oOutputs.count(embedded) != 0) {
      TakeFreeSourceDownstream(tieline, embedded);
      return;
    }
  }
}

// Goes one tieline up the chain. If the first upstream port is (3, 40) and carries input 12, the
// feeder is the tieline whose downstream port is (3, 12). It is freed when everything it feeds is
// free as well; when the input is no tieline's port there is nothing to do.
void CLxTielineMonitor::FreeUpstreamTielines(std::int32_t tieline) {
  auto ports = m_oUpstreamPortsByTieline.find(tieline);
  if (ports == m_oUpstreamPortsByTieline.end() || ports->second.empty()) return;
  const Port first = ports->second.begin()->first;
  auto up = m_oUpstreamTielinePortMap.find(first);
  if (up == m_oUpstreamTielinePortMap.end()) return;
  auto feeder = m_oDownstreamTielinePortMap.find({first.level, up->second.m_lInput});
  if (feeder == m_oDownstreamTielinePortMap.end()) return;
  std::set<std::int32_t> visited;
  if (IsFeedingOnlyFreeTielines(0, visited, first.level, &feeder->second)) FreeTielines({feeder->second.m_lTielineID});
}

std::optional<std::int32_t> CLxTielineMonitor::FreeSourcePort(std::int32_t level) const {
  // The smallest possible port makes lower_bound land on the level's first entry. With (1, 7), (2,
  // 3) and (2, 9) stored, level 2 gives 3, while level 0 lands on (1, 7) and is turned down by the
  // level test.
  auto it = m_oFreeSourcePortMap.lower_bound({level, std::numeric_limits<std::int32_t>::min()});
  if (it == m_oFreeSourcePortMap.end() || it->level != level) return std::nullopt;
  return it->port;
}

// Only queues the take. The closure runs after the caller has returned, so it holds the port and
// the source by value; the result is known only then, and a failure is logged, not reported back.
void CLxTielineMonitor::SendFreeSourceTake(Port destination, std::int32_t freeSource) {
  CallRouterLater([this, destination, freeSource](ILxRtrControl4Itf& control) {
    std::vector<LxStatus> statuses;
    // Starts as a failure, so a call that never writes it hands a failure to ItemStatuses.
    LxStatus status = sLxFailed;
    const HRESULT hr =
        control.TakeByMode(0, {{destination.level, freeSource, destination.port, tmLxAutomatic, {}}}, &statuses, &status);
    const LxStatus take = lx::ItemStatuses(hr, std::move(statuses), status, 1).front();
    if (take != sLxSuccess) {
      Log(llmLxErrors, "Free source ", freeSource, " not routed to upstream port ", destination.port, " on phys level ",
          destination.level, ": status ", take);
    }
  });
}

// First queues a free source for each upstream port, if m_bAutoFreeSrc is set, then settles the
// reservations. The second part does not depend on the first: reservations go even where no free
// source could be routed.
void CLxTielineMonitor::FreeTielines(const std::set<std::int32_t>& tielines) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::FreeTielines.");
  if (m_bAutoFreeSrc) {
    for (std::int32_t tieline : tielines) {
      auto ports = m_oUpstreamPortsByTieline.find(tieline);
      if (ports == m_oUpstreamPortsByTieline.end()) continue;
      for (const auto& [port, types] : ports->second) {
        const std::string where = "upstream port " + std::to_string(port.port) + " of tieline " +
                                  std::to_string(tieline) + " on phys level " + std::to_string(port.level);
        const std::optional<std::int32_t> freeSource = FreeSourcePort(port.level);
        if (!freeSource) {
          Log(llmLxTransactions, "Unable to route free source to ", where);
        } else if (!Control()) {
          Log(llmLxTransactions, "Unable to route free source to ", where, " no upstream free source found.");
        } else {
          Log(llmLxTransactions, "Routing free source to ", where);
          SendFreeSourceTake(port, *freeSource);
        }
      }
    }
  }
  // Decisions are collected first and carried out after the loop, so the store does not change
  // while reservations are being read through pointers and the groups are being tested.
  std::vector<const TielineReservation*> removals;
  std::set<std::int32_t> releasedGroups;
  std::vector<TielineReservation> placeholders;
  for (std::int32_t tieline : tielines) {
    const auto held = ReservationsOn(tieline);
    for (const TielineReservation* r : held) {
      // When the whole group is free, its reservations are left to UnreserveTielineGroup, which is
      // called once per group.
      if (IsTielineInGroup(tieline) && IsEntireTielineGroupFree(tieline)) {
        releasedGroups.insert(GetGroupIDForTieline(tieline));
        continue;
      }
      // In a group of tielines 4 and 5, with 4 freed and 5 still busy, the single reservation on 4
      // is replaced by a copy on the pseudo ports that PopulateTielineGroupPseudoXPT gave it.
      if (IsTielineInGroup(tieline) && held.size() == 1) {
        // The group is still in use elsewhere: a placeholder keeps this member for it.
        TielineReservation h = *r;
        h.oID = NewReservation({}).oID;
        h.iCausalityNum = static_cast<std::int32_t>(GetTickCount());
        // This flag keeps the placeholder alive in FreeTielinesNoLongerFeedingDsts, which would
        // otherwise compare its pseudo ports with the real crosspoints.
        h.bAutoGenerated = true;
        h.tCreated = static_cast<std::int64_t>(std::time(nullptr));
        const PseudoPorts pseudo = m_oTielineGroupMap[GetGroupIDForTieline(tieline)].oPseudoXPTs[tieline];
        h.lSrcPort = pseudo.lSrcPseudoPort;
        h.lDstPort = pseudo.lDstPseudoPort;
        placeholders.push_back(h);
      }
      removals.push_back(r);
    }
  }
  for (const TielineReservation* r : removals) RemoveTielineReservation(r);
  for (std::int32_t g : releasedGroups) UnreserveTielineGroup(g);
  // Added after the removals, so the old reservation of the member is gone first.
  // m_bStatusPlaceHolders decides only whether the addition is announced, not whether the
  // placeholder is stored.
  for (const TielineReservation& h : placeholders) {
    if (AddTielineReservation(h) != nullptr && m_bStatusPlaceHolders) AddTielineChange(tckDestinationAdded, h);
  }
}

// True means that at least one take was queued, not that a router carried it out. A tieline
// without reservations, or whose levels have no free source, gives false.
bool CLxTielineMonitor::TakeFreeSourceDownstream(std::int32_t tieline, std::int32_t dstPortOverride) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::TakeFreeSourceDownstream.");
  bool sent = false;
  for (const TielineReservation* r : ReservationsOn(tieline)) {
    const std::optional<std::int32_t> freeSource = FreeSourcePort(r->lDstPhysLevelID);
    if (!freeSource) continue;
    const std::string where = "downstream port " + std::to_string(r->lDstPort) + " of tieline " +
                              std::to_string(tieline) + " on phys level " + std::to_string(r->lDstPhysLevelID);
    if (!Control()) {
      Log(llmLxTransactions, "Unable to route free source to ", where, " no upstream free source found.");
      continue;
    }
    Log(llmLxTransactions, "Routing free source to ", where);
    // An override of 0 sends the take to each reservation's own destination; an override of 17
    // sends it to port 17.
    SendFreeSourceTake({r->lDstPhysLevelID, dstPortOverride >= 1 ? dstPortOverride : r->lDstPort}, *freeSource);
    sent = true;
  }
  return sent;
}

void CLxTielineMonitor::FreeTielinesNoLongerFeedingDsts() {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::FreeTielinesNoLongerFeedingDsts.");
  std::vector<const TielineReservation*> stale;
  for (const auto& [tieline, r] : m_oReservationsByTieline) {
    // Placeholders and reservations in flight are not expected to match the crosspoints, so they
    // are not judged here.
    if (r->bAutoGenerated || r->bInFlight) continue;
    auto ups = m_oUpstreamPortsByTieline.find(tieline);
    auto downs = m_oDownstreamPortsByTieline.find(tieline);
    if (ups == m_oUpstreamPortsByTieline.end() || downs == m_oDownstreamPortsByTieline.end()) continue;
    std::set<Port> feeding;
    for (const auto& [port, types] : ups->second) {
      if (auto up = m_oUpstreamTielinePortMap.find(port); up != m_oUpstreamTielinePortMap.end()) {
        feeding.insert({port.level, up->second.m_lInput});
      }
    }
    const Port down{r->lDstPhysLevelID, r->lDownPort};
    auto record = m_oDownstreamTielinePortMap.find(down);
    if (downs->second.count(down) == 0 || record == m_oDownstreamTielinePortMap.end()) continue;
    // A reservation from (1, 10) to (2, 30) stays while its downstream port feeds 30 and an
    // upstream port on level 1 carries input 10. Should that input change to 11, the reservation
    // is stale.
    if (record->second.m_oOutputs.count(r->lDstPort) != 0 && feeding.count(r->Source()) != 0) continue;
    stale.push_back(r);
    if (m_log.IsWatched()) {
      Log(llmLxTransactions, "Freeing tieline reservations held by port ", r->lDstPort, " on level ",
          r->lDstPhysLevelID);
    }
  }
  // Removed only after the loop, since erasing while walking the reservations could invalidate the
  // iterator.
  for (const TielineReservation* r : stale) RemoveTielineReservation(r);
}

// The counterpart of FreeTielinesNoLongerFeedingDsts: for each busy downstream port it pairs the
// outputs with the inputs on the tieline's upstream ports and adds a reservation for each pair
// that has none.
void CLxTielineMonitor::ReserveTielinesNowFeedingDsts() {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::ReserveTielinesNowFeedingDsts.");
  for (const auto& [tieline, downs] : m_oDownstreamPortsByTieline) {
    auto ups = m_oUpstreamPortsByTieline.find(tieline);
    if (ups == m_oUpstreamPortsByTieline.end()) continue;
    for (const auto& [down, downTypes] : downs) {
      auto record = m_oDownstreamTielinePortMap.find(down);
      if (record == m_oDownstreamTielinePortMap.end()) continue;
      const std::set<std::int32_t> outputs = record->second.m_oOutputs;
      for (std::int32_t output : outputs) {
        std::set<std::int32_t> visited;
        if (IsFeedingOnlyFreeTielines(0, visited, down.level, &record->second)) continue;
        for (const auto& [up, upTypes] : ups->second) {
          auto upRecord = m_oUpstreamTielinePortMap.find(up);
          if (upRecord == m_oUpstreamTielinePortMap.end()) continue;
          const std::int32_t input = upRecord->second.m_lInput;
          // Only the low 16 bits are compared, so both 65535 and -1 count as no input, while 70000
          // has 4464 there and passes. Zero is what a lost feed leaves behind.
          if (input == 0 || (input & kNoInputMask) == kNoInputMask) continue;
          bool known = false;
          for (const TielineReservation* r : ReservationsOn(tieline)) {
            known |= r->Source() == Port{up.level, input} && r->Destination() == Port{down.level, output};
          }
          if (known) continue;
          Log(llmLxTransactions, "Inserting missing tieline reservation for tieline ID=", tieline,
              " src level=", up.level, " src port=", input, " dst level=", down.level, " dst port=", output);
          TielineReservation n;
          // NewReservation is called only for its fresh ID; the other fields are filled in below.
          n.oID = NewReservation({}).oID;
          n.iCausalityNum = static_cast<std::int32_t>(GetTickCount());
          n.lTielineID = tieline;
          n.lDstPhysLevelID = down.level;
          n.lDstPort = output;
          n.lSrcPhysLevelID = up.level;
          n.lSrcPort = input;
          n.lDownPort = down.port;
          n.lUpPort = up.port;
          // Without a matching path the reservation is still added, with the path ID and signal
          // types it was created with. The lookup must precede the group request below, which
          // copies the signal types.
          if (const StoredPath* p = FindPathByTielineID(tieline, up.level, up.port, down.level, down.port)) {
            n.lPathID = p->path.PathID;
            n.lDstSignalType = p->path.DestinationSignalType;
            n.lSrcSignalType = p->path.SourceSignalType;
          }
          AddTielineReservation(n);
          if (const std::int32_t g = GetGroupIDForTieline(tieline); g > 0) {
            const TielinePathRequest q{0, 0, static_cast<std::int32_t>(GetTickCount()), n.lSrcPhysLevelID,
                                       n.lSrcSignalType, n.lSrcPort, n.lDstPhysLevelID, n.lDstSignalType, n.lDstPort};
            ReserveTielineGroup(g, tieline, q, nullptr);
          }
          AddTielineChange(tckDestinationAdded, n);
        }
      }
    }
  }
}

}  // namespace lx::tieline

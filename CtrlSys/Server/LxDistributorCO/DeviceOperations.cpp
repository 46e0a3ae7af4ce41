// Operations by device: the sort and router tags of device takes, the level-group expansion of
// lock/protect, and the queries, each handed to the router server in one call.
#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "ConnectorLookups.h"
#include "Distributor.h"
#include "TakeLogLine.h"
#include "Utilities/Core/ItemStatuses.h"

namespace {

constexpr const char* kRtrServerItfName = "ILxRtrServer6Itf";
// Level types of the local database object's device levels.
constexpr std::int32_t kSourceLevels = 1;
constexpr std::int32_t kDestinationLevels = 2;
// What an item answers when its request never reached a router.
constexpr LxStatus kUnreachableStatus = sLxFailed;

}  // namespace

// The status slots start as unreachable and are overwritten by the stage that settles the take:
// PrepareTakes() for refusals, SendTakes() for the router server's answers, AnswerTielineTakes()
// for routed ones. The return value speaks for the plain call alone, so it is sLxSuccess when
// nothing was sent, even if takes were refused; the caller has to read takeStatus. With three
// takes in ascending source level whose second names a level the device lacks, slot 1 gets
// sLxInvalidLevel and plain.owners is {0, 2}.
LxStatus CDistributor::TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                                  const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* takeStatus) {
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug,
              "ILxDevControl2Itf::TakeByMode() called for " + std::to_string(takes.size()) + " crosspoint(s).");
  }
  const TakeRequester requester = DeviceTakeRequester(lUserID, takes);
  takeStatus->assign(takes.size(), kUnreachableStatus);
  const bool tielines = eAllowTielines == 1;
  PlainTakes plain;
  lx::tieline::CPresetMapperLookups lookups{CPresetMapperView()};
  // The temporary shared pointer from Current() lives until the end of this statement, which keeps
  // the routers alive while PrepareTakes() reads them. AllPlain() is asked only when the caller
  // allows tielines.
  PrepareTakes(*m_dbContext.Current(), lUserID, requester, lDstDevID, tielines,
               tielines && !m_tielines.AllPlain(lDstDevID, takes, lookups), takes, takeStatus, &plain);
  LxStatus status = sLxSuccess;
  if (!plain.entries.empty()) {
    // The transactions can be moved out before the send; the entries and owners must stay, as the
    // call may run twice and its answers are mapped back through the owners.
    LogTransactions(std::move(plain.transactions));
    status = SendTakes("ILxRtrServer6Itf::TakeByMode", plain.owners, takeStatus,
                       [&](ILxRtrServer6Itf* server, std::vector<LxStatus>* statuses, LxStatus* result) {
                         return server->TakeByMode(requester.userId, lDstDevID, plain.entries, statuses, result);
                       });
  }
  AnswerTielineTakes(plain.tielines, 0, takeStatus);
  return status;
}

// Cuts the list into runs of neighbouring takes with the same destination, prepares each run by
// itself and gathers the plain takes into a batch for one server call. The list is not regrouped:
// destinations 7, 7, 9, 7 make three runs, starting at 0, 2 and 3.
LxStatus CDistributor::TakeByModeForDsts(std::int32_t lUserID, LxBoolean eAllowTielines,
                                         const std::vector<LxDstDevTakeData2>& takes,
                                         std::vector<LxStatus>* takeStatus) {
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "ILxDevMultiTakeItf::TakeByModeForDsts() called for " + std::to_string(takes.size()) +
                              " crosspoint(s).");
  }
  takeStatus->assign(takes.size(), kUnreachableStatus);
  const bool tielines = eAllowTielines == 1;
  // While this is false, batch.destinations is neither filled nor searched.
  const bool tielineRoutes = tielines && m_tielines.Routes();
  const std::shared_ptr<const CLxDistributorDBContext::Routers> routers = m_dbContext.Current();
  lx::tieline::CPresetMapperLookups lookups{CPresetMapperView()};  // as the routers, once for all
  MultiTakeBatch batch;
  batch.entries.reserve(takes.size());
  batch.owners.reserve(takes.size());
  batch.transactions.reserve(takes.size());
  std::vector<std::pair<std::size_t, TielineTakes>> routing;  // by the offset of their destination's takes
  // Made once for all destinations: the takes of one, their statuses, their preparation.
  std::vector<LxDevTakeData2> destination;
  std::vector<LxStatus> statuses;
  PlainTakes plain;
  // The header has no step: `first` moves on by the run's length at the bottom. A run holds at
  // least takes[first] itself, so the loop ends.
  for (std::size_t first = 0; first < takes.size();) {
    const std::int32_t dst = takes[first].lDstDevID;
    destination.clear();
    for (std::size_t n = first; n < takes.size() && takes[n].lDstDevID == dst; ++n)
      destination.push_back(takes[n].oTakeData);
    const TakeRequester requester = DeviceTakeRequester(lUserID, destination);
    // One call carries one user; and a tieline route to a destination is made only once the
    // plain takes to it that came first were, as separate calls would have made them. Takes that
    // all go the plain way join the call (a salvo's rounds over the same destinations, say).
    const bool overTielines = tielines && !m_tielines.AllPlain(dst, destination, lookups);
    // Must come before batch.user changes, because SendBatch() sends under the user stored there.
    // With runs for users A, A, B the first two leave together when the third is reached. On the
    // first run the batch is still empty and SendBatch() returns at once, whatever batch.user
    // held.
    if (requester.userId != batch.user || (tielineRoutes && batch.destinations.count(dst) != 0 && overTielines)) {
      SendBatch(batch, takeStatus);
    }
    batch.user = requester.userId;
    statuses.assign(destination.size(), kUnreachableStatus);
    PrepareTakes(*routers, lUserID, requester, dst, tielines, overTielines, destination, &statuses, &plain);
    // Copies this run's refusals and unreachable defaults. It has to precede the SendBatch() that
    // carries the run, or the defaults would overwrite the router server's answers.
    std::copy(statuses.begin(), statuses.end(), takeStatus->begin() + static_cast<std::ptrdiff_t>(first));
    if (plain.tielines.outcome) routing.emplace_back(first, std::move(plain.tielines));
    for (std::size_t k = 0; k < plain.entries.size(); ++k) {
      batch.entries.push_back({dst, plain.entries[k]});
      // Turns the run's own index into the caller's: the second take of a run starting at 2 has
      // owner 1 in `plain` and 3 here.
      batch.owners.push_back(first + plain.owners[k]);
    }
    batch.transactions.insert(batch.transactions.end(), std::make_move_iterator(plain.transactions.begin()),
                              std::make_move_iterator(plain.transactions.end()));
    if (tielineRoutes && !plain.entries.empty()) batch.destinations.insert(dst);  // asked only then
    first += destination.size();
  }
  // Sends what the last flush left behind. Tieline answers follow once all plain takes have gone
  // out, and batch.overall stays empty, read as success, if no call was made.
  SendBatch(batch, takeStatus);
  for (const auto& [offset, pending] : routing) AnswerTielineTakes(pending, offset, takeStatus);
  return batch.overall.value_or(sLxSuccess);
}

void CDistributor::SendBatch(MultiTakeBatch& batch, std::vector<LxStatus>* takeStatus) {
  if (batch.entries.empty()) return;
  // The exchange leaves an empty vector behind, so the transactions need no clear below.
  LogTransactions(std::exchange(batch.transactions, {}));
  const LxStatus status = SendTakes("ILxRtrServer6Itf::TakeByModeForDsts", batch.owners, takeStatus,
                                    [&](ILxRtrServer6Itf* server, std::vector<LxStatus>* statuses, LxStatus* result) {
                                      return server->TakeByModeForDsts(batch.user, batch.entries, statuses, result);
                                    });
  // The first call sets the overall status, an equal one keeps it and a differing one makes it
  // partial. Partial then sticks: calls answering success, failed, failed give success, partial,
  // partial.
  batch.overall = !batch.overall || *batch.overall == status ? status : sLxPartialSuccess;
  batch.entries.clear();
  batch.owners.clear();
  batch.destinations.clear();
}

// Splits one destination's takes three ways: refused here with a status, handed to a tieline
// route, or listed in `plain` for the router server. This body writes statuses just for refusals,
// so the caller must have sized and filled takeStatus beforehand. Owners are indexes into `takes`,
// not into a longer list it was cut from.
void CDistributor::PrepareTakes(const CLxDistributorDBContext::Routers& routers, std::int32_t lUserID,
                                const TakeRequester& requester, std::int32_t lDstDevID, bool tielines,
                                bool overTielines, const std::vector<LxDevTakeData2>& takes,
                                std::vector<LxStatus>* takeStatus, PlainTakes* plain) {
  // One PlainTakes is reused for many destinations; leftovers would be sent again under the next
  // one.
  plain->entries.clear();
  plain->owners.clear();
  plain->transactions.clear();
  plain->tielines = {};
  // Stable by source level; `order[i]` is the caller's index of the i-th take in sorted order.
  std::vector<std::size_t>& order = plain->order;
  order.resize(takes.size());
  std::iota(order.begin(), order.end(), 0);
  // Source levels 3, 1, 3, 1 give the order 1, 3, 0, 2: takes of equal level keep the caller's
  // sequence.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return takes[a].lSrcVLID < takes[b].lSrcVLID; });
  // Takes that all go the plain way need no connector: they are sent as they are (none routed).
  const std::vector<bool> routed =
      overTielines ? RouteOverTielines(routers, lUserID, requester.userId, lDstDevID, takes, order, &plain->tielines)
                   : std::vector<bool>();
  for (std::size_t index = 0; index < order.size(); ++index) {
    const LxDevTakeData2& take = takes[order[index]];
    // `routed` is indexed like `takes`, not in sorted order, hence the detour through `order`.
    if (!routed.empty() && routed[order[index]]) continue;
    const std::optional<std::int32_t> router = routers.Find(lDstDevID, take.lDstVLID);
    if (!router) {
      // Nothing to take: the destination is no device of the configuration, or the level is
      // not one of the device's.
      (*takeStatus)[order[index]] = routers.HasDevice(lDstDevID) ? sLxInvalidLevel : sLxInvalidDst;
      continue;
    }
    if (tielines) {
      // A source without a known router is not refused: the take goes out under the destination's
      // router and the router server answers for it. Without tielines allowed the routers are not
      // compared at all.
      const std::optional<std::int32_t> srcRouter = routers.Find(take.lSrcDevID, take.lSrcVLID);
      if (srcRouter && *srcRouter != *router) {
        // Source and destination on different routers: only a tieline path joins them, and
        // no crosspoint connector serves this host to reserve one.
        (*takeStatus)[order[index]] = sLxNoTielineAvailable;
        m_log.Log(llmLxErrors, "Tieline take not successful: " + std::to_string(sLxNoTielineAvailable) +
                                   " at index " + std::to_string(index));
        continue;
      }
    }
    // The three lists grow together, so entries[k], owners[k] and transactions[k] describe the
    // same take.
    plain->entries.push_back({*router, take});
    plain->owners.push_back(order[index]);
    plain->transactions.push_back(LogicalTake{lDstDevID, take, requester});
  }
}

// Makes one router server call and spreads its answers: entry i belongs to slot owners[i], so
// owners {2, 0} put the first answer in slot 2. If the call fails, no slot is written and the
// status set beforehand stands.
template <class Send>
LxStatus CDistributor::SendTakes(const char* method, const std::vector<std::size_t>& owners,
                                 std::vector<LxStatus>* takeStatus, Send send) {
  std::vector<LxStatus> entryStatus;
  LxStatus status = sLxFailed;
  const std::optional<HRESULT> hr =
      m_routerServer.CallRetryingOnceIfGone<ILxRtrServer6Itf>(kRtrServerItfName, [&](ILxRtrServer6Itf* server) {
        // The lambda may run twice, so whatever a first attempt left in the answers is dropped.
        entryStatus.clear();
        status = sLxFailed;
        const HRESULT result = send(server, &entryStatus, &status);
        if (FAILED(result)) m_log.LogHresult(llmLxErrors, result, method, "");
        return result;
      });
  if (!hr || FAILED(*hr)) return kUnreachableStatus;  // the entries keep that status
  // The loop below reads one status for each owner, so the completed list must be at least that
  // long.
  entryStatus = lx::ItemStatuses(*hr, std::move(entryStatus), status, owners.size());
  for (std::size_t i = 0; i < owners.size(); ++i) (*takeStatus)[owners[i]] = entryStatus[i];
  return status;
}

// A null database or a failed query counts as no group, so callers then treat the level as an
// ordinary one and send it unexpanded.
bool CDistributor::IsGroup(ILxLocalDB6Itf* db, std::int32_t level) {
  LxBoolean group = lxbFalse;
  return db != nullptr && SUCCEEDED(db->IsVirtualLevelAGroup(level, &group)) && group == lxbTrue;
}

// Empty for a group without leaves and equally for a null database or a failed query; callers
// cannot tell these apart.
std::vector<std::int32_t> CDistributor::LeafLevels(ILxLocalDB6Itf* db, std::int32_t groupLevel) {
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  std::vector<std::int32_t> ids;
  if (db != nullptr && SUCCEEDED(db->GetLeafVirtualLevelsForGroup(groupLevel, &count, &levels))) {
    for (const tagLEVELINFO& l : levels) ids.push_back(l.fLevelID);
  }
  return ids;
}

// Keeps the order the database answers in, which matters to the queries below: they take the first
// level that is also a leaf of the group. A direction other than ddLxDestination asks for source
// levels.
std::vector<std::int32_t> CDistributor::DeviceLevels(ILxLocalDB6Itf* db, std::int32_t deviceId,
                                                     LxDevDirection direction) {
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  std::vector<std::int32_t> ids;
  const std::int32_t type = direction == ddLxDestination ? kDestinationLevels : kSourceLevels;
  if (db != nullptr && SUCCEEDED(db->GetDeviceLevels(deviceId, type, &count, &levels))) {
    for (const tagLEVELINFO& l : levels) ids.push_back(l.fLevelID);
  }
  return ids;
}

// Expands the requests into entries for single levels, sends them in one call and folds the
// answers back. Say request 0 names plain level 4 and request 1 a group of which the device has
// leaves 5 and 6: three entries go out, `owned` is {1, 2}, results[0] belongs to request 0 and the
// other two to request 1.
HRESULT CDistributor::SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& requests,
                                     std::vector<LxStatus>* statuses, LxStatus* peStatus) {
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "SetLockProtect() called for " + std::to_string(requests.size()) + " device / level pairs.");
  }
  ComPtr<ILxLocalDB6Itf> db = LocalDb();
  const std::shared_ptr<const CLxDistributorDBContext::Routers> routers = m_dbContext.Current();
  std::vector<LxSetDevLPRWithRtrID> entries;
  std::vector<std::size_t> owned(requests.size(), 0);  // entries each request expanded into
  // A group level of which the device has no leaf has nothing to lock: the request fails.
  std::vector<LxStatus> ownStatus(requests.size(), sLxSuccess);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LxLPRSetData& request = requests[i];
    std::vector<std::int32_t> levels{request.lVLID};
    if (IsGroup(db.Get(), request.lVLID)) {
      const std::vector<std::int32_t> leaves = LeafLevels(db.Get(), request.lVLID);
      // The set drops duplicates and sorts: leaves {5, 6, 8} and device levels {6, 2, 5, 6} leave
      // 5 and 6, one entry apiece.
      std::set<std::int32_t> ownLeaves;
      for (std::int32_t level : DeviceLevels(db.Get(), request.lDevID, request.eDirection)) {
        if (std::find(leaves.begin(), leaves.end(), level) != leaves.end()) ownLeaves.insert(level);
      }
      levels.assign(ownLeaves.begin(), ownLeaves.end());
      if (levels.empty()) ownStatus[i] = sLxInvalidLevel;
    }
    for (std::int32_t level : levels) {
      LxLPRSetData one = request;
      one.lVLID = level;
      // Unlike in PrepareTakes(), a level without a known router is not refused here; the entry
      // goes out with what OrZero() gives.
      entries.push_back({routers->OrZero(request.lDevID, level), one});
    }
    owned[i] = levels.size();
  }
  if (entries.empty()) {
    *statuses = std::move(ownStatus);
    *peStatus = sLxSuccess;  // the failures are the requests' own
    return S_OK;
  }
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "Calling DevSetLockProtect() for " + std::to_string(entries.size()) + " lpr operations.");
  }
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  const std::optional<HRESULT> sent =
      m_routerServer.CallRetryingOnceIfGone<ILxRtrServer6Itf>(kRtrServerItfName, [&](ILxRtrServer6Itf* server) {
        results.clear();
        return server->SetDevLPR(lUserID, entries, &results, &overall);
      });
  // A call that never took place is returned as S_OK with its items failed; a failing HRESULT
  // marks the items and is passed on as well.
  const HRESULT hr = sent.value_or(S_OK);
  if (!sent || FAILED(hr)) {
    // Both branches must leave one status per entry, since the loop below reads results[at] for
    // all of them.
    lx::RefuseItems(results, entries.size(), kUnreachableStatus);
  } else {
    lx::CompleteItemStatuses(results, entries.size(), overall);
  }
  // Each request answers the last failure among its own entries.
  *statuses = std::move(ownStatus);
  // `at` runs on across the requests, in the order the entries were pushed. Results success,
  // failed, success leave a request failed, and a request with no entries keeps its own status.
  std::size_t at = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    for (std::size_t n = 0; n < owned[i]; ++n, ++at) {
      if (results[at] != sLxSuccess) (*statuses)[i] = results[at];
    }
  }
  *peStatus = sLxSuccess;  // the failures are the requests' own
  return hr;
}

// Takes the requests by value because group levels are replaced in the copy. A group is asked by
// one leaf, the first of the device's levels that belongs to it, so tagged entries match the
// requests one to one. Without such a leaf the group level itself is sent.
HRESULT CDistributor::GetLockProtectInfo(std::vector<LxLockProtectRequest> requests, std::vector<LxLPRInfo>* info,
                                         LxStatus* peStatus) {
  ComPtr<ILxLocalDB6Itf> db = LocalDb();
  const std::shared_ptr<const CLxDistributorDBContext::Routers> routers = m_dbContext.Current();
  std::vector<LxDevLPRRequestWithRtrID> tagged;
  for (LxLockProtectRequest& request : requests) {
    if (IsGroup(db.Get(), request.lVLID)) {
      const std::vector<std::int32_t> leaves = LeafLevels(db.Get(), request.lVLID);
      for (std::int32_t level : DeviceLevels(db.Get(), request.lDevID, request.eDirection)) {
        if (std::find(leaves.begin(), leaves.end(), level) != leaves.end()) {
          request.lVLID = level;
          break;
        }
      }
    }
    tagged.push_back({routers->OrZero(request.lDevID, request.lVLID), request});
  }
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "GetLockProtectInfo() called for " + std::to_string(requests.size()) + " device / level pairs.");
  }
  const std::optional<HRESULT> hr = m_routerServer.CallRetryingOnceIfGone<ILxRtrServer6Itf>(
      kRtrServerItfName, [&](ILxRtrServer6Itf* server) { return server->GetDevLPRInfo(tagged, info, peStatus); });
  if (!hr) *peStatus = kUnreachableStatus;
  return hr.value_or(S_OK);
}

// Tags every destination with its router and asks the router server; with `substituteGroups` a
// group level asks for the device's first destination leaf of the group, and an answer whose
// source sits on a leaf of the group names the group level again.
template <class Info>
HRESULT CDistributor::QueryDestinations(const std::vector<LxDevIDAndVLID>& dsts, bool substituteGroups,
                                        DestinationQuery<Info> query, std::vector<Info>* info, LxStatus* peStatus) {
  ComPtr<ILxLocalDB6Itf> db = LocalDb();
  const std::shared_ptr<const CLxDistributorDBContext::Routers> routers = m_dbContext.Current();
  std::vector<LxDevIDAndVLIDWithRtrID> tagged;
  // A slot keeps empty leaves unless its level was substituted; the translation at the end tests
  // for that.
  std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> groups(dsts.size());  // group level, leaves
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    LxDevIDAndVLID dst = dsts[i];
    if (substituteGroups && IsGroup(db.Get(), dst.lVLID)) {
      std::vector<std::int32_t> leaves = LeafLevels(db.Get(), dst.lVLID);
      for (std::int32_t level : DeviceLevels(db.Get(), dst.lDevID, ddLxDestination)) {
        if (std::find(leaves.begin(), leaves.end(), level) != leaves.end()) {
          // The group level has to be saved before dst.lVLID is overwritten. `leaves` can be moved
          // away inside the loop because the break ends its use.
          groups[i] = {dst.lVLID, std::move(leaves)};
          dst.lVLID = level;
          break;
        }
      }
    }
    tagged.push_back({routers->OrZero(dst.lDevID, dst.lVLID), dst});
  }
  const std::optional<HRESULT> hr = m_routerServer.CallRetryingOnceIfGone<ILxRtrServer6Itf>(
      kRtrServerItfName, [&](ILxRtrServer6Itf* server) { return (server->*query)(tagged, info, peStatus); });
  if (!hr) {
    *peStatus = kUnreachableStatus;
    return S_OK;
  }
  if (FAILED(*hr)) return *hr;
  // Bounded by both sizes, in case the server answers fewer items than were asked. For group 10
  // with leaves 11 and 12, a source on level 12 is reported as 10, and one on level 30 is left
  // alone.
  for (std::size_t i = 0; i < groups.size() && i < info->size(); ++i) {
    const auto& [groupLevel, leaves] = groups[i];
    Info& answer = (*info)[i];
    if (!leaves.empty() && std::find(leaves.begin(), leaves.end(), answer.lSrcVLID) != leaves.end()) {
      answer.lSrcVLID = groupLevel;
    }
  }
  return S_OK;
}

HRESULT CDistributor::GetXPTForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                                    LxStatus* peStatus) {
  if (m_log.IsLevelEnabled(llmLxDebug)) {
    m_log.Log(llmLxDebug, "GetXPTForDsts() called for " + std::to_string(dsts.size()) + " device / level pairs.");
  }
  return QueryDestinations(dsts, true, &ILxRtrServer6Itf::GetXPTForDsts, info, peStatus);
}

HRESULT CDistributor::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& dsts,
                                          std::vector<LxDevDstXPTAndLPRInfo>* info, LxStatus* peStatus) {
  return QueryDestinations(dsts, true, &ILxRtrServer6Itf::GetXPTAndLPRForDsts, info, peStatus);
}

// Without substitution a group level goes to the router server as given, and source levels come
// back untranslated.
HRESULT CDistributor::GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                                         LxStatus* peStatus) {
  return QueryDestinations(dsts, false, &ILxRtrServer6Itf::GetPreviousXPTInfo, info, peStatus);
}

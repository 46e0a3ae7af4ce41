/*
 * Carries out what the router server's port and the partner link ask of this server's routers.
 * Takes pass a readiness check and go on to the operations object, while partner LPR states are
 * set straight on the physical levels. Queries take the routers' use lock for their own duration
 * and hand back copies, so no level or router pointer leaves a call. Start() brings up the port
 * and then the link; Stop() ends them in an order that lets work already accepted finish before
 * the routers go.
 */
#include "Server/LxRtrServerCO/Routers/RtrServerPartner.h"

#include <algorithm>
#include <utility>

#include "Model/PersistentLPRData.h"
#include "Model/Rtr.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

namespace {

// A serial control point shows its port ("COM3"), an Ethernet one its address.
rtr_partner::ControlPointStatus ControlPointOf(const CRtrControlPtMgr::CtlPtStatus& status, const CRtrControlPt* cp) {
  // The flags come from the status even when there is no control point object; a null pointer
  // affects just the text, which becomes UNKNOWN.
  return {status.active, status.online, cp != nullptr ? DescribeCommChannel(cp->GetInitString()) : "UNKNOWN"};
}

// Appends, so several tables can be gathered in one vector. Direction 1 becomes ddLxDestination
// and any other value ddLxSource: a record with port 12 and direction 1 gives port 12 as a
// destination.
void AddStates(const std::map<CPersistentLPRData::Key, CPersistentLPRData::Record>& table,
               std::vector<rtr_partner::PartnerLPRState>& states) {
  for (const auto& [key, r] : table)
    states.push_back({r.userId, {r.levelId, static_cast<std::int16_t>(r.port), r.state,
                                 r.direction == 1 ? ddLxDestination : ddLxSource}});
}

}  // namespace

CRtrServerPartner::CRtrServerPartner(CRtrServer& server, CRtrServerRouters& routers, CRtrServerOperations& operations,
                                     std::unique_ptr<rtr_partner::IPartnerConnection> connection)
    : m_server(server),
      m_routers(routers),
      m_operations(operations),
      m_link(*this, std::move(connection), &server.Log()),
      m_reloads([this] { m_server.NotifyDatabaseChange(); }) {}

CRtrServerPartner::~CRtrServerPartner() { Stop(); }

bool CRtrServerPartner::Start(const lx::lxep::LxepServerSettings& portSettings) {
  // Set before anything is started, so Stop() does its work even if the port cannot be bound or a
  // start throws.
  m_started = true;
  const bool bound = m_port.Start(*this, &m_server.Log(), portSettings);
  m_link.Start();
  return bound;
}

void CRtrServerPartner::Stop() {
  // Stop() is reached from several places, the destructor among them; the exchange lets the first
  // call after a start do the work and makes the others return at once.
  if (!std::exchange(m_started, false)) return;
  m_server.Log().Log(llmLxDebug, "Shutting down the router external interface.");
  // The port is the source of the notices given to m_reloads, so it stops before the relay does.
  m_port.Stop();
  m_reloads.Stop();
  m_link.Stop();
}

LxStatus CRtrServerPartner::TakeByMode(std::int32_t userId, std::int32_t dstDevId,
                                       const std::vector<LxDevTakeDataWithRtrID2>& takes,
                                       std::vector<LxStatus>* statuses) {
  // The operations object does not check readiness itself, so it is done here. A refusal still
  // fills one status per take: three takes give three copies of the same code.
  const LxStatus ready = m_server.CheckReady();
  if (ready != sLxSuccess) {
    statuses->assign(takes.size(), ready);
    return ready;
  }
  return m_operations.TakeByMode(userId, dstDevId, takes, statuses);
}

LxStatus CRtrServerPartner::TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                                        std::vector<LxStatus>* statuses) {
  const LxStatus ready = m_server.CheckReady();
  if (ready != sLxSuccess) {
    statuses->assign(takes.size(), ready);
    return ready;
  }
  return m_operations.TakeByLevel(userId, takes, statuses);
}

// Goes to the levels directly instead of through m_operations, so the lock and the per-entry
// handling are done here. With three states of which the second names an unknown level, the
// statuses are success, sLxInvalidPhysicalLevel, success, and the result is sLxPartialSuccess. An
// empty list succeeds.
LxStatus CRtrServerPartner::SetPeerLPRState(std::int32_t userId, const std::vector<LxRtrLPRSetData>& states,
                                            std::vector<LxStatus>* statuses) {
  const LxStatus ready = m_server.CheckReady();
  statuses->assign(states.size(), ready);
  if (ready != sLxSuccess) return ready;
  // Held across the whole loop: the level pointers stay valid until a tear-down, which needs this
  // lock exclusively.
  const auto use = m_routers.LockForUse();
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const LxRtrLPRSetData& s = states[i];
    CRtrPhysLvl* level = m_routers.FindLevel(s.lPhysLevelID);
    // Caught per entry, so one level that throws does not keep the remaining states from being
    // set.
    try {
      (*statuses)[i] = level == nullptr ? sLxInvalidPhysicalLevel
                                        : level->SetPhysLPRDirect({s.eOperation, userId}, s.sPort, s.eDirection);
    } catch (...) {
      (*statuses)[i] = sLxUnknownSWError;
    }
    if ((*statuses)[i] != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

bool CRtrServerPartner::IsControllerActive() { return m_routers.IsControllerActive(); }

std::vector<rtr_partner::RouterStatus> CRtrServerPartner::RouterStatusList() {
  std::vector<rtr_partner::RouterStatus> list;
  if (m_server.CheckReady() != sLxSuccess) return list;
  const auto use = m_routers.LockForUse();
  for (const auto& router : m_routers.Routers()) {
    RtrObjStatus status;
    if (!router->State().IsInitialized() || router->GetRtrObjStatus(status) != sLxSuccess) continue;
    // FindRouter() answers null once a shutdown is pending, so routers drop out of the list from
    // then on.
    if (m_routers.FindRouter(router->GetRtrID()) == nullptr) continue;
    CRtrControlPtMgr& manager = router->ControlPtMgr();
    list.push_back({router->GetRtrID(), router->GetName(), router->State().IsControllerOne(), status.active,
                    status.online, status.numCtlPts, ControlPointOf(status.primary, manager.GetPrimary()),
                    ControlPointOf(status.secondary, manager.GetSecondary())});
  }
  return list;
}

void CRtrServerPartner::NotifyDatabaseChange() { m_reloads.Notify(); }

std::vector<std::int32_t> CRtrServerPartner::LevelIds() {
  const auto use = m_routers.LockForUse();
  return m_routers.LevelIds();
}

// Looks the level up afresh: an ID from an earlier LevelIds() call may be gone by now, and the
// answer is then false.
bool CRtrServerPartner::GetLevelInfo(std::int32_t levelId, LxPhysLvlInfo3& info) {
  const auto use = m_routers.LockForUse();
  CRtrPhysLvl* level = m_routers.FindLevel(levelId);
  return level != nullptr && level->GetPhysLvlInfo(info);
}

bool CRtrServerPartner::GetOutputXPT(std::int32_t levelId, std::int32_t output, LxOutputXPTExtendedInfo2& xpt) {
  const auto use = m_routers.LockForUse();
  CRtrPhysLvl* level = m_routers.FindLevel(levelId);
  return level != nullptr && level->GetOutputXPTExtendedInfo(output, xpt) == sLxSuccess;
}

bool CRtrServerPartner::PopLPRChange(rtr_partner::PartnerLPRState& change) {
  CPersistentLPRData::Record record;
  if (!CPersistentLPRData::PopLPRChange(record)) return false;
  std::vector<rtr_partner::PartnerLPRState> one;
  // Wraps the record in a table of one entry to share the conversion with SavedLPRStates();
  // front() is therefore valid. When nothing was popped, `change` is left as it was.
  AddStates({{{record.levelId, record.port}, record}}, one);
  change = one.front();
  return true;
}

void CRtrServerPartner::ClearLPRChanges() { CPersistentLPRData::ClearLPRChanges(); }

std::vector<rtr_partner::PartnerLPRState> CRtrServerPartner::SavedLPRStates() {
  std::vector<rtr_partner::PartnerLPRState> states;
  AddStates(CPersistentLPRData::DestinationTable(), states);
  AddStates(CPersistentLPRData::SourceTable(), states);
  std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) {
    // Orders by level, then direction, then port, so the result does not depend on which table was
    // added first. Port 9 of level 1 comes before port 1 of level 2.
    return std::tuple(a.state.lPhysLevelID, a.state.eDirection, a.state.sPort) <
           std::tuple(b.state.lPhysLevelID, b.state.eDirection, b.state.sPort);
  });
  return states;
}

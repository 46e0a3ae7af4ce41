/*
 * Builds the control points and routers of this host from the database, serves lookups of them by
 * ID, and tears them down. Start() builds everything under the exclusive use lock, then releases
 * it and starts the operations object, the partner port and the link. m_controlPoints and
 * m_routers own their objects, while the maps by router and by level hold plain pointers into
 * them. Callers of the lookups hold the lock from LockForUse() for as long as they use a result.
 * Once m_shuttingDown is set the lookups find nothing, and TearDown() then deletes the objects
 * under the exclusive lock.
 */
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
#include "Model/Rtr.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrControllerState.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPolling.h"
#include "Model/SavedStateFile.h"
#include "Model/RtrPort.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Partner/PartnerConnection.h"
#include "Server/LxRtrServerCO/Routers/RtrObject.h"
#include "Server/LxRtrServerCO/Routers/RtrServerPartner.h"
#include "Server/LxRtrServerCO/Routers/RtrServerOperationsImpl.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// Runs one step of the tear-down: an exception is logged and the next step follows.
template <class Step>
void Guarded(CLogFileManager2* log, const char* failure, Step step) {
  try {
    step();
  } catch (...) {
    // Without a log the exception is dropped silently; the destructor and Abandon() tear down that
    // way.
    if (log) log->Log(llmLxErrors, std::string(failure) + " " + lx::CaughtExceptionText());
  }
}

std::string StatusName(LxStatus status) {
  const char* name = GetEnumName(status);
  // GetEnumName() can return null for a value it does not know, and a std::string must not be
  // built from null.
  return name != nullptr ? name : "Unknown (new?) return value";
}

}  // namespace

// A state passed in is not owned and must outlive this object. Without one, a client is created
// here, and m_ownControllerState being set later tells BuildControlPoint() which case applies.
CRtrServerRouters::CRtrServerRouters(IRtrControllerState* controllerState) : m_controllerState(controllerState) {
  if (m_controllerState == nullptr) {
    m_ownControllerState = std::make_unique<CRtrControllerStateClient>(0);
    m_controllerState = m_ownControllerState.get();
  }
}

// Also runs after Cleanup(): the partner's second Stop() returns at once and the tear-down finds
// empty collections. No saved states are written from here.
CRtrServerRouters::~CRtrServerRouters() {
  if (m_partner) m_partner->Stop();
  TearDown(nullptr, false);
}

LxStatus CRtrServerRouters::Start(CRtrServer& server, IUnknown* lxData, CRtrServerOperations** operations) {
  if (operations == nullptr) return sLxInvalidArgument;
  *operations = nullptr;
  CLxDbConn localConnection;
  IUnknown* database = lxData != nullptr ? lxData : static_cast<ILxData*>(&localConnection);
  m_log = &server.Log();
  // Cleared before the build, since the lookups answer nothing while it is set; a start after an
  // earlier shutdown would otherwise find no levels.
  m_shuttingDown = false;
  LxStatus status = sLxUnknownSWError;
  try {
    {
      // A reload of the device lookup waits until the levels are all there.
      std::unique_lock building(m_useLock);
      status = Build(server, database);
    }
    // Inside the same try as the build, so an exception while starting the partner also ends in
    // Abandon().
    if (status == sLxSuccess) StartServing(server);
  } catch (...) {
    server.Log().Log(llmLxErrors, lx::CaughtExceptionLine("CRtrServerRouters::Start() starting the routers"));
    status = sLxUnknownSWError;
  }
  // The building lock has been released by now, also after an exception. Abandon() depends on
  // that: TearDown() locks the same mutex exclusively, and a thread must not lock it twice.
  if (status != sLxSuccess) {
    // Nothing of a failed attempt stays open: the next one would open its plug-ins again.
    Abandon(server);
    return status;
  }
  *operations = m_operations.get();
  return sLxSuccess;
}

// The operations object is made first because the partner keeps a reference to it; the link, which
// lives inside the partner, can be handed back to it only afterwards. Ownership of both ends up in
// this class.
void CRtrServerRouters::StartServing(CRtrServer& server) {
  // Outside the exclusive lock, as in the tear-down: setting the reporter waits for a report
  // under way, which holds the lock shared.
  m_notify = &server.Notify();
  m_notify->SetStateReporter([this](CRtrChangeSink& to) { ReportCurrentState(to); });
  auto impl = std::make_unique<CRtrServerOperationsImpl>(server, *this);
  m_partner = std::make_unique<CRtrServerPartner>(
      server, *this, *impl, rtr_partner::CEECPPartnerConnection::ForConfiguredPartner(&server.Log()));
  impl->SetPartnerLink(&m_partner->Link());
  m_operations = std::move(impl);
  // The result is not used: a port that cannot be bound leaves the server running with its routers
  // and the link's background task.
  m_partner->Start(m_portSettings.value_or(CRtrServerPort::DefaultSettings(&server.Log())));
}

LxStatus CRtrServerRouters::Build(CRtrServer& server, IUnknown* database) {
  CLogFileManager2& log = server.Log();
  std::vector<ControlPointRow> rows;
  const LxStatus read = ReadControlPointRows(database, &rows, &log);
  // An empty record set is let through here so that the check below reports it with its own
  // message.
  if (read != sLxSuccess && read != sLxEmptyRecordSet) {
    log.Log(llmLxErrors, "Problem reading control points from database");
    return sLxConfigError;
  }
  if (rows.empty()) {
    log.Log(llmLxErrors, "No control points in database for this host");
    return sLxConfigError;
  }
  // Starts from the current mode, which stays in force when the host has none that can be read.
  std::int32_t mode = m_controlPointLogMode;
  if (CLxDbUtils::GetHostLocalLogMode(database, &mode, &log) == sLxSuccess)
    m_controlPointLogMode = static_cast<LxLocalLogMode>(mode);
  // A control point that cannot be built is left out and the others are still tried; the build
  // fails only if none remains.
  for (const ControlPointRow& row : rows) BuildControlPoint(row, database, log);
  if (m_controlPoints.empty()) {
    log.Log(llmLxErrors, "No valid router control points in database for this host");
    return sLxConfigError;
  }
  log.Log(llmLxSystemEvents, "Created " + std::to_string(m_controlPoints.size()) + " Router Control Points for this server");
  if (m_routers.empty()) {
    log.Log(llmLxErrors, "No valid routers in database for this host");
    return sLxConfigError;
  }
  log.Log(llmLxSystemEvents, std::to_string(m_routers.size()) + " Routers being controlled by this server");
  return StartRouters(server, database);
}

// Makes one control point and links it with the routers it controls. A router may be named by two
// control points: if point 5 is primary and point 6 secondary for router 3, the first call creates
// the router and the second finds it and adds the other link.
void CRtrServerRouters::BuildControlPoint(const ControlPointRow& row, IUnknown* database, CLogFileManager2& log) {
  std::vector<RouterControlRow> controls;
  ReadRouterControlRows(database, row.id, &controls, &log);
  if (controls.empty()) return;
  std::string setupParams = row.setupParams;
  // Must come before the construction below, as it can change both the setup parameters and the
  // protocol of the rows.
  if (!ApplyClusterNaming(row, controls, setupParams, log)) return;
  auto controlPoint =
      std::make_unique<CRtrControlPt>(row.id, setupParams, row.description, controls.front().protocol, &log);
  // Routers are created only after this succeeds, so one whose control points all fail never comes
  // into being.
  const LxStatus status = controlPoint->Initialize(m_controlPointLogMode);
  if (status != sLxSuccess) {
    log.Log(llmLxErrors, "Failed to initialize Router Control Point, Control Point ID " + std::to_string(row.id) +
                             ". Status returned = " + std::to_string(status));
    return;
  }
  log.Log(llmLxDebug, "Successfully initialized Router Control Point, Control Point ID " + std::to_string(row.id) +
                          ". Status returned = 0");
  for (const RouterControlRow& control : controls) {
    // A reference into the map: a new ID inserts a null pointer, which the creation below fills
    // in, so later rows and control points reuse the same router.
    CRtr*& router = m_routersById[control.routerId];
    if (router == nullptr) {
      m_routers.push_back(MakeRtrForControlPoint(*controlPoint, control.routerId, database, m_ownControllerState
                                                                                                  ? nullptr
                                                                                                  : m_controllerState));
      router = m_routers.back().get();
    }
    controlPoint->AddRouter(router);
    // Any mode other than kPrimary makes this the router's secondary control point.
    if (control.controlMode == RouterControlRow::kPrimary)
      router->SetPrimaryControlPoint(controlPoint.get());
    else
      router->SetSecondaryControlPoint(controlPoint.get());
  }
  // Moving the unique_ptr does not move the control point itself, so the pointers given to the
  // routers stay valid.
  m_controlPoints.push_back(std::move(controlPoint));
}

// Settles whether the control point is reached locally or through another system's cluster
// address. A local row changes nothing and a remote one rewrites `controls` and `setupParams` in
// place; false makes the caller drop the whole control point, not just the row.
bool CRtrServerRouters::ApplyClusterNaming(const ControlPointRow& row, std::vector<RouterControlRow>& controls,
                                           std::string& setupParams, CLogFileManager2& log) {
  const ClusterNaming naming = ClusterNaming::Read();
  const std::string id = std::to_string(row.id);
  for (RouterControlRow& control : controls) {
    // Compared with the first row as it stands: a first row of another system is protocol 18.
    if (control.protocol != controls.front().protocol) {
      log.Log(llmLxErrors, "Different router protocols found for control point ID " + id);
      return false;
    }
    std::string address;
    const std::string supplied = "Supplied cluster IP for control point ID " + id + " (" + control.controlParams + ")";
    switch (CheckClusterRow(naming, control.controlParams, &address)) {
      case ClusterRow::kLocal:
        break;
      case ClusterRow::kUnusable:
        log.Log(llmLxErrors, supplied + " is not usable.");
        return false;
      case ClusterRow::kOwnAddress:
        log.Log(llmLxErrors, supplied + " is on this system - that is not allowed.");
        return false;
      case ClusterRow::kRemote:
        // Protocol and setup parameters change together, because the caller constructs the control
        // point from both.
        control.protocol = lxrpLxCtrlSys;
        setupParams = "E," + address;
        break;
    }
  }
  return true;
}

namespace {

rtr_saved_state::LevelSet LevelsOf(const CRtrNotify::SaveSubjects& subjects) { return {subjects.levels, subjects.all}; }

}  // namespace

// Installs the hooks by which the notifier and the server ask about saved states. Gate and probe
// convert their subjects through the same LevelsOf(), so both ask about the same levels.
void CRtrServerRouters::ConnectSaves(CRtrServer& server) {
  server.Notify().SetDeliveryGate(
      [](const CRtrNotify::SaveSubjects& subjects) { rtr_saved_state::AwaitSavesOrFailures(LevelsOf(subjects)); });
  server.Notify().SetSavedProbe(
      [](const CRtrNotify::SaveSubjects& subjects) { return rtr_saved_state::SavedOrFailed(LevelsOf(subjects)); });
  server.SetLockStateSaves([] { return rtr_saved_state::AwaitLockStatesSaved(); });
}

// The order matters: hooks, notifier, saved states loaded, routers initialized, saved states
// applied. The routers create the levels that the last step walks through.
LxStatus CRtrServerRouters::StartRouters(CRtrServer& server, IUnknown* database) {
  CLogFileManager2& log = server.Log();
  ConnectSaves(server);
  const LxStatus notify = server.Notify().Initialize();
  if (notify != sLxSuccess) {
    log.Log(llmLxErrors, "Failed to initialize the Router Notify Object.");
    return notify;
  }
  log.Log(llmLxSystemEvents, "Loading saved virtual XPT state.");
  CPersistentRtrPort::ReadFileSetting();
  CPersistentRtrPort::LoadSavedXPTs();
  // Stays suspended through the routers' initialization and the restore; RestoreSavedStates()
  // lifts it, as it does for the LPR data.
  CPersistentRtrPort::SetSuspended(true);
  log.Log(llmLxSystemEvents, "Loading saved LPR states.");
  rtr_saved_state::SetLog(&log);
  CPersistentLPRData::LoadSavedLPRs();
  CPersistentLPRData::SetSuspended(true);
  for (const auto& router : m_routers) {
    const LxStatus status = router->Initialize(database, &server.Notify(), &server.DeviceLookup(), &m_levels);
    if (status != sLxSuccess) {
      log.Log(llmLxErrors, " Initialization of RtrID " + std::to_string(router->GetRtrID()) +
                               " failed. Returned status: " + StatusName(status) + " (LxStatus # " +
                               std::to_string(status) + " )");
      // The start goes on without this router. It stays in m_routers and m_routersById but gets no
      // entry by level and no COM object, so code that walks m_routers must check its state.
      continue;
    }
    log.Log(llmLxVerboseDebug, "A Router initialized.");
    for (std::int32_t levelId : router->GetPhysLvlIDs()) m_routersByLevel[levelId] = router.get();
    m_objects[router->GetRtrID()] = MakeComObject<CRtrObjectImpl>(*router);
  }
  RestoreSavedStates();
  return sLxSuccess;
}

void CRtrServerRouters::ReportCurrentState(CRtrChangeSink& to) {
  // Shared, so a tear-down waits for the report to finish. For the same reason the reporter must
  // be set and cleared without holding the lock exclusively.
  const auto use = LockForUse();
  if (m_shuttingDown) return;
  // While this object lives, what NotifyAll() reports goes to `to`; it therefore has to be created
  // before the loop.
  CRtrSinkRedirect redirect(to);
  for (const auto& router : m_routers)
    if (router->State().IsActive()) router->NotifyAll();
}

// Undoes a start that failed at any point, so m_partner and m_operations may still be null. Saved
// states are not written, as the attempt may have ended before they were loaded.
void CRtrServerRouters::Abandon(CRtrServer& server) {
  if (m_partner) m_partner->Stop();
  TearDown(nullptr, false);
  // The partner goes before the operations object, to which it holds a reference.
  m_partner.reset();
  m_operations.reset();
  // The ports of the routers just deleted entered their devices, and the registry may have
  // started: the next attempt begins where the first did.
  server.DeviceLookup().Clear();
  server.Notify().Shutdown();
}

void CRtrServerRouters::RestoreSavedStates() {
  // Read once, so that every level is restored under the same answer even if the controller's role
  // changes meanwhile.
  const bool active = IsControllerActive();
  for (const auto& [id, level] : m_levels) {
    CPersistentRtrPort::SetVirtualXPTsToSavedState(*level);
    CPersistentLPRData::SetLPRsToSavedState(*level, active);
  }
  // Lifted only after the last level has its saved state back.
  CPersistentRtrPort::SetSuspended(false);
  CPersistentLPRData::SetSuspended(false);
}

// Null until serving has started and after a failed start. The link belongs to m_partner, so the
// pointer must not be kept beyond it.
const rtr_partner::CRtrPartnerLink* CRtrServerRouters::PartnerLink() const {
  return m_partner ? &m_partner->Link() : nullptr;
}

std::vector<std::int32_t> CRtrServerRouters::LevelIds() const {
  std::vector<std::int32_t> ids;
  if (m_shuttingDown) return ids;
  for (const auto& [id, level] : m_levels) ids.push_back(id);
  return ids;
}

bool CRtrServerRouters::IsControllerActive() { return m_controllerState->GetControllerActive(); }

void CRtrServerRouters::ShutdownPending() {
  // Set before the routers are told, so the lookups already find nothing while the notification
  // runs.
  m_shuttingDown = true;
  Guarded(m_log, "Problem occured while notifing the router objects of the pending Shutdown.", [&] {
    if (m_log) m_log->Log(llmLxDebug, "Notifing the router objects of the pending Shutdown.");
    for (const auto& router : m_routers) router->ShutdownPendingNotify();
  });
}

// The full shutdown: lookups closed, partner stopped, then the tear-down with saving. The first
// two steps are guarded, so an exception in one of them does not keep the tear-down from running.
void CRtrServerRouters::Cleanup() {
  ShutdownPending();
  // No handler of the port and no cycle of the background task runs once the routers go.
  Guarded(m_log, "Problem occured while shutting down the router external interface.", [&] {
    if (m_partner) m_partner->Stop();
  });
  TearDown(m_log, true);
}

void CRtrServerRouters::TearDown(CLogFileManager2* log, bool writeSavedStates) {
  // Before the exclusive lock: clearing waits for a report under way, which holds it shared.
  if (m_notify) m_notify->SetStateReporter({});
  // Forgotten here so that a second tear-down, such as the destructor's after Cleanup(), does not
  // touch the notifier again.
  m_notify = nullptr;
  std::unique_lock guard(m_useLock);
  // Clients may still hold references to these objects, and clearing the map gives up only our
  // own. Detaching first cuts them off from routers that are about to be deleted.
  for (auto& [id, object] : m_objects) object->Detach();
  m_objects.clear();
  const auto note = [log](LxLocalLogMode level, const char* text) {
    if (log) log->Log(level, text);
  };
  Guarded(log, "Problem occured while shutting down the router objects.", [&] {
    note(llmLxDebug, "Shutting down the router objects.");
    // Comes before the control points are deleted, because the routers hold plain pointers to
    // them.
    for (const auto& router : m_routers) router->Shutdown();
  });
  Guarded(log, "Problem occured while shutting down control points.", [&] {
    note(llmLxDebug, "Shutting down control points.");
    m_controlPoints.clear();
  });
  // Placed after the routers' shutdown, when the use lock keeps other users out, and before the
  // levels and routers are deleted.
  if (writeSavedStates) {
    note(llmLxSystemEvents, "Saving virtual XPT data.");
    CPersistentRtrPort::SetSuspended(true);
    CPersistentRtrPort::WriteSavedXPTs();
    note(llmLxSystemEvents, "Saving LPR data.");
    CPersistentLPRData::SetSuspended(true);
    CPersistentLPRData::WriteSavedLPRs();
  }
  Guarded(log, "Problem occured while deleting router objects.", [&] {
    note(llmLxDebug, "Deleting router objects.");
    // The maps of plain pointers are emptied before m_routers, the owner, so none of them is left
    // pointing at a deleted router or level.
    m_routersByLevel.clear();
    m_levels.clear();
    m_routersById.clear();
    m_routers.clear();
  });
}

void CRtrServerRouters::ReloadDeviceLookup(CDeviceLookup& lookup, CLogFileManager2* log) {
  // The levels stay while the reload finds them and hands them their connections.
  const auto use = LockForUse();
  if (m_shuttingDown) return;
  lookup.Reload(*this, nullptr, log);
}

// Takes no lock itself: callers such as ReloadDeviceLookup() already hold it, and locking a
// shared_mutex twice on one thread is not allowed. The pointer is good only while the caller keeps
// its lock.
CRtrPhysLvl* CRtrServerRouters::FindLevel(std::int32_t levelId) {
  if (m_shuttingDown) return nullptr;
  const auto it = m_levels.find(levelId);
  return it != m_levels.end() ? it->second : nullptr;
}

// A copy of the pointers, not of the levels: the vector outlives the caller's lock, but the levels
// may not.
std::vector<CRtrPhysLvl*> CRtrServerRouters::AllLevels() {
  std::vector<CRtrPhysLvl*> levels;
  if (m_shuttingDown) return levels;
  for (const auto& [id, level] : m_levels) levels.push_back(level);
  return levels;
}

void CRtrServerRouters::SetDeviceConnections(CRtrPhysLvl* level, const std::vector<CDeviceConnection>& connections) {
  if (level == nullptr) return;
  std::vector<RtrPortDeviceRow> rows;
  // The fields are filled by position, so their order has to match RtrPortDeviceRow. An empty list
  // is still passed on to the level.
  for (const CDeviceConnection& c : connections) rows.push_back({c.lDevID, c.lVLID, c.lPort, c.lDirection});
  level->SetDeviceConnections(rows);
}

// Also finds routers whose initialization failed, since this map is filled when the control points
// are built.
CRtr* CRtrServerRouters::FindRouter(std::int32_t routerId) const {
  if (m_shuttingDown) return nullptr;
  const auto it = m_routersById.find(routerId);
  return it != m_routersById.end() ? it->second : nullptr;
}

// Covers initialized routers only, as levels are entered after a successful Initialize();
// FindRouter() may know a router that has no level here.
CRtr* CRtrServerRouters::FindRouterByLevel(std::int32_t levelId) const {
  if (m_shuttingDown) return nullptr;
  const auto it = m_routersByLevel.find(levelId);
  return it != m_routersByLevel.end() ? it->second : nullptr;
}

// Null for a router that failed to initialize. An object handed out earlier can outlive the
// tear-down, but is detached from its router by then.
ComPtr<ILxRtr4Itf> CRtrServerRouters::RouterObject(std::int32_t routerId) const {
  if (m_shuttingDown) return nullptr;
  const auto it = m_objects.find(routerId);
  return it != m_objects.end() ? ComPtr<ILxRtr4Itf>(it->second.Get()) : nullptr;
}

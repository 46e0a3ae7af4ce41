/*
 * Links one native-protocol application to the controller on this host and keeps the data its
 * peers are served from: device tables, destination status and change flags. A watchdog loop calls
 * Reconnect to get a link and Round while it stands; Round loads the tables and registers for
 * notifications once the controller is active, and reloads the tables when a notification has
 * asked for it. Tables are replaced as a whole and read as shared snapshots, while the status has
 * its own lock because both queries and notifications write it. Peers are shut down whenever the
 * link, the active role or the initialisation is missing.
 */
#include "ExternalItf/NativeProtocol/NpController.h"

#include <chrono>

#include "Utilities/Db/LxDbUtils.h"

namespace lx::np {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // host order
constexpr std::uint32_t kRoundMs = 1000;
constexpr std::uint32_t kRetryMs = 250;
// Waiting time per position, so that applications start one after another: position 2 waits 30
// seconds, position 0 not at all.
constexpr std::uint32_t kPositionDelayMs = 15000;
constexpr std::int32_t kTakeUser = 0;

std::string Id(std::int32_t appId) { return ": App ID " + std::to_string(appId); }

}  // namespace

NpController::NpController(const NpApplication& application, NpLogSink log, std::uint16_t controllerPort,
                           std::function<bool()> controllerActive)
    : m_app(application),
      m_log(std::move(log)),
      m_port(controllerPort),
      m_state("CNPObject", LxControllerStateReaderWriter::FirstPoll::kAtOnce),
      m_controllerActive(std::move(controllerActive)) {
  // Without a function from the caller, the role comes from this object's own state reader.
  if (!m_controllerActive) m_controllerActive = [this] { return m_state.GetControllerActive(); };
  m_state.AppendClientId(m_app.controlPointId);
  std::string params;
  CLxDbUtils::ReadString(nullptr,
                         "SELECT ControlPoint_SetupParams from ControlPoint where ControlPoint_ID = " +
                             std::to_string(m_app.controlPointId),
                         &params);
  m_setup = ParseSetupParams(params);
  const std::string cp = " for control point ID " + std::to_string(m_app.controlPointId);
  if (m_setup.modes.zmx) Log(llmLxSystemEvents, "ZMX2400 modifier found" + cp);
  if (m_setup.modes.pembrin) Log(llmLxSystemEvents, "Pembrin modifier found" + cp);
  if (m_setup.modes.v833) {
    Log(llmLxSystemEvents, "ZMX Version 8.3.3 modifier found" + cp);
    // Makes the first RefreshAllIfDue query every destination.
    m_fullStatusSent = false;
  }
  m_client = std::make_unique<CEECPProtocolClient>(kLoopback, m_port);
  // Both receivers are set before the watchdog starts, since it is the watchdog that connects and
  // so lets callbacks begin.
  m_client->SetSocketClient(this);
  m_client->SetSinks(static_cast<ILxDevNotifySink2Itf*>(this));
  m_watchdog = std::make_unique<extitf::ReconnectLoop>(
      extitf::ReconnectSteps{[this] { return Reconnect(); }, {}, [this] { return Round(); },
                             [this] {
                               // Cleared before the listener and the peer are told, so that
                               // neither finds the object still marked as initialised; the next
                               // link has to go through Initialise again.
                               m_initialised = false;
                               m_servingListener();
                               ShutDownPeer();
                             },
                             {}},
      extitf::ReconnectTiming{std::chrono::milliseconds(kRoundMs), std::chrono::milliseconds(0),
                              std::chrono::milliseconds(kRoundMs)});
  m_watchdog->Start();
  // Set only after m_watchdog exists, because RoleChanged uses it without a check.
  m_state.SetRoleListener([this](bool) { RoleChanged(); });
  RoleChanged();  // a first answer before the listener was set is not told
}

NpController::~NpController() {
  m_state.SetRoleListener(nullptr);  // it reaches the watchdog, which goes first
  // Round and Reconnect use m_client, so the loop has to end before the client is destroyed.
  m_watchdog->Stop();
  m_client.reset();  // its threads call this object: they end before its members go
}

// The server that set it is not gone before a call under way has ended.
void NpController::SetPeerShutdown(std::function<void()> shutdown) { m_peerShutdown.Set(std::move(shutdown)); }

void NpController::SetServingListener(std::function<void()> listener) { m_servingListener.Set(std::move(listener)); }

// Nudges the loop so that Round sees the new role without waiting out its interval, then tells the
// listener.
void NpController::RoleChanged() {
  m_watchdog->Nudge();
  m_servingListener();
}

void NpController::ShutDownPeer() { m_peerShutdown(); }

// Watchdog ------------------------------------------------------------------------------------

bool NpController::Round() {
  // False tells the loop that the link is gone.
  if (!m_client->IsConnected()) return false;
  const bool active = ControllerActive();
  // No peer is served without a link to the active controller (also one taken in meanwhile).
  if (!m_initialised || !active) ShutDownPeer();
  // A failed Initialise still returns true: the link stands, and the next round tries again.
  if (active && !m_initialised && !Initialise()) return true;
  // The flag is cleared before the load, so a change that arrives while the queries run sets it
  // again and brings another reload in the next round.
  if (m_reloadWanted.exchange(false)) {
    LoadTables();
    // Raised after the load, so that whoever sees the flags finds the new tables.
    m_changeFlags |= 0x14;
  }
  return true;
}

bool NpController::Reconnect() {
  // The exchange tells the listener only on the change from initialised to not, not at every
  // failed attempt.
  if (m_initialised.exchange(false)) m_servingListener();
  if (m_client->ConnectToController(kLoopback)) {
    Log(llmLxSystemEvents, "Command socket established" + Id(m_app.appId));
    m_lostLogged = false;
    m_everConnected = true;
    return true;
  }
  if (!m_lostLogged) {
    // Before the first connection the controller is still starting: no warning for that.
    if (m_everConnected) {
      Log(llmLxWarnings, "Command socket establishment failed. Control System running?" + Id(m_app.appId));
    } else {
      Log(llmLxSystemEvents, "Waiting for the control system's client-protocol port" + Id(m_app.appId));
    }
    // One line per outage; a successful connection clears the flag, so the next outage is logged
    // again.
    m_lostLogged = true;
  }
  ShutDownPeer();
  return false;
}

bool NpController::Initialise() {
  // This wait is repeated at every new attempt, including one that follows a failed registration.
  // If it is cut short, nothing has been loaded or registered yet.
  if (m_app.position > 0 && !m_watchdog->Pause(std::chrono::milliseconds(m_app.position * kPositionDelayMs))) return false;
  Log(llmLxSystemEvents, "Control System is now Active" + Id(m_app.appId));
  LoadTables();
  m_reloadWanted = false;
  // A controller that refuses the registrations (one without routers refuses them until it has
  // some) is told of once, not at every retry.
  while (!Register()) {
    if (!m_registrationLogged) {
      Log(llmLxErrors, "All device registrations were not successful, retrying" + Id(m_app.appId));
      m_registrationLogged = true;
    }
    // Retries go on every 250 ms until the pause is cut short, the link drops or the role is lost.
    // m_initialised is then still false, so Round starts over, and m_registrationLogged stays set
    // to keep the error from being repeated.
    if (!m_watchdog->Pause(std::chrono::milliseconds(kRetryMs)) || !m_client->IsConnected() || !ControllerActive()) {
      return false;
    }
  }
  m_registrationLogged = false;
  // Set only after both registrations, because from here on Round stops shutting the peers down.
  m_initialised = true;
  m_servingListener();
  Log(llmLxSystemEvents, "Watchdog Thread: Initialization Complete" + Id(m_app.appId));
  return true;
}

// Registers for crosspoint changes of every destination, then for database changes. Both must
// succeed; if the second fails, the retry sends the first again. Without destinations the device
// step is skipped and counts as successful.
bool NpController::Register() {
  const auto tables = Tables();
  std::vector<DevNotifyRequest> requests;
  if (tables) {
    for (const NpDevice& destination : tables->destinations) requests.push_back({destination.id, dncLxXPT});
  }
  LxStatus status = sLxSuccess;
  // The call can succeed while the controller refuses, so the returned status is checked as well.
  if (!requests.empty() &&
      (FAILED(m_client->DevRegisterNotify(this, requests, &status)) || status != sLxSuccess)) {
    if (!m_registrationLogged) Log(llmLxErrors, "Registraion SendCmdMsgGetResponse failed");
    return false;
  }
  Log(llmLxSystemEvents, "All device registrations successful" + Id(m_app.appId));
  if (!m_client->RegisterForDBChanges()) {
    if (!m_registrationLogged) {
      Log(llmLxErrors, "Send Registration for dynamic database changes Failed" + Id(m_app.appId));
    }
    return false;
  }
  Log(llmLxSystemEvents, "Registered for dynamic database changes" + Id(m_app.appId));
  return true;
}

// Tables --------------------------------------------------------------------------------------

std::shared_ptr<const NpTables> NpController::Tables() const {
  // Only the pointer is copied under the lock. The caller's copy keeps its tables alive while
  // LoadTables puts new ones in place; before the first load it is null.
  std::lock_guard held(m_tablesLock);
  return m_tables;
}

namespace {

// Sources (direction 1) or destinations (2): the devices with a port on a level of a level set,
// by ID, each with the bits of its listed levels.
void LoadDevices(int direction, NpTables& tables, std::vector<NpDevice>& list, std::map<std::string, int>& byName,
                 std::map<std::int32_t, int>& byId, const NpLogSink& log) {
  const std::string dir = std::to_string(direction);
  LxIdNameList rows;
  const LxStatus status = CLxDbUtils::ReadIdNameList(
      nullptr,
      "SELECT DISTINCT PhysConn_Device, Device_Mnemonic FROM PhysConn INNER JOIN LevelSetDetail ON "
      "PhysConn_VirtualLevel = LevelSetDetail_VirtualLevel INNER JOIN Device ON PhysConn_Device = Device_ID "
      "WHERE PhysConn_PhysLevelPortDir = " + dir + " ORDER BY PhysConn_Device",
      &rows);
  // An empty result is no error: the list simply stays empty.
  if (status != sLxSuccess && status != sLxEmptyRecordSet) {
    log(llmLxErrors, direction == 1 ? "SQL source query failed." : "SQL destination query failed.");
    return;
  }
  for (const auto& [id, name] : rows) {
    // The index is the position the device is about to get in the list. Both maps store it, so the
    // list must not be sorted or thinned out afterwards.
    NpDevice device{id, static_cast<std::int32_t>(list.size()), name, 0};
    LxIntList levels;
    if (CLxDbUtils::ReadIntColumn(nullptr,
                                  "Select Physconn_VirtualLevel FROM PhysConn where PhysConn_Device = " +
                                      std::to_string(id) + " AND PhysConn_PhysLevelPortDir = " + dir,
                                  &levels) == sLxSuccess) {
      // If the level query fails, the mask stays 0 and the device is listed all the same.
      for (const std::int32_t level : levels) device.levelMask |= tables.LevelBit(level);
    }
    // emplace keeps the first entry: if two devices share a mnemonic, the name finds the one with
    // the lower ID, as the rows are ordered by ID.
    byName.emplace(name, device.index);
    byId.emplace(id, device.index);
    list.push_back(std::move(device));
  }
}

}  // namespace

// Builds a complete new set of tables aside and then swaps it in. While m_loading is set, the
// refresh methods fail instead of working with tables about to be replaced. A failed query is
// logged, and the set is published with whatever could be read.
void NpController::LoadTables() {
  m_loading = true;
  auto tables = std::make_shared<NpTables>();
  std::string params;
  if (CLxDbUtils::ReadString(nullptr, "SELECT App_Params from App where App_ID = " + std::to_string(m_app.appId),
                             &params) == sLxSuccess) {
    ApplyAppParams(params, *tables);
    if (tables->echo) Log(llmLxSystemEvents, "NP Echo response turned on by App table Param");
  }
  LxIdNameList names;
  if (CLxDbUtils::ReadIdNameList(nullptr, "SELECT VirtualLevel_ID, VirtualLevel_Mnemonic from VirtualLevel", &names) !=
      sLxSuccess) {
    Log(llmLxErrors, "SQL level query failed.");
  }
  for (NpLevel& level : tables->levels) {
    for (const auto& [id, name] : names) {
      if (id == level.levelId) level.name = name;
    }
  }
  LxIdNameList devices;
  if (CLxDbUtils::ReadIdNameList(nullptr, "SELECT Device_ID, Device_Mnemonic from Device", &devices) != sLxSuccess) {
    Log(llmLxErrors, "SQL device and ID query failed.");
  }
  for (const auto& [id, name] : devices) {
    // Covers all devices, also those without a port; the ones without a mnemonic cannot be found
    // by name and are left out.
    if (!name.empty()) tables->deviceByName.emplace(name, id);
  }
  LoadDevices(1, *tables, tables->sources, tables->sourceByName, tables->sourceById, m_log);
  LoadDevices(2, *tables, tables->destinations, tables->destinationByName, tables->destinationById, m_log);
  {
    // The queries have run before this point, so readers wait only for the pointer swap.
    std::lock_guard held(m_tablesLock);
    m_tables = std::move(tables);
  }
  m_loading = false;
  Log(llmLxSystemEvents, "Device information updated. (SQL)" + Id(m_app.appId));
}

void NpController::DatabaseChanged() {
  Log(llmLxSystemEvents, "Dynamic Update DatabaseChanged event received.");
  // Only marks the wish; Round does the reload, so the notifying thread runs no queries.
  m_reloadWanted = true;
}

void NpController::MnemonicsChanged() {
  Log(llmLxSystemEvents, "Dynamic Update MnemonicsChanged event received.");
  m_reloadWanted = true;
}

// Destination status --------------------------------------------------------------------------

int NpController::Refresh(const NpTables& tables, std::int32_t destinationId) {
  // The list is both question and answer: one entry with the destination goes in, and the entries
  // per level are read back from it.
  std::vector<EECPSimpleStatus> list{{destinationId, false}};
  if (!m_client->DeviceSimpleStatus(list)) {
    Log(llmLxErrors, "QD error: no answer from the controller, dst ID " + std::to_string(destinationId));
    return kResultFailed;
  }
  std::vector<NpLevelState> levels;
  for (const EECPSimpleStatus& entry : list) {
    if (entry.lDevID == destinationId) levels.push_back({entry.lVLID, entry.lSrcDevID, entry.lSrcVLID});
  }
  if (levels.size() > static_cast<std::size_t>(kMaxLevels)) {
    Log(llmLxWarnings, "CNPObject: Maximum number of levels exceeded (" + std::to_string(levels.size()) +
                           "), truncated to MAX_NUMBER_OF_LEVELS, Device ID " + std::to_string(destinationId));
    levels.resize(kMaxLevels);
  }
  // Built before the lock is taken, so that notifications wait only for the assignment, which
  // replaces the destination's record as a whole.
  NpDestinationStatus status = StatusFromLevels(tables, destinationId, levels);
  std::lock_guard held(m_statusLock);
  m_status[destinationId] = std::move(status);
  return kResultDone;
}

int NpController::RefreshDestination(std::int32_t destinationId) {
  const auto tables = Tables();
  // Fails before the first load as well as during one.
  if (m_loading || !tables) return kResultFailed;
  return Refresh(*tables, destinationId);
}

int NpController::RefreshAllIfDue() {
  const auto tables = Tables();
  if (m_loading || !tables) return kResultFailed;
  if (m_fullStatusSent) return kResultDone;
  for (const NpDevice& destination : tables->destinations) {
    // A controller that does not answer one would not answer the rest either: each would cost
    // the whole reply wait. The full status is asked for again with the next poll.
    if (Refresh(*tables, destination.id) != kResultDone) return kResultFailed;
  }
  // Reached only when every destination has answered; after a failure the next poll starts again
  // from the first one.
  m_fullStatusSent = true;
  return kResultDone;
}

NpStatusTable NpController::Status(bool clear) {
  std::lock_guard held(m_statusLock);
  NpStatusTable copy = m_status;
  // Copying and clearing under one lock means that a change notified in between cannot be lost: it
  // is either in the copy or in the emptied table.
  if (clear) m_status.clear();
  return copy;
}

// Clears the bits in mask, but the bits of 0x7f00 are set afterwards in any case: 0x7f14 with mask
// 0x04 becomes 0x7f10, and a mask of 0x7f00 changes nothing there.
void NpController::ClearChangeFlags(std::uint32_t mask) { m_changeFlags = (m_changeFlags & ~mask) | 0x7f00; }

HRESULT NpController::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IUnknown::kIid && riid != ILxDevNotifySink2Itf::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxDevNotifySink2Itf*>(this);
  return S_OK;
}

HRESULT NpController::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  const auto tables = Tables();
  // Changes that arrive before the first load are dropped and still acknowledged.
  if (!tables) return S_OK;
  std::lock_guard held(m_statusLock);
  for (const LxDevNotifyData& change : events) {
    if (change.oNotifyRequest.eCriteria != dncLxXPT) continue;
    // Creates the record if the destination has none yet, for example after Status has cleared the
    // table, which is why the ID is filled in next. Only the one level is changed; the rest of an
    // existing record stays.
    NpDestinationStatus& record = m_status[change.lDstDevID];
    record.destinationId = change.lDstDevID;
    ApplyLevelChange(*tables, record, change.lSrcDevID, change.lSrcVLID);
  }
  return S_OK;
}

HRESULT NpController::DevNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

// Takes and protects --------------------------------------------------------------------------

bool NpController::ExecuteTake(const NpTake& take) {
  // A take with a simple source goes out as one device-to-device command, and its entries are not
  // looked at.
  if (take.simpleSourceId) {
    return m_client->DeviceSimpleTake(kTakeUser, tmLxAutomatic, LxTakeFlags{}, take.destinationId,
                                      *take.simpleSourceId) == sLxSuccess;
  }
  std::vector<LxDevTakeData2> data;
  for (const NpTakeEntry& entry : take.entries) {
    // The same level is used on the source and the destination side.
    data.push_back({entry.level, entry.sourceId, entry.level, tmLxAutomatic, LxTakeFlags{}});
  }
  std::vector<LxStatus> statuses;
  // Starts as failed, so a call that returns without setting a status does not pass for a success.
  LxStatus status = sLxFailed;
  if (FAILED(m_client->TakeByMode(kTakeUser, take.destinationId, lxbTrue, data, &statuses, &status))) return false;
  // A count that differs from the request would leave levels without an answer, so it fails too.
  // One refused level fails the whole take, and the result does not tell which.
  if (status != sLxSuccess || statuses.size() != data.size()) return false;
  for (const LxStatus s : statuses) {
    if (s != sLxSuccess) return false;
  }
  return true;
}

int NpController::SetProtect(std::int32_t destinationId, const std::vector<std::int32_t>& levels, bool protect) {
  std::vector<LxLPRSetData> data;
  for (const std::int32_t level : levels) {
    data.push_back({destinationId, level, protect ? lprLxProtect : lprLxRelease, ddLxDestination});
  }
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  // Unlike in ExecuteTake, a bad overall status does not end the method: it goes to ProtectResult
  // together with the status of each level.
  if (FAILED(m_client->SetLockProtect(kTakeUser, data, &statuses, &status)) || statuses.size() != data.size()) {
    return kResultFailed;  // no answer: nothing is known to be protected
  }
  return ProtectResult(static_cast<int>(status), std::vector<int>(statuses.begin(), statuses.end()));
}

}  // namespace lx::np

/*
 * Keeps one client connection to the controller and mirrors the crosspoints it reports. Open
 * connects, reads the level dimensions, has the derived class fill the name and port tables, then
 * registers each level and reads its outputs in batches. After that, notifications update
 * m_outputStates and pass each real change to the derived class. m_stateLock guards the tables and
 * m_takeLock guards the client during a take; neither is held while the other is taken. Lost
 * links, changed configuration and unanswered takes all end in AskForRebuild, which acts only
 * while the side is open.
 */
#include "ExternalItf/LxSonyROT16SBus/CrosspointStates.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <limits>

#include "ExternalItf/share/PortDevices.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::sbus {
namespace {

// Registration attempts for each level; they follow one another without a pause.
constexpr int kRegistrationTries = 3;
constexpr const char* kDeviceNameQuery = "SELECT Device_ID, Device_Mnemonic from Device";
constexpr std::int32_t kTakeUser = 0;

// Lower-case digits without a prefix, so 255 gives "ff". A 32-bit value needs at most 8 digits,
// which the buffer holds with its terminator.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

// Adds to whatever names already holds, and leaves it untouched when the query fails.
bool ReadDeviceNames(DeviceNames& names) {
  LxIdNameList rows;
  if (CLxDbUtils::ReadIdNameList(nullptr, kDeviceNameQuery, &rows) != sLxSuccess) return false;
  for (auto& [id, name] : rows) names[id] = std::move(name);
  return true;
}

// Returns false before either map is touched when the ports cannot be read. The key is the
// physical level together with the port, so the same port number on two levels gives two entries.
bool ReadPortDevices(PortDevices& sources, PortDevices& destinations) {
  std::vector<extitf::PortDevice> ports;
  if (!extitf::ReadPortDevices(nullptr, {}, &ports)) return false;
  for (const extitf::PortDevice& port : ports) {
    const LevelPortKey key{port.physLevelId, port.port};
    if (port.IsSource()) sources.emplace(key, port.deviceId);
    if (port.IsDestination()) destinations.emplace(key, port.deviceId);
  }
  return true;
}

// Example: destination 5 waits for source 10 with bitmap 3, and level bit 1 now goes to source 20.
// The entry for source 10 drops to bitmap 2 and a new one for source 20 gets bitmap 1. If bit 2
// follows to source 20, the entry for source 10 reaches 0 and is erased, and the one for source 20
// becomes 3.
void MergeSwitch(PendingSwitches& pending, std::uint8_t levelBit, std::int32_t dstPort, std::int32_t srcPort) {
  // The smallest possible source makes lower_bound land on the destination's first entry. The map
  // sorts by destination first, so its entries lie together and the loop ends at the next
  // destination.
  for (auto entry = pending.lower_bound({dstPort, std::numeric_limits<std::int32_t>::min()});
       entry != pending.end() && entry->first.first == dstPort;) {
    if (entry->second.srcPort != srcPort) entry->second.levelBitmap &= static_cast<std::uint8_t>(~levelBit);
    // A switch left with no level is overtaken (one of a level with no bit, by the next such).
    entry = entry->second.srcPort != srcPort && entry->second.levelBitmap == 0 ? pending.erase(entry) : std::next(entry);
  }
  // The loop above has left an entry for the same source alone, so it is found here and only gains
  // the bit.
  auto [entry, added] = pending.try_emplace({dstPort, srcPort}, PendingSwitch{levelBit, dstPort, srcPort});
  if (!added) entry->second.levelBitmap |= levelBit;
}

CLX4000CrosspointStates::CLX4000CrosspointStates(ControllerSettings settings, SbusLogSink log)
    : m_settings(std::move(settings)), m_log(std::move(log)) {}

CLX4000CrosspointStates::~CLX4000CrosspointStates() { ReleaseClient(); }

void CLX4000CrosspointStates::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log(level, text);
}

// No reference is counted: AddRef and Release return a constant, so the pointer handed out is
// valid only as long as its owner keeps this object.
HRESULT CLX4000CrosspointStates::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IUnknown::kIid && riid != ILxRtrPortNotifySink4Itf::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxRtrPortNotifySink4Itf*>(this);
  return S_OK;
}

// Each failure after the client exists goes through Close, so a later call starts without a client
// and with empty tables. The order matters: the registration walks the levels that
// RequestPhysLevelDimensions stored.
bool CLX4000CrosspointStates::Open() {
  if (m_opened) return true;
  if (!m_settings.controllerActive || !m_settings.controllerActive()) return false;
  // The role is asked again after the wait, so a controller that is active only briefly gets no
  // connection.
  if (!Settle(std::chrono::milliseconds(m_settings.settleMs)) || !m_settings.controllerActive()) return false;

  m_client = std::make_unique<CEECPProtocolClient>(m_settings.address, m_settings.port);
  if (!m_client->IsConnected()) {
    Log(llmLxErrors, "Could not open the LX4000 command communication channel");
    Close();
    return false;
  }
  Log(llmLxSystemEvents, "Opened communication channel to LX4000.");
  // Callbacks can arrive from here on, before the side is open. AskForRebuild ignores them until
  // m_opened is set, and a failure up to then is reported by the return value instead.
  m_client->SetSocketClient(this);

  // The tables are read without the state lock: the database may take its time, and the state's
  // readers (the R80 links' sends on the network loop) must not wait for it.
  Mnemonics mnemonics;
  PortLookup sources;
  PortLookup destinations;
  // The steps stop at the first failure. They fill local tables, so a failed lookup never leaves a
  // half-filled table for MnemonicForPort.
  const bool lookups = RequestPhysLevelDimensions() && CreateMnemonicLookup(mnemonics) &&
                       CreatePortLookup(sources, destinations);
  if (lookups) {
    const std::lock_guard lock(m_stateLock);
    m_mnemonics = std::move(mnemonics);
    m_srcPortLookup = std::move(sources);
    m_dstPortLookup = std::move(destinations);
  }
  if (!lookups) {
    Log(llmLxErrors, "Could not create the mnemonic lookups");
    Close();
    return false;
  }
  // Open only once the controller follows at least one level for it: a side that hears no change
  // would report stale crosspoints for as long as it ran.
  if (!RegisterForCrosspointChanges()) {
    Log(llmLxErrors, "Unable to create OutputStateTable");
    Close();
    return false;
  }
  m_opened = true;  // from here on a lost link or a configuration change asks for a rebuild
  // A refusal here is not fatal: the side stays open and follows crosspoints, but was not
  // registered for data changes.
  if (m_client->RegisterForDBChanges()) {
    Log(llmLxSystemEvents, "Registered for Data Changes");
  } else {
    Log(llmLxWarnings, "Send failed to Register for Data Change Requests.");
  }
  return true;
}

void CLX4000CrosspointStates::ReleaseClient() {
  // Its threads deliver the notifications: they have ended once it is gone.
  if (m_client) Log(llmLxWarnings, "Closing Register Change Socket");
  m_client.reset();
}

// Clears m_opened first, so that callbacks arriving during the teardown ask for no rebuild. The
// client goes before m_stateLock is taken: its threads may be waiting for that lock inside a
// notification, and destroying the client while holding it would deadlock.
void CLX4000CrosspointStates::Close() {
  m_opened = false;
  {
    // Take holds this lock for its whole exchange with the controller, so the client cannot be
    // destroyed under a running take; closing waits for it.
    const std::lock_guard take(m_takeLock);
    ReleaseClient();
  }
  const std::lock_guard lock(m_stateLock);
  m_outputStates.clear();
  m_mnemonics.clear();
  m_srcPortLookup.clear();
  m_dstPortLookup.clear();
}

bool CLX4000CrosspointStates::RequestPhysLevelDimensions() {
  std::vector<EECPPhysLevelDims> levels;
  if (m_client->GetPhysLevelDims(levels) != sLxSuccess) return false;
  const std::lock_guard lock(m_stateLock);
  for (const EECPPhysLevelDims& level : levels) {
    // emplace leaves a level that is already stored as it is.
    m_physLevels.emplace(level.lLevelID, PhysLevelDims{level.lFirstInput, level.lLastInput, level.lFirstOutput, level.lLastOutput});
  }
  return true;
}

// Each level is registered on its own, so that its answer says whether that level is followed.
bool CLX4000CrosspointStates::RegisterForCrosspointChanges() {
  std::vector<std::int32_t> levels;
  {
    // The IDs are copied so that the lock is free during the requests below; notifications and
    // GetStatusForPhysLevel need it themselves.
    const std::lock_guard lock(m_stateLock);
    for (const auto& [id, dims] : m_physLevels) levels.push_back(id);
  }
  bool anyRegistered = false;
  for (const std::int32_t level : levels) {
    bool done = false;
    // A try succeeds only when the registration and the reading of the level's state both do. If
    // just the state fails, the level is registered again on the next try.
    for (int tries = kRegistrationTries; tries > 0 && !done; --tries) {
      LxStatus status = sLxFailed;
      const std::vector<LxRtrNotifyRequest2> request{{level, static_cast<std::int32_t>(lx::eecp::kAllPorts), rncLxOutputXPT}};
      if (FAILED(m_client->RtrPortRegisterNotify(this, request, &status)) || status != sLxSuccess) {
        // Only the last failed try is logged.
        if (tries == 1) Log(llmLxErrors, "Timed Out Registering for Crosspoint Changes for Level - " + std::to_string(level));
        continue;
      }
      Log(llmLxSystemEvents, "Registered for Crosspoint Changes on level " + std::to_string(level));
      // Set before the state is read: a level that is followed counts even if some of its outputs
      // stay unknown, because later notifications can add them.
      anyRegistered = true;
      done = GetStatusForPhysLevel(level);
      if (done) Log(llmLxSystemEvents, "Successfully established status");
    }
  }
  return anyRegistered;
}

// Outputs 1 to 600 are asked for as 1-256, 257-512 and 513-600. A failed batch makes the result
// false, but the remaining batches are still asked for, so the table gets as much as the
// controller gives.
bool CLX4000CrosspointStates::GetStatusForPhysLevel(std::int32_t physLevelId) {
  const std::optional<PhysLevelDims> dims = LevelDimensions(physLevelId);
  if (!dims) {
    Log(llmLxWarnings, "ERROR - could not find physical level id " + std::to_string(physLevelId));
    return false;
  }
  Log(llmLxSystemEvents, "Get Status for phys level ID: " + std::to_string(physLevelId));
  bool allAnswered = true;
  // Counted in 64 bits, so that stepping past a last port near the 32-bit limit cannot overflow.
  for (std::int64_t first = dims->outputStart; first <= dims->outputEnd; first += kStatusPortsPerRequest) {
    const std::int64_t last = std::min<std::int64_t>(first + kStatusPortsPerRequest - 1, dims->outputEnd);
    std::vector<LxRtrPort2> ports;
    for (std::int64_t port = first; port <= last; ++port) ports.push_back({physLevelId, static_cast<std::int32_t>(port)});
    std::vector<LxOutputXPT> states;
    LxStatus status = sLxFailed;
    // The answer is matched to the request by position, so one of a different length is not used
    // at all.
    if (FAILED(m_client->GetXPTForOutputs(ports, &states, &status)) || status != sLxSuccess || states.size() != ports.size()) {
      allAnswered = false;
      Log(llmLxWarnings, "ERROR - XPT request not successful, status = " + std::to_string(status));
      continue;
    }
    // Locked for the storing alone, not during the request, so readers do not wait for the
    // controller.
    const std::lock_guard lock(m_stateLock);
    for (std::size_t i = 0; i < ports.size(); ++i) {
      if (states[i].eOutputStatus == sLxUnknownPortStatus) continue;  // the controller did not answer for it
      m_outputStates[{physLevelId, ports[i].lPort}] = {states[i].lInput, states[i].eOutputStatus};
    }
  }
  return allAnswered;
}

// Blocks until the controller has answered or the call has failed, so it does not belong on the
// network loop.
std::int32_t CLX4000CrosspointStates::Take(std::int32_t dstPort, std::int32_t srcPort, std::int32_t physLevelId) {
  const std::lock_guard take(m_takeLock);
  // The side is closed. No rebuild is asked for here.
  if (!m_client) {
    Log(llmLxErrors, "Could not perform take");
    return 1;
  }
  const std::vector<LxRtrTakeData2> takes{{physLevelId, srcPort, dstPort, static_cast<LxTakeMode>(0), LxTakeFlags{}}};
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_client->TakeByMode(kTakeUser, takes, &statuses, &overall);
  if (SUCCEEDED(hr) && overall == sLxSuccess) return 0;
  // The request holds a single take, so the first status is the one for it. The controller did
  // answer, which is why this path asks for no rebuild.
  if (SUCCEEDED(hr) && overall == sLxPartialSuccess && !statuses.empty()) {
    Log(llmLxErrors, "Error on take Src:" + std::to_string(srcPort) + " to Dst:" + std::to_string(dstPort) + " on Level:" +
                         std::to_string(physLevelId) + " Status:0x" + Hex(static_cast<std::uint32_t>(statuses[0])));
    return 1;
  }
  Log(llmLxErrors, "Could not perform take");
  AskForRebuild("take without an answer");
  return 1;
}

std::optional<PhysLevelDims> CLX4000CrosspointStates::LevelDimensions(std::int32_t physLevelId) const {
  if (physLevelId < 1) return std::nullopt;
  const std::lock_guard lock(m_stateLock);
  const auto found = m_physLevels.find(physLevelId);
  if (found == m_physLevels.end()) return std::nullopt;
  return found->second;
}

std::optional<std::int32_t> CLX4000CrosspointStates::CurrentSource(std::int32_t physLevelId, std::int32_t dstPort) const {
  const std::lock_guard lock(m_stateLock);
  const auto found = m_outputStates.find({physLevelId, dstPort});
  if (found == m_outputStates.end()) return std::nullopt;
  return found->second.srcPort;
}

// Looks up in two steps, port to device and device to name; a miss in either gives no name.
std::optional<std::string> CLX4000CrosspointStates::MnemonicForPort(bool destination, std::int32_t physLevelId,
                                                                    std::int32_t port) const {
  const std::lock_guard lock(m_stateLock);
  const PortLookup& ports = destination ? m_dstPortLookup : m_srcPortLookup;
  const auto device = ports.find({physLevelId, port});
  if (device == ports.end()) return std::nullopt;
  const auto name = m_mnemonics.find(device->second);
  if (name == m_mnemonics.end()) return std::nullopt;
  return name->second;
}

// Updates the table and alerts the derived class under one lock, so readers see either none or all
// of a batch. The lock is not recursive: CrosspointChangeAlert must not call CurrentSource,
// LevelDimensions or MnemonicForPort.
HRESULT CLX4000CrosspointStates::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* status) {
  {
    const std::lock_guard lock(m_stateLock);
    BeginCrosspointUpdate();
    for (const LxRtrNotifyData3& change : changes) {
      if (change.eCriteria != rncLxOutputXPT) continue;
      const LevelPortKey key{change.lPhysLvlID, change.lOutput};
      auto found = m_outputStates.find(key);
      if (found == m_outputStates.end()) {
        // A destination whose status was unknown when the side opened is known from here on.
        if (!IsDestinationOfALevel(key)) continue;
        found = m_outputStates.emplace(key, OutputState{change.lInput, sLxSuccess}).first;
      } else if (found->second.srcPort == change.lInput) {
        // A repeated report of the same source raises no alert.
        continue;
      }
      found->second.srcPort = change.lInput;
      found->second.status = sLxSuccess;
      CrosspointChangeAlert(change.lPhysLvlID, change.lOutput, change.lInput);
    }
  }
  // Called without the lock, so the derived class may read the state here.
  EndCrosspointUpdate();
  if (status != nullptr) *status = sLxSuccess;
  return S_OK;
}

// Both ends of the output range belong to the level; a level that was not reported has no
// destinations.
bool CLX4000CrosspointStates::IsDestinationOfALevel(const LevelPortKey& key) const {
  const auto level = m_physLevels.find(key.physLevelId);
  return level != m_physLevels.end() && key.port >= level->second.outputStart && key.port <= level->second.outputEnd;
}

HRESULT CLX4000CrosspointStates::RtrPortNotifyDisconnect(LxStatus* status) {
  if (status != nullptr) *status = sLxSuccess;
  AskForRebuild("crosspoint notifications ended");
  return S_OK;
}

void CLX4000CrosspointStates::ConnectionLost() { AskForRebuild("controller connection lost"); }

void CLX4000CrosspointStates::DatabaseChanged() {
  Log(llmLxTransactions, "Received DB change notification");
  AskForRebuild("database changed");
}

void CLX4000CrosspointStates::MnemonicsChanged() { DatabaseChanged(); }

// Does nothing before Open has succeeded or once Close has begun.
void CLX4000CrosspointStates::AskForRebuild(const char* why) {
  if (!m_opened) return;
  Log(llmLxSystemEvents, std::string("Signalling Start Thread: ") + why);
  SignalStartThread();
}

}  // namespace lx::sbus

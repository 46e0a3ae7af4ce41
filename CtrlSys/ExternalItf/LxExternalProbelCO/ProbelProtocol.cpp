/*
 * Runs the engine from start to stop. Initialize picks the protocol, tries to open the transport
 * and starts the receive thread, which sleeps until SetRouterInterface has filled the parameters,
 * level table and names and set m_started. The loop then takes one message at a time, drops it
 * unless this controller is active, and passes it to the P2 or P8 dispatcher, which decodes it and
 * calls a handler. Initialize must come before SetRouterInterface, which reads the m_p8Mode set
 * there. The loops' waits depend on m_running and m_started through m_stateLock and
 * m_stateChanged.
 */
#include "ProbelProtocol.h"

#include <chrono>

#include "PortDevices.h"
#include "ProbelServing.h"
#include "ProbelTraffic.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

using namespace lx::swp;

namespace {

constexpr std::uint32_t kReopenWaitMs = 1000;
constexpr std::uint32_t kP2WaitMs = 100;
constexpr std::uint32_t kP8FirstByteTimeoutMs = 1000;
constexpr std::size_t kMinP8Payload = 3;
constexpr std::size_t kMinMnemonicLength = 8;
constexpr const char* kTraceSource = "Probel";

// The mark is added only when the first byte is not already a DLE, so a payload 01 00 05 logs as
// "Recv: 10 02 01 00 05 ", while an acknowledgement, which starts with its own DLE, is shown as it
// came. The empty() test guards the read of bytes[0].
std::string RecvLine(std::span<const std::uint8_t> bytes, bool withFramingMark) {
  std::string line = "Recv: ";
  if (withFramingMark && (bytes.empty() || bytes[0] != kDle)) line += "10 02 ";
  return line + probel::HexBytes(bytes);
}

}  // namespace

CProbelProtocol::CProbelProtocol(CLogFileManager2* log, ActiveQuery isActive, ProbelServingEngines* serving,
                                 std::int32_t appId)
    : m_log(log),
      m_controllerState(std::make_unique<LxControllerStateReaderWriter>(
          "CProbelProtocol", LxControllerStateReaderWriter::FirstPoll::kAtOnce)),
      m_isActive(isActive ? std::move(isActive) : [this] { return m_controllerState->GetControllerActive(); }),
      m_transport(log),
      m_serving(serving) {
  // Both listeners only pass the event on to m_servingListener; whoever is told asks Serving() for
  // the new state.
  m_controllerState->SetRoleListener([this](bool) { m_servingListener(); });
  m_transport.SetLinePresenceListener([this] { m_servingListener(); });
  // Joining comes last, since from here on Serving() may be called and needs the transport and the
  // controller state in place.
  if (m_serving) m_serving->Add(*this, appId);
}

// The order matters: the engine leaves the serving list first, so that nobody asks Serving() of a
// half-destroyed object, and the role listener goes before the members it reaches. Taking
// m_notifyLock waits for a router notification that holds it. Stop then joins the thread while the
// members it uses still exist.
CProbelProtocol::~CProbelProtocol() {
  if (m_serving) m_serving->Remove(*this);
  m_controllerState->SetRoleListener(nullptr);
  {
    std::lock_guard lock(m_notifyLock);
    m_running = false;
  }
  Stop();
}

lx::ServingState CProbelProtocol::Serving() {
  // An absent line is told before anything else, so it hides whether the engine is started or the
  // controller active.
  if (m_transport.IsLineAbsent()) return lx::ServingState::kAbsent;
  return lx::ServedApplications::ServesIf(m_running && m_started && m_transport.IsOpen() && m_isActive());
}

void CProbelProtocol::SetServingListener(std::function<void()> listener) { m_servingListener.Set(std::move(listener)); }

void CProbelProtocol::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

bool CProbelProtocol::LogsAt(LxLocalLogMode level) const { return m_log && m_log->IsLevelEnabled(level); }

// Returns whether the receive thread was started, not whether the line or port opened: a transport
// that fails here is tried again by ReopenTransport from the receive loop.
bool CProbelProtocol::Initialize(const std::string& setupText) {
  m_setupText = setupText;
  m_p8Mode = probel::IsP8Setup(setupText);
  m_transport.SetP8Mode(m_p8Mode);  // before the first connection can be accepted
  m_transport.Initialize(setupText);
  Log(llmLxSystemEvents, m_p8Mode ? "ProbelExt-Initialize creating ReceiveP8Loop" : "ProbelExt-Initialize creating ReceiveLoop");
  try {
    // Set before the thread exists; a loop that saw false in WaitUntilStarted would end at once.
    // If the thread cannot be created the flag is taken back.
    m_running = true;
    m_receiveThread = std::thread([this] { m_p8Mode ? ReceiveP8Loop() : ReceiveLoop(); });
  } catch (const std::system_error&) {
    m_running = false;
  }
  return m_running;
}

// Can be called more than once, as the destructor calls it again: a thread already joined is no
// longer joinable. A call from the receive thread itself skips the join, which would otherwise
// wait for itself.
bool CProbelProtocol::Stop() {
  {
    // The flag changes under the lock of the waits, so a loop that has just tested its condition
    // and is about to sleep cannot miss the notification.
    std::lock_guard lock(m_stateLock);
    m_running = false;
  }
  m_stateChanged.notify_all();
  m_servingListener();
  m_transport.StopWaits();
  // Every wait of the loops is bounded (at most the transport's one-second read), so the thread
  // ends on its own.
  if (m_receiveThread.joinable() && m_receiveThread.get_id() != std::this_thread::get_id()) m_receiveThread.join();
  return true;
}

// Fills the tables while the receive thread still waits in WaitUntilStarted, and sets m_started
// only when all levels are resolved. On a null pointer, an unresolved level, a refused
// registration or an exception, `fail` clears the interface pointer, on which the dispatchers drop
// what they receive.
void CProbelProtocol::SetRouterInterface(CLxRouterInterface* routerInterface) {
  const auto fail = [this] {
    m_routerInterface = nullptr;
    m_started = false;
    m_servingListener();
  };
  if (routerInterface == nullptr) {
    Log(llmLxWarnings, "ProbelExt-SetRouterInterface pointer (pRouterItf) to router object is not valid");
    fail();
    return;
  }
  try {
    // Stored before the tables are built, because LoadAllPhysLevels, BuildPhysLevelDetails and
    // ResolveLevels reach the router through the member.
    m_routerInterface = routerInterface;
    const probel::LogSink log = [this](LxLocalLogMode level, const std::string& text) { Log(level, text); };
    if (routerInterface->GetAppParams(&m_parameterText)) {
      m_parameters = probel::ParseParameters(m_parameterText, m_p8Mode, log);
      Log(llmLxWarnings, std::string("Probel-") + (m_p8Mode ? "08 " : "02 ") + "has an OFFSET defined as " +
                             std::to_string(m_parameters.offset));
    }
    routerInterface->GetControlPointSetupParams(&m_setupText);
    if (m_p8Mode) {
      // In SW-P-08 the table holds the system's levels and the configured ones only restrict what
      // may be acted on. In SW-P-02 the configured levels are the table itself and m_allowedLevels
      // stays empty.
      m_allowedLevels.insert(m_parameters.levels.begin(), m_parameters.levels.end());
      LoadAllPhysLevels();
      m_plan = probel::ParsePlan(m_parameterText);
      m_asyncConnectedMatrix = probel::ParseAsyncMatrixNumber(m_parameterText);
      if (m_asyncConnectedMatrix != 1) {
        Log(llmLxWarnings, "ProBel App Ext Itf Async Connected Matrix Number is " + std::to_string(m_asyncConnectedMatrix));
      }
    } else {
      for (std::int32_t level : m_parameters.levels) m_levels.Add(level);
    }
    routerInterface->SetUserID(m_parameters.userId);
    // Device and name tables are not needed to start: if reading them throws, the failure is
    // logged and the start goes on with what was filled so far.
    try {
      BuildPhysLevelDetails();
    } catch (...) {
      Log(llmLxWarnings, lx::CaughtExceptionLine("ProbelExt-SetRouterInterface's BuildPhysLevelDetails()"));
    }
    if (!ResolveLevels()) {
      fail();
      return;
    }
    {
      // Setting the flag under the lock also publishes the tables written above to the receive
      // thread, which reads them after its wait on the same lock.
      std::lock_guard lock(m_stateLock);
      m_started = true;
    }
    m_stateChanged.notify_all();
    m_servingListener();
  } catch (...) {
    Log(llmLxWarnings, lx::CaughtExceptionLine("ProbelExt-SetRouterInterface"));
    fail();
  }
}

// An empty m_allowedLevels allows each level of the table. With levels 1, 2 and 3 in the table and
// 2 allowed, only 2 passes; a level allowed but not in the table is refused.
bool CProbelProtocol::MayActOn(std::int32_t physLevelId) const {
  return m_levels.Find(physLevelId) != nullptr && (m_allowedLevels.empty() || m_allowedLevels.count(physLevelId) != 0);
}

// Fills in the port ranges and registers for output changes where tallies are wanted. True only if
// the router knew each level of the table; with four entries and three found the start fails. An
// empty table counts as resolved.
bool CProbelProtocol::ResolveLevels() {
  std::size_t found = 0;
  for (probel::ProbelLevelEntry& entry : m_levels.Entries()) {
    LxPhysLevelDimensions dimensions;
    if (!m_routerInterface->LookupPhysLevelDimensions(entry.physLevelId, &dimensions)) continue;
    entry.inputStart = dimensions.inputStart;
    entry.inputEnd = dimensions.inputEnd;
    entry.outputStart = dimensions.outputStart;
    entry.outputEnd = dimensions.outputEnd;
    // Ports above kMaxPort are cut off before the registration loop below, which therefore also
    // stays within that range. Only the end is changed, so a range that starts above the limit
    // becomes empty and is skipped by the test of start against end.
    const auto truncate = [&](std::uint32_t& end, const char* which) {
      if (end <= probel::kMaxPort) return;
      end = probel::kMaxPort;
      Log(llmLxWarnings, "ProbelExt-SetRouterInterface: Physical level ID " + std::to_string(entry.physLevelId) + "'s " +
                             which + " port range is too large and will be truncated to " +
                             std::to_string(probel::kMaxPort) + ".");
    };
    truncate(entry.inputEnd, "input");
    truncate(entry.outputEnd, "output");
    ++found;
    // An empty plan means no restriction, so each level counts as planned. In SW-P-02 the plan is
    // not read and is thus empty here.
    const bool planned = m_plan.empty() || m_plan.count(entry.physLevelId) != 0;
    if (m_parameters.talliesOn && planned && MayActOn(entry.physLevelId) && entry.outputStart <= entry.outputEnd) {
      std::vector<LxRtrNotifyRequest2> requests;
      // Both ends belong to the range: outputs 1 to 16 give sixteen requests, sent to the router
      // in one call.
      for (std::uint32_t port = entry.outputStart; port <= entry.outputEnd; ++port) {
        requests.push_back(LxRtrNotifyRequest2{entry.physLevelId, static_cast<std::int32_t>(port), rncLxOutputXPT});
      }
      const LxStatus status = m_routerInterface->RegisterPortNotify(requests);
      if (status != sLxSuccess) {
        // Without the registration the controller's tallies would go stale unnoticed.
        Log(llmLxErrors, "ProbelExt-SetRouterInterface: the changes of physical level ID " +
                             std::to_string(entry.physLevelId) + " cannot be registered (status " +
                             std::to_string(static_cast<int>(status)) + ").");
        return false;
      }
    }
  }
  if (found == m_levels.Entries().size()) return true;
  Log(llmLxWarnings, "ProbelExt-SetRouterInterface found only " + std::to_string(found) +
                         " of the total:" + std::to_string(m_levels.Entries().size()));
  return false;
}

void CProbelProtocol::LoadAllPhysLevels() {
  // SW-P-08 addresses every physical level of the system by its ID (minus the offset).
  for (std::int32_t id : m_routerInterface->GetPhysLevelIDs()) {
    // ID 0 is left out of the table, so MayActOn refuses it.
    if (id != 0) m_levels.Add(id);
  }
}

// Maps each port of a level to the devices on it, and in SW-P-08 also device IDs to their
// mnemonics. In SW-P-02, or when the device query fails, `mnemonics` stays empty and so no names
// are stored, but the port tables are still built.
void CProbelProtocol::BuildPhysLevelDetails() {
  ILxLocalDB6Itf* localDb = m_routerInterface->GetLocalDB();
  std::map<std::int32_t, std::string> mnemonics;
  if (m_p8Mode) {
    LxIdNameList names;
    if (CLxDbUtils::ReadIdNameList(localDb, "SELECT Device_ID, Device_Mnemonic FROM Device", &names, m_log) == sLxSuccess) {
      for (auto& [id, name] : names) {
        // Short names are filled with blanks at the end, so "CAM1" becomes four letters and four
        // blanks. Names of eight characters or more keep their full length.
        if (name.size() < kMinMnemonicLength) name.resize(kMinMnemonicLength, ' ');
        mnemonics.emplace(id, std::move(name));
      }
    }
  }
  for (probel::ProbelLevelEntry& entry : m_levels.Entries()) {
    std::vector<lx::extitf::PortDevice> ports;
    lx::extitf::ReadPortDevices(localDb, {entry.physLevelId, std::nullopt}, &ports, m_log);
    for (const lx::extitf::PortDevice& port : ports) {
      const LxDevIDAndVLID device{port.deviceId, port.virtualLevel};
      const auto number = static_cast<std::uint32_t>(port.port);
      const auto mnemonic = mnemonics.find(device.lDevID);
      // The two tests are independent: a port that is both source and destination goes into both
      // tables. A device met again on another port or level keeps the name stored first.
      if (port.IsSource()) {
        entry.inputDevices[number].push_back(device);
        if (mnemonic != mnemonics.end()) m_sourceNames.emplace(device.lDevID, mnemonic->second);
      }
      if (port.IsDestination()) {
        entry.outputDevices[number].push_back(device);
        if (mnemonic != mnemonics.end()) m_destinationNames.emplace(device.lDevID, mnemonic->second);
      }
    }
  }
}

// Returns false if the engine was stopped, even when it had been started too, so the loops end
// without touching the router.
bool CProbelProtocol::WaitUntilStarted() {
  std::unique_lock lock(m_stateLock);
  m_stateChanged.wait(lock, [this] { return m_started.load() || !m_running.load(); });
  return m_running;
}

// True only if the transport was open on entry. After an attempt it returns false even on success,
// and the loop's next pass finds it open. The wait before each attempt keeps a failing port from
// being tried more than about once a second, and Stop cuts it short.
bool CProbelProtocol::ReopenTransport() {
  if (m_transport.IsOpen()) return true;
  {
    std::unique_lock lock(m_stateLock);
    if (m_stateChanged.wait_for(lock, std::chrono::milliseconds(kReopenWaitMs), [this] { return !m_running.load(); })) {
      return false;
    }
  }
  m_transport.Initialize(m_setupText);
  m_servingListener();
  return false;
}

// Logs only the changes. As m_communicating starts as true, a controller that is active from the
// beginning logs nothing, while one that starts inactive logs the warning once, at its first
// message.
void CProbelProtocol::NoteActive(bool active, bool p485) {
  if (active && !m_communicating) {
    Log(llmLxSystemEvents, "Controller now Active - resuming communication");
    m_communicating = true;
  } else if (!active && m_communicating) {
    Log(llmLxWarnings, p485 ? "!485 - Controller not Active - communication ceased!"
                            : "This Controller is not active. Communication ceased!");
    m_communicating = false;
  }
}

void CProbelProtocol::ReceiveLoop() {
  if (!WaitUntilStarted()) return;
  // Read after the wait, because SetRouterInterface may have replaced the setup text.
  const bool p485 = probel::Has485Control(m_setupText);
  if (p485) Log(llmLxWarnings, "This Application has !485 Control");
  while (m_running) {
    if (!ReopenTransport()) continue;
    ProbelMessage message;
    if (!m_transport.ReceiveP2(message, kP2WaitMs)) continue;
    probel::TrafficLine(kTraceSource, "Read a message.");
    const bool active = m_isActive();
    NoteActive(active, p485);
    // A message received while inactive is used up, not kept: after a change of roles the
    // controller is not answered for old requests.
    if (!active) continue;
    if (LogsAt(llmLxDebug)) Log(llmLxDebug, RecvLine(message.P2(), false));
    DispatchP2Message(message);
  }
}

void CProbelProtocol::ReceiveP8Loop() {
  if (!WaitUntilStarted()) return;
  const bool p485 = probel::Has485Control(m_parameterText) || probel::Has485Control(m_setupText);
  if (p485) Log(llmLxWarnings, "This Application has !485 Control");
  while (m_running) {
    if (!ReopenTransport()) continue;
    // This test must come before ReceiveP8, which acknowledges a frame by itself before the loop
    // checks the role. Without !485 an inactive controller therefore still sends ACK or NAK, but
    // carries nothing out.
    if (p485 && !m_isActive()) {
      // A standby controller with !485 leaves the line to the active one.
      m_transport.DrainInput();
      continue;
    }
    ProbelMessage message;
    if (!m_transport.ReceiveP8(message, kP8FirstByteTimeoutMs)) continue;
    const bool active = m_isActive();
    NoteActive(active, p485);
    if (!active) continue;
    if (LogsAt(llmLxDebug)) Log(llmLxDebug, RecvLine(message.bytes, true));
    DispatchP8Message(message.bytes);
  }
}

void CProbelProtocol::DispatchP2Message(const ProbelMessage& message) {
  // A null router interface means that the start failed or was taken back; the message is dropped
  // without an answer.
  if (!CheckP2Message(message.P2()) || m_routerInterface == nullptr) return;
  const std::optional<CrosspointRequest> request = DecodeP2Request(message.P2());
  if (!request) {
    Log(llmLxWarnings, "Recv. unknown message: " + probel::HexBytes(message.P2()));
    return;
  }
  if (request->command == kP2Interrogate) {
    SendTally(request->destination);
  } else {
    ExecuteTake(request->destination, request->second);
  }
}

// Chooses the handler by the first byte, the command. Answers of the other side, such as tallies
// and connected messages, are only logged.
void CProbelProtocol::DispatchP8Message(const Bytes& payload) {
  // The length test also covers the reads of payload[1] and payload[2] below, which have no check
  // of their own.
  if (payload.size() < kMinP8Payload || m_routerInterface == nullptr) return;
  const auto logged = [this](const std::string& text) {
    if (LogsAt(llmLxAllEvents)) Log(llmLxAllEvents, text);
  };
  // A known command whose contents do not decode is dropped silently; only unknown commands reach
  // the warning at the end.
  const auto ifDecoded = [](const auto& decoded, const auto& handle) {
    if (decoded) handle(*decoded);
  };
  switch (payload[0]) {
    case kP8Interrogate:
    // An extended command is the normal code with kP8Extended set. Both forms go to the same
    // decoder and handler.
    case kP8Interrogate | kP8Extended:
      ifDecoded(DecodeP8Crosspoint(payload), [this](const CrosspointRequest& r) { SendP8Tally(r); });
      return;
    case kP8Connect:
    case kP8Connect | kP8Extended:
      ifDecoded(DecodeP8Crosspoint(payload), [this](const CrosspointRequest& r) { ExecuteP8Take(r); });
      return;
    case kP8Tally: case kP8Tally | kP8Extended: logged("Recv. Tally message"); return;
    case kP8Connected: case kP8Connected | kP8Extended: logged("Recv. Connected message"); return;
    case kP8DCStatusRequest: HandleDCStatusRequest(); return;
    case kP8DCStatusResponse:
      logged("Recv. DCStatus Response message: Active: " + std::to_string(payload[1]) + " Idle: " + std::to_string(payload[2]));
      return;
    case kP8ProtectInterrogate:
    case kP8ProtectInterrogate | kP8Extended:
      ifDecoded(DecodeP8Protect(payload), [this](const CrosspointRequest& r) { HandleProtectInterrogate(r); });
      return;
    case kP8ProtectConnect: case kP8ProtectConnect | kP8Extended:
    case kP8ProtectDisconnect: case kP8ProtectDisconnect | kP8Extended:
      ifDecoded(DecodeP8Protect(payload), [this](const CrosspointRequest& r) { HandleProtect(r); });
      return;
    case kP8ProtectTally: logged("Recv. Protect Tally message. "); return;
    case kP8ProtectConnected: logged("Recv. Protect Connected message. "); return;
    case kP8ProtectDisconnected: logged("Recv. Protect Disconnected message. "); return;
    case kP8ProtectTally | kP8Extended: logged("Recv. Extended Protect Tally message. "); return;
    case kP8ProtectConnected | kP8Extended: logged("Recv. Extended Protect Connected message. "); return;
    case kP8ProtectDisconnected | kP8Extended: logged("Recv. Extended Protect Disconnected message. "); return;
    case kP8TallyDumpRequest:
    case kP8TallyDumpRequest | kP8Extended:
      ifDecoded(DecodeP8TallyDump(payload), [this](const TallyDumpRequest& r) { HandleCrossPointTallyDump(r); });
      return;
    case kP8AllSourceNames: case kP8SingleSourceName: case kP8AllDestinationNames: case kP8SingleDestinationName:
    case kP8XAllSourceNames: case kP8XSingleSourceName: case kP8XAllDestinationNames: case kP8XSingleDestinationName:
      ifDecoded(DecodeP8NameRequest(payload), [this](const NameRequest& r) { HandleNames(r); });
      return;
    case kDle:
      // Acknowledgements need no action. A DLE followed by something else falls through to the
      // unknown-message warning.
      if (payload[1] == kAck || payload[1] == kNak) return;
      break;
    default:
      break;
  }
  Log(llmLxWarnings, "Recv. unknown message: " + probel::HexBytes(payload));
}

bool CProbelProtocol::SendP8(const Bytes& frame, const char* handler) {
  if (!m_running) {
    Log(llmLxWarnings, std::string("Transport not running in ") + handler);
    return false;
  }
  return m_transport.SendP8(frame);
}

// The key names the destination whose state the frame tells; the transport files an unsent frame
// under it. Use SendP8 for answers that belong to one request.
bool CProbelProtocol::SendP8State(const CProbelTransport::DestinationKey& key, const Bytes& frame, const char* handler) {
  if (!m_running) {
    Log(llmLxWarnings, std::string("Transport not running in ") + handler);
    return false;
  }
  return m_transport.SendState(key, frame);
}

// Protect requests (which become locks and releases of destinations), name requests answered
// from the device mnemonics, and the dual-controller status request.
#include "Platform/Registry/CtrlSysConfig.h"
#include "ProbelProtocol.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LogFileManager2.h"

using namespace lx::swp;

namespace {

// The first device number that no longer fits: 1023 goes out in the plain form, 1024 in the
// extended one.
constexpr std::uint32_t kMaxPlainDevice = 1024;
// Lock records carry their port in 16 signed bits.
constexpr std::uint32_t kMaxLockPort = 32767;

// Clears the extended bit so that both forms of a command compare equal to the plain constant.
std::uint8_t PlainOf(std::uint8_t command) { return command & ~kP8Extended; }

}  // namespace

// Serves connect and disconnect, in plain or extended form. The lock or release is tried first,
// its status is logged, and the reply then reports the resulting state, so a refused request is
// answered as well. A level that MayActOn turns down gets no reply.
void CProbelProtocol::HandleProtect(const CrosspointRequest& request) {
  const std::uint32_t offset = m_parameters.offset;
  const std::int32_t level = static_cast<std::int32_t>(request.level + offset);
  if (!MayActOn(level)) return;
  const bool connect = PlainOf(request.command) == kP8ProtectConnect;
  const std::uint32_t port = request.destination + offset;
  LxRtrLPRSetData entry{};
  entry.lPhysLevelID = level;
  // May wrap for ports above 32767; the entry is used only after the range check below.
  entry.sPort = static_cast<std::int16_t>(port);
  entry.eOperation = connect ? lprLxLock : lprLxRelease;
  entry.eDirection = ddLxDestination;
  // The protocol carries the device that asks as the protecting user: the lock is made in its
  // name, and the log says who asked.
  const auto device = static_cast<std::int32_t>(request.second);
  LxStatus status = sLxInvalidDst;  // a port a lock record cannot carry is refused, not wrapped
  if (port <= kMaxLockPort) {
    m_routerInterface->SetUserID(device);
    status = m_routerInterface->SetLPR({entry});
    // The configured user must be put back whatever the status, or later calls on this interface
    // would still run under the requesting device's ID.
    m_routerInterface->SetUserID(m_parameters.userId);
  }
  if (m_log) {
    m_log->LogStatus(llmLxSystemEvents, status,
                     std::string(connect ? "Protect" : "Release") + " of destination port " +
                         std::to_string(port) + " on level " + std::to_string(level),
                     "as user " + std::to_string(device) + ".");
  }
  // The flag tells whether the destination counts as protected afterwards: 1 for a lock that
  // succeeded or a release that failed, 0 for a lock that failed or a release that succeeded.
  const std::uint8_t state = (status == sLxSuccess) == connect ? 1 : 0;
  const std::uint8_t reply = connect ? kP8ProtectConnected : kP8ProtectDisconnected;
  if (request.extended) {
    SendP8(BuildP8XProtectResponse(reply | kP8Extended, request.matrix, request.level, request.destination, request.second,
                                   state),
           connect ? "HandleXProtectConnectMessage" : "HandleXProtectDisconnectMessage");
  } else {
    SendP8(BuildP8ProtectResponse(reply, request.matrixLevel, request.destination, request.second, state),
           connect ? "HandleProtectConnectMessage" : "HandleProtectDisconnectMessage");
  }
}

// Reports who holds a destination without changing it. If the port is out of range or the query
// fails, the reply still goes out with state 0 and device 0; only a level that isn't configured is
// left unanswered.
void CProbelProtocol::HandleProtectInterrogate(const CrosspointRequest& request) {
  const std::uint32_t offset = m_parameters.offset;
  const std::int32_t level = static_cast<std::int32_t>(request.level + offset);
  if (m_levels.Find(level) == nullptr) return;
  const std::uint32_t port = request.destination + offset;
  LxRtrLPRRequest query{};
  query.lPhysLevelID = level;
  query.sPort = static_cast<std::int16_t>(port);
  query.eDirection = ddLxDestination;
  std::vector<LxLPRInfo> answers;
  std::uint8_t state = 0;
  std::uint32_t device = 0;
  // A port a lock record cannot carry is never protected.
  if (port <= kMaxLockPort && m_routerInterface->GetLPRStatus({query}, &answers) == sLxSuccess && answers.size() == 1) {
    // The protocol has a single protected flag, so locked and protected both become 1.
    state = answers[0].oLPR.eState == lprLxLock || answers[0].oLPR.eState == lprLxProtect ? 1 : 0;
    device = static_cast<std::uint32_t>(answers[0].oLPR.lUserID);
  }
  if (request.extended) {
    SendP8(BuildP8XProtectResponse(kP8ProtectTally | kP8Extended, request.matrix, request.level, request.destination,
                                   device, state),
           "HandleXProtectInterrogateMessage");
  } else if (device < kMaxPlainDevice) {
    SendP8(BuildP8ProtectResponse(kP8ProtectTally, request.matrixLevel, request.destination, device, state),
           "HandleProtectInterrogateMessage");
  } else {
    // A device beyond the plain form's reach is told in the extended form.
    SendP8(BuildP8XProtectResponse(kP8ProtectTally | kP8Extended, request.matrix, request.level, request.destination,
                                   device, state),
           "HandleProtectInterrogateMessage");
  }
}

// The level in the request counts only for source names. Destination names come from the "DNL="
// level or, when that is 0, from the first configured level; 0 means there is none.
std::int32_t CProbelProtocol::NameLevel(const NameRequest& request) const {
  if (request.source) return static_cast<std::int32_t>(request.level + m_parameters.offset);
  if (m_parameters.destinationNameLevel != 0) return m_parameters.destinationNameLevel;
  return m_levels.Entries().empty() ? 0 : m_levels.Entries().front().physLevelId;
}

// A single request sends one name, a full one walks the port range of the level and sends a
// message for each port that has a name.
void CProbelProtocol::HandleNames(const NameRequest& request) {
  const std::int32_t level = NameLevel(request);
  const probel::ProbelLevelEntry* entry = m_levels.Find(level);
  if (request.single) {
    if (entry == nullptr) {
      Log(llmLxWarnings, "Could not find level " + std::to_string(level) + " in current configuration!");
      return;
    }
    SendSingleName(request, level, request.number);
    return;
  }
  // A "DNL=" level that isn't configured falls back to the first level, for destinations and full
  // requests only; a single request has already returned with a warning.
  if (entry == nullptr && !request.source && !m_levels.Entries().empty()) entry = &m_levels.Entries().front();
  if (entry == nullptr) return;
  const std::uint32_t start = request.source ? entry->inputStart : entry->outputStart;
  const std::uint32_t end = request.source ? entry->inputEnd : entry->outputEnd;
  // The second test ends the loop if port wraps to 0 after the largest value, where port <= end
  // alone would never fail.
  for (std::uint32_t port = start; port <= end && port >= start; ++port) {
    // Takes the offset off because SendSingleName adds it again to find the port.
    SendSingleName(request, entry->physLevelId, port - m_parameters.offset);
  }
}

// Goes from port to device, from device ID to mnemonic, and from there to the frame. A missing
// link ends the call without a reply, so a full request leaves gaps for unwired or unnamed ports
// and carries on with the next.
void CProbelProtocol::SendSingleName(const NameRequest& request, std::int32_t level, std::uint32_t number) {
  const std::uint32_t port = number + m_parameters.offset;
  const char* direction = request.source ? "source" : "destination";
  const auto device = m_levels.DeviceForPort(level, port, request.source);
  if (!device) {
    if (LogsAt(llmLxDebug)) {
      Log(llmLxDebug, "Could not get Device & Level for PhysPort: " + std::to_string(port) +
                          " PhysLevelID: " + std::to_string(level) + " deviceID: 0");
    }
    return;
  }
  const auto& names = request.source ? m_sourceNames : m_destinationNames;
  const auto mnemonic = names.find(device->lDevID);
  if (mnemonic == names.end()) {
    Log(llmLxWarnings, std::string("Could not find mnemonic for ") + direction + " " + std::to_string(device->lDevID) +
                           " on level " + std::to_string(level));
    return;
  }
  if (LogsAt(llmLxDebug)) {
    Log(llmLxDebug, std::string(request.extended ? "HandleXSingleNameMsg-" : "HandleSingleNameMsg-") +
                        (request.source ? "Src: " : "Dst: ") + "Port: " + std::to_string(port) +
                        " PhysLevel ID: " + std::to_string(level) + " Mnemonic: " + mnemonic->second);
  }
  std::uint8_t command = request.source ? kP8SourceNamesResponse : kP8DestinationNamesResponse;
  if (request.extended) command = request.source ? kP8XSourceNamesResponse : kP8XDestinationNamesResponse;
  // The frame carries the number without the offset, as the requester counts, and a list of just
  // one name.
  const std::optional<Bytes> frame = BuildP8NamesResponse(command, request.matrixLevel, request.matrix, request.level,
                                                          request.nameLengthCode, number, {mnemonic->second});
  if (!frame) {
    Log(llmLxWarnings, "Name length code " + std::to_string(request.nameLengthCode) +
                           " asks for names longer than a message carries; not answered.");
    return;
  }
  SendP8(*frame, request.extended ? "HandleXSingleNameMessage" : "HandleSingleNameMessage");
}

void CProbelProtocol::HandleDCStatusRequest() {
  const std::uint32_t partner = ReadPartnerControllerNumber();
  // Active: this controller is the one serving, whatever its number.
  const std::uint8_t active = m_isActive() ? 1 : 0;
  // Stays 1 when there is no partner, that is, when its number is 0. With a partner it becomes 0
  // only if that controller is healthy.
  std::uint8_t idle = 1;
  if (partner != 0) {
    bool partnerActive = false;
    bool partnerHealthy = false;
    // Both flags start as false, so a query that leaves them unset counts the partner as not
    // healthy. Only the health result goes into the reply.
    m_controllerState->QueryControllerState(ReadControllerIP(partner), partnerActive, partnerHealthy);
    idle = partnerHealthy ? 0 : 1;
  }
  SendP8(BuildP8DCStatusResponse(active, idle), "SendDCStatusResponseMessage");
}

// The controller's configuration and state as clients read it: GetSoftwareVersion,
// GetPhysLevelDims, GetPhysLevelDimsEx, GetDeviceLevels, GetPreset and GetSystemStatus.
#include <set>

#include "EECPRequestHandlers.h"
#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

constexpr std::array<Word32, 12> kSoftwareVersion = {0, 1, 1, 0, 1, 8, 3, 7, 30, 0, 0, 0};
// A reply of exactly this size still passes; one byte more is refused.
constexpr std::size_t kMaxReplyBytes = 131072;
constexpr Word32 kPresetThroughTielines = 22;
constexpr Word32 kSystemStatusMarker = 4096;

Word32 U(std::int32_t v) { return static_cast<Word32>(v); }

// The set drops duplicates and puts the levels in ascending order: 3, 1, 3 comes back as 1, 3. A
// missing database or a failed query gives an empty list, which the client can't tell from a
// device without levels.
std::vector<Word32> DeviceLevelsOfType(ILxLocalDB6Itf* db, std::int32_t device, std::int32_t type) {
  std::set<Word32> levels;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> info;
  if (db != nullptr && SUCCEEDED(db->GetDeviceLevels(device, type, &count, &info))) {
    for (const tagLEVELINFO& level : info) levels.insert(U(level.fLevelID));
  }
  return {levels.begin(), levels.end()};
}

}  // namespace

void ParseGetSoftwareVersion(CEECPProtocol& connection, const LxepMessage&) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetSoftwareVersion");
  GetSoftwareVersionReply reply;
  reply.words = kSoftwareVersion;
  connection.Answer(ReplyCode(kGetSoftwareVersion), reply);
}

void ParseGetPhysLevelDims(CEECPProtocol& connection, const LxepMessage&) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetPhysLevelDimsMsg");
  GetPhysLevelDimsReply reply;
  for (const EECPPhysLevel& l : connection.Tables()->PhysLevels()) {
    reply.items.push_back({U(l.levelId), U(l.signalType), U(l.firstInput), U(l.lastInput), U(l.firstOutput), U(l.lastOutput)});
  }
  connection.Answer(ReplyCode(kGetPhysLevelDims), reply);
}

void ParseGetPhysLevelDimsEx(CEECPProtocol& connection, const LxepMessage&) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetPhysLevelDimsMsg");
  GetPhysLevelDimsExReply reply;
  for (const EECPPhysLevel& l : connection.Tables()->PhysLevels()) {
    // Keeps what follows the last backslash, or the whole name when there is none: "A\B\Video"
    // gives "Video".
    std::string name = l.name.substr(l.name.find_last_of('\\') == std::string::npos ? 0 : l.name.find_last_of('\\') + 1);
    reply.items.push_back({U(l.routerId), U(l.levelId), U(l.levelNumber), std::move(name), U(l.signalType),
                           U(l.firstInput), U(l.lastInput), U(l.firstOutput), U(l.lastOutput)});
  }
  connection.Answer(ReplyCode(kGetPhysLevelDimsEx), reply);
}

void ParseGetDeviceLevels(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetDeviceLevels");
  const auto request = CEECPProtocol::Decode<GetDeviceLevelsRequest>(message);
  ILxLocalDB6Itf* db = connection.Services().localDb.Get();
  GetDeviceLevelsReply reply;
  // A running tally of the reply's size, which must follow the layout of the reply if that
  // changes.
  std::size_t bytes = lx::lxep::kReplyHeaderBytes + 4;
  for (Word32 device : request.items) {
    DeviceLevels entry{device, DeviceLevelsOfType(db, static_cast<std::int32_t>(device), 1),
                       DeviceLevelsOfType(db, static_cast<std::int32_t>(device), 2)};
    // Three words for the entry itself and one for each level: a device with 2 source and 3
    // destination levels adds 4 * (3 + 5) = 32 bytes.
    bytes += 4 * (3 + entry.srcLevels.size() + entry.dstLevels.size());
    // Checked before the entry is kept. One device too many fails the whole request; no shortened
    // list is sent.
    if (bytes > kMaxReplyBytes) return connection.AnswerError(kStatusUnreadable);
    reply.items.push_back(std::move(entry));
  }
  connection.Answer(ReplyCode(kGetDeviceLevels), reply);
}

// The result of BuildTakeMap is not looked at: an empty map is what decides, so a missing device
// logic and a preset without pairs both answer a bad request.
void ParseGetPreset(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetPreset");
  const auto request = CEECPProtocol::Decode<GetPresetRequest>(message);
  std::vector<LxLevelMapEntry> pairs;
  if (CLxDeviceLogicProcessor* logic = connection.DeviceLogic()) {
    logic->BuildTakeMap(static_cast<std::int32_t>(request.words[0]), static_cast<std::int32_t>(request.words[1]), pairs);
  }
  if (pairs.empty()) return connection.AnswerError(kStatusBadRequest);
  GetPresetReply reply;
  for (const LxLevelMapEntry& pair : pairs) {
    // Any nonzero mapper flag becomes the one code 22, so the flag's own value doesn't reach the
    // client.
    reply.items.push_back({U(pair.srcVLID), U(pair.dstVLID), pair.mapperFlag != 0 ? kPresetThroughTielines : 0});
  }
  connection.Answer(ReplyCode(kGetPreset), reply);
}

void ParseGetSystemStatus(CEECPProtocol& connection, const LxepMessage&) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetSystemStatus");
  const EECPServices& services = connection.Services();
  // The two missing hooks default in opposite ways: without isHealthy the controller reports
  // unhealthy, without isActive it reports active.
  const bool healthy = services.isHealthy && services.isHealthy();
  // With the hook that StartClientProtocolServer installs, this call may wait up to 3000 ms for
  // the first role answer.
  const bool active = !services.isActive || services.isActive();
  ReadSystemStatusReply reply;
  // The third word is inverted, 1 meaning not active: a healthy standby answers 4096, 1, 1, 0 and
  // a healthy active controller 4096, 1, 0, 0.
  reply.words = {kSystemStatusMarker, healthy ? 1u : 0u, active ? 0u : 1u, 0};
  connection.Answer(ReplyCode(kReadSystemStatus), reply);
}

}  // namespace lx::eecp::server

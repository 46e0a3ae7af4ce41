// Registrations for changes: DevRegister, RtrRegister, RtrRegisterEx and RegisterForDBChanges.
// The device and router-port registrations go through the port's one registration
// (NotifyFanOut.h) to the connection's distributor object, which passes them to the router
// server; the router server calls the port's sink, which hands the connection its changes.
#include "EECPInterface.h"
#include "EECPRequestHandlers.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"
#include "WireCodes.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

// Wire words are unsigned while the router interfaces take signed numbers; the bits are kept, so
// 0xFFFFFFFF becomes -1.
std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }

// What one item code stands for. The logText must take exactly a string and an integer, in that
// order, because ParseDevRegister passes it the remote address and the device.
struct DevItemType {
  bool drop;
  std::vector<LxDevNotifyCriteria> criteria;
  const char* logText;
};
// The position in the table is the item code on the wire, so rows may not be reordered or
// inserted. Code 0 watches dncLxXPT, code 3 drops all three criteria at once, and codes from 7 on
// are invalid.
const DevItemType kDevItemTypes[] = {
    {false, {dncLxXPT}, "TCP/IP interface registering for XPT changes from %s: device=%d."},
    {false, {dncLxDstLPR}, "TCP/IP interface registering for dst Lock/Protect changes from %s: device=%d."},
    {false, {dncLxSrcLPR}, "TCP/IP interface registering for src Lock/Protect changes from %s: device=%d."},
    {true, {dncLxXPT, dncLxDstLPR, dncLxSrcLPR}, "TCP/IP interface dropping registrations from %s: device=%d."},
    {true, {dncLxXPT}, "TCP/IP interface dropping XPT registrations from %s: device=%d."},
    {true, {dncLxDstLPR}, "TCP/IP interface dropping dst LPR registrations from %s: device=%d."},
    {true, {dncLxSrcLPR}, "TCP/IP interface dropping src LPR registrations from %s: device=%d."},
};

// The router-port counterpart of DevItemType; its logText takes the address, the level and the
// port.
struct RtrItemType {
  bool drop;
  bool inputs;  // the criteria are on inputs (else outputs)
  std::vector<LxRtrNotifyCriteria> criteria;
  const char* logText;
};
// Indexed by the item code as well, here 0 to 5. Code 5 carries two criteria, so one such item
// becomes two requests.
const RtrItemType kRtrItemTypes[] = {
    {false, false, {rncLxOutputXPT}, "TCP/IP interface registering for XPT changes from %s: level=%d port=%d."},
    {false, false, {rncLxOutputLPR}, "TCP/IP interface registering for dst Lock/Protect changes from %s: level=%d port=%d."},
    {false, true, {rncLxInputLPR}, "TCP/IP interface registering for src Lock/Protect changes from %s: level=%d port=%d."},
    {false, true, {rncLxInputXPT}, "TCP/IP interface registering for src XPT changes from %s: level=%d port=%d."},
    {true, true, {rncLxInputLPR}, "TCP/IP interface dropping input registrations from %s: level=%d port=%d."},
    {true, false, {rncLxOutputXPT, rncLxOutputLPR}, "TCP/IP interface dropping output registrations from %s: level=%d port=%d."},
};

// Every port of the level on the item's side, each with the item's criteria.
std::vector<LxRtrNotifyRequest2> WholeLevel(const EECPPhysLevel& level, const RtrItemType& type) {
  std::vector<LxRtrNotifyRequest2> requests;
  const std::int32_t first = type.inputs ? level.firstInput : level.firstOutput;
  const std::int32_t last = type.inputs ? level.lastInput : level.lastOutput;
  // Both ends are included: outputs 1 to 3 with code 5 give six requests, two for each port. A
  // level whose last port is below its first gives none.
  for (std::int32_t port = first; port <= last; ++port) {
    for (LxRtrNotifyCriteria criterion : type.criteria) requests.push_back({level.levelId, port, criterion});
  }
  return requests;
}

// Handles both router registration messages. Items for all ports are passed on inside the loop,
// one call each; items for single ports are collected and follow after it, drops before watches.
// The order of items in the request therefore does not decide the result: a watch on port 5
// followed by a drop for the whole level still ends with port 5 registered.
void RegisterRouterPorts(CEECPProtocol& connection, const LxepMessage& message, bool extended) {
  // Set before any registration is passed on, so the choice is in place when the first change can
  // arrive.
  connection.SetExtendedRegistration(extended);
  const auto request = CEECPProtocol::Decode<RtrRegisterRequest>(message);
  const std::size_t n = request.items.size();
  ComPtr<ILxRtrPortNotifySource4Itf> source = connection.MakeRtrNotifySourceItf();
  // Even without a distributor object the client gets one status per item, so the list has the
  // length it expects.
  if (!source) return connection.AnswerStatusList(ReplyCode(kRtrRegister), std::vector<LxStatus>(n, sLxUnknownSWError));
  ILxRtrPortNotifySink4Itf* sink = connection.RtrSink();
  auto& ports = connection.FanOut().Ports();
  const auto tables = connection.Tables();
  // Items with an unknown code are skipped below and keep this starting value as their answer.
  std::vector<LxStatus> statuses(n, sLxInvalidArgument);
  std::vector<LxRtrNotifyRequest2> watch;
  // Positions of the single-port items in the request, needed to spread the one status of each
  // combined call back over them.
  std::vector<std::size_t> watchItems, dropItems;
  // Drops of specific ports go in one call, grouped: output crosspoints, output lock/protect,
  // input lock/protect.
  std::vector<LxRtrNotifyRequest2> dropGroups[3];
  for (std::size_t i = 0; i < n; ++i) {
    const RtrRegisterItem& item = request.items[i];
    if (item.code >= std::size(kRtrItemTypes)) continue;
    const RtrItemType& type = kRtrItemTypes[item.code];
    if (item.port == kAllPorts) {
      const EECPPhysLevel* level = tables->FindPhysLevel(Int(item.physLevel));
      // An unknown level fails this item alone; the rest of the request goes on.
      if (level == nullptr) {
        statuses[i] = sLxInvalidLevel;
        continue;
      }
      LxStatus status = sLxFailed;
      const auto requests = WholeLevel(*level, type);
      const HRESULT hr = type.drop ? ports.Unregister(source.Get(), sink, requests, &status)
                                   : ports.Register(source.Get(), sink, requests, &status);
      statuses[i] = lx::CallStatus(hr, status);
      continue;
    }
    connection.Log(llmLxDebug, type.logText, connection.RemoteAddressText().c_str(), Int(item.physLevel), Int(item.port));
    for (LxRtrNotifyCriteria criterion : type.criteria) {
      const LxRtrNotifyRequest2 entry{Int(item.physLevel), Int(item.port), criterion};
      // The group follows the criterion, not the item: a code 5 item puts one entry in group 0 and
      // one in group 1, a code 4 item one in group 2.
      if (!type.drop) watch.push_back(entry);
      else dropGroups[criterion == rncLxOutputXPT ? 0 : criterion == rncLxOutputLPR ? 1 : 2].push_back(entry);
    }
    (type.drop ? dropItems : watchItems).push_back(i);
  }
  std::vector<LxRtrNotifyRequest2> drop;
  for (auto& group : dropGroups) drop.insert(drop.end(), group.begin(), group.end());
  if (!drop.empty()) {
    LxStatus status = sLxFailed;
    // Dropping something this connection does not hold, or that another connection still holds,
    // also succeeds: the fan-out then has nothing to pass on.
    const HRESULT hr = ports.Unregister(source.Get(), sink, drop, &status);
    for (std::size_t i : dropItems) statuses[i] = lx::CallStatus(hr, status);
  }
  if (!watch.empty()) {
    LxStatus status = sLxFailed;
    const HRESULT hr = ports.Register(source.Get(), sink, watch, &status);
    // One status is right for all watched items, because the fan-out takes back everything this
    // call added when the registration is refused.
    for (std::size_t i : watchItems) statuses[i] = lx::CallStatus(hr, status);
  }
  connection.AnswerStatusList(ReplyCode(kRtrRegister), statuses);
}

}  // namespace

void ParseDevRegister(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevRegisterMsg");
  const auto request = CEECPProtocol::Decode<DevRegisterRequest>(message);
  // Items are sorted into two lists first and answered in a second pass, since their statuses are
  // known only after the combined calls.
  std::vector<DevNotifyRequest> watch, drop;
  for (const DevRegisterItem& item : request.items) {
    if (item.code >= std::size(kDevItemTypes)) continue;
    const DevItemType& type = kDevItemTypes[item.code];
    for (LxDevNotifyCriteria criterion : type.criteria) (type.drop ? drop : watch).push_back({Int(item.device), criterion});
    connection.Log(llmLxDebug, type.logText, connection.RemoteAddressText().c_str(), Int(item.device));
  }
  ComPtr<ILxDevNotifySource2Itf> source = connection.MakeDevNotifySourceItf();
  // Unlike the router-port requests, a missing source is answered with a single error instead of a
  // status list.
  if (!source) return connection.AnswerError(kStatusInternal);
  LxStatus dropStatus = sLxFailed, watchStatus = sLxFailed;
  auto& devices = connection.FanOut().Devices();
  // Drops go before watches, so a device both dropped and watched in one request ends up
  // registered. The status is overwritten on a failed call because the fan-out sets it to success
  // before it passes the request on.
  if (!drop.empty() && FAILED(devices.Unregister(source.Get(), connection.DevSink(), drop, &dropStatus))) dropStatus = sLxFailed;
  if (!watch.empty() && FAILED(devices.Register(source.Get(), connection.DevSink(), watch, &watchStatus))) watchStatus = sLxFailed;
  std::vector<LxStatus> statuses;
  // Must classify items as the first pass did. Codes 0, 9 and 3 are answered with watchStatus,
  // sLxInvalidArgument and dropStatus.
  for (const DevRegisterItem& item : request.items) {
    if (item.code >= std::size(kDevItemTypes)) statuses.push_back(sLxInvalidArgument);
    else statuses.push_back(kDevItemTypes[item.code].drop ? dropStatus : watchStatus);
  }
  connection.AnswerStatusList(ReplyCode(kDevRegister), statuses);
}

void ParseRtrRegister(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrRegisterMsg");
  RegisterRouterPorts(connection, message, false);
}

// Differs from ParseRtrRegister only in the flag kept on the connection; the reply code is the
// same.
void ParseRtrRegisterEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrRegisterExMsg");
  RegisterRouterPorts(connection, message, true);
}

void ParseRegisterForDBChanges(CEECPProtocol& connection, const LxepMessage&) {
  // Needs a connection already owned by a shared pointer, as shared_from_this requires. The
  // message body is not read, and the acknowledgement follows unconditionally.
  CEECPInterface::RegisterForDbChanges(connection.shared_from_this());
  connection.AnswerAck();
}

}  // namespace lx::eecp::server

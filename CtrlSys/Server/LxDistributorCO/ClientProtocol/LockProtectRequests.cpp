// Lock, protect and release by device or by router port, and their state queries: DevSetLPR,
// DevSetLPRByName, RtrSetLPR, DevLPRRequest, DevLPRRequestByName and RtrLPRRequest.
#include "EECPRequestHandlers.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"
#include "WireCodes.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

// Wire words are unsigned, while IDs and levels are signed here: 0xFFFFFFFF becomes -1.
std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }

// Partial success counts as success, so callers go on with the items they got and must cope with a
// list shorter than they asked for.
bool QuerySucceeded(HRESULT hr, LxStatus status) {
  return SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess);
}

// The status is used only when the call itself succeeded; after a failed call it may never have
// been set, so sLxFailed is reported instead.
std::uint32_t QueryFailure(HRESULT hr, LxStatus status) { return LxStatusToEECPStatus(SUCCEEDED(hr) ? status : sLxFailed); }

// Turns one wire item into a set record, with the operation word split into an operation and a
// side. The attempt is logged here, before the distributor is asked, so a log line does not mean
// that the change was made.
LxLPRSetData DeviceRecord(CEECPProtocol& connection, Word32 operationWord, std::int32_t device, std::int32_t level) {
  const LprOperation& op = LprOperationOf(operationWord);
  connection.Log(llmLxTransactions, "TCP/IP interface attempting %s from %s: level=%d device=%d.", op.verb,
                 connection.RemoteAddressText().c_str(), level, device);
  return {device, level, op.operation, op.direction};
}

// The refusal of a change to another user's lock or protect, as the protocol tells it: what
// holds the port (destination or source locked, or protected), which is the reason a client
// shows. Without a state to name the refusal stays as it was.
LxStatus HeldBy(const LxLPR& held, LxDevDirection side) {
  // Path locks and path protects are told like plain ones: lprLxPathLock on the source side gives
  // sLxSourceLocked, and on any other side sLxDstLocked.
  const bool locked = held.eState == lprLxLock || held.eState == lprLxPathLock;
  const bool protectedState = held.eState == lprLxProtect || held.eState == lprLxPathProtect;
  if (locked) return side == ddLxSource ? sLxSourceLocked : sLxDstLocked;
  if (protectedState) return side == ddLxSource ? sLxSourceProtected : sLxDstProtected;
  return sLxNotOwnerOfLockProtect;
}

// Every item refused as another user's replaced by what holds it; `query` reads the states of
// the refused records' ports.
template <class Record, class Query>
void NameTheHolders(const std::vector<Record>& records, std::vector<LxStatus>& statuses, Query query) {
  // Indexes into `records`, kept because the query covers the refused records only. With records 1
  // and 3 of four refused, this is {1, 3}, info[0] belongs to record 1 and info[1] to record 3.
  std::vector<std::size_t> refused;
  for (std::size_t i = 0; i < statuses.size() && i < records.size(); ++i) {
    if (statuses[i] == sLxNotOwnerOfLockProtect) refused.push_back(i);
  }
  // Without a refusal the distributor is not asked a second time.
  if (refused.empty()) return;
  std::vector<LxLPRInfo> info;
  // Starts as failed, so a query that returns without setting a status changes nothing.
  LxStatus status = sLxFailed;
  // The states only make the refusals more precise. When they cannot be read, the statuses stay as
  // they are and the client still gets its answer.
  if (FAILED(query(refused, &info, &status)) || !QuerySucceeded(S_OK, status)) return;
  // Bounded by both lists: a refused record for which no state came back keeps
  // sLxNotOwnerOfLockProtect.
  for (std::size_t k = 0; k < refused.size() && k < info.size(); ++k) {
    statuses[refused[k]] = HeldBy(info[k].oLPR, records[refused[k]].eDirection);
  }
}

// Common end of the two device set requests, by ID and by name, which differ only in how they
// build the records and in the reply code. An empty record list is an error, not an empty reply.
void SetDeviceLPR(CEECPProtocol& connection, Word32 replyCode, std::int32_t user, const std::vector<LxLPRSetData>& records) {
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || records.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = control->SetLockProtect(user, records, &statuses, &overall);
  // The call's result, its overall status and the number of records go in together, because the
  // client reads the statuses by position in its request.
  statuses = lx::ItemStatuses(hr, std::move(statuses), overall, records.size());
  // Runs after the change was tried, so the states it names are those at the time of this second
  // query, not necessarily those that caused the refusal.
  NameTheHolders(records, statuses, [&](const std::vector<std::size_t>& refused, auto* info, auto* status) {
    std::vector<LxLockProtectRequest> requests;
    // Queries in the order of `refused`, which NameTheHolders relies on to match states to
    // records.
    for (std::size_t i : refused) requests.push_back({records[i].lDevID, records[i].lVLID, records[i].eDirection});
    return control->GetLockProtectInfo(requests, info, status);
  });
  connection.AnswerStatusList(replyCode, statuses);
}

void LogLprQuery(CEECPProtocol& connection, LxDevDirection side, std::int32_t level, std::int32_t device) {
  connection.Log(llmLxDebug, "TCP/IP interface from %s requesting %s Lock/Protect status for level=%d device=%d.",
                 connection.RemoteAddressText().c_str(), side == ddLxSource ? "src" : "dst", level, device);
}

// Common end of the device and router state queries; `query` makes the call that suits the request
// type. `ids` holds the two words that identify each entry in the reply and must be as long as
// `requests` and in the same order, since both are read with one index.
template <class Request, class Query>
void AnswerLprList(CEECPProtocol& connection, Word32 replyCode, const std::vector<Request>& requests,
                   const std::vector<std::pair<Word32, Word32>>& ids, Query query) {
  std::vector<LxLPRInfo> info;
  // Starts as success, so a query that leaves the status alone is judged by its HRESULT.
  LxStatus status = sLxSuccess;
  const HRESULT hr = query(requests, &info, &status);
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(QueryFailure(hr, status));
  ListMessage<0, 0, LprEntry, 16> reply;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // A request for which no state came back is answered as released, with user 0, so the reply
    // has one entry for each request.
    const LxLPR lpr = i < info.size() ? info[i].oLPR : LxLPR{lprLxRelease, 0};
    reply.items.push_back({ids[i].first, ids[i].second, LprStateCode(lpr.eState, requests[i].eDirection, requests[i].eDirection == ddLxSource ? 6 : 3),
                           static_cast<Word32>(lpr.lUserID)});
  }
  connection.Answer(replyCode, reply);
}

}  // namespace

void ParseDevSetLPR(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevSetLPRMsg");
  const auto request = CEECPProtocol::Decode<SetDevLPRRequest>(message);
  std::vector<LxLPRSetData> records;
  for (const LprItem& item : request.items) records.push_back(DeviceRecord(connection, item.operation, Int(item.id), Int(item.sub)));
  // The first head word is the user ID. An unknown operation or device is not filtered here; the
  // records go on as they were built.
  SetDeviceLPR(connection, ReplyCode(kSetDevLPR), Int(request.head[0]), records);
}

// A user name that is not known is refused: every record answers sLxUnknownUser and nothing is
// asked of the distributor (it would otherwise act for user 0).
void ParseDevSetLPRByName(CEECPProtocol& connection, const LxepMessage& message) {
  // The names are turned into IDs here, after which the request takes the same path as
  // ParseDevSetLPR.
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevSetLPRByNameMsg");
  const auto request = CEECPProtocol::Decode<DevSetLPRByNameRequest>(message);
  // The user and the devices are looked up through this one tables object, so the names of a
  // request are not resolved against different sets.
  const auto tables = connection.Tables();
  const std::optional<std::int32_t> user = tables->UserIdByName(request.user);
  if (!user) {
    connection.Log(llmLxErrors, "Entering CEECPProtocol::ParseDevSetLPRByNameMsg(). Username Unknown");
    if (request.items.empty()) return connection.AnswerError(kStatusInternal);
    // One status for each item, as in a normal answer, so the client can still match them by
    // position.
    return connection.AnswerStatusList(ReplyCode(kDevSetLPRByName), std::vector<LxStatus>(request.items.size(), sLxUnknownUser));
  }
  std::vector<LxLPRSetData> records;
  for (const NamedLprItem& item : request.items) {
    records.push_back(DeviceRecord(connection, item.operation, tables->DeviceIdByName(item.device), Int(item.vl)));
  }
  SetDeviceLPR(connection, ReplyCode(kDevSetLPRByName), *user, records);
}

// Unlike the device form, an item here holds the level in `id` and the port in `sub`. The statuses
// and the refusals are then worked out as in SetDeviceLPR, with the router control's calls and
// record types.
void ParseRtrSetLPR(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrSetLPRMsg");
  const auto request = CEECPProtocol::Decode<SetRtrLPRRequest>(message);
  std::vector<LxRtrLPRSetData> records;
  for (const LprItem& item : request.items) {
    const LprOperation& op = LprOperationOf(item.operation);
    const std::int32_t port = PortOf(item.sub);
    connection.Log(llmLxTransactions, "TCP/IP interface attempting %s from %s: level=%d port=%d.", op.verb,
                   connection.RemoteAddressText().c_str(), Int(item.id), port);
    records.push_back({Int(item.id), static_cast<std::int16_t>(port), op.operation, op.direction});
  }
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  // Checked after the loop, so the attempts are in the log even when no control object could be
  // made.
  if (!control || records.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = control->SetLPR(Int(request.head[0]), records, &statuses, &overall);
  statuses = lx::ItemStatuses(hr, std::move(statuses), overall, records.size());
  NameTheHolders(records, statuses, [&](const std::vector<std::size_t>& refused, auto* info, auto* status) {
    std::vector<LxRtrLPRRequest> requests;
    // The same order as `refused`, with the level and port that the change was tried on.
    for (std::size_t i : refused) requests.push_back({records[i].lPhysLevelID, records[i].sPort, records[i].eDirection});
    return control->GetLPRInfo(requests, info, status);
  });
  connection.AnswerStatusList(ReplyCode(kSetRtrLPR), statuses);
}

void ParseDevLPRRequest(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevLPRRequestMsg");
  const auto request = CEECPProtocol::Decode<DevLPRStatusRequest>(message);
  std::vector<LxLockProtectRequest> requests;
  std::vector<std::pair<Word32, Word32>> ids;
  for (const LprQuery& item : request.items) {
    const LxDevDirection side = DirectionOf(item.direction);
    LogLprQuery(connection, side, Int(item.sub), Int(item.id));
    requests.push_back({Int(item.id), Int(item.sub), side});
    // The client's own words go back in the reply, device first and then level.
    ids.emplace_back(item.id, item.sub);
  }
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || requests.empty()) return connection.AnswerError(kStatusInternal);
  AnswerLprList(connection, ReplyCode(kDevLPRStatus), requests, ids, [&](auto& r, auto* info, auto* status) {
    return control->GetLockProtectInfo(r, info, status);
  });
}

void ParseRtrLPRRequest(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrLPRRequestMsg");
  const auto request = CEECPProtocol::Decode<RtrLPRStatusRequest>(message);
  std::vector<LxRtrLPRRequest> requests;
  std::vector<std::pair<Word32, Word32>> ids;
  for (const LprQuery& item : request.items) {
    const LxDevDirection side = DirectionOf(item.direction);
    const std::int32_t port = PortOf(item.sub);
    // Only destination queries are logged here, while ParseDevLPRRequest logs both sides.
    if (side == ddLxDestination) {
      connection.Log(llmLxDebug, "TCP/IP interface from %s requesting dst Lock/Protect status level=%d port=%d.",
                     connection.RemoteAddressText().c_str(), Int(item.id), port);
    }
    requests.push_back({Int(item.id), static_cast<std::int16_t>(port), side});
    // The reply carries the port as PortOf gave it, not the client's word, which can differ from
    // it.
    ids.emplace_back(item.id, static_cast<Word32>(port));
  }
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  if (!control || requests.empty()) return connection.AnswerError(kStatusInternal);
  AnswerLprList(connection, ReplyCode(kRtrLPRStatus), requests, ids, [&](auto& r, auto* info, auto* status) {
    return control->GetLPRInfo(r, info, status);
  });
}

void ParseDevLPRRequestByName(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevLPRRequestByNameMsg");
  const auto request = CEECPProtocol::Decode<DevLPRRequestByNameRequest>(message);
  const auto tables = connection.Tables();
  std::vector<LxLockProtectRequest> requests;
  for (const std::string& name : request.names) {
    // The request has one level for all its names and no side, so every query is for the
    // destination.
    requests.push_back({tables->DeviceIdByName(name), Int(request.vl), ddLxDestination});
    LogLprQuery(connection, ddLxDestination, requests.back().lVLID, requests.back().lDevID);
  }
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || requests.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxLPRInfo> info;
  LxStatus status = sLxSuccess;
  const HRESULT hr = control->GetLockProtectInfo(requests, &info, &status);
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(QueryFailure(hr, status));
  DevLPRRequestByNameReply reply;
  // Does not use AnswerLprList, because these entries carry the holder's name in place of the user
  // ID. An entry tells the device by ID, so a client matches it to the name it sent by position.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LxLPR lpr = i < info.size() ? info[i].oLPR : LxLPR{lprLxRelease, 0};
    // A user ID without a name in the tables is sent as an empty text.
    reply.entries.push_back({static_cast<Word32>(requests[i].lDevID), static_cast<Word32>(requests[i].lVLID),
                             LprStateCode(lpr.eState, ddLxDestination, 3), tables->UserName(lpr.lUserID).value_or("")});
  }
  connection.Answer(ReplyCode(kDevLPRRequestByName), reply);
}

}  // namespace lx::eecp::server

// Takes by device and the crosspoint queries by device: DevTake, DevTakeSrcToDstByLevel,
// DeviceSimpleTake, DeviceSimpleTakeByName, DevFreeSrc, DevXPT, DeviceSimpleStatus and
// DeviceSimpleStatusByName, all on the connection's ILxDevControl2Itf.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "EECPRequestHandlers.h"
#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"
#include "WireCodes.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;
// The arguments are the address, then level before device for the source and again for the
// destination. LogTake must pass them in that order, as the format can't check it.
constexpr const char* kTakeLine =
    "TCP/IP interface attempting take from client at %s: src level=%d src device=%d dst level=%d dst device=%d.";

std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }

// The user rule of DevTake and DevTakeSrcToDstByLevel: a take that may use tielines carries the
// low byte of the request's user and makes the call's user the client's address; a take that
// must not use them turns tielines off for the whole call. Both hold for later takes once made.
struct TakeCall {
  // Starts as the request's user and turns into the client's address at the first take that may
  // use tielines.
  std::int32_t user;
  LxBoolean allowTielines = lxbTrue;

  // Makes one take and updates the call's user and tieline choice as it goes, so the items must be
  // built in request order. With items that allow, forbid and allow tielines, the first sets the
  // user to the client's address, the second turns tielines off, and the third leaves them off
  // because nothing here turns them on again.
  LxDevTakeData2 Build(CEECPProtocol& connection, std::int32_t requestUser, Word32 dstVL, Word32 srcDev, Word32 srcVL,
                       Word32 flagsWord) {
    // Zeroed first, so that fields not set below go out as 0.
    LxDevTakeData2 take{};
    take.lDstVLID = Int(dstVL);
    take.lSrcDevID = Int(srcDev);
    take.lSrcVLID = Int(srcVL);
    // The default mode has to be in place before ApplyTakeFlags is given it together with the
    // request's flags.
    take.eTakeMode = tmLxAutomatic;
    ApplyTakeFlags(flagsWord, true, take.eTakeMode, take.oTakeFlags);
    if (ForbidsTielines(flagsWord)) {
      allowTielines = lxbFalse;
    } else {
      // Only the low byte fits here: user 300 is carried as 44. It is set after ApplyTakeFlags has
      // worked on the same flags.
      take.oTakeFlags.cReserved2 = static_cast<std::int8_t>(requestUser & 0xFF);
      user = connection.ClientAddressAsUser();
    }
    return take;
  }
};

// Checked first: the client's address text is made only for a line that is written.
void LogTake(CEECPProtocol& connection, const LxDevTakeData2& take, std::int32_t dstDev) {
  if (!connection.IsLogging(llmLxTransactions)) return;
  connection.Log(llmLxTransactions, kTakeLine, connection.RemoteAddressText().c_str(), take.lSrcVLID, take.lSrcDevID,
                 take.lDstVLID, dstDev);
}

// The user and the tieline choice hold for the whole call, not for single takes, which is why
// TakeCall gathers them over all items. Both statuses start out as failed, so a call that returns
// without filling them in isn't read as a success.
std::vector<LxStatus> Take(ILxDevControl2Itf& control, std::int32_t user, std::int32_t dstDev, LxBoolean allow,
                           const std::vector<LxDevTakeData2>& takes, LxStatus* overall = nullptr) {
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  const HRESULT hr = control.TakeByMode(user, dstDev, allow, takes, &statuses, &status);
  if (overall != nullptr) *overall = SUCCEEDED(hr) ? status : sLxFailed;
  return lx::ItemStatuses(hr, std::move(statuses), status, takes.size());
}

// Like Take, but each entry names its own destination device. Callers index the result by entry,
// so they rely on one status for each take passed in.
std::vector<LxStatus> TakeForDsts(ILxDevMultiTakeItf& control, std::int32_t user, LxBoolean allow,
                                  const std::vector<LxDstDevTakeData2>& takes) {
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  const HRESULT hr = control.TakeByModeForDsts(user, allow, takes, &statuses, &status);
  return lx::ItemStatuses(hr, std::move(statuses), status, takes.size());
}

// The takes of source devices to destination devices (src, dst) on the levels the device logic
// chooses, in as few calls as keep each pair's takes apart: a pair to the destination of the pair
// before it goes in a call of its own, or the two would be taken as one. Each pair answers its
// last failed take's status, else success (invalid argument when the device logic has no takes).
std::vector<LxStatus> SimpleDeviceTakes(CEECPProtocol& connection, std::int32_t user, Word32 flagsWord,
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
  std::vector<LxStatus> results(pairs.size(), sLxFailed);  // a pair succeeds once its takes are answered
  CLxDeviceLogicProcessor* logic = connection.DeviceLogic();
  ComPtr<ILxDevMultiTakeItf> control = connection.MakeDevMultiTakeItf();
  // Runs parallel to owners: entry n belongs to pair owners[n]. The two are filled and cleared
  // together.
  std::vector<LxDstDevTakeData2> entries;
  std::vector<std::size_t> owners;  // the pair of each entry
  entries.reserve(pairs.size());
  owners.reserve(pairs.size());
  std::vector<LxDevTakeData2> takes;  // of one pair, made once for all
  // Sends the entries gathered so far and spreads their statuses over the pairs. It does nothing
  // when there are none, so the last call is harmless when no pair produced takes. Entries are
  // added only after control was found non-null, so it can be dereferenced here.
  const auto take = [&] {
    if (entries.empty()) return;
    // The call's user is the client's address; the request's user travels only as the low byte in
    // each take's flags.
    const std::vector<LxStatus> statuses = TakeForDsts(*control, connection.ClientAddressAsUser(), lxbTrue, entries);
    // Success goes in first and failures overwrite it; the other way round, the failures would be
    // lost. A pair whose three takes answer success, failed, success ends as failed. Anything
    // other than sLxSuccess, a partial success included, counts as a failure.
    for (const std::size_t owner : owners) results[owner] = sLxSuccess;
    for (std::size_t n = 0; n < entries.size(); ++n) {
      if (statuses[n] != sLxSuccess) results[owners[n]] = statuses[n];
    }
    entries.clear();
    owners.clear();
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [src, dst] = pairs[i];
    takes.clear();
    // A pair without takes is answered on its own and does not stop the pairs after it.
    if (logic == nullptr || !logic->BuildTakeList(src, dst, takes) || takes.empty()) {
      results[i] = sLxInvalidArgument;
      continue;
    }
    if (!control) {
      results[i] = sLxFailed;
      continue;
    }
    // For the pairs (1, 10), (2, 10), (3, 11), the first is sent when the second arrives, and the
    // second and third then share a call: two calls for three pairs.
    if (!entries.empty() && entries.back().lDstDevID == dst) take();
    for (LxDevTakeData2& t : takes) {
      ApplyTakeFlags(flagsWord, true, t.eTakeMode, t.oTakeFlags);
      t.oTakeFlags.cReserved2 = static_cast<std::int8_t>(user & 0xFF);
      LogTake(connection, t, dst);
      // Stores a copy, so takes can be cleared and filled again for the next pair.
      entries.push_back({dst, t});
      owners.push_back(i);
    }
  }
  // Sends the last batch, which no later pair would push out.
  take();
  return results;
}

// A partial success counts, since each destination's own status tells the client which ones
// failed.
bool QuerySucceeded(HRESULT hr, LxStatus status) {
  return SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess);
}

// Walks the destinations asked, not the results, so the client gets one item for each in its own
// order. A destination with no result answers source 0 and failed.
template <class Reply>
void AnswerDestinations(CEECPProtocol& connection, Word32 replyCode, const std::vector<LxDevIDAndVLID>& dsts,
                        const std::vector<LxDevDstXPTInfo>& info) {
  Reply reply;
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    const LxDevDstXPTInfo result = i < info.size() ? info[i] : LxDevDstXPTInfo{0, 0, sLxFailed};
    reply.items.push_back({static_cast<Word32>(dsts[i].lDevID), static_cast<Word32>(dsts[i].lVLID),
                           static_cast<Word32>(result.lSrcDevID), static_cast<Word32>(result.lSrcVLID),
                           LxStatusToEECPStatus(result.eDstStatus)});
  }
  connection.Answer(replyCode, reply);
}

}  // namespace

// Shared with the previous-source request: one destination crosspoint list for the pairs asked.
void AnswerDestinationQuery(CEECPProtocol& connection, Word32 replyCode, const std::vector<LxDevIDAndVLID>& dsts,
                            bool previous) {
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  // An empty list ends here too, which is how a request whose destinations could not be worked out
  // gets its error.
  if (!control || dsts.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxDevDstXPTInfo> info;
  LxStatus status = sLxSuccess;
  const HRESULT hr = previous ? control->GetPreviousXPTInfo(dsts, &info, &status) : control->GetXPTForDsts(dsts, &info, &status);
  // The status counts only if the call itself succeeded. After a failed call it may still hold the
  // success it started with, so the client is told failed instead.
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(LxStatusToEECPStatus(SUCCEEDED(hr) ? status : sLxFailed));
  AnswerDestinations<DevXPTStatusReply>(connection, replyCode, dsts, info);
}

// All items go to the one destination device in the request's head, so a single call carries them.
void ParseDevTake(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevTakeMsg");
  const auto request = CEECPProtocol::Decode<DevTakeRequest>(message);
  const std::int32_t requestUser = Int(request.head[0]);
  const std::int32_t dstDev = Int(request.head[1]);
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || request.items.empty()) return connection.AnswerError(kStatusInternal);
  TakeCall call{requestUser};
  std::vector<LxDevTakeData2> takes;
  for (const DevTakeItem& item : request.items) {
    takes.push_back(call.Build(connection, requestUser, item.dstVL, item.srcDev, item.srcVL, item.flags));
    LogTake(connection, takes.back(), dstDev);
  }
  // Uses the user and tieline choice as they stand after the last item, so one item that forbids
  // tielines turns them off for the earlier items as well.
  connection.AnswerStatusList(ReplyCode(kDevTake), Take(*control, call.user, dstDev, call.allowTielines, takes));
}

// Unlike ParseDevTake, each item names its destination device, and items built before the user or
// tieline choice changed keep the earlier values, in a call of their own.
void ParseDevTakeSrcToDstByLevel(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevTakeSrcToDstByLevelMsg");
  const auto request = CEECPProtocol::Decode<DevTakeSrcToDstByLevelRequest>(message);
  const std::int32_t requestUser = Int(request.head[0]);
  ComPtr<ILxDevMultiTakeItf> control = connection.MakeDevMultiTakeItf();
  if (!control || request.items.empty()) return connection.AnswerError(kStatusInternal);
  TakeCall call{requestUser};
  // The items go in one call for each user and tieline choice (the user rule changes them at most
  // once each, for the rest of the request), the items of one destination device together in
  // their order; each item answers its own status in the request's order.
  struct Call {
    std::int32_t user;
    LxBoolean allowTielines;
    std::vector<std::vector<std::size_t>> destinations;  // the items of each destination device
    std::unordered_map<std::int32_t, std::size_t> destinationOf;
  };
  std::vector<LxDevTakeData2> takes;
  // Never more than two: the first item already settles either the user or the tieline choice,
  // which leaves one change to come. Items that forbid, allow and allow tielines make one call for
  // the first and one for the other two.
  std::vector<Call> calls;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const DevTakeByLevelItem& item = request.items[i];
    // One take for each item whatever its group, so takes and request.items share an index.
    takes.push_back(call.Build(connection, requestUser, item.dstVL, item.srcDev, item.srcVL, item.flags));
    LogTake(connection, takes.back(), Int(item.dstDev));
    // Comparing with the last call is enough, since a user and tieline choice once left does not
    // come back.
    if (calls.empty() || calls.back().user != call.user || calls.back().allowTielines != call.allowTielines)
      calls.push_back({call.user, call.allowTielines, {}, {}});
    Call& c = calls.back();
    // A new device gets the next free index, a known one keeps its own. Items for devices 5, 7, 5
    // give the groups {0, 2} and {1}.
    const auto [at, added] = c.destinationOf.try_emplace(Int(item.dstDev), c.destinations.size());
    if (added) c.destinations.emplace_back();
    c.destinations[at->second].push_back(i);
  }
  std::vector<LxStatus> statuses(request.items.size(), sLxFailed);  // each is answered by its call below
  for (const Call& c : calls) {
    std::vector<LxDstDevTakeData2> entries;
    // Remembers which item each entry came from, as grouping changes the order.
    std::vector<std::size_t> items;
    for (const std::vector<std::size_t>& destination : c.destinations) {
      for (std::size_t i : destination) {
        entries.push_back({Int(request.items[i].dstDev), takes[i]});
        items.push_back(i);
      }
    }
    const std::vector<LxStatus> answered = TakeForDsts(*control, c.user, c.allowTielines, entries);
    // Puts the answers back in request order: with the items sent as 0, 2, 1, the second answer
    // belongs to item 2.
    for (std::size_t n = 0; n < items.size(); ++n) statuses[items[n]] = answered[n];
  }
  connection.AnswerStatusList(kMultiStatusReply, statuses);
}

// The head's first word is the user and its second the flags, which apply to every pair.
void ParseDeviceSimpleTake(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDeviceSimpleTakeMsg");
  const auto request = CEECPProtocol::Decode<DeviceSimpleTakeRequest>(message);
  if (request.items.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (const SimpleTakePair& pair : request.items) pairs.emplace_back(Int(pair.srcDev), Int(pair.dstDev));
  connection.AnswerStatusList(ReplyCode(kDeviceSimpleTake),
                              SimpleDeviceTakes(connection, Int(request.head[0]), request.head[1], pairs));
}

void ParseDeviceSimpleTakeByName(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDeviceSimpleTakeByNameMsg");
  const auto request = CEECPProtocol::Decode<DeviceSimpleTakeByNameRequest>(message);
  // The count is tested as signed, so 0 and anything from 0x80000000 up are refused.
  if (Int(request.pairs) <= 0) return connection.AnswerError(kStatusInternal);
  const auto tables = connection.Tables();
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  std::size_t at = 0;
  const std::string& text = request.text;
  // A name runs to its separator (or 0x04, or the end of the text), which is consumed.
  auto nextName = [&](char separator) {
    std::string name;
    while (at < text.size() && text[at] != separator && text[at] != static_cast<char>(kNameListEnd)) name += text[at++];
    if (at < text.size()) ++at;
    return name;
  };
  // Stops at the count or at the end of the text, whichever is first: "A,B;C,D" with a count of 3
  // gives two pairs and so two statuses. Each name read consumes at least one character while any
  // are left, so the loop ends.
  while (pairs.size() < request.pairs && at < text.size()) {
    const std::string src = nextName(',');
    const std::string dst = nextName(';');
    pairs.emplace_back(tables->DeviceIdByName(src), tables->DeviceIdByName(dst));
  }
  // The request carries neither user nor flags, so user 0 and the automatic mode stand in for
  // them.
  connection.AnswerStatusList(ReplyCode(kDeviceSimpleTakeByName), SimpleDeviceTakes(connection, 0, kTakeAutomatic, pairs));
}

void ParseDevFreeSrc(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevFreeSrcMsg");
  const auto request = CEECPProtocol::Decode<DevFreeSourceRequest>(message);
  const std::int32_t user = Int(request.head[0]);
  const std::int32_t dstDev = Int(request.head[1]);
  // A level asked for twice is taken once.
  const std::set<Word32> levels(request.items.begin(), request.items.end());
  ILxLocalDB6Itf* db = connection.Services().localDb.Get();
  std::int32_t levelSet = 0;
  // Decides between an error and a status list below. It stays at the number of levels asked when
  // no level set is found, and otherwise becomes the database's count of free sources.
  std::int32_t count = static_cast<std::int32_t>(request.items.size());
  std::vector<LxDevTakeData2> takes;
  if (db != nullptr && SUCCEEDED(db->GetDeviceLevelSetID(dstDev, &levelSet))) {
    std::vector<LxFreeSrcInfo> freeSources;
    // Cleared so that a query that fails without setting it ends in the error answer.
    count = 0;
    if (SUCCEEDED(db->GetFreeSrcForLevelSet(levelSet, &count, &freeSources))) {
      for (const LxFreeSrcInfo& entry : freeSources) {
        // The database lists free sources for the whole level set; those on levels not asked for
        // are passed over. The statuses therefore follow the database's order, not the request's.
        if (levels.count(static_cast<Word32>(entry.lLevelID)) == 0) continue;
        LxDevTakeData2 take{};
        take.lDstVLID = entry.lLevelID;
        take.lSrcDevID = entry.lFreeSrcDevID;
        take.lSrcVLID = entry.lLevelID;
        take.eTakeMode = tmLxAutomatic;
        takes.push_back(take);
        connection.Log(llmLxTransactions, "TCP/IP interface from %s requesting free src for level=%d device=%d.",
                       connection.RemoteAddressText().c_str(), entry.lLevelID, dstDev);
      }
    }
  }
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || count <= 0) return connection.AnswerError(kStatusInternal);
  std::vector<LxStatus> statuses;
  // When no free source matches, no call is made and the client gets an empty list.
  if (!takes.empty()) statuses = Take(*control, user, dstDev, lxbTrue, takes);
  connection.AnswerStatusList(ReplyCode(kDevFreeSource), statuses);
}

void ParseDevXPT(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDevXPTMsg");
  const auto request = CEECPProtocol::Decode<DevXPTStatusRequest>(message);
  std::vector<LxDevIDAndVLID> dsts;
  for (const IdPair& pair : request.items) {
    connection.Log(llmLxDebug, "TCP/IP interface from %s requesting status for level=%d on device=%d.",
                   connection.RemoteAddressText().c_str(), Int(pair.sub), Int(pair.id));
    // The pair's id is the device and its sub the level.
    dsts.push_back({Int(pair.id), Int(pair.sub)});
  }
  AnswerDestinationQuery(connection, ReplyCode(kDevXPTStatus), dsts, false);
}

void ParseDeviceSimpleStatus(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDeviceSimpleStatus");
  const auto request = CEECPProtocol::Decode<DeviceSimpleStatusRequest>(message);
  std::vector<LxDevIDAndVLID> dsts;
  if (CLxDeviceLogicProcessor* logic = connection.DeviceLogic()) {
    // Only the value 1 means destination; any other is treated as a source. Without device logic
    // the list stays empty and the query answers an error.
    for (const SimpleStatusItem& item : request.items) logic->BuildLevelListForDevice(Int(item.device), dsts, item.isDestination == 1);
  }
  // The answer goes out under the reply code of DevXPTStatus, not one of its own.
  AnswerDestinationQuery(connection, ReplyCode(kDevXPTStatus), dsts, false);
}

// Runs the query itself instead of through AnswerDestinationQuery, because its reply carries names
// where that one carries IDs.
void ParseDeviceSimpleStatusByName(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseDeviceSimpleStatusByNameMsg");
  const auto request = CEECPProtocol::Decode<DeviceSimpleStatusByNameRequest>(message);
  // Held for the whole request, so names are looked up and given back from the same tables.
  const auto tables = connection.Tables();
  std::vector<LxDevIDAndVLID> dsts;
  if (CLxDeviceLogicProcessor* logic = connection.DeviceLogic()) {
    for (const std::string& name : request.names) logic->BuildLevelListForDevice(tables->DeviceIdByName(name), dsts, true);
  }
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control || dsts.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxDevDstXPTInfo> info;
  LxStatus status = sLxSuccess;
  const HRESULT hr = control->GetXPTForDsts(dsts, &info, &status);
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(LxStatusToEECPStatus(SUCCEEDED(hr) ? status : sLxFailed));
  DeviceSimpleStatusByNameReply reply;
  // One entry for each device and level in dsts, not for each name asked.
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    const std::int32_t src = i < info.size() ? info[i].lSrcDevID : 0;
    // A destination without a name answers an empty text, a source without one "Unknown". A
    // missing result is looked up as source 0.
    reply.entries.emplace_back(tables->DeviceName(dsts[i].lDevID).value_or(""), tables->DeviceName(src).value_or("Unknown"));
  }
  connection.Answer(ReplyCode(kDeviceSimpleStatusByName), reply);
}

}  // namespace lx::eecp::server

// Mnemonics in fixed eight-character fields: GetMnemonics (a page of a name table),
// FindMnemonics (devices and levels by ID) and GetMnemonicsForPort (the device on a port).
#include "EECPRequestHandlers.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

// The limit covers the 24 bytes Fits counts once per reply plus all entries, so the largest count
// depends on the entry size.
constexpr std::uint64_t kMaxReplyBytes = 131072;
// Eight asterisks fill the eight-character name field, so a client can tell an unresolved item
// from a named one without a separate status.
constexpr const char* kUnknownName = "********";
constexpr Word32 kKindDevice = 0;
constexpr Word32 kKindLevel = 1;

// Only the value 1 selects wide entries; any other value is answered in the narrow form instead of
// being refused.
bool Wide(Word32 format) { return format == 1; }

// Whether a reply of `count` entries of `entryBytes` each stays within what a client accepts.
bool Fits(std::uint64_t count, std::uint64_t entryBytes) { return 24 + count * entryBytes <= kMaxReplyBytes; }

// Gives a name for every item: a kind that is neither device nor level makes no call and leaves hr
// at E_FAIL, so it ends in the same placeholder as a failed lookup.
std::string FindName(ILxLocalDB6Itf& db, const KindId& item) {
  std::string name;
  HRESULT hr = E_FAIL;
  if (item.kind == kKindDevice) hr = db.GetDeviceName(static_cast<std::int32_t>(item.id), &name);
  if (item.kind == kKindLevel) hr = db.GetLevelName(static_cast<std::int32_t>(item.id), &name);
  return SUCCEEDED(hr) ? name : kUnknownName;
}

}  // namespace

void ParseGetMnemonics(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetMnemonicsMsg");
  const auto request = CEECPProtocol::Decode<GetMnemonicsRequest>(message);
  const bool wide = Wide(request.wide);
  // The check uses the count asked for, not the table's size, so too large a maxCount is refused
  // even when the table is short. Narrow entries allow 8190 (24 + 8190 * 16 = 131064), wide ones
  // 5460.
  if (!Fits(request.maxCount, wide ? 24 : 16)) return connection.AnswerError(kStatusUnreadable);
  if (!connection.Services().localDb) return connection.AnswerError(kStatusInternal);
  const auto tables = connection.Tables();
  const EECPLookupTables::NameTable* table = tables->FindNameTable(static_cast<std::int32_t>(request.kind));
  if (table == nullptr) return connection.AnswerError(kStatusBadRequest);
  MnemonicsReply reply;
  reply.wide = wide;
  std::uint32_t skipped = 0;
  // The start value counts entries in the table's own order and is not an ID. With start 2 and
  // maxCount 3, two entries are passed over, the third to fifth are sent and the loop ends at the
  // sixth. A start beyond the end, or a maxCount of 0, gives an empty reply.
  for (const auto& [id, name] : *table) {
    if (reply.entries.size() >= request.maxCount) break;
    if (skipped < request.start) {
      ++skipped;
      continue;
    }
    reply.entries.push_back({request.kind, static_cast<Word32>(id), name});
  }
  connection.Answer(ReplyCode(kGetMnemonics), reply);
}

void ParseFindMnemonics(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseFindMnemonicsMsg");
  const auto request = CEECPProtocol::Decode<FindMnemonicsRequest>(message);
  ILxLocalDB6Itf* db = connection.Services().localDb.Get();
  if (db == nullptr) return connection.AnswerError(kStatusInternal);
  const bool wide = Wide(request.wide);
  if (!Fits(request.items.size(), wide ? 24 : 16)) return connection.AnswerError(kStatusUnreadable);
  MnemonicsReply reply;
  reply.wide = wide;
  // One entry per item in request order, unresolved ones included, so the reply can be matched to
  // the request by position.
  for (const KindId& item : request.items) reply.entries.push_back({item.kind, item.id, FindName(*db, item)});
  connection.Answer(ReplyCode(kGetMnemonics), reply);
}

void ParseGetMnemonicsForPort(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetMnemonicsForPortMsg");
  const auto request = CEECPProtocol::Decode<GetMnemonicsForPortRequest>(message);
  const bool wide = Wide(request.wide);
  // Entries are larger here, as they also carry level, port and direction: at most 5460 narrow or
  // 4095 wide ones fit.
  if (!Fits(request.items.size(), wide ? 32 : 24)) return connection.AnswerError(kStatusUnreadable);
  const auto tables = connection.Tables();
  MnemonicsForPortReply reply;
  reply.wide = wide;
  for (const PortQuery& item : request.items) {
    const EECPPortDevice* device = tables->FindPort(static_cast<std::int32_t>(item.physLevel),
                                                    static_cast<std::int32_t>(item.port), static_cast<std::int32_t>(item.direction));
    // A port with no device still gets its entry, with device ID 0 and the placeholder name, so
    // the reply keeps one entry per queried port.
    reply.entries.push_back({item.physLevel, item.port, item.direction, device ? static_cast<Word32>(device->deviceId) : 0,
                             device ? device->mnemonic : kUnknownName});
  }
  connection.Answer(ReplyCode(kGetMnemonicsForPort), reply);
}

}  // namespace lx::eecp::server

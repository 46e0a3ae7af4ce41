// Mnemonics as counted UTF-8 texts, from the mnemonic manager's tables: GetMnemonicsEx,
// GetMnemonicsStrictEx, FindMnemonicsEx, GetMnemonicsForPortEx and PutMnemonicsEx; and the
// devices of categories (GetContentsForCategory) from the local database object.
#include <filesystem>
#include <set>

#include "EECPRequestHandlers.h"
#include "Platform/Sys/AtomicFile.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

// The byte counts below are kept against the largest frame, so that a reply is cut short or
// refused before it is built too large.
constexpr std::size_t kMaxReplyBytes = kMaxFrameLength;
constexpr std::size_t kTextOverhead = 8;  // the ID and the text's count
constexpr Word32 kSourceDirection = 1;

std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }

// Entries from `start` on, as long as there are and the reply holds them.
void AnswerPositions(CEECPProtocol& connection, const GetMnemonicsExRequest& request, bool strict) {
  const std::int32_t table = Int(request.words[0]);
  const std::int32_t count = Int(request.words[1]);
  // The count is read as signed, so a word above 0x7FFFFFFF is negative and is refused here as
  // well.
  if (count < 1) return connection.AnswerError(kStatusBadRequest);
  MnemonicsExReply reply;
  reply.head[0] = request.words[0];
  connection.Services().WithMnemonics([&](CLxMnemonicManager& manager) {
    std::size_t bytes = lx::lxep::kReplyHeaderBytes + 8;
    // Counted in 64 bits, since start plus count can pass the 32-bit range. Start 5 and count 3
    // ask for positions 5, 6 and 7; when the table ends at 6, two entries are sent.
    for (std::int64_t position = Int(request.words[2]); position < std::int64_t{Int(request.words[2])} + count; ++position) {
      std::int32_t id = 0;
      std::string name;
      const bool found = strict ? manager.GetEntryByIndex(table, static_cast<std::int32_t>(position), &id, &name)
                                : manager.GetMnemonicByIndex(table, static_cast<std::int32_t>(position), &id, &name);
      if (!found || position < 0) break;  // positions run in ID order without gaps
      bytes += kTextOverhead + name.size();
      // Tested before the entry is added, so the reply ends with a whole entry. A name of 10 bytes
      // counts as 18. The client gets no error for the cut, only fewer entries than it asked for.
      if (bytes > kMaxReplyBytes) break;
      reply.items.push_back({static_cast<Word32>(id), name});
    }
  });
  // Nothing found, or a start below zero, is answered as status 0 and not as an empty list.
  if (reply.items.empty()) return connection.AnswerError(0);
  connection.Answer(ReplyCode(kGetMnemonicsEx), reply);
}

}  // namespace

void ParseGetMnemonicsEx(CEECPProtocol& connection, const LxepMessage& message) {
  connection.Log(llmLxVerboseDebug, "Entering CEECPProtocol::ParseGetMnemonicsExMsg().");
  AnswerPositions(connection, CEECPProtocol::Decode<GetMnemonicsExRequest>(message), false);
}

void ParseGetMnemonicsStrictEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetMnemonicsStrictEx");
  const auto request = CEECPProtocol::Decode<GetMnemonicsStrictExRequest>(message);
  // Both requests carry the same words and get the same reply code; only the manager's lookup
  // differs.
  AnswerPositions(connection, GetMnemonicsExRequest{request.words}, true);
}

void ParseFindMnemonicsEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseFindMnemonicsEx");
  const auto request = CEECPProtocol::Decode<FindMnemonicsExRequest>(message);
  if (request.items.empty()) return connection.AnswerError(kStatusBadRequest);
  MnemonicsExReply reply;
  reply.head[0] = request.head[0];
  connection.Services().WithMnemonics([&](CLxMnemonicManager& manager) {
    std::size_t bytes = lx::lxep::kReplyHeaderBytes + 8;
    for (Word32 id : request.items) {
      std::string name;
      // Unknown IDs are left out, so the reply can be shorter than the request and must be matched
      // by ID, not by position.
      if (!manager.GetMnemonic(Int(request.head[0]), Int(id), &name)) continue;
      bytes += kTextOverhead + name.size();
      // The IDs after this one are dropped, even if a shorter name among them would still fit.
      if (bytes > kMaxReplyBytes) break;
      reply.items.push_back({id, name});
    }
  });
  if (reply.items.empty()) return connection.AnswerError(0);
  connection.Answer(ReplyCode(kGetMnemonicsEx), reply);  // the reply code clients wait for
}

void ParseGetMnemonicsForPortEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetMnemonicsForPortEx");
  const auto request = CEECPProtocol::Decode<GetMnemonicsForPortExRequest>(message);
  if (request.items.empty()) return connection.AnswerError(kStatusBadRequest);
  const std::int32_t table = Int(request.head[0]);
  MnemonicsForPortExReply reply;
  reply.head[0] = request.head[0];
  connection.Services().WithMnemonics([&](CLxMnemonicManager& manager) {
    std::size_t bytes = lx::lxep::kReplyHeaderBytes + 8;
    for (const PortQuery& item : request.items) {
      std::int32_t device = 0;
      std::string name;
      // Any direction word other than kSourceDirection is looked up as a destination.
      const bool found = item.direction == kSourceDirection
                             ? manager.GetSourcePortMnemonic(table, Int(item.physLevel), Int(item.port), &device, &name)
                             : manager.GetDestinationPortMnemonic(table, Int(item.physLevel), Int(item.port), &device, &name);
      if (!found) continue;
      bytes += 16 + kTextOverhead + name.size();
      if (bytes > kMaxReplyBytes) break;
      // The level, port and direction are sent back as the client gave them, because ports without
      // a mnemonic are skipped and positions do not match the request.
      reply.items.push_back({item.physLevel, item.port, item.direction, static_cast<Word32>(device), name});
    }
  });
  if (reply.items.empty()) return connection.AnswerError(0);
  connection.Answer(ReplyCode(kGetMnemonicsForPortEx), reply);
}

// The names go into a copy of the tables first: only when the file they make is within what the
// manager reads back, and has been replaced whole, do they take effect.
void ParsePutMnemonicsEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParsePutMnemonicsEx");
  const auto request = CEECPProtocol::Decode<PutMnemonicsExRequest>(message);
  if (request.items.empty()) return connection.AnswerError(kStatusBadRequest);
  const std::string path = EECPServices::TemporaryMnemonicsFile();
  // The lock is held from the copy until the new tables are in place, so two clients' changes
  // cannot overwrite each other. Other mnemonic requests wait while the file is written. The
  // return type is spelled out so that the status constants and the plain 0 agree.
  const std::uint32_t failure = connection.Services().WithMnemonics([&](CLxMnemonicManager& manager) -> std::uint32_t {
    CLxMnemonicManager changed = manager;
    for (const MnemonicEx& entry : request.items) changed.SetMnemonic(Int(request.head[0]), Int(entry.id), entry.name);
    const std::string content = changed.FormatTemporaryMnemonics();
    // Refused before the disk is touched: ReadTemporaryMnemonicsFile returns nothing for a larger
    // file, so the names would be gone at the next load.
    if (content.size() > CLxMnemonicManager::kMaxFileBytes) return kStatusUnreadable;
    std::error_code ignored;
    // A failure here needs no handling of its own, because the write below then fails and gives
    // the status.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (path.empty() || lx::ReplaceFileContent(path, content) != lx::AtomicWriteResult::kWritten) return kStatusInternal;
    // Reached only once the file is written, so a failed request leaves both the tables in use and
    // the names clients see unchanged.
    manager = std::move(changed);
    return 0;
  });
  if (failure != 0) {
    connection.Log(llmLxErrors, "Temporary mnemonics from %s not stored (status %u).", connection.RemoteAddressText().c_str(),
                   failure);
    return connection.AnswerError(failure);
  }
  PutMnemonicsExReply reply;
  reply.head[0] = 0;
  // The names are stored all together or not at all, so on success each item gets status 0.
  reply.items.assign(request.items.size(), 0);
  connection.Answer(kMultiStatusReply, reply);
}

void ParseGetContentsForCategory(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetContentsForCategory");
  const auto request = CEECPProtocol::Decode<GetContentsForCategoryRequest>(message);
  ILxLocalDB6Itf* db = connection.Services().localDb.Get();
  if (db == nullptr) return connection.AnswerError(kStatusInternal);
  const Word32 asked = request.head[0];
  // Words 0, 1 and 2 become device types 1, 2 and 3; larger words are used as they are, so 2 and 3
  // both ask for type 3.
  const std::int32_t deviceType = asked <= 2 ? Int(asked) + 1 : Int(asked);
  // The set drops repeated categories and sorts them, so the reply is in ascending order and not
  // in the order asked.
  const std::set<Word32> categories(request.items.begin(), request.items.end());
  GetContentsForCategoryReply reply;
  std::size_t bytes = lx::lxep::kReplyHeaderBytes + 4;
  for (Word32 category : categories) {
    CategoryContents contents{category, {}};
    std::int32_t index = 0, count = 0;
    // When the category has no index, the count stays 0 and the category is sent with an empty
    // device list.
    if (SUCCEEDED(db->GetIndexForCategory(Int(category), &index))) db->GetDeviceCountForCategoryAtIndex(index, deviceType, &count);
    bytes += 8;
    // The size is tested in the loop as well, so a large category stops asking the database once
    // the limit is passed.
    for (std::int32_t i = 0; i < count && bytes <= kMaxReplyBytes; ++i) {
      std::int32_t device = 0;
      std::string descriptor;
      db->GetDeviceByIndex(index, i, deviceType, &device);
      db->GetDescriptorForDevice(index, device, &descriptor);
      bytes += kTextOverhead + descriptor.size();
      contents.devices.push_back({static_cast<Word32>(device), descriptor});
    }
    // Unlike the mnemonic replies, this one is not cut short: one entry too many refuses the whole
    // request, so a client never takes part of a category for all of it.
    if (bytes > kMaxReplyBytes) return connection.AnswerError(kStatusUnreadable);
    reply.items.push_back(std::move(contents));
  }
  connection.Answer(ReplyCode(kGetContentsForCategory), reply);
}

}  // namespace lx::eecp::server

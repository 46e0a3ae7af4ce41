/*
 * Turns the words of a request into the structures its handler uses. Each message decoder gets the
 * number of items from ItemCount, then reads fixed-size groups of words that start right after the
 * count word. Takes go through the item decoders, which split a flags word into bytes;
 * lock/protect items go through DecodeLprItem. A request that is returned holds at least one item.
 */
#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"

namespace rtr_partner {

namespace {

constexpr std::size_t kDevTakeFirstItem = 7;   // words: header 4, user, destination, count
constexpr std::size_t kRtrItemsFirst = 6;      // words: header 4, user, count
constexpr std::size_t kTakeItemWords = 4;
constexpr std::size_t kLprItemWords = 3;

std::int32_t I(std::uint32_t w) { return static_cast<std::int32_t>(w); }
std::uint32_t Byte(std::uint32_t flags, int index) { return (flags >> (8 * index)) & 0xFF; }

LxTakeMode ModeOf(std::uint32_t flags) { return Byte(flags, 0) == 0 ? tmLxManual : tmLxAutomatic; }

std::int8_t MCRouterFlagOf(std::uint32_t flags) {
  // Values other than 1 and 2 become 0 and do not fail the item.
  const std::uint32_t value = Byte(flags, 1);
  return value == 1 || value == 2 ? static_cast<std::int8_t>(value) : 0;
}

// The count word at `countWord`, when it announces at least one item that lies in the message.
std::optional<std::uint32_t> ItemCount(const lx::lxep::LxepMessage& message, std::size_t countWord,
                                       std::size_t wordsPerItem) {
  // Read as signed, so a count word of 0xFFFFFFFF is -1 and is turned down, not taken as a huge
  // count.
  const std::int32_t count = I(message.Word(countWord));
  if (message.WordCount() <= countWord || count <= 0) return std::nullopt;
  if (!message.HasItems(countWord + 1, static_cast<std::uint32_t>(count), wordsPerItem)) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

// Operation codes 0-7: lock, protect, release, force release, each destination then source.
std::optional<LxRtrLPRSetData> DecodeLprItem(std::uint32_t code, std::uint32_t levelId, std::uint32_t port) {
  // Indexed by half the code, while its parity gives the side: code 5 gives 5 / 2 = 2, release,
  // and is odd, so source. The range test has to come first, since code 8 would read past the
  // table.
  static constexpr LxLockProtRel kStates[] = {lprLxLock, lprLxProtect, lprLxRelease, lprLxRelease};
  if (code > 7) return std::nullopt;
  return LxRtrLPRSetData{I(levelId), static_cast<std::int16_t>(port & 0xFFFF), kStates[code / 2],
                         code % 2 == 0 ? ddLxDestination : ddLxSource};
}

}  // namespace

LxDevTakeData2 DecodeDevTakeItem(std::uint32_t dstVlid, std::uint32_t srcDev, std::uint32_t srcVlid,
                                 std::uint32_t flags) {
  LxDevTakeData2 take{};
  take.lDstVLID = I(dstVlid);
  take.lSrcDevID = I(srcDev);
  take.lSrcVLID = I(srcVlid);
  take.eTakeMode = ModeOf(flags);
  take.oTakeFlags.cMCRouterFlag = MCRouterFlagOf(flags);
  if (Byte(flags, 2) == 1) take.oTakeFlags.cChop = 1;
  // Replaces the mode set from the low byte: flags 0x00020001 first give automatic, then free
  // source.
  if (Byte(flags, 2) == 2) take.eTakeMode = tmLxFreeSrc;
  take.oTakeFlags.cSyncTakeFlag = 1;
  return take;
}

LxRtrTakeData2 DecodeRtrTakeItem(std::uint32_t srcPort, std::uint32_t levelId, std::uint32_t dstPort,
                                 std::uint32_t flags) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = I(levelId);
  take.lSrcPort = I(srcPort);
  take.lDstPort = I(dstPort);
  take.eTakeMode = ModeOf(flags);
  take.oTakeFlags.cMCRouterFlag = MCRouterFlagOf(flags);
  take.oTakeFlags.cChop = Byte(flags, 2) == 1 ? 1 : 0;
  // For example, flags 0x04010200 give manual mode, router flag 2, chop 1 and, from the top byte
  // 4, sync flag 2.
  take.oTakeFlags.cSyncTakeFlag = Byte(flags, 3) == 4 ? 2 : 1;
  return take;
}

std::optional<DevTakeRequest> DecodeDevTake(const lx::lxep::LxepMessage& message) {
  const auto count = ItemCount(message, kDevTakeFirstItem - 1, kTakeItemWords);
  if (!count) return std::nullopt;
  DevTakeRequest request;
  request.userId = I(message.Word(4));
  request.dstDevId = I(message.Word(5));
  request.takes.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    // The second item (i = 1) starts at word 7 + 4 = 11 and has its flags in word 14.
    const std::size_t at = kDevTakeFirstItem + kTakeItemWords * i;
    request.takes.push_back(
        {0, DecodeDevTakeItem(message.Word(at), message.Word(at + 1), message.Word(at + 2), message.Word(at + 3))});
  }
  return request;
}

std::optional<RtrTakeRequest> DecodeRtrTake(const lx::lxep::LxepMessage& message) {
  const auto count = ItemCount(message, kRtrItemsFirst - 1, kTakeItemWords);
  if (!count) return std::nullopt;
  RtrTakeRequest request;
  request.userId = I(message.Word(4));
  request.takes.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t at = kRtrItemsFirst + kTakeItemWords * i;
    request.takes.push_back(
        DecodeRtrTakeItem(message.Word(at), message.Word(at + 1), message.Word(at + 2), message.Word(at + 3)));
  }
  return request;
}

std::optional<SetRtrLPRRequest> DecodeSetRtrLPR(const lx::lxep::LxepMessage& message) {
  const auto count = ItemCount(message, kRtrItemsFirst - 1, kLprItemWords);
  if (!count) return std::nullopt;
  SetRtrLPRRequest request;
  request.userId = I(message.Word(4));
  for (std::uint32_t i = 0; i < *count; ++i) {
    // Items are three words long here, so they start at words 6, 9, 12 and so on.
    const std::size_t at = kRtrItemsFirst + kLprItemWords * i;
    const auto item = DecodeLprItem(message.Word(at), message.Word(at + 1), message.Word(at + 2));
    if (!item) break;  // an unknown operation ends the collection
    request.items.push_back(*item);
  }
  // Reached when the very first code is unknown; the caller then gets the same empty result as for
  // a bad count.
  if (request.items.empty()) return std::nullopt;
  return request;
}

}  // namespace rtr_partner

/*
 * Copies values from decoded item lists into fixed entries of the status table and builds the
 * follow-up lookup query from what it has written. The bus and preview blocks fill entries from
 * 110 up; LookupPairs turns those inputs into query pairs, and ApplyLookupReply matches the
 * answers against them again to fill entries from 100 up. The lookup steps therefore have to run
 * after the block steps, with the keyed inputs unchanged in between. Every write goes through Set,
 * which drops entries beyond the table.
 */
#include "LxRtrProtocolLxMXPUCO/MrCtlSwitcherStatus.h"

namespace lx::mrctl {

namespace {

struct KeyedEntry {
  std::uint32_t key;
  std::size_t entry;
};

constexpr std::uint32_t kRoutingSourceItem = 0x9100;
constexpr std::uint32_t kRoutingSelectItem = 0x9101;
constexpr KeyedEntry kRoutingSources[] = {{2, 0}, {1, 2}, {65, 6}, {17, 8}, {18, 10}};
constexpr KeyedEntry kRoutingSelects[] = {{2, 1}, {1, 3}, {65, 7}};

// Bus-block items 4 and 16: the entry for k = 0; keys 1 to 11 move by 10 per block, key 20 by 2.
struct BusKey {
  std::uint32_t key;
  std::size_t entry;
  std::size_t step;
};
// Entry = entry + step * k + offset. Item 16 with key 10 in block k = 2 lands in 50 + 10 * 2 + 1 =
// 71; item 4 with key 20 and k = 1 lands in 80 + 2 = 82.
constexpr BusKey kBusKeys[] = {{1, 20, 10}, {2, 22, 10}, {3, 24, 10}, {10, 50, 10}, {11, 52, 10}, {20, 80, 2}};
constexpr std::uint32_t kBusKeyedItemA = 4;
constexpr std::uint32_t kBusKeyedItemB = 16;  // one entry after item 4's
constexpr std::uint32_t kBusMainOnlyItem = 17;
constexpr std::size_t kBusMainOnlyEntry = 101;

constexpr std::size_t kLookupFirstEntry = 110;
constexpr std::size_t kLookupLastEntry = 121;
constexpr std::size_t kLookupKeyedEntries = 6;  // entries 110 to 115 key the answer
constexpr std::size_t kLookupTarget = 100;      // entry 110 + i answers into entry 100 + i

// The bounds check lets the same block code serve a short table. A value above the signed 32-bit
// range becomes negative, and LookupPairs then leaves it out.
void Set(std::span<LxOutputXPT> entries, std::size_t entry, std::uint32_t value) {
  if (entry < entries.size()) entries[entry].lInput = static_cast<std::int32_t>(value);
}

template <std::size_t N>
const KeyedEntry* FindKey(const KeyedEntry (&table)[N], std::uint32_t key) {
  for (const KeyedEntry& row : table) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

}  // namespace

void ApplyRoutingBlock(const MrCtlItemList& items, std::span<LxOutputXPT> entries) {
  for (const MrCtlItem& item : items) {
    if (item.id == kRoutingSourceItem) {
      if (const KeyedEntry* row = FindKey(kRoutingSources, item.val1)) Set(entries, row->entry, item.val2);
    } else if (item.id == kRoutingSelectItem && item.val2 == 1) {
      // The third value is halved and made 1-based: 0 and 1 give 1, 4 and 5 give 3.
      if (const KeyedEntry* row = FindKey(kRoutingSelects, item.val1)) Set(entries, row->entry, item.val3 / 2 + 1);
    }
  }
}

void ApplyBusBlock(int k, const MrCtlItemList& items, std::span<LxOutputXPT> entries) {
  const auto kk = static_cast<std::size_t>(k);
  for (const MrCtlItem& item : items) {
    switch (item.id) {
      // Items 0 and 1 fill neighbouring entries: 110 and 111 for k = 0, 114 and 115 for k = 2.
      // These six are the keys of the lookup reply.
      case 0: Set(entries, 110 + 2 * kk, item.val1); break;
      case 1: Set(entries, 111 + 2 * kk, item.val1); break;
      case 2: Set(entries, 90 + kk, item.val1); break;
      case kBusMainOnlyItem:
        if (k == 0) Set(entries, kBusMainOnlyEntry, item.val1);
        break;
      case kBusKeyedItemA:
      case kBusKeyedItemB:
        for (const BusKey& row : kBusKeys) {
          if (row.key != item.val1) continue;
          const std::size_t offset = item.id == kBusKeyedItemB ? 1 : 0;
          Set(entries, row.entry + row.step * kk + offset, item.val2);
        }
        break;
      default: break;
    }
  }
}

void ApplyPreviewBlock(std::uint32_t blockId, const MrCtlItemList& items, std::span<LxOutputXPT> entries) {
  const bool first = blockId == kBlockPreviewA;
  for (const MrCtlItem& item : items) {
    if (item.id == 0) Set(entries, first ? 118 : 120, item.val1);
    // Entries 8 and 10 are also targets of routing keys 17 and 18, so whichever block is applied
    // later wins.
    if (item.id == kRoutingSourceItem) Set(entries, first ? 8 : 10, item.val1);
  }
}

std::vector<CEnetConnLxepMrCtl::ItemPair> LookupPairs(std::span<const LxOutputXPT> entries) {
  std::vector<CEnetConnLxepMrCtl::ItemPair> pairs;
  for (std::size_t e = kLookupFirstEntry; e <= kLookupLastEntry && e < entries.size(); ++e) {
    // Input 0 counts as a value, so entries still at their zero fill are queried too. Equal inputs
    // give repeated pairs.
    if (entries[e].lInput >= 0) pairs.emplace_back(kLookupItem, static_cast<std::uint32_t>(entries[e].lInput));
  }
  return pairs;
}

void ApplyLookupReply(const MrCtlItemList& items, std::span<LxOutputXPT> entries) {
  // All six key entries must exist before any is read; a table of fewer than 116 entries is left
  // as it is.
  if (entries.size() < kLookupFirstEntry + kLookupKeyedEntries) return;
  for (const MrCtlItem& item : items) {
    if (item.id != kLookupItem) continue;
    for (std::size_t i = 0; i < kLookupKeyedEntries; ++i) {
      // The loop goes on after a match because several entries may share one input. If entries 110
      // and 111 both hold 7, an item with values 7, 3, 9 puts 3 in entry 100 and 9 in entry 101.
      // The targets 100 to 105 lie apart from the keys, so writing them cannot disturb later
      // matches.
      if (static_cast<std::uint32_t>(entries[kLookupFirstEntry + i].lInput) != item.val1) continue;
      // Even entries take the second value, odd ones the third.
      Set(entries, kLookupTarget + i, i % 2 == 0 ? item.val2 : item.val3);
    }
  }
}

}  // namespace lx::mrctl

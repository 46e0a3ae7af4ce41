// Where each value of the processor's switcher status lands in the level's status table: entry
// k (0-based) is output k + 1, its input the value. The blocks only set inputs; an entry the
// table does not reach keeps what it held, and nothing is written past the table's end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolLxMXPUCO/EnetConnLxepMrCtl.h"
#include "LxRtrProtocolLxMXPUCO/MrCtlItemList.h"

namespace lx::mrctl {

inline constexpr std::uint32_t kBlockMain = 0x1000;
inline constexpr std::uint32_t kBlockSecond = 0x1001;
inline constexpr std::uint32_t kBlockLookup = 0x1005;
inline constexpr std::uint32_t kBlockExtended = 0x1007;
inline constexpr std::uint32_t kBlockPreviewA = 0x1009;
inline constexpr std::uint32_t kBlockPreviewB = 0x100A;
inline constexpr std::uint32_t kBlockRouting = 0x1010;
inline constexpr std::uint32_t kLookupItem = 0x4000;

// Block 0x1010: items 0x9100 and 0x9101 by their key (the first value).
void ApplyRoutingBlock(const MrCtlItemList& items, std::span<LxOutputXPT> entries);
// Blocks 0x1000 (k 0), 0x1001 (k 1) and 0x1007 (k 2).
void ApplyBusBlock(int k, const MrCtlItemList& items, std::span<LxOutputXPT> entries);
// Blocks 0x1009 and 0x100A: item 0 and item 0x9100.
void ApplyPreviewBlock(std::uint32_t blockId, const MrCtlItemList& items, std::span<LxOutputXPT> entries);
// The pairs of the item query of block 0x1005: (0x4000, input) of each entry 110 to 121 whose
// input is 0 or more.
std::vector<CEnetConnLxepMrCtl::ItemPair> LookupPairs(std::span<const LxOutputXPT> entries);
// The item query's answer: items 0x4000 keyed by the inputs of entries 110 to 115.
void ApplyLookupReply(const MrCtlItemList& items, std::span<LxOutputXPT> entries);

}  // namespace lx::mrctl

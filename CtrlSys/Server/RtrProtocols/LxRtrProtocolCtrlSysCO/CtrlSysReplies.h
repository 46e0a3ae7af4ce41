// The reading of the peer control system's reply fields into the router server's records. The
// fields come from the wire: a reply shorter than its items, a pair text without its pairs or a
// name that maps to nothing is answered item by item, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "LxRtrProtocolCtrlSysCO/CtrlSysNameMaps.h"
#include "LxRtrProtocolCtrlSysCO/CtrlSysWire.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"

namespace lx::ctrlsys {

// The status list (count, then one peer status per item) into `statuses`; items the reply
// leaves out get sLxRouterOffline.
void ReadStatusList(const ReplyFields& reply, std::span<LxStatus> statuses);

// Crosspoint records of 16 bytes (level, output, input, status), one per entry of `xpts`; false
// when the reply ends before the last.
bool ReadXPTRecords(const ReplyFields& reply, std::span<LxOutputXPT> xpts);

// Lock records of 16 bytes (level, output, state code, holder), one per entry; a state code
// that names no state leaves its entry as it was. False when the reply ends before the last.
bool ReadLPRRecords(const ReplyFields& reply, std::span<LxOutputXPTAndLPR> entries);

// The pair text "<destination>,<source>;..." of a name-mode crosspoint status: the k-th pair
// answers entry asked[k], by the source's mnemonic; a pair missing or a mnemonic unknown here
// answers sLxInvalidSrc with input 0.
void ReadXPTPairs(const ReplyFields& reply, std::span<const std::size_t> asked, const NameMap& sources,
                  std::span<LxOutputXPT> xpts);

// Name-mode lock records of 28 bytes (device, virtual level, state code, holder's name in 16
// bytes), the k-th for entry asked[k]; false when the reply ends before the last.
bool ReadLPRNameRecords(const ReplyFields& reply, std::span<const std::size_t> asked, const NameMap& users,
                        std::span<LxOutputXPTAndLPR> entries);

// The physical level `level` from the level list (count, then records of 24 bytes: level,
// signal type, first and last input, first and last output); false when no whole record names it.
bool ReadPhysLevel(const ReplyFields& reply, std::int32_t level, LxPhysLvlInfoFromRtr& info);

}  // namespace lx::ctrlsys

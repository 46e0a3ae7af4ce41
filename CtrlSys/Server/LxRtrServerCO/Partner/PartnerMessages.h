// The requests of the router server's own LXEP port, as its handlers read them: takes by device
// and by physical level and lock/protect states mirrored by the partner controller. Each decoder
// checks the count against the message before it reads an item: a count of 0 or less, or items
// that would lie beyond the message, give nothing (the port answers error 1).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/LxepServer/LxepReceiveBuffer.h"

namespace rtr_partner {

inline constexpr std::uint32_t kProtocolId = 14;
inline constexpr std::uint16_t kPort = 9196;

enum Code : std::uint32_t {
  kDevTake = 0x3000,
  kRtrTake = 0x3001,
  kSetRtrLPR = 0x3003,
  kRtrStatusRequest = 0x3103,
  kNotifyMnemonicChange = 0x310C,
  kNotifyDatabaseChange = 0x310D,
  kPing = 0x310E,
};

struct DevTakeRequest {
  std::int32_t userId = 0;
  std::int32_t dstDevId = 0;
  std::vector<LxDevTakeDataWithRtrID2> takes;
};

struct RtrTakeRequest {
  std::int32_t userId = 0;
  std::vector<LxRtrTakeData2> takes;
};

// The lock/protect states to write into the model: the items in order up to the first whose
// operation code is unknown. `eOperation` is the state written (a force release writes release).
struct SetRtrLPRRequest {
  std::int32_t userId = 0;
  std::vector<LxRtrLPRSetData> items;
};

// Flags word of a take by device: bits 0-7 mode (0 manual, else automatic), 8-15 the machine-
// control router flag (1 or 2), 16-23 chop (1) or free source (2). Mirrored: sync flag 1.
LxDevTakeData2 DecodeDevTakeItem(std::uint32_t dstVlid, std::uint32_t srcDev, std::uint32_t srcVlid, std::uint32_t flags);
// Flags word of a take by level: as above without free source; bits 24-31 = 4: sync flag 2, else 1.
LxRtrTakeData2 DecodeRtrTakeItem(std::uint32_t srcPort, std::uint32_t levelId, std::uint32_t dstPort, std::uint32_t flags);

std::optional<DevTakeRequest> DecodeDevTake(const lx::lxep::LxepMessage& message);
std::optional<RtrTakeRequest> DecodeRtrTake(const lx::lxep::LxepMessage& message);
std::optional<SetRtrLPRRequest> DecodeSetRtrLPR(const lx::lxep::LxepMessage& message);

}  // namespace rtr_partner

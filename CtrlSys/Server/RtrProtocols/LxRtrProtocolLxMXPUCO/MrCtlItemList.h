// The item list that a master-control processor answers status queries with: after the 20-byte
// reply header, a count and that many items, each an item ID, a value count and the values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lx::mrctl {

// The most values one item may carry; more makes the whole reply invalid.
inline constexpr std::uint32_t kMaxItemValues = 2042;

// One item with one to three values; the values it does not carry are 0.
struct MrCtlItem {
  std::uint32_t id = 0;
  std::uint32_t count = 0;
  std::uint32_t val1 = 0, val2 = 0, val3 = 0;
  bool operator==(const MrCtlItem&) const = default;
};
using MrCtlItemList = std::vector<MrCtlItem>;

// Decodes a whole reply (all words in host order, header included) into `list`. Items with no
// value or with more than three are passed over. Returns 0; the error code of an error reply; or
// 32 (invalid data, the list emptied) when the reply is too short to hold its count, when an item
// or its values run past the end of the reply, or when a value count is above kMaxItemValues.
std::int32_t DecodeItemList(std::span<const std::uint32_t> reply, MrCtlItemList& list);

}  // namespace lx::mrctl

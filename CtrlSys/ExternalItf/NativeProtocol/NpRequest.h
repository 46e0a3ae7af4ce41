// The fields of the requests whose layout is more than a list: takes by name with several
// sources (TA), by index (TI, TJ), and the selectors of the BK and QN sub-commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx::np {

// At most this many entries in one TA or TJ request.
inline constexpr std::size_t kMaxTakeEntries = 32;

struct NpTakeSource {
  std::string source;  // a name (TA) or an index in hexadecimal (TJ)
  std::uint32_t bitmap = 0;
};

// TA: the destination name, a field as wide as it (ignored), the entry count (decimal), then per
// entry a source name and a level mask (decimal). Nothing for a count above 32 or one that the
// entries present do not fill.
struct NpMultiTake {
  std::string destination;
  std::vector<NpTakeSource> entries;
};
std::optional<NpMultiTake> ParseTakeTA(std::string_view parameter);
// TJ: destination index, entry count (hexadecimal), then per entry a source index and a level
// bitmap (hexadecimal); the same limits.
std::optional<NpMultiTake> ParseTakeTJ(std::string_view parameter);

// TI: destination index, source index of the same width, and the level number read at offset
// 2 x (width + 1) of the parameter.
struct NpIndexTake {
  std::uint32_t destination = 0;
  std::uint32_t source = 0;
  std::optional<std::uint32_t> level;  // none: all levels
};
NpIndexTake ParseTakeTI(std::string_view parameter);

// QN's list selector: "S", "D", "L" (a second byte below 'A' counts as none), "IS", "ID", or the
// other keys of the table; empty for a key not in it.
std::string QnSelector(std::string_view parameter);

}  // namespace lx::np

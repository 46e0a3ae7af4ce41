/*
 * Looks up the text of a status code in one of two tables built at compile time. The .def files
 * are lists of macro calls; each table defines the macro to make an Entry, includes its list and
 * undefines the macro again.
 */
#include "HybridStatus.h"

#include <array>
#include <utility>

namespace lx::hybrid {
namespace {

using Entry = std::pair<std::uint32_t, const char*>;

constexpr std::array kHybridStatuses{
#define HYBRID_STATUS(code, text) Entry{code, text},
#include "Server/Hybrid/Frame/HybridStatus.def"
#undef HYBRID_STATUS
};

constexpr std::array kLinkStatuses{
#define LINK_STATUS(code, text) Entry{code, text},
#include "Server/Hybrid/Frame/LinkStatus.def"
#undef LINK_STATUS
};

template <std::size_t N>
std::string Lookup(const std::array<Entry, N>& table, std::uint32_t code) {
  // A linear search: the first entry with the code wins.
  for (const auto& [c, text] : table) {
    if (c == code) return text;
  }
  return "Unknown status " + std::to_string(code);
}

}  // namespace

std::string HybridStatusText(std::uint32_t code) { return Lookup(kHybridStatuses, code); }
std::string LinkStatusText(std::uint32_t code) { return Lookup(kLinkStatuses, code); }

}  // namespace lx::hybrid

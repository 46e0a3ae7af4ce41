/*
 * Looks a status up in a table built at compile time from the .def entries.
 */
#include "Server/LxRtrServerCO/Core/StatusShortText.h"

#include <array>

namespace {

constexpr std::int32_t kStatusCount = 118;

constexpr std::array<const char*, kStatusCount> BuildTable() {
  std::array<const char*, kStatusCount> table{};
  // A value without an entry thus gives an empty text, not null.
  for (auto& text : table) text = "";
#define LX_STATUS_TEXT(value, text) table[value] = text;
#include "Server/LxRtrServerCO/Core/StatusShortText.def"
#undef LX_STATUS_TEXT
  return table;
}

// Being constexpr, an entry outside the table fails to compile.
constexpr std::array<const char*, kStatusCount> kTexts = BuildTable();

}  // namespace

const char* GetStatusShortText(std::int32_t status) {
  if (status < 0 || status >= kStatusCount) return "";
  return kTexts[static_cast<std::size_t>(status)];
}

// The small types that the generated interface headers use: the enumerator-name tables and the
// description of a coclass (Platform/Com/CoClassInfo.h).
#pragma once

#include <cstdint>
#include <iterator>

#include "Platform/Com/CoClassInfo.h"
#include "Platform/Com/Guid.h"

namespace lx {

struct EnumEntry {
  std::int32_t value;
  const char* name;
};

// The name stored for `value` in `table`, or nullptr when the table has none.
template <std::size_t N>
constexpr const char* FindEnumName(const EnumEntry (&table)[N], std::int32_t value) {
  for (const EnumEntry& e : table) {
    if (e.value == value) return e.name;
  }
  return nullptr;
}

}  // namespace lx

// Reading the comma-separated decimal fields of a router's ASCII reply.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lx::rtrprotocol {

// The decimal number that starts at `at` (nothing when it does not fit 32 bits); `at` moves
// behind the next comma, or to the end of the reply when there is none.
inline std::optional<std::int32_t> ReadNumberField(std::string_view reply, std::size_t& at) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(reply.data() + at, reply.data() + reply.size(), value);
  const std::size_t comma = reply.find(',', static_cast<std::size_t>(end - reply.data()));
  at = comma == std::string_view::npos ? reply.size() : comma + 1;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace lx::rtrprotocol

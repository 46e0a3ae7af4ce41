/*
 * Translates the router server's level numbers into Probel matrix and level numbers and back. The
 * init string selects an addressing mode once; Split then applies it to a level number, and Where
 * adds the combined byte and the choice of general or extended messages. LevelKey goes the other
 * way, so that a report arriving with a matrix and level is filed under the number a poll will
 * look up. Split and LevelKey therefore have to change together.
 */
#include "LxRtrProtocolProBelCO/ProBelAddressing.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lx::probel {

namespace {

constexpr std::int32_t kLastGeneralPort = 1024;  // 1023 from 0
constexpr std::int32_t kLastGeneralLevel = 15;
constexpr std::uint32_t kMatrixAndLevelBase = 256;

bool HasAny(const std::string& text, std::initializer_list<std::string_view> options) {
  return std::any_of(options.begin(), options.end(),
                     [&](std::string_view option) { return text.find(option) != std::string::npos; });
}

// Converts a number counted from 1 to one counted from 0; zero and negative numbers give 0, the
// same as 1 does, instead of wrapping.
std::uint32_t FromOne(std::int32_t number) { return number > 0 ? static_cast<std::uint32_t>(number - 1) : 0; }

}  // namespace

AddressingMode ParseAddressingMode(const std::string& initString) {
  // The brackets are part of the match, so "[m=l]" does not pass for "[m]". The order decides only
  // when the string holds several tags: "[m][ml]" gives MatrixOnly.
  if (HasAny(initString, {"[m]", "[M]"})) return AddressingMode::MatrixOnly;
  if (HasAny(initString, {"[m=l]", "[M=L]", "[l=m]", "[L=M]"})) return AddressingMode::MatrixEqualsLevel;
  if (HasAny(initString, {"[ml]", "[ML]", "[lm]", "[LM]"})) return AddressingMode::MatrixAndLevel;
  return AddressingMode::LevelOnly;
}

std::string DescribeAddressingMode(AddressingMode mode) {
  switch (mode) {
    case AddressingMode::MatrixOnly:
      return "Probel is in Matrix Only mode";
    case AddressingMode::MatrixEqualsLevel:
      return "Probel is in Matrix=Level Only mode";
    case AddressingMode::MatrixAndLevel:
      return "Probel is in Matrix,Level mode";
    case AddressingMode::LevelOnly:
      break;
  }
  return {};
}

Addressing::Parts Addressing::Split(std::int32_t level) const {
  switch (m_mode) {
    case AddressingMode::MatrixOnly:
      return {FromOne(level), 0};
    case AddressingMode::MatrixEqualsLevel:
      return {FromOne(level), FromOne(level)};
    case AddressingMode::MatrixAndLevel: {
      // This mode does not count from 1: level number 258 is matrix 1, level 2. Negative numbers
      // become 0 before the cast, which would otherwise make them huge.
      const auto n = static_cast<std::uint32_t>(std::max(level, 0));
      return {n / kMatrixAndLevelBase, n % kMatrixAndLevelBase};
    }
    case AddressingMode::LevelOnly:
      break;
  }
  return {0, FromOne(level)};
}

swp::MatrixLevel Addressing::Where(std::int32_t level, std::int32_t source, std::int32_t destination) const {
  const Parts parts = Split(level);
  swp::MatrixLevel where;
  where.matrix = static_cast<std::uint8_t>(parts.matrix);
  where.level = static_cast<std::uint8_t>(parts.level);
  if (parts.matrix <= swp::kMaxNibble && parts.level <= swp::kMaxNibble) {
    where.combined = swp::MakeMatrixLevelByte(parts.matrix, parts.level);
  }
  where.extended = NeedsExtended(level, source, destination);
  return where;
}

// Undoes Split. With matrix and level, matrix 1 and level 2 give 258 again; with matrix only,
// matrix 2 gives 3 and the level is ignored.
std::int32_t Addressing::LevelKey(std::uint32_t matrix, std::uint32_t level) const {
  if (!m_swp08) return 1;
  switch (m_mode) {
    case AddressingMode::MatrixOnly:
      return static_cast<std::int32_t>(matrix + 1);
    case AddressingMode::MatrixAndLevel:
      return static_cast<std::int32_t>(matrix * kMatrixAndLevelBase + level);
    case AddressingMode::MatrixEqualsLevel:
    case AddressingMode::LevelOnly:
      break;
  }
  return static_cast<std::int32_t>(level + 1);
}

bool Addressing::NeedsExtended(std::int32_t level, std::int32_t source, std::int32_t destination) const {
  if (!m_swp08) return false;
  if (source > kLastGeneralPort || destination > kLastGeneralPort) return true;
  // The parts are tested, not the whole number: 258 is well above 15, yet its parts 1 and 2 fit
  // the general form.
  if (m_mode == AddressingMode::MatrixAndLevel) {
    const Parts parts = Split(level);
    return parts.matrix > kLastGeneralLevel || parts.level > kLastGeneralLevel;
  }
  return level > kLastGeneralLevel;
}

}  // namespace lx::probel

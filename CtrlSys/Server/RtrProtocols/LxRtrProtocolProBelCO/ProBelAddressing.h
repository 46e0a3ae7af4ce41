// How the router server's level numbers meet Probel matrices and levels. SW-P-02 has one matrix
// and one level; SW-P-08 maps a level number onto a matrix and a level by the addressing mode
// the init string chooses, and takes the extended message forms where a number does not fit the
// general ones. Level, source and destination numbers here are the router server's (from 1).
#pragma once

#include <cstdint>
#include <string>

#include "Utilities/SwpProtocol/SwpController.h"

namespace lx::probel {

enum class AddressingMode { LevelOnly, MatrixOnly, MatrixEqualsLevel, MatrixAndLevel };

// "[m]"/"[M]" matrix only, "[m=l]" (and its spellings) matrix equals level, "[ml]" (and its
// spellings) matrix and level, tested in that order; level only without any.
AddressingMode ParseAddressingMode(const std::string& initString);
// The line that tells which mode was chosen; empty for the default.
std::string DescribeAddressingMode(AddressingMode mode);

class Addressing {
 public:
  Addressing() = default;
  Addressing(bool swp08, AddressingMode mode) : m_swp08(swp08), m_mode(mode) {}

  bool Swp08() const { return m_swp08; }
  AddressingMode Mode() const { return m_mode; }

  // The matrix and level (from 0) of a level number; the combined byte only when both fit four
  // bits; extended when `NeedsExtended` says so for the numbers of the request.
  swp::MatrixLevel Where(std::int32_t level, std::int32_t source, std::int32_t destination) const;
  // The key under which reports of a matrix and level (from 0) are kept: the level number that
  // addresses them. Always 1 under SW-P-02.
  std::int32_t LevelKey(std::uint32_t matrix, std::uint32_t level) const;
  // The key a poll of a level number reads.
  std::int32_t KeyOfLevel(std::int32_t level) const { return m_swp08 ? level : 1; }
  // SW-P-08 only: a source or destination above 1024, or a level (or, with matrix and level, a
  // matrix part or level part) above 15.
  bool NeedsExtended(std::int32_t level, std::int32_t source, std::int32_t destination) const;

 private:
  struct Parts {
    std::uint32_t matrix;
    std::uint32_t level;
  };
  Parts Split(std::int32_t level) const;

  bool m_swp08 = false;
  AddressingMode m_mode = AddressingMode::LevelOnly;
};

}  // namespace lx::probel

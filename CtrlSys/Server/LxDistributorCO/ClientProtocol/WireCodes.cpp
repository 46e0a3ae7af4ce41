/*
 * Translates between protocol words and the distributor's enumerations. Requests are read by
 * splitting a flags word into bytes or indexing an operation table; replies look up a state and
 * pick the code of the side asked for. Nothing here reports an error: unknown input leaves a field
 * alone, falls back to a default, or yields the caller's value.
 */
#include "WireCodes.h"

namespace lx::eecp::server {

namespace {

// The row index is the wire word, so the order is part of the protocol: 7 = 2 x 3 + 1 is the
// source force release.
constexpr LprOperation kLprOperations[] = {
    {lprLxLock, ddLxDestination, "dst lock"},
    {lprLxLock, ddLxSource, "src lock"},
    {lprLxProtect, ddLxDestination, "dst protect"},
    {lprLxProtect, ddLxSource, "src protect"},
    {lprLxRelease, ddLxDestination, "dst release"},
    {lprLxRelease, ddLxSource, "src release"},
    {lprLxForceRel, ddLxDestination, "dst force release"},
    {lprLxForceRel, ddLxSource, "src force release"},
};
constexpr std::uint32_t kDefaultOperation = 4;

struct StateCodes {
  LxLockProtRel state;
  std::uint32_t destination;
  std::uint32_t source;
};
constexpr StateCodes kStateCodes[] = {
    {lprLxLock, 1, 4}, {lprLxProtect, 2, 5}, {lprLxRelease, 3, 6}, {lprLxPathProtect, 7, 9}, {lprLxPathLock, 8, 10},
};

}  // namespace

void ApplyTakeFlags(std::uint32_t word, bool freeSourceAllowed, LxTakeMode& mode, LxTakeFlags& flags) {
  const std::uint32_t modeByte = word & 0xFF;
  const std::uint32_t mcByte = (word >> 8) & 0xFF;
  const std::uint32_t chopByte = (word >> 16) & 0xFF;
  if (modeByte == 0) mode = tmLxManual;
  if (modeByte == 1) mode = tmLxAutomatic;
  if (mcByte <= 2) flags.cMCRouterFlag = static_cast<std::int8_t>(mcByte);
  if (chopByte <= 1) flags.cChop = static_cast<std::int8_t>(chopByte);
  // Must follow the mode byte, which it overrides: 0x00020001 ends as free-source where allowed,
  // otherwise automatic.
  if (chopByte == 2 && freeSourceAllowed) mode = tmLxFreeSrc;
}

const LprOperation& LprOperationOf(std::uint32_t word) {
  return word < std::size(kLprOperations) ? kLprOperations[word] : kLprOperations[kDefaultOperation];
}

std::uint32_t LprStateCode(LxLockProtRel state, LxDevDirection side, std::uint32_t unknown) {
  for (const StateCodes& codes : kStateCodes) {
    if (codes.state == state) return side == ddLxSource ? codes.source : codes.destination;
  }
  return unknown;
}

}  // namespace lx::eecp::server

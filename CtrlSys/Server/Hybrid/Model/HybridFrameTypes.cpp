#include "HybridFrameTypes.h"

#include <array>

namespace lx::hybrid {
namespace {

constexpr std::array<FrameDimensions, 5> kFrameTypes{{
    {3108, 1, 16, 8, 144, 144, 9, 18, true},
    {3210, 1, 32, 32, 288, 576, 9, 18, true},
    {3432, 1, 64, 64, 576, 1152, 9, 18, true},
    {3433, 2, 128, 128, 1152, 1152, 9, 9, false},
    {3434, 2, 64, 64, 1152, 1152, 9, 9, false},
}};

// Groups of eight (output cards of 3432) or sixteen slots are wired to the internal slots out of
// order; each table gives the first internal slot of every group of slots in slot order.
constexpr std::array<std::uint32_t, 8> k3432OutputGroups{1, 17, 33, 49, 9, 25, 41, 57};
constexpr std::array<std::uint32_t, 4> kSixteenSlotGroups{1, 33, 17, 49};

bool UsesSixteenSlotGroups(std::uint32_t frameType, std::uint32_t side) {
  return frameType == 3433 || (frameType == 3432 && side != kOutputSide);
}

}  // namespace

std::optional<FrameDimensions> FindFrameDimensions(std::uint32_t frameType) {
  for (const FrameDimensions& d : kFrameTypes) {
    if (d.frameType == frameType) return d;
  }
  return std::nullopt;
}

std::uint32_t SlotToInternalSlot(std::uint32_t frameType, std::uint32_t slot, std::uint32_t side) {
  if (slot == 0 || slot > 64) return slot;
  const std::uint32_t zeroBased = slot - 1;
  if (frameType == 3432 && side == kOutputSide) return k3432OutputGroups[zeroBased / 8] + zeroBased % 8;
  if (UsesSixteenSlotGroups(frameType, side)) return kSixteenSlotGroups[zeroBased / 16] + zeroBased % 16;
  return slot;
}

bool IsHighBlockSlot(std::uint32_t frameType, std::uint32_t blockIndex, std::uint32_t side) {
  if (frameType == 3432 && side == kOutputSide) return (blockIndex / 8) % 2 == 1;  // 8-15, 24-31, ...
  if (UsesSixteenSlotGroups(frameType, side)) return (blockIndex / 16) % 2 == 1;  // 16-31, 48-63
  return false;
}

}  // namespace lx::hybrid

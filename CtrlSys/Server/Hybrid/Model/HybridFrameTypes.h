// The hybrid frame types: their dimensions, how a card slot maps to the frame's internal slot,
// and which card blocks use the upper 128 audio numbers of their block.
#pragma once

#include <cstdint>
#include <optional>

namespace lx::hybrid {

inline constexpr std::uint32_t kOutputSide = 0x40;  // the side bit of a slot byte and of `side` arguments
inline constexpr std::uint32_t kInputSide = 0;

struct FrameDimensions {
  std::uint32_t frameType;
  std::uint32_t frames;          // frame sections a card file may declare
  std::uint32_t inputCards;      // over all frames
  std::uint32_t outputCards;
  std::uint32_t numInputs;       // HS source ports
  std::uint32_t numOutputs;      // HS destination ports
  std::uint32_t portsPerInputCard;
  std::uint32_t portsPerOutputCard;
  bool doubleOutputCards;        // every output card has 18 ports over two 144-number blocks
};

// The dimensions of a known frame type; nothing for any other number.
std::optional<FrameDimensions> FindFrameDimensions(std::uint32_t frameType);

// The internal slot of a card slot (1-64) on one side; slot 0 stays 0.
std::uint32_t SlotToInternalSlot(std::uint32_t frameType, std::uint32_t slot, std::uint32_t side);

// True when the card of this block (0-63) uses audio numbers 17-144 of its block, not 1-128.
bool IsHighBlockSlot(std::uint32_t frameType, std::uint32_t blockIndex, std::uint32_t side);

}  // namespace lx::hybrid

// Label cells that carry a layout code, as the 4742 and the expansion panels stacked under it
// draw them: the code tells the panel which of the three lines hold text, and every cell goes out
// as 27 bytes (first marker, second marker, layout code, the three lines). The layout codes are
// kept beside the cells by their model; these helpers only decide and lay out the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "LabelPanel.h"

namespace lx::panel {

// The layout codes: only line 2 holds text, lines 1 and 3 hold it, all three hold it.
inline constexpr std::uint8_t kLayoutMiddleLine = 1;
inline constexpr std::uint8_t kLayoutOuterLines = 2;
inline constexpr std::uint8_t kLayoutThreeLines = 3;
inline constexpr std::size_t kLayoutCellBytes = 3 + LabelCell::kLines * LabelCell::kLineWidth;

// The code the cell's lines call for; none for any other combination (the cell keeps its code).
std::optional<std::uint8_t> LabelLayoutOf(const LabelCell& cell);

// Message 289, a block of label cells with layout codes: 1, 1, `part`, the 16-bit big-endian
// `announcedLength` (what the panel reads, not always the bytes that follow), then per cell its
// two markers, its layout code (3 where `layouts` has none) and its three lines, then `padding`
// zero bytes.
std::vector<std::uint8_t> LayoutLabelPayload(std::uint8_t part, std::uint16_t announcedLength,
                                             std::span<const LabelCell> cells,
                                             std::span<const std::uint8_t> layouts, std::size_t padding = 0);

}  // namespace lx::panel

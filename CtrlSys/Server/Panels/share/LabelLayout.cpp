#include "LabelLayout.h"

#include <algorithm>

namespace lx::panel {

namespace {

bool HasText(const LabelCell& cell, int line) {
  const std::string_view text = cell.Line(line);
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

}  // namespace

std::optional<std::uint8_t> LabelLayoutOf(const LabelCell& cell) {
  const bool first = HasText(cell, 0);
  const bool middle = HasText(cell, 1);
  const bool last = HasText(cell, 2);
  if (!first && middle && !last) return kLayoutMiddleLine;
  if (first && !middle && last) return kLayoutOuterLines;
  if (first && middle && last) return kLayoutThreeLines;
  return std::nullopt;
}

std::vector<std::uint8_t> LayoutLabelPayload(std::uint8_t part, std::uint16_t announcedLength,
                                             std::span<const LabelCell> cells,
                                             std::span<const std::uint8_t> layouts, std::size_t padding) {
  std::vector<std::uint8_t> bytes{0x01, 0x01, part, static_cast<std::uint8_t>(announcedLength >> 8),
                                  static_cast<std::uint8_t>(announcedLength & 0xFF)};
  bytes.reserve(bytes.size() + cells.size() * kLayoutCellBytes + padding);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const LabelCell& cell = cells[i];
    bytes.push_back(cell.marker1);
    bytes.push_back(cell.marker2);
    bytes.push_back(i < layouts.size() ? layouts[i] : kLayoutThreeLines);
    bytes.insert(bytes.end(), cell.text.begin(), cell.text.end());
  }
  bytes.insert(bytes.end(), padding, 0);
  return bytes;
}

}  // namespace lx::panel

// Label cells with layout codes: which lines call for which code, and the bytes of a block.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "LabelLayout.h"

namespace lx::panel {
namespace {

// A cell's three lines decide its layout code, and the block builder then writes header, cells and
// padding as bytes. The two steps are separate: the builder takes the codes it is handed and does
// not work them out from the text. The helper fills all three lines of a fresh cell, an empty
// string leaving blanks.
LabelCell Cell(const char* first, const char* middle, const char* last) {
  LabelCell cell;
  cell.SetLine(0, first);
  cell.SetLine(1, middle);
  cell.SetLine(2, last);
  return cell;
}

TEST(LabelLayoutTest, TheLinesHoldingTextGiveTheCode) {
  struct Case {
    const char* first;
    const char* middle;
    const char* last;
    std::optional<std::uint8_t> layout;
  } cases[] = {
      {"", "SRC01", "", kLayoutMiddleLine},
      {"UNLOCK", "", "PANEL", kLayoutOuterLines},
      {"A", "B", "C", kLayoutThreeLines},
      {"ONLY", "", "", std::nullopt},  // line 1 alone keeps the cell's code
      {"", "", "", std::nullopt},
      {"", "B", "C", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelLayoutOf(Cell(c.first, c.middle, c.last)), c.layout) << c.first << c.middle;
}

TEST(LabelLayoutTest, ABlockCarriesMarkersLayoutAndLinesPerCell) {
  std::array<LabelCell, 2> cells{Cell("", "SRC01", ""), Cell("X", "", "Y")};
  cells[1].marker1 = 1;
  cells[1].marker2 = 1;
  const std::array<std::uint8_t, 1> layouts{kLayoutMiddleLine};  // the second cell has none: 3
  const std::vector<std::uint8_t> payload = LayoutLabelPayload(2, 234, cells, layouts, 4);
  // Five header bytes, the two cells and the 4 padding bytes asked for. The 234 in the header is
  // the caller's argument, not counted from the cells.
  ASSERT_EQ(payload.size(), 5 + 2 * kLayoutCellBytes + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 5), (std::vector<std::uint8_t>{1, 1, 2, 0, 234}));
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 5, payload.begin() + 8), (std::vector<std::uint8_t>{0, 0, 1}));
  // SRC01 leaves three blanks in its line of 8, one before it and two after, between two blank
  // lines of 8.
  EXPECT_EQ(std::string(payload.begin() + 8, payload.begin() + 32), "         SRC01          ");
  const std::size_t second = 5 + kLayoutCellBytes;
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + second, payload.begin() + second + 3),
            (std::vector<std::uint8_t>{1, 1, 3}));
  // The code sent was 3 although only the outer lines hold text; the middle line still goes out as
  // 8 blanks.
  EXPECT_EQ(std::string(payload.begin() + second + 3, payload.begin() + second + 27), "   X               Y    ");
  EXPECT_EQ(std::vector<std::uint8_t>(payload.end() - 4, payload.end()), (std::vector<std::uint8_t>(4, 0)));
}

}  // namespace
}  // namespace lx::panel

// The demo site's 4708 desk panel as a scripted panel against the panel server and the real
// distributor and router server (root only): a cell and a source take to DST01, another client's
// take shows on the cell, and a preset named on the keypad is stored, then recalled and taken
// after the panel server has been restarted.
#include <gtest/gtest.h>

#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4708 = 12;
constexpr std::size_t kLampMessageSize = 61;
constexpr std::size_t kCellMessageSize = 421;

// The demo's 4708: cells 0-15, SRC01-SRC08 at 16-23, then its function and keypad keys.
enum Key : int { kSrc01 = 16, kGangTake = 24, kSave = 25, kLoad = 26, kLetterKey = 36 };

class Lx4708EndToEnd : public testing::ScriptedPanelEndToEnd {
 protected:
  Lx4708EndToEnd() : ScriptedPanelEndToEnd(lx::demo::kDemo4708Panel, kType4708) {}

  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }
  static std::string CellLine(const Payload& cells, int cell, int line) {
    const auto first = cells.begin() + 5 + cell * 26 + 2 + line * 8;
    return std::string(first, first + 8);
  }
  bool WaitForLamps(const std::function<bool(const Payload&)>& done) const { return WaitForLast(kLampMessageSize, done); }
  bool WaitForCellText(int cell, int line, const std::string& text) const {
    return WaitForLast(kCellMessageSize, [&](const Payload& cells) {
      return CellLine(cells, cell, line).find(text) != std::string::npos;
    });
  }
  std::string LastCells() const {
    const std::vector<Payload> cells = Received(kCellMessageSize);
    if (cells.empty()) return "(no cells)";
    std::string text;
    for (int cell = 0; cell < 4; ++cell) {
      text += "\n[" + CellLine(cells.back(), cell, 0) + "|" + CellLine(cells.back(), cell, 1) + "|" +
              CellLine(cells.back(), cell, 2) + "]";
    }
    return text;
  }
  // A source press on DST01's cell and its take.
  void SelectDst01AndPreset(int sourceKey) {
    Press(0);
    ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return (Lamp(lamps, 0) & 0x20) != 0; })) << "no cell selected";
    Press(sourceKey);
    ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kGangTake) == 0x12; })) << "no preset";
  }
};

TEST_F(Lx4708EndToEnd, TakesFollowsAnotherClientAndRecallsAPresetAfterARestart) {
  // At rest in the multi-destination source state: the sources are lit and DST01 is on cell 0.
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc01) == 0x12; }))
      << "no lamps from the panel server";
  ASSERT_TRUE(WaitForCellText(0, 2, "DST01")) << LastCells();

  SelectDst01AndPreset(kSrc01 + 4);
  Press(kGangTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 5; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForCellText(0, 0, "SRC05")) << LastCells();

  TakeAsAnotherClient(kDst01, 7);
  EXPECT_TRUE(WaitForCellText(0, 0, "SRC07")) << LastCells();

  // SRC03 on DST01 as preset 3, named "B" on the keypad.
  SelectDst01AndPreset(kSrc01 + 2);
  Press(kSave);
  Press(3);
  Press(kLetterKey);
  Press(2);
  ASSERT_TRUE(WaitForCellText(1, 0, "B")) << LastCells();
  Press(0);
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc01) == 0x12; })) << LastCells();

  StopPanelServer();
  StartPanelServer();
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc01) == 0x12; }))
      << "no lamps after the restart";
  Press(kLoad);
  ASSERT_TRUE(WaitForCellText(3, 0, "B")) << LastCells();
  Press(3);
  ASSERT_TRUE(WaitForCellText(0, 1, "SRC03")) << LastCells();
  Press(kGangTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 3; }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace lx::panel

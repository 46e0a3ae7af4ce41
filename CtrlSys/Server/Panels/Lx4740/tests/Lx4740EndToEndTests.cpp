// The demo's 4740 against a single active controller (root only): the panel server with the
// 4740 model serves a scripted label panel, a python3 process speaking the panel protocol on
// UDP. The panel shows its labels, takes, sees a take made by another client, locks its
// destination, runs the demo salvo and walks into and out of its set-up menu, each step seen in
// its lamps, labels and display; and its level keys.
#include <gtest/gtest.h>

#include "Lx4740.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

class Lx4740EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4740(models); }
};

TEST_F(Lx4740EndToEnd, RoutesLocksRunsASalvoAndWalksTheMenuFromThePanel) {
  WalkTheLabelPanel({lx::demo::kDemoPanel4740, 15, 9, "DEMO", "Main Menu", true});
}

// Page 2 of the demo's 4740: LEVELS CONTRACT takes DST01's levels in their groups, and then LEVEL
// EXPANDER lights in its place; LEVEL EXPANDER takes them one by one again. A source preset on
// the contracted levels is taken from page 1.
TEST_F(Lx4740EndToEnd, TheLevelKeysSwitchBetweenGroupedAndSingleLevels) {
  constexpr std::int32_t kToPage2 = 19, kBack = 20, kContract = 21, kExpander = 22, kSrc09 = 0, kLit = 0x10;
  testing::ScriptedTextPanel& panel = *m_panel;
  ASSERT_EQ(panel.Command("announce " + std::to_string(lx::demo::kDemoPanel4740) + " 15"), "ok");
  ASSERT_EQ(panel.WaitFor("DST01", kLabelDst1, 0x21), "ok");
  ASSERT_EQ(panel.PressUntil(kToPage2, "SRC09", kContract, kLit), "ok") << "page 2, levels single";
  ASSERT_EQ(panel.PressUntil(kContract, "", kExpander, kLit), "ok") << "contracted: the expander lights";
  ASSERT_EQ(panel.WaitFor("", kContract, 0x00), "ok");
  ASSERT_EQ(panel.PressUntil(kSrc09, "", kSrc09, 0x26), "ok") << "SRC09 preset on the grouped levels";
  ASSERT_EQ(panel.PressUntil(kExpander, "", kContract, kLit), "ok") << "expanded: the contract key lights";
  ASSERT_EQ(panel.PressUntil(kContract, "", kExpander, kLit), "ok");
  ASSERT_EQ(panel.PressUntil(kSrc09, "", kSrc09, 0x26), "ok");
  ASSERT_EQ(panel.PressUntil(kBack, "SRC01", kLabelTake, 0x15), "ok") << "page 1, the preset ready to take";
  ASSERT_EQ(panel.PressUntil(kLabelTake, "", kLabelSrc1, 0x12), "ok") << "SRC01 no longer the current source";
}

}  // namespace
}  // namespace lx::panel

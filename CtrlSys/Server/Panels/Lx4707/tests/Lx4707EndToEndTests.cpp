// The demo site's 4707 desk panel as a scripted panel (a python3 process speaking the panel
// protocol over UDP) against the panel server and the real distributor and router server, in a
// network namespace of the test's own (root only): a source press takes to DST01 and lights its
// button, another client's take moves the lamp and the screen, the panel lock darkens every
// other key, and the salvo button runs the DEMO salvo on its confirming second press.
#include <gtest/gtest.h>

#include <thread>

#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4707 = 19;
constexpr std::size_t kLampMessageSize = 119;
constexpr std::size_t kScreenMessageSize = 427;

class Lx4707EndToEnd : public testing::ScriptedPanelEndToEnd {
 protected:
  Lx4707EndToEnd() : ScriptedPanelEndToEnd(lx::demo::kDemo4707Panel, kType4707) {}

  bool WaitForLamps(const std::function<bool(const Payload&)>& done) const { return WaitForLast(kLampMessageSize, done); }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }

  // The characters of the last screen message, line by line.
  std::string LastScreen() const {
    const std::vector<Payload> screens = Received(kScreenMessageSize);
    if (screens.empty()) return "(no screen)";
    std::string text;
    for (int line = 0; line < 8; ++line) {
      text += "\n" + std::string(screens.back().begin() + 90 + line * 42, screens.back().begin() + 90 + (line + 1) * 42);
    }
    return text;
  }

  bool WaitForScreenText(const std::string& text) const {
    return WaitForLast(kScreenMessageSize, [&](const Payload& screen) {
      return std::string(screen.begin() + 90, screen.begin() + 426).find(text) != std::string::npos;
    });
  }

  std::int32_t VideoSourceOfDst01() { return VideoSourceOf(kDst01); }
};

TEST_F(Lx4707EndToEnd, SelectsTakesFollowsOtherClientsLocksAndRunsASalvo) {
  // Buttons 0-9 are SRC01-SRC10 to DST01; the panel starts on DST01's XY page.
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 4) == 0x12 && Lamp(lamps, 23) == 0x15; }))
      << "no lamps from the panel server";
  ASSERT_TRUE(WaitForScreenText("DST01")) << LastScreen();

  Press(4);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOfDst01() == 5; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 4) == 0x22; }));
  EXPECT_TRUE(WaitForScreenText("SRC05")) << LastScreen();

  // Another client routes SRC07: the panel's lamp and screen follow.
  TakeAsAnotherClient(kDst01, 7);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 6) == 0x22 && Lamp(lamps, 4) == 0x12; }));
  EXPECT_TRUE(WaitForScreenText("SRC07")) << LastScreen();

  // Locked, only the lock key is lit and a source press takes nothing.
  Press(23);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) {
    int lit = 0;
    for (std::size_t i = 3; i < lamps.size(); ++i) lit += lamps[i] != 0;
    return Lamp(lamps, 23) == 0x25 && lit == 1;
  }));
  Press(2);
  Press(23);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 23) == 0x15; }));
  EXPECT_EQ(VideoSourceOfDst01(), 7);

  // The DEMO salvo (SRC01 to DST01) runs on the second press after the site's debounce time.
  Press(19);
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 19) == 0x22; })) << "the salvo was not armed";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past SALVO_BTN_DEBOUNCE (250 ms)
  EXPECT_EQ(VideoSourceOfDst01(), 7);
  Press(19);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOfDst01() == 1; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 0) == 0x22 && Lamp(lamps, 19) == 0x12; }));
}

}  // namespace
}  // namespace lx::panel

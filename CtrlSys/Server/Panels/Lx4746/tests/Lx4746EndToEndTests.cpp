// The demo site's 4746 as a panel of its own under its running 4742 master: both played by
// scripted panels (python3 processes speaking the panel protocol over UDP) against the panel
// server and the real distributor and router server, in a network namespace of the test's own
// (root only). The 4746 announces itself from 127.0.0.2, on the port its master's panel answers
// from, where the master draws it; a press on it reaches the master, the master's take goes to
// the distributor, and the 4746's lamps follow that take and another client's. And the 4746 on
// its own, showing its screen on its buttons through a selection, its take, another client's take
// and a level assignment.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "Lx4742.h"
#include "Lx4746.h"
#include "testutils/StackedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4742 = 17;
constexpr std::uint8_t kType4746 = 27;
constexpr std::size_t kMasterLamps = 39;
constexpr std::size_t kExpansionLamps = 3 + 46;
constexpr std::size_t kLabelBlock = 248;
constexpr int kMasterTake = 8;
constexpr std::uint8_t kCurrentSource = 0x26;
// The 4746's buttons 0 and 1: SRC17 and SRC18 (see the demo site's desk4746.cfg).
constexpr int kSrc17 = 0;
constexpr int kSrc18 = 1;

class Lx4746UnderItsMaster : public testing::StackedPanelEndToEnd {
 protected:
  Lx4746UnderItsMaster() : StackedPanelEndToEnd(lx::demo::kDemo4742Panel, kType4742) {}

  void StartExpansion() { StartStacked(lx::demo::kDemo4746Expansion, kType4746); }
  bool WaitForExpansionLamps(const std::function<bool(const Payload&)>& done) const {
    return WaitForStackedLast(kExpansionLamps, done);
  }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }
};

TEST_F(Lx4746UnderItsMaster, APressOnTheExpansionIsTheMastersAndItsLampsFollowTheTakes) {
  ASSERT_TRUE(WaitForLast(kMasterLamps, [](const Payload& lamps) { return lamps[3] == kCurrentSource; }))
      << "the master is not running";
  StartExpansion();

  // Released by its master and registered with it, the 4746 is drawn at its address: SRC17 on
  // its button 0, in its first label block.
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        for (const Payload& block : StackedReceived(kLabelBlock)) {
          if (block[2] == 0 && std::string(block.begin() + 5, block.begin() + 5 + 27).find(" SRC17  ") !=
                                   std::string::npos) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(30)))
      << "the master drew no labels on the 4746: " << StackedJournal();
  const auto expansion =
      std::dynamic_pointer_cast<CLx4746>(m_server->GetPanelById(lx::demo::kDemo4746Expansion));
  ASSERT_NE(expansion, nullptr) << "the 4746 has no panel object of its own";
  EXPECT_TRUE(expansion->IsClient());

  // SRC17 pressed on the 4746: the master's preset, high on the 4746; the master's TAKE routes it.
  PressOnStacked(kSrc17);
  ASSERT_TRUE(WaitForExpansionLamps([](const Payload& lamps) { return (Lamp(lamps, kSrc17) & 0xF0) == 0x20; }))
      << "the press did not reach the master: " << StackedJournal();
  Press(kMasterTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 17; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForExpansionLamps([](const Payload& lamps) { return Lamp(lamps, kSrc17) == kCurrentSource; }));

  // Another client routes SRC18: the 4746's lamps follow.
  TakeAsAnotherClient(kDst01, 18);
  EXPECT_TRUE(WaitForExpansionLamps([](const Payload& lamps) {
    return Lamp(lamps, kSrc18) == kCurrentSource && Lamp(lamps, kSrc17) != kCurrentSource;
  })) << StackedJournal();
}

// The demo's 4746 as a panel on its own (its file rewritten: stand-alone, in the display-and-
// buttons mode, XY on DST01): SRC01 to SRC04 at 5 to 8, the level selections of slots 0 to 2 at
// 9 to 11, LEVEL ASSIGN at 12, TAKE at 13, the panel lock at 14, MENU at 15, INFO at 16, the
// DEMO salvo at 17; its screen on buttons 0-4 and 23-27.
class Lx4746OnItsOwn : public testing::ScriptedPanelEndToEnd {
 protected:
  static constexpr int kSrc02 = 6, kSrc04 = 8, kSlot0 = 9, kSlot1 = 10, kLevelAssign = 12, kTake = 13, kLock = 14,
                       kMenu = 15, kInfo = 16, kSalvo = 17;

  Lx4746OnItsOwn() : ScriptedPanelEndToEnd(lx::demo::kDemo4746Expansion, kType4746) {}

  void SetUp() override {
    ScriptedPanelEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StopPanelServer();
    std::string text =
        "DEVICE_TYPE\tLX4746\nPANEL_BEHAVIOR_MODEL\tPANEL_STANDALONE_MODE\n"
        "PANEL_DISPLAY_MODEL\tDISPLAY_AND_BUTTONS_MODE\nPANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n"
        "PAGE_NAME\t1\tMAIN\n";
    const auto button = [&text](const char* function, int index, int p1) {
      text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
              std::to_string(p1) + "\t0\t0\t2\n";
    };
    for (int n = 0; n < 4; ++n) button("SOURCE", 5 + n, n + 1);
    for (int slot = 0; slot < 3; ++slot) button("SELECTION", kSlot0 + slot, slot);
    button("LEVEL_ASSIGN", kLevelAssign, 0);
    button("TAKE", kTake, 0);
    button("PANEL_LOCK", kLock, 0);
    button("MENU", kMenu, 0);
    button("INFO", kInfo, 0);  // also the menu's EXIT key
    button("SALVO", kSalvo, 1);  // the DEMO salvo: SRC01 to DST01
    std::ofstream(m_rig.Root() / "usersys/live/panels/desk4746.cfg", std::ios::trunc) << text;
    StartPanelServer();
  }

  std::optional<LxDevDstXPTInfo> CrosspointOf(std::int32_t destination, std::int32_t level) {
    std::vector<LxDevDstXPTInfo> crosspoints;
    LxStatus status = sLxFailed;
    if (m_rig.DevControl()->GetXPTForDsts({{destination, level}}, &crosspoints, &status) != S_OK ||
        crosspoints.empty()) {
      return std::nullopt;
    }
    return crosspoints[0];
  }

  bool WaitForLine(int button, int line, const std::string& text) const {
    return testing::WaitUntil(
        [&] {
          const std::optional<testing::LabelFace> face = testing::LastLabelFace(Received(kLabelBlock), button, line);
          return face && face->line == text;
        },
        std::chrono::seconds(20));
  }
};

TEST_F(Lx4746OnItsOwn, ItsScreenOnItsButtonsFollowsASelectionTheTakesAndALevelAssignment) {
  // Its screen on the two rows, lit 0x23: the XY page of DST01 under the column headings.
  ASSERT_TRUE(WaitForLast(kExpansionLamps, [](const Payload& lamps) { return lamps[3] == 0x23 && lamps[3 + 27] == 0x23; }))
      << "the 4746 is not running on its own";
  EXPECT_TRUE(WaitForLine(0, 1, "X - Y   "));
  EXPECT_TRUE(WaitForLine(1, 0, " PRESET "));
  const std::optional<testing::LabelFace> heading = testing::LastLabelFace(Received(kLabelBlock), 1, 0);
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->marker1, 1);
  EXPECT_TRUE(WaitForLine(3, 1, "DST01   ")) << "the first level's destination";

  // SRC02 selected: the preset column; taken: the status column, and DST01's video on SRC02.
  Press(kSrc02);
  EXPECT_TRUE(WaitForLine(1, 1, "SRC02   "));
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 2; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLine(2, 1, "SRC02   "));
  TakeAsAnotherClient(kDst01, 3);
  EXPECT_TRUE(WaitForLine(2, 1, "SRC03   ")) << "a take made elsewhere";

  // SRC04 preset, then a level assignment (the source level, then the destination level,
  // prompted on button 23): the take feeds DST01's second level from SRC04's first.
  Press(kSrc04);
  EXPECT_TRUE(WaitForLine(1, 1, "SRC04   "));
  Press(kLevelAssign);
  EXPECT_TRUE(WaitForLine(23, 1, "Select  "));
  EXPECT_TRUE(WaitForLine(23, 2, "Source  "));
  Press(kSlot0);
  EXPECT_TRUE(WaitForLine(23, 2, "Dest    "));
  Press(kSlot1);
  EXPECT_TRUE(WaitForLine(23, 1, "        ")) << "back on the XY page";
  EXPECT_TRUE(WaitForLast(kExpansionLamps, [](const Payload& lamps) { return lamps[3] == 0x23; }));
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        const std::optional<LxDevDstXPTInfo> video = CrosspointOf(kDst01, kVideo);
        const std::optional<LxDevDstXPTInfo> audio = CrosspointOf(kDst01, kAudio1);
        return video && video->lSrcDevID == 4 && audio && audio->lSrcDevID == 4 && audio->lSrcVLID == kVideo;
      },
      std::chrono::seconds(20)));
}

TEST_F(Lx4746OnItsOwn, ItsLockInformationPageAndSetUpMenuGiveTheScreenRowsBackAndItRunsASalvo) {
  const auto lampIs = [](int button, std::uint8_t expected) {
    return [button, expected](const Payload& lamps) { return lamps[3 + static_cast<std::size_t>(button)] == expected; };
  };
  ASSERT_TRUE(WaitForLast(kExpansionLamps, lampIs(0, 0x23))) << "the 4746 is not running on its own";
  ASSERT_TRUE(WaitForLine(1, 0, " PRESET "));

  // Locked: only the lock key lit (the screen rows too are dark), a press elsewhere inert.
  Press(kLock);
  EXPECT_TRUE(WaitForLast(kExpansionLamps, [](const Payload& lamps) {
    return lamps[3 + kLock] != 0 && lamps[3 + 0] == 0 && lamps[3 + kSrc02] == 0 && lamps[3 + 23] == 0;
  }));
  Press(kSrc02);
  Press(kLock);
  EXPECT_TRUE(WaitForLast(kExpansionLamps, lampIs(0, 0x23))) << "unlocked";
  EXPECT_TRUE(WaitForLine(1, 1, "        ")) << "the press while locked preset nothing";

  // The information page: the rows show its text, without the headings.
  Press(kInfo);
  EXPECT_TRUE(WaitForLine(1, 0, "        "));
  Press(kInfo);
  EXPECT_TRUE(WaitForLine(1, 0, " PRESET "));

  // The set-up menu over the whole panel, no local salvo recorder on a 4746; EXIT gives the rows
  // back to the screen.
  Press(kMenu);
  EXPECT_TRUE(WaitForLine(0, 0, "SOFTWARE"));
  EXPECT_TRUE(WaitForLine(16, 1, "  EXIT  "));
  EXPECT_TRUE(WaitForLast(kExpansionLamps, [](const Payload& lamps) {
    return lamps[3 + 0] == 0x12 && lamps[3 + 3] == 0x12 && lamps[3 + 4] == 0 && lamps[3 + kInfo] == 0x12;
  }));
  Press(kInfo);
  EXPECT_TRUE(WaitForLine(0, 1, "X - Y   "));
  EXPECT_TRUE(WaitForLast(kExpansionLamps, lampIs(0, 0x23)));

  // The DEMO salvo armed by its key and run by TAKE, over another client's SRC02.
  TakeAsAnotherClient(kDst01, 2);
  ASSERT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 2; }, std::chrono::seconds(20)));
  Press(kSalvo);
  EXPECT_TRUE(WaitForLast(kExpansionLamps, [](const Payload& lamps) {
    return (lamps[3 + kSalvo] & 0xF0) == 0x20 && lamps[3 + kTake] != 0;
  }));
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 1; }, std::chrono::seconds(20)));
}

}  // namespace
}  // namespace lx::panel

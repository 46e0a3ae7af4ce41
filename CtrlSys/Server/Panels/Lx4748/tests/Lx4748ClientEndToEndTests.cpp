// The demo's 4748 as the client panel of the demo's 4749 in its server behaviour (their files
// rewritten for it): both played by scripted panels (python3 processes speaking the panel
// protocol over UDP) against the panel server and the real distributor and router server, in a
// network namespace of the test's own (root only). The 4748 announces itself from 127.0.0.2 on
// the port the 4749's panel answers from, where the server draws it; its group's source and take,
// pressed on the 4748, reach the server, whose take goes to the distributor, and the 4748's lamps
// follow that take and another client's; its lock, menu and salvo keys are the server's too.
#include <gtest/gtest.h>

#include <fstream>

#include "Lx4748.h"
#include "Lx4749.h"
#include "testutils/StackedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4749 = 23;
constexpr std::uint8_t kType4748 = 24;
constexpr std::size_t kServerLamps = 3 + 28;
constexpr std::size_t kClientLamps = 3 + 27;
constexpr std::size_t kClientLabelGroup = 248;
constexpr std::size_t kClientNameLine = 35;
constexpr std::uint8_t kPresetLamp = 0x26;
constexpr std::uint8_t kCurrentLamp = 0x20;
constexpr std::uint8_t kLitLamp = 0x10;
// Per group of nine on the 4748: a source (SRC03, SRC04, SRC05) and a take at its first two;
// group 0 also has DEST LOCK, SALVO, PAGE DOWN and MENU after them. The server's TAKE is at 3.
constexpr int kGroup0Source = 0;
constexpr int kGroup0Take = 1;
constexpr int kGroup0Lock = 2;
constexpr int kGroup0Salvo = 3;
constexpr int kGroup0PageDown = 4;
constexpr int kGroup0Menu = 5;
constexpr int kServerTake = 3;
constexpr int kServerMenuExit = 16;
constexpr std::size_t kServerLabelGroup = 196;
constexpr int kServerLabelsPerGroup = 7;
constexpr std::chrono::seconds kStep(60);  // what one step may take on a loaded machine

std::string Button(const char* function, int index, const std::string& params) {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" + params +
         "\n";
}

class Lx4748AsAClientOfA4749 : public testing::StackedPanelEndToEnd {
 protected:
  Lx4748AsAClientOfA4749() : StackedPanelEndToEnd(lx::demo::kDemoPanel4749, kType4749) {}

  void SetUp() override {
    StackedPanelEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StopPanelServer();
    const std::filesystem::path panels = m_rig.Root() / "usersys/live/panels";
    std::ofstream(panels / "desk4749.cfg", std::ios::trunc)
        << "DEVICE_TYPE\tLX4749\nPANEL_BEHAVIOR_MODEL\tPANEL_SERVER_MODE\nDEFAULT_DST\t33\t0\nMULTI_DEST_LIMIT\t64\n"
        << "LX4748_CLIENT_PANEL\t" << lx::demo::kDemoPanel4748 << "\nPAGE_NAME\t1\tSERVER\n"
        << Button("SOURCE", 0, "1\t0\t0\t0") << Button("TAKE", kServerTake, "0\t0\t0\t0")
        << Button("USERDEFINED", kServerMenuExit, "0\t0\t0\t0") << "SALVO_LIST\t1\n";
    std::string client = "DEVICE_TYPE\tLX4748\nPANEL_BEHAVIOR_MODEL\tPANEL_CLIENT_MODE\nLX4748_SUBPANEL\t" +
                         std::to_string(lx::demo::kDemoPanel4749) + "\nDEFAULT_DESTS_IDS\t33\t34\t35\nPAGE_NAME\t1\tMAIN\n";
    for (int group = 0; group < 3; ++group) {
      client += Button("SOURCE", group * 9, std::to_string(3 + group) + "\t0\t0\t0\t\t\tSRC");
      client += Button("TAKE", group * 9 + 1, "0\t0\t0\t0");
    }
    client += Button("DEST_LOCK", kGroup0Lock, "0\t0\t0\t0") + Button("SALVO", kGroup0Salvo, "1\t0\t0\t0") +
              Button("PAGE_DOWN", kGroup0PageDown, "0\t0\t0\t0") + Button("MENU", kGroup0Menu, "0\t0\t0\t0");
    std::ofstream(panels / "desk4748.cfg", std::ios::trunc) << client;
    StartPanelServer();
  }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }
  static std::function<bool(const Payload&)> LampIs(int button, std::uint8_t lamp) {
    return [button, lamp](const Payload& lamps) { return Lamp(lamps, button) == lamp; };
  }
  // Both panels running and the 4748 drawn by its server at its address.
  void StartBoth() {
    ASSERT_TRUE(WaitForLast(kServerLamps, [](const Payload&) { return true; })) << "the 4749 is not running";
    StartStacked(lx::demo::kDemoPanel4748, kType4748);
    ASSERT_TRUE(WaitForStackedLast(kClientLamps, [](const Payload&) { return true; }, std::chrono::seconds(60)))
        << StackedJournal();
  }
};

TEST_F(Lx4748AsAClientOfA4749, ItsGroupsSourceAndTakeAreTheServersAndItsLampsFollowTheTakes) {
  ASSERT_TRUE(WaitForLast(kServerLamps, [](const Payload&) { return true; })) << "the 4749 is not running";
  StartStacked(lx::demo::kDemoPanel4748, kType4748);

  // Released by the panel server (a 4748 client starts 4 to 19 s after its server released it)
  // and registered with its server, the 4748 is drawn at its address: its groups' labels, lamps
  // and the destinations' names on its text display.
  EXPECT_TRUE(WaitForStackedLast(kClientLabelGroup, [](const Payload&) { return true; }, std::chrono::seconds(60)))
      << StackedJournal();
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, [](const Payload&) { return true; })) << StackedJournal();
  EXPECT_TRUE(WaitForStackedLast(kClientNameLine, [](const Payload& line) {
    return std::string(line.begin() + 11, line.begin() + 19) == " DST01  ";
  })) << StackedJournal();
  const auto client = std::dynamic_pointer_cast<CLx4748>(m_server->GetPanelById(lx::demo::kDemoPanel4748));
  ASSERT_NE(client, nullptr) << "the 4748 has no panel object of its own";
  EXPECT_TRUE(client->IsClient());

  // SRC03 on group 0: the server's preset of DST01, shown on the 4748; its TAKE routes it.
  PressOnStacked(kGroup0Source);
  ASSERT_TRUE(WaitForStackedLast(kClientLamps, [](const Payload& lamps) { return Lamp(lamps, kGroup0Source) == kPresetLamp; }))
      << "the press did not reach the server: " << StackedJournal();
  PressOnStacked(kGroup0Take);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 3; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, [](const Payload& lamps) { return Lamp(lamps, kGroup0Source) == kCurrentLamp; }))
      << StackedJournal();

  // Another client routes SRC04 there: SRC03 is no longer DST01's source on the 4748.
  TakeAsAnotherClient(kDst01, 4);
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, [](const Payload& lamps) { return Lamp(lamps, kGroup0Source) == kLitLamp; }))
      << StackedJournal();
}

// The lock, the set-up menu and a salvo pressed on the 4748 are the server's: its group's DEST
// LOCK locks and frees the group's destination (lit high while locked); its MENU opens the
// server's set-up menu, left with the server's EXIT; its SALVO opens the server's salvo state,
// its page key chooses the DEMO salvo and the server's TAKE runs it.
TEST_F(Lx4748AsAClientOfA4749, ItsLockMenuAndSalvoKeysAreTheServers) {
  StartBoth();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0Lock, kLitLamp), kStep)) << StackedJournal();

  PressOnStacked(kGroup0Lock);
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0Lock, kCurrentLamp), kStep)) << "locked: " << StackedJournal();
  PressOnStacked(kGroup0Lock);
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0Lock, kLitLamp), kStep)) << "freed: " << StackedJournal();

  const auto serverMenuShown = [&] {
    const auto face = testing::LastLabelFace(Received(kServerLabelGroup), 0, 0, kServerLabelsPerGroup);
    return face && face->line == "SOFTWARE";
  };
  PressOnStacked(kGroup0Menu);
  EXPECT_TRUE(testing::WaitUntil(serverMenuShown, kStep)) << "the server's menu";
  Press(kServerMenuExit);
  EXPECT_TRUE(testing::WaitUntil([&] { return !serverMenuShown(); }, kStep)) << "the menu left";
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0Menu, kLitLamp), kStep)) << StackedJournal();

  TakeAsAnotherClient(kDst01, 4);
  ASSERT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 4; }, kStep));
  PressOnStacked(kGroup0Salvo);
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0PageDown, 0x12), kStep)) << "the salvo state: " << StackedJournal();
  PressOnStacked(kGroup0PageDown);
  EXPECT_TRUE(WaitForStackedLast(kClientLamps, LampIs(kGroup0PageDown, 0), kStep)) << "the DEMO salvo chosen: " << StackedJournal();
  Press(kServerTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 1; }, kStep))
      << "the DEMO salvo routes SRC01 to DST01";
}

}  // namespace
}  // namespace lx::panel

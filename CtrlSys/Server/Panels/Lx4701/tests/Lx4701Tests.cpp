// The 4701 over the demo site and an in-process distributor: the set-up menu walked press by
// press against the datagrams the panel is sent, the PIN rules, the state table's toggles and
// the panel lock, and the local salvo erase.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "Database/DemoSite.h"
#include "Lx4701.h"
#include "PanelModelTestSite.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kSystemPin = 2468;

// Buttons: selections 0-7 at 0-7, digits 1..9,0 at 10-19, then the function buttons.
enum Button : std::int32_t {
  kMenu = 20, kClear, kLock, kReverse, kBroadcast, kDest, kDestZero, kPageUp, kPageDown, kSalvo, kTake, kMode,
};

std::string ButtonLines() {
  std::string text;
  auto add = [&](const char* name, int index, int p1, int p4) {
    text += std::string("PANEL_BUTTON_FUNCTION\t") + name + "\t" + std::to_string(index) + "\t" + std::to_string(p1) +
            "\t0\t0\t" + std::to_string(p4) + "\n";
  };
  for (int i = 0; i < 8; ++i) add("PANEL_BUTTON_SELECTION", i, i, 0);
  for (int key = 1; key <= 10; ++key) add("PANEL_BUTTON_CATEGORY", 9 + key, 0, key);
  add("PANEL_BUTTON_MENU", kMenu, 0, 0);
  add("PANEL_BUTTON_CLEAR", kClear, 0, 0);
  add("PANEL_BUTTON_PANEL_LOCK", kLock, 0, 0);
  add("PANEL_BUTTON_REVERSE", kReverse, 0, 0);
  add("PANEL_BUTTON_BROADCAST", kBroadcast, 0, 0);
  add("PANEL_BUTTON_DESTINATION", kDest, 1001, 0);
  add("PANEL_BUTTON_DESTINATION", kDestZero, 0, 0);
  add("PANEL_BUTTON_PAGE_UP", kPageUp, 0, 0);
  add("PANEL_BUTTON_PAGE_DOWN", kPageDown, 0, 0);
  add("PANEL_BUTTON_SALVO", kSalvo, 0, 0);
  add("PANEL_BUTTON_TAKE", kTake, 0, 0);
  add("PANEL_BUTTON_XY_MD_MODE", kMode, 0, 0);
  return text;
}

class Lx4701Test : public testing::PanelModelTestSite {
 protected:
  static constexpr const char* kPanelConfig =
      "LX4701\t1\n"
      "PANEL_CONFIG\tARDO_4701_NORMAL\t0\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n";

  LxPanelStartParams Params(const std::string& extra) {
    LxPanelStartParams params = StartParams(kPanelConfig + ButtonLines() + extra, "LX4701");
    params.systemPin = kSystemPin;
    return params;
  }
  void Start(const std::string& extra = {}) {
    ASSERT_TRUE(m_panel.Initialize(Params(extra)));
    m_session.Take();
  }

  // Presses in order; what the panel was sent as message 289 afterwards.
  std::vector<std::vector<std::uint8_t>> Press(std::initializer_list<std::int32_t> buttons) {
    for (std::int32_t button : buttons) m_panel.PressButton(button);
    return m_session.Payloads(289);
  }
  void Key(std::uint32_t number) {
    for (char digit : std::to_string(number)) m_panel.PressButton(digit == '0' ? 19 : 9 + (digit - '0'));
  }
  std::int32_t Lamp(std::int32_t index) { return m_panel.Buttons().GetButton(index)->lamp; }

  static std::vector<std::uint8_t> LampMessage(const std::vector<std::pair<int, std::uint8_t>>& lit) {
    std::vector<std::uint8_t> payload(49, 0);
    payload[0] = 1;
    payload[2] = 46;
    for (const auto& [index, lamp] : lit) payload[3 + index] = lamp;
    return payload;
  }
  static std::string ScreenText(const std::vector<std::uint8_t>& payload) {
    return payload.size() == 425 ? std::string(payload.begin() + 89, payload.end()) : std::string();
  }

  CLx4701 m_panel;
};

TEST_F(Lx4701Test, TheMenuIsWalkedAgainstItsDatagrams) {
  Start();
  // Opening the menu: the screen (425 bytes, 336 characters) and the main page's lamps.
  std::vector<std::vector<std::uint8_t>> sent = Press({kMenu});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin(), sent[0].begin() + 5), (std::vector<std::uint8_t>{1, 1, 1, 1, 80}));
  EXPECT_EQ(sent[0].size(), 425u);
  EXPECT_EQ(sent[1], LampMessage({{0, 18}, {1, 18}, {2, 18}, {3, 18}, {4, 18}, {5, 18}, {7, 18}, {kMenu, 34}}));
  EXPECT_TRUE(std::filesystem::exists(m_folder / "panel_id12" / "local.701"));  // written on every opening

  // Table of pages: the presses from the main page, and the lamps the page lights.
  struct Walk {
    std::int32_t selection;
    std::int32_t page;
    std::vector<std::pair<int, std::uint8_t>> lamps;
  };
  const Walk walks[] = {
      {0, CLx4701::kVersionsPage, {{7, 18}, {kMenu, 34}}},
      {1, CLx4701::kUserPage, {{7, 18}, {kMenu, 34}}},
      {2, CLx4701::kPanelIdPage, {{5, 18}, {6, 18}, {kMenu, 34}}},  // the PIN first, even with USER_PROGRAM
      {5, CLx4701::kForceReleasePage, {{0, 18}, {7, 18}, {kMenu, 34}}},
      {4, CLx4701::kLocalSalvoPage, {{0, 18}, {4, 18}, {7, 18}, {kMenu, 34}}},
  };
  for (const Walk& walk : walks) {
    sent = Press({walk.selection});
    EXPECT_EQ(m_panel.MenuPageShown(), walk.page) << walk.selection;
    ASSERT_FALSE(sent.empty()) << walk.selection;
    EXPECT_EQ(sent.back(), LampMessage(walk.lamps)) << walk.selection;
    Press({walk.page == CLx4701::kPanelIdPage ? 6 : 7});
    EXPECT_EQ(m_panel.MenuPageShown(), CLx4701::kMainPage) << walk.selection;
  }
  Press({7});
  EXPECT_EQ(m_panel.State(), CLx4701::kXYSource);
}

TEST_F(Lx4701Test, ThePinPageTakesTheSystemPinOrTheAccessCode) {
  Start("SETUP_ACCESS_CODE\t135790\n");
  const std::tuple<std::uint32_t, bool> cases[] = {
      {kSystemPin, true}, {135790, true}, {480713, false}, {1111, false}, {0, false}};
  std::int32_t expected = ConfigTag("NREL");
  for (const auto& [pin, accepted] : cases) {
    Press({kMenu, 5, 0});  // force release, then the PIN entry
    ASSERT_EQ(m_panel.MenuPageShown(), CLx4701::kPinPage);
    if (pin) Key(pin);
    m_session.Take();
    const std::vector<std::vector<std::uint8_t>> sent = Press({7});
    EXPECT_EQ(m_panel.MenuPageShown(), CLx4701::kForceReleasePage) << pin;
    if (accepted) expected = expected == ConfigTag("FREL") ? ConfigTag("NREL") : ConfigTag("FREL");
    EXPECT_EQ(m_panel.Settings().releaseMode, expected) << pin;
    EXPECT_EQ(m_panel.RouteBuilder()->ReleaseMode(), expected == ConfigTag("FREL") ? lprLxForceRel : lprLxRelease);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ScreenText(sent.front()).find("Bad PIN") != std::string::npos, !accepted) << pin;
    Press({7, 7});  // back to the main page and out
  }
}

TEST_F(Lx4701Test, TheDefaultAccessCodeStandsWhenNoneIsSet) {
  Start();
  Press({kMenu, 5, 0});
  Key(CLx4701::kDefaultAccessCode);
  Press({7});
  EXPECT_EQ(m_panel.Settings().releaseMode, ConfigTag("FREL"));
}

TEST_F(Lx4701Test, TheIdChangeNeedsThePinAndKeepsEightDigits) {
  Start("USER_PROGRAM\tTRUE\n");
  Press({kMenu, 2});
  Key(77);  // digits are dark until the PIN is accepted
  Press({7});
  EXPECT_TRUE(m_host.changes.empty());
  Press({5});
  Key(kSystemPin);
  Press({7});
  ASSERT_EQ(m_panel.MenuPageShown(), CLx4701::kPanelIdPage);
  EXPECT_EQ(Lamp(7), 18);
  Key(123456789);  // the first digit falls off
  Press({7});
  // The change is recorded by the host, which renumbers within a second.
  ASSERT_EQ(m_host.changes.size(), 1u);
  EXPECT_EQ(m_host.changes[0], std::make_pair(12, 23456789));
}

TEST_F(Lx4701Test, TheLowerLevelRisesOnlyWhileItStaysTenBelowTheUpper) {
  // The levels stay 10 apart: a raise that would bring them closer is no raise.
  const std::tuple<int, int, int> cases[] = {{100, 90, 90}, {100, 80, 90}, {100, 85, 85}, {60, 40, 50}};
  for (const auto& [upper, lower, expected] : cases) {
    Write("panel_id12/local.701", "PANEL_BUTTON_ILLUMINATION\t" + std::to_string(upper) + "\t" +
                                      std::to_string(lower) + "\t1\n");
    CLx4701 panel;
    LxPanelStartParams params = Params({});
    ASSERT_TRUE(panel.Initialize(params));
    for (std::int32_t button : {std::int32_t{kMenu}, 3, 0, std::int32_t{kPageUp}}) panel.PressButton(button);
    EXPECT_EQ(panel.Settings().illumination.lower, expected) << upper << "/" << lower;
    panel.PressButton(6);  // cancel: the levels of the file return
    EXPECT_EQ(panel.Settings().illumination.lower, lower);
  }
}

TEST_F(Lx4701Test, TakeOptionsToggleAndTheLockedPanelAnswersOnlyItsLockButton) {
  Start();
  Press({kReverse});
  EXPECT_EQ(m_panel.TakeOptions()[0], 1);
  Press({kReverse});
  EXPECT_EQ(m_panel.TakeOptions()[0], 0);
  Press({kReverse, kBroadcast});
  EXPECT_EQ(m_panel.TakeOptions()[0], 2);

  Press({kDestZero});  // a destination button without a device changes nothing
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().DestinationDevice(), 0);

  Press({kLock});
  EXPECT_EQ(m_panel.State(), CLx4701::kLocked);
  EXPECT_EQ(Lamp(kLock), 33);
  EXPECT_EQ(Lamp(kBroadcast), 0);
  Press({kBroadcast, kMenu, kSalvo});
  EXPECT_EQ(m_panel.State(), CLx4701::kLocked);
  EXPECT_EQ(m_panel.TakeOptions()[0], 2);
  Press({kLock});
  EXPECT_EQ(m_panel.State(), CLx4701::kXYSource);
}

TEST_F(Lx4701Test, OnTheListOnlyDigitsThatLeadToAPageAreLit) {
  // The digit buttons 1..9, 0 after the digits keyed before; a page is 8 entries of the limit.
  struct Case {
    int limit;
    std::vector<int> keyed;
    std::vector<int> litDigits;
  };
  const Case cases[] = {
      {16, {}, {1, 2}},
      {80, {1}, {0}},  // 1 then 0 is page 10, entries 72 to 79
      {8, {}, {1}},
  };
  for (const Case& c : cases) {
    CLx4701 panel;
    ASSERT_TRUE(panel.Initialize(Params("MULTI_DEST_LIMIT\t" + std::to_string(c.limit) + "\n")));
    panel.PressButton(kMode);
    ASSERT_EQ(panel.State(), CLx4701::kMDList);
    for (int digit : c.keyed) panel.PressButton(digit == 0 ? 19 : 9 + digit);
    std::vector<int> lit;
    for (int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
      if (panel.Buttons().GetButton(digit == 0 ? 19 : 9 + digit)->lamp == 0x12) lit.push_back(digit);
    }
    EXPECT_EQ(lit, c.litDigits) << c.limit;
    EXPECT_EQ(panel.Buttons().GetButton(kClear)->lamp, c.keyed.empty() ? 0 : 0x12) << c.limit;
  }
}

TEST_F(Lx4701Test, ErasingALocalSalvoDeletesOnlyInThePanelsSalvoFolder) {
  const std::filesystem::path outside = m_folder / "keep.svo";
  std::ofstream(outside) << "x";
  const std::filesystem::path folder = m_folder / "panel_id12" / "localsalvos";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "2.svo") << "x";
  std::filesystem::create_symlink(outside, folder / "3.svo");
  // Rows as a local file names them: one climbing out of the folder, one of the panel's own, and
  // one whose file in the folder leads out of it.
  Write("panel_id12/local.701", "LOCAL_SALVO_INDEX_ENTRY\t0\tAWAY\t../../keep.svo\n"
                                "LOCAL_SALVO_INDEX_ENTRY\t1\tMINE\t2.svo\n"
                                "LOCAL_SALVO_INDEX_ENTRY\t2\tLINK\t3.svo\n");
  Start();
  Press({kMenu, 4, 4});  // local salvos, then erase
  ASSERT_EQ(m_panel.MenuPageShown(), CLx4701::kEraseSalvoPage);
  Press({0, 1, 2});
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(folder / "2.svo"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "3.svo"));
  for (std::int32_t row : {0, 1, 2}) {
    ASSERT_NE(m_panel.RouteBuilder()->GetSalvoByIndex(row), nullptr);
    EXPECT_TRUE(m_panel.RouteBuilder()->GetSalvoByIndex(row)->name.empty()) << row;  // the rows are emptied
  }
}

// The demo site's own 4701 file: buttons 8-11 SRC01-SRC04, 12-15 DST01-DST04, 16 take, 18 salvo,
// 21 panel lock, 22 destination lock; the DEMO salvo on row 0.
class Lx4701DemoTest : public testing::PanelModelTestSite {
 protected:
  enum : std::int32_t { kSrc01 = 8, kSrc02 = 9, kDst01 = 12, kTakeButton = 16, kSalvoButton = 18, kDestLock = 22 };

  void Start() {
    std::string error;
    ASSERT_EQ(lx::demo::WritePanelConfigFiles(m_folder.string(), &error), S_OK) << error;
    std::ifstream file(m_folder / "usersys/live/panels/desk4701.cfg");
    std::string header;
    std::getline(file, header);
    ASSERT_EQ(header, "DEVICE_TYPE\tLX4701");
    const std::string lines((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(m_panel.Initialize(StartParams(lines, "LX4701")));
  }
  std::string Screen() { return m_panel.Display()->Screen(); }
  std::int32_t Lamp(std::int32_t index) { return m_panel.Buttons().GetButton(index)->lamp; }

  CLx4701 m_panel;
};

TEST_F(Lx4701DemoTest, SelectsTakesFollowsAnotherClientLocksAndRunsASalvo) {
  Start();
  EXPECT_EQ(m_panel.HealthState(), chsLxOK);
  m_panel.PressButton(kDst01);
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().DestinationDevice(), 33);
  EXPECT_NE(Screen().find("DST01"), std::string::npos);
  EXPECT_EQ(Lamp(kDst01), 0x21);  // the selected destination's button is active
  EXPECT_EQ(Lamp(kTakeButton), 0);  // nothing preset yet

  m_panel.PressButton(kSrc01);
  EXPECT_EQ(Lamp(kTakeButton), 0x12);
  m_session.Take();
  m_panel.PressButton(kTakeButton);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 33);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 1);

  // Another client routes SRC02 to DST01's video: the panel's screen follows.
  LxStatus status = sLxFailed;
  m_panel.DevNotifyEvent({Xpt(33, 1, 2, 1, sLxSuccess)}, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_NE(Screen().find("SRC02"), std::string::npos);
  EXPECT_FALSE(m_session.Payloads(289).empty());  // and is sent the new screen

  // The distributor reports DST01 locked: the lock button shows it, and a press releases it.
  EXPECT_EQ(Lamp(kDestLock), 0x21);
  m_panel.PressButton(kDestLock);
  ASSERT_FALSE(m_distributor->lockProtects.empty());
  EXPECT_EQ(m_distributor->lockProtects.back().front().lDevID, 33);
  EXPECT_NE(m_distributor->lockProtects.back().front().eOperation, lprLxLock);

  m_panel.PressButton(kSalvoButton);
  EXPECT_EQ(m_panel.State(), CLx4701::kSalvo);
  EXPECT_NE(Screen().find("DEMO"), std::string::npos);
  m_panel.PressButton(0);  // row 0 selected
  EXPECT_EQ(Lamp(kTakeButton), 0x12);
  m_panel.PressButton(kTakeButton);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
}

// The breakaway mark after the destination's name, on by default: shown while the levels of the
// destination take different sources.
TEST_F(Lx4701Test, ABreakawayIsMarkedByDefault) {
  Start();
  CSingleDstRoute& route = m_panel.RouteBuilder()->XYRoute();
  route.SetDestinationDevice(33);
  const auto markShown = [&](std::int32_t videoSource) {
    route.ApplyXptAndLprInfo({{33, 1}, {33, 2}, {33, 3}},
                             {{videoSource, 1, {}, sLxSuccess, {}}, {5, 2, {}, sLxSuccess, {}}, {5, 3, {}, sLxSuccess, {}}});
    m_session.Take();
    m_panel.PressButton(CLxPanelModel::kRedrawIndex);
    std::string screen;
    for (const auto& payload : m_session.Payloads(289)) {
      if (!ScreenText(payload).empty()) screen = ScreenText(payload);
    }
    return screen.size() > 2 * 42 + 8 && screen[2 * 42 + 8] == '*';
  };
  EXPECT_TRUE(markShown(7));
  EXPECT_FALSE(markShown(5));
}

}  // namespace
}  // namespace lx::panel

// The 4709 on the demo site's local database and an in-process distributor: start-up, the
// configuration keywords and the local file, routing presses and their lamps, level selection,
// name entry, salvos, the panel lock, and the set-up pages walked key by key against the
// display messages the panel is sent.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Lx4709.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst1Device = 33;  // DST01 on the demo site, three levels
constexpr std::int32_t kPin = 4321;

// Button indexes of the test panel. Buttons 0 to 11, 16 and 20 are the set-up keys too.
enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kDst1 = 2, kDst2 = 3, kCam = 4, kReverse = 5, kBroadcast = 6, kChop = 7, kLevels = 8,
  kSalvo = 12, kTake = 13, kMenu = 14, kSourceMode = 15, kPageUp = 16, kDestMode = 17, kPanelLock = 18,
  kClear = 19, kPageDown = 20, kLock = 21,
};

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

std::string PanelButtons() {
  return Button("SOURCE", kSrc1, "1\t0\t0\t0") + Button("SOURCE", kSrc2, "2\t0\t0\t0") +
         Button("DESTINATION", kDst1, "33\t0\t0\t0") + Button("DESTINATION", kDst2, "34\t0\t0\t0") +
         Button("CATEGORY", kCam, "1\t3\t0\t1") + Button("REVERSE", kReverse) + Button("BROADCAST", kBroadcast) +
         Button("CHOP", kChop) + Button("LEVEL_MODE", kLevels) + Button("SALVO", kSalvo) + Button("TAKE", kTake) +
         Button("MENU", kMenu) + Button("SOURCE_MODE", kSourceMode) + Button("PAGE_UP", kPageUp) +
         Button("DEST_MODE", kDestMode) + Button("PANEL_LOCK", kPanelLock) + Button("CLEAR", kClear) +
         Button("PAGE_DOWN", kPageDown) + Button("DEST_LOCK", kLock) +
         // Keys of the set-up pages only: categories without a category, dark on the route pages.
         Button("CATEGORY", 9, "0\t0\t0\t-1") + Button("CATEGORY", 10, "0\t0\t0\t-1") +
         Button("CATEGORY", 11, "0\t0\t0\t-1");
}

std::string PanelConfig(std::int32_t destination) {
  return "PANEL_CONFIG\tARDO_4701_NORMAL\t" + std::to_string(destination) +
         "\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n";
}

// Message 289 of the 4709: 32 characters after 8 attribute bytes, then the 28 lamps.
std::vector<std::uint8_t> Golden(const std::string& text, const std::map<std::int32_t, std::uint8_t>& lamps) {
  std::vector<std::uint8_t> payload{2, 1, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string shown = text;
  shown.resize(32, ' ');
  payload.insert(payload.end(), shown.begin(), shown.end());
  payload.push_back(0);
  payload.push_back(CLx4709::kButtons);
  for (std::int32_t index = 0; index < CLx4709::kButtons; ++index) {
    const auto found = lamps.find(index);
    payload.push_back(found == lamps.end() ? 0 : found->second);
  }
  return payload;
}

std::string Describe(const std::vector<std::uint8_t>& payload) {
  if (payload.size() != 75) return "a message of " + std::to_string(payload.size()) + " bytes";
  std::ostringstream out;
  out << '"' << std::string(payload.begin() + 13, payload.begin() + 45) << "\" lamps";
  for (std::size_t i = 47; i < payload.size(); ++i) {
    if (payload[i]) out << ' ' << (i - 47) << '=' << std::hex << int(payload[i]) << std::dec;
  }
  return out.str();
}

std::string TextOf(const std::vector<std::uint8_t>& payload) {
  return payload.size() == 75 ? std::string(payload.begin() + 13, payload.begin() + 45) : std::string();
}

class Lx4709Test : public testing::PanelModelTestSite {
 protected:
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }

  bool Start(CLx4709& panel, const std::string& config, const std::string& deviceType = "LX4709",
             std::int32_t presetTimeoutSeconds = 0) {
    LxPanelStartParams params = StartParams(PanelButtons() + config, deviceType);
    params.presetTimeoutSeconds = presetTimeoutSeconds;
    params.systemPin = kPin;
    params.userName = "OPERATOR";
    params.typeCode = 22;
    const bool started = panel.Initialize(params);
    m_session.Take();
    return started;
  }

  // The last display message a press sent; empty when it sent none.
  std::vector<std::uint8_t> Press(CLx4709& panel, std::int32_t index) {
    panel.PressButton(index);
    const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(289);
    return sent.empty() ? std::vector<std::uint8_t>{} : sent.back();
  }

  std::string LocalFile() const {
    std::ifstream in(m_folder / ("panel_id" + std::to_string(kPanelId)) / "local.709");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteLocalFile(const std::string& text) {
    std::ofstream(m_folder / ("panel_id" + std::to_string(kPanelId)) / "local.709") << text;
  }
};

TEST_F(Lx4709Test, TheStartStateFollowsTheDefaultDestination) {
  CLx4709 withDestination;
  ASSERT_TRUE(Start(withDestination, PanelConfig(kDst1Device)));
  EXPECT_EQ(withDestination.State(), CLx4709::kXYSource);
  EXPECT_EQ(withDestination.RouteBuilder()->XYRoute().DestinationDevice(), kDst1Device);
  EXPECT_FALSE(m_distributor->registers.empty()) << "the shown destination is followed";

  CLx4709 without;
  ASSERT_TRUE(Start(without, PanelConfig(0)));
  EXPECT_EQ(without.State(), CLx4709::kXYDest);
  EXPECT_EQ(without.RouteBuilder()->XYRoute().DestinationDevice(), 0);
}

TEST_F(Lx4709Test, AFailedStartRegistersNoNotifications) {
  CLx4709 panel;
  EXPECT_FALSE(Start(panel, PanelConfig(kDst1Device), "LX4703")) << "a file meant for another model";
  EXPECT_NE(panel.HealthState(), chsLxOK);
  EXPECT_TRUE(m_distributor->registers.empty());
  panel.PressButton(kSrc1);
  EXPECT_TRUE(m_distributor->takes.empty());
}

TEST_F(Lx4709Test, TheDestinationListHoldsTheDestinationButtonsDefinedBeforePanelConfig) {
  const std::string extra = Button("SOURCE_DEST", 22, "0\t35\t0\t0");
  CLx4709 after;  // PANEL_CONFIG after every button (the buttons come first in the test file)
  ASSERT_TRUE(Start(after, extra + PanelConfig(36)));
  // The unused second parameter of the destination buttons counts as a member (0), though no
  // entry is made for it.
  EXPECT_EQ(after.RouteBuilder()->MDRoute().MultiDestLimit(), 6) << "0, 33, 34, 35, 36 and one";
  EXPECT_NE(after.RouteBuilder()->MDRoute().FindEntryAtSlot(4), nullptr) << "36, the default destination";

  CLx4709 before;
  LxPanelStartParams params = StartParams(PanelConfig(0) + PanelButtons(), "LX4709");
  ASSERT_TRUE(before.Initialize(params));
  EXPECT_EQ(before.RouteBuilder()->MDRoute().MultiDestLimit(), 1) << "no destination is known yet";
}

TEST_F(Lx4709Test, SourceLampsTakeAndTheTakeFlagToggles) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  Press(panel, kDestMode);
  // The fake distributor reports every destination locked by user 1.
  EXPECT_EQ(Describe(Press(panel, kSourceMode)),
            Describe(Golden("********        DST01   AllLevel",
                            {{kSrc1, 0x12}, {kSrc2, 0x12}, {kDst1, 0x21}, {kDst2, 0x11}, {kCam, 0x12},
                             {kReverse, 0x12}, {kBroadcast, 0x12}, {kChop, 0x12}, {kLevels, 0x12}, {kSalvo, 0x12},
                             {kMenu, 0x12}, {kSourceMode, 0x22}, {kDestMode, 0x11}, {kPanelLock, 0x11},
                             {kClear, 0x12}, {kLock, 0x21}})));
  EXPECT_TRUE(Press(panel, kTake).empty()) << "TAKE is dark with nothing to take";

  struct Toggle {
    std::int32_t key;
    std::uint8_t flag0;
    std::uint8_t flag1;
  };
  // Reverse and broadcast share byte 0; each press of one replaces the other.
  const Toggle toggles[] = {{kReverse, 1, 0}, {kBroadcast, 2, 0}, {kReverse, 1, 0}, {kReverse, 0, 0},
                            {kChop, 0, 1}, {kChop, 0, 0}};
  for (const Toggle& toggle : toggles) {
    Press(panel, toggle.key);
    EXPECT_EQ(panel.TakeFlags()[0], toggle.flag0) << "after key " << toggle.key;
    EXPECT_EQ(panel.TakeFlags()[1], toggle.flag1) << "after key " << toggle.key;
  }

  Press(panel, kReverse);
  const std::vector<std::uint8_t> shown = Press(panel, kSrc2);
  ASSERT_EQ(shown.size(), 75u);
  EXPECT_EQ(shown[47 + kTake], 0x11) << Describe(shown);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_EQ(panel.TakeFlags()[0], 0) << "a take resets the flags";
}

TEST_F(Lx4709Test, WithDefaultSourceMasterTakesLeaveTheReverseFlagOn) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device) + "DEF_SRCMST\tTRUE\nDEF_SRCMST\tFALSE\n"));
  EXPECT_EQ(panel.TakeFlags()[0], 1);
  Press(panel, kSrc1);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(panel.TakeFlags()[0], 1);
}

TEST_F(Lx4709Test, LevelSelectionStepsThroughTheLevelsAndBackToAll) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  Press(panel, kLevels);
  ASSERT_EQ(panel.State(), CLx4709::kLevelSelect);
  std::vector<std::string> forward{panel.LevelText()};
  for (int press = 0; press < 4; ++press) {
    Press(panel, kPageDown);
    forward.push_back(panel.LevelText());
  }
  ASSERT_EQ(forward.size(), 5u);
  EXPECT_NE(forward[0], CLx4709::kAllLevels) << "entering steps to the first slot";
  EXPECT_NE(forward[0], forward[1]);
  EXPECT_EQ(forward[3], CLx4709::kAllLevels) << "after the third slot";
  EXPECT_EQ(forward[4], forward[0]);
  EXPECT_GT(panel.BreakawayLevel(), 0);
  EXPECT_TRUE(panel.RouteBuilder()->XYRoute().IsBreakaway());

  Press(panel, kPageUp);
  EXPECT_EQ(panel.LevelText(), CLx4709::kAllLevels);
  Press(panel, kPageUp);
  EXPECT_EQ(panel.LevelText(), forward[2]) << "back from all levels to the last slot";

  Press(panel, kClear);
  EXPECT_EQ(panel.State(), CLx4709::kXYSource);
  EXPECT_EQ(panel.LevelText(), CLx4709::kAllLevels);
  EXPECT_FALSE(panel.RouteBuilder()->XYRoute().IsBreakaway());
}

TEST_F(Lx4709Test, TheBreakawayTimeOutLeavesLevelSelection) {
  CLx4709 panel;
  // The system's preset time-out of 1 s.
  ASSERT_TRUE(
      Start(panel, PanelConfig(kDst1Device) + "RETURN_FROM_BREAKAWAY_STATUS_AFTER_TIMEOUT\tTRUE\n", "LX4709", 1));
  lx::FrozenTickCountForTest clock(100000);
  Press(panel, kLevels);
  EXPECT_EQ(panel.Buttons().GetButton(kMenu)->lamp, 0) << "set-up waits while the time-out runs";
  clock.Set(101000);
  panel.PressButton(-1);
  EXPECT_EQ(panel.State(), CLx4709::kLevelSelect) << "not yet: the time-out is past only after 1000 ms";
  clock.Set(101001);
  panel.PostPanelMessage(PanelUpdate::kNotification);  // a notification update redraws too
  EXPECT_EQ(panel.State(), CLx4709::kXYSource);
  EXPECT_EQ(panel.LevelText(), CLx4709::kAllLevels);
  EXPECT_FALSE(panel.RouteBuilder()->XYRoute().IsBreakaway());
}

// A take on one level returns the destination to all levels at once, or with the option only
// after the all-level time-out; set-up and the panel lock wait meanwhile.
TEST_F(Lx4709Test, ATakeOnOneLevelReturnsToAllLevelsAtOnceOrAfterTheTimeOut) {
  for (const bool returnAfterTimeout : {false, true}) {
    CLx4709 panel;
    ASSERT_TRUE(Start(panel,
                      PanelConfig(kDst1Device) + "RETURN_ALLLEVEL_AFTER_TAKE_AND_TIMEOUT\t" +
                          (returnAfterTimeout ? "TRUE" : "FALSE") + "\n",
                      "LX4709", 2));
    CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
    m_distributor->takes.clear();
    lx::FrozenTickCountForTest clock(500000);
    Press(panel, kLevels);  // the first level alone
    Press(panel, kSourceMode);
    Press(panel, kSrc2);
    Press(panel, kTake);
    ASSERT_EQ(m_distributor->takes.size(), 1u);
    EXPECT_EQ(m_distributor->takes[0].entries.size(), 1u) << "one level taken";
    EXPECT_EQ(route.IsBreakaway(), returnAfterTimeout);
    if (!returnAfterTimeout) continue;
    EXPECT_EQ(panel.Buttons().GetButton(kMenu)->lamp, 0);
    clock.Set(502001);
    panel.PressButton(-1);
    EXPECT_FALSE(route.IsBreakaway());
    EXPECT_EQ(panel.LevelText(), CLx4709::kAllLevels);
    EXPECT_EQ(panel.Buttons().GetButton(kMenu)->lamp, 0x12);
  }
}

TEST_F(Lx4709Test, CategoryAndSuffixesSpellTheSourceAndClearTakesThemBack) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  auto preset = [&] { return route.GetPresetDeviceAtSlot(route.FirstAvailableSlot()); };
  std::vector<std::uint8_t> shown = Press(panel, kCam);
  EXPECT_EQ(panel.Category(), 1);
  EXPECT_EQ(TextOf(shown).substr(8, 8), "CAM_____") << Describe(shown);
  shown = Press(panel, kCam);  // its suffix "1": CAM1 is SRC01
  EXPECT_EQ(panel.NameText(), "1");
  EXPECT_EQ(preset(), 1);
  EXPECT_EQ(TextOf(shown).substr(8, 8), "SRC01   ") << "a preset shows its name on line 2";
  Press(panel, kClear);
  EXPECT_EQ(panel.NameText(), "");
  EXPECT_EQ(preset(), 0) << "an unresolved name clears the preset";
  EXPECT_EQ(panel.Category(), 1);
  Press(panel, kClear);
  EXPECT_EQ(panel.Category(), 0) << "the last clear ends name entry";

  // A destination spelled in MON (the key's parameter 2) becomes the destination and is kept in
  // the local file.
  Press(panel, kDestMode);
  Press(panel, kDst2);
  ASSERT_EQ(route.DestinationDevice(), 34);
  Press(panel, kCam);
  Press(panel, kCam);
  EXPECT_EQ(panel.Category(), 3);
  EXPECT_EQ(route.DestinationDevice(), kDst1Device) << "MON1 is DST01";
  EXPECT_NE(LocalFile().find("RELEASE_MODE_NORMAL\t33\n"), std::string::npos) << LocalFile();
}

TEST_F(Lx4709Test, PageKeysStepThroughTheCategoryAndWrapWithContinuousScrolling) {
  for (const bool scrolling : {false, true}) {
    CLx4709 panel;
    ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device) + "CONTINUOUS_SCROLLING\t" + (scrolling ? "TRUE" : "FALSE") +
                                 "\n"));
    CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
    auto preset = [&] { return route.GetPresetDeviceAtSlot(route.FirstAvailableSlot()); };
    Press(panel, kCam);
    Press(panel, kPageDown);  // no preset yet: the category's first source
    EXPECT_EQ(preset(), 1);
    EXPECT_EQ(panel.Buttons().GetButton(kPageDown)->lamp, scrolling ? 0x12 : 0x00) << "at the first device";
    for (int press = 0; press < 7; ++press) Press(panel, kPageUp);
    EXPECT_EQ(preset(), 8);
    Press(panel, kPageUp);
    EXPECT_EQ(preset(), scrolling ? 1 : 8) << "past the end only with continuous scrolling";
  }
}

TEST_F(Lx4709Test, TheSalvoListPagesAndRunsTheChosenSalvo) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device) + "SALVO_LIST\t1\n"));
  ASSERT_EQ(panel.Salvos().size(), 1u);
  std::vector<std::uint8_t> shown = Press(panel, kSalvo);
  EXPECT_EQ(Describe(shown), Describe(Golden("SALVO   ", {{kSalvo, 0x22}, {kSourceMode, 0x12}, {kDestMode, 0x11},
                                                          {kClear, 0x12}, {kPageUp, 0x12}})));
  shown = Press(panel, kPageUp);
  EXPECT_EQ(Describe(shown), Describe(Golden("SALVO   DEMO", {{kSalvo, 0x22}, {kSourceMode, 0x12}, {kDestMode, 0x11},
                                                              {kClear, 0x12}, {kPageDown, 0x12}, {kTake, 0x11}})));
  Press(panel, kTake);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(panel.SalvoNumber(), 0);
  Press(panel, kClear);
  EXPECT_EQ(panel.State(), CLx4709::kXYSource);
}

TEST_F(Lx4709Test, ThePanelLockLeavesOnlyItsOwnButtonLive) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  Press(panel, kDestMode);
  const std::vector<std::uint8_t> shown = Press(panel, kPanelLock);
  ASSERT_EQ(shown.size(), 75u);
  EXPECT_EQ(panel.State(), CLx4709::kLocked);
  for (std::int32_t index = 0; index < CLx4709::kButtons; ++index) {
    EXPECT_EQ(shown[47 + index], index == kPanelLock ? 0x21 : 0) << "button " << index;
  }
  Press(panel, kSrc1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4709::kXYDest);
}

// The pages in menu order from XYDest, with the user program option, each against its message.
TEST_F(Lx4709Test, TheSetUpPagesInTurn) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(0) + "USER_PROGRAM\tTRUE\n"));
  ASSERT_EQ(panel.State(), CLx4709::kXYDest);
  const std::map<std::int32_t, std::uint8_t> digits = {{0, 0x12}, {1, 0x12}, {2, 0x12}, {3, 0x12}, {4, 0x12},
                                                       {5, 0x12}, {6, 0x12}, {7, 0x12}, {8, 0x12}, {10, 0x12},
                                                       {kMenu, 0x22}};
  struct Step {
    std::int32_t key;
    std::string text;
    std::map<std::int32_t, std::uint8_t> lamps;
  };
  const std::vector<Step> steps = {
      {kMenu, "Panel ID______12", digits},
      {kMenu, "Pnl NameSTUDIO", {{kMenu, 0x22}}},
      {kMenu, "Usr ID         2", {{kMenu, 0x22}}},
      {kMenu, "Usr NameOPERATOR", {{kMenu, 0x22}}},
      {kMenu, "S       Unknown", {{kMenu, 0x22}}},
      {kMenu, "B SV0000-000000", {{kMenu, 0x22}}},
      {kMenu, "A SV0000-000000", {{kMenu, 0x22}}},
      {kMenu, "Illum Lo     40%",
       {{0, 0x12}, {1, 0x12}, {2, 0x12}, {3, 0x12}, {4, 0x12}, {5, 0x12}, {6, 0x12}, {7, 0x12}, {8, 0x12},
        {9, 0x12}, {10, 0x11}, {11, 0x22}, {kPageUp, 0x12}, {kPageDown, 0x12}, {kMenu, 0x22}}},
  };
  for (const Step& step : steps) {
    const std::vector<std::uint8_t> shown = Press(panel, step.key);
    EXPECT_EQ(Describe(shown), Describe(Golden(step.text, step.lamps))) << "after key " << step.key;
  }
  Press(panel, kMenu);
  EXPECT_EQ(panel.State(), CLx4709::kXYDest) << "the menu cycle ends where it began";
  EXPECT_EQ(panel.SetupPageShown(), CSetupPages::kNotInSetup);
}

TEST_F(Lx4709Test, ATypedPanelIdGoesToTheServerOnlyWithTheSystemPin) {
  for (const bool rightPin : {false, true}) {
    CLx4709 panel;
    ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device) + "USER_PROGRAM\tTRUE\n"));
    m_host.changes.clear();
    Press(panel, kMenu);
    for (const std::int32_t key : {0, 1, 10}) Press(panel, key);
    EXPECT_EQ(panel.TypedNumber(), 120);
    EXPECT_EQ(TextOf(Press(panel, kMenu)).substr(0, 16), "1 Cancel2   Save");
    EXPECT_EQ(TextOf(Press(panel, 1)).substr(0, 8), "PIN     ") << "save asks for the PIN";
    // 4321 is typed with the keys 3, 2, 1, 0; a wrong PIN is 4322.
    for (const std::int32_t key : {3, 2, 1, rightPin ? 0 : 1}) Press(panel, key);
    Press(panel, kMenu);
    EXPECT_EQ(panel.State(), CLx4709::kXYSource);
    if (rightPin) {
      EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 120}}));
    } else {
      EXPECT_TRUE(m_host.changes.empty());
    }
  }
}

TEST_F(Lx4709Test, WithoutUserProgramThePanelIdCannotBeTyped) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  EXPECT_EQ(Describe(Press(panel, kMenu)), Describe(Golden("Panel ID      12", {{kMenu, 0x22}})));
  Press(panel, 0);
  EXPECT_EQ(panel.TypedNumber(), 0);
  Press(panel, kMenu);
  EXPECT_EQ(panel.SetupPageShown(), CSetupPages::kPanelNamePage);
}

TEST_F(Lx4709Test, TheIlluminationKeysKeepTheLevelsApartAndStoreEachPress) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  for (int press = 0; press < 8; ++press) Press(panel, kMenu);
  ASSERT_EQ(panel.SetupPageShown(), CSetupPages::kIlluminationPage);
  Press(panel, 11);  // the bright level
  m_session.Take();
  Press(panel, kPageDown);  // button 20 lowers
  EXPECT_EQ(panel.Settings().illumination.upper, 90);
  Press(panel, kPageUp);  // button 16 raises
  EXPECT_EQ(panel.Settings().illumination.upper, 100);
  EXPECT_EQ(panel.Buttons().GetButton(kPageUp)->lamp, 0) << "at 100 the raise key is dark";
  EXPECT_EQ(LocalFile(),
            "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\nVERSION\t1\n"
            "DEVICE_TYPE\tLX4709\n"
            "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\t0\n"
            "PANEL_BUTTON_ILLUMINATION\t100\t40\t1\n");
  Press(panel, 9);  // the dim level
  for (int press = 0; press < 6; ++press) Press(panel, kPageUp);
  EXPECT_EQ(panel.Settings().illumination.lower, 90) << "dim stops 10 below bright";
  EXPECT_EQ(panel.Buttons().GetButton(kPageUp)->lamp, 0);
}

TEST_F(Lx4709Test, TheLocalFileGivesTheLevelsAndADimLevelAtBrightIsReset) {
  struct Case {
    std::string line;
    std::int32_t bright;
    std::int32_t dim;
  };
  const Case cases[] = {{"PANEL_BUTTON_ILLUMINATION\t90\t30\n", 90, 30},
                        {"PANEL_BUTTON_ILLUMINATION\t40\t40\n", 100, 40},
                        {"", 80, 20}};  // no line: the configured levels
  for (const Case& c : cases) {
    WriteLocalFile("COMMENT\tx\nVERSION\t1\nDEVICE_TYPE\tLX4709\n" + c.line);
    CLx4709 panel;
    ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device) + "PANEL_BUTTON_ILLUMINATION\t80\t20\n"));
    EXPECT_EQ(panel.Settings().illumination.upper, c.bright) << c.line;
    EXPECT_EQ(panel.Settings().illumination.lower, c.dim) << c.line;
  }
}

TEST_F(Lx4709Test, PostedMessagesAndTheDownloadHold) {
  CLx4709 panel;
  ASSERT_TRUE(Start(panel, PanelConfig(kDst1Device)));
  EXPECT_EQ(panel.PostPanelMessage(static_cast<PanelUpdate>(5)), E_INVALIDARG);
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(289);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Describe(sent[0]), Describe(Golden("Download", {})));
  for (int post = 0; post < 300; ++post) panel.PostPanelMessage(PanelUpdate::kNotification);
  Press(panel, kSrc1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0) << "presses wait for the download";
  panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_FALSE(panel.IsDownloading());
}

}  // namespace
}  // namespace lx::panel

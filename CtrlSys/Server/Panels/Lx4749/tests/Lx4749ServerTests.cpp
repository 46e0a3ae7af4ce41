// The 4749 in its server behaviour on the demo site's local database and an in-process
// distributor, with one 27-button client panel (ID 70) registered: its three groups of nine
// buttons stand for DST03, DST04 and DST05 on slots 31 to 33 of the multi-destination list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Lx4749.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel::server_tests {
namespace {

constexpr std::int32_t kClient = 70;
constexpr std::uint32_t kClientAddress = 0x4600007F;  // 127.0.0.70, network order
constexpr std::int32_t kFirst = CLx4749::kButtons;   // the client's button 0 in the master's array

// The server's own page.
enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kDst1 = 2, kTake = 3, kTakeAll = 4, kAssign = 5, kSalvo = 6, kPageUp = 7, kPageDown = 8,
  kSourceMode = 9, kDestMode = 10, kSideToggle = 11, kDestLock = 12, kClear = 13, kMenu = 14,
};
constexpr std::int32_t kPin = 4321;

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0",
                   const std::string& labels = "") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + labels + "\n";
}

std::string ServerPage() {
  return "PAGE_NAME\t1\tSERVER\n" + Button("SOURCE", kSrc1, "1\t0\t0\t0") + Button("SOURCE", kSrc2, "2\t0\t0\t0") +
         Button("DESTINATION", kDst1, "33\t0\t0\t0") + Button("TAKE", kTake) + Button("TAKE_ALL", kTakeAll) +
         Button("ASSIGN", kAssign) + Button("SALVO", kSalvo) + Button("PAGE_UP", kPageUp) +
         Button("PAGE_DOWN", kPageDown) + Button("SOURCE_MODE", kSourceMode) + Button("DEST_MODE", kDestMode) +
         Button("SRC_DST_MODE", kSideToggle) + Button("DEST_LOCK", kDestLock) + Button("CLEAR", kClear) +
         Button("MENU", kMenu);
}

// Per group: a source (SRC03, SRC04, SRC05), a take and a lock on buttons 0, 1, 2 of the group.
std::string ClientConfig() {
  std::string text = "DEFAULT_DESTS_IDS\t35\t36\t37\n";
  for (std::int32_t group = 0; group < 3; ++group) {
    const std::int32_t base = group * 9;
    text += Button("SOURCE", base, std::to_string(3 + group) + "\t0\t0\t0", "\t\tSRC");
    text += Button("TAKE", base + 1) + Button("DEST_LOCK", base + 2);
  }
  return text;
}

class Lx4749ServerTest : public testing::PanelModelTestSite {
 protected:
  bool Start(CLx4749& panel, const std::string& config = "") {
    // Destinations free, unless a test holds one.
    m_distributor->lockInfo = {lprLxRelease, 0};
    m_distributor->crosspoint = [](const LxDevIDAndVLID&) {
      LxDevDstXPTAndLPRInfo info;
      info.oDstLPR = info.oSrcLPR = {lprLxRelease, 0};
      return info;
    };
    m_host.configs[kClient] = Write("client70.cfg", ClientConfig());
    LxPanelStartParams params = StartParams(
        ServerPage() + "PANEL_BEHAVIOR_MODEL\tPANEL_SERVER_MODE\nDEFAULT_DST\t33\t0\nMULTI_DEST_LIMIT\t64\nSALVO_LIST\t1\n" +
            config,
        "LX4749");
    params.systemPin = kPin;
    const bool started = panel.Initialize(params) && panel.RegisterExpansionPanel(kClient, kClientAddress, 27);
    m_session.Take();
    return started;
  }
  static std::uint8_t Lamp(CLx4749& panel, std::int32_t button) { return LampByte(*panel.Buttons().GetButton(button)); }
  std::int32_t PresetOfGroup(CLx4749& panel, std::int32_t group) {
    const CMultiDstRouteEntry* entry = panel.RouteBuilder()->MDRoute().FindEntryAtSlot(kFirst + group);
    return entry ? entry->GetPresetDeviceAtSlot(entry->FirstAvailableSlot()) : -1;
  }
  std::string SetUpFile(const std::string& file = "Set_Up_0/70.748") const {
    std::ifstream in(m_folder / ("panel_id" + std::to_string(kPanelId)) / "Set_Up_Names" / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Lx4749ServerTest, ButtonsBelongToThePanelToAClientGroupOrToNothing) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_EQ(panel.State(), CLx4749::kServerDest);
  struct Case {
    std::int32_t index;
    bool own;
    bool client;
    std::int32_t group;
  } cases[] = {{0, true, false, -1},  {30, true, false, -1}, {31, false, true, 0}, {39, false, true, 0},
               {40, false, true, 1},  {57, false, true, 2},  {58, false, false, -1}, {-1, false, false, -1}};
  for (const Case& c : cases) {
    const CLx4749::ClientGroup found = panel.FindButtonGroup(c.index);
    EXPECT_EQ(found.own, c.own) << c.index;
    EXPECT_EQ(found.client != nullptr, c.client) << c.index;
    EXPECT_EQ(found.group, c.group) << c.index;
    if (c.client) EXPECT_EQ(found.slot, kFirst + c.group) << c.index;
  }
}

TEST_F(Lx4749ServerTest, AClientSourcePresetsItsGroupAndTakeRoutesIt) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kFirst + 9);  // group 1's SRC04
  EXPECT_EQ(PresetOfGroup(panel, 1), 4);
  panel.PressButton(kFirst + 9);
  EXPECT_LE(PresetOfGroup(panel, 1), 0) << "a second press takes the preset away";
  EXPECT_EQ(Lamp(panel, kFirst + 10), kLampDark) << "nothing to take on the group";
  panel.PressButton(kFirst + 9);
  EXPECT_EQ(Lamp(panel, kFirst + 9), 0x26) << "the group's preset source";
  EXPECT_EQ(Lamp(panel, kFirst + 10), 0x10);
  EXPECT_EQ(Lamp(panel, kFirst + 1), kLampDark) << "group 0 has nothing to take";
  panel.PressButton(kFirst + 10);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 36);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 4);
  panel.PressButton(kSrc2);
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[1].destination, 33) << "the panel's own take goes to its XY destination";
}

TEST_F(Lx4749ServerTest, QuickPresetTakeAndTakeAllSendTheXYPresetToTheGroups) {
  for (const bool quick : {false, true}) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, quick ? "QUICK_PRESET_TAKE\tTRUE\n" : ""));
    panel.PressButton(kSrc1);
    EXPECT_EQ(Lamp(panel, kFirst + 1), quick ? 0x10 : kLampDark);
    panel.PressButton(kFirst + 1);  // group 0's TAKE with nothing preset on it
    ASSERT_EQ(m_distributor->takes.size(), quick ? 1u : 0u) << quick;
    if (quick) EXPECT_EQ(m_distributor->takes[0].destination, 35);
    m_distributor->takes.clear();
  }
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kTakeAll);
  EXPECT_TRUE(m_distributor->takes.empty()) << "nothing preset on the XY destination";
  panel.PressButton(kSrc1);
  panel.PressButton(kTakeAll);
  ASSERT_EQ(m_distributor->takes.size(), 3u) << "one take per group";
  for (std::int32_t group = 0; group < 3; ++group) {
    EXPECT_EQ(m_distributor->takes[static_cast<std::size_t>(group)].destination, 35 + group);
    EXPECT_EQ(m_distributor->takes[static_cast<std::size_t>(group)].entries[0].lSrcDevID, 1);
  }
}

// The salvo position stays within the panel's list (one salvo, DEMO), and TAKE without a salvo
// chosen runs nothing.
TEST_F(Lx4749ServerTest, TheSalvoPositionStaysWithinTheListAndTakeNeedsOne) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_EQ(panel.SalvoList().size(), 1u);
  panel.PressButton(kSalvo);
  ASSERT_EQ(panel.State(), CLx4749::kServerSalvo);
  EXPECT_EQ(Lamp(panel, kPageUp), kLampDark) << "no position before the first";
  EXPECT_EQ(Lamp(panel, kTake), kLampDark);
  panel.PressButton(kTake);
  panel.PressButton(kPageUp);
  EXPECT_EQ(panel.SalvoIndex(), 0);
  for (std::int32_t expected : {1, 1}) {
    clock.Advance(200);
    panel.PressButton(kPageDown);
    EXPECT_EQ(panel.SalvoIndex(), expected) << "the last salvo is the end";
  }
  EXPECT_EQ(Lamp(panel, kPageDown), kLampDark);
  EXPECT_NE(panel.DisplayText().find("SALVO   DEMO"), std::string::npos) << panel.DisplayText();
  EXPECT_TRUE(m_distributor->salvos.empty()) << "TAKE with no salvo chosen ran nothing";
  panel.PressButton(kTake);
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
  EXPECT_EQ(panel.SalvoIndex(), 0);
  panel.PressButton(kClear);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest) << "back to the side the salvo was chosen from";
}

TEST_F(Lx4749ServerTest, AssignmentsAreKeptInTheClientsSetUpFile) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  // The destination side: the XY destination becomes group 1's.
  panel.PressButton(kAssign);
  ASSERT_EQ(panel.State(), CLx4749::kServerAssign);
  EXPECT_EQ(Lamp(panel, kSrc1), kLampDark) << "only client buttons receive";
  panel.PressButton(kFirst + 9);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest);
  EXPECT_EQ(panel.RouteBuilder()->MDRoute().FindEntryAtSlot(kFirst + 1)->DestinationDevice(), 33);
  // The source side: the XY preset source becomes group 2's source button.
  panel.PressButton(kSourceMode);
  ASSERT_EQ(panel.State(), CLx4749::kServerSource);
  panel.PressButton(kSrc2);
  panel.PressButton(kAssign);
  panel.PressButton(kFirst + 18);
  EXPECT_EQ(panel.Buttons().GetButton(kFirst + 18)->params[0], 2);
  const std::string expected =
      "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\r\nVERSION\t1\r\n"
      "DEFAULT_DESTS_IDS\t35\t33\t37\r\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t0\t3\t0\t0\t0\t\tSRC\t\tFALSE\r\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t9\t4\t0\t0\t0\t\tSRC\t\tFALSE\r\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t18\t2\t0\t0\t0\t\t" +
      panel.Buttons().GetButton(kFirst + 18)->labels[1] + "\t\tFALSE\r\n";
  EXPECT_EQ(SetUpFile(), expected);
  EXPECT_EQ(panel.Buttons().GetButton(kFirst + 18)->labels[1], "SRC02");

  CLx4749 again;  // a restart reads the Set-Up back
  ASSERT_TRUE(Start(again));
  EXPECT_EQ(again.RouteBuilder()->MDRoute().FindEntryAtSlot(kFirst + 1)->DestinationDevice(), 33);
  EXPECT_EQ(again.Buttons().GetButton(kFirst + 18)->params[0], 2);
}

// What a client is sent: three label groups, its name line and its 27 lamps, to its own address.
TEST_F(Lx4749ServerTest, AClientGetsItsLabelsNamesAndLampsWhenTheyChangeOrFiveSecondsPassed) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));  // the registration's redraw sent the client everything
  clock.Advance(5001);
  panel.PostPanelMessage(PanelUpdate::kForced);
  const auto sentToClient = [&] {
    std::vector<std::vector<std::uint8_t>> payloads;
    for (auto& sent : m_session.Take()) {
      if (sent.ipAddress == kClientAddress && sent.code == 289) payloads.push_back(std::move(sent.payload));
    }
    return payloads;
  };
  std::vector<std::vector<std::uint8_t>> sent = sentToClient();
  ASSERT_EQ(sent.size(), 5u);
  for (std::uint8_t group = 0; group < 3; ++group) {
    ASSERT_EQ(sent[group].size(), 248u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[group].begin(), sent[group].begin() + 5),
              (std::vector<std::uint8_t>{1, 1, group, 0, 229}));
    // The group's source with its text from column 0 (layout 1), then eight blank records, the
    // take and the lock without texts of their own keeping the first layout code, 3.
    std::string expected = std::string("\x01\x01", 2) + char(group) + std::string("\x00\xe5", 2) +
                           std::string("\0\0\x01", 3) + std::string(8, ' ') + "SRC     " + std::string(8, ' ');
    for (int blank = 1; blank < 9; ++blank) expected += std::string("\0\0\x03", 3) + std::string(24, ' ');
    EXPECT_EQ(std::string(sent[group].begin(), sent[group].end()), expected) << "group " << int(group);
  }
  ASSERT_EQ(sent[3].size(), 35u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent[3].begin(), sent[3].begin() + 11),
            (std::vector<std::uint8_t>{1, 1, 4, 0, 24, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(sent[3].begin() + 11, sent[3].end()), " DST03   DST04   DST05  ")
      << "the destination side shows the groups' destinations";
  ASSERT_EQ(sent[4].size(), 30u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent[4].begin(), sent[4].begin() + 3), (std::vector<std::uint8_t>{1, 0, 27}));
  EXPECT_EQ(sent[4][3], 0x10) << "group 0's source";

  panel.PostPanelMessage(PanelUpdate::kForced);
  EXPECT_TRUE(sentToClient().empty()) << "nothing changed";
  panel.PressButton(kFirst);  // a preset on group 0 changes its source lamp
  EXPECT_EQ(sentToClient().size(), 5u);
  clock.Advance(5001);
  panel.PostPanelMessage(PanelUpdate::kForced);
  EXPECT_EQ(sentToClient().size(), 5u) << "sent again after 5 s";
}

// A client's lamp message: 1, 0, 27, then its 27 lamps in button order. On the destination side
// each group's source is low (0x26 while it is the group's preset), its take low only with a
// preset to take, its lock low on a free destination; buttons without a function are dark.
TEST_F(Lx4749ServerTest, AClientsLampMessageCarriesItsTwentySevenLampsInButtonOrder) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  const auto group = [](std::uint8_t source, std::uint8_t take) {
    return std::vector<std::uint8_t>{source, take, 0x10, 0, 0, 0, 0, 0, 0};
  };
  const auto message = [](const std::vector<std::vector<std::uint8_t>>& groups) {
    std::vector<std::uint8_t> bytes{0x01, 0x00, 27};
    for (const std::vector<std::uint8_t>& lamps : groups) bytes.insert(bytes.end(), lamps.begin(), lamps.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::int32_t press;
    std::vector<std::uint8_t> lamps;
  } cases[] = {
      {"at rest", CLxPanelModel::kRedrawIndex, message({group(0x10, 0), group(0x10, 0), group(0x10, 0)})},
      {"group 1's source preset", kFirst + 9, message({group(0x10, 0), group(0x26, 0x10), group(0x10, 0)})},
  };
  for (const Case& c : cases) {
    clock.Advance(5001);  // every part of the client due
    panel.PressButton(c.press);
    std::vector<std::vector<std::uint8_t>> lamps;
    for (auto& sent : m_session.Take()) {
      if (sent.ipAddress == kClientAddress && sent.payload.size() > 1 && sent.payload[1] == 0x00) {
        lamps.push_back(std::move(sent.payload));
      }
    }
    ASSERT_EQ(lamps.size(), 1u) << c.what;
    EXPECT_EQ(lamps[0], c.lamps) << c.what;
  }
}

// The setup menu ---------------------------------------------------------------------------------

constexpr const char* kHeader =
    "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\r\nVERSION\t1\r\n";

TEST_F(Lx4749ServerTest, SetUpsAreSavedAndClearedOnlyOnceConfirmed) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "SET_UP_NAME\t3\tSHOW\n"));
  for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 3, 1}) panel.PressButton(key);  // MANAGE CONFIGS, SAVE
  ASSERT_EQ(panel.SetupPageShown(), CLx4749::kSaveSetUpPage);
  EXPECT_EQ(Lamp(panel, 3), 0x11) << "a named Set-Up";
  EXPECT_EQ(Lamp(panel, 0), 0x21) << "the one in use";
  EXPECT_EQ(Lamp(panel, 5), kLampDark) << "no name, not in use";
  EXPECT_EQ(panel.Label(3)->Line(0), "  SHOW  ");
  panel.PressButton(5);
  EXPECT_EQ(panel.SetupPageShown(), CLx4749::kSaveSetUpPage) << "a dark Set-Up cannot be chosen";
  panel.PressButton(3);
  ASSERT_EQ(panel.SetupPageShown(), CLx4749::kConfirmSavePage);
  EXPECT_EQ(panel.Label(3)->Line(2), " SURE!  ");
  panel.PressButton(0);
  EXPECT_EQ(panel.SetupPageShown(), CLx4749::kConfirmSavePage) << "only the confirmation saves";
  EXPECT_TRUE(SetUpFile("Set_Up_3/70.748").empty());
  panel.PressButton(3);
  EXPECT_EQ(panel.SetUpNumber(), 3);
  EXPECT_EQ(SetUpFile("currentconfig.749"), std::string(kHeader) + "CURRENT_SETUP_NUMBER\t3\r\n");
  EXPECT_NE(SetUpFile("Set_Up_3/70.748").find("DEFAULT_DESTS_IDS\t35\t36\t37\r\n"), std::string::npos);
  EXPECT_TRUE(m_host.changes.empty()) << "saving restarts nothing";

  for (std::int32_t key : {16, 2, 3, 3}) panel.PressButton(key);  // CLEAR, Set-Up 3, confirmed
  EXPECT_EQ(SetUpFile("Set_Up_3/70.748"), kHeader);
  EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kClient, kClient}, {kPanelId, kPanelId}}))
      << "the client and the panel restart on the cleared Set-Up";
  panel.PressButton(20);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest) << "button 20 leaves the whole menu";
}

// The set-up menu makes every button a key; leaving it takes those keys away again.
TEST_F(Lx4749ServerTest, LeavingTheSetupMenuLeavesNoKeyOnAnUnconfiguredButton) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kMenu);
  ASSERT_EQ(panel.State(), CLx4749::kServerSetup);
  EXPECT_GE(panel.Buttons().GetButton(20)->index, 0) << "a key in the menu";
  panel.PressButton(16);  // EXIT
  ASSERT_EQ(panel.State(), CLx4749::kServerDest);
  EXPECT_EQ(panel.Buttons().GetButton(20)->index, -1);
  EXPECT_EQ(Lamp(panel, 20), kLampDark);
  EXPECT_EQ(panel.Buttons().GetButton(kFirst + 9)->function, ConfigTag("BSRC")) << "the client's buttons stay";
}

TEST_F(Lx4749ServerTest, AReBootNeedsUserProgramAndTheSystemPin) {
  for (const bool allowed : {false, true}) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, std::string("USER_PROGRAM\t") + (allowed ? "TRUE" : "FALSE") + "\n"));
    panel.PressButton(kMenu);
    ASSERT_EQ(panel.State(), CLx4749::kServerSetup);
    EXPECT_EQ(Lamp(panel, 5), allowed ? 0x15 : kLampDark);
    panel.PressButton(5);
    if (!allowed) {
      EXPECT_EQ(panel.SetupPageShown(), CLx4749::kMainMenu) << "not offered";
      continue;
    }
    ASSERT_EQ(panel.SetupPageShown(), CLx4749::kRebootPage);
    panel.PressButton(15);
    ASSERT_EQ(panel.SetupPageShown(), CLx4749::kRebootPinPage);
    for (std::int32_t key : {5, 4, 3, 3, 15}) panel.PressButton(key);  // 4322
    EXPECT_TRUE(m_host.changes.empty()) << "a wrong PIN restarts nothing";
    EXPECT_EQ(panel.SetupPageShown(), CLx4749::kMainMenu);
    for (std::int32_t key : {5, 15, 5, 4, 3, 2, 15}) panel.PressButton(key);  // 4321
    EXPECT_EQ(m_host.changes,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{kClient, kClient}, {kPanelId, kPanelId}}));
  }
}

}  // namespace
}  // namespace lx::panel::server_tests

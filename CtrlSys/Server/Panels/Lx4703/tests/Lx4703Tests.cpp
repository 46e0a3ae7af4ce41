// The 4703 on the demo site's local database and an in-process distributor: its start-up
// state, routing presses, the salvo mode, the panel lock, and the set-up pages walked key by
// key against the display messages the panel is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FakeDistributor.h"
#include "Lx4703.h"
#include "RouteTestSite.h"
#include "testutils/RecordingSession.h"
#include "testutils/TableTestParams.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst = 33;  // DST01 on the demo site
// The literal 12 in the expected set-up texts and in the folder name panel_id12 is this ID, so
// they change together.
constexpr std::int32_t kPanelId = testing::kTablePanelId;
constexpr std::int32_t kPin = 4321;

// Button indexes of the test panel.
enum Key : std::int32_t {
  // These indexes repeat the third column of the rows in kButtons, and both must change together.
  // Indexes 4 to 11, 15 and 34 have no name here because their use depends on the set-up page;
  // tests press them by number.
  kSrc1 = 0, kSrc2 = 1, kDst1 = 2, kDst2 = 3, kTake = 12, kMenu = 13, kSourceMode = 14, kDestMode = 16,
  kSalvo = 17, kPageUp = 18, kPageDown = 20, kPanelLock = 21, kClear = 22, kLock = 23, kShift = 24,
};

// Tests append their own rows after these. Where an index occurs twice, as 4 does in the paging
// test, the appended row has to win over the one here.
constexpr const char* kButtons =
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t0\t1\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t1\t2\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t2\t33\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t3\t34\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t12\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_MENU\t13\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE_MODE\t14\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_MODE\t16\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t17\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_UP\t18\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_DOWN\t20\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t21\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CLEAR\t22\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t23\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE_SHIFT\t24\t0\t0\t0\t0\t0\t0\n"
    // Keys of the set-up pages only: categories without a category, dark in the route modes.
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t4\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t5\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t6\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t7\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t8\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t9\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t10\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t11\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t15\t0\t0\t0\t-1\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t34\t0\t0\t0\t-1\t0\t0\n";

// Records a requested ID change without carrying it out, so a test can tell a request that was
// made from one that was refused.
class RenumberingHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t) override { return {}; }
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override { changes.emplace_back(oldId, newId); }
  CPanelStack& Stack() override { return stack; }
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  CPanelStack stack;
};

// The display message of a two-line 4703: its 16 characters and the lamps by button index.
std::vector<std::uint8_t> DisplayMessage(const std::string& text, const std::map<std::int32_t, std::uint8_t>& lamps) {
  // Nine bytes precede the text, and the text must be exactly 16 characters because nothing pads
  // it here. A zero and the button count follow at 25 and 26, so the lamp of button n lies at 27 +
  // n; TAKE, for instance, is at 27 + 12 = 39.
  std::vector<std::uint8_t> payload{2, 1, 1, 0, 16, 0, 0, 0, 0};
  for (const char c : text) payload.push_back(static_cast<std::uint8_t>(c));
  payload.push_back(0);
  payload.push_back(CLx4703::kButtons);
  for (std::int32_t index = 0; index < CLx4703::kButtons; ++index) {
    // A button missing from the map is expected dark, so a test has to list every lit lamp. In the
    // expected values 0x2x marks the chosen or active button and 0x1x one that is merely
    // available.
    auto found = lamps.find(index);
    payload.push_back(found == lamps.end() ? 0 : found->second);
  }
  return payload;
}

// Turns a two-line display payload into readable text for failure messages: the quoted characters,
// then each lit lamp as index=value. A lit TAKE reads " 12=11".
std::string Describe(const std::vector<std::uint8_t>& payload) {
  std::ostringstream out;
  // An empty or short payload, such as that of a press that sent nothing, skips the text instead
  // of reading past its end.
  if (payload.size() >= 25) out << '"' << std::string(payload.begin() + 9, payload.begin() + 25) << "\" lamps";
  for (std::size_t i = 27; i < payload.size(); ++i) {
    // The lamp value is printed in hex; the stream goes back to decimal so that the next button
    // index is not printed in hex as well.
    if (payload[i]) out << ' ' << (i - 27) << '=' << std::hex << int(payload[i]) << std::dec;
  }
  return out.str();
}

// Gives each test its own folder, session, distributor and host, while the local database is
// shared by the whole suite. A test builds a panel, calls Start, and then drives it through Press.
class Lx4703Test : public testing::RouteTestSite {
 protected:
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    // The suffixes go into the database that the base set-up has just created, so the order
    // matters. The descriptor test relies on them.
    AddDemoSuffixes();
  }

  void SetUp() override {
    // The process ID keeps test processes that run at the same time out of each other's
    // configuration and local files.
    m_folder = std::filesystem::temp_directory_path() / ("lx4703-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    m_distributor = MakeComObject<testing::FakeDistributor>();
    // The lists must be loaded before a panel starts with a SALVO_LIST line, as the salvo mode
    // test does.
    CLx470xPanel::LoadSalvoLists(s_localDb);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Start reads this, so a test that wants another PIN has to set it before starting its panel.
  std::int32_t m_systemPin = kPin;

  // Writes the configuration file, starts the panel from it and discards what the start sent, so
  // that a test sees only the messages of its own presses. Type 7 gives the two-line display and
  // type 10 the three-line one.
  bool Start(CLx4703& panel, const std::string& config, std::int32_t hardwareType = 7) {
    const std::string path = (m_folder / "desk.cfg").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Initialize reads it. Opening it also truncates the file, which lets one test start
    // several panels in turn.
    std::ofstream(path) << "DEVICE_TYPE\tLX4703\n" << kButtons << config;
    LxPanelStartParams params =
        testing::TableTestParams(path, m_folder.string(), &m_session, &m_host, s_localDb, m_distributor->Factory());
    params.typeCode = hardwareType;
    params.systemPin = m_systemPin;
    params.userName = "OPERATOR";
    const bool started = panel.Initialize(params);
    panel.PressButton(-1);  // the first redraw, as the server's first update brings it
    // Without this the first Press of a test could return the start-up display instead of its own.
    m_session.Take();
    return started;
  }

  // The last display message a press sent; empty when it sent none.
  std::vector<std::uint8_t> Press(CLx4703& panel, std::int32_t index) {
    // The payloads are also used up by reading them: a following press that sends nothing yields
    // an empty result, not the earlier message again. Messages with other codes are not returned.
    panel.PressButton(index);
    std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(289);
    return sent.empty() ? std::vector<std::uint8_t>{} : sent.back();
  }

  std::filesystem::path m_folder;
  // The panel receives pointers to the session and the host. It is a local of the test body and so
  // is destroyed before these members.
  testing::RecordingSession m_session;
  ComPtr<testing::FakeDistributor> m_distributor;
  RenumberingHost m_host;
};

// The two configurations differ only in the third field, the destination: 33 here and 0 in the
// next one.
constexpr const char* kWithDestination =
    "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n";
constexpr const char* kWithoutDestination =
    "PANEL_CONFIG\tARDO_4701_NORMAL\t0\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n";

TEST_F(Lx4703Test, TheStartStateFollowsTheConfiguredDestination) {
  CLx4703 withDestination;
  ASSERT_TRUE(Start(withDestination, kWithDestination));
  EXPECT_EQ(withDestination.State(), CLx4703::kSourceMode);
  EXPECT_EQ(withDestination.RouteBuilder()->XYRoute().DestinationDevice(), kDst);

  CLx4703 without;
  ASSERT_TRUE(Start(without, kWithoutDestination));
  EXPECT_EQ(without.State(), CLx4703::kDestinationMode);
  // No destination: the destination buttons are dark and a press on one does nothing.
  EXPECT_EQ(without.Buttons().GetButton(kDst1)->lamp, 0);
  // PressButton is called directly, since only the route matters here and not what is displayed.
  without.PressButton(kDst1);
  EXPECT_EQ(without.RouteBuilder()->XYRoute().DestinationDevice(), 0);
}

// A message that carried new text and new lamps leaves nothing due: the redraw after it sends
// nothing (the lamps' copy follows the message, also when the text changed too).
TEST_F(Lx4703Test, AMessageWithNewTextAndLampsLeavesNothingDue) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  const std::vector<std::uint8_t> preset = Press(panel, kSrc2);
  ASSERT_FALSE(preset.empty());
  // Index -1 belongs to no button; the press only brings a redraw, which sends a message if text
  // or lamps differ from those last sent.
  EXPECT_TRUE(Press(panel, -1).empty()) << Describe(preset);
}

TEST_F(Lx4703Test, SourceModeLampsAndTheTakeOfAPresetSource) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  // No preset yet; the distributor reports the destination locked.
  Press(panel, kShift);
  // Start has thrown the first display away, so pressing shift is used to bring a new one. After
  // the second press the shift lamp is at 0x12, merely available.
  const std::vector<std::uint8_t> first = Press(panel, kShift);
  // Comparing the descriptions makes a failure readable, but it covers only the text and the
  // lamps, not the nine leading bytes.
  EXPECT_EQ(Describe(first), Describe(DisplayMessage("********        ", {{kSrc1, 0x12}, {kSrc2, 0x12}, {kDst1, 0x21},
                                                                  {kDst2, 0x11}, {kMenu, 0x12}, {kSourceMode, 0x22},
                                                                  {kDestMode, 0x11}, {kSalvo, 0x12},
                                                                  {kPanelLock, 0x11}, {kClear, 0x12}, {kLock, 0x21},
                                                                  {kShift, 0x12}})));

  EXPECT_TRUE(Press(panel, kTake).empty()) << "TAKE is dark with nothing to take";
  EXPECT_TRUE(m_distributor->takes.empty());

  std::vector<std::uint8_t> shown = Press(panel, kSrc2);
  ASSERT_FALSE(shown.empty());
  // The preset source is what lights TAKE; the same press had no effect a few lines above.
  EXPECT_EQ(shown[27 + kTake], 0x11) << Describe(shown);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  // Device 2 comes from the row of button 1 in kButtons, so it is the preset source that was
  // taken.
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);

  // Destination mode: another destination by its button, which then lights.
  Press(panel, kDestMode);
  shown = Press(panel, kDst2);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 34);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[27 + kDst2], 0x21) << Describe(shown);
  EXPECT_EQ(shown[27 + kShift], 0) << "source shift is dark in destination mode";
}

TEST_F(Lx4703Test, AQuickSourceTakesAtOnceAndOnlyInSourceMode) {
  CLx4703 panel;
  // Index 30 is not used in kButtons, so the added row defines a new button, here for device 3.
  ASSERT_TRUE(Start(panel, std::string(kWithDestination) +
                               "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_QUICK_SOURCE\t30\t3\t0\t0\t0\t0\t0\n"));
  EXPECT_EQ(panel.Buttons().GetButton(30)->lamp, 0x12);
  Press(panel, 30);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 3);
  Press(panel, kDestMode);
  Press(panel, 30);
  // The count still includes the take made in source mode; a second one would mean that the button
  // worked here too.
  EXPECT_EQ(m_distributor->takes.size(), 1u) << "destination mode has no quick source";
}

TEST_F(Lx4703Test, PagingThroughACategoryStopsAtItsEndsUnlessScrollingGoesOn) {
  // CAM holds the sources SRC01 to SRC08 in that order.
  const std::string camKey = "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t4\t1\t3\t0\t-1\t1\t3\n";
  for (const bool scrolling : {false, true}) {
    CLx4703 panel;
    ASSERT_TRUE(Start(panel, std::string(kWithDestination) + camKey + "CONTINUOUS_SCROLLING\t" +
                                 (scrolling ? "TRUE" : "FALSE") + "\n",
                      10));
    CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
    // Reads the preset of the first level the destination really has, as slot 0 need not be
    // filled.
    auto preset = [&] { return route.GetPresetDeviceAtSlot(route.FirstAvailableSlot()); };
    std::vector<std::uint8_t> shown = Press(panel, 4);
    // The longer header and text move the lamps: 11 + 24 + 2 = 37, so the lamp of button n is at
    // 37 + n here and not at 27 + n. The whole message is 75 bytes.
    ASSERT_EQ(shown.size(), 11u + 24u + 2u + 38u) << "the three-line form: six attribute bytes, 24 characters";
    // Each display line has 8 characters, so the second one is characters 8 to 15 of the text.
    EXPECT_EQ(std::string(shown.begin() + 11 + 8, shown.begin() + 11 + 16), "CAM_____") << "the category line";
    EXPECT_EQ(shown[37 + kPageUp], 0x12);

    // The first press shows the category's first source and stays there.
    shown = Press(panel, kPageDown);
    EXPECT_EQ(preset(), 1);
    EXPECT_EQ(shown[37 + kPageDown], scrolling ? 0x12 : 0x00) << "at the first device";
    // Seven steps up from source 1 end at source 8, the last of the category.
    for (int press = 0; press < 7; ++press) Press(panel, kPageUp);
    EXPECT_EQ(preset(), 8);
    EXPECT_EQ(panel.Buttons().GetButton(kPageUp)->lamp, scrolling ? 0x12 : 0x00) << "at the last device";
    Press(panel, kPageUp);
    // The eighth press goes round to source 1 with scrolling on; otherwise the key is dark and the
    // preset stays at 8.
    EXPECT_EQ(preset(), scrolling ? 1 : 8) << "past the end only with continuous scrolling";
  }
}

TEST_F(Lx4703Test, SuffixKeysSpellTheDescriptorAndClearTakesThemBack) {
  // VTR holds SRC09 to SRC16, numbered 1 to 8; its key is 4 and the suffix keys 5 ("1") and 6 ("2").
  const std::string keys =
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t4\t2\t4\t0\t-1\t2\t4\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t5\t0\t0\t0\t1\t0\t0\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t6\t0\t0\t0\t2\t0\t0\n";
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, std::string(kWithDestination) + keys, 10));
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  // The preset follows the typed descriptor, so each key press can be checked by the device it
  // selects.
  auto preset = [&] { return route.GetPresetDeviceAtSlot(route.FirstAvailableSlot()); };
  Press(panel, 4);
  EXPECT_EQ(panel.Category(), 2);
  EXPECT_EQ(panel.Buttons().GetButton(5)->lamp, 0x12);
  EXPECT_EQ(panel.Buttons().GetButton(6)->lamp, 0x12);

  Press(panel, 5);
  EXPECT_EQ(panel.Descriptor(), "1");
  // SRC09 is device 9 and has number 1 in its category, so the single suffix "1" is enough to find
  // it.
  EXPECT_EQ(preset(), 9);
  // No device's number begins with 12: the key that would spell it stays dark and does nothing.
  EXPECT_EQ(panel.Buttons().GetButton(6)->lamp, 0);
  Press(panel, 6);
  EXPECT_EQ(panel.Descriptor(), "1");

  Press(panel, kClear);
  EXPECT_EQ(panel.Descriptor(), "");
  // Both zero and a negative ID count as no device.
  EXPECT_LE(preset(), 0) << "nothing has an empty descriptor";
  EXPECT_EQ(panel.Category(), 2);
  // The descriptor is empty by now, so this press has no suffix to remove and drops the category
  // instead.
  Press(panel, kClear);
  EXPECT_EQ(panel.Category(), 0) << "with no suffix left, clear resets the mode";
  EXPECT_EQ(panel.State(), CLx4703::kSourceMode);
}

TEST_F(Lx4703Test, SalvoModePagesThroughTheListAndRunsTheChosenSalvo) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, std::string(kWithDestination) + "SALVO_LIST\t1\n"));
  ASSERT_EQ(panel.Salvos().size(), 1u);
  std::vector<std::uint8_t> shown = Press(panel, kSalvo);
  EXPECT_EQ(panel.State(), CLx4703::kSalvoMode);
  // Nothing is chosen yet: page up can move to the first entry, while page down and TAKE are left
  // out of the map and so must be dark.
  EXPECT_EQ(shown, DisplayMessage("SALVO           ", {{kSourceMode, 0x12}, {kDestMode, 0x11}, {kMenu, 0x12},
                                                       {kClear, 0x12}, {kSalvo, 0x22}, {kPageUp, 0x12}}))
      << Describe(shown);
  EXPECT_TRUE(Press(panel, kTake).empty()) << "TAKE is dark before a salvo is chosen";
  // The list has one entry, so this step reaches its first and last salvo at once: page up goes
  // dark, and page down and TAKE light.
  shown = Press(panel, kPageUp);
  EXPECT_EQ(shown, DisplayMessage("SALVO   DEMO    ", {{kSourceMode, 0x12}, {kDestMode, 0x11}, {kMenu, 0x12},
                                                       {kClear, 0x12}, {kSalvo, 0x22}, {kPageDown, 0x12},
                                                       {kTake, 0x11}}))
      << Describe(shown);
  EXPECT_TRUE(Press(panel, kPageUp).empty()) << "the last entry: page up is dark";
  Press(panel, kTake);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  // Running the salvo also gives up the choice, so a second TAKE would need another page up first.
  EXPECT_EQ(panel.SalvoIndex(), 0);
}

TEST_F(Lx4703Test, ThePanelLockLeavesOnlyItsOwnButtonLive) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4703::kLocked);
  for (std::int32_t index = 0; index < CLx4703::kButtons; ++index) {
    // Only the low byte of the lamp is compared, which is the byte that the display message
    // carries.
    EXPECT_EQ(panel.Buttons().GetButton(index)->lamp & 0xFF, index == kPanelLock ? 0x21 : 0) << index;
  }
  Press(panel, kSrc1);
  // The source press must leave no preset behind. Either no preset entry exists at all, or the
  // first one holds no device.
  EXPECT_TRUE(panel.RouteBuilder()->XYRoute().FindLevelAtSlot(0)->Presets().empty() ||
              panel.RouteBuilder()->XYRoute().FindLevelAtSlot(0)->Presets().front().lDevID <= 0);
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4703::kSourceMode);
}

// One press of the set-up walk: the key and the display message it brings.
struct MenuStep {
  std::int32_t key;
  const char* text;  // null: the press sends nothing
  std::map<std::int32_t, std::uint8_t> lamps;
};

// In the set-up pages buttons 0 to 9 are the digits of the same value, whatever they do in the
// route modes; button 0 is SRC01 there and the digit 0 here.
std::map<std::int32_t, std::uint8_t> DigitsAndMenu(std::uint8_t menu = 0x22) {
  std::map<std::int32_t, std::uint8_t> lamps{{kMenu, menu}};
  for (std::int32_t i = 0; i < 10; ++i) lamps[i] = 0x12;
  return lamps;
}

TEST_F(Lx4703Test, TheSetUpPagesInTurn) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  // The panel's versions: a count, then 7 bytes each (0, boot 0 or application 1, BCD digits).
  LxPanelMsg versions;
  versions.code = 308;
  versions.payload = {2, 0, 0, 0x12, 0x34, 0x01, 0x02, 0x03, 0, 1, 0x56, 0x78, 0x04, 0x05, 0x06};
  panel.DeliverMessage(versions);
  const std::map<std::int32_t, std::uint8_t> menuOnly{{kMenu, 0x22}};
  const MenuStep steps[] = {
      {kMenu, "Panel ID______12", DigitsAndMenu()},
      {kMenu, "Pnl NameSTUDIO  ", menuOnly},
      {kMenu, "Usr ID         2", menuOnly},
      {kMenu, "Usr NameOPERATOR", menuOnly},
      {kMenu, nullptr, {}},  // the server version: the program's name, not fixed here
      {kMenu, "B SV1234-010203 ", menuOnly},
      {kMenu, "A SV5678-040506 ", menuOnly},
      {kMenu, "Illum Lo        ", {{kMenu, 0x22}, {10, 0x12}, {11, 0x22}}},
  };
  int step = 0;
  for (const MenuStep& expected : steps) {
    const std::vector<std::uint8_t> shown = Press(panel, expected.key);
    ++step;
    // The press still counts as a step and moves to the next page; only the comparison is skipped.
    if (!expected.text) continue;
    EXPECT_EQ(shown, DisplayMessage(expected.text, expected.lamps)) << "step " << step << ": " << Describe(shown);
  }
  EXPECT_EQ(panel.State(), CLx4703::kSetupMenu);
  // The eight steps end on the last page, so one more menu press leaves the set-up.
  Press(panel, kMenu);
  EXPECT_EQ(panel.State(), CLx4703::kSourceMode);
  EXPECT_EQ(panel.SetupPageShown(), CSetupPages::kNotInSetup);
}

TEST_F(Lx4703Test, WithoutUserProgramThePanelIdCannotBeKeyed) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, std::string(kWithDestination) + "USER_PROGRAM\tFALSE\n"));
  // The panel has not told its versions yet: the menu asks for them first.
  panel.PressButton(kMenu);
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 292);
  // The gap is filled with spaces here, where an ID that can be keyed shows underscores.
  EXPECT_EQ(sent[1].payload, DisplayMessage("Panel ID      12", {{kMenu, 0x22}}));
  EXPECT_TRUE(Press(panel, 1).empty()) << "the digit keys are dark";
  EXPECT_EQ(Press(panel, kMenu), DisplayMessage("Pnl NameSTUDIO  ", {{kMenu, 0x22}}));
}

TEST_F(Lx4703Test, AKeyedPanelIdGoesToTheServerOnlyWithTheSystemPin) {
  // The digits are keyed one at a time on the PIN page. An empty list goes straight on with the
  // menu key.
  struct Case {
    std::vector<std::int32_t> pin;
    bool changed;
    std::int32_t systemPin = kPin;
  };
  // A typed 0 is no PIN, also when the system PIN is 0.
  const Case cases[] = {{{4, 3, 2, 1}, true}, {{1, 2, 3, 4}, false}, {{}, false}, {{0}, false, 0}};
  for (const Case& c : cases) {
    // The host outlives the loop's panels, so the changes of the previous case have to go first.
    m_host.changes.clear();
    m_systemPin = c.systemPin;
    CLx4703 panel;
    ASSERT_TRUE(Start(panel, kWithDestination));
    Press(panel, -1);
    Press(panel, kMenu);
    for (std::int32_t digit : {1, 2, 3, 4, 5, 6, 7, 8, 9}) Press(panel, digit);
    // Ten digits are keyed and the last eight are kept: 1234567890 modulo 100000000 is 34567890.
    EXPECT_EQ(Press(panel, 0), DisplayMessage("Panel ID34567890", DigitsAndMenu()));  // modulo 100000000
    EXPECT_EQ(Press(panel, kMenu), DisplayMessage("0 Cancel1   Save", {{kMenu, 0x22}, {0, 0x12}, {1, 0x12}}));
    // Key 1 chooses Save, which leads to the PIN page and does not yet change the ID.
    Press(panel, 1);
    std::vector<std::uint8_t> shown;
    for (std::int32_t digit : c.pin) shown = Press(panel, digit);
    // Only the four-digit cases fill the mask with four asterisks, so the shorter ones are not
    // compared with this text.
    if (c.pin.size() == 4) {
      EXPECT_EQ(shown, DisplayMessage("PIN     ****    ", DigitsAndMenu()));
    }
    // The menu key ends the PIN entry. The panel returns to source mode whether the PIN was right
    // or not, so only the host's record tells the two apart.
    Press(panel, kMenu);
    EXPECT_EQ(panel.State(), CLx4703::kSourceMode);
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected =
        c.changed ? std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 34567890}}
                  : std::vector<std::pair<std::int32_t, std::int32_t>>{};
    EXPECT_EQ(m_host.changes, expected) << c.pin.size();
  }
  // Cancel on the save page returns to the panel ID with nothing keyed.
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  Press(panel, -1);
  Press(panel, kMenu);
  Press(panel, 7);
  Press(panel, kMenu);
  // The keyed 7 is gone and the page shows 12 again, still open for a new entry.
  EXPECT_EQ(Press(panel, 0), DisplayMessage("Panel ID______12", DigitsAndMenu()));
}

TEST_F(Lx4703Test, TheIlluminationPageKeepsTheLevelsApartAndSavesEachChange) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  Press(panel, -1);
  // The illumination page is the eighth, one menu press for each page.
  for (int page = 0; page < 8; ++page) Press(panel, kMenu);
  ASSERT_EQ(panel.SetupPageShown(), CSetupPages::kIlluminationPage);
  Press(panel, 10);  // the lower level
  // Button 15 raises the chosen level. Checking for exactly one message inside the loop shows that
  // each press sends its own, not one for the whole series.
  for (int press = 0; press < 5; ++press) {
    panel.PressButton(15);
    EXPECT_EQ(m_session.Payloads(290).size(), 1u) << "every raise sends the levels";
  }
  EXPECT_EQ(panel.Settings().illumination.lower, 90);
  EXPECT_EQ(Press(panel, 15), std::vector<std::uint8_t>{}) << "the raise key is dark at 90";
  // The panel is still running while the file is read, so the change must have been written by the
  // press itself. The upper level comes first in the saved line.
  std::ifstream saved(m_folder / "panel_id12" / "local.703");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("DEVICE_TYPE\tLX4703\n"), std::string::npos);
  EXPECT_NE(text.str().find("PANEL_BUTTON_ILLUMINATION\t100\t90"), std::string::npos) << text.str();

  Press(panel, 11);  // the upper level falls no lower than 10 above the lower one
  // Button 34 lowers the chosen level. With the lower one at 90, the upper one is already at its
  // limit of 90 + 10 = 100, and the three presses change nothing.
  for (int press = 0; press < 3; ++press) panel.PressButton(34);
  EXPECT_EQ(panel.Settings().illumination.upper, 100);
  // The lower level has to come down first to make room. It ends at 30, after which the upper one
  // can fall to 30 + 10 = 40.
  Press(panel, 10);
  for (int press = 0; press < 6; ++press) panel.PressButton(34);
  Press(panel, 11);
  for (int press = 0; press < 6; ++press) panel.PressButton(34);
  EXPECT_EQ(panel.Settings().illumination.lower, 30);
  EXPECT_EQ(panel.Settings().illumination.upper, 40);
}

TEST_F(Lx4703Test, PostedMessagesAndTheDownload) {
  CLx4703 panel;
  ASSERT_TRUE(Start(panel, kWithDestination));
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_EQ(m_session.Payloads(289), std::vector<std::vector<std::uint8_t>>{DisplayMessage("Download        ", {})});
  EXPECT_TRUE(panel.IsDownloading());
  // The comparison with <= makes one post more than the limit, and that last one ends a download
  // whose end was never reported.
  for (int post = 0; post <= CLxPanelModel::kDownloadPostLimit; ++post) panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_FALSE(panel.IsDownloading());
  // The end of a download clears and redraws the panel, and says it did.
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_FALSE(m_session.Payloads(289).empty());
}

}  // namespace
}  // namespace lx::panel

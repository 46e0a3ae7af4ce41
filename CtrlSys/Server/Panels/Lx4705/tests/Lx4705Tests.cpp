// The 4705 over the demo site's local database and an in-process distributor: start-up and the
// display message, direct takes across pages, the limited-XY selection, salvo arming, the panel
// lock, the set-up menu against golden datagrams (with the PIN before a panel-ID change), the
// illumination page and the expansion panels.
#include "Lx4705.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeDistributor.h"
#include "Platform/Sys/TickCount.h"
#include "RouteTestSite.h"
#include "testutils/TableTestParams.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

// The expected texts and paths below rely on this being 12: the folder is panel_id12 and the menu
// shows "Panel ID      12".
constexpr std::int32_t kPanelId = testing::kTablePanelId;
constexpr std::int32_t kExpansionId = 20;
constexpr std::int32_t kSystemPin = 1234;
// These key numbers are positions on a page of 38 keys, 0 to 37. On a later page the table index
// is 38 * page + key, so page-down on page 1 is 38 + 35 = 73.
constexpr std::int32_t kMenuKey = 37;
constexpr std::int32_t kLockKey = 36;
constexpr std::int32_t kSalvoKey = 30;
constexpr std::int32_t kReverseKey = 31;
constexpr std::int32_t kPageUpKey = 16;
constexpr std::int32_t kPageDownKey = 35;
constexpr std::uint16_t kDisplayCode = 289;

// Makes one configuration line. The index is the table index over all pages, not the key on its
// page; the four tab-separated values stay zero for functions that need none.
std::string Button(const char* function, int index, const std::string& values = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         values + "\n";
}

// Page 0: sources 1 and 3 feeding 33 and 34, menu keys as user-defined buttons, the function
// keys at the page's end; page 1: source 5 to 33.
std::string PanelButtons() {
  // In a source button the first value is the source and the third the destination: "3 4 34 0"
  // makes key 1 take source 3 to 34. Key 2 has source 0, which is how the tests get a dark source
  // key.
  std::string text = Button("SOURCE", 0, "1\t2\t33\t0") + Button("SOURCE", 1, "3\t4\t34\t0") +
                     Button("SOURCE", 2, "0\t0\t33\t0");
  // Key 16 is left out because the loop below gives it PAGE_UP; keys 30 and up get their functions
  // there and in the return line.
  for (int index = 3; index < 30; ++index) {
    if (index != kPageUpKey) text += Button("USERDEFINED", index);
  }
  // Every page needs its own paging keys, as a button belongs to one table index: 16, 54, 92 and
  // 130 go up, 35, 73, 111 and 149 go down.
  for (int page = 0; page < 4; ++page) {
    text += Button("PAGE_UP", 38 * page + kPageUpKey) + Button("PAGE_DOWN", 38 * page + kPageDownKey);
  }
  // Index 38 is key 0 of page 1, so the same physical key takes source 1 on the first page and
  // source 5 on the second.
  return text + Button("SALVO", kSalvoKey, "1\t0\t0\t0") + Button("REVERSE", kReverseKey) +
         Button("PANEL_LOCK", kLockKey) + Button("MENU", kMenuKey) + Button("SOURCE", 38, "5\t6\t33\t0");
}

// Page names count from 1 in the file and from 0 in PageNames(). The names for 0 and 5 must be
// ignored, and STUDIO-ONE is longer than the eight characters kept.
const std::string kDirectConfig = "PANEL_CONFIG\tARDO_4702_MULTI_DEST\t33\tX\tY\tZ\n" + PanelButtons() +
                                  "PAGE_NAME\t1\tSTUDIO-ONE\nPAGE_NAME\t0\tZERO\nPAGE_NAME\t5\tFIVE\n";

// The session, distributor and host record what a panel sends, takes and changes. Panels are
// locals of the test bodies, so they are destroyed before these members, to which they hold
// pointers.
class Lx4705Test : public testing::RouteTestSite {
 protected:
  // The process ID in the folder name keeps test processes running side by side apart. The
  // panel_id12 folder must exist before a test writes local.705 into it, since opening a file
  // creates no folders.
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("panel-4705-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder / ("panel_id" + std::to_string(kPanelId)));
    m_distributor = MakeComObject<testing::FakeDistributor>();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (m_folder / name).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // panel opens the path.
    std::ofstream(path) << text;
    return path;
  }

  // Writes panel.cfg anew and initializes the panel from it, so a second panel in one test reads
  // its own configuration but shares the recorded session and distributor. With the default
  // debounce of 0 a salvo needs no second press.
  bool Start(CLx4705& panel, const std::string& config, std::int32_t debounceMs = 0, std::int32_t timeoutPosts = 0) {
    LxPanelStartParams params =
        testing::TableTestParams(Write("panel.cfg", "DEVICE_TYPE\tLX4705\n" + config), m_folder.string(), &m_session,
                                 &m_host, s_localDb, m_distributor->Factory());
    params.systemPin = kSystemPin;
    params.userName = "OPERATOR";
    params.salvoButtonDebounceMs = debounceMs;
    params.salvoButtonTimeoutPosts = timeoutPosts;
    return panel.Initialize(params);
  }

  // The last display message sent, cleared from the session.
  std::vector<std::uint8_t> LastDisplay() {
    // Only the last display message is returned, however many redraws a press caused. An empty
    // result means that nothing was sent since the session was last cleared, which is how the
    // tests see that a dark key did nothing.
    const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(kDisplayCode);
    return sent.empty() ? std::vector<std::uint8_t>{} : sent.back();
  }
  // The text is the 24 bytes from 11 to 34; a shorter payload gives an empty string. The tests
  // take characters 16 to 23 of it for the page name.
  static std::string TextOf(const std::vector<std::uint8_t>& payload) {
    return payload.size() < 35 ? std::string() : std::string(payload.begin() + 11, payload.begin() + 35);
  }
  // Lamps start at byte 37, one for each key of the page, so a full message has 37 + 38 = 75
  // bytes. at() throws on a short payload, which fails the test instead of reading past its end.
  static std::uint8_t LampOf(const std::vector<std::uint8_t>& payload, std::size_t key) { return payload.at(37 + key); }

  // The take the fake distributor got last: destination and the source of its first entry.
  std::pair<std::int32_t, std::int32_t> LastTake() const {
    // {0, 0} stands for no take, or a take without entries; no expected take has these values.
    if (m_distributor->takes.empty() || m_distributor->takes.back().entries.empty()) return {0, 0};
    const auto& take = m_distributor->takes.back();
    return {take.destination, take.entries.front().lSrcDevID};
  }

  std::filesystem::path m_folder;
  testing::RecordingSession m_session;
  ComPtr<testing::FakeDistributor> m_distributor;
  testing::RecordingPanelHost m_host;
};

TEST_F(Lx4705Test, StartUpSendsIlluminationAndTheFirstPage) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  EXPECT_EQ(panel.State(), CLx4705::kDirect);
  EXPECT_EQ(panel.PageNames()[0], "STUDIO-O");  // pages 0 and 5 do not exist
  EXPECT_EQ(panel.PageNames()[3], "");
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  // The order matters: the levels (290) come first, then 292, and the display message comes last,
  // hence back() below.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].code, 290);
  // Without a local file the levels are 100 for the upper, after 0x20, and 40 for the lower, after
  // 0x10.
  EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{2, 0x20, 100, 0x10, 40}));
  EXPECT_EQ(sent[1].code, 292);
  const std::vector<std::uint8_t>& display = sent.back().payload;
  EXPECT_EQ(sent.back().code, kDisplayCode);
  ASSERT_EQ(display.size(), 75u);
  EXPECT_EQ(std::vector<std::uint8_t>(display.begin(), display.begin() + 5), (std::vector<std::uint8_t>{2, 1, 1, 0, 24}));
  EXPECT_EQ(TextOf(display).substr(16), "STUDIO-O");
  // These two bytes are the first key and the number of keys whose lamps follow. The expansion's
  // message ends in the same form.
  EXPECT_EQ(display[35], 0);
  EXPECT_EQ(display[36], 38);
  EXPECT_EQ(LampOf(display, 0), 0x12);           // a source
  EXPECT_EQ(LampOf(display, 2), 0);              // a source without a device is dark
  EXPECT_EQ(LampOf(display, kPageUpKey), 0);     // no page above the first
  EXPECT_EQ(LampOf(display, kPageDownKey), 0x11);
  EXPECT_EQ(LampOf(display, kLockKey), 0x11);
  EXPECT_EQ(LampOf(display, kMenuKey), 0x12);
  EXPECT_EQ(LampOf(display, kSalvoKey), 0x12);
}

TEST_F(Lx4705Test, ConfigurationKeywords) {
  // Each row is a word and the XY and multi-destination indexes it must give. Only MANUAL changes
  // the second one, and an unknown word gives the same as AUTOMATIC.
  const std::tuple<const char*, std::int32_t, std::int32_t> takeModes[] = {
      {"AUTOMATIC", 0, 0}, {"SEMIAUTOMATIC", 1, 0}, {"MANUAL", 2, 2}, {"OTHER", 0, 0}};
  for (const auto& [word, xy, md] : takeModes) {
    // A new panel for each word keeps the mode of the row before from hiding a word that was not
    // read.
    CLx4705 panel;
    ASSERT_TRUE(Start(panel, kDirectConfig + "4702_TAKE_MODE\t" + word + "\n"));
    EXPECT_EQ(panel.Settings().xyTakeModeIndex, xy) << word;
    EXPECT_EQ(panel.Settings().mdTakeModeIndex, md) << word;
  }
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig + "DEF_SRCMST\tTRUE\n"));
  EXPECT_EQ(panel.TakeFlags()[0], 1);
  EXPECT_FALSE(panel.Settings().userProgram);  // the panel ID is not changed from the panel unless asked
}

// PressButton takes a table index, while a press message carries the key on the page shown and the
// panel adds the page. Both ways are used here.
TEST_F(Lx4705Test, DirectTakesFollowThePage) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  panel.PressButton(1);
  EXPECT_EQ(LastTake(), std::make_pair(34, 3));
  // The count is kept so that presses of dark keys can be shown to add no take.
  const std::size_t takes = m_distributor->takes.size();
  panel.PressButton(2);  // dark: no device
  panel.PressButton(kPageUpKey);  // dark on the first page
  EXPECT_EQ(m_distributor->takes.size(), takes);
  EXPECT_EQ(panel.Page(), 0);

  // The panel's key index is on its page: the first key of page 2 is table index 38.
  LxPanelMsg press;
  press.code = 304;
  press.payload = {38};  // beyond the panel's keys: not the next page's first key
  panel.DeliverMessage(press);
  EXPECT_EQ(m_distributor->takes.size(), takes);
  press.payload = {kPageDownKey};
  panel.DeliverMessage(press);
  EXPECT_EQ(panel.Page(), 1);
  press.payload = {0};
  panel.DeliverMessage(press);
  // Key 0 on page 1 is table index 0 + 38 = 38, the button with source 5 to 33.
  EXPECT_EQ(LastTake(), std::make_pair(33, 5));
  press.payload = {kPageDownKey};
  // From page 1 the first two presses reach page 3, the last of four; the other three must do
  // nothing.
  for (int n = 0; n < 5; ++n) panel.DeliverMessage(press);
  EXPECT_EQ(panel.Page(), 3);  // and its page-down key is dark there
}

// With DEF_SRCMST the first take flag starts at 1. The reverse key turns it to 0, and the next
// take puts the default back.
TEST_F(Lx4705Test, ReverseIsForOneTakeWhenSourceMasterIsTheDefault) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig + "DEF_SRCMST\tTRUE\n"));
  panel.PressButton(kReverseKey);
  EXPECT_EQ(panel.TakeFlags()[0], 0);
  panel.PressButton(0);
  EXPECT_EQ(LastTake(), std::make_pair(33, 1));
  EXPECT_EQ(panel.TakeFlags()[0], 1);
}

TEST_F(Lx4705Test, LimitedXYSelectsAndDeselectsDestinations) {
  // The source button has destination 0 here, so its take must go to the selected destination. The
  // panel starts with 33 selected, from the PANEL_CONFIG line.
  const std::string config = "PANEL_CONFIG\tARDO_4702_LIMITED_XY\t33\tX\tY\tZ\n" + Button("SOURCE", 0, "1\t2\t0\t0") +
                             Button("DESTINATION", 3, "33\t0\t0\t0") + Button("DESTINATION", 4, "34\t0\t0\t0");
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, config));
  EXPECT_EQ(panel.State(), CLx4705::kDestinationSelected);
  // Pressing the selected destination deselects it, which leaves none: the selection becomes -1
  // and the source keys go dark.
  panel.PressButton(3);  // the only selected destination
  EXPECT_EQ(panel.State(), CLx4705::kNoDestination);
  EXPECT_EQ(panel.SelectedDestination(), -1);
  std::vector<std::uint8_t> display = LastDisplay();
  EXPECT_EQ(LampOf(display, 0), 0);  // no source keys without a destination
  EXPECT_EQ(LampOf(display, 3), 0x11);
  EXPECT_EQ(LampOf(display, 4), 0x11);
  const std::size_t takes = m_distributor->takes.size();
  panel.PressButton(0);
  EXPECT_EQ(m_distributor->takes.size(), takes);

  panel.PressButton(4);
  EXPECT_EQ(panel.State(), CLx4705::kDestinationSelected);
  EXPECT_EQ(panel.SelectedDestination(), 34);
  display = LastDisplay();
  EXPECT_EQ(LampOf(display, 0), 0x12);
  EXPECT_EQ(LampOf(display, 3), 0x11);
  // 0x21 marks the selected destination, 0x11 one that can be chosen.
  EXPECT_EQ(LampOf(display, 4), 0x21);
  panel.PressButton(0);
  EXPECT_EQ(LastTake().first, 34);
  EXPECT_EQ(LastTake().second, 1);
}

TEST_F(Lx4705Test, ASalvoRunsOnTheSecondPressAfterTheDebounce) {
  CLx4705 panel;
  // The debounce is 500 ms and an armed salvo is given up after 5 posts.
  ASSERT_TRUE(Start(panel, kDirectConfig, 500, 5));
  // Time stands still except for Advance, so the second press comes exactly 0 ms after the first
  // on any machine.
  lx::FrozenTickCountForTest clock(GetTickCount());
  panel.PressButton(kSalvoKey);
  EXPECT_EQ(panel.ArmedSalvo(), 1);
  EXPECT_EQ(LampOf(LastDisplay(), kSalvoKey), 0x22);
  panel.PressButton(kSalvoKey);  // too soon: armed again
  EXPECT_EQ(panel.ArmedSalvo(), 1);
  EXPECT_TRUE(m_distributor->salvos.empty());
  // 501 ms is just past the 500 ms debounce, so the next press runs the salvo and disarms it.
  clock.Advance(501);
  panel.PressButton(kSalvoKey);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(panel.ArmedSalvo(), 0);

  panel.PressButton(kSalvoKey);
  // The timeout counts posts, not time: after four the salvo is still armed, and the fifth disarms
  // it without running it.
  for (int post = 0; post < 4; ++post) panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(panel.ArmedSalvo(), 1);
  panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(panel.ArmedSalvo(), 0);

  CLx4705 immediate;
  ASSERT_TRUE(Start(immediate, kDirectConfig, 0, 5));
  immediate.PressButton(kSalvoKey);
  // With a debounce of 0 one press runs the salvo. The count is 2 because the distributor still
  // holds the run of the first panel.
  EXPECT_EQ(m_distributor->salvos.size(), 2u);
}

TEST_F(Lx4705Test, ThePanelLockLeavesOnlyItsOwnButton) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  const std::size_t takes = m_distributor->takes.size();
  panel.PressButton(kLockKey);
  EXPECT_EQ(panel.State(), CLx4705::kLocked);
  const std::vector<std::uint8_t> display = LastDisplay();
  // All 38 lamps are checked, as a key left lit would still accept presses.
  for (std::size_t key = 0; key < 38; ++key) EXPECT_EQ(LampOf(display, key), key == kLockKey ? 0x21 : 0) << key;
  panel.PressButton(0);
  panel.PressButton(kMenuKey);
  EXPECT_EQ(m_distributor->takes.size(), takes);
  // The menu key is dark too, so set-up can't be entered from a locked panel.
  EXPECT_EQ(panel.MenuPageShown(), CLx4705::kNotInSetup);
  panel.PressButton(kLockKey);
  EXPECT_EQ(panel.State(), CLx4705::kDirect);
}

// One press in the set-up menu and what the panel must show after it.
struct MenuStep {
  std::int32_t key;
  const char* text;  // the 24 characters shown, null when nothing is sent
  std::vector<std::int32_t> litKeys;  // keys at 0x12 besides the menu key at 0x22
};

// Goes once round the menu with the menu key: eight presses show eight pages, and the ninth leaves
// set-up for the state the panel was in before.
TEST_F(Lx4705Test, TheMenuPagesInTurn) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  const MenuStep steps[] = {
      {kMenuKey, "Panel ID      12        ", {}},
      {4, nullptr, {}},  // a digit key is dark without USER_PROGRAM
      {kMenuKey, "Pnl NameSTUDIO          ", {}},
      {kMenuKey, "Usr ID         2        ", {}},
      {kMenuKey, "Usr NameOPERATOR        ", {}},
  };
  // Drops the start-up messages, so that a first press that sends nothing is not mistaken for one
  // that drew the page.
  m_session.Take();
  for (const MenuStep& step : steps) {
    panel.PressButton(step.key);
    const std::vector<std::uint8_t> display = LastDisplay();
    if (!step.text) {
      EXPECT_TRUE(display.empty()) << step.key;
      continue;
    }
    ASSERT_EQ(display.size(), 75u) << step.text;
    EXPECT_EQ(TextOf(display), step.text);
    EXPECT_EQ(LampOf(display, kMenuKey), 0x22);
  }
  // The dark digit key 4 must not have typed anything either.
  EXPECT_EQ(panel.KeyedNumber(), 0);
  // The next three pages are known here by the first letter of their text only.
  const char tags[] = {'S', 'B', 'A'};
  for (char tag : tags) {
    panel.PressButton(kMenuKey);
    EXPECT_EQ(TextOf(LastDisplay()).front(), tag);
  }
  panel.PressButton(kMenuKey);
  EXPECT_EQ(TextOf(LastDisplay()), "Illum Lo                ");
  panel.PressButton(kMenuKey);
  EXPECT_EQ(panel.State(), CLx4705::kDirect);
  EXPECT_EQ(TextOf(LastDisplay()).substr(16), "STUDIO-O");
}

// Types a new ID, saves it, gives a wrong PIN and then the right one. The host may hear of the
// change only after the right PIN.
TEST_F(Lx4705Test, APanelIdChangeNeedsTheSystemPin) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig + "USER_PROGRAM\tTRUE\n"));
  // Typing starts a new number instead of adding to the 12 shown: 4 gives 4, then 2 gives 4 * 10 +
  // 2 = 42. Underscores fill the eight-character field when it can be typed in. The wrong PIN 9 is
  // forgotten, so the asterisks start again at one, while BAD PIN stays during the new try.
  const MenuStep steps[] = {
      {kMenuKey, "Panel ID______12        ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {4, "Panel ID_______4        ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {2, "Panel ID______42        ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {kMenuKey, "0 Cancel1   Save        ", {0, 1}},
      {1, "PIN                     ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {9, "PIN     *               ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {kMenuKey, "PIN             BAD PIN ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {1, "PIN     *       BAD PIN ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {2, "PIN     **      BAD PIN ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3, "PIN     ***     BAD PIN ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {4, "PIN     ****    BAD PIN ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const MenuStep& step : steps) {
    panel.PressButton(step.key);
    const std::vector<std::uint8_t> display = LastDisplay();
    ASSERT_EQ(display.size(), 75u) << step.text;
    EXPECT_EQ(TextOf(display), step.text);
    // Every key is checked, so the save page must light 0 and 1 only and no digit key that would
    // do nothing there.
    for (std::size_t key = 0; key < 38; ++key) {
      const bool lit = std::count(step.litKeys.begin(), step.litKeys.end(), static_cast<std::int32_t>(key)) != 0;
      EXPECT_EQ(LampOf(display, key), key == kMenuKey ? 0x22 : (lit ? 0x12 : 0)) << step.text << " key " << key;
    }
    EXPECT_TRUE(m_host.changes.empty()) << step.text;
  }
  // The menu key ends the PIN entry: 1234 matches the system PIN, so the host gets the old and new
  // ID and the panel leaves set-up.
  panel.PressButton(kMenuKey);
  EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 42}}));
  EXPECT_EQ(panel.State(), CLx4705::kDirect);

  // Nine digits keep the last eight; cancel forgets them.
  panel.PressButton(kMenuKey);
  // 123456789 is one digit too long for the eight-character field, so the leading 1 drops out and
  // 23456789 stays.
  for (int digit = 1; digit <= 9; ++digit) panel.PressButton(digit == 9 ? 9 : digit);
  EXPECT_EQ(panel.KeyedNumber(), 23456789);
  panel.PressButton(kMenuKey);
  // On this page key 0 is the cancel choice, not a digit; it returns to the panel ID page with
  // nothing typed.
  panel.PressButton(0);  // cancel
  EXPECT_EQ(panel.KeyedNumber(), 0);
  EXPECT_EQ(panel.MenuPageShown(), CLx4705::kPanelIdPage);
}

// On another page of buttons the set-up keys are that page's: its first ten keys type the
// digits and are the ones lit in the message, which carries that page's lamps.
TEST_F(Lx4705Test, TheMenuKeysAreThoseOfThePageShown) {
  // Page 2 begins at table index 76, so its menu key is 76 + 37 = 113 and its digit keys are 76 to
  // 85.
  constexpr std::int32_t kPage2 = 2 * CLx4705::kPageSize;
  std::string keys = Button("MENU", kPage2 + kMenuKey);
  for (int key = 0; key < 10; ++key) keys += Button("USERDEFINED", kPage2 + key);
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig + keys + "USER_PROGRAM\tTRUE\n"));
  // PressButton adds no page, so the second press must name page 1's own page-down key, 38 + 35 =
  // 73.
  panel.PressButton(kPageDownKey);
  panel.PressButton(CLx4705::kPageSize + kPageDownKey);
  ASSERT_EQ(panel.Page(), 2);
  const struct {
    std::int32_t index;
    const char* text;
  } steps[] = {
      {kPage2 + kMenuKey, "Panel ID______12        "},
      {kPage2 + 4, "Panel ID_______4        "},
      {kPage2 + 2, "Panel ID______42        "},
  };
  for (const auto& step : steps) {
    m_session.Take();
    panel.PressButton(step.index);
    const std::vector<std::uint8_t> display = LastDisplay();
    ASSERT_EQ(display.size(), 75u) << step.text;
    EXPECT_EQ(TextOf(display), step.text);
    // The lamps in the message are counted from the start of the page shown, so keys 76 to 85 are
    // found at 0 to 9.
    for (std::size_t key = 0; key < 10; ++key) EXPECT_EQ(LampOf(display, key), 0x12) << step.text << " key " << key;
    EXPECT_EQ(LampOf(display, kMenuKey), 0x22) << step.text;
  }
  EXPECT_EQ(panel.KeyedNumber(), 42);
  EXPECT_EQ(panel.Buttons().GetButton(4)->lamp, 0) << "page 0's keys stay dark";
}

TEST_F(Lx4705Test, TheIlluminationPageStepsAndSavesTheLevels) {
  // Written before the start because the panel reads its local file then; the lower level of 80
  // shows on the page below.
  Write("panel_id12/local.705", "PANEL_BUTTON_ILLUMINATION\t100\t80\t1\n");
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  for (int page = 0; page < 8; ++page) panel.PressButton(kMenuKey);  // 1, 3, 5, 6, 7, 8, 9, 4
  ASSERT_EQ(panel.MenuPageShown(), CLx4705::kIlluminationPage);
  panel.PressButton(0);  // the lower level
  EXPECT_EQ(TextOf(LastDisplay()), "Illum Lo     80%        ");
  m_session.Take();
  // In set-up this key raises the chosen level by 10, from 80 to 90, instead of turning the page.
  panel.PressButton(kPageUpKey);  // raise
  EXPECT_EQ(panel.Settings().illumination.lower, 90);
  std::vector<std::uint8_t> levels, display;
  // One press sends both the new levels and a new display, so they are sorted out by message code.
  for (const testing::RecordingSession::Sent& sent : m_session.Take()) {
    if (sent.code == 290) levels = sent.payload;
    if (sent.code == kDisplayCode) display = sent.payload;
  }
  EXPECT_EQ(levels, (std::vector<std::uint8_t>{2, 0x20, 100, 0x10, 90}));
  EXPECT_EQ(TextOf(display), "Illum Lo     90%        ");
  EXPECT_EQ(LampOf(display, kPageUpKey), 0);  // no room above 90 below 100
  EXPECT_EQ(LampOf(display, kPageDownKey), 0x12);
  // The panel is still in set-up here, so the file shows that each step is saved at once and not
  // on leaving the menu.
  std::ifstream saved(m_folder / "panel_id12" / "local.705");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("PANEL_BUTTON_ILLUMINATION\t100\t90"), std::string::npos);
  // Another step would make the lower level 90 + 10 = 100, equal to the upper one, so the key is
  // dark and the level stays.
  panel.PressButton(kPageUpKey);
  EXPECT_EQ(panel.Settings().illumination.lower, 90);
}

TEST_F(Lx4705Test, ExpansionButtonsAreTheirOwnAndLit) {
  // The master finds the expansion's buttons through the host, under the expansion's panel ID, so
  // this must be set before it registers.
  m_host.configs[kExpansionId] = Write("expansion.cfg", "DEVICE_TYPE\tLX4706\n" + Button("SOURCE", 0, "7\t8\t34\t0"));
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  ASSERT_TRUE(panel.RegisterExpansionPanel(kExpansionId, 0x0100007F, 2));
  // The same panel ID can't register twice; the count below would otherwise grow again.
  EXPECT_FALSE(panel.RegisterExpansionPanel(kExpansionId, 0x0100007F, 2));
  // Four pages of 38 make 152 buttons, and the expansion's two follow them as 152 and 153.
  EXPECT_EQ(panel.Buttons().Count(), 154);
  panel.PressButton(kPageDownKey);  // the master's page does not move the expansion's buttons
  ASSERT_TRUE(panel.PassExpansionBtnPress(kExpansionId, 0));
  EXPECT_EQ(LastTake(), std::make_pair(34, 7));
  EXPECT_FALSE(panel.PassExpansionBtnPress(kExpansionId + 1, 0));

  m_session.Take();
  // The reverse key redraws without a take. The master's message comes first and the expansion's
  // second, both with the display code.
  panel.PressButton(kReverseKey);
  const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(kDisplayCode);
  ASSERT_EQ(sent.size(), 2u);
  const std::vector<std::uint8_t>& expansion = sent[1];
  ASSERT_GE(expansion.size(), 4u);
  // First button 0, two buttons, then their lamps: the source is lit and the second button, which
  // has no function, is dark.
  EXPECT_EQ(std::vector<std::uint8_t>(expansion.end() - 4, expansion.end()), (std::vector<std::uint8_t>{0, 2, 0x12, 0}));
}

TEST_F(Lx4705Test, TheEndOfADownloadRedrawsAndSucceeds) {
  CLx4705 panel;
  ASSERT_TRUE(Start(panel, kDirectConfig));
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_EQ(TextOf(LastDisplay()).substr(0, 8), "Download");
  // The loop posts once more than the limit, which is enough for the panel to give up waiting and
  // end the download by itself.
  for (int post = 0; post <= CLxPanelModel::kDownloadPostLimit; ++post) panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_FALSE(panel.IsDownloading());
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_EQ(TextOf(LastDisplay()).substr(16), "STUDIO-O");
}

}  // namespace
}  // namespace lx::panel

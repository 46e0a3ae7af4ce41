// The 4702 on the demo site's database and an in-process distributor: the set-up pages walked
// against golden display messages, the panel-ID change behind the system PIN, illumination
// steps and the local file, salvo confirmation, takes by panel mode, posted messages, the lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FakeDistributor.h"
#include "Lx4702Panel.h"
#include "Platform/Sys/TickCount.h"
#include "RouteTestSite.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kPanelId = 12;
constexpr std::int32_t kSystemPin = 4711;
constexpr std::int32_t kMenu = 20;
constexpr std::int32_t kLock = 21;
constexpr std::int32_t kSalvo = 11;
// The raise and lower keys are the BROADCAST and CHOP buttons of PanelButtons(): the menu reuses
// route keys, at the positions fixed in kSetupKeys.
constexpr std::int32_t kRaise = 18;
constexpr std::int32_t kLower = 37;
constexpr std::uint16_t kDisplayMessage = 289;
constexpr std::uint16_t kIlluminationMessage = 290;
// Display message: 5 header bytes, 4 attribute bytes, 16 characters, the lamp count, the lamps.
constexpr std::size_t kTextOffset = 5 + 4;
// Comes to 27, so the lamp of button n is byte 27 + n and a full message of this panel has 27 + 38
// = 65 bytes.
constexpr std::size_t kLampOffset = kTextOffset + 16 + 2;

class RecordingHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t) override { return {}; }
  // Records the request and renumbers nothing, so a test can compare the old and new ID and go on
  // using the same panel.
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override { changes.emplace_back(oldId, newId); }
  CPanelStack& Stack() override { return stack; }
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  CPanelStack stack;
};

// Builds one tab-separated button line. Button("SOURCE", 2, 3, 11, 33) puts source 3, shifted
// source 11 and destination 33 on button 2; the last field is fixed at 0.
std::string Button(const char* function, int index, int first, int second = 0, int third = 0) {
  std::ostringstream line;
  line << "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_" << function << '\t' << index << '\t' << first << '\t' << second
       << '\t' << third << "\t0\n";
  return line.str();
}

// Sources 1-8 (shifted 9-16) on buttons 0-7 for destination 33; levels, a salvo and the
// function keys after them; the menu on 20, the lock on 21, chop on 37.
std::string PanelButtons() {
  std::string lines;
  // Destinations alternate between 33 and 34, which lets the multi-destination case tell a
  // button's own destination from the configured 33: button 1 carries source 2 for 34.
  for (int n = 0; n < 8; ++n) lines += Button("SOURCE", n, n + 1, n + 9, 33 + n % 2);
  lines += Button("LEVEL", 8, 1) + Button("LEVEL", 9, 2) + Button("LEVEL", 10, 3) + Button("SALVO", kSalvo, 1);
  lines += Button("HOLD_PRESET", 12, 0) + Button("DEFAULT_STATE", 13, 0) + Button("NONE_ALL", 14, 0);
  lines += Button("DEST_LOCK", 15, 0) + Button("DEST_PROTECT", 16, 0) + Button("SOURCE_SHIFT", 17, 0);
  lines += Button("BROADCAST", kRaise, 0) + Button("REVERSE", 19, 0) + Button("MENU", kMenu, 0);
  lines += Button("PANEL_LOCK", kLock, 0) + Button("CHOP", kLower, 0);
  // Button 22 selects 33, button 23 selects 34, and so on up to 46 on button 35. The second
  // destination is 0, meaning none.
  for (int n = 22; n < 36; ++n) lines += Button("DESTINATION", n, 33 + n - 22, 0);
  lines += Button("SOURCE", 36, 0, 0, 33);  // no source: dark, its presses dropped
  return lines;
}

class Lx4702Test : public testing::RouteTestSite {
 protected:
  void SetUp() override {
    // The process ID keeps test processes that run at the same time out of each other's folders.
    m_folder = std::filesystem::temp_directory_path() / ("panel-4702-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    m_distributor = MakeComObject<testing::FakeDistributor>();
  }
  void TearDown() override {
    // The panel goes before its folder, because it keeps files there.
    m_panel.reset();
    std::filesystem::remove_all(m_folder);
  }

  // Writes the configuration and starts a new panel on it. A test may call it again to simulate a
  // restart: the folder stays, and with it the local file the earlier panel saved.
  bool Start(const std::string& mode, const std::string& extra = {}, int debounceMs = 0, int timeoutPolls = 0) {
    const std::string path = (m_folder / "panel.cfg").string();
    // The temporary stream closes at the end of this statement, so the text is on file before
    // Initialize reads it. The extra lines come last, after the buttons.
    std::ofstream(path) << "DEVICE_TYPE\tLX4702\nLX4702\t2\nPANEL_CONFIG\t" << mode
                        << "\t33\tARDO_4702_NODEST\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
                        << PanelButtons() << extra;
    LxPanelStartParams params;
    params.panelId = kPanelId;
    params.userId = 2;
    params.systemPin = kSystemPin;
    params.panelName = "STUDIO";
    params.userName = "OPERATOR";
    params.configPath = path;
    params.host = &m_host;
    params.logFolder = m_folder.string();
    params.session = &m_session;
    params.localDb = s_localDb;
    params.logMode = llmLxErrors;
    params.salvoButtonDebounceMs = debounceMs;
    params.salvoButtonTimeoutPosts = timeoutPolls;
    params.distributorFactory = m_distributor->Factory();
    params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig* tallies) {
      tallies->clear();
      return true;
    };
    // The assignment destroys any earlier panel before the new one is initialized, so two never
    // run on the same folder.
    m_panel = std::make_unique<CLx4702>();
    const bool started = m_panel->Initialize(params);
    // Drops the messages sent during start-up, so that a test sees just what its own presses
    // cause.
    m_session.Take();
    return started;
  }

  void Press(std::initializer_list<std::int32_t> indexes) {
    for (std::int32_t index : indexes) m_panel->PressButton(index);
  }

  // The last display message of the panel's own (its 38 lamps; an expansion's lamp message has
  // the expansion's) sent since the previous call.
  std::vector<std::uint8_t> LastDisplayMessage() {
    // The payload size tells the messages apart: 65 bytes for this panel, another length for an
    // expansion with a different lamp count. Taking the recording empties it, illumination
    // messages included, and the result is empty if no display message was sent.
    std::vector<std::uint8_t> last;
    m_expansionLampMessages = 0;
    for (const testing::RecordingSession::Sent& sent : m_session.Take()) {
      if (sent.code != kDisplayMessage) continue;
      if (sent.payload.size() == kLampOffset + CLx4702::kButtonCount) {
        last = sent.payload;
      } else {
        ++m_expansionLampMessages;
      }
    }
    return last;
  }

  // Expects exactly 16 characters of text, padded with spaces; any other length would shift the
  // lamp bytes. Buttons missing from the map are expected dark (0).
  static std::vector<std::uint8_t> Golden(const std::string& text, const std::map<int, std::uint8_t>& lamps) {
    std::vector<std::uint8_t> bytes{2, 1, 1, 0, 16};
    bytes.insert(bytes.end(), 4, 0);  // attributes: none on this display
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    bytes.push_back(CLx4702::kButtonCount);
    for (int index = 0; index < CLx4702::kButtonCount; ++index) {
      const auto lamp = lamps.find(index);
      bytes.push_back(lamp == lamps.end() ? 0 : lamp->second);
    }
    return bytes;
  }

  std::filesystem::path m_folder;
  testing::RecordingSession m_session;
  ComPtr<testing::FakeDistributor> m_distributor;
  RecordingHost m_host;
  // Declared after m_session and m_host, whose addresses go into its start parameters, so it is
  // destroyed before them even without TearDown.
  std::unique_ptr<CLx4702> m_panel;
  // Refers to the latest LastDisplayMessage() call, which resets it; read it after that call.
  int m_expansionLampMessages = 0;
};

std::map<int, std::uint8_t> DigitLamps(std::map<int, std::uint8_t> lamps) {
  // emplace keeps an existing entry, so a digit lamp the caller has already set is not
  // overwritten.
  for (int n = 0; n <= 9; ++n) lamps.emplace(n, 0x12);
  return lamps;
}

TEST_F(Lx4702Test, TheMenuButtonWalksTheSetUpPages) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  ASSERT_EQ(m_panel->State(), CLx4702::kXY);
  const std::map<int, std::uint8_t> menuLamp{{kMenu, 0x22}};
  struct Page {
    std::int32_t page;
    std::string text;
    std::map<int, std::uint8_t> lamps;
  };
  const Page pages[] = {
      {CLx4702::kPanelIdPage, "Panel ID______12", DigitLamps(menuLamp)},
      {CLx4702::kPanelNamePage, "Pnl NameSTUDIO  ", menuLamp},
      {CLx4702::kUserIdPage, "Usr ID         2", menuLamp},
      {CLx4702::kUserNamePage, "Usr NameOPERATOR", menuLamp},
      {CLx4702::kServerVersionPage, "S       Unknown ", menuLamp},
      {CLx4702::kBootVersionPage, "B SV0000-000000 ", menuLamp},
      {CLx4702::kApplicationVersionPage, "A SV0000-000000 ", menuLamp},
      {CLx4702::kIlluminationPage, "Illum Lo        ", {{0, 0x12}, {1, 0x22}, {kMenu, 0x22}}},
  };
  // One press per entry, starting where the previous one ended, so the array must stay in the
  // order in which the menu turns its pages.
  for (const Page& page : pages) {
    Press({kMenu});
    EXPECT_EQ(m_panel->SetupPageShown(), page.page);
    EXPECT_EQ(LastDisplayMessage(), Golden(page.text, page.lamps)) << page.text;
  }
  // The ninth press goes past the illumination page, leaves the menu and returns to the state
  // saved on entry.
  Press({kMenu});
  EXPECT_EQ(m_panel->SetupPageShown(), CLx4702::kNotInSetup);
  EXPECT_EQ(m_panel->State(), CLx4702::kXY);
}

TEST_F(Lx4702Test, ThePanelIdChangeNeedsTheSystemPin) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  // Nine digits go into eight places, so the 1 typed first is gone and 23456789 remains.
  Press({kMenu, 1, 2, 3, 4, 5, 6, 7, 8, 9});  // the oldest digit falls off past eight
  EXPECT_EQ(LastDisplayMessage(), Golden("Panel ID23456789", DigitLamps({{kMenu, 0x22}})));
  Press({kMenu});
  EXPECT_EQ(LastDisplayMessage(), Golden("0 Cancel1   Save", {{0, 0x12}, {1, 0x12}, {kMenu, 0x22}}));
  // Here 1 first means save, then 1 and 2 are typed as the PIN and the menu key submits it. The
  // wrong PIN leads back to the panel ID page, where the next round types its ID from the start.
  Press({1, 1, 2, kMenu});  // save, then a wrong PIN
  EXPECT_TRUE(m_host.changes.empty());
  EXPECT_EQ(m_panel->SetupPageShown(), CLx4702::kPanelIdPage);

  Press({4, 2, kMenu, 1});
  Press({4, 7, 1, 1});
  EXPECT_EQ(LastDisplayMessage(), Golden("Sys PIN ****    ", DigitLamps({{kMenu, 0x22}})));
  // A fifth digit makes the entry wrong although its first four match: the PIN is compared whole,
  // not by its beginning.
  Press({1});  // 47111 is not the PIN
  Press({kMenu});
  EXPECT_TRUE(m_host.changes.empty());

  // The same entry with the right PIN reports the change from 12 to 42 once and leaves the menu.
  Press({4, 2, kMenu, 1});
  Press({4, 7, 1, 1});
  Press({kMenu});
  ASSERT_EQ(m_host.changes.size(), 1u);
  EXPECT_EQ(m_host.changes[0], std::make_pair(kPanelId, 42));
  EXPECT_EQ(m_panel->State(), CLx4702::kXY);
}

TEST_F(Lx4702Test, WithoutUserProgramNoDigitIsTakenAndNoDigitsSkipSaveCancel) {
  // With user programming off the ID is shown with spaces instead of underscores and the digit
  // keys are dark, so 4 and 2 are dropped. As nothing was typed, the menu key goes on to the name
  // page without asking to save or cancel.
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST", "USER_PROGRAM\tFALSE\n"));
  Press({kMenu});
  EXPECT_EQ(LastDisplayMessage(), Golden("Panel ID      12", {{kMenu, 0x22}}));
  Press({4, 2, kMenu});
  EXPECT_EQ(m_panel->SetupPageShown(), CLx4702::kPanelNamePage);
}

TEST_F(Lx4702Test, IlluminationStepsAreBoundedSavedAndSent) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  constexpr std::uint32_t kExpansionAddress = 0x0A00007F;  // 127.0.0.10, network order
  ASSERT_TRUE(m_panel->RegisterExpansionPanel(77, kExpansionAddress, 8));
  // The first press opens the menu on its first page and seven more lead to the eighth, the
  // illumination page.
  for (int n = 0; n < 8; ++n) Press({kMenu});  // to the illumination page
  ASSERT_EQ(m_panel->SetupPageShown(), CLx4702::kIlluminationPage);
  m_session.Take();
  Press({0});
  // Choosing the low level lights the raise and lower keys and both rows of level lamps, 8 to 15
  // and 27 to 34.
  std::map<int, std::uint8_t> lowLamps{{0, 0x12}, {1, 0x22}, {kRaise, 0x12}, {kLower, 0x12}, {kMenu, 0x22}};
  for (int n = 8; n <= 15; ++n) lowLamps[n] = 0x12;
  for (int n = 27; n <= 34; ++n) lowLamps[n] = 0x11;
  EXPECT_EQ(LastDisplayMessage(), Golden("Illum Lo     40%", lowLamps));
  // Counted by the LastDisplayMessage() call in the check above, so the two checks must keep this
  // order.
  EXPECT_EQ(m_expansionLampMessages, 1) << "the expansion's lamps follow the display message";
  // Five presses raise the low level from 40 to 90 in steps of 10. The last two find the key dark,
  // which leaves 5 steps for 2 receivers, or 10 illumination messages.
  for (int n = 0; n < 7; ++n) Press({kRaise});
  EXPECT_EQ(m_panel->Settings().illumination.lower, 90);
  std::vector<std::vector<std::uint8_t>> illuminations;
  for (const auto& sent : m_session.Take()) {
    if (sent.code == kIlluminationMessage) illuminations.push_back(sent.payload);
  }
  // The panel and its expansion, per step; at 90 the raise key is dark: its presses are dropped.
  ASSERT_EQ(illuminations.size(), 10u);
  // The payload carries the high level, 100, before the low one, 90.
  EXPECT_EQ(illuminations.back(), (std::vector<std::uint8_t>{2, 0x20, 100, 0x10, 90}));

  Press({1});
  // With low at 90, high cannot go below 100, so these three presses change nothing.
  for (int n = 0; n < 3; ++n) Press({kLower});
  EXPECT_EQ(m_panel->Settings().illumination.upper, 100) << "high stays 10 above low";
  std::ifstream file(m_folder / "panel_id12" / "local.702");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("PANEL_BUTTON_ILLUMINATION\t100\t90"), std::string::npos) << text.str();

  // Low has to come down first, because high must stay 10 above it. Six steps take low from 90 to
  // 30, then six take high from 100 to 40.
  Press({0});
  for (int n = 0; n < 6; ++n) Press({kLower});
  Press({1});
  for (int n = 0; n < 6; ++n) Press({kLower});
  EXPECT_EQ(m_panel->Settings().illumination.lower, 30);
  EXPECT_EQ(m_panel->Settings().illumination.upper, 40);

  // A restart reads the levels back; a file whose low is above its high gives the defaults.
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  EXPECT_EQ(m_panel->Settings().illumination.upper, 40);
  // High comes first in this line, so it reads as high 50 and low 60. The pair is refused as a
  // whole and both defaults, 100 and 40, apply.
  std::ofstream(m_folder / "panel_id12" / "local.702") << "PANEL_BUTTON_ILLUMINATION\t50\t60\n";
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  EXPECT_EQ(m_panel->Settings().illumination.upper, 100);
  EXPECT_EQ(m_panel->Settings().illumination.lower, 40);
}

TEST_F(Lx4702Test, ASalvoRunsOnASecondPressAfterTheDebounceTime) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST", {}, 20, 10));
  // A frozen clock moves only by Advance, so the limits of the debounce time can be tested to the
  // millisecond.
  lx::FrozenTickCountForTest clock(GetTickCount());
  Press({kSalvo});
  EXPECT_EQ(m_panel->ArmedSalvo(), 1);
  Press({-1});
  // Exactly 20 ms still counts as within the debounce time of 20; the 21 ms further down are the
  // first to be past it.
  clock.Advance(20);
  EXPECT_EQ(LastDisplayMessage().at(kLampOffset + kSalvo), 0x22);
  Press({kSalvo});  // within the debounce time: the wait starts again
  EXPECT_EQ(m_panel->ArmedSalvo(), 1);
  EXPECT_TRUE(m_distributor->salvos.empty());

  // Nine polls leave the salvo armed and the tenth drops it, matching the timeout of 10 given to
  // Start.
  for (int n = 0; n < 9; ++n) m_panel->PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(m_panel->ArmedSalvo(), 1);
  m_panel->PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(m_panel->ArmedSalvo(), 0) << "ten polls drop it";

  Press({kSalvo});
  clock.Advance(21);  // past the debounce time
  Press({kSalvo});
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(m_panel->ArmedSalvo(), 0);
}

TEST_F(Lx4702Test, WithoutSalvoParametersASalvoRunsAtOnce) {
  // A debounce time of 0 is enough to switch the confirmation off, although a timeout of 10 polls
  // is set.
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST", {}, 0, 10));
  Press({kSalvo});
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
}

TEST_F(Lx4702Test, TakesByPanelMode) {
  struct Case {
    const char* mode;
    std::vector<std::int32_t> presses;
    std::vector<std::int32_t> destinations;
    std::int32_t source;
  };
  // Limited XY starts with the configured 33 selected. Button 23 therefore replaces it with 34,
  // unless hold (button 12) was pressed first, which keeps both; button 4 then takes its source 5
  // to whatever is selected.
  const Case cases[] = {
      {"ARDO_4702_SINGLE_DEST", {2}, {33}, 3},
      {"ARDO_4702_SINGLE_DEST", {17, 2}, {33}, 11},       // source shift: the second ID
      {"ARDO_4702_MULTI_DEST", {1}, {34}, 2},             // the source button's own destination
      {"ARDO_4702_LIMITED_XY", {23, 4}, {34}, 5},         // one destination: an XY take
      {"ARDO_4702_LIMITED_XY", {12, 23, 4}, {33, 34}, 5}, // hold keeps 33 with 34: both take
      {"ARDO_4702_SINGLE_DEST", {36, 36}, {}, 0},         // a dark button does nothing
  };
  for (const Case& test : cases) {
    // A new panel for each case, so that shift, hold and selection do not carry over. The
    // distributor is shared, which is why its takes are cleared as well.
    ASSERT_TRUE(Start(test.mode));
    m_distributor->takes.clear();
    for (std::int32_t index : test.presses) m_panel->PressButton(index);
    std::vector<std::int32_t> destinations;
    for (const auto& take : m_distributor->takes) {
      destinations.push_back(take.destination);
      ASSERT_FALSE(take.entries.empty());
      EXPECT_EQ(take.entries[0].lSrcDevID, test.source) << test.mode;
    }
    // Sorted because the order in which several destinations are taken is not part of the
    // expectation.
    std::sort(destinations.begin(), destinations.end());
    EXPECT_EQ(destinations, test.destinations) << test.mode << " " << test.presses.size();
  }
}

TEST_F(Lx4702Test, PostedMessagesAndTheDownload) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  EXPECT_EQ(m_panel->PostPanelMessage(PanelUpdate::kForced), S_OK) << "the redraw after a download succeeded";
  EXPECT_FALSE(LastDisplayMessage().empty());
  // A value outside the known updates is refused with an error instead of being treated as a poll.
  EXPECT_EQ(m_panel->PostPanelMessage(static_cast<PanelUpdate>(7)), E_INVALIDARG);

  EXPECT_EQ(m_panel->PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_EQ(LastDisplayMessage(), Golden("Download        ", {}));
  m_distributor->takes.clear();
  // The download is still on after 300 polls, so the press that follows must not take.
  for (int n = 0; n < 300; ++n) m_panel->PostPanelMessage(PanelUpdate::kNotification);
  Press({2});
  EXPECT_TRUE(m_distributor->takes.empty());
  m_panel->PostPanelMessage(PanelUpdate::kNotification);  // the 301st: the download is over
  // Needed before the press: the poll that ends the download does not redraw, so the buttons are
  // still dark and a press on a dark button is dropped.
  m_panel->PostPanelMessage(PanelUpdate::kNotification);  // the next poll lights the panel again
  Press({2});
  EXPECT_EQ(m_distributor->takes.size(), 1u);
}

TEST_F(Lx4702Test, TheLockedPanelOnlyUnlocksAndKeepsItsPage) {
  ASSERT_TRUE(Start("ARDO_4702_SINGLE_DEST"));
  // Index -1 names no button. It leaves the state alone but makes the panel send the page that the
  // locked display is compared with.
  Press({-1});
  const std::vector<std::uint8_t> before = LastDisplayMessage();
  Press({kLock});
  EXPECT_EQ(m_panel->State(), CLx4702::kLocked);
  const std::vector<std::uint8_t> locked = LastDisplayMessage();
  ASSERT_EQ(before.size(), locked.size());
  const std::string text(before.begin() + kTextOffset, before.begin() + kTextOffset + 16);
  EXPECT_EQ(locked, Golden(text, {{kLock, 0x21}})) << "the XY page stays, only the lock is lit";
  m_distributor->takes.clear();
  // A source, the menu and the default-state key: none of these has a handler in the locked state,
  // so no take is made and the panel stays locked.
  Press({2, kMenu, 13});
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_EQ(m_panel->State(), CLx4702::kLocked);
  // The same key unlocks and brings back the XY state that was shown before.
  Press({kLock});
  EXPECT_EQ(m_panel->State(), CLx4702::kXY);
}

}  // namespace
}  // namespace lx::panel

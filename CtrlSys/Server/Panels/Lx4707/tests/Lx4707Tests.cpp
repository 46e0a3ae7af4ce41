// Model 4707 over the demo site's database and an in-process distributor: the state machine's
// presses (takes, options, salvo confirmation, lock, limited XY), and the datagrams it sends for
// lamps, screens, the set-up menu and its expansion panels, compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "FakeDistributor.h"
#include "Lx4707.h"
#include "Platform/Sys/TickCount.h"
#include "RouteTestSite.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

using Payload = std::vector<std::uint8_t>;

constexpr std::int32_t kPanelId = 12;
// The PIN test keys these digits one by one, so the two must change together.
constexpr std::int32_t kSystemPin = 4321;
constexpr std::int32_t kDestination = 33;

// Stands in for the panel server: it hands out configuration paths from a map and records
// requested ID changes instead of carrying them out.
class FakeHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  // A panel that is not in the map gets an empty path, as operator[] adds a default entry.
  std::string GetPanelConfigPath(std::int32_t panelId) override { return configs[panelId]; }
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override { changes.emplace_back(oldId, newId); }
  CPanelStack& Stack() override { return stack; }
  std::map<std::int32_t, std::string> configs;
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  CPanelStack stack;
};

// Buttons 0-9: sources 1-10 (shifted 11-20) feeding the destination; 19 and 20 salvo 1, 21
// salvo 2; the function keys from 22 on; 40 and 41 destinations 33 and 34; 81 and 115 sources.
std::string Buttons() {
  std::string text;
  auto add = [&](const char* function, int index, int p1, int p2 = 0, int p3 = 0) {
    // One tab-separated line per button: function, index, three parameters and a closing 0.
    text += std::string("PANEL_BUTTON_FUNCTION\t") + function + "\t" + std::to_string(index) + "\t" +
            std::to_string(p1) + "\t" + std::to_string(p2) + "\t" + std::to_string(p3) + "\t0\n";
  };
  // Index 4 gets source 5, shifted source 15 and destination 33, which is why the tests press key
  // n and expect source n + 1.
  for (int n = 0; n < 10; ++n) add("PANEL_BUTTON_SOURCE", n, n + 1, n + 11, kDestination);
  add("PANEL_BUTTON_SALVO", 19, 1);
  add("PANEL_BUTTON_SALVO", 20, 1);
  add("PANEL_BUTTON_SALVO", 21, 2);
  add("PANEL_BUTTON_MENU", 22, 0);
  add("PANEL_BUTTON_PANEL_LOCK", 23, 0);
  add("PANEL_BUTTON_INFO", 24, 0);
  add("PANEL_BUTTON_SRC_PREVIEW", 25, 0);
  add("PANEL_BUTTON_TAKE", 26, 0);
  add("PANEL_BUTTON_BROADCAST", 27, 0);
  add("PANEL_BUTTON_REVERSE", 28, 0);
  add("PANEL_BUTTON_CHOP", 29, 0);
  add("PANEL_BUTTON_PAGE_UP", 30, 0);
  add("PANEL_BUTTON_PAGE_DOWN", 31, 0);
  add("PANEL_BUTTON_DEFAULT_STATE", 33, 0);
  add("PANEL_BUTTON_DESTINATION", 40, kDestination);
  add("PANEL_BUTTON_DESTINATION", 41, kDestination + 1);
  // The menu uses 81 and 115 as its arrow keys, so these two also show that it goes by index and
  // not by the button's function.
  add("PANEL_BUTTON_SOURCE", 81, 11, 0, kDestination);
  add("PANEL_BUTTON_SOURCE", 115, 12, 0, kDestination);
  return text;
}

// The extra text is appended after the buttons and must consist of whole lines, each with its
// newline.
std::string Config(const char* mode, const std::string& extra = "") {
  return "LX4707\t1\nPANEL_CONFIG\t" + std::string(mode) + "\t" + std::to_string(kDestination) +
         "\tX\tY\tRELEASE_MODE_NORMAL\n" + Buttons() + extra;
}

// The lamp message the panel should get: every lamp 0 but those listed.
Payload LampMessage(const std::map<int, std::uint8_t>& lit) {
  // 0x0074 is 116, the lamp count. With this three-byte heading, button n is at byte 3 + n and the
  // message is 119 bytes long.
  Payload payload{1, 0x00, 0x74};
  for (int index = 0; index < 116; ++index) {
    auto found = lit.find(index);
    payload.push_back(found == lit.end() ? 0 : found->second);
  }
  return payload;
}

// The screen message: the form byte, then the eight 42-character lines.
Payload ScreenMessage(std::uint8_t form, const std::vector<std::string>& lines) {
  // 0x0150 is 336, eight lines of 42 characters. Heading 6, attributes 84, characters 336 and the
  // closing 0 make 427 bytes, with the characters starting at byte 90.
  Payload payload{1, 1, 2, form, 0x01, 0x50};
  payload.insert(payload.end(), 84, 0);
  for (int line = 0; line < 8; ++line) {
    std::string text = line < static_cast<int>(lines.size()) ? lines[line] : "";
    // Pads a short or missing line with blanks and cuts a long one, so the size cannot vary.
    text.resize(42, ' ');
    payload.insert(payload.end(), text.begin(), text.end());
  }
  payload.push_back(0);
  return payload;
}

// A line with texts at columns.
std::string Line(std::initializer_list<std::pair<int, const char*>> texts) {
  std::string line(42, ' ');
  // Overwrites in place, so a text has to end by column 41 or the line grows: "23" at column 40
  // just fits.
  for (const auto& [column, text] : texts) line.replace(column, std::string(text).size(), text);
  return line;
}

// Runs one model against a recording session, a fake distributor and a fake host. A test calls
// Start, presses keys by index and then reads what was sent; reading empties the record, so each
// look covers the time since the last one.
class Lx4707Test : public testing::RouteTestSite {
 protected:
  void SetUp() override {
    // The process ID keeps test processes that run side by side out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("panel-4707-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder / ("panel_id" + std::to_string(kPanelId)));
    m_distributor = MakeComObject<testing::FakeDistributor>();
  }
  void TearDown() override {
    // The model goes first, because its configuration and log folder lie in the directory removed
    // next.
    m_model.reset();
    std::filesystem::remove_all(m_folder);
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Makes a new model on each call, so a test may start several in turn. The defaults of 0 for
  // debounce and timeout leave salvo confirmation off.
  bool Start(const std::string& config, std::int32_t debounce = 0, std::int32_t timeout = 0) {
    m_model = std::make_unique<CLx4707>();
    LxPanelStartParams params;
    params.panelId = kPanelId;
    params.userId = 2;
    params.systemPin = kSystemPin;
    params.panelName = "DESK";
    params.configPath = Write("panel.cfg", "DEVICE_TYPE\tLX4707\n" + config);
    params.host = &m_host;
    params.logFolder = m_folder.string();
    params.session = &m_session;
    params.localDb = s_localDb;
    params.logMode = llmLxErrors;
    params.salvoButtonDebounceMs = debounce;
    params.salvoButtonTimeoutPosts = timeout;
    params.distributorFactory = m_distributor->Factory();
    // Reports success with no tallies, so no tally file has to exist.
    params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig* tallies) {
      tallies->clear();
      return true;
    };
    const bool ok = m_model->Initialize(params);
    // Discards what was sent while starting, so that the first look shows only the effect of the
    // test's own steps.
    m_session.Take();
    return ok;
  }

  // The payloads of code 289 sent since the last look, lamps and screens apart.
  struct Output {
    std::vector<Payload> lamps;
    std::vector<Payload> screens;
    std::vector<Payload> illuminations;
  };
  // Empties the session's record and sorts it by code and size. Of code 289, 119 bytes means lamps
  // and any other size counts as a screen, the expansion lamps included.
  Output Sent() {
    Output out;
    for (const testing::RecordingSession::Sent& sent : m_session.Take()) {
      if (sent.code == 290) out.illuminations.push_back(sent.payload);
      if (sent.code != 289) continue;
      (sent.payload.size() == 119 ? out.lamps : out.screens).push_back(sent.payload);
    }
    return out;
  }

  // The last lamp message sent since the last look; empty when none was.
  Payload LastLamps() {
    const Output out = Sent();
    return out.lamps.empty() ? Payload{} : out.lamps.back();
  }

  Payload LastScreen() {
    // Like LastLamps, this uses up both kinds of message, so only one of the two can be asked
    // after a press. Without a screen it gives 427 zeros, which can be indexed but match no
    // expected text.
    const Output out = Sent();
    return out.screens.empty() ? Payload(427, 0) : out.screens.back();
  }

  std::filesystem::path m_folder;
  testing::RecordingSession m_session;
  ComPtr<testing::FakeDistributor> m_distributor;
  FakeHost m_host;
  std::unique_ptr<CLx4707> m_model;
};

// The single-destination XY page's lamps: sources and the function keys, the user view's page
// keys (down only), no level keys programmed.
const std::map<int, std::uint8_t> kXYLamps = {
    {0, 0x12},  {1, 0x12},  {2, 0x12},  {3, 0x12},  {4, 0x12},  {5, 0x12},  {6, 0x12},  {7, 0x12},
    {8, 0x12},  {9, 0x12},  {19, 0x12}, {20, 0x12}, {21, 0x12}, {22, 0x12}, {23, 0x15}, {25, 0x12},
    {27, 0x12}, {28, 0x12}, {29, 0x12}, {31, 0x12}, {33, 0x12}, {81, 0x12}, {115, 0x12}};

TEST_F(Lx4707Test, AXYSourcePressTakesAndTheTallyLightsItsButton) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  EXPECT_EQ(m_model->State(), CLx4707::kXY);
  EXPECT_FALSE(m_model->LevelView());  // no level map line: the user view first
  // -1 is no button; the tests use such a press to have the panel redrawn without any key's
  // effect.
  m_model->PressButton(-1);
  m_model->PostPanelMessage(PanelUpdate::kNotification);

  m_distributor->takes.clear();
  EXPECT_EQ(m_model->PressButton(4), S_OK);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDestination);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  // Key 4 carries source 5, the first parameter of its button line.
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 5);

  // The crosspoint as the distributor reports it (this take, or another client's) lights the
  // source button that carries it.
  m_session.Take();
  LxStatus status = sLxUnknownSWError;
  // Source 5 is reported on levels 1, 2 and 3 alike, so the tally does not depend on which level
  // it reads.
  m_model->DevNotifyEvent({Xpt(kDestination, 1, 5, 1, sLxSuccess), Xpt(kDestination, 2, 5, 2, sLxSuccess),
                           Xpt(kDestination, 3, 5, 3, sLxSuccess)},
                          &status);
  std::map<int, std::uint8_t> lit = kXYLamps;
  // Everything else must stay as on the plain XY page, since the whole message is compared.
  lit[4] = 0x22;
  Output out = Sent();
  ASSERT_FALSE(out.lamps.empty());
  EXPECT_EQ(out.lamps.back(), LampMessage(lit));

  m_model->DevNotifyEvent({Xpt(kDestination, 1, 7, 1, sLxSuccess), Xpt(kDestination, 2, 7, 2, sLxSuccess),
                           Xpt(kDestination, 3, 7, 3, sLxSuccess)},
                          &status);
  // The old source has to fall back to available: the lamps are rebuilt from a clear on each
  // update, not merely added to.
  lit[4] = 0x12;
  lit[6] = 0x22;
  out = Sent();
  ASSERT_FALSE(out.lamps.empty());
  EXPECT_EQ(out.lamps.back(), LampMessage(lit));
}

TEST_F(Lx4707Test, TakeModesAndTheLevelViewComeFromTheConfiguration) {
  // The semi-automatic take mode is kept for XY takes only.
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST", "4702_TAKE_MODE\tSEMIAUTOMATIC\n")));
  // The setting reaches the XY index alone; the multi-destination one stays at 0.
  EXPECT_EQ(m_model->Settings().xyTakeModeIndex, 1);
  EXPECT_EQ(m_model->Settings().mdTakeModeIndex, 0);
  // Without a level map the user view comes first: page down shows the levels, page up on the
  // first page goes back, without moving the offset.
  EXPECT_FALSE(m_model->LevelView());
  // Key 31 is page down. From the user view it changes the view, so the offset below is still 0.
  m_model->PressButton(31);
  EXPECT_TRUE(m_model->LevelView());
  EXPECT_EQ(m_model->LevelPageOffset(), 0);
  m_model->PressButton(-1);
  m_model->PressButton(30);
  EXPECT_FALSE(m_model->LevelView());

  // A map of zeros is no map: the level view from the start.
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST", "EIGHT_LEVEL_MAP\t0\t0\t0\t0\t0\t0\t0\t0\n")));
  EXPECT_TRUE(m_model->LevelView());
}

TEST_F(Lx4707Test, ThePanelLockLeavesOnlyItsKeyLit) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  m_model->PressButton(23);
  EXPECT_EQ(m_model->State(), CLx4707::kPanelLock);
  // The whole message is compared, so this also proves the other 115 lamps dark.
  EXPECT_EQ(LastLamps(), LampMessage({{23, 0x25}}));
  m_distributor->takes.clear();
  // A source key and the menu key stand for the rest: neither may take or change the state while
  // locked.
  m_model->PressButton(4);
  m_model->PressButton(22);
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_EQ(m_model->State(), CLx4707::kPanelLock);
  m_model->PressButton(23);
  EXPECT_EQ(m_model->State(), CLx4707::kXY);
  // Unlocking brings back exactly the lamps from before, with no trace of the keys pressed
  // meanwhile.
  EXPECT_EQ(LastLamps(), LampMessage(kXYLamps));
}

TEST_F(Lx4707Test, TakeOptionsToggleAndFallBackToTheirDefaultAfterATake) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST", "DEF_SRCMST\tTRUE\n")));
  // DEF_SRCMST makes 1 the default of the first option, the value a take must restore at the end.
  EXPECT_EQ(m_model->TakeOptions()[0], 1);
  m_model->PressButton(27);  // broadcast
  EXPECT_EQ(m_model->TakeOptions()[0], 2);
  m_model->PressButton(27);
  // A second press of the same key switches to 0, not back to the default of 1.
  EXPECT_EQ(m_model->TakeOptions()[0], 0);
  m_model->PressButton(27);
  m_model->PressButton(28);  // reverse after broadcast
  // Broadcast and reverse share one option, so reverse replaces the 2 by 1 instead of adding to
  // it.
  EXPECT_EQ(m_model->TakeOptions()[0], 1);
  m_model->PressButton(28);
  m_model->PressButton(29);  // chop
  EXPECT_EQ(m_model->TakeOptions()[0], 0);
  // Chop is the second option and leaves the first alone.
  EXPECT_EQ(m_model->TakeOptions()[1], 1);
  // The take on key 3 ends the choice: the options go from 0 and 1 back to the defaults 1 and 0.
  m_model->PressButton(3);
  EXPECT_EQ(m_model->TakeOptions()[0], 1);
  EXPECT_EQ(m_model->TakeOptions()[1], 0);
}

TEST_F(Lx4707Test, ASalvoButtonRunsOnASecondPressAfterTheDebounceTime) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST"), 500, 10));
  // With the clock frozen the times between presses are exact, so the limit can be tested to the
  // millisecond.
  lx::FrozenTickCountForTest clock(100000);
  m_model->PressButton(19);
  EXPECT_EQ(m_model->ArmedSalvo(), 1);
  // Every button of the armed salvo is lit as armed, the other salvo stays available.
  m_model->PressButton(-1);
  const Payload lamps = LastLamps();
  ASSERT_EQ(lamps.size(), 119u);
  EXPECT_EQ(lamps[3 + 19], 0x22);
  EXPECT_EQ(lamps[3 + 20], 0x22);
  EXPECT_EQ(lamps[3 + 21], 0x12);
  // It neither runs nor replaces the armed one.
  m_model->PressButton(21);  // another salvo while one is armed
  EXPECT_EQ(m_model->ArmedSalvo(), 1);
  // Exactly 500 ms after arming still counts as too soon; the time has to be exceeded.
  clock.Set(100500);
  m_model->PressButton(20);  // too soon: armed again from now
  EXPECT_EQ(m_model->ArmedSalvo(), 1);
  EXPECT_TRUE(m_distributor->salvos.empty());
  // 501 ms after the press at 100500, not after the first one. Had that press not started the wait
  // anew, this step could not tell the difference, but the missing run at 100500 shows the limit
  // itself.
  clock.Set(101001);
  // Key 20 can confirm what key 19 armed, because both carry salvo 1.
  m_model->PressButton(20);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(m_model->ArmedSalvo(), 0);

  // An armed salvo left alone is dropped after the timeout's periodic posts.
  m_model->PressButton(21);
  // The timeout is counted in posts, not in time: nine leave the salvo armed and the tenth drops
  // it, while the clock stands still.
  for (int post = 0; post < 9; ++post) m_model->PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(m_model->ArmedSalvo(), 2);
  m_model->PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(m_model->ArmedSalvo(), 0);
  // Still the one run from before: the timeout drops salvo 2 without running it.
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
}

TEST_F(Lx4707Test, WithoutSalvoSettingsEverySalvoPressRuns) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  // Debounce and timeout are both 0 here, so the first press runs the salvo at once and nothing is
  // armed.
  m_model->PressButton(19);
  m_model->PressButton(21);
  EXPECT_EQ(m_distributor->salvos, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(Lx4707Test, LimitedXYDestinationButtonsSelectAndDeselectTheirEntry) {
  ASSERT_TRUE(Start(Config("ARDO_4702_LIMITED_XY")));
  EXPECT_EQ(m_model->State(), CLx4707::kLimitedWithDest);
  CMultiDstRoute& md = m_model->RouteBuilder()->MDRoute();
  // The panel starts with destination 33 selected; key 41 moves the selection to 34 instead of
  // adding to it.
  m_model->PressButton(41);
  EXPECT_FALSE(md.FindEntry(kDestination)->IsSelected());
  EXPECT_TRUE(md.FindEntry(kDestination + 1)->IsSelected());
  // The same key again deselects, which leaves no entry selected, yet the state stays
  // kLimitedWithDest.
  m_model->PressButton(41);
  EXPECT_EQ(md.CountSelectedEntries(), 0);
  EXPECT_EQ(m_model->State(), CLx4707::kLimitedWithDest);

  // With one destination selected a source press takes to it.
  m_model->PressButton(40);
  m_distributor->takes.clear();
  m_model->PressButton(2);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDestination);
}

TEST_F(Lx4707Test, MultiDestinationSourcesTakeToTheDestinationTheyCarry) {
  ASSERT_TRUE(Start(Config("ARDO_4702_MULTI_DEST")));
  EXPECT_EQ(m_model->State(), CLx4707::kMultiDestination);
  m_distributor->takes.clear();
  // Key 7 carries source 8 and names destination 33 in its third parameter; no destination is
  // selected first.
  m_model->PressButton(7);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDestination);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 8);
}

TEST_F(Lx4707Test, PreviewPresetsWithoutATakeUntilTheTakeKey) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  m_model->PressButton(25);
  EXPECT_EQ(m_model->State(), CLx4707::kPreview);
  // Cleared after entering preview, so an empty list below means that the source press itself took
  // nothing.
  m_distributor->takes.clear();
  // Key 5 presets source 6, which the take key sends further down.
  m_model->PressButton(5);
  EXPECT_TRUE(m_distributor->takes.empty());
  const Payload lamps = LastLamps();
  ASSERT_EQ(lamps.size(), 119u);
  EXPECT_EQ(lamps[3 + 5], 0x22);   // the previewed source
  EXPECT_EQ(lamps[3 + 26], 0x15);  // take ready
  m_model->PressButton(26);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 6);
  // The preview key is also the way out, back to the state preview was entered from.
  m_model->PressButton(25);
  EXPECT_EQ(m_model->State(), CLx4707::kXY);
}

TEST_F(Lx4707Test, PostedMessagesAnswerTrueAndTheDownloadScreenIsOneMessage) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  EXPECT_EQ(m_model->PostPanelMessage(PanelUpdate::kInformational), S_OK);
  EXPECT_EQ(m_model->PostPanelMessage(PanelUpdate::kForced), S_OK);  // its work done, it succeeded
  // 7 is no known update, and it is refused rather than ignored.
  EXPECT_EQ(m_model->PostPanelMessage(static_cast<PanelUpdate>(7)), E_INVALIDARG);
  // The redraws of the posts above must not count, as exactly one message is expected next.
  m_session.Take();
  EXPECT_EQ(m_model->PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  const std::vector<Payload> sent = m_session.Payloads(289);
  ASSERT_EQ(sent.size(), 1u);
  Payload expected{2, 1, 1, 0x01, 0x50};
  expected.insert(expected.end(), 84, 0);
  std::string text = "Downloading...";
  const Payload& screen = sent[0];
  // Heading 5, attributes 84, characters 336, lamp count 2, lamps 116 and two closing zeros make
  // 545.
  ASSERT_EQ(screen.size(), 545u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen.begin()));
  // This heading has no form byte, so the characters start at 89, one byte earlier than in a
  // screen message.
  EXPECT_NE(std::string(screen.begin() + 89, screen.begin() + 425).find(text), std::string::npos);
  EXPECT_EQ(screen[425], 0x00);
  EXPECT_EQ(screen[426], 0x74);
  // Covers the 116 lamps and the two closing zeros in one go: the panel is dark while downloading.
  EXPECT_TRUE(std::all_of(screen.begin() + 427, screen.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Lx4707Test, TheScreenFormByteFollowsTheEightLineSetting) {
  // FALSE gives four lines and form byte 0, TRUE eight lines and 1. The message is 427 bytes in
  // both cases; only byte 3 tells the forms apart.
  for (const auto& [setting, form] : {std::pair{"FALSE", 0}, std::pair{"TRUE", 1}}) {
    ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST", std::string("USE_EIGHT_LINES\t") + setting + "\n")));
    EXPECT_EQ(m_model->LinesPerPage(), form ? 8 : 4);
    m_model->PressButton(-1);
    SetTickCountForTest(GetTickCount() + 6000);  // the screen is due again
    m_model->PressButton(-1);
    const Output out = Sent();
    ASSERT_FALSE(out.screens.empty()) << setting;
    EXPECT_EQ(out.screens.back().size(), 427u);
    EXPECT_EQ(out.screens.back()[3], form) << setting;
  }
}

TEST_F(Lx4707Test, TheInformationPageShowsTheMessagesInTheInformationForm) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  EXPECT_EQ(m_model->Buttons().GetButton(24)->lamp, 0);  // nothing to tell: the info key is dark
  m_model->RouteBuilder()->PostUserMessage("DST01 LOCKED BY ADMIN");
  m_model->PressButton(-1);
  EXPECT_EQ(m_model->Buttons().GetButton(24)->lamp, 0x12);
  m_model->PressButton(24);
  EXPECT_EQ(m_model->State(), CLx4707::kInformation);
  const Output out = Sent();
  ASSERT_FALSE(out.lamps.empty());
  ASSERT_FALSE(out.screens.empty());
  EXPECT_EQ(out.lamps.back(), LampMessage({{24, 0x22}}));  // the text fits: no page keys
  // The form byte is 1 although USE_EIGHT_LINES is not set: the information page uses the
  // eight-line form by itself.
  EXPECT_EQ(out.screens.back()[3], 1);
  EXPECT_NE(std::string(out.screens.back().begin() + 90, out.screens.back().end()).find("DST01 LOCKED BY ADMIN"),
            std::string::npos);
  m_model->PressButton(24);
  EXPECT_EQ(m_model->State(), CLx4707::kXY);
}

// The set-up menu, key by key: each step's lamps and screen as the panel gets them.
TEST_F(Lx4707Test, TheSetUpMenuPagesAndTheirKeys) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  // The labels on the right are key indexes plus one, so 23 and 24 stand for keys 22 and 23.
  const std::string kPanelMenuFooter[2] = {Line({{27, "Panel Menu"}, {40, "23"}}), Line({{27, "Exit"}, {40, "24"}})};
  const std::string kMainFooter[2] = {Line({{27, "Main Menu"}, {40, "23"}}), Line({{27, "Exit"}, {40, "24"}})};
  const std::map<int, std::uint8_t> kIdKeys = {{0, 0x12}, {1, 0x12},  {2, 0x12},  {3, 0x12},  {4, 0x12},
                                               {5, 0x12}, {6, 0x12},  {7, 0x12},  {8, 0x12},  {9, 0x12},
                                               {19, 0x12}, {20, 0x12}, {22, 0x12}, {23, 0x12}};
  const std::string idActions[2] = {Line({{0, "Panel ID"}, {27, "CANCEL"}, {40, "20"}}),
                                    Line({{27, "SAVE"}, {40, "21"}})};
  auto idPage = [&](const char* number) {
    std::string first = idActions[0];
    // Overwrites from column 13, where the number starts, and keeps the line's length.
    first.replace(13, std::string(number).size(), number);
    return ScreenMessage(0, {first, idActions[1], kPanelMenuFooter[0], kPanelMenuFooter[1]});
  };
  // One press and what must follow it. An empty lamps or screen payload means that it is not
  // compared at this step.
  struct Step {
    int key;
    std::int32_t page;
    Payload lamps;
    Payload screen;
  };
  // Key 22 is the menu button on the XY page and the back key once the menu is open. On the ID
  // page the entry starts from nothing, so the first digit replaces the 12 on show, and 1, 2, 3
  // build up 1, 12 and 123.
  const Step steps[] = {
      {22, CLx4707::kMainPage, LampMessage({{0, 0x12}, {1, 0x12}, {2, 0x12}, {23, 0x12}}),
       ScreenMessage(0, {Line({{0, "Main Menu"}, {27, "Software"}, {41, "1"}}), Line({{27, "User"}, {41, "2"}}),
                         Line({{27, "Panel"}, {41, "3"}}), Line({{27, "Exit"}, {40, "24"}})})},
      {1, CLx4707::kUserPage, LampMessage({{22, 0x12}, {23, 0x12}}),
       ScreenMessage(0, {Line({{0, "USER ID"}, {13, "02"}}), "", kMainFooter[0], kMainFooter[1]})},
      {22, CLx4707::kMainPage, {}, {}},
      {2, CLx4707::kPanelPage, LampMessage({{0, 0x12}, {1, 0x12}, {22, 0x12}, {23, 0x12}}),
       ScreenMessage(0, {Line({{0, "Panel Menu"}, {27, "Panel ID"}, {41, "1"}}),
                         Line({{27, "Illumination"}, {41, "2"}}), kMainFooter[0], kMainFooter[1]})},
      {0, CLx4707::kPanelIdPage, LampMessage(kIdKeys), idPage("12")},
      {1, CLx4707::kPanelIdPage, {}, idPage("1")},
      {2, CLx4707::kPanelIdPage, {}, idPage("12")},
      {3, CLx4707::kPanelIdPage, {}, idPage("123")},
      {19, CLx4707::kPanelIdPage, {}, idPage("12")},  // CANCEL shows the panel's ID again
  };
  for (const Step& step : steps) {
    m_model->PressButton(step.key);
    EXPECT_EQ(m_model->State(), CLx4707::kMenu) << step.key;
    EXPECT_EQ(m_model->MenuPageShown(), step.page) << step.key;
    const Output out = Sent();
    ASSERT_FALSE(out.screens.empty()) << step.key;
    if (!step.lamps.empty()) {
      ASSERT_FALSE(out.lamps.empty()) << step.key;
      EXPECT_EQ(out.lamps.back(), step.lamps) << step.key;
    }
    if (!step.screen.empty()) {
      EXPECT_EQ(out.screens.back(), step.screen) << step.key;
    }
  }
  // Nine digits keep the last eight.
  for (int key : {1, 2, 3, 4, 5, 6, 7, 8, 9}) m_model->PressButton(key);
  EXPECT_EQ(LastScreen(), idPage("23456789"));
  m_model->PressButton(23);  // exit
  EXPECT_EQ(m_model->State(), CLx4707::kXY);
  // The menu becomes the saved state only after it has been left, since leaving needs the old
  // value.
  EXPECT_EQ(m_model->SavedState(), CLx4707::kMenu);
}

// Renumbering the panel needs the system PIN; a wrong or empty PIN only shows "Bad PIN".
TEST_F(Lx4707Test, APanelIdChangeAsksForTheSystemPin) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  // 22 opens the menu, 2 the panel page and 0 the ID page; 4 and 7 then enter the new ID 47.
  for (int key : {22, 2, 0, 4, 7}) m_model->PressButton(key);
  m_model->PressButton(20);  // SAVE
  EXPECT_EQ(m_model->MenuPageShown(), CLx4707::kPinPage);
  EXPECT_TRUE(m_host.changes.empty());
  // Must be refused just like a wrong PIN, and must not spoil the entry that follows.
  m_model->PressButton(20);  // no PIN keyed
  for (int key : {1, 2, 3, 4}) m_model->PressButton(key);
  m_session.Take();
  m_model->PressButton(20);
  EXPECT_TRUE(m_host.changes.empty());
  EXPECT_EQ(m_model->MenuPageShown(), CLx4707::kPinPage);
  const std::string screen = [&] {
    const Payload p = LastScreen();
    return std::string(p.begin() + 90, p.begin() + 90 + 336);
  }();
  // The refusal stands at the start of the second line, 42 characters in.
  EXPECT_EQ(screen.substr(42, 7), "Bad PIN");
  // Keyed straight after the refusal: the wrong digits must be gone, or the right PIN would not
  // match.
  for (int key : {4, 3, 2, 1}) m_model->PressButton(key);
  const Payload keyed = LastScreen();
  EXPECT_EQ(std::string(keyed.begin() + 90 + 13, keyed.begin() + 90 + 17), "****");  // the PIN is never shown
  m_model->PressButton(20);
  // Exactly one change, from 12 to 47, so none of the refused attempts reached the host.
  EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 47}}));
  EXPECT_EQ(m_model->MenuPageShown(), CLx4707::kPanelIdPage);
}

TEST_F(Lx4707Test, IlluminationStepsStopAtTheirLimitsAndAreSavedAndSentEachPress) {
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  for (int key : {22, 2, 1}) m_model->PressButton(key);
  EXPECT_EQ(m_model->MenuPageShown(), CLx4707::kIlluminationPage);
  m_model->PressButton(0);  // the lower level
  // One press more than the level has steps left, to reach the limit and then press against it.
  for (int press = 0; press < 6; ++press) m_model->PressButton(81);
  EXPECT_EQ(m_model->Settings().illumination.lower, 90);
  EXPECT_EQ(m_model->Settings().illumination.upper, 100);
  const Output out = Sent();
  ASSERT_EQ(out.illuminations.size(), 5u);  // the sixth press found the raise key dark
  ASSERT_FALSE(out.lamps.empty());
  // The upper level follows 0x20 and the lower one 0x10; both are sent though only the lower was
  // moved.
  EXPECT_EQ(out.illuminations.back(), (Payload{2, 0x20, 100, 0x10, 90}));
  // Selection 0 at 90/100: the range keys, the lower key only.
  std::map<int, std::uint8_t> lit = {{0, 0x12}, {1, 0x22}, {22, 0x12}, {23, 0x12}, {115, 0x12}};
  for (int key = 48; key <= 71; ++key) lit[key] = 0x12;
  for (int key = 82; key <= 105; ++key) lit[key] = 0x11;
  EXPECT_EQ(out.lamps.back(), LampMessage(lit));
  std::ifstream in(m_model->LocalFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file has the upper level before the lower one, the same order as in the message.
  EXPECT_NE(text.find("PANEL_BUTTON_ILLUMINATION\t100\t90"), std::string::npos) << text;
}

TEST_F(Lx4707Test, ExpansionButtonsFollowTheMastersAndGetTheirLamps) {
  // Key 3 of the expansion panel carries source 9 and leaves its destination at 0.
  const std::string expansion =
      Write("expansion.cfg", "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t3\t9\t0\t0\t0\n");
  m_host.configs[40] = expansion;
  ASSERT_TRUE(Start(Config("ARDO_4702_SINGLE_DEST")));
  ASSERT_TRUE(m_model->RegisterExpansionPanel(40, 0x0100007F, 24));
  // The same panel a second time is refused, so the button count below includes its 24 buttons
  // once.
  EXPECT_FALSE(m_model->RegisterExpansionPanel(40, 0x0100007F, 24));
  EXPECT_EQ(m_model->Buttons().Count(), 140);
  // The expansion's buttons follow the panel's own 116, so its key 3 has index 119 and the total
  // is 140.
  const LxPanelButton* button = m_model->Buttons().GetButton(119);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->params[2], kDestination);  // the master's XY destination

  m_distributor->takes.clear();
  m_session.Take();
  // The key is given as counted on the expansion panel, 3 and not 119.
  EXPECT_TRUE(m_model->PassExpansionBtnPress(40, 3));
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 9);
  // Expansion lamps go out along with a due screen, so the clock is moved on until one is due.
  SetTickCountForTest(GetTickCount() + 6000);
  m_model->PressButton(-1);
  bool expansionLamps = false;
  for (const testing::RecordingSession::Sent& sent : m_session.Take()) {
    // 27 bytes of heading and 24 lamps make 51, which tells this message from the master's lamps
    // and screens.
    if (sent.code != 289 || sent.payload.size() != 51) continue;
    expansionLamps = true;
    EXPECT_EQ(sent.payload[0], 2);
    // The lamp count is in byte 26, right before the lamps, so key 3 is at 27 + 3.
    EXPECT_EQ(sent.payload[26], 24);
    EXPECT_EQ(sent.payload[27 + 3], 0x12);
  }
  EXPECT_TRUE(expansionLamps);
}

}  // namespace
}  // namespace lx::panel

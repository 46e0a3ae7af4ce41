// The 4760 on the demo site's local database and an in-process distributor: its configuration
// and local file, the selection through channel, category and source pages with the take, the
// knob's paging, the display's layout and the 289 and 301 payloads.
#include <gtest/gtest.h>

#include <functional>

#include "Lx4760.h"
#include "PanelCodes.h"
#include "PanelModelTestSite.h"

namespace lx::panel {
namespace {

using Mode = CLx4760::Mode;
// The level written as the last field of the MIXER_INPUT_DEVICE lines, and so the one whose status
// a channel's row shows.
constexpr std::int32_t kVideoLevel = 1;

LxPanelMsg Message(std::uint16_t code, std::vector<std::uint8_t> payload) {
  LxPanelMsg msg;
  msg.code = code;
  msg.payload = std::move(payload);
  return msg;
}

// Starts a panel on the shared test site from configuration text. The tests then drive it with
// presses and messages, and read back the panel's own state, the messages recorded by m_session
// and the takes that reached m_distributor.
class Lx4760Test : public testing::PanelModelTestSite {
 protected:
  bool Start(CLx4760& panel, const std::string& config) {
    const bool started = panel.Initialize(StartParams(config, "LX4760"));
    return started;
  }
  // The address stands before the mixer number, because the number's line sends the 301 message
  // with the address known by then. The category lines all name category 1, so a long list can be
  // paged while each row reads CAM. Channels 0 and 1 get devices 33 and 34; the other six stay
  // without a destination.
  std::string Config(std::int32_t categories = 1) const {
    std::string text = "IP_ADDRESS\t10.0.0.5\nMIXER_NUMBER\t3\n";
    for (std::int32_t n = 0; n < categories; ++n) text += "CATEGORY_LIST_ENTRY\t" + std::to_string(n) + "\t1\n";
    for (std::int32_t channel = 0; channel < 2; ++channel) {
      text += "MIXER_INPUT_DEVICE\t" + std::to_string(channel) + "\t" + std::to_string(33 + channel) + "\t" +
              std::to_string(kVideoLevel) + "\n";
    }
    return text;
  }
  // A row is three cells of eight characters, so row 10, the title, starts at character 240.
  static std::string Row(const CLx4760& panel, std::int32_t row) { return panel.DisplayText().substr(row * 24, 24); }
  static void Knob(CLx4760& panel, std::uint8_t direction, int detents) {
    // One message per detent, with the direction in the eighth byte, where PassKnobTurn reads it.
    for (int n = 0; n < detents; ++n) panel.DeliverMessage(Message(kKnobTurn, {0, 0, 0, 0, 0, 0, 0, direction}));
  }
};

TEST_F(Lx4760Test, TheConfigurationNamesTheMixerItsChannelsAndCategories) {
  CLx4760 panel;
  // The added lines follow those of Config, so each meets a value already set: channel 1 changes
  // from device 34 to 36, channel 8 is one past the last, and the unreadable address comes after a
  // good one.
  ASSERT_TRUE(Start(panel, Config() + "MIXER_INPUT_DEVICE\t1\t36\t1\nMIXER_INPUT_DEVICE\t8\t37\t1\nIP_ADDRESS\tnot.an.address\n"));
  std::vector<std::vector<std::uint8_t>> mixer = m_session.Payloads(kMixerConfiguration);
  ASSERT_EQ(mixer.size(), 1u) << "sent when MIXER_NUMBER is read";
  EXPECT_EQ(mixer[0], (std::vector<std::uint8_t>{10, 0, 0, 5, 0, 0, 0, 2}));
  EXPECT_EQ(panel.MixerAddress(), 0x0A000005u) << "a text that is no address leaves the address";
  EXPECT_EQ(panel.ChannelAt(1).device, 36) << "a later line of the channel wins";
  EXPECT_EQ(panel.ChannelAt(7).device, 0) << "channel 8 is none of the eight";
  ASSERT_EQ(panel.Categories().size(), 1u);
  EXPECT_EQ(panel.Categories()[0].second, 1);
}

// 301: the mixer address read so far (big-endian), then the number less one as 32 signed bits.
TEST_F(Lx4760Test, EachMixerNumberLineSendsTheAddressReadSoFarAndTheNumberLessOne) {
  using Payloads = std::vector<std::vector<std::uint8_t>>;
  // Number 0 becomes -1 and so four 0xFF bytes. In the second case the address comes too late and
  // zeros are sent. 258 less one is 257, or 0x0101, which shows the byte order in the last two
  // bytes.
  struct Case {
    const char* config;
    Payloads sent;
  } cases[] = {
      {"MIXER_NUMBER\t0\n", {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}},
      {"MIXER_NUMBER\t1\nIP_ADDRESS\t10.0.0.5\n", {{0, 0, 0, 0, 0, 0, 0, 0}}},
      {"IP_ADDRESS\t192.168.1.20\nMIXER_NUMBER\t1\nMIXER_NUMBER\t258\n",
       {{192, 168, 1, 20, 0, 0, 0, 0}, {192, 168, 1, 20, 0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    CLx4760 panel;
    ASSERT_TRUE(Start(panel, c.config)) << c.config;
    // The whole list is compared, so a missing, extra or reordered message fails the case as well
    // as a wrong byte.
    EXPECT_EQ(m_session.Payloads(kMixerConfiguration), c.sent) << c.config;
  }
}

TEST_F(Lx4760Test, TheLocalFileKeepsTheBrightLevelAboveTheDimOne) {
  struct Case {
    // The swapped and the equal pair both fall back to the defaults 100 and 40. The first pair
    // equals those defaults, so it is 90 and 20 that show the levels being read from the line.
    const char* line;
    std::int32_t upper, lower;
  } cases[] = {{"100\t40", 100, 40}, {"40\t100", 100, 40}, {"80\t80", 100, 40}, {"90\t20", 90, 20}};
  for (const Case& c : cases) {
    CLx4760 panel;
    std::istringstream in(std::string("PANEL_CONFIG\tARDO_4701_NORMAL\t34\nPANEL_BUTTON_ILLUMINATION\t") + c.line + "\n");
    // Called directly on a panel that was never initialised, so no file is needed.
    panel.ReadLocalLines(in);
    EXPECT_EQ(panel.Settings().illumination.upper, c.upper) << c.line;
    EXPECT_EQ(panel.Settings().illumination.lower, c.lower) << c.line;
    EXPECT_EQ(panel.DefaultChannelDevice(), 34);
  }
}

// Walks one selection from rest to the take, checking the mode after each step, since the same
// button means a channel, a category or a source depending on it.
TEST_F(Lx4760Test, ASelectionTakesTheChosenSourceToTheChosenChannel) {
  CLx4760 panel;
  ASSERT_TRUE(Start(panel, Config()));
  // Drops the start-up messages, so later counts cover the selection alone.
  m_session.Take();
  EXPECT_EQ(panel.CurrentMode(), Mode::kChannels);
  panel.PressButton(0);
  EXPECT_EQ(panel.CurrentMode(), Mode::kChannels) << "a press at rest does nothing";
  panel.DeliverMessage(Message(kMixerMode, {2}));
  ASSERT_EQ(panel.CurrentMode(), Mode::kSelectChannel);
  // Each word is centred in its own cell: SELECT and BUTTON get (8 - 6) / 2 = 1 blank in front,
  // CHANNEL gets (8 - 7) / 2 = 0.
  EXPECT_EQ(Row(panel, 10), " SELECT CHANNEL  BUTTON ");
  panel.PressButton(1);
  ASSERT_EQ(panel.CurrentMode(), Mode::kSelectCategory);
  EXPECT_EQ(Row(panel, 10), " SELECT CATEGORY        ");
  EXPECT_EQ(Row(panel, 0).substr(8, 8), "  CAM   ");
  // The list has a single category, and 0 + 5 is not below 1, so the press is turned away.
  panel.PressButton(5);
  EXPECT_EQ(panel.CurrentMode(), Mode::kSelectCategory) << "no category on row 5";
  panel.PressButton(0);
  ASSERT_EQ(panel.CurrentMode(), Mode::kSelectSource);
  EXPECT_EQ(Row(panel, 1).substr(8, 8), " SRC02  ");
  m_session.Take();
  // Row 1 of the first page is the category's second source, expected below as device 2.
  panel.PressButton(1);
  EXPECT_EQ(panel.CurrentMode(), Mode::kChannels);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  // Channel 1 was chosen two pages earlier; its device arriving here shows that the list's
  // selection lasted until the take.
  EXPECT_EQ(m_distributor->takes[0].destination, 34) << "channel 1's device";
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_EQ(m_session.Payloads(kMixerSelectionDone).size(), 1u) << "the panel ends its selection";
  panel.DeliverMessage(Message(kMixerMode, {3}));
  EXPECT_EQ(panel.CurrentMode(), Mode::kChannels) << "an unknown mode value changes nothing";
}

// CAM has more than ten sources: six detents turn one page, the other way counts back first,
// and the pages stay within the list.
TEST_F(Lx4760Test, TheKnobPagesBySixDetentsWithinTheList) {
  CLx4760 panel;
  // Twenty category lines make two pages, at offsets 0 and 10.
  ASSERT_TRUE(Start(panel, Config(20)));
  panel.DeliverMessage(Message(kMixerMode, {2}));
  // Six detents would turn a page if they were counted here, but PassKnobTurn returns before
  // counting outside the two list pages.
  Knob(panel, 1, 6);
  EXPECT_EQ(panel.CategoryOffset(), 0) << "the knob does not page the channels";
  panel.PressButton(0);
  EXPECT_NE(Row(panel, 9).find("-More-"), std::string::npos);
  Knob(panel, 1, 5);
  Knob(panel, 255, 1);
  Knob(panel, 1, 1);
  EXPECT_EQ(panel.CategoryOffset(), 0) << "the counter ran 5, 4, 5";
  // The sixth step in one direction turns the page: 0 + 10 = 10. No further page follows, as 10 +
  // 10 is not below 20, so the mark in row 9 goes.
  Knob(panel, 1, 1);
  EXPECT_EQ(panel.CategoryOffset(), 10);
  EXPECT_EQ(Row(panel, 9).find("-More-"), std::string::npos) << "the last page";
  // The offset would become 20 and is clamped back to 10. The step count is spent all the same, so
  // the turns back below start from zero.
  Knob(panel, 1, 6);
  EXPECT_EQ(panel.CategoryOffset(), 10) << "no page after the last";
  // Two pages back: the first six detents reach 0, the next six would give -10 and are clamped to
  // 0.
  Knob(panel, 255, 12);
  EXPECT_EQ(panel.CategoryOffset(), 0) << "none before the first";
  panel.DeliverMessage(Message(kKnobTurn, {0, 0, 0, 0, 0, 0, 0}));  // too short
  EXPECT_EQ(panel.CategoryOffset(), 0);
}

TEST_F(Lx4760Test, TheStateMessageCarriesTheDisplayAndElevenLamps) {
  CLx4760 panel;
  ASSERT_TRUE(Start(panel, Config()));
  m_session.Take();
  panel.DeliverMessage(Message(kMixerMode, {2}));
  panel.PressButton(0);
  std::vector<std::vector<std::uint8_t>> states = m_session.Payloads(kPanelOutput);
  ASSERT_FALSE(states.empty());
  // The mode message and the press each send a state; the last one shows the category page.
  const std::vector<std::uint8_t>& state = states.back();
  ASSERT_EQ(state.size(), 351u);
  EXPECT_EQ(std::vector<std::uint8_t>(state.begin(), state.begin() + 5), (std::vector<std::uint8_t>{2, 1, 1, 1, 8}));
  // The title row starts at 71 + 240 = 311 and ends where the lamp count begins, at 335.
  EXPECT_EQ(std::string(state.begin() + 311, state.begin() + 335), " SELECT CATEGORY        ");
  EXPECT_EQ(std::vector<std::uint8_t>(state.begin() + 335, state.begin() + 337), (std::vector<std::uint8_t>{0, 11}));
  EXPECT_EQ(std::vector<std::uint8_t>(state.begin() + 337, state.begin() + 348),
            std::vector<std::uint8_t>(11, CLx4760::kLitLamp))
      << "the list keys and key 10";
}

// The 289 state laid out field by field: 2, 1, 1, the display's length 264, 66 zero bytes, the
// 11 rows of three 8-character cells, the lamp count 11, the lamps of keys 0 to 10, 3 zero bytes.
std::vector<std::uint8_t> StateBytes(const std::vector<std::string>& rows, const std::vector<std::uint8_t>& lamps) {
  // Offsets and sizes are written out here instead of taken from the panel's constants, so a
  // change to one of those shows up as a difference.
  std::string display;
  for (const std::string& row : rows) display += row;
  const std::vector<std::uint8_t> text(display.begin(), display.end());
  const struct {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
  } fields[] = {{0, {0x02, 0x01, 0x01}}, {3, {0x01, 0x08}}, {71, text}, {335, {0x00, 0x0B}}, {337, lamps}};
  // Zeros throughout at first, which covers the 66 bytes before the display and the 3 after the
  // lamps without listing them.
  std::vector<std::uint8_t> payload(351, 0);
  // Lengths are not checked: the rows must add up to 264 characters and the lamps to 11, or a
  // field runs into the next one or leaves zeros behind.
  for (const auto& field : fields) std::copy(field.bytes.begin(), field.bytes.end(), payload.begin() + field.offset);
  return payload;
}

// Cells are joined as they come, so each argument must already be padded to eight characters.
std::string Cells(const std::string& first, const std::string& second = std::string(8, ' '),
                  const std::string& third = std::string(8, ' ')) {
  return first + second + third;
}

// Channel 0 (DST01) fed by SRC05, channel 1 (DST02) by SRC12: the rows at rest.
std::vector<std::string> FeedTheChannels(testing::FakeDistributor& distributor) {
  // Device 33 gets source 5 and any other destination source 12, on the level asked for. The
  // lambda captures nothing, so it can outlive this function.
  distributor.crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{destination.lDevID == 33 ? 5 : 12, destination.lVLID, {}, sLxSuccess, {}};
  };
  // Rows 2 to 7 stay blank because Config gives those channels no device, and row 10 because there
  // is no title at rest.
  std::vector<std::string> rows(11, std::string(24, ' '));
  rows[0] = Cells(" SRC05  ");
  rows[1] = Cells(" SRC12  ");
  return rows;
}

// Keys 0 to 7 are lit, one per channel; 8 to 10 are dark at rest.
const std::vector<std::uint8_t> kChannelKeys{0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0, 0, 0};

// Whole state messages of each page, the knob's page turn included, against their layout; 300
// ends the selection with no payload.
TEST_F(Lx4760Test, EveryPageSendsItsWholeStateByteForByte) {
  const std::vector<std::string> rest = FeedTheChannels(*m_distributor);
  CLx4760 panel;
  // Eleven categories fill the first page and leave a single row on the second.
  ASSERT_TRUE(Start(panel, Config(11)));
  const std::string blank(24, ' ');
  const std::vector<std::uint8_t> channelAndBack{0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0, 0, 0x12};
  const std::vector<std::uint8_t> listKeys(11, 0x12);
  std::vector<std::string> channels = rest;
  channels[10] = Cells(" SELECT ", "CHANNEL ", " BUTTON ");
  std::vector<std::string> categories(10, Cells("        ", "  CAM   "));
  // The mark sits in the third cell of row 9, beside the name, so the tenth category remains
  // visible.
  categories[9] = Cells("        ", "  CAM   ", " -More- ");
  categories.push_back(Cells(" SELECT ", "CATEGORY"));
  // Entry 10 alone, on row 0, above the same title.
  std::vector<std::string> lastCategory(11, blank);
  lastCategory[0] = categories[0];
  lastCategory[10] = categories[10];
  std::vector<std::string> sources(11, blank);
  // Eight sources fit on one page, so rows 8 and 9 stay blank and no mark is expected.
  for (int n = 0; n < 8; ++n) sources[n] = Cells("        ", " SRC0" + std::to_string(n + 1) + "  ");
  sources[10] = Cells(" SELECT ", "DESIRED ", " SOURCE ");
  // The steps build on each other: each one acts on the page its predecessor left, so their order
  // matters.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::uint8_t> state;
  } steps[] = {
      {"at rest", [&] { panel.PostPanelMessage(PanelUpdate::kForced); }, StateBytes(rest, kChannelKeys)},
      {"the channel page", [&] { panel.DeliverMessage(Message(kMixerMode, {2})); }, StateBytes(channels, channelAndBack)},
      {"the category page", [&] { panel.PressButton(1); }, StateBytes(categories, listKeys)},
      {"six detents: the last category page", [&] { Knob(panel, 1, 6); }, StateBytes(lastCategory, listKeys)},
      {"CAM's sources", [&] { panel.PressButton(0); }, StateBytes(sources, listKeys)},
  };
  m_session.Take();
  for (const Step& step : steps) {
    step.act();
    const std::vector<std::vector<std::uint8_t>> states = m_session.Payloads(kPanelOutput);
    // Exactly one state per step. That holds for the six detents too, since the first five draw
    // nothing and the sixth turns the page.
    ASSERT_EQ(states.size(), 1u) << step.what;
    EXPECT_EQ(states[0], step.state) << step.what;
  }
  panel.PressButton(1);
  const std::vector<std::vector<std::uint8_t>> done = m_session.Payloads(kMixerSelectionDone);
  ASSERT_EQ(done.size(), 1u) << "the take ends the selection";
  EXPECT_TRUE(done[0].empty()) << "300 carries nothing";
}

// Panel messages that name no button, no detent or no mode, or come too short, change nothing
// and send nothing; so does the knob outside the category and source pages.
TEST_F(Lx4760Test, MessagesThatNameNothingChangeNothingAndSendNothing) {
  // Button 14 is the first past the panel's keys 0 to 13. A press of a key that exists but chooses
  // nothing is not listed, because OnButton redraws and sends after it.
  struct Case {
    const char* what;
    bool selecting;  // on the channel page, else at rest
    LxPanelMsg msg;
  } cases[] = {
      {"button 14", false, Message(kButtonPress, {14})},
      {"button 255", true, Message(kButtonPress, {255})},
      {"a press without payload", true, Message(kButtonPress, {})},
      {"mode 3", true, Message(kMixerMode, {3})},
      {"a mode message without payload", false, Message(kMixerMode, {})},
      {"a knob report of 7 bytes", true, Message(kKnobTurn, {0, 0, 0, 0, 0, 0, 1})},
      {"a knob report of no detent", true, Message(kKnobTurn, {0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    CLx4760 panel;
    ASSERT_TRUE(Start(panel, Config()));
    if (c.selecting) panel.DeliverMessage(Message(kMixerMode, {2}));
    const Mode mode = panel.CurrentMode();
    const std::string display = panel.DisplayText();
    // Emptied after the mode message above, so what is found below can come from the tested
    // message alone.
    m_session.Take();
    panel.DeliverMessage(c.msg);
    EXPECT_EQ(panel.CurrentMode(), mode) << c.what;
    EXPECT_EQ(panel.DisplayText(), display) << c.what;
    EXPECT_TRUE(m_session.Take().empty()) << c.what;
  }
  CLx4760 panel;
  // With twenty categories there is a second page to turn to, so an offset of 0 at the end means
  // the detents were not counted.
  ASSERT_TRUE(Start(panel, Config(20)));
  panel.DeliverMessage(Message(kMixerMode, {2}));
  m_session.Take();
  Knob(panel, 1, 6);
  EXPECT_TRUE(m_session.Take().empty()) << "the knob on the channel page";
  EXPECT_EQ(panel.CategoryOffset(), 0);
}

// A download leaves the display with every lamp off and holds the mode messages off until 300
// further posts have passed; the post that ends the hold draws nothing, the next one does.
TEST_F(Lx4760Test, ADownloadBlanksTheLampsAndHoldsThePanelForThreeHundredPosts) {
  const std::vector<std::string> rest = FeedTheChannels(*m_distributor);
  CLx4760 panel;
  ASSERT_TRUE(Start(panel, Config()));
  m_session.Take();
  panel.PostPanelMessage(PanelUpdate::kDownloadStarted);
  // The text is still that of the channels at rest; just the eleven lamp bytes differ from the
  // usual state.
  EXPECT_EQ(m_session.Payloads(kPanelOutput), (std::vector<std::vector<std::uint8_t>>{StateBytes(rest, std::vector<std::uint8_t>(11, 0))}));
  // Dropped, not put off: the state drawn after the hold is the one at rest, without a selection
  // title.
  panel.DeliverMessage(Message(kMixerMode, {2}));
  // 300 posts pass within the hold and the 301st ends it, still without drawing.
  for (int post = 0; post < 301; ++post) panel.PostPanelMessage(PanelUpdate::kForced);
  EXPECT_EQ(panel.CurrentMode(), Mode::kChannels) << "no selection while held";
  EXPECT_TRUE(m_session.Payloads(kPanelOutput).empty()) << "nothing drawn while held, nor by the post ending it";
  panel.PostPanelMessage(PanelUpdate::kForced);
  EXPECT_EQ(m_session.Payloads(kPanelOutput), (std::vector<std::vector<std::uint8_t>>{StateBytes(rest, kChannelKeys)}));
}

// The text goes into the middle cell, columns 8 to 15. Nine letters start at 8 + (8 - 9) / 2 = 8,
// as the division rounds toward zero, so the odd letter spills to the right. Ten start at column 7
// and 24 at column 0. Twenty-six would start at -1, so the first and the last letter are dropped.
TEST(Lx4760Display, LongNamesSpillEvenlyIntoTheCellsBeside) {
  struct Case {
    const char* name;
    const char* row;
  } cases[] = {{"SELECT", "         SELECT         "},
               {"CHANNEL", "        CHANNEL         "},
               {"ABCDEFGHI", "        ABCDEFGHI       "},
               {"ABCDEFGHIJ", "       ABCDEFGHIJ       "},
               {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "BCDEFGHIJKLMNOPQRSTUVWXY"}};
  for (const Case& c : cases) {
    CLx4760 panel;
    // Needs no start-up, since the display is blank and at full length from construction.
    panel.SetCellText(3, 1, c.name);
    EXPECT_EQ(panel.DisplayText().substr(3 * 24, 24), c.row) << c.name;
    EXPECT_EQ(panel.DisplayText().find_first_not_of(' ', 4 * 24), std::string::npos) << "nothing past its row";
  }
}

}  // namespace
}  // namespace lx::panel

// The label-panel engine: colours and lamp bytes, centred label lines, the resend rule under a
// held clock, and the bytes of the lamp, label, text-display and illumination messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "LabelPanel.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

// Lamps and label cells are reduced to plain bytes, a resend shadow compares these with the last
// ones and the clock, and a panel part sends the payload through a session when it is due. The
// tests check each of these steps alone and then the part as a whole against a recording session.
// Payloads are compared by size and position, since their fields have fixed places. Tests that
// depend on resending freeze the tick clock and move it by hand.
TEST(LabelPanelTest, ColourCodesMapInPairs) {
  struct Case {
    std::int32_t code;
    std::uint8_t button;
    std::uint8_t list;
  };
  // Codes 15 and 16 are where the two mappings part: a button gets no colour, a list gets
  // kUnnamedColour. Codes outside the table, such as -1 and 17, give 0 in both.
  const Case cases[] = {{-1, 0, 0},     {0, 0, 0},      {1, kGreen, kGreen}, {2, kGreen, kGreen},
                        {3, kAmber, kAmber}, {4, kAmber, kAmber}, {6, kYellow, kYellow}, {7, kRed, kRed},
                        {10, kBlue, kBlue},  {11, kPurple, kPurple}, {14, kGrey, kGrey},   {15, 0, kUnnamedColour},
                        {16, 0, kUnnamedColour}, {17, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonColour(c.code), c.button) << c.code;
    EXPECT_EQ(ListColour(c.code), c.list) << c.code;
  }
  // The colour is the low nibble and the state the high one: the same amber is 0x11 when lit and
  // 0x21 when active.
  EXPECT_EQ(LitLamp(ButtonColour(3)), 0x11);
  EXPECT_EQ(ActiveLamp(ButtonColour(3)), 0x21);
  EXPECT_EQ(LitLamp(ButtonColour(11)), 0x17);
  EXPECT_EQ(LitLamp(ButtonColour(0)), 0x10);  // no colour, yet lit and enabled
}

TEST(LabelPanelTest, LampBytesTakeTheLowByteAndDarkenTheUnlit) {
  std::set<std::int32_t> devices, categories;
  CButtonArray buttons(4, &devices, &categories);
  LxPanelButton button;
  button.function = 1;
  button.index = 0;
  buttons.AddButton(button);
  button.index = 1;
  buttons.AddButton(button);
  buttons.GetButton(0)->lamp = 0x1226;  // only the low byte is the lamp
  // The low byte of -1 would be 0xFF, so a negative lamp has to be caught before the cut and sent
  // as 0.
  buttons.GetButton(1)->lamp = -1;      // never lit
  // Five lamps are asked of an array of four; the place without a button is filled with 0 so the
  // message keeps its length.
  EXPECT_EQ(LampBytes(buttons, 5), (std::vector<std::uint8_t>{0x26, 0, 0, 0, 0}));
}

TEST(LabelPanelTest, LinesAreCentredAndCut) {
  struct Case {
    std::string_view text;
    std::string_view line;
  };
  const Case cases[] = {{"ABC", "  ABC   "},     {"ABCDEFGHIJ", "ABCDEFGH"}, {"BY", "   BY   "},
                        {"ABCDEFG", "ABCDEFG "}, {"", "        "}};
  for (const Case& c : cases) {
    LabelCell cell;
    // The line is filled first to show that SetLine overwrites its whole width: a shorter or empty
    // text leaves nothing of the old one.
    cell.SetLine(0, "XXXXXXXX");
    // An odd blank goes to the right: ABC leaves five, two before and three after, and ABCDEFG
    // leaves one, after it. Text over 8 characters loses its end.
    cell.SetLine(0, c.text);
    EXPECT_EQ(cell.Line(0), c.line) << c.text;
    EXPECT_EQ(cell.Line(1), "        ");
  }
  LabelCell cell;
  // Lines run from 0 to 2; any other number is ignored and the 24 characters stay blank.
  cell.SetLine(3, "NOPE");
  cell.SetLine(-1, "NOPE");
  EXPECT_EQ(std::string(cell.text.begin(), cell.text.end()), std::string(24, ' '));
}

TEST(LabelPanelTest, ConfiguredLabelsReplaceTheCellsUnlessTooLong) {
  std::set<std::int32_t> devices, categories;
  CButtonArray buttons(2, &devices, &categories);
  LxPanelButton button;
  button.index = 1;
  button.function = 1;
  // The nine characters of the middle label are dropped whole, where SetLine would have cut them
  // to eight. The other labels of the button still show.
  button.labels = {"CAM 1", "TOO LONG!", "A"};
  buttons.AddButton(button);
  button.index = 2;
  button.labels = {"", "8 LETTER", ""};  // a line's whole width is still a label
  buttons.AddButton(button);
  CLabelCells cells(3);
  cells.SetCellLine(0, 1, "OLD");
  // Button 0 has no labels, yet its old text and marker must go: showing the configured labels
  // resets cells as well as filling them.
  cells.Cell(0)->marker1 = 1;
  cells.SetCellLine(7, 0, "OUTSIDE");  // no such button: nothing happens
  cells.ShowConfiguredLabels(buttons);
  EXPECT_EQ(cells.Cell(0)->Line(1), "        ");
  EXPECT_EQ(cells.Cell(0)->marker1, 0);
  EXPECT_EQ(cells.Cell(1)->Line(0), " CAM 1  ");
  EXPECT_EQ(cells.Cell(1)->Line(1), "        ");
  EXPECT_EQ(cells.Cell(1)->Line(2), "   A    ");
  EXPECT_EQ(cells.Cell(2)->Line(1), "8 LETTER");
  EXPECT_EQ(cells.Cell(3), nullptr);
  // A range past the end is shortened, here from five cells to the one that exists, so the result
  // can hold fewer cells than asked for.
  EXPECT_EQ(cells.Cells(2, 5).size(), 1u);
}

TEST(LabelPanelTest, DeviceNamesAndOwnersOnButtons) {
  const DeviceNameOf nameOf = [](std::int32_t device) { return "DEV" + std::to_string(device) + "-LONGER"; };
  struct Case {
    std::int32_t tag;
    std::string label;
    std::array<std::string_view, 3> lines;
  };
  // A one-device button gets the name on its middle line and blanks on the others. B_SD puts its
  // two devices on the outer lines and leaves the middle as it was, hence the surviving OLD. One
  // configured label is enough to keep device names off the button.
  const Case cases[] = {
      {ConfigTag("BSRC"), "", {"        ", "DEV5-LON", "        "}},
      {ConfigTag("BQSR"), "", {"        ", "DEV5-LON", "        "}},
      {ConfigTag("BDST"), "", {"        ", "DEV5-LON", "        "}},
      {ConfigTag("B_SD"), "", {"DEV5-LON", "  OLD   ", "DEV6-LON"}},
      {ConfigTag("BSRC"), "CAM", {"        ", "  OLD   ", "        "}},  // configured labels stay
      {ConfigTag("BTKE"), "", {"        ", "  OLD   ", "        "}},     // not a device button
  };
  for (const Case& c : cases) {
    CLabelCells cells(1);
    cells.SetCellLine(0, 1, "OLD");
    LxPanelButton button;
    button.index = 0;
    button.function = c.tag;
    button.params[0] = 5;
    button.params[1] = 6;
    button.labels[0] = c.label;
    ShowDeviceNameOnButton(cells, button, nameOf);
    for (int line = 0; line < 3; ++line) EXPECT_EQ(cells.Cell(0)->Line(line), c.lines[static_cast<std::size_t>(line)]) << c.tag;
  }
  CLabelCells cells(1);
  ShowOwnerOnButton(cells, 0, "OPERATOR1");
  EXPECT_EQ(cells.Cell(0)->Line(1), "   BY   ");
  EXPECT_EQ(cells.Cell(0)->Line(2), "OPERATOR");

  LxPanelButton button;
  // The fourth parameter holds the button's colour code: 9 gives the low nibble 4, and the flag
  // raises the high nibble from 1 to 2.
  button.params[3] = 9;
  EXPECT_EQ(ButtonLamp(button, false), 0x14);
  EXPECT_EQ(ButtonLamp(button, true), 0x24);
}

TEST(LabelPanelTest, DeviceListsPageOverTheirButtons) {
  std::vector<std::int32_t> devices(40);
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i] = static_cast<std::int32_t>(100 + i);
  std::vector<std::int32_t> slots;  // a source list: 27 device buttons around TAKE and BACK
  for (std::int32_t b = 0; b <= 28; ++b) {
    // Leaving out 9 and 20 makes 27 slots of the 29 buttons, so 40 devices need two pages: 100 to
    // 126, then 127 to 139.
    if (b != 9 && b != 20) slots.push_back(b);
  }
  struct Case {
    std::int32_t page;
    std::int32_t current;
    std::size_t shown;
    bool hasMore;
    int elsewhere;
  };
  // The last column is a direction, not a distance: 1 when the current device is on a later page,
  // -1 when on an earlier one, even two pages back as in the last row. It is 0 when the device is
  // on the shown page or, like 7, not in the list.
  const Case cases[] = {{0, 130, 27, true, 1}, {1, 103, 13, false, -1}, {1, 139, 13, false, 0},
                        {0, 7, 27, true, 0},   {2, 100, 0, false, -1}};
  for (const Case& c : cases) {
    const DeviceListPage laid = LayOutDeviceList(devices, slots, c.page, c.current);
    EXPECT_EQ(laid.shown.size(), c.shown) << c.page;
    EXPECT_EQ(laid.hasMore, c.hasMore) << c.page;
    EXPECT_EQ(laid.currentElsewhere, c.elsewhere) << c.page << " " << c.current;
  }
  const DeviceListPage second = LayOutDeviceList(devices, slots, 1, 0);
  EXPECT_EQ(second.shown.front(), (std::pair<std::int32_t, std::int32_t>{0, 127}));
  // Device 139 is the thirteenth on the page and would sit on button 12, but the gap at 9 moves it
  // to 13.
  EXPECT_EQ(second.shown.back(), (std::pair<std::int32_t, std::int32_t>{13, 139}));  // 9 is skipped
  EXPECT_TRUE(LayOutDeviceList(devices, {}, 0, 100).shown.empty());
}

TEST(LabelPanelTest, SendOnlyWhatChangedAndAllAgainAfterFiveSeconds) {
  // The start lies 4096 ms before the 32-bit tick returns to 0, so the elapsed time must come from
  // unsigned subtraction; comparing the ticks themselves would fail here.
  lx::FrozenTickCountForTest clock(0xFFFFF000u);  // the resend spans the tick wrap
  CResendShadow shadow;
  const std::vector<std::uint8_t> a{1, 2, 3}, b{1, 2, 4};
  EXPECT_TRUE(shadow.Due(a));  // first send
  EXPECT_FALSE(shadow.Due(a));
  clock.Advance(CResendShadow::kResendMs);
  EXPECT_FALSE(shadow.Due(a));
  // Due records the bytes and the time whenever it answers true, so the full interval runs again
  // from this change.
  EXPECT_TRUE(shadow.Due(b));  // a change goes at once and restarts the time
  clock.Advance(CResendShadow::kResendMs);
  EXPECT_FALSE(shadow.Due(b));
  clock.Advance(1);
  EXPECT_TRUE(shadow.Due(b));
  EXPECT_FALSE(shadow.Due(b));
  EXPECT_TRUE(shadow.Due(std::vector<std::uint8_t>{1, 2}));  // a shorter image is a change
  // After Forget the next image is due at once, even if it is unchanged and no time has passed.
  shadow.Forget();
  EXPECT_TRUE(shadow.Due(std::vector<std::uint8_t>{1, 2}));
}

TEST(LabelPanelTest, AMarkerAloneWaitsWhenMarkersAreNotCompared) {
  lx::FrozenTickCountForTest clock(1000);
  CLabelCells cells(2);
  // Each comparison needs its own shadow, because a true answer overwrites what the shadow
  // remembers.
  CResendShadow withoutMarkers, withMarkers;
  EXPECT_TRUE(withoutMarkers.Due(LabelShadowBytes(cells.Cells(0, 2), false)));
  EXPECT_TRUE(withMarkers.Due(LabelShadowBytes(cells.Cells(0, 2), true)));
  cells.Cell(1)->marker2 = 1;
  // Without markers in the compared bytes the change is invisible, and the marker has to wait for
  // a text change or the timed resend.
  EXPECT_FALSE(withoutMarkers.Due(LabelShadowBytes(cells.Cells(0, 2), false)));
  EXPECT_TRUE(withMarkers.Due(LabelShadowBytes(cells.Cells(0, 2), true)));
  cells.SetCellLine(0, 0, "X");
  EXPECT_TRUE(withoutMarkers.Due(LabelShadowBytes(cells.Cells(0, 2), false)));
}

TEST(LabelPanelTest, APartGoesWhenDueAndAgainAfterARefusal) {
  lx::FrozenTickCountForTest clock(1000);
  testing::RecordingSession session;
  CLabelPanelPart part;
  std::vector<std::uint8_t> lamps{0x11, 0};
  const auto payload = [&lamps] { return LampStatesPayload(lamps); };
  // A call without a session must not count as a send: the same lamps still go out on the next
  // call, once there is one.
  EXPECT_EQ(part.SendIfDue(nullptr, 0x0100007F, 813, lamps, payload), S_FALSE);  // no session yet
  EXPECT_EQ(part.SendIfDue(&session, 0x0100007F, 813, lamps, payload), S_OK);
  EXPECT_EQ(part.SendIfDue(&session, 0x0100007F, 813, lamps, payload), S_FALSE);
  std::vector<testing::RecordingSession::Sent> sent = session.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, kPanelOutput);
  EXPECT_EQ(sent[0].port, 813);
  EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{1, 0, 2, 0x11, 0}));

  lamps[1] = 0x22;
  session.refusal = E_FAIL;
  // The session's error is handed back, and the refused lamps must not stay recorded as sent. The
  // clock stands still, so the success of the next call can only come from that, not from the
  // resend interval.
  EXPECT_EQ(part.SendIfDue(&session, 0x0100007F, 813, lamps, payload), E_FAIL);
  session.refusal = S_OK;
  EXPECT_EQ(part.SendIfDue(&session, 0x0100007F, 813, lamps, payload), S_OK);  // not held back 5 s
  ASSERT_EQ(session.Take().size(), 1u);
}

TEST(LabelPanelTest, LampMessageIsCountThenLamps) {
  std::vector<std::uint8_t> lamps(30, 0);
  lamps[0] = 0x26;
  lamps[29] = 0x11;
  const std::vector<std::uint8_t> payload = LampStatesPayload(lamps);
  // Three bytes lead, the last of them the count, and one byte follows for each lamp: 3 + 30 here,
  // 3 + 18 below.
  ASSERT_EQ(payload.size(), 33u);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 4), (std::vector<std::uint8_t>{1, 0, 30, 0x26}));
  EXPECT_EQ(payload.back(), 0x11);
  EXPECT_EQ(LampStatesPayload(std::vector<std::uint8_t>(18, 0)).size(), 21u);
}

TEST(LabelPanelTest, OneMarkerLabelHalfOfFifteenCells) {
  CLabelCells cells(30);
  cells.SetCellLine(15, 0, "ABC");
  cells.Cell(15)->marker1 = 1;
  cells.Cell(15)->marker2 = 1;  // this form carries the first marker only
  const std::vector<std::uint8_t> payload = OneMarkerLabelPayload(1, cells.Cells(15, 15));
  // 5 leading bytes, 15 records of one marker and 24 characters, and a closing zero: 5 + 15 * 25 +
  // 1.
  ASSERT_EQ(payload.size(), 381u);
  std::vector<std::uint8_t> golden{0x01, 0x01, 0x01, 0x01, 0x69};
  for (int cell = 0; cell < 15; ++cell) {
    golden.push_back(cell == 0 ? 1 : 0);
    const std::string lines = cell == 0 ? std::string("  ABC   ") + std::string(16, ' ') : std::string(24, ' ');
    golden.insert(golden.end(), lines.begin(), lines.end());
  }
  golden.push_back(0);
  EXPECT_EQ(payload, golden);
}

TEST(LabelPanelTest, TwoMarkerLabelsOfEighteenBlankCells) {
  CLabelCells cells(18);
  const std::vector<std::uint8_t> blank = TwoMarkerLabelPayload(cells.Cells(0, 18));
  // 5 + 18 * 26, each record being two markers and 24 characters. The last two header bytes hold
  // the 468 that follow, high byte first: 0x01D4.
  ASSERT_EQ(blank.size(), 473u);
  EXPECT_EQ(std::vector<std::uint8_t>(blank.begin(), blank.begin() + 5), (std::vector<std::uint8_t>{1, 1, 0, 0x01, 0xD4}));
  EXPECT_EQ(std::count(blank.begin() + 5, blank.end(), ' '), 432);
  EXPECT_EQ(std::count(blank.begin() + 5, blank.end(), 0), 36);

  cells.SetCellLine(17, 2, "BY");
  cells.Cell(17)->marker1 = 1;
  const std::vector<std::uint8_t> payload = TwoMarkerLabelPayload(cells.Cells(0, 18));
  // The eighteenth record starts at 447; its bottom line lies past two markers and two lines of 8,
  // which is 18 bytes in.
  const std::size_t last = 5 + 17 * 26;
  EXPECT_EQ(payload[last], 1);
  EXPECT_EQ(payload[last + 1], 0);
  EXPECT_EQ(std::string(payload.begin() + last + 18, payload.end()), "   BY   ");
}

TEST(LabelPanelTest, LayoutCodesFollowTheLinesInUse) {
  struct Case {
    const char* top;
    const char* middle;
    const char* bottom;
    std::uint8_t code;
  } cases[] = {
      {"", "CAM 1", "", 1},  {"Page", "", "Up", 2}, {"A", "B", "C", 3},
      {"A", "", "", 9},      {"", "B", "C", 9},     {"", "", "", 9},  // others keep the previous code
  };
  for (const Case& c : cases) {
    LabelCell cell;
    cell.SetLine(0, c.top);
    cell.SetLine(1, c.middle);
    cell.SetLine(2, c.bottom);
    // 9 is none of the three layout codes, so getting it back proves that the previous code was
    // returned.
    EXPECT_EQ(LabelLayoutCode(cell, 9), c.code) << c.top << "/" << c.middle << "/" << c.bottom;
  }
}

TEST(LabelPanelTest, LabelGroupRecordsCarryMarkersLayoutCodeAndLines) {
  CLabelCells cells(7);
  cells.SetCellLine(6, 0, "TOP");
  cells.SetCellLine(6, 1, "A-LONGER-NAME");
  cells.SetCellLine(6, 2, "BOTTOM");
  cells.Cell(6)->marker1 = 1;
  cells.Cell(6)->marker2 = 1;
  const std::vector<std::uint8_t> codes{3, 3, 3, 3, 3, 3, 2};
  const std::vector<std::uint8_t> payload = LabelGroupPayload(3, cells.Cells(0, 7), codes, 2);
  // 5 leading bytes, 7 records of 27 (two markers, the code, 24 characters) and the 2 padding
  // bytes asked for.
  ASSERT_EQ(payload.size(), 196u);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 5), (std::vector<std::uint8_t>{1, 1, 3, 0, 182}));
  const std::vector<std::uint8_t> blankRecord = [] {
    std::vector<std::uint8_t> record{0, 0, 3};
    record.insert(record.end(), 24, ' ');
    return record;
  }();
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 5, payload.begin() + 32), blankRecord);
  const std::string last(payload.begin() + 5 + 6 * 27, payload.begin() + 5 + 7 * 27);
  EXPECT_EQ(last, std::string("\x01\x01\x02", 3) + "  TOP   " + "A-LONGER" + " BOTTOM ");
  EXPECT_EQ(payload[194], 0);
  EXPECT_EQ(payload[195], 0);

  // Nine cells meet only seven codes, so the last two records have none to take. The temporary
  // cells live until the call has returned, and the payload owns its bytes by then.
  const std::vector<std::uint8_t> unpadded = LabelGroupPayload(5, CLabelCells(9).Cells(0, 9), codes, 0);
  ASSERT_EQ(unpadded.size(), 248u);
  EXPECT_EQ(std::vector<std::uint8_t>(unpadded.begin(), unpadded.begin() + 5), (std::vector<std::uint8_t>{1, 1, 5, 0, 234}));
  EXPECT_EQ(unpadded[5 + 8 * 27 + 2], 0) << "a cell without a layout code sends 0";
}

TEST(LabelPanelTest, TextDisplayIsPartTwoAfterEightyFourZeros) {
  std::string text(336, ' ');
  text.replace(0, 5, "XY 12");
  const std::vector<std::uint8_t> payload = TextDisplayPayload(2, text);
  ASSERT_EQ(payload.size(), 425u);
  // The length 0x0150 is 336, the text alone; the 84 zeros in front of it are not counted.
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 5), (std::vector<std::uint8_t>{1, 1, 2, 0x01, 0x50}));
  EXPECT_EQ(std::count(payload.begin() + 5, payload.begin() + 89, 0), 84);
  EXPECT_EQ(std::string(payload.begin() + 89, payload.end()), text);
}

TEST(LabelPanelTest, IlluminationPairsInRegisterOrder) {
  LabelIllumination levels;
  levels.buttonHigh = 1;
  levels.buttonLow = 3;
  // Each level gets a value of its own, 10 to 23, so two registers that trade places would show.
  for (int i = 0; i < kLcdColourLevels; ++i) levels.lcd[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 + i);
  // The first byte counts the pairs of register and value, 2 for the buttons and 14 for the
  // display. The registers do not simply ascend: 0x30 and 0x31 come after 0xE0, and the order of
  // the levels has to follow that.
  const std::vector<std::uint8_t> golden{16,   0x20, 1,  0x10, 3,  0x50, 10, 0x60, 11, 0x70, 12, 0x80, 13,
                                         0x90, 14,   0xA0, 15, 0xB0, 16, 0xC0, 17, 0xD0, 18, 0xE0, 19, 0x30,
                                         20,   0x31, 21, 0xF0, 22, 0xF1, 23};
  EXPECT_EQ(LabelIlluminationPayload(levels), golden);
}

}  // namespace
}  // namespace lx::panel

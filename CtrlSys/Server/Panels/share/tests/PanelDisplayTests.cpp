// The 8x42 screen model on a route builder over the demo site (destination 33 is DST01 with
// VIDEO, AUD1, AUD2; sources SRC01.. from 1; system salvo 1 is DEMO): every page against its
// golden screen, the attribute bytes of the short errors, the screen message and the resend rule.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "ConfigAtom.h"
#include "FakeDistributor.h"
#include "LocalSalvoManager.h"
#include "PanelDisplay.h"
#include "PanelDisplay4707.h"
#include "PanelDisplay4742.h"
#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"
#include "RouteTestSite.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst = 33;
// The mark lies above 127, so it is cast to char once here and compares equal to the screen
// characters after their own conversion to char.
constexpr char kMark = static_cast<char>(0x86);

// Eight lines, each padded with blanks to 42 characters.
std::string Golden(std::initializer_list<std::string> lines) {
  // The golden screens name only the lines that matter; missing lines at the end become blanks.
  std::string screen;
  for (std::string line : lines) {
    // Resizing also cuts, so a golden line typed longer than 42 characters would silently lose its
    // end, label included.
    line.resize(CPanelDisplay::kColumns, ' ');
    screen += line;
  }
  screen.resize(CPanelDisplay::kScreenSize, ' ');
  return screen;
}

// Puts a label into the last column, 41, where the page has the mark or number of a selection
// button. The text is brought to 41 characters first, so the label lands there whatever the length
// of the text.
std::string Line(std::string text, char label) {
  text.resize(CPanelDisplay::kColumns - 1, ' ');
  return text + label;
}

// The fixture holds a display drawing from a real route builder, with a fake distributor behind
// it. Tests change the builder, draw a page and compare the whole screen, so text left over from
// an earlier page is found too.
class PanelDisplayTest : public testing::RouteTestSite {
 protected:
  // The order follows the dependencies: the builder needs the factory of the distributor, and the
  // display needs the builder.
  void SetUp() override {
    m_distributor = MakeComObject<testing::FakeDistributor>();
    m_builder = std::make_unique<CRouteBuilder>(Context(), 0, nullptr, m_distributor->Factory());
    ASSERT_EQ(m_builder->Initialize(), 0);
    m_display = std::make_unique<CPanelDisplay>(m_builder.get());
  }

  std::string Screen() const { return std::string(m_display->Screen().begin(), m_display->Screen().end()); }

  // Comparing line by line makes a failure name the screen line instead of printing 336
  // characters. Both strings must be full screens, since substr throws when a line starts beyond
  // the end.
  static void ExpectScreen(const std::string& actual, const std::string& expected) {
    for (int line = 0; line < CPanelDisplay::kLines; ++line) {
      EXPECT_EQ(actual.substr(line * 42, 42), expected.substr(line * 42, 42)) << "line " << line;
    }
  }

  // The reverse order of destruction takes down the display first, then the builder it points to,
  // and the distributor last.
  ComPtr<testing::FakeDistributor> m_distributor;
  std::unique_ptr<CRouteBuilder> m_builder;
  std::unique_ptr<CPanelDisplay> m_display;
};

TEST_F(PanelDisplayTest, AScreenIsDueWhenItChangesAndAgainAfterFiveSeconds) {
  // The start is 4096 ms before the wrap, so after 5000 ms the count reads 904. Only an unsigned
  // difference still gives 5000 there; comparing the two counts directly would not.
  lx::FrozenTickCountForTest clock(0xFFFFF000u);  // the wrap of the tick count falls inside the test
  // A display of its own is used because the one of the fixture was made in SetUp, before the
  // clock was frozen.
  CPanelDisplay display(m_builder.get());
  EXPECT_TRUE(display.ShowMenuPage());  // the first screen always goes
  EXPECT_FALSE(display.ShowMenuPage());
  EXPECT_TRUE(display.ShowPINPage(7));
  // The interval runs from the PIN page, the last screen reported as due. After exactly 5000 ms
  // the same screen is still held back, and one more millisecond releases it.
  clock.Advance(5000);
  EXPECT_FALSE(display.ShowPINPage(7));
  clock.Advance(1);
  EXPECT_TRUE(display.ShowPINPage(7));
  EXPECT_FALSE(display.ShowPINPage(7));
}

TEST_F(PanelDisplayTest, SetUpPagesMatchTheirGoldenScreens) {
  // One page with its expected screen. The name serves only to tell which case failed.
  struct Case {
    const char* name;
    std::function<void(CPanelDisplay&)> draw;
    std::string golden;
  };
  const std::string mark(1, kMark);
  // The rows cover the edges of the fields. A PIN shows as four stars or, for 0, as nothing. An
  // entered panel ID is filled to eight columns with underscores, a null text reads Unknown, the
  // file name is cut after 15 characters at the screen edge, and the user ID 123456789 keeps its
  // first eight digits. On the illumination page the mark takes the place of the label on the line
  // being set.
  const Case cases[] = {
      {"menu", [](CPanelDisplay& d) { d.ShowMenuPage(); },
       Golden({Line("Menu                       Software", '1'), Line("                           User", '2'),
               Line("                           Panel", '3'), Line("                           Illumination", '4'),
               Line("                           Salvo", '5'), Line("                           Force Release", '6'),
               "", Line("                                    Exit", '8')})},
      {"pin", [](CPanelDisplay& d) { d.ShowPINPage(1234); },
       Golden({"Menu", "PIN", "", "Use", "Keypad to enter PIN.", "****", Line("                                  Cancel", '7'),
               Line("                                    Done", '8')})},
      {"pin none", [](CPanelDisplay& d) { d.ShowPINPage(0); },
       Golden({"Menu", "PIN", "", "Use", "Keypad to enter PIN.", "", Line("                                  Cancel", '7'),
               Line("                                    Done", '8')})},
      {"panel id entry",
       [](CPanelDisplay& d) { d.ShowPanelIDPage(12, 123, false, false, "Studio A", "panel12.cfg", nullptr, "10.0.0.7"); },
       Golden({"Menu           Panel Name  Studio A", "Panel          Panel ID    12", "               Cfg File    panel12.cfg",
               "Use            Host Name   Unknown", "Keypad to      IP Address  10.0.0.7", "change ID",
               Line("                                  Cancel", '7'), Line("_____123                            Save", '8')})},
      {"panel id no entry yet",
       [](CPanelDisplay& d) { d.ShowPanelIDPage(12, 0, false, false, "P", "a-very-long-configuration-name", "h", "i"); },
       Golden({"Menu           Panel Name  P", "Panel          Panel ID    12", "               Cfg File    a-very-long-con",
               "Use            Host Name   h", "Keypad to      IP Address  i", "change ID",
               Line("                                  Cancel", '7'), Line("________                            Save", '8')})},
      {"panel id pin",
       [](CPanelDisplay& d) { d.ShowPanelIDPage(12, 0, true, true, "P", nullptr, nullptr, nullptr); },
       Golden({"Menu           Panel Name  P", "Panel          Panel ID    12", "               Cfg File    Unknown",
               "               Host Name   Unknown", "               IP Address  Unknown",
               Line("                               Enter PIN", '6'), Line(" Bad PIN                          Cancel", '7'),
               ""})},
      {"illumination", [](CPanelDisplay& d) { d.ShowIlluminationPage(100, 40, 1); },
       Golden({Line("Menu          Use            40%  Low", '1'),
               "Illumination  Arrows        100%  High" + std::string(3, ' ') + std::string(1, kMark), "", "", "", "",
               Line("                                  Cancel", '7'), Line("                                    Save", '8')})},
      {"force release", [](CPanelDisplay& d) { d.ShowForceReleasePage(true, true); },
       Golden({Line("Menu               Disable Force Release", '1'), "Force Release", "Enabled", "", "", "Bad PIN", "",
               Line("                                    Exit", '8')})},
      {"software", [](CPanelDisplay& d) { d.ShowSoftwarePage("LxCPServer", "SV4702-012345", "SV1234-020099"); },
       Golden({"Menu", "Software           Server   LxCPServer", "               Panel Boot   SV4702-012345",
               "        Panel Application   SV1234-020099", "", "", "", Line("                                    Exit", '8')})},
      {"user", [](CPanelDisplay& d) { d.ShowUserPage(123456789, "operator"); },
       Golden({"Menu                  User       operator", "User                  User ID    12345678", "", "", "", "",
               "", Line("                                    Exit", '8')})},
      {"salvo record", [](CPanelDisplay& d) { d.ShowSalvoRecordPage(false, true); },
       Golden({Line("Menu                 Stop Salvo Record", '1'), Line("Salvo                Pause Salvo Record", '2'),
               Line("                     Save Salvo", '3'), Line("                     Cancel Salvo Record", '4'),
               Line("                     Clear Local Salvo", '5'), "", "", Line("                                    Exit", '8')})},
  };
  // The cases share the display of the fixture, so each page has to overwrite what the previous
  // case left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(*m_display);
    ExpectScreen(Screen(), c.golden);
  }
  // The first number stands before the dash; the other three follow as two digits each, so 1, 23
  // and 45 become 012345.
  EXPECT_EQ(CPanelDisplay::FormatServerVersion({4702, 1, 23, 45}), "SV4702-012345");
}

TEST_F(PanelDisplayTest, TheScreenMessageCarriesDisplayAttributesAndCharacters) {
  m_builder->XYRoute().SetDestinationDevice(kDst);
  m_builder->XYRoute().SetPresetDevice(5, false);
  // The take mode decides which error comes of the answer: in semiautomatic mode a destination in
  // use leads to the override question, not to a plain refusal.
  m_builder->SetXYTakeMode(tmLxSemiautomatic);
  m_distributor->answer = [](const LxDevTakeData2&) { return sLxDestinationInUse; };
  m_builder->ExecuteXYTake({});
  // The texts and attribute bytes checked below belong to this error type, so the test stops here
  // if another one was set.
  ASSERT_EQ(m_builder->GetShortErrorType(), kInUseSemiautomatic);
  m_display->ShowXYPage(false, false, false);

  const std::string screen = Screen();
  EXPECT_EQ(screen.substr(3 * 42, 8), "Control ");
  EXPECT_EQ(screen.substr(4 * 42, 8), "In Use  ");
  EXPECT_EQ(screen.substr(5 * 42, 9), "Override?");
  EXPECT_EQ(screen.substr(6 * 42, 8), "Take=Yes");
  // One attribute byte covers four characters with two bits each, the first character in the
  // highest bits. "Control " starts at 3 * 42 = 126, the third character of byte 31, which gives
  // 0x05; byte 32 is full with 0x55, and byte 33 ends the eight characters with 0x50. "Override?"
  // has nine characters, 210 to 218, so its last byte, 54, holds three codes and reads 0x54.
  std::vector<std::uint8_t> attributes(CPanelDisplay::kAttributeSize, 0);
  for (const auto& [index, value] : std::initializer_list<std::pair<int, std::uint8_t>>{
           {31, 0x05}, {32, 0x55}, {33, 0x50}, {42, 0x55}, {43, 0x55},
           {52, 0x05}, {53, 0x55}, {54, 0x54}, {63, 0x55}, {64, 0x55}}) {
    attributes[static_cast<std::size_t>(index)] = value;
  }
  EXPECT_EQ(m_display->Attributes(), attributes);

  const std::vector<std::uint8_t> payload = m_display->ScreenPayload(1, true);
  // The size is 5 bytes in front, 84 attribute bytes and 336 characters. The attributes therefore
  // start at 5 and the characters at 89.
  ASSERT_EQ(payload.size(), 425u);
  // The third byte repeats the display number passed in, as the second payload with 2 shows. The
  // last two are the number of characters, high byte first: 0x0150 is 336.
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 5), (std::vector<std::uint8_t>{1, 1, 1, 0x01, 0x50}));
  EXPECT_EQ(payload[5 + 54], 0x54);
  EXPECT_EQ(std::string(payload.begin() + 89, payload.end()), screen);
  // With false the attribute bytes keep their place in the message but are zero, although the
  // display still holds the attributes of the error.
  const std::vector<std::uint8_t> plain = m_display->ScreenPayload(2, false);
  EXPECT_EQ(plain[2], 2);
  EXPECT_EQ(plain[5 + 54], 0);

  // A refused take: four pieces with attribute code 1, and no question mark.
  m_builder->SetXYTakeMode(tmLxAutomatic);
  m_distributor->answer = [](const LxDevTakeData2&) { return sLxFailedLxControl; };
  m_builder->ExecuteXYTake({});
  ASSERT_EQ(m_builder->GetShortErrorType(), kTakeRefused);
  m_display->ShowXYPage(false, false, false);
  EXPECT_EQ(Screen().substr(5 * 42, 9), "did not  ");
  // Without the question mark the piece is eight characters long, 210 to 217. Byte 54 then holds
  // two codes and reads 0x50 where the question gave 0x54.
  EXPECT_EQ(m_display->Attributes()[54], 0x50);
}

TEST_F(PanelDisplayTest, RoutePagesShowDestinationsPresetsAndMarks) {
  m_builder->AddSystemMDDestination(kDst, 0, true, true);
  m_builder->MDRoute().SetPresetDevice(5);
  CLxLocalSalvoMgr salvos;
  // The null pointer that follows must not detach this manager, otherwise the recording sign
  // expected on both pages would be missing.
  m_display->SetLocalSalvoManager(&salvos);
  m_display->SetLocalSalvoManager(nullptr);  // keeps the one attached
  salvos.StartRecording();
  m_display->ShowMDPage();
  std::string md = Golden({"MultiDest  SRC05      ********   DST01", "", "", "", "", "", "", "Page   1"});
  md[41] = kMark;  // the entry is selected
  // Index 48 is the second line, column 6, where the pages show the recording sign.
  md[48] = static_cast<char>(0xEC);  // recording
  ExpectScreen(Screen(), md);

  // The XY route has its own destination and preset; those set on the multi-destination route
  // above do not serve this page.
  m_builder->XYRoute().SetDestinationDevice(kDst);
  m_builder->XYRoute().SetPresetDevice(5, false);
  m_display->ShowXYPage(true, false, true);
  std::string xy = Golden({"X - Y      SRC05      ********   DST01", "Dest       SRC05      ********   DST01",
                           "DST01   *  SRC05      ********   DST01", "Select", "Source", "Level.", "", ""});
  // The three levels of DST01 fill the first three lines and are all selected, so each has its
  // mark in column 41.
  for (int line = 0; line < 3; ++line) xy[static_cast<std::size_t>(line * 42 + 41)] = kMark;
  xy[48] = static_cast<char>(0xEC);
  ExpectScreen(Screen(), xy);
}

TEST_F(PanelDisplayTest, WithoutAnXYDestinationTheMessageAndPromptReplaceTheHint) {
  m_display->ShowXYPage(false, false, false);
  // Without a destination there is no level to list, so all eight lines show dashes where a
  // destination name would stand.
  ExpectScreen(Screen(), Golden({"X - Y                            --------", "Dest                             --------",
                                 "NO DEST                          --------", "                                 --------",
                                 "Select a                         --------", "Device                           --------",
                                 "To Begin                         --------", "                                 --------"}));
  // The field is 16 characters wide. Shorter input moves to the right end behind underscores, and
  // longer input keeps its last 16 characters, so the first four letters of the 20 are lost.
  const std::pair<const char*, const char*> fields[] = {
      {"", "________________"}, {"123", "_____________123"}, {"abcdefghijklmnopqrst", "efghijklmnopqrst"}};
  for (const auto& [value, field] : fields) {
    m_display->MakeLabelField(value);
    EXPECT_EQ(m_display->PromptText(), field);
  }
  m_display->SetMessageText("Enter ID");
  // On the page the 16 characters spread over two lines: the second half, "_____123", has a line
  // of its own, and the word Level. covers six of the eight underscores on the line above.
  m_display->MakeLabelField("123");
  m_display->ShowXYPage(false, true, false);
  ExpectScreen(Screen(), Golden({"X - Y                            --------", "Dest                             --------",
                                 "NO DEST                          --------", "Select                           --------",
                                 "Dest                             --------", "Level.__                         --------",
                                 "_____123                         --------", "                                 --------"}));
}

TEST_F(PanelDisplayTest, SalvoPagesListTheRowsTheirPurposeAllows) {
  // The two salvos get the indexes 1 and 2, and the pages list them on the screen lines with these
  // numbers.
  m_builder->AddLocalSalvo({1, 0, "LOCAL1", false, {}});
  m_builder->AddSystemSalvo(1, 2);
  m_builder->SelectSalvoByIndex(2);
  // Only the local salvo can be saved to, so DEMO is not listed although it is the selected one.
  m_display->ShowSaveSalvoPage(0);
  ExpectScreen(Screen(), Golden({"Menu", Line("Salvo                            LOCAL1", '2'), "Save",
                                 " Selection button to save salvo,", " Clear to cancel,", " Or Menu to exit.", "", ""}));
  m_display->ShowEraseSalvoPage(0);
  EXPECT_EQ(Screen().substr(3 * 42, 33), " Selection button to erase salvo,");
  // The execute page lists both kinds, and the name of the selected salvo appears at the left as
  // well.
  m_display->ShowSalvoPage(0);
  std::string salvo = Golden({"Salvo", Line("Execute                         LOCAL1", '2'),
                              "DEMO                            DEMO", "", "Press", "Take", "", ""});
  salvo[2 * 42 + 41] = kMark;  // the selected row's mark replaces its label
  ExpectScreen(Screen(), salvo);
}

TEST_F(PanelDisplayTest, InformationPagesWrapTextsIntoWholeLines) {
  // This text fills a line to the last column and must not push an empty line out after it.
  const std::string exact(42, 'x');
  // The first 42 characters end exactly after the word user. The break falls on the blank that
  // follows, which is dropped and does not start the next line.
  const std::string longText = "The VIDEO level on DST01 is locked by user operator at the desk";
  m_builder->XYRoute().SetDestinationDevice(kDst);
  m_builder->PostUserMessage(exact);
  m_builder->PostUserMessage("");
  m_builder->PostUserMessage(longText);
  m_display->ShowXYMessagesPage(0);
  // One line for the full text, one for the empty message and two for the long one make four.
  EXPECT_EQ(m_display->LineCount(), 4);
  ExpectScreen(Screen(), Golden({exact, "", "The VIDEO level on DST01 is locked by user", "operator at the desk", "", "",
                                 "", ""}));
  // Starting at entry 2 skips the full line and the empty one, and the screen begins with the long
  // text.
  m_display->SetFirstEntry(2);
  m_display->ShowXYMessagesPage(0);
  ExpectScreen(Screen(), Golden({"The VIDEO level on DST01 is locked by user", "operator at the desk", "", "", "", "",
                                 "", ""}));

  m_builder->ClearUserMessages();
  // One character less than a full line: the next message still starts on a line of its own and is
  // not drawn into the free column.
  m_builder->PostUserMessage(std::string(41, 'y'));
  m_builder->PostUserMessage(longText);
  // The first entry stays on the display from page to page, so the 2 set above would otherwise
  // hide the first two of these three lines.
  m_display->SetFirstEntry(0);
  m_display->ShowUserMessagesPage();
  EXPECT_EQ(m_display->LineCount(), 3);
  ExpectScreen(Screen(), Golden({std::string(41, 'y'), "The VIDEO level on DST01 is locked by user",
                                 "operator at the desk", "", "", "", "", ""}));

  // The multi-destination page gathers nothing without slots.
  m_builder->SetMultiDestLimit(0);
  m_display->ShowMDMessagesPage(0);
  // The messages posted above still exist; the count is 0 because this page collects by slot and
  // the limit leaves none.
  EXPECT_EQ(m_display->LineCount(), 0);
}

TEST_F(PanelDisplayTest, The4707PagesFollowItsPageLengthAndPanelMode) {
  CPanelDisplay4707 display(m_builder.get());
  // The limit has to reach beyond slot 8 before a destination can be put there.
  m_builder->SetMultiDestLimit(12);
  m_builder->AddSystemMDDestination(kDst, 8, true, true);
  m_builder->MDRoute().SetPresetDevice(5);
  display.SetFirstEntry(8);
  // The page number follows from the first entry and the page length: 8 / 4 + 1 = 3. The label
  // stands on the last line of the page, here the fourth.
  display.ShowMDPage(4);
  std::string md = Golden({"MultiDest             ********   DST01", "", "", "Page   3", "", "", "", ""});
  md[41] = kMark;
  ExpectScreen(std::string(display.Screen().begin(), display.Screen().end()), md);
  // With eight lines to a page the same first entry gives 8 / 8 + 1 = 2, and the label moves down
  // to the eighth line.
  display.ShowMDPage2(8);  // the preview form carries the preset column
  md = Golden({"MultiDest  SRC05      ********   DST01", "", "", "", "", "", "", "Page   2"});
  md[41] = kMark;
  ExpectScreen(std::string(display.Screen().begin(), display.Screen().end()), md);
  // Seven slots fit on one page of eight lines, so no page label is drawn.
  m_builder->SetMultiDestLimit(7);
  display.SetFirstEntry(0);
  display.ShowMDPage(8);
  EXPECT_EQ(std::string(display.Screen().begin(), display.Screen().end()).substr(7 * 42, 8), "        ");

  m_builder->XYRoute().SetDestinationDevice(kDst);
  m_builder->XYRoute().SetPresetDevice(5, false);
  const CPanelDisplay4707::LevelMap levels{3, 0, 99, 1, 0, 0, 0, 0};
  const std::pair<const char*, const char*> titles[] = {{"BKWY", "1Dst/wBrk"}, {"SDST", "SINGLE   "}, {"MDST", "         "}};
  for (const auto& [mode, title] : titles) {
    // The copy has the size and closing zero of a four-letter literal, the form in which ConfigTag
    // is given its argument elsewhere in these tests.
    const char tag[5] = {mode[0], mode[1], mode[2], mode[3], 0};
    display.ShowXYPage(false, false, ConfigTag(tag), 8, levels, true);
    EXPECT_EQ(std::string(display.Screen().begin(), display.Screen().end()).substr(0, 9), title) << mode;
  }
  display.ShowXYPage(false, false, ConfigTag("SDST"), 8, levels, false);
  std::string user = Golden({"SINGLE                ********   DST01", "Dest", "DST01", "                      ********   DST01",
                             "", "", "", "USER"});
  // Only the two lines with a valid level carry the mark.
  user[41] = user[3 * 42 + 41] = kMark;
  ExpectScreen(std::string(display.Screen().begin(), display.Screen().end()), user);
  // The second form of the page adds the preset column, which the first leaves blank although the
  // same preset is set.
  display.ShowXYPage2(false, false, ConfigTag("SDST"), 8, levels, false);
  EXPECT_EQ(std::string(display.Screen().begin(), display.Screen().end()).substr(11, 8), "SRC05   ");

  // This menu is shorter than the one of the base display, and its Exit label has two digits. They
  // fill columns 40 and 41, so that golden line is written out in full instead of using Line.
  display.ShowMainMenuPage();
  ExpectScreen(std::string(display.Screen().begin(), display.Screen().end()),
               Golden({Line("Main Menu                  Software", '1'), Line("                           User", '2'),
                       Line("                           Panel", '3'), "                           Exit         24", "", "",
                       "", ""}));
}

TEST_F(PanelDisplayTest, TheFourLineScreenShowsEntriesLevelsAndMessagesAt21Characters) {
  auto screen = [](const CScreenModel& display) { return display.Screen(); };
  // The counterpart of Golden for this screen: lines of 21 characters, filled with blanks to four
  // lines or 84 characters.
  auto lines = [](std::initializer_list<std::string> texts) {
    std::string all;
    for (std::string text : texts) {
      text.resize(21, ' ');
      all += text;
    }
    all.resize(84, ' ');
    return all;
  };
  CPanelDisplay4747 display(m_builder.get());
  EXPECT_TRUE(display.ShowXYPage(false, false, 0, 0, {1, 2, 3}, true, 0));  // the first screen always goes
  EXPECT_EQ(screen(display), std::string(84, ' '));
  // The page is blank as before, so nothing is due. The call above was due only because no screen
  // had gone out yet.
  EXPECT_FALSE(display.ShowXYPage(false, false, 0, 0, {1, 2, 3}, true, 0));
  m_builder->SetMultiDestLimit(0);
  display.ShowMDStatus(4);
  EXPECT_EQ(screen(display), std::string(84, ' '));

  m_builder->SetMultiDestLimit(8);
  m_builder->AddSystemMDDestination(kDst, 1, true, true);
  // The destination sits in slot 1; starting there brings it to the top line.
  display.SetFirstEntry(1);
  display.ShowMDStatus(4);
  std::string md = lines({"********   DST01"});
  // The last column of a 21-character line is 20.
  md[20] = kMark;
  EXPECT_EQ(screen(display), md);

  m_builder->XYRoute().SetDestinationDevice(kDst);
  // All levels start selected, and then each line would carry a mark. With level 1 as the only one
  // left, the mark shows where that level was drawn.
  m_builder->XYRoute().DeselectAllLevels();
  m_builder->XYRoute().SelectLevel(1);  // VIDEO: the marked line tells which level a line shows
  display.SetFirstEntry(0);
  // Level 1 is in slot 1 of the map {3, 1, 2}. The first line does not belong to a slot here, so
  // slot 0 is drawn on the second line and the mark appears on the third.
  display.ShowXYPage(false, true, 0, 0, {3, 1, 2}, false, 1);
  std::string xy = lines({"Select     DST01", "Dest       DST01", "Level.**   DST01", "********   DST01"});
  xy[20] = '*';
  xy[2 * 21 + 20] = kMark;
  EXPECT_EQ(screen(display), xy);
  // Now the slots begin on the first line, which moves the mark of slot 1 up to the second.
  display.ShowXYPage(false, false, 0, 0, {3, 1, 2}, true, 0);
  EXPECT_EQ(screen(display)[21 + 20], kMark);  // slot 0 from the first entry on

  m_builder->PostUserMessage(std::string(20, 'a'));
  // The text is 21 characters long and still breaks at its blank, while the 20 letters before it
  // stay on one line. A message line here holds 20 characters, one less than the screen is wide,
  // unlike the 42-column display, which fills its last column.
  m_builder->PostUserMessage("bbbbbbbbbb cccccccccc");
  display.ShowUserMessagesPage();
  EXPECT_EQ(display.LineCount(), 3);
  EXPECT_EQ(screen(display), lines({std::string(20, 'a'), "bbbbbbbbbb", "cccccccccc"}));

  const std::vector<std::uint8_t> payload = display.ScreenPayload();
  // The 112 bytes are 5 in front, 21 for attributes, which is a quarter of the 84 characters, then
  // the characters from byte 26 to 109, and two bytes at the end.
  ASSERT_EQ(payload.size(), 112u);
  // As in the larger message, the last two of these bytes are the number of characters, high byte
  // first: 0x0054 is 84.
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 5), (std::vector<std::uint8_t>{1, 1, 4, 0, 0x54}));
  EXPECT_EQ(std::string(payload.begin() + 26, payload.begin() + 110), screen(display));
  EXPECT_EQ(payload[111], 0);
}

}  // namespace
}  // namespace lx::panel

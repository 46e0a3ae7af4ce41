// The 4708's cells, set-up menu, text entry and salvo list against a recording panel view: the
// datagrams each screen sends (decoded cell by cell, and byte for byte for the message forms),
// the keypad, the brightness steps with SAVE and CANCEL, the panel-ID change behind the system
// PIN, and local salvos saved and erased in the panel's own salvo folder only.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "LocalSalvoManager.h"
#include "Lx4708Cells.h"
#include "Lx4708SalvoList.h"
#include "Lx4708Screens.h"
#include "Lx4708SetupMenu.h"
#include "Lx4708TextEntry.h"
#include "PanelModelFrame.h"
#include "RouteBuilder.h"
#include "RouteTestSite.h"

namespace lx::panel {
namespace {

using Payload = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// APanelIdChangeNeedsTheSystemPin keys 1, 2, 3, 4 as the wrong PIN and then these digits in order.
constexpr std::int32_t kSystemPin = 4321;
// The function buttons lie outside the cells (0 to 15) and the keys of kKeypad. The view's
// constructor gives each its function, so a number changed here moves the button for every test.
constexpr std::int32_t kMenuButton = 33;
constexpr std::int32_t kClearButton = 32;
constexpr std::int32_t kPageUpButton = 30;
constexpr std::int32_t kPageDownButton = 31;
constexpr std::int32_t kSalvoButton = 29;
constexpr std::int32_t kTakeButton = 27;
// Keypad keys and the digit each keys (parameter 4, 10 for 0).
const std::map<std::int32_t, std::int32_t> kKeypad{{35, 1}, {36, 2}, {37, 3}, {41, 4}, {42, 5},
                                                   {43, 6}, {47, 7}, {48, 8}, {49, 9}, {54, 10}};

// Lamps and cells both go out under code 289 and are told apart by payload size, 61 or 421 bytes;
// brightness goes under 290 with 21 bytes.
struct Sent {
  std::uint16_t code;
  Payload payload;
};

// The panel as the screens see it: a real button array and route builder, the rest recorded.
class RecordingView final : public ILx4708PanelView {
 public:
  // The button array has 58 places, but several get no button, so GetButton can give null for an
  // index in range. The builder's callback fails, which leaves these tests without device control.
  RecordingView(const LevelRouteContext& context, const std::string& folder)
      : buttons(58, &devices, &categories), builder(context, 0, nullptr, [](ComPtr<ILxDevControl2Itf>*) { return E_FAIL; }) {
    for (std::int32_t cell = 0; cell < 16; ++cell) Add(cell, "BSEL", cell);
    for (const auto& [index, digit] : kKeypad) Add(index, "BCTG", 1, digit);
    Add(kMenuButton, "BMNU");
    Add(kClearButton, "BCLR");
    Add(kPageUpButton, "BPUP");
    Add(kPageDownButton, "BPDN");
    Add(kSalvoButton, "BSVO");
    Add(kTakeButton, "BTKE");
    Add(28, "BCPS");
    salvos.SetLocalSalvoPath(folder);
    // Gives LoadIllumination the starting levels to put back when nothing has been saved yet.
    stored = brightness;
  }

  // param1 lands in params[0], where a selection button keeps its cell, and param4 in params[3],
  // where a keypad key keeps its digit. The remaining parameters keep their defaults.
  void Add(std::int32_t index, const char* tag, std::int32_t param1 = -1, std::int32_t param4 = -1) {
    LxPanelButton button;
    button.index = index;
    // The function is looked up by its configuration keyword, so "BSEL" goes through
    // "PANEL_BUTTON_SELECTION" and the test holds no function numbers of its own.
    button.function = CConfigAtom::GetButtonFunction(std::string("PANEL_BUTTON_") + TagWord(tag));
    button.params[0] = param1;
    button.params[3] = param4;
    buttons.AddButton(button);
  }
  static const char* TagWord(const std::string& tag) {
    static const std::map<std::string, const char*> words{
        {"BSEL", "SELECTION"}, {"BCTG", "CATEGORY"}, {"BMNU", "MENU"},   {"BCLR", "CLEAR"},       {"BPUP", "PAGE_UP"},
        {"BPDN", "PAGE_DOWN"}, {"BSVO", "SALVO"},    {"BTKE", "TAKE"}, {"BCPS", "CLEAR_PRESET"}};
    // at() throws for a tag missing from the map, so a new kind of button needs its word added
    // here first.
    return words.at(tag);
  }

  bool HasSession() const override { return session; }
  // Recording a message always succeeds. The tests judge a screen by this list, in the order of
  // sending.
  HRESULT SendToPanel(std::uint16_t code, Payload payload) override {
    sent.push_back({code, std::move(payload)});
    return S_OK;
  }
  // Time moves when a test changes `now`, so the repeat interval can be checked to the millisecond
  // without waiting.
  std::uint32_t TickCount() const override { return now; }
  void Log(LxLocalLogMode, const std::string& text) const override { logs.push_back(text); }
  CButtonArray& Buttons() override { return buttons; }
  CRouteBuilder& RouteBuilder() override { return builder; }
  CLxLocalSalvoMgr& LocalSalvos() override { return salvos; }
  Lx4708Brightness& Brightness() override { return brightness; }
  Lx4708PanelIdentity Identity() const override { return identity; }
  Lx4708NameEntry NameEntry() const override { return names; }
  std::string UserName(std::int32_t) const override { return "ADMINISTRATOR"; }
  Lx4708PanelState InputState() const override { return state; }
  std::int32_t CellCount() const override { return cellCount; }
  std::int32_t MDPageOffset() const override { return mdOffset; }
  std::int32_t XYLevelPageOffset() const override { return xyOffset; }
  std::int32_t TypedPageNumber() const override { return typedPage; }
  std::int32_t RememberedXYDestination() const override { return rememberedXY; }
  bool PageLockExpired() const override { return false; }
  bool HasMappedSourceLevels(const CMultiDstRouteEntry&) const override { return false; }
  bool HasSplitSources(const CMultiDstRouteEntry&) const override { return true; }
  void UpdateLamps() override { ++lampPasses; }
  // One return state is kept, not a stack: entering a second state before leaving the first
  // overwrites the way back.
  void EnterState(Lx4708PanelState next) override {
    returnState = state;
    state = next;
  }
  // The state being left becomes the new return state, so the two values swap places.
  void ReturnFromState(Lx4708PanelState leaving) override {
    state = returnState;
    returnState = leaving;
  }
  // The salvo list has a return state of its own, so opening it leaves the one used by the menu
  // and the text entry untouched.
  void EnterSalvoList() override {
    salvoReturnState = state;
    state = kSalvoList;
  }
  void ReturnFromSalvoList() override { state = salvoReturnState; }
  // Copies the edited levels to `stored`. Comparing the two lets a test tell a level that was
  // merely tried from one that was kept.
  bool SaveLocalConfig() override {
    ++saves;
    stored = brightness;
    return true;
  }
  // Undoes unsaved steps by copying `stored` back, which is what the CANCEL tests rely on.
  void LoadIllumination() override {
    ++reloads;
    brightness = stored;
  }
  void LoadLocalConfig() override { ++reloads; }
  // The slot is not checked; it must be 0 to 7, the size of the array.
  std::string PresetName(int slot) const override { return presets[static_cast<std::size_t>(slot)]; }
  void SavePreset(int slot, const std::string& description) override {
    presets[static_cast<std::size_t>(slot)] = description;
  }
  void LoadPreset(int slot) override { loadedPreset = slot; }
  bool PanelIdChangeOption() const override { return idChangeOption; }
  std::int32_t SystemPin() const override { return kSystemPin; }
  // Records the request and leaves `identity` as it is, so a test sees what was asked for and not
  // a changed panel.
  HRESULT RequestPanelIdChange(std::int32_t newId) override {
    idChanges.push_back(newId);
    return S_OK;
  }
  HRESULT SendVersionRequest() override {
    ++versionRequests;
    return S_OK;
  }

  // These two sets must stay above `buttons`: its constructor is handed their addresses, and
  // members are built in the order they are declared.
  std::set<std::int32_t> devices;
  std::set<std::int32_t> categories;
  CButtonArray buttons;
  CRouteBuilder builder;
  CLxLocalSalvoMgr salvos;
  Lx4708Brightness brightness;
  Lx4708Brightness stored;
  Lx4708PanelIdentity identity;
  Lx4708NameEntry names;
  Lx4708PanelState state = kMDIdle;
  Lx4708PanelState returnState = kMDIdle;
  Lx4708PanelState salvoReturnState = kMDIdle;
  std::int32_t cellCount = 16;
  std::int32_t mdOffset = 0;
  std::int32_t xyOffset = 0;
  int lampPasses = 0;
  std::int32_t typedPage = 0;
  std::int32_t rememberedXY = 0;
  bool session = true;
  bool idChangeOption = true;
  std::uint32_t now = 1000;
  std::vector<Sent> sent;
  // Mutable because Log is a const method of the interface.
  mutable std::vector<std::string> logs;
  std::array<std::string, 8> presets;
  int loadedPreset = -1;
  int saves = 0;
  int reloads = 0;
  int versionRequests = 0;
  std::vector<std::int32_t> idChanges;
};

class Lx4708ScreensTest : public testing::RouteTestSite {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's
    // folder. The closing slash matters, since file names are appended to m_folder directly.
    m_folder = (fs::temp_directory_path() / ("lx4708-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string() + "/";
    // Removes what an interrupted run with the same process id may have left, so no old salvo file
    // can satisfy a check.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The view comes first because everything after it holds a reference to it. The menu, the text
    // entry and the salvo list share one set of cells, so each draws over what another left.
    m_view = std::make_unique<RecordingView>(Context(), m_folder);
    m_cells = std::make_unique<CLx4708Cells>(*m_view);
    m_menu = std::make_unique<CLx4708SetupMenu>(*m_view, *m_cells);
    m_text = std::make_unique<CLx4708TextEntry>(*m_view, *m_cells);
    m_salvos = std::make_unique<CLx4708SalvoList>(*m_view, *m_cells);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  const LxPanelButton* Button(std::int32_t index) { return m_view->buttons.GetButton(index); }
  // Presses go to the set-up menu whatever state the view is in; tests of the text entry and the
  // salvo list call their own handlers.
  void Cell(int cell) { m_menu->OnSelect(Button(cell)); }

  // The last cells message, cell by cell as "line0|line1|line2".
  std::vector<std::string> Screen() const {
    for (auto sent = m_view->sent.rbegin(); sent != m_view->sent.rend(); ++sent) {
      // The search runs from the newest message back, and this passes over brightness messages and
      // the lamp messages that share code 289.
      if (sent->code != 289 || sent->payload.size() != 421) continue;
      std::vector<std::string> cells;
      for (int cell = 0; cell < 16; ++cell) {
        // Five leading bytes, then 26 for each cell: two attributes and three lines of eight
        // characters. Cell 15 starts at 5 + 15 * 26 = 395 and ends at 421, the full size.
        const auto at = sent->payload.begin() + 5 + cell * 26 + 2;
        cells.push_back(std::string(at, at + 8) + "|" + std::string(at + 8, at + 16) + "|" + std::string(at + 16, at + 24));
      }
      return cells;
    }
    // Empty when no cells have been sent, so a test that needs a clear failure checks for 16
    // entries before it indexes.
    return {};
  }
  // `which` is 0 for the attribute set by SetAttributeA and 1 for the one set by SetAttributeB.
  // 0xFF means that no cells message was found.
  std::uint8_t Attribute(int cell, int which) const {
    for (auto sent = m_view->sent.rbegin(); sent != m_view->sent.rend(); ++sent) {
      if (sent->code == 289 && sent->payload.size() == 421) return sent->payload[5 + cell * 26 + which];
    }
    return 0xFF;
  }
  // The lamp of a button as the last lamps message carried it.
  int Lamp(int index) const {
    for (auto sent = m_view->sent.rbegin(); sent != m_view->sent.rend(); ++sent) {
      // Lamps follow three leading bytes, so button 57, the last one, is byte 60 of 61.
      if (sent->code == 289 && sent->payload.size() == 61) return sent->payload[3 + index];
    }
    // Differs from 0, which is the lamp code of a dark button.
    return -1;
  }

  std::string m_folder;
  std::unique_ptr<RecordingView> m_view;
  std::unique_ptr<CLx4708Cells> m_cells;
  std::unique_ptr<CLx4708SetupMenu> m_menu;
  std::unique_ptr<CLx4708TextEntry> m_text;
  std::unique_ptr<CLx4708SalvoList> m_salvos;
};

TEST_F(Lx4708ScreensTest, MessagesCarryCellsLampsAndBrightnessInThePanelsForm) {
  m_cells->SetCellText(0, 0, "X - Y");
  m_cells->SetCellText(0, 1, "PROTECT");
  m_cells->SetCellText(15, 2, "12345678");
  m_cells->SetAttributeA(15, true);
  m_cells->SetAttributeB(1, true);
  m_view->buttons.SetLampRange(57, 57, 0x25);
  m_cells->SendLampsAndDisplays();
  m_cells->SendIlluminationLevels();
  // SendLampsAndDisplays makes two messages, lamps before cells, and the illumination levels are
  // the third.
  ASSERT_EQ(m_view->sent.size(), 3u);

  Payload lamps(61, 0);
  lamps[0] = 0x01;
  lamps[2] = 0x3A;
  lamps[60] = 0x25;
  EXPECT_EQ(m_view->sent[0].code, 289);
  EXPECT_EQ(m_view->sent[0].payload, lamps);

  Payload cells{0x01, 0x01, 0x01, 0x01, 0xA0};
  for (int cell = 0; cell < 16; ++cell) {
    // Lines are centred, with an odd space going to the right: "X - Y" gets one space before it
    // and two after, and "PROTECT" gets its single space at the end.
    const std::string text = cell == 0    ? " X - Y  PROTECT         "
                             : cell == 15 ? "                12345678"
                                          : std::string(24, ' ');
    // Attribute A is written before attribute B, and both come ahead of the cell's text.
    cells.push_back(cell == 15 ? 1 : 0);
    cells.push_back(cell == 1 ? 1 : 0);
    cells.insert(cells.end(), text.begin(), text.end());
  }
  EXPECT_EQ(m_view->sent[1].payload, cells);

  // One leading byte and ten pairs of item and level make the 21 bytes. The 100 and the 40 are the
  // starting HIGH and LOW of the LEDs.
  const Payload brightness{10, 0x20, 100, 0x10, 40, 0x50, 1, 0x60, 3, 0x70, 1,
                           0x80, 3, 0x90, 1, 0xA0, 3, 0xB0, 1, 0xC0, 3};
  EXPECT_EQ(m_view->sent[2].code, 290);
  EXPECT_EQ(m_view->sent[2].payload, brightness);
}

TEST_F(Lx4708ScreensTest, UnchangedCellsAreRepeatedOnlyAfterFiveSecondsAndNothingGoesWithoutASession) {
  m_cells->SendCellDisplays();
  // The first message went at 1000. At 6000 exactly five seconds have passed and nothing is
  // repeated; one millisecond later the same cells go again.
  m_view->now += 5000;
  m_cells->SendCellDisplays();
  EXPECT_EQ(m_view->sent.size(), 1u);
  m_view->now += 1;
  m_cells->SendCellDisplays();
  EXPECT_EQ(m_view->sent.size(), 2u);
  m_cells->SetAttributeB(3, true);  // an attribute alone is a change
  m_cells->SendCellDisplays();
  EXPECT_EQ(m_view->sent.size(), 3u);

  // The cells have changed and the lamps and levels are asked for too, yet the count stays at 3:
  // no session stops all three kinds.
  m_view->session = false;
  m_cells->SetCellText(2, 2, "CHANGED");
  m_cells->SendLampsAndDisplays();
  m_cells->SendIlluminationLevels();
  EXPECT_EQ(m_view->sent.size(), 3u);
}

TEST(Lx4708TextTest, CellTextAndFieldFormats) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Covers the edges of each format. A nine-digit ID does not fit eight places and becomes an
  // error text. "CAM" leaves five places, so the typed part keeps its last five digits, and
  // "CAMERAS1" leaves none. Ordinary names break after eight characters, the version text after
  // seven.
  const Case cases[] = {
      {FormatPanelIdEntry(0), "________"},
      {FormatPanelIdEntry(42), "______42"},
      {FormatPanelIdEntry(12345678), "12345678"},
      {FormatPanelIdEntry(123456789), "ID ERROR"},
      {ComposeNameField("CAM", "12"), "CAM12___"},
      {ComposeNameField("CAM", "1234567"), "CAM34567"},
      {ComposeNameField("CAMERAS1", "9"), "CAMERAS1"},
      {ComposeNameField("", ""), "________"},
      {SplitIntoTwoLines("SERVERNAME12")[0] + "/" + SplitIntoTwoLines("SERVERNAME12")[1], "SERVERNA/ME12"},
      {SplitVersionText("LxPnlSrvr")[0] + "/" + SplitVersionText("LxPnlSrvr")[1], "LxPnlSr/vr"},
      {BrightnessName(2) + BrightnessName(4), "MEDIUM"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Each page walked from the main page: the cells it shows and the lamps it lights.
TEST_F(Lx4708ScreensTest, SetupPagesShowTheirCellsAndLamps) {
  m_view->identity.panelName = "STUDIO 4 DESK";
  m_view->identity.panelId = 7;
  // The address is held in network byte order, hence htonl; the page splits it over two lines.
  m_view->identity.ipAddress = htonl(0xC0A8010A);
  m_view->identity.userId = 3;
  // Ten characters, so that the name has to continue on the cell's third line as "22".
  m_view->identity.userName = "OPERATOR22";
  m_view->identity.computerName = "CONTROL";
  m_view->identity.configFileBaseName = "panel07.cfg";
  m_view->identity.serverInternalName = "LxPnlSrvr";
  m_view->identity.versionsKnown = true;
  // The first number follows "SV" and the other three are shown with two digits each, so 1, 2, 3
  // reads "010203".
  m_view->identity.bootVersion = {1234, 1, 2, 3};
  m_view->identity.appVersion = {5678, 10, 11, 12};
  // Cells and lamps that a page does not list are not checked.
  struct Page {
    std::vector<int> path;  // cells pressed from the main page
    std::map<int, std::string> cells;
    std::map<int, int> lamps;
  };
  // A lamp of 0x12 marks a button that can be pressed, 0x22 the chosen one, and 0 a dark one.
  // Paths start at the main page, so {4, 5, 1} opens the LCD page, switches to the other pair of
  // colours and picks that pair's first low level. That level is at LOW, which leaves page-down
  // dark and page-up lit.
  const Page pages[] = {
      {{},
       {{0, "SOFTWARE|VERSIONS|        "}, {1, "        |  USER  |        "}, {5, " LOCAL  | SALVOS |        "},
        {6, "        |        |        "}, {7, "        |  EXIT  |        "}},
       {{0, 0x12}, {5, 0x12}, {6, 0}, {7, 0x12}, {kMenuButton, 0x22}}},
      {{0},
       {{0, "  BOOT  |SV1234- |010203  "}, {1, "  APP   |SV5678- |101112  "}, {2, " SERVER |LxPnlSr |   vr   "}},
       {{2, 0x12}, {3, 0}}},
      {{1}, {{0, "  USER  |OPERATOR|   22   "}, {1, "USER ID |   03   |        "}}, {{1, 0x12}, {2, 0}}},
      {{2},
       {{0, " PANEL  |  NAME  |STUDIO 4"}, {1, "Panel ID|   07   |        "}, {2, "IP ADDR |192.168.|  1.10  "},
        {3, "SVR_NAME|CONTROL |        "}, {4, "CFG FILE|panel07.|  cfg   "}},
       {{4, 0x12}, {6, 0}}},
      {{2, 1},
       {{1, "Panel ID|        |________"}, {6, "        | CANCEL |        "}, {7, "        |  SAVE  |        "}},
       {{1, 0x22}, {6, 0x12}, {36, 0x12}, {54, 0x12}}},
      {{3}, {{0, "  LED   |  HIGH  |  100%  "}, {1, "  LED   |  LOW   |  40%   "}}, {{0, 0x12}, {34, 0}}},
      {{3, 0},
       {{6, "        |  SAVE  |        "}, {7, "        | CANCEL |        "}},
       {{0, 0x22}, {6, 0x12}, {34, 0x22}, {45, 0x22}, {46, 0x21}, {57, 0x21}, {kPageUpButton, 0}, {kPageDownButton, 0x12}}},
      {{4},
       {{0, " LCD HI | GREEN  |  HIGH  "}, {1, " LCD LO | GREEN  |  LOW   "}, {3, " LCD LO | AMBER  |  LOW   "},
        {5, " CHANGE | YELLOW |  RED   "}},
       {{0, 0x22}, {1, 0x12}, {2, 0x21}, {3, 0x11}, {5, 0x12}, {6, 0}}},
      {{4, 5, 1},
       {{0, " LCD HI | YELLOW |  HIGH  "}, {5, " CHANGE | GREEN  | AMBER  "}, {6, "        |  SAVE  |        "}},
       {{0, 0x26}, {1, 0x16}, {2, 0x25}, {3, 0x15}, {6, 0x12}, {kPageUpButton, 0x12}, {kPageDownButton, 0}}},
      {{5}, {{0, " START  | RECORD |        "}, {4, " ERASE  | LOCAL  | SALVO  "}}, {{0, 0x12}, {4, 0x12}, {1, 0}}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(::testing::Message() << "path of " << page.path.size() << " presses, first "
                                      << (page.path.empty() ? -1 : page.path[0]));
    // Each walk starts from the idle state, which Open records as the one to return to.
    m_view->state = kMDIdle;
    m_menu->Open();
    for (int cell : page.path) Cell(cell);
    const std::vector<std::string> screen = Screen();
    // An assertion, because the loop below indexes the vector by cell number.
    ASSERT_EQ(screen.size(), 16u);
    for (const auto& [cell, text] : page.cells) EXPECT_EQ(screen[static_cast<std::size_t>(cell)], text) << "cell " << cell;
    for (const auto& [index, lamp] : page.lamps) EXPECT_EQ(Lamp(index), lamp) << "button " << index;
    // Leaving the menu drops the item chosen on this page, so the next path begins on an unmarked
    // main page.
    m_menu->OnMenuButton(Button(kMenuButton));
  }
  EXPECT_EQ(m_view->state, kMDIdle);
}

TEST_F(Lx4708ScreensTest, LedStepsStayInTheirBoundsAndSaveWritesWhileCancelReadsBack) {
  m_menu->Open();
  Cell(3);
  Cell(0);  // HIGH at 100: page-up is dark and does nothing
  EXPECT_EQ(m_menu->OnPageUp(Button(kPageUpButton)), kDarkButton);
  m_menu->OnPageDown(Button(kPageDownButton));
  EXPECT_EQ(m_view->brightness.brightLamps, 90);
  // A step sends the new levels, then the lamps and the cells of the redrawn page, so the levels
  // are third from the end.
  EXPECT_EQ(m_view->sent[m_view->sent.size() - 3].code, 290);  // sent before the page is redrawn
  Cell(1);  // LOW at 40 below 90: it stays at least 10 below HIGH
  // Four presses go 50, 60, 70, 80. The fifth finds the limit, 90 less 10, and changes nothing.
  for (int i = 0; i < 5; ++i) m_menu->OnPageUp(Button(kPageUpButton));
  EXPECT_EQ(m_view->brightness.dimLamps, 80);
  EXPECT_EQ(Lamp(kPageUpButton), 0);
  const int savesBefore = m_view->saves;
  // On this page cell 6 saves and cell 7 cancels; on the panel-ID page the two are the other way
  // round.
  Cell(6);  // SAVE
  EXPECT_EQ(m_view->saves, savesBefore + 1);
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kMainPage);
  EXPECT_EQ(m_view->stored.dimLamps, 80);

  Cell(3);
  Cell(1);
  m_menu->OnPageDown(Button(kPageDownButton));
  EXPECT_EQ(m_view->brightness.dimLamps, 70);
  Cell(7);  // CANCEL
  // 80 is the level saved above and not the starting 40, which shows that CANCEL reads back the
  // last save.
  EXPECT_EQ(m_view->brightness.dimLamps, 80);
  EXPECT_EQ(m_menu->LedItem(), CLx4708SetupMenu::kNoLedItem);

  Cell(3);
  Cell(0);
  m_menu->OnPageDown(Button(kPageDownButton));
  m_menu->OnMenuButton(Button(kMenuButton));  // leaving discards the change
  EXPECT_EQ(m_view->brightness.brightLamps, 90);
  EXPECT_EQ(m_view->state, kMDIdle);
  // and the panel, which showed the discarded step at once, is given the kept levels again
  ASSERT_EQ(m_view->sent.back().code, 290);
  // Byte 2 is the level in the first pair, the HIGH of the LEDs. The unsaved step to 80 is gone
  // and the saved 90 is sent.
  EXPECT_EQ(m_view->sent.back().payload[2], 90);
}

TEST_F(Lx4708ScreensTest, LcdLevelsMoveOnlyWithinTheirRange) {
  m_menu->Open();
  Cell(4);
  Cell(0);  // green high at HIGH
  EXPECT_EQ(m_menu->OnPageUp(Button(kPageUpButton)), kDarkButton);
  m_menu->OnPageDown(Button(kPageDownButton));
  // Levels run from 1 for LOW to 3 for HIGH, so one step down from HIGH gives 2.
  EXPECT_EQ(m_view->brightness.lcd[0], 2);
  EXPECT_EQ(m_menu->OnPageDown(Button(kPageDownButton)), kDarkButton);  // not below MEDIUM
  EXPECT_EQ(Attribute(0, 1), 1);
  Cell(1);  // green low at LOW
  EXPECT_EQ(m_menu->OnPageDown(Button(kPageDownButton)), kDarkButton);
  EXPECT_EQ(m_menu->OnPageUp(Button(kPageUpButton)), kDarkButton);  // high is MEDIUM: low may not rise to it
  Cell(6);
  EXPECT_EQ(m_view->stored.lcd[0], 2);
  // The green low level could not move off LOW in either direction, so lcd[1] is a different
  // level: the array does not follow the order of the cells on the page.
  EXPECT_EQ(m_view->stored.lcd[1], 3);
}

TEST_F(Lx4708ScreensTest, APanelIdChangeNeedsTheSystemPin) {
  // Finds the key for a digit. Zero is stored as 10 in kKeypad, and the remainder by 10 turns it
  // back into 0.
  auto key = [&](int digit) {
    for (const auto& [index, keyed] : kKeypad) {
      if (keyed % 10 == digit) m_menu->OnKey(Button(index));
    }
  };
  m_menu->Open();
  Cell(2);
  Cell(1);
  key(4);
  key(2);
  EXPECT_EQ(Screen()[1], "Panel ID|        |______42");
  Cell(7);  // SAVE asks for the PIN
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kPinPage);
  for (int digit : {1, 2, 3, 4}) key(digit);
  Cell(7);
  EXPECT_TRUE(m_view->idChanges.empty());
  // The page stays open after a wrong PIN and forgets the digits: the next four show as four
  // stars, not eight.
  EXPECT_EQ(Screen()[2], "  BAD   |  PIN   |        ");
  for (int digit : {4, 3, 2, 1}) key(digit);
  EXPECT_EQ(Screen()[1], "  PIN   |        |____****");
  Cell(7);
  // The ID typed before the PIN page outlasts the failed attempt, and one request is made, not one
  // for each SAVE.
  EXPECT_EQ(m_view->idChanges, std::vector<std::int32_t>{42});
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kPanelPage);

  // Without the option the entry page cannot be reached and its keys are dark.
  m_view->idChangeOption = false;
  // Goes back to the main page, so that the panel page is opened afresh with the option off.
  Cell(7);
  Cell(2);
  Cell(1);
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kPanelPage);
  EXPECT_EQ(Lamp(36), 0);
}

TEST_F(Lx4708ScreensTest, KeypadTypesLettersSymbolsAndNumerals) {
  m_text->BeginSave();
  EXPECT_EQ(m_view->state, kTextEntry);
  m_text->OnSelect(Button(2));  // slot 2: typing
  auto key = [&](int index) { m_text->OnKey(Button(index)); };
  EXPECT_EQ(Screen()[2], "  _     |  ABC   |        ");  // typing starts on "A"
  key(36);  // "B": the cursor under the second letter
  EXPECT_EQ(Screen()[2], "  ^_    |  ABC   |        ");
  // Taking a letter does not move the cursor. It stays on "B", so the two presses that follow step
  // to "C" and back round to "A".
  m_text->OnSelect(Button(2));
  key(36);
  key(36);  // a fourth step starts again at "A"
  m_text->OnSelect(Button(2));
  m_text->OnSelect(Button(7));  // lower case
  // The first press of a different key starts at its first letter, so four presses of 49 run w, x,
  // y, z.
  key(49);
  key(49);
  key(49);
  key(49);
  m_text->OnSelect(Button(2));  // "z"
  key(35);                      // no letters in a case set
  m_text->OnSelect(Button(4));  // symbols from key 35
  // The symbol set starts on "#", so two presses pass the space and reach "_", the third
  // character.
  key(35);
  key(35);
  EXPECT_EQ(Screen()[2], "^._     |# _&()%$|        ");
  m_text->OnSelect(Button(2));  // "_"
  m_text->OnSelect(Button(5));  // numerals
  EXPECT_EQ(Lamp(36), 0x12);
  key(54);
  key(43);
  EXPECT_EQ(m_text->Keypad().Text(), "BAz_06");
  EXPECT_EQ(Screen()[1], "BAz_06__|________|________");
  // Removes the "6", which is why the stored description ends in "0".
  m_text->OnSelect(Button(3));  // back
  m_text->OnSelect(Button(0));  // finished
  EXPECT_EQ(m_view->presets[2], "BAz_0");
  EXPECT_EQ(m_view->state, kMDIdle);
}

TEST_F(Lx4708ScreensTest, TextEntryChoosesSlotsAndCancelsOnAnEmptyDescription) {
  // 23 characters, cut every eight with no regard for words, so the third line starts with the
  // space before "CAMERA".
  m_view->presets[1] = "NEWS STUDIO LEFT CAMERA";
  m_text->BeginLoad();
  EXPECT_EQ(Screen()[1], "NEWS STU|DIO LEFT| CAMERA ");
  EXPECT_EQ(Lamp(kClearButton), 0x22);
  m_text->OnSelect(Button(1));
  EXPECT_EQ(m_view->loadedPreset, 1);
  EXPECT_EQ(m_view->state, kMDIdle);

  m_text->BeginSave();
  m_text->OnSelect(Button(0));
  EXPECT_EQ(m_text->OnClear(Button(kClearButton)), kHandled);  // no effect while typing
  EXPECT_EQ(m_view->state, kTextEntry);
  EXPECT_EQ(Screen()[3], "        | CANCEL |        ");
  // With no text typed, cell 3 cancels instead of deleting.
  m_text->OnSelect(Button(3));
  EXPECT_EQ(m_view->state, kMDIdle);
  EXPECT_EQ(m_view->presets[0], "");
}

TEST_F(Lx4708ScreensTest, ALocalSalvoIsRecordedSavedUnderItsNameAndErasedOnlyInItsFolder) {
  m_menu->Open();
  Cell(5);
  Cell(0);  // start recording leaves the menu
  EXPECT_EQ(m_view->state, kMDIdle);
  // Gives the recording one take, so there is something to save under the name.
  m_view->salvos.RecordTake(12, {LxDevTakeData2{}});
  m_menu->Open();
  Cell(5);
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kSalvosRecordingPage);
  EXPECT_EQ(Screen()[0], "  STOP  | RECORD |        ");
  Cell(0);  // stop: recorded
  Cell(2);
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kChooseSalvoPage);
  SalvoEntry system;
  system.index = 2;
  // The salvo id other than 0 is what marks row 2 here; the rows saved or added locally further
  // down are given none.
  system.salvoId = 77;
  system.name = "SYSTEM";
  m_view->builder.AddLocalSalvo(system);
  Cell(2);  // a system salvo's row is not recorded over
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kChooseSalvoPage);
  Cell(3);
  // The first press of 43 puts the cursor on "M", cell 2 takes it and cell 0 finishes, all through
  // the menu's own typing page.
  m_menu->OnKey(Button(43));
  m_menu->OnSelect(Button(2));
  Cell(0);
  ASSERT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kSalvosRecordingPage);
  const SalvoEntry* saved = m_view->builder.GetSalvoByIndex(3);
  // An assertion, because the pointer is used on the next lines.
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->name, "M");
  EXPECT_TRUE(fs::exists(saved->filePath));
  EXPECT_EQ(fs::path(saved->filePath).parent_path(), fs::path(m_folder + "localsalvos"));
  // Copied out because erasing the row empties the entry that `saved` points to.
  const std::string savedPath = saved->filePath;

  // A row whose path (from the local file) points elsewhere is emptied, its file kept.
  const std::string outside = m_folder + "keep.svo";
  std::ofstream(outside) << "x";
  SalvoEntry foreign;
  foreign.index = 5;
  foreign.name = "FOREIGN";
  m_view->builder.AddLocalSalvo(foreign);
  // The path starts with the text of the salvo folder and then climbs out of it with "..", so
  // comparing the beginnings of the paths would not be enough to spare this file.
  foreign.filePath = m_folder + "localsalvos/../keep.svo";
  m_view->builder.AddLocalSalvo(foreign);
  Cell(4);  // erase page
  EXPECT_EQ(Screen()[3], "        |   M    |        ");
  Cell(5);
  EXPECT_TRUE(fs::exists(outside));
  // The row loses its path although the file it named is left alone.
  EXPECT_EQ(m_view->builder.GetSalvoByIndex(5)->filePath, "");
  EXPECT_EQ(m_menu->CurrentPage(), CLx4708SetupMenu::kSalvosIdlePage);
  Cell(4);
  Cell(3);
  // The contrast to the file outside: this one was saved in the salvo folder, so the erase removes
  // the file as well as the name.
  EXPECT_FALSE(fs::exists(savedPath));
  EXPECT_EQ(m_view->builder.GetSalvoByIndex(3)->name, "");
}

TEST_F(Lx4708ScreensTest, SalvoListSelectsPagesAndReturns) {
  // Twenty salvos on 16 cells leave four for the second page, where SALVO19 stands in cell 3 and
  // cell 4 is the first empty one.
  for (int index = 0; index < 20; ++index) {
    SalvoEntry salvo;
    salvo.index = index;
    salvo.salvoId = 100 + index;
    salvo.name = "SALVO" + std::to_string(index);
    m_view->builder.AddLocalSalvo(salvo);
  }
  // A state other than the idle default, so that the check at the end proves a real return.
  m_view->state = kXYSource;
  m_salvos->Open();
  EXPECT_EQ(m_view->state, kSalvoList);
  EXPECT_EQ(Screen()[4], "        | SALVO4 |        ");
  EXPECT_EQ(Lamp(4), 0x12);
  EXPECT_EQ(Lamp(kPageUpButton), 0);
  EXPECT_EQ(Lamp(kPageDownButton), 0x12);
  m_salvos->OnPageDown(Button(kPageDownButton));
  EXPECT_EQ(Screen()[3], "        |SALVO19 |        ");
  EXPECT_EQ(Screen()[4], "        |        |        ");
  EXPECT_EQ(m_salvos->OnSelect(Button(4)), kDarkButton);
  m_salvos->OnSelect(Button(3));
  EXPECT_EQ(Lamp(3), 0x22);
  LxPanelButton outside = *Button(3);  // a selection parameter from the file beyond the cells
  outside.params[0] = INT32_MAX;
  EXPECT_EQ(m_salvos->OnSelect(&outside), kHandled);
  // The out-of-range press neither moved nor cleared the selection made just before.
  EXPECT_TRUE(m_view->builder.GetSalvoByIndex(19)->selected);
  LxPanelButton take = *Button(kTakeButton);
  take.params[0] = 4;
  EXPECT_EQ(m_salvos->OnTake(&take), kDarkButton);
  m_salvos->OnPageUp(Button(kPageUpButton));
  EXPECT_EQ(m_salvos->PageOffset(), 0);
  m_salvos->OnSalvoButton(Button(kSalvoButton));
  EXPECT_EQ(m_view->state, kXYSource);
}

TEST_F(Lx4708ScreensTest, XYLevelCellsShowTheLevelsOfTheirPage) {
  struct Case {
    std::int32_t cells, offset;
    int cell;
    std::int32_t slot;
  };
  // Cell 0 of each page is taken by the X-Y cell, so a page of 16 shows 15 levels and a page of 8
  // shows 7. On the second page of 16, cell 15 is 15 + 15 - 1 = 29; on the second page of 8, cell
  // 7 is 7 + 7 - 1 = 13.
  for (const Case& c : {Case{16, 0, 1, 0}, Case{16, 16, 1, 15}, Case{16, 16, 15, 29}, Case{8, 8, 1, 7},
                        Case{8, 8, 7, 13}}) {
    m_view->cellCount = c.cells;
    m_view->xyOffset = c.offset;
    EXPECT_EQ(CLx4708RouteScreens(*m_view, *m_cells).XYSlotOfCell(c.cell), c.slot) << c.cells << "/" << c.offset;
  }
  m_view->cellCount = 16;
  m_view->xyOffset = 0;
  m_view->builder.SetSingleXYDestinationID(33, false);
  // These screens have cells of their own, separate from the fixture's m_cells.
  CLx4708Screens screens(*m_view);
  m_view->state = kXYSource;
  screens.RefreshPanel();
  std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 16u);
  EXPECT_EQ(screen[0], " X - Y  |  DEST  | DST01  ");
  EXPECT_EQ(screen[1], "********|        | VIDEO  ");
  EXPECT_EQ(Attribute(1, 0), 0);
  EXPECT_EQ(m_view->lampPasses, 1);

  // Level 1 fed from the source's level 2: the cell names that level and is marked.
  m_view->builder.XYRoute().ApplyXptAndLprInfo({{33, 1}}, {{5, 2, {lprLxRelease, 0}, sLxSuccess, {}}});
  screens.RefreshPanel();
  screen = Screen();
  EXPECT_EQ(screen[1], " SRC05  |  AUD1  | VIDEO  ");
  EXPECT_EQ(Attribute(1, 0), 1);

  m_view->state = kDestLevel;
  screens.RefreshPanel();
  EXPECT_EQ(Screen()[0], " SELECT |  DEST  | LEVEL  ");
  // The level cells are the same as in the source state; the new state changes what cell 0 says.
  EXPECT_EQ(Screen()[1], screen[1]);
}

TEST_F(Lx4708ScreensTest, RefreshSendsOnlyChangesAndKeepsTheLockScreen) {
  CLx4708Screens screens(*m_view);
  m_view->builder.MDRoute().AddEntry(33, 0, true, true, false);
  screens.RefreshPanel();
  const std::size_t sent = m_view->sent.size();
  // A cell in Screen() is three lines of eight with a bar between them, so the third line begins
  // at 18.
  EXPECT_EQ(Screen()[0].substr(18), " DST01  ");
  screens.RefreshPanel();
  // The clock has not moved, so the five-second repeat cannot account for a message here.
  EXPECT_EQ(m_view->sent.size(), sent);

  m_view->state = kLocked;
  // In the locked state a refresh sends the cells as they stand. Were the route drawn again, DST01
  // would come back on cell 0 over the lock text.
  screens.cells.Clear();
  screens.cells.SetCellText(4, 1, "LOCKED");
  screens.RefreshPanel();
  EXPECT_EQ(Screen()[4], "        | LOCKED |        ");
  EXPECT_EQ(Screen()[0], "        |        |        ");
}

TEST_F(Lx4708ScreensTest, MDCellsShowTheOwnerOfALockOnASelectedEntry) {
  CMultiDstRoute& md = m_view->builder.MDRoute();
  md.AddEntry(33, 0, true, true, false);
  md.AddEntry(34, 1, true, true, false);
  // One record for each destination and level listed, in the same order: source 5 on its level 1,
  // protected by user 9.
  md.ApplyXptAndLprInfo({{33, 1}, {33, 2}, {33, 3}, {34, 1}, {34, 2}, {34, 3}},
                        std::vector<LxDevDstXPTAndLPRInfo>(6, {5, 1, {lprLxProtect, 9}, sLxSuccess, {}}));
  md.SelectEntryAtSlot(1);
  CLx4708RouteScreens routes(*m_view, *m_cells);
  m_view->state = kMDDest;
  routes.UpdateMDDisplay();
  routes.LightMDCellLamps(1);
  m_cells->SendLampsAndDisplays();
  // The owner's name is cut to the eight characters of a line.
  EXPECT_EQ(Screen()[1], "PROTECT |   BY   |ADMINIST");
  // The selected and the unselected protected entry share the low nibble, the colour, and differ
  // in brightness: 0x25 against 0x15.
  EXPECT_EQ(Lamp(1), 0x25);
  EXPECT_EQ(Lamp(0), 0x15);
  EXPECT_EQ(Attribute(1, 1), 1);
  EXPECT_EQ(Lamp(2), 0x11) << "a cell without an entry";

  m_view->state = kMDSourceName;  // a protect's owner is not shown over a name being built
  routes.UpdateMDDisplay();
  routes.LightMDCellLamps(1);
  m_cells->SendLampsAndDisplays();
  EXPECT_NE(Screen()[1].substr(0, 8), "PROTECT ");
  EXPECT_EQ(Lamp(1), 0x15);

  // Building a destination name: the selected entry shows the category and what is typed.
  m_view->names.destCategoryName = "DST";
  m_view->names.destNameText = "0";
  routes.ShowSelectingMDDestination();
  m_cells->SendCellDisplays();
  // The category name and the typed text are joined and padded with underscores to eight, while
  // the third line still names the current destination.
  EXPECT_EQ(Screen()[1], "DST0____|        | DST02  ");
  EXPECT_EQ(Screen()[0].substr(18), " DST01  ");
}

TEST_F(Lx4708ScreensTest, XYCellLampsFollowWhetherTheDestinationIsUsable) {
  CLx4708RouteScreens routes(*m_view, *m_cells);
  m_view->builder.SetSingleXYDestinationID(33, false);
  m_view->rememberedXY = 33;
  // No entry for destination 33 has been added to the multi-destination list yet.
  routes.LightXYCellLamps(2);  // not on the MD list: usable
  m_cells->SendButtonLamps();
  EXPECT_EQ(Lamp(0), 0x11);
  EXPECT_EQ(Lamp(1), 0x22) << "a selected level without a preset";

  CMultiDstRoute& md = m_view->builder.MDRoute();
  md.AddEntry(33, 0, true, true, false);
  // The same protection is given to the multi-destination entry here and to the X-Y route below,
  // so both agree on the owner.
  md.ApplyXptAndLprInfo({{33, 1}, {33, 2}, {33, 3}},
                        std::vector<LxDevDstXPTAndLPRInfo>(3, {5, 1, {lprLxProtect, 9}, sLxSuccess, {}}));
  m_view->builder.XYRoute().ApplyXptAndLprInfo(
      {{33, 1}, {33, 2}, {33, 3}}, std::vector<LxDevDstXPTAndLPRInfo>(3, {5, 1, {lprLxProtect, 9}, sLxSuccess, {}}));
  routes.LightXYCellLamps(2);  // protected by another user
  m_cells->SendButtonLamps();
  EXPECT_EQ(Lamp(0), 0x15);
  // The level falls from the bright 0x22 seen above to the dim 0x12 once another user holds the
  // destination.
  EXPECT_EQ(Lamp(1), 0x12);
  EXPECT_EQ(Lamp(2), 0x12);
}

TEST_F(Lx4708ScreensTest, PageDigitsAreLitWhileTheirPageExists) {
  // 48 destinations on 16 cells make pages 1 to 3, so digits 1 and 3 are lit while 4 and 0 are
  // dark. After a typed 1 another digit would mean page 10 or higher, and none is lit.
  m_view->builder.SetMultiDestLimit(48);  // three pages of 16
  CLx4708RouteScreens routes(*m_view, *m_cells);
  struct Case {
    std::int32_t typed;
    std::map<int, int> lamps;  // keypad button -> lamp
  };
  for (const Case& c : {Case{0, {{35, 0x12}, {37, 0x12}, {41, 0}, {54, 0}}}, Case{1, {{35, 0}, {54, 0}}}}) {
    // Cleared before each case, so a lamp from the case before cannot pass for one lit now.
    m_view->buttons.ClearAllLamps();
    m_view->typedPage = c.typed;
    routes.LightCategoryPageButtons();
    for (const auto& [index, lamp] : c.lamps) {
      EXPECT_EQ(m_view->buttons.GetButton(index)->lamp, lamp) << "typed " << c.typed << ", button " << index;
    }
  }
  m_view->builder.SetMultiDestLimit(160);  // ten pages: "1" then "0" makes page 10
  m_view->typedPage = 1;
  m_view->buttons.ClearAllLamps();
  routes.LightCategoryPageButtons();
  EXPECT_EQ(m_view->buttons.GetButton(54)->lamp, 0x12);
  // A second 1 would make page 11, one more than there are.
  EXPECT_EQ(m_view->buttons.GetButton(35)->lamp, 0);
}

// Presses come from the panel in any order: whatever is pressed, the screens send only
// well-formed messages, stay in their states and keep their texts within their limits.
TEST_F(Lx4708ScreensTest, AnySequenceOfPressesKeepsTheScreensWellFormed) {
  for (int index = 0; index < 10; ++index) {
    SalvoEntry salvo;
    // Every third row, up to 27, which leaves gaps among the cells and reaches onto a second page
    // of the list.
    salvo.index = index * 3;
    // Odd entries get id 0 and even ones a real id, so the walk meets both kinds of row.
    salvo.salvoId = index % 2 ? 0 : 200 + index;
    salvo.name = "S" + std::to_string(index);
    m_view->builder.AddLocalSalvo(salvo);
  }
  CLx4708Screens screens(*m_view);
  // A fixed seed, so a failing walk can be repeated press by press.
  std::mt19937 random(4708);
  std::set<std::int32_t> pagesSeen;
  for (int press = 0; press < 3000; ++press) {
    // Mostly the lit buttons, as an operator presses them, now and then a dark one.
    std::vector<std::int32_t> lit;
    for (std::int32_t index = 0; index < 58; ++index) {
      if (Button(index) && Button(index)->lamp > 0) lit.push_back(index);
    }
    // Four presses out of five go to a lit button. The rest may hit any index below 58, including
    // those without a button, so the handlers are given null as well.
    const LxPanelButton* button = Button(static_cast<std::int32_t>(
        !lit.empty() && random() % 5 != 0 ? lit[random() % lit.size()] : random() % 58));
    // The handler is drawn at random within the current state and need not fit the button, so page
    // keys, cells and keypad keys reach handlers meant for others.
    switch (m_view->state) {
      case kSetupMenu:
        switch (random() % 6) {
          case 0: screens.menu.OnSelect(button); break;
          case 1: screens.menu.OnKey(button); break;
          case 2: screens.menu.OnPageUp(button); break;
          case 3: screens.menu.OnPageDown(button); break;
          case 4: screens.menu.OnClear(button); break;
          // Seven times out of eight the menu button is passed as null, so the walk does not keep
          // leaving the menu before it gets deep into the pages.
          default: screens.menu.OnMenuButton(random() % 8 ? nullptr : button); break;
        }
        break;
      case kTextEntry:
        switch (random() % 3) {
          case 0: screens.textEntry.OnSelect(button); break;
          case 1: screens.textEntry.OnKey(button); break;
          default: screens.textEntry.OnClear(button); break;
        }
        EXPECT_LE(screens.textEntry.Keypad().Text().size(), CLx4708TextEntry::kDescriptionLimit);
        break;
      case kSalvoList:
        switch (random() % 5) {
          case 0: screens.salvoList.OnSelect(button); break;
          case 1: screens.salvoList.OnTake(button); break;
          case 2: screens.salvoList.OnPageUp(button); break;
          case 3: screens.salvoList.OnPageDown(button); break;
          default: screens.salvoList.OnSalvoButton(button); break;
        }
        EXPECT_GE(screens.salvoList.PageOffset(), 0);
        break;
      default:
        switch (random() % 4) {
          case 0: screens.menu.Open(); break;
          case 1: screens.textEntry.BeginSave(); break;
          case 2: screens.textEntry.BeginLoad(); break;
          default: screens.salvoList.Open(); break;
        }
        break;
    }
    // A refresh after each press checks that the drawing code copes with whatever state the press
    // left.
    screens.RefreshPanel();
    ASSERT_GE(m_view->state, kXYSource);
    ASSERT_LT(m_view->state, kLx4708StateCount);
    ASSERT_GE(screens.menu.CurrentPage(), CLx4708SetupMenu::kMainPage);
    ASSERT_LE(screens.menu.CurrentPage(), CLx4708SetupMenu::kPinPage);
    if (m_view->state == kSetupMenu) pagesSeen.insert(screens.menu.CurrentPage());
    ASSERT_GE(m_view->brightness.dimLamps, 0);
    // The dim level must stay at least 10 below the bright one, the same bound the LED steps keep.
    ASSERT_LE(m_view->brightness.dimLamps + 10, m_view->brightness.brightLamps);
    ASSERT_LE(m_view->brightness.brightLamps, 100);
    for (std::int32_t level : m_view->brightness.lcd) ASSERT_TRUE(level >= 1 && level <= 3);
    // Eight presses pass the five-second repeat interval, so repeated messages are part of the
    // walk too.
    m_view->now += 700;
  }
  for (const Sent& sent : m_view->sent) {
    const bool wellFormed = (sent.code == 289 && (sent.payload.size() == 61 || sent.payload.size() == 421)) ||
                            (sent.code == 290 && sent.payload.size() == 21);
    ASSERT_TRUE(wellFormed) << sent.code << " of " << sent.payload.size() << " bytes";
  }
  // Together with the page count below, this guards against a walk that gets stuck and passes its
  // checks without exercising the screens.
  EXPECT_GT(m_view->sent.size(), 300u);
  EXPECT_GE(pagesSeen.size(), 8u) << "the walk reached too few menu pages to mean much";
}

}  // namespace
}  // namespace lx::panel

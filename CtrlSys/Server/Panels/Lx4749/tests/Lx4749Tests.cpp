// The 4749 on the demo site's local database and an in-process distributor: its configuration,
// pages and local file, its expansion panels, the Set-Ups and level sets, shut-down, and the
// shared XY/MD behaviour pressed button by button (selection, takes and their retry, take
// options, presets, salvos, the panel lock, level assignment, lists, suffix pages, navigation,
// modes and the panel menu).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lx4749.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kSrc1Device = 1;
constexpr std::int32_t kDst1Device = 33;  // DST01, three levels
constexpr std::int32_t kDst2Device = 34;
constexpr std::int32_t kPin = 4321;
using S = CGraphicXYMDPanel;

// Button indexes of page 1 of the test panel.
enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kSrc3 = 2, kDst1 = 3, kDst2 = 4, kCamList = 5, kMonList = 6, kCamSuffix = 7, kSel0 = 8,
  kSel1 = 9, kSel2 = 10, kHold = 11, kSave = 12, kClearPreset = 13, kSalvoA = 14, kSalvoB = 15, kBroadcast = 16,
  kReverse = 17, kChop = 18, kMode = 19, kNavigate = 20, kBack = 21, kMenu = 22, kLock = 23, kLevelAssign = 24,
  kInfo = 25, kTake = 26, kDefault = 27, kDestLock = 28, kPageDown = 29, kQuickSource = 30,
};

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

std::string Pages() {
  return "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", kSrc1, "1\t0\t0\t2") + Button("SOURCE", kSrc2, "2\t0\t0\t2") +
         Button("SOURCE", kSrc3, "3\t0\t0\t2") + Button("DESTINATION", kDst1, "33\t0\t0\t4") +
         Button("DESTINATION", kDst2, "34\t0\t0\t4") + Button("CATEGORY", kCamList, "1\t0\t0\t2") +
         Button("CATEGORY", kMonList, "0\t3\t0\t4") + Button("CATEGORY", kCamSuffix, "1\t0\t2\t2") +
         Button("SELECTION", kSel0, "0\t0\t0\t0") + Button("SELECTION", kSel1, "1\t0\t0\t0") +
         Button("SELECTION", kSel2, "2\t0\t0\t0") + Button("HOLD_PRESET", kHold) + Button("SAVE_PRESET", kSave) +
         Button("CLEAR_PRESET", kClearPreset) + Button("SALVO", kSalvoA, "1\t0\t0\t0") +
         Button("SALVO", kSalvoB, "1\t0\t0\t0") + Button("BROADCAST", kBroadcast) + Button("REVERSE", kReverse) +
         Button("CHOP", kChop) + Button("XY_MD_MODE", kMode) + Button("NAVIGATE", kNavigate, "3\t0\t0\t0") +
         Button("BACK", kBack) + Button("MENU", kMenu) + Button("PANEL_LOCK", kLock) +
         Button("LEVEL_ASSIGN", kLevelAssign) + Button("INFO", kInfo) + Button("TAKE", kTake) +
         Button("DEFAULT_STATE", kDefault) + Button("DEST_LOCK", kDestLock) + Button("PAGE_DOWN", kPageDown) +
         Button("QUICK_SOURCE", kQuickSource, "4\t0\t0\t0") +
         // Page 2: the CAM suffixes "1" and "2", clear, take and back.
         "PAGE_NAME\t2\tCAM\n" + Button("CATEGORY", 0, "0\t0\t1\t0") + Button("CATEGORY", 1, "0\t0\t2\t0") +
         Button("CLEAR", 21) + Button("TAKE", 26) + Button("BACK", 27) +
         // Page 3: another source and the way back.
         "PAGE_NAME\t3\tMORE\n" + Button("SOURCE", 0, "5\t0\t0\t0") + Button("BACK", 21);
}

class Lx4749Test : public testing::PanelModelTestSite {
 protected:
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }

  LxPanelStartParams Params(const std::string& config) {
    LxPanelStartParams params = StartParams(Pages() + config, "LX4749");
    params.systemPin = kPin;
    params.userName = "OPERATOR";
    params.logMode = llmLxAllEvents;
    return params;
  }
  bool Start(CLx4749& panel, const std::string& config = "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n") {
    const bool started = panel.Initialize(Params(config));
    m_session.Take();
    return started;
  }
  std::filesystem::path PanelFolder() const { return m_folder / ("panel_id" + std::to_string(kPanelId)); }
  std::string LocalFile() const {
    std::ifstream in(PanelFolder() / "local.749", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteLocalFile(const std::string& text) { std::ofstream(PanelFolder() / "local.749") << text; }
  static std::uint8_t Lamp(CLx4749& panel, std::int32_t button) { return LampByte(*panel.Buttons().GetButton(button)); }
};

// Start-up and configuration ------------------------------------------------------------------

TEST_F(Lx4749Test, StartsOnPageOneInTheStateOfItsBehaviourAndDisplayMode) {
  struct Case {
    const char* config;
    std::int32_t state;
    std::int32_t destination;
  } cases[] = {
      {"PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n", S::kXY, kDst1Device},
      {"DEFAULT_DST\t0\t0\n", S::kMD, 0},
      {"PANEL_BEHAVIOR_MODEL\tPANEL_SERVER_MODE\nDEFAULT_DST\t34\t0\n", CLx4749::kServerDest, kDst2Device},
      {"PANEL_BEHAVIOR_MODEL\tPANEL_4709_MODE\nDEFAULT_DST\t0\t0\n", CLx4749::k4709Dest, 0},
      {"PANEL_BEHAVIOR_MODEL\tpanel_server_mode\nPANEL_CONFIG\tARDO_4701_XY_MODE\n", S::kXY, 0},
  };
  for (const Case& c : cases) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, c.config)) << c.config;
    EXPECT_EQ(panel.State(), c.state) << c.config;
    EXPECT_EQ(panel.SavedState(), c.state) << c.config;
    EXPECT_EQ(panel.Page(), 1);
    EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), c.destination) << c.config;
    EXPECT_EQ(panel.HealthState(), chsLxOK);
  }
}

TEST_F(Lx4749Test, ConfigurationLinesFillPagesListsAndSettings) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\n"
                           "PAGE_NAME\t4\tFIRST\n" + Button("SOURCE", 0, "1\t0\t0\t45") + Button("SOURCE", 1, "1\t0\t0\t39") +
                           Button("SOURCE", 31, "1\t0\t0\t0") +  // not a button of the panel
                           "PAGE_NAME\t4\tSECOND\n" + Button("SOURCE", 2, "2\t0\t0\t0") +
                           "CATEGORY_INDEX_ENTRY\t1\t-1\t5\nCATEGORY_INDEX_ENTRY\t2\t7\t-1\n"
                           "SET_UP_NAME\t3\tEVENING\nSET_UP_NAME\t4\t\n"
                           "SRC_CATEGORY_PAGE_NAME\t1\tCATS\nSRC_CATEGORY_PAGE_ENTRY\t0\t-1\t0\t0\t0\n"
                           "SRC_CATEGORY_PAGE_ENTRY\t1\t2\t0\t0\t0\tVTR\n"
                           "ENABLE_DL\tTrue\nSALVO_LIST\t1\n"));
  ASSERT_EQ(panel.Pages().count(4), 1u);
  EXPECT_EQ(panel.Pages().at(4).name, "FIRST") << "a repeated number keeps its first name";
  const CButtonArray& four = *panel.Pages().at(4).buttons;
  EXPECT_EQ(four.GetButton(0)->params[3], 5) << "a colour above 39 loses 40";
  EXPECT_EQ(four.GetButton(1)->params[3], 39);
  EXPECT_EQ(four.GetButton(2)->params[0], 2) << "the second section's buttons land in the first's table";
  EXPECT_EQ(four.Count(), CLx4749::kButtons) << "index 31 is no button of the panel";
  EXPECT_EQ(panel.SourceCategoryIndex(), std::vector<std::int32_t>{7});
  EXPECT_EQ(panel.DestCategoryIndex(), std::vector<std::int32_t>{5});
  EXPECT_EQ(panel.SetUpNames(), (std::map<std::int32_t, std::string>{{3, "EVENING"}}));
  ASSERT_EQ(panel.SalvoList().size(), 1u);
  EXPECT_EQ(panel.SalvoList()[0].mnemonic, "DEMO");
  const auto& categories = panel.FamilyPages(0);
  ASSERT_EQ(categories.count(1), 1u);
  EXPECT_EQ(categories.at(1).buttons->GetButton(0)->function, CConfigAtom::kUserDefined);
  EXPECT_EQ(categories.at(1).buttons->GetButton(1)->function, ConfigTag("BCTG"));
  EXPECT_EQ(categories.at(1).buttons->GetButton(1)->labels[0], "VTR");
  EXPECT_EQ(Lamp(panel, kDestLock), 0) << "\"True\" is not TRUE: the lock stays disabled";
  panel.PressButton(kDestLock);
  EXPECT_TRUE(m_distributor->lockProtects.empty()) << "a dark button does nothing";
}

// A label field may be empty: the texts after it keep their lines.
TEST_F(Lx4749Test, AnEmptyLabelFieldKeepsTheLinesOfTheOthers) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", kSrc1, "1\t0\t0\t0\t\tMID\t\tTRUE")));
  const LxPanelButton* button = panel.Buttons().GetButton(kSrc1);
  EXPECT_EQ(button->labels, (std::array<std::string, 3>{"", "MID", ""}));
  EXPECT_EQ(button->flag, 1);
  EXPECT_EQ(panel.Label(kSrc1)->Line(1), "  MID   ");
}

TEST_F(Lx4749Test, ButtonLinesOfARepeatedPageGoToItsFirstTable) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nPAGE_NAME\t1\tAGAIN\n" + Button("SOURCE", kSrc1, "9\t0\t0\t45") +
                               Button("SOURCE", 31, "1\t0\t0\t0")));
  const LxPanelButton* replaced = panel.Buttons().GetButton(kSrc1);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->params[0], 9) << "the second section's buttons land in page 1";
  EXPECT_EQ(replaced->params[3], 5) << "a colour above 39 loses 40";
  EXPECT_EQ(panel.Buttons().GetButton(kSrc2)->params[3], 2) << "the first section's buttons stay";
  EXPECT_EQ(panel.Buttons().Count(), CLx4749::kButtons) << "index 31 is no button of the panel";
}

// The local file ------------------------------------------------------------------------------

TEST_F(Lx4749Test, TheLocalFileKeepsLevelsColoursDestinationAndSalvosWhole) {
  {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t-1\t0\n"));
    panel.PressButton(kDst2);
    panel.PressButton(kMenu);  // opening the menu saves the local file
    panel.RouteBuilder()->AddLocalSalvo({6, 0, "NIGHT NEWS", false, ""});
    panel.RouteBuilder()->AddLocalSalvo({6, 0, "NIGHT NEWS", false, PanelFolder().string() + "/localsalvos/7.svo"});
    ASSERT_TRUE(panel.SaveLocalConfig());
  }
  const std::string text = LocalFile();
  EXPECT_NE(text.find("COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\r\n"
                      "VERSION\t1\r\nDEVICE_TYPE\tLX4749\r\nPANEL_BUTTON_ILLUMINATION\t100\t40\r\n"
                      "PANEL_LCD_ILLUMINATION\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\r\nXY_DESTINATION\t34\r\n"
                      "LOCAL_SALVO_INDEX_ENTRY\t6\tNIGHT NEWS\t7.svo\r\n"),
            std::string::npos)
      << text;

  CLx4749 again;
  ASSERT_TRUE(Start(again, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t-1\t0\n"));
  EXPECT_EQ(again.RouteBuilder()->XYRoute().DestinationDevice(), kDst2Device) << "DEFAULT_DST -1 restores it";
  const SalvoEntry* salvo = again.RouteBuilder()->GetSalvoByIndex(6);
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->name, "NIGHT NEWS") << "a name with a blank comes back whole";
  again.PressButton(kDst1);
  again.PressButton(kSalvoA);  // reads the local file again
  again.PressButton(kSalvoA);
  again.PressButton(kMenu);
  EXPECT_NE(LocalFile().find("XY_DESTINATION\t33\r\n"), std::string::npos) << "the destination in use stays";
}

TEST_F(Lx4749Test, OneBoundForTheIlluminationLevelsOfBothReaders) {
  struct Case {
    const char* levels;
    std::uint8_t high, low;
  } cases[] = {{"30\t30", 100, 40}, {"100\t95", 100, 40}, {"80\t20", 80, 20}, {"150\t-5", 100, 0}};
  for (const Case& c : cases) {
    WriteLocalFile(std::string("PANEL_BUTTON_ILLUMINATION\t") + c.levels +
                   "\r\nPANEL_LCD_ILLUMINATION\t2\t2\t9\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\r\n");
    CLx4749 panel;
    LxPanelStartParams params = Params("PANEL_CONFIG\tARDO_4701_XY_MODE\n");
    ASSERT_TRUE(panel.Initialize(params));
    const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(290);
    ASSERT_FALSE(sent.empty());
    const std::vector<std::uint8_t> expected{16,   0x20, c.high, 0x10, c.low, 0x50, 2,    0x60, 2,    0x70, 1,
                                             0x80, 3,    0x90,   1,    0xA0,  3,    0xB0, 1,    0xC0, 3,    0xD0,
                                             1,    0xE0, 3,    0x30,   1,    0x31,  3,    0xF0, 1,    0xF1, 3};
    EXPECT_EQ(sent.back(), expected) << c.levels << ": row 3's 9 is no level of its row";
    // The menu's exit reads the levels again through the same bound.
    panel.PressButton(kMenu);
    m_session.Take();
    panel.PressButton(16);
    const std::vector<std::vector<std::uint8_t>> reread = m_session.Payloads(290);
    ASSERT_FALSE(reread.empty());
    EXPECT_EQ(reread.back(), expected) << c.levels;
  }
}

TEST_F(Lx4749Test, AMalformedLocalFileLineLeavesWhatItWouldHaveSet) {
  struct Case {
    const char* text;
    bool illumination, colours, destination;
    std::size_t salvos;
  } cases[] = {
      {"PANEL_BUTTON_ILLUMINATION\t80\r\nPANEL_LCD_ILLUMINATION\t1\t3\r\nXY_DESTINATION\tDST\r\n", false, false, false, 0},
      // The line without a label is dropped; the index -1 is read, for the panel to skip (its
      // bound is every local file's).
      {"LOCAL_SALVO_INDEX_ENTRY\t-1\tNEG\tx.svo\nLOCAL_SALVO_INDEX_ENTRY\t2\t\t\nLOCAL_SALVO_INDEX_ENTRY\t3\tOK\n", false,
       false, false, 2},
      {"COMMENT\tx\nPANEL_BUTTON_ILLUMINATION\t70\t20\nXY_DESTINATION\t-4\n", true, false, true, 0},
      {"", false, false, false, 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    const GraphicLocalSettings settings = ParseGraphicLocalFile(in);
    EXPECT_EQ(settings.illumination.has_value(), c.illumination) << c.text;
    EXPECT_EQ(settings.colours.has_value(), c.colours) << c.text;
    EXPECT_EQ(settings.xyDestination.has_value(), c.destination) << c.text;
    EXPECT_EQ(settings.salvos.size(), c.salvos) << c.text;
  }
  std::istringstream longLabel("LOCAL_SALVO_INDEX_ENTRY\t4\tA LABEL OF MORE THAN 18\tname with blanks.svo\r\n");
  const GraphicLocalSettings settings = ParseGraphicLocalFile(longLabel);
  ASSERT_EQ(settings.salvos.size(), 1u);
  EXPECT_EQ(settings.salvos[0].label, "A LABEL OF MORE TH");
  EXPECT_EQ(settings.salvos[0].fileName, "name with blanks.svo");
}

// A salvo index beyond any button is no salvo of the panel, and a salvo file name keeps no
// folder; saving walks the salvos there are, however far apart their indexes lie.
TEST_F(Lx4749Test, LocalSalvoIndexesAreBoundedAndTheirFilesStayInTheSalvoFolder) {
  WriteLocalFile("LOCAL_SALVO_INDEX_ENTRY\t2147483647\tHUGE\t1.svo\r\n"
                 "LOCAL_SALVO_INDEX_ENTRY\t300000000\tFAR\t2.svo\r\n"
                 "LOCAL_SALVO_INDEX_ENTRY\t5\tNEAR\t\r\n"
                 "LOCAL_SALVO_INDEX_ENTRY\t5\tNEAR\t../../outside.svo\r\n");
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  CRouteBuilder& builder = *panel.RouteBuilder();
  EXPECT_EQ(builder.GetSalvoByIndex(2147483647), nullptr);
  EXPECT_EQ(builder.GetSalvoByIndex(300000000), nullptr);
  const SalvoEntry* near = builder.GetSalvoByIndex(5);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->filePath, (PanelFolder() / "localsalvos" / "outside.svo").string());

  builder.AddLocalSalvo({2147483646, 0, "LAST", false, ""});  // as another model's list may hold
  const std::uint32_t start = GetTickCount();
  panel.PressButton(kMenu);  // opening the menu saves the local file
  EXPECT_LT(GetTickCount() - start, 1000u) << "the save walks only the salvos there are";
  const std::string text = LocalFile();
  EXPECT_NE(text.find("LOCAL_SALVO_INDEX_ENTRY\t5\tNEAR\toutside.svo\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LOCAL_SALVO_INDEX_ENTRY\t2147483646\tLAST\t\r\n"), std::string::npos) << text;
}

// Expansion panels, Set-Ups, level sets, shut-down ---------------------------------------------

TEST_F(Lx4749Test, ExpansionPanelsAppendBoundedButtonRanges) {
  const std::string setUpFolder = (PanelFolder() / "Set_Up_Names" / "Set_Up_2").string();
  std::filesystem::create_directories(setUpFolder);
  std::ofstream(PanelFolder() / "Set_Up_Names" / "currentconfig.749") << "CURRENT_SETUP_NUMBER\t99\nCURRENT_SETUP_NUMBER\t2\n";
  m_host.configs[70] = Write("client70.cfg", "DEFAULT_DESTS_IDS\t35\t36\t37\n" + Button("SOURCE", 4, "2\t0\t0\t0") +
                                                 Button("TAKE", 5) + Button("SOURCE", 27, "1\t0\t0\t0"));
  std::ofstream(setUpFolder + "/70.748") << Button("SOURCE", 4, "3\t0\t0\t0") << Button("TAKE", 6);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nMULTI_DEST_LIMIT\t64\n"));
  EXPECT_EQ(panel.SetUpNumber(), 2) << "the last valid line; 99 names no Set-Up";
  for (int n = 0; n < CLx4749::kSetUps; ++n) {
    EXPECT_TRUE(std::filesystem::is_directory(PanelFolder() / "Set_Up_Names" / ("Set_Up_" + std::to_string(n))));
  }

  struct Registration {
    std::int32_t id, count;
    bool registered;
    std::int32_t first, end;
  } registrations[] = {
      {70, 27, true, 31, 58}, {71, 27, true, 58, 85}, {72, 38, true, 85, 123}, {70, 40, false, 31, 58},
      {73, 100000, true, 123, 199},  // an announced count beyond any expansion is capped
  };
  for (const Registration& r : registrations) {
    EXPECT_EQ(panel.RegisterExpansionPanel(r.id, 0x0100007F, r.count), r.registered) << r.id;
    const ExpansionRegistry expansions = panel.Expansions();
    const ExpansionPanelRecord& record = expansions.at(r.id);
    EXPECT_EQ(record.firstButton, r.first) << r.id;
    EXPECT_EQ(record.endButton, r.end) << r.id;
  }
  EXPECT_EQ(panel.Buttons().Count(), 199);
  while (panel.RegisterExpansionPanel(80 + panel.Buttons().Count(), 0x0100007F, 76)) {
  }
  EXPECT_LE(panel.Buttons().Count(), CLx4749::kMaxButtonArray) << "the master's array stays bounded";

  const LxPanelButton* source = panel.Buttons().GetButton(35);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->params[0], 3) << "the Set-Up file's source replaces the configuration's";
  EXPECT_EQ(panel.Buttons().GetButton(36)->function, ConfigTag("BTKE"));
  EXPECT_EQ(panel.Buttons().GetButton(37)->index, -1) << "the Set-Up file's TAKE is skipped";
  EXPECT_EQ(panel.Buttons().GetButton(58)->index, -1) << "button 27 of a 27-button client is not added";
  for (std::int32_t group = 0; group < 3; ++group) {
    const CMultiDstRouteEntry* entry = panel.RouteBuilder()->MDRoute().FindEntryAtSlot(31 + group);
    ASSERT_NE(entry, nullptr) << group;
    EXPECT_EQ(entry->DestinationDevice(), 35 + group);
  }
  EXPECT_FALSE(panel.PassExpansionBtnPress(99, 0)) << "an unknown panel registers first";
  EXPECT_TRUE(panel.PassExpansionBtnPress(71, 3)) << "handed on, even without a button there";
  EXPECT_NE(Lamp(panel, 35), 0) << "lit by the master";
  EXPECT_TRUE(panel.PassExpansionBtnPress(70, 4));
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(panel.RouteBuilder()->XYRoute().FirstAvailableSlot()),
            3)
      << "the expansion's source button presets on the master";
}

// In the LCD behaviour a remote sub-panel's buttons are lit by the master with every redraw, in
// the lamp message a remote panel reads: a blank 16-character text, then one lamp per button.
TEST_F(Lx4749Test, InTheLcdBehaviourARemoteSubPanelIsLitByTheMaster) {
  constexpr std::uint32_t kSubPanelAddress = 0x0200007F;
  constexpr std::int32_t kTB16Buttons = 38;
  m_host.configs[72] = Write("tb16.cfg", Button("SOURCE", 4, "2\t0\t0\t0") + Button("SOURCE", 5, "1\t0\t0\t0"));
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_EQ(panel.Behaviour(), CLx4749::kLcdBehaviour);
  ASSERT_TRUE(panel.RegisterExpansionPanel(72, kSubPanelAddress, kTB16Buttons));
  m_session.Take();
  ASSERT_TRUE(panel.PassExpansionBtnPress(72, 4));  // SRC02 preset on the master's destination
  std::vector<std::uint8_t> sent;  // the last message to the sub-panel
  for (const auto& message : m_session.Take()) {
    if (message.ipAddress == kSubPanelAddress && message.code == 289) sent = message.payload;
  }
  std::vector<std::uint8_t> expected{0x02, 0x01, 0x01, 0, 16, 0, 0, 0, 0};
  expected.insert(expected.end(), 16, ' ');
  expected.insert(expected.end(), {0, kTB16Buttons});
  for (std::int32_t b = 0; b < kTB16Buttons; ++b) expected.push_back(Lamp(panel, CLx4749::kButtons + b));
  EXPECT_EQ(sent, expected);
  EXPECT_NE(Lamp(panel, CLx4749::kButtons + 4), 0) << "the sub-panel's sources are lit";
  EXPECT_NE(Lamp(panel, CLx4749::kButtons + 4), Lamp(panel, CLx4749::kButtons + 5)) << "the preset one stands out";
}

// A page change copies the page's own buttons only: the expansion's, after them, keep working.
TEST_F(Lx4749Test, APageChangeKeepsTheExpansionsButtons) {
  m_host.configs[70] = Write("client70.cfg", Button("SOURCE", 4, "2\t0\t0\t0"));
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_TRUE(panel.RegisterExpansionPanel(70, 0x0100007F, 27));
  panel.PressButton(kDefault);  // DEFAULT STATE goes back to page 1
  panel.PressButton(kNavigate);
  ASSERT_EQ(panel.Page(), 3);
  ASSERT_EQ(panel.Buttons().Count(), CLx4749::kButtons + 27);
  const LxPanelButton* source = panel.Buttons().GetButton(CLx4749::kButtons + 4);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->function, ConfigTag("BSRC"));
  EXPECT_TRUE(panel.PassExpansionBtnPress(70, 4));
  CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
  EXPECT_EQ(xy.GetPresetDeviceAtSlot(xy.FirstAvailableSlot()), 2) << "the expansion's source presets";
  EXPECT_FALSE(panel.RegisterExpansionPanel(70, 0x0100007F, 27)) << "and it stays registered";
}

// An expansion that asks before its master runs is refused until it runs, then configured; once
// registered, its next asks read no file.
TEST_F(Lx4749Test, AnExpansionRegistersOnceTheMasterRunsAndItsFilesAreReadOnce) {
  m_host.configs[70] = Write("client70.cfg", Button("SOURCE", 4, "2\t0\t0\t0"));
  CLx4749 panel;
  EXPECT_FALSE(panel.RegisterExpansionPanel(70, 0x0100007F, 27)) << "the master is not running yet";
  EXPECT_TRUE(panel.Expansions().empty());
  ASSERT_TRUE(Start(panel));
  EXPECT_TRUE(panel.RegisterExpansionPanel(70, 0x0100007F, 27));
  const LxPanelButton* source = panel.Buttons().GetButton(CLx4749::kButtons + 4);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->function, ConfigTag("BSRC"));
  const std::int32_t reads = m_host.configLookups[70];
  for (int update = 0; update < 5; ++update) EXPECT_FALSE(panel.RegisterExpansionPanel(70, 0x0100007F, 27));
  EXPECT_EQ(m_host.configLookups[70], reads) << "a registered client's file is not read again";
}

TEST_F(Lx4749Test, LevelSetsAndClientPanelsAreReadAtStartUp) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nLX4748_CLIENT_PANEL\t90\nLX4748_CLIENT_PANEL\t90\n"));
  EXPECT_EQ(panel.LevelSets(), (std::map<std::int32_t, std::string>{{1, "STANDARD"}, {2, "VIDEO ONLY"}}));
  ASSERT_EQ(m_host.stack.ClientsOf(kPanelId).size(), 1u) << "a client listed twice is one client";
  EXPECT_TRUE(m_host.stack.Release(90)) << "its start-up event exists";
}

TEST_F(Lx4749Test, ShutDownRunsOnceHoweverOftenItIsAsked) {
  {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    panel.Stop();
    panel.Stop();
  }
  std::ifstream in(PanelFolder() / "panel.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  std::size_t count = 0;
  for (std::size_t at = log.find("Beginning shutdown"); at != std::string::npos; at = log.find("Beginning shutdown", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << log;
}

// XY operation ---------------------------------------------------------------------------------

TEST_F(Lx4749Test, APresetSourceIsTakenOntoTheXYDestinationAndTheLevelsReselected) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kTake);
  EXPECT_TRUE(m_distributor->takes.empty()) << "nothing preset, nothing taken";
  panel.PressButton(kSel1);  // one level alone
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 1);
  panel.PressButton(kSrc2);
  EXPECT_EQ(Lamp(panel, kSrc2), ActiveLamp(kYellow)) << "the preset source";
  EXPECT_EQ(Lamp(panel, kTake), LitLamp(0)) << "something to take";
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  ASSERT_EQ(m_distributor->takes[0].entries.size(), 1u) << "only the selected level";
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 3) << "every level selected again";
  EXPECT_EQ(panel.State(), S::kXY);

  panel.PressButton(kQuickSource);
  ASSERT_EQ(m_distributor->takes.size(), 2u) << "a quick source presets and takes in one press";
  EXPECT_EQ(m_distributor->takes[1].entries.size(), 3u);
  EXPECT_EQ(m_distributor->takes[1].entries[0].lSrcDevID, 4);
}

TEST_F(Lx4749Test, MainPageLampsShowTheRouteAndTheSwitchedOptions) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> presses;
    std::int32_t button;
    std::uint8_t lamp;
  } cases[] = {
      {"nothing to take", {}, kTake, kLampDark},
      {"the XY destination, amber", {}, kDst1, ActiveLamp(kAmber)},
      {"another destination", {}, kDst2, LitLamp(kAmber)},
      {"no source on the destination yet", {}, kSrc1, LitLamp(kGreen)},
      {"hold off", {}, kHold, LitLamp(0)},
      {"hold on", {kHold}, kHold, ActiveLamp(0)},
      {"save preset on", {kSave}, kSave, ActiveLamp(0)},
      {"broadcast on", {kBroadcast}, kBroadcast, ActiveLamp(0)},
      {"reverse off while broadcast is on", {kBroadcast}, kReverse, LitLamp(0)},
      {"menu always low", {}, kMenu, LitLamp(0)},
      {"a preset source", {kSrc2}, kSrc2, ActiveLamp(kYellow)},
      {"a preset to take", {kSrc2}, kTake, LitLamp(0)},
      {"a source not preset", {kSrc2}, kSrc1, LitLamp(kGreen)},
      {"the mode key in XY", {}, kMode, 0x12},
      {"the mode key in MD", {kMode}, kMode, 0x11},
      {"dest lock on a locked destination", {}, kDestLock, ActiveLamp(0)},
      {"MD: dest lock without a selected entry", {kMode}, kDestLock, kLampDark},
      {"MD: nothing to take", {kMode}, kTake, kLampDark},
      {"MD: save preset low", {kMode, kSave}, kSave, LitLamp(0)},
  };
  for (const Case& c : cases) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    for (const std::int32_t key : c.presses) panel.PressButton(key);
    EXPECT_EQ(Lamp(panel, c.button), c.lamp) << c.what;
  }

  // SRC02 on every level of DST01, which nobody locks.
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{2, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
  };
  struct RouteCase {
    const char* what;
    std::vector<std::int32_t> presses;
    std::int32_t button;
    std::uint8_t lamp;
  } routed[] = {
      {"the current source", {}, kSrc2, ActiveLamp(kGreen)},
      {"another source", {}, kSrc1, LitLamp(kGreen)},
      {"current and preset: the preset wins", {kSrc2}, kSrc2, ActiveLamp(kYellow)},
      {"dest lock on an unlocked destination", {}, kDestLock, LitLamp(0)},
  };
  for (const RouteCase& c : routed) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    for (const std::int32_t key : c.presses) panel.PressButton(key);
    EXPECT_EQ(Lamp(panel, c.button), c.lamp) << c.what;
  }
}

TEST_F(Lx4749Test, TheModeAndLockKeysShowTheirOwnTexts) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  const auto lines = [&panel](std::int32_t button) {
    const LabelCell* cell = panel.Label(button);
    return std::string(cell->Line(0)) + "|" + std::string(cell->Line(1)) + "|" + std::string(cell->Line(2));
  };
  EXPECT_EQ(lines(kMode), " XY-MD  | In XY  |  Mode  ");
  EXPECT_EQ(lines(kDestLock), "  Dest  |  Un-   |  Lock  ") << "the destination is locked";
  panel.PressButton(kMode);
  EXPECT_EQ(lines(kMode), " XY-MD  | In MD  |  Mode  ");
}

TEST_F(Lx4749Test, TheStatusKeyShowsTheXYRouteAndWhetherAnotherHoldsIt) {
  const std::string config =
      "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPAGE_NAME\t3\tMORE\n" + Button("XYDISPLAY", 5);
  const auto shown = [](CLx4749& panel) {
    const LabelCell* cell = panel.Label(5);
    return std::string(cell->Line(0)) + "|" + std::string(cell->Line(2));
  };
  {
    CLx4749 locked;  // the distributor reports DST01 locked, without a source
    ASSERT_TRUE(Start(locked, config));
    locked.PressButton(kNavigate);
    ASSERT_EQ(locked.Page(), 3);
    EXPECT_EQ(shown(locked), "XY-STAT |        ");
    EXPECT_EQ(Lamp(locked, 5), 0x15);
  }
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{2, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
  };
  CLx4749 routed;
  ASSERT_TRUE(Start(routed, config));
  routed.PressButton(kNavigate);
  EXPECT_EQ(shown(routed), "XY-STAT | SRC02  ");
  EXPECT_EQ(Lamp(routed, 5), 0x11);
}

TEST_F(Lx4749Test, TakeOptionsApplyToTheNextTakeOnly) {
  struct Case {
    std::vector<std::int32_t> presses;
    std::uint8_t router;
    std::uint8_t chop;
  } cases[] = {
      {{kBroadcast, kBroadcast}, 0, 0}, {{kBroadcast, kReverse}, 1, 0}, {{kReverse, kBroadcast}, 2, 0},
      {{kChop}, 0, 1},                  {{kChop, kChop}, 0, 0},
  };
  for (const Case& c : cases) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    for (std::int32_t key : c.presses) panel.PressButton(key);
    EXPECT_EQ(panel.TakeFlags()[0], c.router);
    EXPECT_EQ(panel.TakeFlags()[1], c.chop);
    panel.PressButton(kSrc1);
    panel.PressButton(kTake);
    ASSERT_FALSE(m_distributor->takes.empty());
    EXPECT_EQ(m_distributor->takes.back().entries[0].oTakeFlags.cMCRouterFlag, c.router);
    EXPECT_EQ(panel.TakeFlags()[0], 0) << "the take resets them";
    EXPECT_EQ(panel.TakeFlags()[1], 0);
  }
  CLx4749 master;
  ASSERT_TRUE(Start(master, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nDEF_SRCMST\tTRUE\n"));
  EXPECT_EQ(master.TakeFlags()[0], 1) << "the source is master by default";
  master.PressButton(kReverse);
  EXPECT_EQ(master.TakeFlags()[0], 0);
}

TEST_F(Lx4749Test, ARefusedSemiautomaticTakeKeepsItsOptionsForTheRetry) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nXY_TAKE_MODE\tSEMIAUTOMATIC\n"));
  m_distributor->answer = [](const LxDevTakeData2&) { return sLxDestinationInUse; };
  panel.PressButton(kReverse);
  panel.PressButton(kSrc1);
  panel.PressButton(kTake);
  ASSERT_EQ(panel.RouteBuilder()->GetShortErrorType(), kInUseSemiautomatic);
  EXPECT_EQ(panel.TakeFlags()[0], 1) << "kept for the retry";
  m_distributor->answer = nullptr;
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[1].entries[0].oTakeFlags.cMCRouterFlag, 1) << "the retry takes with them";
}

TEST_F(Lx4749Test, HoldSaveAndClearPresetFlags) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nHOLD_PRESET_DEFAULT\tTRUE\n"));
  EXPECT_TRUE(panel.XYHold());
  panel.PressButton(kSave);
  EXPECT_TRUE(panel.PresetHold());
  panel.PressButton(kSel0);
  panel.PressButton(kSrc3);
  panel.PressButton(kTake);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 1) << "the hold keeps the level selection";
  panel.PressButton(kCamList);  // a category, left again at once
  panel.PressButton(15);
  panel.PressButton(kClearPreset);
  EXPECT_FALSE(panel.XYHold());
  EXPECT_FALSE(panel.PresetHold());
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 3);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountPresets(), 0);
  EXPECT_EQ(panel.SourceCategory(), -1);
}

TEST_F(Lx4749Test, SalvoButtonsArmSwitchAndDisarmTheSalvoTakeRuns) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kSalvoA);
  EXPECT_EQ(panel.State(), S::kSalvoArmed);
  EXPECT_EQ(panel.StateBeforeSalvo(), S::kXY);
  EXPECT_EQ(panel.ArmedSalvoButton(), kSalvoA);
  panel.PressButton(kSalvoB);
  EXPECT_EQ(panel.State(), S::kSalvoArmed) << "another salvo button switches the armed salvo";
  EXPECT_EQ(panel.ArmedSalvoButton(), kSalvoB);
  EXPECT_EQ(panel.StateBeforeSalvo(), S::kXY);
  panel.PressButton(kSalvoB);
  EXPECT_EQ(panel.State(), S::kXY) << "the armed salvo's button disarms it";
  EXPECT_EQ(panel.SavedState(), S::kSalvoArmed);
  EXPECT_TRUE(m_distributor->salvos.empty());
  panel.PressButton(kSalvoA);
  panel.PressButton(kTake);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(panel.State(), S::kXY);
}

TEST_F(Lx4749Test, ThePanelLockDarkensEverythingButItself) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  ASSERT_EQ(panel.State(), S::kMD);
  panel.PressButton(kLock);
  EXPECT_EQ(panel.State(), S::kPanelLocked);
  EXPECT_EQ(panel.SavedState(), S::kMD);
  EXPECT_EQ(panel.Label(kLock)->Line(0), " UNLOCK ");
  EXPECT_EQ(panel.Label(kLock)->Line(2), " PANEL  ");
  for (std::int32_t key = 0; key < 28; ++key) EXPECT_EQ(Lamp(panel, key), key == kLock ? 0x25 : 0) << key;
  panel.PressButton(kMode);
  panel.PressButton(kSrc1);
  EXPECT_EQ(panel.State(), S::kPanelLocked) << "only the lock acts";
  panel.PostPanelMessage(PanelUpdate::kForced);  // the panel lost its lamps
  EXPECT_EQ(Lamp(panel, kLock), 0x25) << "the lock button shows again";
  panel.PressButton(kLock);
  EXPECT_EQ(panel.State(), S::kMD);
  EXPECT_FALSE(panel.PanelLocked());
  EXPECT_NE(Lamp(panel, kSrc1), 0);
}

TEST_F(Lx4749Test, LevelAssignMapsASourceLevelOntoADestinationLevel) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kSrc2);
  panel.PressButton(kLevelAssign);
  EXPECT_EQ(panel.State(), S::kLevelAssignSource);
  panel.PressButton(kCamList);
  EXPECT_EQ(panel.State(), S::kLevelAssignSource) << "a category does nothing here";
  panel.PressButton(kSel0);
  EXPECT_EQ(panel.State(), S::kLevelAssignDest);
  panel.PressButton(kSel2);
  EXPECT_EQ(panel.State(), S::kXY);
  CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
  const std::int32_t sourceLevel = xy.GetMappedLevelAtSlot(0);
  ASSERT_GT(sourceLevel, 0);
  EXPECT_NE(sourceLevel, xy.GetDestLevelAtSlot(2));
  EXPECT_EQ(xy.GetPresetLevelAtSlot(2), sourceLevel) << "slot 2 takes the source level picked at slot 0";
  EXPECT_EQ(xy.GetPresetDeviceAtSlot(2), 2);
  panel.PressButton(kLevelAssign);
  panel.PressButton(kClearPreset);
  EXPECT_EQ(panel.State(), S::kXY) << "BCPS cancels level assign";
}

// Multi-destination ----------------------------------------------------------------------------

TEST_F(Lx4749Test, MultiDestinationEntriesAreSelectedProgrammedAndTaken) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\nMULTI_DEST_INDEX_ENTRY\t2\t35\tTRUE\tTRUE\n"
                           "MULTI_DEST_INDEX_ENTRY\t3\t36\tTRUE\tTRUE\n"));
  ASSERT_EQ(panel.State(), S::kMD);
  CMultiDstRoute& md = panel.RouteBuilder()->MDRoute();
  panel.PressButton(kSel0);
  panel.PressButton(kSel1);
  EXPECT_EQ(md.CountSelectedEntries(), 1) << "without the hold each selection replaces the last";
  EXPECT_EQ(panel.MDSlotToAssign(), 1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 35) << "the entry's destination becomes the XY one";
  panel.PressButton(kDst2);  // programs slot 1 with DST02
  EXPECT_EQ(md.FindEntryAtSlot(1)->DestinationDevice(), kDst2Device);
  EXPECT_EQ(md.CountSelectedEntries(), 0) << "and lets the selection go";
  panel.PressButton(kHold);
  panel.PressButton(kSel0);
  panel.PressButton(kSel2);
  EXPECT_EQ(md.CountSelectedEntries(), 2) << "with the hold they add up";
  panel.PressButton(kSrc1);
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 2u) << "one take per destination";
  EXPECT_EQ(md.CountSelectedEntries(), 2) << "the hold keeps the selection after the take";
  EXPECT_EQ(panel.MDSlotToAssign(), 2);
}

TEST_F(Lx4749Test, AMultiDestinationDestinationListProgramsTheSelectedSlot) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\nMULTI_DEST_INDEX_ENTRY\t2\t35\tTRUE\tTRUE\n"));
  CMultiDstRoute& md = panel.RouteBuilder()->MDRoute();
  panel.PressButton(kMonList);
  EXPECT_EQ(panel.State(), S::kMDDestList);
  panel.PressButton(2);  // DST03, without a slot being assigned
  EXPECT_EQ(panel.XYDestination(), 35);
  EXPECT_TRUE(std::filesystem::exists(PanelFolder() / "mdlist.701")) << "the list is saved all the same";
  panel.PressButton(15);
  EXPECT_EQ(panel.State(), S::kMD);
  panel.PressButton(kSel1);
  panel.PressButton(kMonList);
  panel.PressButton(3);  // DST04 into slot 1
  EXPECT_EQ(md.FindEntryAtSlot(1)->DestinationDevice(), 36);
  EXPECT_EQ(md.CountSelectedEntries(), 0);
  EXPECT_EQ(panel.MDSlotToAssign(), -1);
}

// Categories, lists and suffix pages -----------------------------------------------------------

TEST_F(Lx4749Test, ACategoryListShowsItsDevicesPagedOverTheButtons) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kCamList);
  EXPECT_EQ(panel.State(), S::kXYSourceList);
  panel.PressButton(1);  // the second CAM source
  EXPECT_EQ(panel.LastSource(), 2);
  panel.PressButton(16);  // past the back button: the 16th source, which CAM does not have
  EXPECT_EQ(panel.LastSource(), 2);
  EXPECT_EQ(Lamp(panel, 1), 0x26) << "the preset source";
  EXPECT_EQ(Lamp(panel, 0), 0x12);
  EXPECT_EQ(Lamp(panel, 16), kLampDark) << "no device";
  EXPECT_EQ(panel.Label(1)->Line(1), " SRC02  ");
  EXPECT_EQ(Lamp(panel, 15), 0x16);
  EXPECT_EQ(panel.Label(15)->Line(0), "  Page  ");
  EXPECT_EQ(panel.Label(15)->Line(2), "   Up   ");
  EXPECT_EQ(Lamp(panel, 26), 0x15) << "something to take";
  EXPECT_EQ(panel.Label(26)->Line(1), "  TAKE  ");
  EXPECT_EQ(Lamp(panel, 27), kLampDark) << "CAM fits on one page";
  panel.PressButton(27);
  EXPECT_EQ(panel.ListPage(), 0) << "a dark page key does nothing";
  panel.PressButton(26);
  ASSERT_EQ(m_distributor->takes.size(), 1u) << "the list's take";
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  panel.PressButton(15);
  EXPECT_EQ(panel.State(), S::kXY) << "back on list page 0 leaves the list";

  panel.PressButton(kMonList);
  EXPECT_EQ(panel.State(), S::kXYDestList);
  panel.PressButton(1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst2Device);
  EXPECT_EQ(panel.XYDestination(), kDst2Device);
}

TEST_F(Lx4749Test, SuffixButtonsSpellTheSourceAndBackLeavesThePage) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kCamSuffix);
  EXPECT_EQ(panel.State(), S::kXYSourceSuffix);
  EXPECT_EQ(panel.Page(), 2);
  panel.PressButton(21);
  EXPECT_EQ(panel.SourceDescriptor(), "") << "clearing with nothing appended does nothing";
  panel.PressButton(1);
  EXPECT_EQ(panel.SourceDescriptor(), "2");
  EXPECT_EQ(panel.LastSource(), 2) << "CAM's device with descriptor 2";
  EXPECT_EQ(Lamp(panel, 0), kLampDark) << "\"21\" names no device";
  EXPECT_EQ(Lamp(panel, 1), kLampDark) << "nor does \"22\"";
  panel.PressButton(0);
  EXPECT_EQ(panel.SourceDescriptor(), "2") << "a dead-end suffix is inert";
  panel.PressButton(21);
  EXPECT_EQ(panel.SourceDescriptor(), "");
  EXPECT_NE(Lamp(panel, 0), kLampDark);
  panel.PressButton(1);
  EXPECT_EQ(panel.SourceDescriptor(), "2");
  EXPECT_EQ(panel.LastSource(), 2);
  panel.PressButton(26);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(panel.SourceDescriptor(), "") << "a take empties the descriptors";
  EXPECT_EQ(panel.SourceCategory(), 1) << "and keeps the category";
  panel.PressButton(27);
  EXPECT_EQ(panel.State(), S::kXY);
  EXPECT_EQ(panel.Page(), 1);
  EXPECT_EQ(panel.SourceCategory(), -1);
}

// Pages and modes ------------------------------------------------------------------------------

TEST_F(Lx4749Test, NavigationKeepsAHistoryThatBackWalks) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kBack);
  EXPECT_EQ(panel.Page(), 1) << "back with an empty history does nothing";
  panel.PressButton(kNavigate);
  EXPECT_EQ(panel.Page(), 3);
  EXPECT_EQ(panel.Buttons().GetButton(0)->params[0], 5) << "page 3's buttons";
  panel.PressButton(0);
  EXPECT_EQ(panel.LastSource(), 5);
  panel.PressButton(21);
  EXPECT_EQ(panel.Page(), 1);
  EXPECT_EQ(panel.PageHistoryDepth(), 0u);
}

TEST_F(Lx4749Test, TheModeKeySwitchesBetweenXYAndMDAndReselectsTheLevels) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kSel0);
  panel.PressButton(kMode);
  EXPECT_EQ(panel.State(), S::kMD);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 3);
  panel.PressButton(kMode);
  EXPECT_EQ(panel.State(), S::kXY);
  panel.PressButton(kInfo);
  EXPECT_EQ(panel.State(), S::kInfo);
  panel.PressButton(kInfo);
  EXPECT_EQ(panel.State(), S::kXY);
}

TEST_F(Lx4749Test, PagingKeysAreDebounced) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t0\t0\nMULTI_DEST_LIMIT\t12\n"));  // entries 0 to 11 in MD
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.MDListStart(), 3) << "three selection buttons on the page";
  clock.Advance(150);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.MDListStart(), 3) << "150 ms after the last accepted press";
  clock.Advance(1);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.MDListStart(), 6);
}

// Page keys light only while the window of selection buttons can move, and a dark one is inert:
// DST01's three levels fill the three selection buttons, twelve entries make four pages.
TEST_F(Lx4749Test, PageKeysMoveOnlyWithinTheLevelsAndEntries) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nMULTI_DEST_LIMIT\t12\n"));
  EXPECT_EQ(Lamp(panel, kPageDown), kLampDark);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.LevelListStart(), 0) << "no levels beyond the three shown";
  panel.PressButton(kMode);
  ASSERT_EQ(panel.State(), S::kMD);
  for (std::int32_t start : {3, 6, 9, 9}) {
    clock.Advance(200);
    panel.PressButton(kPageDown);
    EXPECT_EQ(panel.MDListStart(), start);
  }
  EXPECT_EQ(Lamp(panel, kPageDown), kLampDark) << "the last page";
}

// Messages to the panel ---------------------------------------------------------------------------

// The label messages sent since the last look: groups 0 to 3 are labels, group 4 the text.
std::vector<std::vector<std::uint8_t>> LabelGroups(testing::RecordingSession& session, bool text = false) {
  std::vector<std::vector<std::uint8_t>> groups;
  for (std::vector<std::uint8_t>& payload : session.Payloads(289)) {
    if (payload.size() > 2 && payload[1] == 1 && (payload[2] == 4) == text) groups.push_back(std::move(payload));
  }
  return groups;
}

// Pages whose buttons show the route ----------------------------------------------------------

struct Face {
  std::int32_t button;
  const char* top;
  const char* middle;
  const char* bottom;
  std::uint8_t lamp;
};

void ExpectFaces(CLx4749& panel, std::initializer_list<Face> faces, const std::string& where) {
  for (const Face& face : faces) {
    const LabelCell* cell = panel.Label(face.button);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Line(0), face.top) << where << ", button " << face.button;
    EXPECT_EQ(cell->Line(1), face.middle) << where << ", button " << face.button;
    EXPECT_EQ(cell->Line(2), face.bottom) << where << ", button " << face.button;
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(face.button)), face.lamp) << where << ", button " << face.button;
  }
}

// Each rule set starts from every lamp dark: only the keys of the page light, and those that show
// a choice light high.
TEST_F(Lx4749Test, SuffixLevelAssignInfoAndArmedSalvoPagesLightOnlyTheirKeys) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> presses;
    std::vector<std::pair<std::int32_t, std::uint8_t>> lamps;
  } cases[] = {
      {"suffix page", {kCamSuffix}, {{0, 0x10}, {1, 0x10}, {21, 0x10}, {26, kLampDark}, {27, 0x10}}},
      {"suffix page with a preset", {kCamSuffix, 1}, {{21, 0x10}, {26, 0x10}}},
      {"source level", {kSrc2, kLevelAssign},
       {{kInfo, 0x20}, {kLevelAssign, 0x20}, {kClearPreset, 0x10}, {kSrc1, kLampDark}, {kTake, kLampDark},
        {kMenu, kLampDark}, {kSel0, 0x10}, {kSel2, 0x10}}},
      {"destination level", {kSrc2, kLevelAssign, kSel0}, {{kInfo, 0x20}, {kLevelAssign, 0x10}, {kClearPreset, 0x10}}},
      {"info", {kInfo}, {{kInfo, 0x20}, {kMenu, kLampDark}, {kSrc1, kLampDark}, {kNavigate, kLampDark}}},
      {"armed salvo", {kSalvoA},
       {{kSalvoA, 0x20}, {kSalvoB, 0x10}, {kMenu, 0x10}, {kBack, 0x10}, {kDefault, 0x10}, {kLock, 0x10},
        {kNavigate, kLampDark}, {kSrc1, kLampDark}, {kMode, kLampDark}}},
  };
  for (const Case& c : cases) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    for (std::int32_t key : c.presses) panel.PressButton(key);
    for (const auto& [button, lamp] : c.lamps) EXPECT_EQ(Lamp(panel, button), lamp) << c.name << ", button " << button;
  }
}

TEST_F(Lx4749Test, LevelButtonsShowTheLevelsOfTheXYDestination) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
  panel.PressButton(kSrc2);  // a preset on every level
  for (std::int32_t slot = 0; slot < 3; ++slot) {
    const LabelCell* cell = panel.Label(kSel0 + slot);
    LabelCell expected;
    expected.SetLine(0, xy.GetStatusTextAtSlot(slot));
    expected.SetLine(1, "SRC02");
    expected.SetLine(2, xy.GetLevelNameAtSlot(slot));
    EXPECT_EQ(cell->text, expected.text) << "slot " << slot;
    EXPECT_FALSE(xy.GetLevelNameAtSlot(slot).empty());
    EXPECT_EQ(Lamp(panel, kSel0 + slot), 0x26) << "selected, with its preset";
  }
  panel.PressButton(kSel1);
  EXPECT_EQ(Lamp(panel, kSel1) & 0x20, 0x20) << "the one level selected";
  EXPECT_EQ(Lamp(panel, kSel0), 0x16) << "available, not selected, with its preset";
  EXPECT_EQ(panel.Label(kSel0)->Line(1), " SRC02  ");
}

TEST_F(Lx4749Test, EntryButtonsShowTheirDestinationsStatusAndWhoHoldsThem) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\nMULTI_DEST_INDEX_ENTRY\t2\t35\tTRUE\tTRUE\n"));
  ASSERT_EQ(panel.State(), S::kMD);
  CMultiDstRouteEntry* entry = panel.RouteBuilder()->MDRoute().FindEntryAtSlot(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(panel.Label(kSel2)->Line(1), "        ") << "no entry at slot 2";
  EXPECT_EQ(Lamp(panel, kSel2), kLampDark);
  panel.PressButton(kSel0);
  panel.PressButton(kSrc2);
  CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
  const auto holdAndRedraw = [&](LxLockProtRel state, std::int32_t user) {
    level->ApplyDestLpr(LxLPR{state, user});
    panel.PostPanelMessage(PanelUpdate::kForced);
  };
  holdAndRedraw(lprLxRelease, 0);
  const std::string* status = entry->GetStatusText();
  ASSERT_NE(status, nullptr);
  LabelCell expected;
  expected.SetLine(0, status->empty() ? "********" : *status);
  EXPECT_EQ(panel.Label(kSel0)->Line(0), expected.Line(0));
  EXPECT_EQ(panel.Label(kSel0)->Line(1), " SRC02  ") << "the preset";
  EXPECT_EQ(Lamp(panel, kSel0), 0x26) << "selected and takeable";
  holdAndRedraw(lprLxProtect, 77);
  EXPECT_EQ(panel.Label(kSel0)->Line(0), "PROTECT ");
  EXPECT_EQ(panel.Label(kSel0)->Line(1), "   BY   ");
  EXPECT_EQ(Lamp(panel, kSel0), 0x25);
  holdAndRedraw(lprLxLock, 77);
  EXPECT_EQ(panel.Label(kSel0)->Line(0), " LOCKED ");
}

TEST_F(Lx4749Test, MenuPagesDrawTheirKeysAndLightOnlyThem) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nUSER_PROGRAM\tTRUE\n"));
  panel.PressButton(kMenu);
  ExpectFaces(panel, {{0, "SOFTWARE", "        ", "VERSIONS", 0x12}, {16, "        ", "  EXIT  ", "        ", 0x12},
                      {5, "        ", "        ", "        ", kLampDark}},
              "main page");
  panel.PressButton(2);
  char id[16];
  std::snprintf(id, sizeof id, "%02d", static_cast<int>(kPanelId));
  LabelCell idLine;
  idLine.SetLine(2, id);
  ExpectFaces(panel, {{0, "Panel ID", "        ", idLine.Line(2).data(), 0x22}, {1, " PANEL  ", "  NAME  ",
                      panel.Label(1)->Line(2).data(), 0x12}}, "panel page");
  panel.PressButton(0);
  panel.PressButton(8);  // 7
  ExpectFaces(panel, {{0, "Panel ID", "        ", "_______7", 0x22}, {1, "        ", "   0    ", "        ", 0x12},
                      {10, "        ", "   9    ", "        ", 0x12}, {14, "        ", " CANCEL ", "        ", 0x12}},
              "panel ID entry");
  for (std::int32_t key : {14, 16, 3, 0}) panel.PressButton(key);  // cancel, back, LCD colours, row 1
  EXPECT_EQ(panel.Label(0)->marker2, 1) << "the row being edited";
  ExpectFaces(panel, {{0, " LCD HI ", " GREEN  ", "  HIGH  ", 0x22}, {1, " LCD LO ", " GREEN  ", "  LOW   ", 0x12},
                      {16, "  MAKE  ", " COLOR  ", "BRIGHTER", kLampDark}, {17, "  MAKE  ", " COLOR  ", " DARKER ", 0x11}},
              "colours at the brightest");
  EXPECT_EQ(LabelGroups(m_session).size() % 4, 0u) << "the menu sends whole label sets";
}

TEST_F(Lx4749Test, FourLabelGroupsOfSevenRecordsCarryEveryLabelShown) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PostPanelMessage(PanelUpdate::kForced);
  const auto groups = LabelGroups(m_session);
  ASSERT_EQ(groups.size(), 4u);
  for (std::uint8_t g = 0; g < 4; ++g) {
    ASSERT_EQ(groups[g].size(), 196u) << int(g);
    EXPECT_EQ(std::vector<std::uint8_t>(groups[g].begin(), groups[g].begin() + 5),
              (std::vector<std::uint8_t>{1, 1, g, 0, 182}));
    EXPECT_EQ(groups[g][194], 0);
    EXPECT_EQ(groups[g][195], 0);
  }
  // A source button without labels of its own shows its device's name alone, cut to 8 columns.
  const std::string name = panel.RouteBuilder()->GetDeviceName(kSrc1Device, 0);
  ASSERT_FALSE(name.empty());
  LabelCell expected;
  expected.SetLine(1, name);
  const std::string record(groups[0].begin() + 5, groups[0].begin() + 32);
  EXPECT_EQ(record, std::string("\0\0\x01", 3) + std::string(expected.text.begin(), expected.text.end()));
  // Button 26 (TAKE, no labels) is the sixth record of group 3: blank, its first layout code kept.
  const std::string take(groups[3].begin() + 5 + 5 * 27, groups[3].begin() + 5 + 6 * 27);
  EXPECT_EQ(take, std::string("\0\0\x03", 3) + std::string(24, ' '));
}

TEST_F(Lx4749Test, TheTextDisplayShowsTheXYLevelWithTheCategoryBeingSpelled) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PostPanelMessage(PanelUpdate::kForced);
  auto texts = LabelGroups(m_session, true);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(texts[0].size(), 45u);
  EXPECT_EQ(std::vector<std::uint8_t>(texts[0].begin(), texts[0].begin() + 13),
            (std::vector<std::uint8_t>{1, 1, 4, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::string text(texts[0].begin() + 13, texts[0].end());
  EXPECT_EQ(text, panel.DisplayText());
  EXPECT_EQ(text, "********" + std::string(8, ' ') + "DST01   " + std::string(8, ' ')) << "no source yet";
  panel.PressButton(kCamSuffix);
  ASSERT_EQ(panel.State(), S::kXYSourceSuffix);
  EXPECT_EQ(panel.DisplayText().substr(8, 8), "CAM_____") << "the category, nothing spelled yet";
  panel.PressButton(0);  // the suffix "1" names a source: its preset replaces the category
  EXPECT_EQ(panel.DisplayText().substr(8, 8), "SRC01   ");
  texts = LabelGroups(m_session, true);
  ASSERT_EQ(texts.size(), 2u) << "each change sent";
  EXPECT_EQ(std::string(texts[1].begin() + 13, texts[1].end()), panel.DisplayText());
}

TEST_F(Lx4749Test, LabelsGoWhenTheyChangedOrFiveSecondsPassed) {
  FrozenTickCountForTest clock(200000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(CLxPanelModel::kRedrawIndex);
  EXPECT_TRUE(LabelGroups(m_session).empty()) << "nothing changed";
  clock.Advance(5001);
  panel.PressButton(CLxPanelModel::kRedrawIndex);
  EXPECT_EQ(LabelGroups(m_session).size(), 4u) << "5 s after the last send";
  panel.PressButton(kNavigate);
  ASSERT_EQ(panel.Page(), 3);
  const auto groups = LabelGroups(m_session);
  ASSERT_EQ(groups.size(), 4u) << "another page's labels";
  EXPECT_EQ(std::string(groups[0].begin() + 16, groups[0].begin() + 24), " SRC05  ") << "button 0's middle line";
}

TEST_F(Lx4749Test, ADownloadSendsWhatThePanelShowsAndItsFreezeEndsInBoundedTime) {
  FrozenTickCountForTest clock(300000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  const auto sent = m_session.Payloads(289);
  ASSERT_EQ(sent.size(), 6u) << "the lamps, the text and four label groups, though nothing changed";
  EXPECT_EQ(sent[0].size(), 31u);
  panel.PressButton(kMode);
  EXPECT_EQ(panel.State(), S::kXY) << "frozen";
  clock.Advance(CGraphicXYMDPanel::kDownloadSuspendMs);
  panel.PressButton(kMode);
  EXPECT_EQ(panel.State(), S::kXY) << "still frozen at the bound";
  clock.Advance(1);
  panel.PressButton(kMode);
  EXPECT_EQ(panel.State(), S::kMD) << "no post came, yet the freeze ended";
}

// The panel menu -------------------------------------------------------------------------------

TEST_F(Lx4749Test, ANewPanelIdNeedsUserProgramAndTheSystemPin) {
  for (const bool allowed : {false, true}) {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, std::string("PANEL_CONFIG\tARDO_4701_XY_MODE\nUSER_PROGRAM\t") + (allowed ? "TRUE" : "FALSE") + "\n"));
    for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 2, 0}) panel.PressButton(key);
    if (!allowed) {
      EXPECT_EQ(panel.MenuPageShown(), S::kPanelPage) << "the ID cannot be edited";
      continue;
    }
    ASSERT_EQ(panel.MenuPageShown(), S::kPanelIdPage);
    for (std::int32_t key : std::initializer_list<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}) panel.PressButton(key);  // 1 to 9
    EXPECT_EQ(panel.TypedPanelId(), 23456789) << "the last eight digits";
    panel.PressButton(15);
    ASSERT_EQ(panel.MenuPageShown(), S::kPinPage);
    for (std::int32_t key : std::initializer_list<std::int32_t>{5, 4, 3, 3}) panel.PressButton(key);  // 4322
    panel.PressButton(15);
    EXPECT_TRUE(m_host.changes.empty()) << "a wrong PIN changes nothing";
    EXPECT_EQ(panel.MenuPageShown(), S::kPanelPage);
    for (std::int32_t key : std::initializer_list<std::int32_t>{0, 2, 10, 15}) panel.PressButton(key);  // ID 19
    for (std::int32_t key : std::initializer_list<std::int32_t>{5, 4, 3, 2, 15}) panel.PressButton(key);  // PIN 4321
    EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 19}}));
    panel.PressButton(16);
    panel.PressButton(16);
    EXPECT_EQ(panel.State(), S::kXY);
  }
}

TEST_F(Lx4749Test, ColourLevelsChangeAtOnceAndAreKeptOnlyBySave) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 3, 0, 17}) panel.PressButton(key);  // row 1 darker
  EXPECT_EQ(panel.Colours()[0], 2);
  ASSERT_FALSE(m_session.Payloads(290).empty()) << "sent at once";
  panel.PressButton(16);
  EXPECT_EQ(panel.Colours()[0], 1);
  panel.PressButton(16);
  EXPECT_EQ(m_session.Payloads(290).size(), 2u) << "brighter at the brightest sends again without a change";
  for (std::int32_t key : std::initializer_list<std::int32_t>{1, 17, 14}) panel.PressButton(key);  // row 2 darker, then cancel
  EXPECT_EQ(panel.Colours()[1], 3) << "cancel reads the stored level back";
  for (std::int32_t key : std::initializer_list<std::int32_t>{3, 0, 17, 15}) panel.PressButton(key);  // row 1 darker, then save
  EXPECT_EQ(panel.MenuPageShown(), S::kMainMenu);
  panel.PressButton(16);
  EXPECT_EQ(panel.Colours()[0], 2) << "kept through the menu's exit";
  EXPECT_NE(LocalFile().find("PANEL_LCD_ILLUMINATION\t2\t3\t"), std::string::npos);
}

// SAVE PRESET switches the route builder's save-preset switch with the XY route's preset hold;
// CLEAR PRESET turns both off.
TEST_F(Lx4749Test, SavePresetSwitchesTheBuildersPresetHoldWithTheXYRoutes) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  CRouteBuilder& builder = *panel.RouteBuilder();
  const auto levelsHold = [&builder](bool on) {
    for (const auto& [id, level] : builder.XYRoute().Levels()) {
      if (level->PresetHold() != on) return false;
    }
    return true;
  };
  panel.PressButton(kSave);
  EXPECT_TRUE(builder.PresetHold());
  EXPECT_TRUE(levelsHold(true));
  panel.PressButton(kClearPreset);
  EXPECT_FALSE(builder.PresetHold());
  EXPECT_TRUE(levelsHold(false));
}

// With the levels contracted, PREVIOUS SOURCE asks the preset devices' previous sources again
// only for a preset that needs a tieline.
TEST_F(Lx4749Test, PreviousSourceOnContractedLevelsAsksAgainOnlyForATielinePreset) {
  AddTielineDestination();
  constexpr std::int32_t kSrc5 = 0, kContract = 1, kPrevious = 2, kTielineDst = 3;
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPAGE_NAME\t3\tMORE\n" +
                               Button("LEVELS_CONTRACT", kContract) + Button("PREVIOUS_SOURCE", kPrevious) +
                               Button("DESTINATION", kTielineDst, std::to_string(kTielineDestination) + "\t0\t0\t0")));
  panel.PressButton(kNavigate);
  ASSERT_EQ(panel.Page(), 3);
  for (const std::int32_t key : {kSrc5, kContract, kSrc5}) panel.PressButton(key);
  ASSERT_TRUE(panel.LevelsContracted());
  ASSERT_FALSE(panel.RouteBuilder()->XYRoute().IsTielinePreset());
  panel.PressButton(kPrevious);
  EXPECT_EQ(m_distributor->previousQueries.size(), 1u) << "the destination's previous sources only";

  for (const std::int32_t key : {kTielineDst, kSrc5}) panel.PressButton(key);
  ASSERT_TRUE(panel.RouteBuilder()->XYRoute().IsTielinePreset());
  panel.PressButton(kPrevious);
  EXPECT_EQ(m_distributor->previousQueries.size(), 3u) << "and again for the tieline preset";
}

// The erase page: a button erases the panel-local salvo of its place (file, list entry, local
// file line) and goes back to the local salvo page; a place without one, or EXIT, erases nothing.
TEST_F(Lx4749Test, TheErasePageErasesTheLocalSalvoOfThePressedPlace) {
  const std::string salvoFile = (PanelFolder() / "localsalvos" / "15.svo").string();
  {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    std::filesystem::create_directories(PanelFolder() / "localsalvos");
    std::ofstream(salvoFile) << "salvo\n";
    panel.RouteBuilder()->AddLocalSalvo({kSalvoA, 0, "NEWS", false, {}});
    panel.RouteBuilder()->AddLocalSalvo({kSalvoA, 0, "NEWS", false, salvoFile});
    for (const std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 4, 4}) panel.PressButton(key);
    ASSERT_EQ(panel.MenuPageShown(), S::kEraseSalvoPage);
    panel.PressButton(kSalvoB);
    EXPECT_EQ(panel.MenuPageShown(), S::kEraseSalvoPage) << "no local salvo there";
    panel.PressButton(kSalvoA);
    EXPECT_EQ(panel.MenuPageShown(), S::kLocalSalvosPage);
    EXPECT_FALSE(std::filesystem::exists(salvoFile));
    EXPECT_TRUE(panel.RouteBuilder()->GetSalvoByIndex(kSalvoA)->name.empty());
    for (const std::int32_t key : {4, 29}) panel.PressButton(key);
    EXPECT_EQ(panel.MenuPageShown(), S::kLocalSalvosPage) << "EXIT goes back";
  }
  EXPECT_EQ(LocalFile().find("LOCAL_SALVO_INDEX_ENTRY"), std::string::npos) << LocalFile();
}

TEST_F(Lx4749Test, ARecordedLocalSalvoIsSavedUnderItsTypedDescription) {
  {
    CLx4749 panel;
    ASSERT_TRUE(Start(panel));
    for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 4, 0}) panel.PressButton(key);  // start recording, back to XY
    EXPECT_EQ(panel.State(), S::kXY);
    panel.PressButton(kSrc2);
    panel.PressButton(kTake);
    for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 4}) panel.PressButton(key);
    EXPECT_EQ(panel.MenuPageShown(), S::kRecordingPage);
    for (std::int32_t key : std::initializer_list<std::int32_t>{0, 2, kSalvoA}) panel.PressButton(key);  // stop, save, at the salvo button
    ASSERT_EQ(panel.MenuPageShown(), S::kSalvoDescriptionPage);
    for (std::int32_t key : std::initializer_list<std::int32_t>{4, 5, 3, 6, 2, 5}) panel.PressButton(key);  // "A", "B", lower "c", symbols "1"
    EXPECT_EQ(panel.SalvoDescription(), "ABc1");
    panel.PressButton(1);
    EXPECT_EQ(panel.SalvoDescription(), "ABc");
    panel.PressButton(0);
    EXPECT_EQ(panel.MenuPageShown(), S::kLocalSalvosPage);
    const SalvoEntry* salvo = panel.RouteBuilder()->GetSalvoByIndex(kSalvoA);
    ASSERT_NE(salvo, nullptr);
    EXPECT_EQ(salvo->name, "ABc");
    EXPECT_TRUE(std::filesystem::exists(salvo->filePath)) << salvo->filePath;
  }
  EXPECT_NE(LocalFile().find("LOCAL_SALVO_INDEX_ENTRY\t14\tABc\t15.svo\r\n"), std::string::npos) << LocalFile();
}

}  // namespace
}  // namespace lx::panel

// The 4742 over the demo site and an in-process distributor: its configuration and local file,
// the bytes it sends (lamps, label blocks, display, illumination) and when it sends them again,
// XY and MD takes, pages, device lists and names, the set-up menu, and stacked expansions.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "LabelPanelMenu.h"
#include "Lx4742.h"
#include "PanelObject.h"
#include "PanelCodes.h"
#include "PanelModelTestSite.h"
#include "testutils/MultiDestFlagCases.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {
namespace {

using Payload = std::vector<std::uint8_t>;
constexpr std::int32_t kDst01 = 33;
constexpr std::int32_t kDst02 = 34;
constexpr std::uint32_t kPanelAddress = 0x0100007F;      // 127.0.0.1
constexpr std::uint32_t kExpansionAddress = 0x0200007F;  // 127.0.0.2
constexpr std::size_t kLampMessage = 39;
constexpr std::size_t kLabelBlock = 248;
constexpr std::size_t kDisplayBlock = 112;

// Page 1 of the test panel; page 2 holds suffix buttons 1 and 2, backspace and BACK; page 3 a
// source and BACK; page 4 is each test's own.
enum Button : std::int32_t {
  kSource1 = 0, kSource2 = 1, kDest1 = 4, kDest2 = 5, kTake = 6, kMode = 7, kCamList = 8, kMonNames = 9,
  kNavigate = 10, kBack = 11, kChop = 12, kBroadcast = 13, kReverse = 14, kSalvo = 15, kMenu = 17, kLock = 18,
  kInfo = 19, kSelect0 = 20, kDefault = 23, kHold = 24, kLabelled = 25, kToPage4 = 26, kCamNames = 27,
};

std::string Button(const char* function, int index, int p1 = 0, int p2 = 0, int p3 = 0, int colour = 0,
                   const std::string& labels = {}) {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         std::to_string(p1) + "\t" + std::to_string(p2) + "\t" + std::to_string(p3) + "\t" + std::to_string(colour) +
         labels + "\n";
}

std::string PageLines() {
  return "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", kSource1, 1, 0, 0, 1) + Button("SOURCE", kSource2, 2, 0, 0, 1) +
         Button("DESTINATION", kDest1, kDst01, 0, 0, 3) + Button("DESTINATION", kDest2, kDst02, 0, 0, 3) +
         Button("TAKE", kTake) + Button("XY_MD_MODE", kMode) + Button("CATEGORY", kCamList, 1, 0, -1, 5) +
         Button("CATEGORY", kMonNames, 0, 3, 2) + Button("CATEGORY", kCamNames, 1, 0, 2) +
         Button("NAVIGATE", kNavigate, 3) + Button("BACK", kBack) + Button("CHOP", kChop) +
         Button("BROADCAST", kBroadcast) + Button("REVERSE", kReverse) + Button("SALVO", kSalvo, 1) +
         Button("MENU", kMenu) + Button("PANEL_LOCK", kLock) + Button("INFO", kInfo) + Button("SELECTION", kSelect0, 0) +
         Button("SELECTION", kSelect0 + 1, 1) + Button("SELECTION", kSelect0 + 2, 2) +
         Button("DEFAULT_STATE", kDefault) + Button("HOLD_PRESET", kHold) +
         Button("USERDEFINED", kLabelled, 0, 0, 0, 0, "\tPLAIN\t\t\tLABEL\tTRUE") + Button("NAVIGATE", kToPage4, 4) +
         "PAGE_NAME\t2\tSUFFIXES\n" + Button("CATEGORY", 0, 0, 0, 1) + Button("CATEGORY", 1, 0, 0, 2) +
         Button("CLEAR", 2) + Button("BACK", 3) + "PAGE_NAME\t3\tMORE\n" + Button("SOURCE", 0, 5) + Button("BACK", 1);
}

constexpr const char* kXYMode = "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n";
constexpr const char* kMDList =
    "MULTI_DEST_LIMIT\t8\nMULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\nMULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n";

class Lx4742Test : public testing::PanelModelTestSite {
 protected:
  static void SetUpTestSuite() {
    PanelModelTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }

  LxPanelStartParams Params(const std::string& extra) {
    LxPanelStartParams params = StartParams(PageLines() + extra, "LX4742");
    params.ipAddress = kPanelAddress;
    params.userName = "OPERATOR";
    return params;
  }
  void SetUp() override {
    PanelModelTestSite::SetUp();
    m_panel.SetPressRefreshDelay(std::chrono::milliseconds(0));  // a press's faces are read at once
    // The distributor reports every destination free, with no source.
    m_distributor->crosspoint = [](const LxDevIDAndVLID&) {
      LxDevDstXPTAndLPRInfo info{};
      info.oDstLPR.eState = lprLxRelease;
      info.oSrcLPR.eState = lprLxRelease;
      info.eDstStatus = sLxSuccess;
      return info;
    };
  }
  bool Start(const std::string& extra) {
    const bool started = m_panel.Initialize(Params(extra));
    m_session.Take();
    return started;
  }
  std::filesystem::path LocalFile() const { return m_folder / "panel_id12" / "local.742"; }

  // Presses in order; the 289 payloads sent to the panel after the last one.
  std::vector<Payload> Press(std::initializer_list<std::int32_t> buttons) {
    for (std::int32_t button : buttons) {
      m_session.Take();
      m_panel.PressButton(button);
    }
    return m_session.Payloads(kPanelOutput);
  }
  static std::vector<Payload> OfSize(const std::vector<Payload>& sent, std::size_t size) {
    std::vector<Payload> found;
    for (const Payload& payload : sent) {
      if (payload.size() == size) found.push_back(payload);
    }
    return found;
  }
  std::uint8_t Lamp(std::int32_t button) { return LampByte(*m_panel.Buttons().GetButton(button)); }
  std::string Line(std::int32_t button, int line) { return std::string(m_panel.Cell(button).Line(line)); }
  std::int32_t XYDestination() { return m_panel.RouteBuilder()->XYRoute().DestinationDevice(); }

  CLx4742 m_panel;
};

TEST_F(Lx4742Test, TheConfigurationSetsModeStatePagesAndRefusesWhatIsOutOfRange) {
  const std::string page4 = std::string("PAGE_NAME\t4\tCOLOURS\n") + Button("SOURCE", 0, 1, 0, 0, 45) +
                            Button("SOURCE", 1, 1, 0, 0, 39) + Button("SOURCE", 36, 9) +
                            Button("SOURCE", 2, 1, 0, 0, 0, "\tNINECHARS\tSHORT") +
                            "PAGE_NAME\t1000\tBAD\n" + Button("SOURCE", 3, 9) +  // no page: skipped
                            "PANEL_BEHAVIOR_MODEL\tSOMETHING_ELSE\n";
  ASSERT_TRUE(Start(kXYMode + page4));
  EXPECT_FALSE(m_panel.StackingMaster());
  EXPECT_EQ(m_panel.BehaviourModel(), CLx4742::kStandalone);
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
  EXPECT_EQ(XYDestination(), kDst01);
  EXPECT_EQ(m_panel.CurrentPage(), 1);

  Press({kToPage4});
  ASSERT_EQ(m_panel.CurrentPage(), 4);
  EXPECT_EQ(m_panel.Buttons().GetButton(0)->params[3], 5);
  EXPECT_EQ(m_panel.Buttons().GetButton(1)->params[3], 39);
  EXPECT_EQ(m_panel.Buttons().GetButton(3)->function, CConfigAtom::kUserDefined);
  EXPECT_EQ(m_panel.Buttons().Count(), CLx4742::kButtonCount);  // index 36 was refused, not grown to
  EXPECT_EQ(m_panel.Buttons().GetButton(2)->labels[0], "NINECHARS");
  EXPECT_EQ(Line(2, 0), "        ");  // nine characters are never shown
  EXPECT_EQ(Line(2, 1), " SHORT  ");
  Press({0});  // BACK is not on page 4: the source press presets SRC01
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 1);
}

TEST_F(Lx4742Test, TheBehaviourModelPicksTheStartStateAndTheServerTableKeepsOneEntryPerSubPanel) {
  struct Case {
    std::string lines;
    std::int32_t state;
  } cases[] = {
      {"", CLx4742::kMDSelection},
      {kXYMode, CLx4742::kXYSelection},
      {"PANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\n", CLx4742::kMDSelection + CLx4742::kStackingOffset},
      {std::string("PANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\n") + kXYMode,
       CLx4742::kXYSelection + CLx4742::kStackingOffset},
  };
  for (const Case& c : cases) {
    CLx4742 panel;
    ASSERT_TRUE(panel.Initialize(Params(c.lines + "LX4746_SUBPANEL\t1\t101\nLX4746_SUBPANEL\t2\t101\n"
                                                   "LX4746_SUBPANEL\t2\t102\nLX4746_SUBPANEL\t9\t103\n")));
    EXPECT_EQ(panel.State(), c.state) << c.lines;
  }
  // Position 2 taken by 101's second line refuses 102; position 9 is past the stack's bound.
  const std::vector<StackClient> clients = m_host.stack.ClientsOf(testing::kTablePanelId);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].clientId, 101);
  EXPECT_EQ(clients[0].delayCount, 2);
  EXPECT_TRUE(m_host.stack.Release(101));  // its start-up event exists: the server can release it
  EXPECT_FALSE(m_host.stack.Release(102));
}

TEST_F(Lx4742Test, WithoutItsDeviceTypeTheFileIsRefusedAndTheLocalFileNotRead) {
  std::ofstream(LocalFile()) << "PANEL_BUTTON_ILLUMINATION\t90\t20\n";
  LxPanelStartParams params = Params("");
  std::ofstream(params.configPath) << "DEVICE_TYPE\tLX4741\n" << PageLines();
  EXPECT_FALSE(m_panel.Initialize(params));
  EXPECT_EQ(m_session.Payloads(kIllumination).size(), 0u);
  m_panel.Shutdown();
  m_panel.Shutdown();  // a second shut-down finds nothing to release
}

TEST_F(Lx4742Test, TheIlluminationLampAndLabelMessagesHaveTheirLayouts) {
  LxPanelStartParams params = Params(kXYMode);
  ASSERT_TRUE(m_panel.Initialize(params));
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  std::vector<Payload> illumination;
  std::vector<Payload> output;
  for (const auto& message : sent) (message.code == kIllumination ? illumination : output).push_back(message.payload);
  ASSERT_EQ(illumination.size(), 1u);
  EXPECT_EQ(illumination[0], (Payload{16,   0x20, 0x64, 0x10, 0x28, 0x50, 1, 0x60, 3, 0x70, 1, 0x80, 3, 0x90, 1, 0xA0, 3,
                                      0xB0, 1,    0xC0, 3,    0xD0, 1,    0xE0, 3, 0x30, 1, 0x31, 3, 0xF0, 1, 0xF1, 3}));

  const std::vector<Payload> lamps = OfSize(output, kLampMessage);
  ASSERT_EQ(lamps.size(), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(lamps[0].begin(), lamps[0].begin() + 3), (Payload{1, 0, 36}));
  EXPECT_EQ(lamps[0][3 + kSource1], 0x12);  // colour code 1: green, lit
  EXPECT_EQ(lamps[0][3 + kDest1], 0x21);    // colour code 3: amber, active (the XY destination)
  EXPECT_EQ(lamps[0][3 + kDest2], 0x11);
  EXPECT_EQ(lamps[0][3 + kLabelled], 0);    // user-defined: dark

  const std::vector<Payload> blocks = OfSize(output, kLabelBlock);
  ASSERT_EQ(blocks.size(), 4u);
  for (std::uint8_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::vector<std::uint8_t>(blocks[k].begin(), blocks[k].begin() + 5), (Payload{1, 1, k, 0, 234})) << int(k);
  }
  // Button 25 (block 2, cell 7): its configured labels on lines 1 and 3, layout 2.
  const std::size_t cell = 5 + 7 * 27;
  EXPECT_EQ(std::vector<std::uint8_t>(blocks[2].begin() + cell, blocks[2].begin() + cell + 3), (Payload{0, 0, 2}));
  EXPECT_EQ(std::string(blocks[2].begin() + cell + 3, blocks[2].begin() + cell + 27), " PLAIN           LABEL  ");
  // Button 0 shows its device's name on line 2 only: layout 1.
  EXPECT_EQ(blocks[0][7], 1);
  EXPECT_EQ(std::string(blocks[0].begin() + 16, blocks[0].begin() + 24), " SRC01  ");

  const std::vector<Payload> display = OfSize(output, kDisplayBlock);
  ASSERT_EQ(display.size(), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(display[0].begin(), display[0].begin() + 5), (Payload{1, 1, 4, 0, 84}));
  EXPECT_NE(std::string(display[0].begin() + 26, display[0].begin() + 110).find("DST01"), std::string::npos);
}

TEST_F(Lx4742Test, OnlyWhatChangedIsSentAndEverythingAgainAfter5000Ms) {
  lx::FrozenTickCountForTest clock(0xFFFFF000u);  // the resend spans the tick wrap
  ASSERT_TRUE(Start(kXYMode));
  EXPECT_TRUE(Press({-1}).empty());  // a redraw of an unchanged image sends nothing
  clock.Advance(5000);
  EXPECT_TRUE(Press({-1}).empty());
  clock.Advance(1);
  const std::vector<Payload> again = Press({-1});
  EXPECT_EQ(OfSize(again, kLampMessage).size(), 1u);
  EXPECT_EQ(OfSize(again, kLabelBlock).size(), 4u);
  // A source preset changes lamps and the display but no label.
  const std::vector<Payload> preset = Press({kSource2});
  EXPECT_EQ(OfSize(preset, kLampMessage).size(), 1u);
  EXPECT_EQ(OfSize(preset, kLabelBlock).size(), 0u);
}

// A press's refresh comes 75 ms after its handler, on the frame's timer with the panel lock free
// meanwhile: the press's lamps reach the panel only then. The faces are not read before the
// message arrives, so the test thread never reads what the timer's thread draws.
TEST_F(Lx4742Test, APressIsShownOnlyAfterItsPause) {
  CLx4742 panel;
  ASSERT_TRUE(panel.Initialize(Params(kXYMode)));
  m_session.Take();
  const auto pressed = std::chrono::steady_clock::now();
  panel.PressButton(kSource2);
  const bool early = std::chrono::steady_clock::now() - pressed < std::chrono::milliseconds(50);
  if (early) EXPECT_TRUE(OfSize(m_session.Payloads(kPanelOutput), kLampMessage).empty()) << "drawn before the pause";
  std::vector<Payload> lamps;
  while (lamps.empty() && std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lamps = OfSize(m_session.Payloads(kPanelOutput), kLampMessage);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(75));
  ASSERT_EQ(lamps.size(), 1u);
  EXPECT_EQ(lamps[0][3 + kSource2], 0x22) << "the preset source, active in its colour";
}

// PREVIOUS SOURCE with the levels contracted presets the preset devices' previous sources as
// well only when the last preset was made with the levels contracted: here first a preset made
// before LEVELS CONTRACT (no destination to contract yet), then one made after it.
TEST_F(Lx4742Test, PreviousSourceAsksForThePresetDevicesOnlyAfterAContractedPreset) {
  constexpr std::int32_t kSource = 0, kContract = 1, kPrevious = 2, kDestination = 3;
  ASSERT_TRUE(Start("PANEL_CONFIG\tARDO_4701_XY_MODE\nPAGE_NAME\t4\tLEVELS\n" + Button("SOURCE", kSource, 1, 0, 0, 1) +
                    Button("LEVELS_CONTRACT", kContract) + Button("PREVIOUS_SOURCE", kPrevious) +
                    Button("DESTINATION", kDestination, kDst01, 0, 0, 3)));
  Press({kToPage4, kSource, kContract, kDestination});
  ASSERT_FALSE(m_panel.RouteBuilder()->XYRoute().LastPresetContracted());
  Press({kPrevious});
  EXPECT_EQ(m_distributor->previousQueries.size(), 1u) << "the destination's previous sources only";
  Press({kSource, kPrevious});
  EXPECT_EQ(m_distributor->previousQueries.size(), 3u) << "and the preset devices' after a contracted preset";
}

// TAKE lights only once the preset is drawn: a TAKE pressed during the source press's pause finds
// that press's faces drawn first, and takes.
TEST_F(Lx4742Test, APressDuringThePauseIsCheckedAgainstThePreviousPressFaces) {
  CLx4742 panel;
  ASSERT_TRUE(panel.Initialize(Params(kXYMode)));
  panel.PressButton(kSource2);
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
}

TEST_F(Lx4742Test, AnXYTakeCarriesTheTakeOptionsWhichThenReset) {
  ASSERT_TRUE(Start(kXYMode));
  Press({kChop, kReverse, kBroadcast});  // broadcast replaces reverse in the first flag
  EXPECT_EQ(m_panel.TakeOptions()[0], 2);
  EXPECT_EQ(m_panel.TakeOptions()[1], 1);
  Press({kSource2});
  EXPECT_EQ(Lamp(kSource2), 0x22);
  EXPECT_EQ(Lamp(kTake), 0x10);  // ready: lit with the brightness alone (colour code 0)
  Press({kTake});
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst01);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  for (const LxDevTakeData2& entry : m_distributor->takes[0].entries) {
    EXPECT_EQ(entry.lSrcDevID, 2);
    EXPECT_EQ(entry.oTakeFlags.cMCRouterFlag, 2);  // broadcast
    EXPECT_EQ(entry.oTakeFlags.cChop, 1);
  }
  EXPECT_EQ(m_panel.TakeOptions(), (TakeFlagsText{}));
}

TEST_F(Lx4742Test, DarkButtonsDoNothingButTheTakeOptionsToggleWhateverTheirLamp) {
  ASSERT_TRUE(Start(""));  // MD mode with an empty list
  Press({kMode});          // to XY mode without a destination: hold is dark
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
  EXPECT_EQ(Lamp(kHold), 0);
  Press({kHold, kDest1});
  EXPECT_EQ(Lamp(kHold), 0x10);  // off: the press on the dark button did nothing
  // A source whose lamp went dark (lamps cleared, no redraw yet) presets nothing; the take
  // options act on a dark lamp all the same.
  struct Case {
    std::int32_t button;
    std::size_t flag;
    std::uint8_t value;
  } cases[] = {{kChop, 1, 1}, {kReverse, 0, 1}, {kBroadcast, 0, 2}, {kBroadcast, 0, 0}};
  for (const Case& c : cases) {
    m_panel.Buttons().GetButton(c.button)->lamp = 0;
    Press({c.button});
    EXPECT_EQ(m_panel.TakeOptions()[c.flag], c.value) << c.button;
  }
  m_panel.Buttons().GetButton(kSource1)->lamp = 0;
  Press({kSource1});
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);
}

TEST_F(Lx4742Test, PagesAreNavigatedAndBackReturnsThroughTheirHistory) {
  ASSERT_TRUE(Start(kXYMode));
  Press({kBack});  // an empty history: nothing
  EXPECT_EQ(m_panel.CurrentPage(), 1);
  Press({kNavigate});
  EXPECT_EQ(m_panel.CurrentPage(), 3);
  EXPECT_EQ(m_panel.Buttons().GetButton(0)->params[0], 5);
  Press({1});  // BACK on page 3
  EXPECT_EQ(m_panel.CurrentPage(), 1);
  EXPECT_EQ(m_panel.PressButton(200), S_FALSE);  // no such button
}

TEST_F(Lx4742Test, ADeviceListPagesPicksAndReturns) {
  ASSERT_TRUE(Start(kXYMode));
  Press({kCamList});
  ASSERT_EQ(m_panel.State(), CLx4742::kXYSourceList);
  // CAM's eight sources on buttons 0-7, in the category's colour (code 5: yellow).
  EXPECT_EQ(Line(0, 1), " SRC01  ");
  EXPECT_EQ(Line(7, 1), " SRC08  ");
  EXPECT_EQ(Lamp(7), 0x12);  // sources lit green (no USE_CATEGORY_COLOR)
  EXPECT_EQ(Lamp(8), 0);
  EXPECT_EQ(Line(16, 0), "  Page  ");
  EXPECT_EQ(Lamp(33), 0);  // no next page
  Press({2});
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 3);
  EXPECT_EQ(Lamp(2), 0x22);  // the preset, active
  EXPECT_EQ(Lamp(32), 0x15);  // the take of the list
  Press({32});
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  Press({16});
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
}

// A configured category that the database lacks lists nothing, not the first category's devices.
TEST_F(Lx4742Test, ACategoryTheDatabaseLacksListsNoDevices) {
  constexpr std::int32_t kMissing = 30;
  ASSERT_TRUE(Start(std::string(kXYMode) + "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", kMissing, 77, 0, -1, 5)));
  Press({kMissing});
  ASSERT_EQ(m_panel.State(), CLx4742::kXYSourceList);
  EXPECT_EQ(Line(0, 1), std::string(8, ' '));
  EXPECT_EQ(Lamp(0), 0);
}

TEST_F(Lx4742Test, ADestinationIsSelectedByNameAndBackspaceUndoesTheSuffix) {
  ASSERT_TRUE(Start(kXYMode));
  Press({kMonNames});
  ASSERT_EQ(m_panel.State(), CLx4742::kXYDestName);
  EXPECT_EQ(m_panel.CurrentPage(), 2);
  Press({1});  // suffix "2": MON's second destination, DST02
  EXPECT_EQ(m_panel.TypedName(false), "2");
  EXPECT_EQ(XYDestination(), kDst02);
  EXPECT_EQ(Lamp(0), 0);  // "21" would name nothing: that suffix is dark and its press ignored
  Press({0});
  EXPECT_EQ(m_panel.TypedName(false), "2");
  Press({2});  // backspace: no name, which names no destination
  EXPECT_EQ(m_panel.TypedName(false), "");
  EXPECT_EQ(XYDestination(), 0);
  Press({0});  // "1": DST01
  EXPECT_EQ(XYDestination(), kDst01);
  Press({3});  // BACK: the page before the suffix page, the state before the category
  EXPECT_EQ(m_panel.CurrentPage(), 1);
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
  std::ifstream local(LocalFile());
  EXPECT_TRUE(local.good());  // a destination set by name is kept in the local file
}

TEST_F(Lx4742Test, MDEntriesAreSelectedPresetAndTakenTogether) {
  ASSERT_TRUE(Start(kMDList));
  ASSERT_EQ(m_panel.State(), CLx4742::kMDSelection);
  EXPECT_EQ(Line(kSelect0, 2), " DST01  ");
  EXPECT_EQ(Lamp(kSelect0), 0x10);
  EXPECT_EQ(Lamp(kSelect0 + 2), 0);  // an empty slot
  Press({kSelect0});
  EXPECT_EQ(Lamp(kSelect0), 0x20);
  Press({kSource1});
  EXPECT_EQ(Lamp(kSelect0), 0x26);  // selected and ready to take
  Press({kTake});
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst01);
  EXPECT_EQ(m_panel.RouteBuilder()->MDRoute().CountSelectedEntries(), 0);  // no hold: released
  // With the hold on the entries stay selected after the take.
  Press({kHold, kSelect0, kSelect0 + 1, kSource2, kTake});
  ASSERT_EQ(m_distributor->takes.size(), 3u);
  EXPECT_EQ(m_panel.RouteBuilder()->MDRoute().CountSelectedEntries(), 2);
}

// An MD entry's markers: the first when a level is fed from another level, the second when its
// levels take different sources.
TEST_F(Lx4742Test, MDEntriesMarkLevelsFedFromOtherLevelsAndDifferentSources) {
  ASSERT_TRUE(Start(kMDList));
  LxStatus status = sLxFailed;
  m_panel.DevNotifyEvent({Xpt(kDst01, 1, 1, 1, sLxSuccess), Xpt(kDst01, 2, 1, 2, sLxSuccess)}, &status);
  Press({-1});
  EXPECT_EQ(m_panel.Cell(kSelect0).marker1, 0);
  EXPECT_EQ(m_panel.Cell(kSelect0).marker2, 0);
  m_panel.DevNotifyEvent({Xpt(kDst01, 2, 2, 1, sLxSuccess)}, &status);
  Press({-1});
  EXPECT_EQ(m_panel.Cell(kSelect0).marker1, 1) << "level 2 takes SRC02's level 1";
  EXPECT_EQ(m_panel.Cell(kSelect0).marker2, 1) << "SRC01 and SRC02";
  EXPECT_EQ(m_panel.Cell(kSelect0 + 1).marker2, 0) << "DST02 is untouched";
}

TEST_F(Lx4742Test, AnMDDestinationPickedWithNoSlotChosenIsStillKeptAsTheLastDestination) {
  const std::string page4 = std::string("PAGE_NAME\t4\tMON\n") + Button("CATEGORY", 30, 0, 3, -1);
  ASSERT_TRUE(Start(kMDList + page4));
  std::filesystem::remove(m_panel.RouteBuilder()->MultiDestListPath());
  Press({kToPage4, 30});
  ASSERT_EQ(m_panel.State(), CLx4742::kMDDestList);
  EXPECT_EQ(Line(1, 1), " DST02  ");
  Press({1});
  EXPECT_EQ(m_panel.Settings().lastXYDestination, kDst02);
  EXPECT_TRUE(std::filesystem::exists(m_panel.RouteBuilder()->MultiDestListPath()));
  EXPECT_EQ(m_panel.RouteBuilder()->MDRoute().FindEntryAtSlot(2), nullptr);  // no slot was chosen
}

TEST_F(Lx4742Test, TheSalvoConfirmationRunsOnTakeOrLeavesOnItsOwnButton) {
  ASSERT_TRUE(Start(std::string(kXYMode)));
  Press({kSalvo});
  EXPECT_EQ(m_panel.State(), CLx4742::kSalvoConfirmation);
  EXPECT_EQ(Lamp(kSalvo), 0x20);
  Press({kSalvo});  // the same button again: back without running it
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
  EXPECT_EQ(m_distributor->salvos.size(), 0u);
  Press({kSalvo, kTake});
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
}

TEST_F(Lx4742Test, TheMenuShowsItsPagesAndKeepsAColourLevelOnlyOnSave) {
  ASSERT_TRUE(Start(kXYMode));
  Press({kMenu});
  ASSERT_EQ(m_panel.State(), CLx4742::kMenu);
  EXPECT_TRUE(std::filesystem::exists(LocalFile()));  // saved on entry
  EXPECT_EQ(Line(0, 0), "SOFTWARE");
  EXPECT_EQ(Lamp(16), 0x12);
  EXPECT_EQ(Lamp(4), 0);
  Press({4});  // dark: nothing
  EXPECT_EQ(m_panel.MenuPageShown(), CLx4742::kMainPage);
  Press({2, 0});  // the panel page; no USER_PROGRAM: no panel-ID entry
  EXPECT_EQ(m_panel.MenuPageShown(), CLx4742::kPanelPage);
  EXPECT_EQ(Line(0, 2), "   12   ");
  Press({16, 3, 0});  // green high selected
  EXPECT_EQ(m_panel.Cell(0).marker2, 1);
  EXPECT_EQ(Lamp(33), 0x11);  // darker possible (1 + 1 < 3), brighter not
  EXPECT_EQ(Lamp(16), 0);
  m_session.Take();
  Press({33});
  EXPECT_EQ(m_panel.Levels().lcd[0], 2);
  EXPECT_EQ(Line(0, 2), " MEDIUM ");
  Press({14});  // CANCEL: the saved level again
  EXPECT_EQ(m_panel.Levels().lcd[0], 1);
  Press({3, 0, 33, 15});  // darker, SAVE
  std::ostringstream saved;
  saved << std::ifstream(LocalFile()).rdbuf();
  EXPECT_NE(saved.str().find("PANEL_LCD_ILLUMINATION\t2\t3\t1\t3"), std::string::npos) << saved.str();
  Press({16});  // EXIT from the main page
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection);
}

TEST_F(Lx4742Test, TheLocalFileKeepsLevelsAndWholeSalvoFileNames) {
  std::ofstream(LocalFile()) << "PANEL_BUTTON_ILLUMINATION\t50\t45\n"
                                "PANEL_LCD_ILLUMINATION\t2\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t2\n"
                                "LOCAL_SALVO_INDEX_ENTRY\t3\tNEWS\tnews at ten.svo\n"
                                "LOCAL_SALVO_INDEX_ENTRY\t4\tAWAY\t../../elsewhere/x.svo\n";
  ASSERT_TRUE(Start(kXYMode));
  EXPECT_EQ(m_panel.Levels().buttonHigh, 50);  // kept at start-up
  EXPECT_EQ(m_panel.Levels().buttonLow, 45);
  EXPECT_EQ(m_panel.Levels().lcd[13], 2);
  ASSERT_TRUE(m_panel.SaveLocalConfig());
  std::ostringstream saved;
  saved << std::ifstream(LocalFile()).rdbuf();
  EXPECT_NE(saved.str().find("LOCAL_SALVO_INDEX_ENTRY\t3\tNEWS\tnews at ten.svo\n"), std::string::npos) << saved.str();
  EXPECT_NE(saved.str().find("LOCAL_SALVO_INDEX_ENTRY\t4\tAWAY\tx.svo\n"), std::string::npos) << saved.str();

  struct Case {
    Lx4742Levels levels;
    bool reload;
    std::int32_t high;
    std::int32_t low;
  } cases[] = {
      {{40, 40}, false, 100, 40}, {{40, 40}, true, 100, 40}, {{50, 45}, false, 50, 45},
      {{50, 45}, true, 100, 40},  {{120, -5}, true, 100, 0},
  };
  for (Case c : cases) {
    c.reload ? c.levels.CheckAtReload() : c.levels.CheckAtLoad();
    EXPECT_EQ(c.levels.buttonHigh, c.high);
    EXPECT_EQ(c.levels.buttonLow, c.low);
  }
}

TEST_F(Lx4742Test, ADownloadSuspendsPressesFor300PostsOrAMinuteAtMost) {
  lx::FrozenTickCountForTest clock(1000);
  ASSERT_TRUE(Start(kXYMode));
  ASSERT_EQ(m_panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  Press({kSource2});
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);  // dropped
  for (int post = 0; post < 300; ++post) m_panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_TRUE(m_panel.IsDownloading());
  m_panel.PostPanelMessage(PanelUpdate::kNotification);  // the 301st
  EXPECT_FALSE(m_panel.IsDownloading());
  // With no posts at all, the suspension still ends a minute after the download began.
  ASSERT_EQ(m_panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  clock.Advance(CLxPanelModel::kDownloadSuspendLimitMs);
  Press({kSource2});
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);
  clock.Advance(1);
  Press({kSource2});
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 2);
  EXPECT_EQ(m_panel.PostPanelMessage(static_cast<PanelUpdate>(7)), E_INVALIDARG);
}

TEST_F(Lx4742Test, TheStateTableSendsListPressesOfEveryFunctionButTheFourteenExcluded) {
  // In the source list an unprogrammed button (code 0) picks its device; a page-down of the main
  // display (one of the fourteen excluded functions) does nothing.
  const std::string page4 = std::string("PAGE_NAME\t4\tLIST\n") + Button("CATEGORY", 30, 1, 0, -1) +
                            Button("VFD_PAGE_DOWN", 1, 0) + Button("BACK", 31);
  ASSERT_TRUE(Start(kXYMode + page4));
  Press({kToPage4, 30});
  ASSERT_EQ(m_panel.State(), CLx4742::kXYSourceList);
  EXPECT_EQ(Lamp(1), 0x12);
  Press({1});  // SRC02's button carries VFD_PAGE_DOWN: excluded
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);
  Press({2});  // unprogrammed: SRC03
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 3);
}

TEST_F(Lx4742Test, TheMDPageNumberIsTypedWithCategoryButtons) {
  // Three selection buttons on page 4, the list's limit 8: pages 1 and 2 (8 / 3).
  const std::string pages = std::string("PAGE_NAME\t4\tMD\n") + Button("SELECTION", kSelect0, 0) +
                            Button("SELECTION", kSelect0 + 1, 1) + Button("SELECTION", kSelect0 + 2, 2) +
                            Button("MD_PAGING_MODE", 28, 0, 0, 5) + "PAGE_NAME\t5\tDIGITS\n" +
                            Button("CATEGORY", 0, 0, 0, 1) + Button("CATEGORY", 1, 0, 0, 2) +
                            Button("CATEGORY", 2, 0, 0, 3) + Button("BACK", 3);
  ASSERT_TRUE(Start(kMDList + pages));
  Press({kToPage4, 28});
  ASSERT_EQ(m_panel.State(), CLx4742::kMDPageEntry);
  EXPECT_EQ(m_panel.CurrentPage(), 5);
  EXPECT_EQ(Lamp(1), 0x10);  // page 2 exists
  EXPECT_EQ(Lamp(2), 0);     // page 3 does not
  Press({1, 3});             // page 2, then BACK
  EXPECT_EQ(m_panel.State(), CLx4742::kMDSelection);
  EXPECT_EQ(m_panel.CurrentPage(), 4);
  EXPECT_EQ(Line(kSelect0, 2), "        ");  // slot 3 is empty
  EXPECT_EQ(Lamp(kSelect0), 0);
}

// The page digits that lead to a page light dim in the colour of the page's last category
// button, not their own; the 0 key lights only after a first digit.
TEST_F(Lx4742Test, TheMDPageDigitsLightInTheLastCategoryButtonsColour) {
  const std::string pages = std::string("PAGE_NAME\t4\tMD\n") + Button("SELECTION", kSelect0, 0) +
                            Button("SELECTION", kSelect0 + 1, 1) + Button("MD_PAGING_MODE", 28, 0, 0, 5) +
                            "PAGE_NAME\t5\tDIGITS\n" + Button("CATEGORY", 0, 0, 0, 1, 1) +
                            Button("CATEGORY", 1, 0, 0, 2, 3) + Button("CATEGORY", 2, 0, 0, 10, 1) +
                            Button("BACK", 3) + Button("CATEGORY", 6, 0, 0, 0, 5);
  ASSERT_TRUE(Start(kMDList + pages));  // limit 8, two selection buttons: pages 1 to 4
  Press({kToPage4, 28});
  ASSERT_EQ(m_panel.State(), CLx4742::kMDPageEntry);
  LxPanelButton last;
  last.params[3] = 5;
  const std::uint8_t dim = ButtonLamp(last, false);
  ASSERT_NE(dim, ButtonLamp(*m_panel.Buttons().GetButton(0), false)) << "the colours tell apart";
  EXPECT_EQ(Lamp(0), dim);
  EXPECT_EQ(Lamp(1), dim);
  EXPECT_EQ(Lamp(2), 0) << "no 0 key before a first digit";
  EXPECT_EQ(Lamp(6), 0) << "a category button without a digit";
}

TEST_F(Lx4742Test, MenuTexts) {
  EXPECT_EQ(FitIdText("1234"), "____1234");
  EXPECT_EQ(FitIdText("123456789"), "ID ERROR");
  EXPECT_EQ(FitIdText("0123"), "________");
  EXPECT_EQ(FitIdText("12345678"), "12345678");
  EXPECT_EQ(SplitName("OPERATOR12"), (std::array<std::string, 2>{"OPERATOR", "12"}));
  EXPECT_EQ(SplitName("A VERY LONG NAME INDEED"), (std::array<std::string, 2>{"A VERY L", "ONG NAME"}));
  EXPECT_STREQ(LevelWordText(2), "MEDIUM");
  EXPECT_STREQ(LevelWordText(4), "");
}

// ALIAS NAMES TOGGLE on shows the system names (its button's set), bright; off the default
// set's name, dim: the face the other label panels show.
TEST_F(Lx4742Test, TheAliasToggleShowsSystemNamesWhileOn) {
  constexpr std::int32_t kAlias = 30;
  ASSERT_TRUE(Start(std::string(kXYMode) + "DEFAULT_ALIAS_NAMES\t0\tSTUDIO\nPAGE_NAME\t1\tMAIN\n" +
                    Button("ALIAS_NAMES_TOGGLE", kAlias, 2)));
  EXPECT_EQ(Line(kAlias, 1), " STUDIO ");
  EXPECT_EQ(Lamp(kAlias), 0x10);
  Press({kAlias});
  EXPECT_EQ(Line(kAlias, 1), " SYSTEM ");
  EXPECT_EQ(Lamp(kAlias), 0x20);
}

// The versions page: "SV", four digits and "-", then the three other numbers in two digits and
// a blank, as on the other label panels; SERVER names the panel server.
TEST_F(Lx4742Test, TheVersionsPageShowsTheVersionLinesAndTheServersName) {
  EXPECT_EQ(PanelVersionLines({1, 5, 6, 7}), (std::array<std::string, 2>{"SV0001-", "050607 "}));
  EXPECT_EQ(PanelVersionLines({123456, 105, 6, 7}), (std::array<std::string, 2>{"SV3456-", "050607 "}))
      << "each number keeps its last digits";
  ASSERT_TRUE(Start(kXYMode));
  Press({kMenu, 0});
  ASSERT_EQ(m_panel.MenuPageShown(), CLx4742::kVersionsPage);
  EXPECT_EQ(Line(0, 2), "000000  ");
  const std::string server = PanelServerName().substr(0, 7);  // the test program has no version record
  std::string line(8, ' ');
  line.replace((8 - server.size()) / 2, server.size(), server);
  EXPECT_EQ(Line(2, 1), line);
  EXPECT_EQ(Line(2, 1).find("Lx4742"), std::string::npos) << "not the model's component name";
}

// The 4742 reads MULTI_DEST_INDEX_ENTRY as every model does: selectable, then user-definable.
TEST_F(Lx4742Test, MDIndexEntryFlagsAreSelectableThenUserDefinable) {
  for (const testing::MultiDestFlagCase& c : testing::kMultiDestFlagCases) {
    CLx4742 panel;
    ASSERT_TRUE(panel.Initialize(Params(std::string("MULTI_DEST_INDEX_ENTRY\t1\t33\t") + c.flags + "\n")));
    EXPECT_EQ(panel.RouteBuilder()->MDRoute().IsSlotSelectable(0), c.selectable) << c.flags;
    EXPECT_EQ(panel.RouteBuilder()->MDRoute().IsSlotUserDefinable(0), c.userDefinable) << c.flags;
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kSelect0)) != 0, c.selectable) << c.flags;
  }
}

// The information page gathers the texts of the levels the XY page shows and pages through its
// lines four at a time: the next page shows the levels' lock texts after the queued messages.
TEST_F(Lx4742Test, TheInformationPageScrollsThroughTheShownLevelsTexts) {
  constexpr std::int32_t kVfdDown = 30;
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{1, destination.lVLID, {lprLxLock, 1}, sLxSuccess, {lprLxRelease, 0}};
  };
  ASSERT_TRUE(Start(std::string(kXYMode) + "PAGE_NAME\t1\tMAIN\n" + Button("VFD_PAGE_DOWN", kVfdDown)));
  for (int n = 1; n <= 4; ++n) m_panel.RouteBuilder()->PostUserMessage("MESSAGE " + std::to_string(n));
  m_panel.PostPanelMessage(PanelUpdate::kInformational);  // the levels' lock texts
  Press({kInfo});
  ASSERT_EQ(m_panel.State(), CLx4742::kInfo);
  const std::string& screen = m_panel.Display()->Screen();
  EXPECT_EQ(screen.substr(0, 9), "MESSAGE 1");
  EXPECT_EQ(Lamp(kVfdDown), 0x10) << "more lines follow";
  Press({kVfdDown});
  EXPECT_EQ(screen.find("MESSAGE"), std::string::npos);
  EXPECT_NE(screen.substr(0, 21), std::string(21, ' ')) << "the first level's lock text";
}

class Lx4742StackTest : public Lx4742Test {
 protected:
  static constexpr const char* kStack =
      "PANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\nLX4746_SUBPANEL\t1\t101\nLX4746_SUBPANEL\t2\t102\n";

  void SetUp() override {
    Lx4742Test::SetUp();
    // The expansion defines page 1 only: a source at its button 0, a labelled one at 45.
    m_host.configs[102] = Write("expansion.cfg", "DEVICE_TYPE\tLX4746\nPAGE_NAME\t1\tEXP\n" + Button("SOURCE", 0, 6) +
                                                     Button("USERDEFINED", 45, 0, 0, 0, 0, "\tLAST") +
                                                     Button("SOURCE", 46, 7));
  }
  std::vector<testing::RecordingSession::Sent> ToExpansion() {
    std::vector<testing::RecordingSession::Sent> sent;
    for (auto& message : m_session.Take()) {
      if (message.code == kPanelOutput) sent.push_back(message);
    }
    return sent;
  }
};

TEST_F(Lx4742StackTest, AnExpansionAtPosition2TakesMasterButtons82To127AndGetsWhatTheMasterDraws) {
  lx::FrozenTickCountForTest clock(1000);
  ASSERT_TRUE(Start(std::string(kStack) + kXYMode));
  EXPECT_EQ(m_panel.Buttons().Count(), 36 + 2 * 46);
  EXPECT_FALSE(m_panel.RegisterExpansionPanel(103, kExpansionAddress, 46));  // no LX4746_SUBPANEL line
  EXPECT_FALSE(m_panel.PassExpansionBtnPress(102, 0));                       // not registered yet
  clock.Advance(100);
  m_session.Take();
  ASSERT_TRUE(m_panel.RegisterExpansionPanel(102, kExpansionAddress, 46));
  EXPECT_FALSE(m_panel.RegisterExpansionPanel(102, kExpansionAddress, 46));
  const ExpansionRegistry shown = m_panel.Expansions();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.begin()->second.firstButton, 82);
  EXPECT_EQ(shown.begin()->second.endButton, 128);

  // The expansion got its illumination, five label blocks, the last cell and its lamps.
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  std::vector<Payload> expansion;
  std::size_t illumination = 0;
  for (const auto& message : sent) {
    if (message.code == kIllumination) ++illumination;
    if (message.code == kPanelOutput) expansion.push_back(message.payload);
  }
  EXPECT_EQ(illumination, 1u);
  ASSERT_EQ(OfSize(expansion, 248).size(), 5u);  // the master's own labels did not change
  const std::vector<Payload> last = OfSize(expansion, 40);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(last[0].begin(), last[0].begin() + 8), (Payload{1, 1, 5, 0, 26, 0, 0, 3}));  // line 1 alone keeps layout 3
  EXPECT_EQ(std::string(last[0].begin() + 8, last[0].begin() + 16), "  LAST  ");
  const std::vector<Payload> lamps = OfSize(expansion, 49);
  ASSERT_EQ(lamps.size(), 1u);
  EXPECT_EQ(lamps[0][2], 46);
  EXPECT_EQ(lamps[0][3], 0x10);  // its button 0, master button 82: a source, lit

  // Its button 0 acts as master button 82: SRC06 preset on the XY destination.
  clock.Advance(100);
  EXPECT_TRUE(m_panel.PassExpansionBtnPress(102, 0));
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 6);
  EXPECT_EQ(Lamp(82), 0x20);
  // A second refresh within 51 ms draws nothing yet; it goes once its pause is over, and past
  // 5000 ms the expansion gets all seven again (its lamps last).
  m_session.Take();
  clock.Advance(30);
  m_panel.PressButton(-1);
  EXPECT_TRUE(m_session.Take().empty());
  clock.Advance(5001);
  std::vector<Payload> resent;
  const auto since = std::chrono::steady_clock::now();
  while (OfSize(resent, 49).empty() && std::chrono::steady_clock::now() - since < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const auto& message : m_session.Take()) resent.push_back(message.payload);
  }
  EXPECT_EQ(OfSize(resent, 248).size(), 4u + 5u);  // the master's four label blocks, the expansion's five
  EXPECT_EQ(OfSize(resent, 40).size(), 1u);
  EXPECT_EQ(OfSize(resent, 49).size(), 1u);

  // A device list blanks the expansion's labels too; leaving it brings its configured ones back.
  clock.Advance(100);
  Press({kCamList});
  ASSERT_EQ(m_panel.State(), CLx4742::kXYSourceList + CLx4742::kStackingOffset);
  EXPECT_EQ(m_panel.Buttons().GetButton(127)->labels[0], "        ");
  Press({16});
  EXPECT_EQ(m_panel.State(), CLx4742::kXYSelection + CLx4742::kStackingOffset);
  EXPECT_EQ(m_panel.Buttons().GetButton(127)->labels[0], "LAST");

  // The expansion defines page 1 only: on page 3 its buttons are unprogrammed, on page 1 again
  // they are its own.
  Press({kNavigate});
  ASSERT_EQ(m_panel.CurrentPage(), 3);
  EXPECT_EQ(m_panel.Buttons().GetButton(82)->function, CConfigAtom::kUserDefined);
  Press({1});
  EXPECT_EQ(m_panel.Buttons().GetButton(82)->function, ConfigTag("BSRC"));
  EXPECT_EQ(m_panel.Buttons().GetButton(82)->params[0], 6);
}

// An expansion asks to register at each of its updates (about twice a second): once it is
// registered, its file is not read again and its buttons keep working.
TEST_F(Lx4742StackTest, AnExpansionThatRegistersAgainAndAgainHasItsFileReadOnce) {
  lx::FrozenTickCountForTest clock(1000);
  ASSERT_TRUE(Start(std::string(kStack) + kXYMode));
  const int before = m_host.configLookups[102];
  clock.Advance(100);  // past the 51 ms after the start's refresh: the registration's is drawn
  ASSERT_TRUE(m_panel.RegisterExpansionPanel(102, kExpansionAddress, 46));
  EXPECT_EQ(m_host.configLookups[102], before + 1);
  for (int update = 0; update < 5; ++update) {
    EXPECT_FALSE(m_panel.RegisterExpansionPanel(102, kExpansionAddress, 46)) << update;
  }
  EXPECT_EQ(m_host.configLookups[102], before + 1) << "a registered expansion's file is not read again";
  ASSERT_EQ(m_panel.Expansions().size(), 1u);
  clock.Advance(100);
  EXPECT_TRUE(m_panel.PassExpansionBtnPress(102, 0));
  EXPECT_EQ(m_panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 6) << "its source still presets";
}

// A refresh that a notification brings within 51 ms of the last one is held, and sent when the
// pause ends, not at the next periodic post.
TEST_F(Lx4742StackTest, AHeldRefreshGoesWhenItsPauseEnds) {
  ASSERT_TRUE(Start(std::string(kStack) + kXYMode));
  m_panel.PressButton(-1);
  m_session.Take();
  LxStatus status = sLxFailed;
  const auto notified = std::chrono::steady_clock::now();
  m_panel.DevNotifyEvent({Xpt(kDst01, 1, 3, 1, sLxSuccess)}, &status);
  std::vector<Payload> display;
  while (display.empty() && std::chrono::steady_clock::now() - notified < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    display = OfSize(m_session.Payloads(kPanelOutput), kDisplayBlock);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - notified, std::chrono::milliseconds(500));
  ASSERT_EQ(display.size(), 1u) << "the held refresh was sent";
  EXPECT_NE(std::string(display[0].begin(), display[0].end()).find("SRC03"), std::string::npos)
      << "the new source on the XY page";
}

}  // namespace
}  // namespace lx::panel

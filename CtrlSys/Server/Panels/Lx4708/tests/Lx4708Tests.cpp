// Model 4708 over the demo site's database and an in-process distributor: start-up and its
// keywords, the dispatch table's takes and modes, the lamp pass compared byte for byte with the
// lamp datagrams, and the local and preset files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "Lx4708.h"
#include "Lx4708Files.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {
namespace {

using Payload = std::vector<std::uint8_t>;

constexpr std::int32_t kDst01 = 33;
constexpr std::int32_t kDst02 = 34;
constexpr std::uint16_t kOutputCode = 289;
constexpr std::uint16_t kIlluminationCode = 290;

// Cells 0-15 are the selection buttons, sources 1-4 at 16-19, the function keys from 24 on.
enum Key : int {
  kSource1 = 16,
  kSource3 = 18,
  kGangTake = 24,
  kSave = 25,
  kLoad = 26,
  kMenu = 27,
  kSalvo = 28,
  kLock = 29,
  kDefault = 30,
  kMode = 31,
  kSrcDst = 32,
  kPageDown = 33,
  kPageUp = 34,
  kCategory = 35,
  kLetterKey = 36,
  kClear = 38,
  kTake = 46,
  kLevelAssign = 47,
  kAlias = 53,
  kDestLock = 56,
  kReverse = 50,
  kBroadcast = 51,
  kChop = 52,
};

std::string Button(const char* function, int index, const std::string& values = "0\t0\t0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         values + "\n";
}

std::string Buttons() {
  std::string text;
  for (int cell = 0; cell < 16; ++cell) text += Button("SELECTION", cell, std::to_string(cell) + "\t0\t0\t0\t0\t0");
  for (int n = 0; n < 4; ++n) text += Button("SOURCE", kSource1 + n, std::to_string(n + 1) + "\t0\t0\t0\t0\t0");
  const std::pair<const char*, int> keys[] = {
      {"GANGTAKE", kGangTake}, {"SAVE_PRESET", kSave}, {"LOAD_PRESET", kLoad},   {"MENU", kMenu},
      {"SALVO", kSalvo},       {"PANEL_LOCK", kLock},  {"DEFAULT_STATE", kDefault}, {"XY_MD_MODE", kMode},
      {"SRC_DST_MODE", kSrcDst}, {"PAGE_DOWN", kPageDown}, {"PAGE_UP", kPageUp}, {"CLEAR", kClear},
      {"REVERSE", kReverse},   {"BROADCAST", kBroadcast}, {"CHOP", kChop},   {"TAKE", kTake},
      {"LEVEL_ASSIGN", kLevelAssign}, {"DEST_LOCK", kDestLock}};
  for (const auto& [function, index] : keys) text += Button(function, index);
  // The first keypad key: CAM as source category, MON as destination category, key 1; the second
  // key ("ABC") has no categories.
  text += Button("CATEGORY", kCategory, "1\t3\t0\t1\t0\t0");
  text += Button("CATEGORY", kLetterKey, "0\t0\t0\t2\t0\t0");
  text += Button("ALIAS_NAMES_TOGGLE", kAlias, "7\t0\t0\t0\t0\t0");
  return text;
}

std::string MDConfig(const std::string& extra = "") {
  return "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_MD_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
         "MULTI_DEST_LIMIT\t32\n"
         "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"
         "MULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n" +
         Buttons() + extra;
}

std::string XYConfig(const std::string& extra = "") {
  return "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tLCD_PAGING_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n" +
         Buttons() + extra;
}

// The lamp datagram: every lamp 0 but those listed.
Payload LampMessage(const std::map<int, std::uint8_t>& lit) {
  Payload payload{0x01, 0x00, 0x3A};
  for (int index = 0; index < CLx4708::kButtonCount; ++index) {
    const auto found = lit.find(index);
    payload.push_back(found == lit.end() ? 0 : found->second);
  }
  return payload;
}

class Lx4708Test : public testing::PanelModelTestSite {
 protected:
  void TearDown() override {
    m_model.reset();
    PanelModelTestSite::TearDown();
  }

  bool Start(const std::string& config, const std::string& deviceType = "LX4708") {
    m_model = std::make_unique<CLx4708>();
    const bool ok = m_model->Initialize(StartParams(config, deviceType));
    m_session.Take();
    return ok;
  }

  // A press, as the panel server hands it, followed by the redraw the frame does.
  void Press(int index) {
    m_model->PressButton(index);
    m_model->PressButton(CLxPanelModel::kRedrawIndex);
  }

  // The three lines of a cell in the last cells message sent.
  std::array<std::string, 3> LastCellLines(int cell) {
    const std::vector<Payload> sent = m_session.Payloads(kOutputCode);
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->size() != 421) continue;
      const auto first = it->begin() + 5 + cell * 26 + 2;
      return {std::string(first, first + 8), std::string(first + 8, first + 16), std::string(first + 16, first + 24)};
    }
    return {};
  }

  Payload LastLamps() {
    const std::vector<Payload> sent = m_session.Payloads(kOutputCode);
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->size() == 61) return *it;
    }
    return {};
  }

  std::string PanelFile(const std::string& name) const {
    return (m_folder / ("panel_id" + std::to_string(kPanelId)) / name).string();
  }

  std::unique_ptr<CLx4708> m_model;
};

// ---- start-up and keywords ----

TEST_F(Lx4708Test, StartUpReadsTheKeywordsAndRestsInTheDisplayModesState) {
  ASSERT_TRUE(Start(MDConfig("PANEL_LAYOUT\t4708\nDEF_SRCMST\tTRUE\nPANEL_BUTTON_ILLUMINATION\t90\t30\t2\t3\n"
                             "DEFAULT_ALIAS_NAMES\t5\nHOLD_PRESET_DEFAULT\tTRUE\nMULTI_DEST_LIMIT\t600\n")));
  EXPECT_EQ(m_model->HealthState(), chsLxOK);
  EXPECT_EQ(m_model->InputState(), kMDIdle);  // continuous scrolling is on by default
  EXPECT_EQ(m_model->RouteBuilder().XYRoute().DestinationDevice(), 0);
  EXPECT_EQ(m_model->CellCount(), 8);
  EXPECT_EQ(m_model->TakeOptions()[0], 1);
  EXPECT_EQ(m_model->NameSet(), 5u);
  EXPECT_TRUE(m_model->MDHold());
  EXPECT_EQ(m_model->RouteBuilder().MDRoute().MultiDestLimit(), CMultiDstRoute::kMaxLimit);
  EXPECT_EQ(m_model->Brightness().brightLamps, 90);
  EXPECT_EQ(m_model->Brightness().dimLamps, 30);
  EXPECT_EQ(m_model->Brightness().lcd, (std::array<std::int32_t, 8>{2, 3, 2, 3, 2, 3, 2, 3}));
  EXPECT_EQ(m_model->PresetTimeoutMs(), CLx4708::kDefaultPresetTimeoutMs);
}

TEST_F(Lx4708Test, LayoutAndStartModesFollowTheirKeywords) {
  const std::pair<const char*, int> layouts[] = {{"4708", 8}, {"4716", 16}, {"0", 16}, {"1234", 16}};
  for (const auto& [layout, cells] : layouts) {
    ASSERT_TRUE(Start(XYConfig(std::string("PANEL_LAYOUT\t") + layout + "\n")));
    EXPECT_EQ(m_model->CellCount(), cells) << layout;
    EXPECT_EQ(m_model->InputState(), kXYSource) << layout;
    EXPECT_EQ(m_model->RouteBuilder().XYRoute().DestinationDevice(), kDst01) << layout;
  }
  // Without continuous scrolling the multi-destination mode rests in its source state.
  ASSERT_TRUE(Start(MDConfig("CONTINUOUS_SCROLLING\tFALSE\n")));
  EXPECT_EQ(m_model->InputState(), kMDSource);
}

TEST_F(Lx4708Test, AStartUpThatFailsLeavesNoNotificationRegistered) {
  ASSERT_FALSE(Start(MDConfig(), "LX4707"));
  EXPECT_EQ(m_model->HealthState(), chsLxUninitialized);

  // A file whose tallies cannot be read fails after every line, the XY destination's among them.
  m_model = std::make_unique<CLx4708>();
  LxPanelStartParams params = StartParams(XYConfig(), "LX4708");
  params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig*) { return false; };
  ASSERT_FALSE(m_model->Initialize(params));
  EXPECT_TRUE(m_model->RouteBuilder().RegisteredNotifications().empty());
  std::size_t registered = 0;
  for (const auto& requests : m_distributor->registers) registered += requests.size();
  std::size_t dropped = 0;
  for (const auto& requests : m_distributor->unregisters) dropped += requests.size();
  EXPECT_EQ(registered, dropped);
}

// ---- presses ----

TEST_F(Lx4708Test, AnMDCellAndASourceTakeToTheCellsDestination) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  Press(0);  // DST01's cell
  EXPECT_EQ(m_model->InputState(), kMDSource);
  ASSERT_TRUE(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0)->IsSelected());
  Press(kSource3);
  m_distributor->takes.clear();
  Press(kGangTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst01);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 3);
  // Without the hold the entry is let go and the panel rests again.
  EXPECT_FALSE(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0)->IsSelected());
  EXPECT_EQ(m_model->InputState(), kMDIdle);
}

TEST_F(Lx4708Test, AnXYSourceTakesToTheXYDestinationWithTheTakeOptions) {
  ASSERT_TRUE(Start(XYConfig()));
  Press(-1);
  Press(kReverse);
  Press(kChop);
  EXPECT_EQ(m_model->TakeOptions()[0], 1);
  EXPECT_EQ(m_model->TakeOptions()[1], 1);
  Press(kBroadcast);
  EXPECT_EQ(m_model->TakeOptions()[0], 2);
  Press(kSource3);
  EXPECT_EQ(m_model->CurrentXYPresetSource(), 3);
  m_distributor->takes.clear();
  Press(kGangTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst01);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 3);
  EXPECT_EQ(m_distributor->takes[0].entries[0].oTakeFlags.cMCRouterFlag, 2);
  // The options are spent with the take.
  EXPECT_EQ(m_model->TakeOptions()[0], 0);
  EXPECT_EQ(m_model->InputState(), kXYSource);
}

TEST_F(Lx4708Test, ACategoryNameStepsThroughItsDevicesAndSelectsEachAsXYDestination) {
  ASSERT_TRUE(Start(XYConfig()));
  Press(-1);
  Press(kSrcDst);  // to the destination side
  EXPECT_EQ(m_model->InputState(), kXYDest);
  Press(kCategory);  // MON
  EXPECT_EQ(m_model->InputState(), kXYDestName);
  // The first page-down starts at the category's first device; the steps wrap at both ends.
  const std::pair<int, std::int32_t> steps[] = {
      {kPageDown, kDst01}, {kPageDown, kDst02}, {kPageUp, kDst01}, {kPageUp, kDst01 + 15}, {kPageDown, kDst01}};
  for (const auto& [key, destination] : steps) {
    Press(key);
    EXPECT_EQ(m_model->RouteBuilder().XYRoute().DestinationDevice(), destination) << key;
    EXPECT_EQ(m_model->RememberedXYDestination(), destination) << key;
  }
  EXPECT_TRUE(m_model->NameScroll());
  // Clear with no suffix typed leaves the name: back to choosing a destination.
  Press(kClear);
  EXPECT_EQ(m_model->InputState(), kXYDest);
  EXPECT_FALSE(m_model->NameScroll());
}

TEST_F(Lx4708Test, ADestinationNamedOnAnEmptyCellJoinsTheListOnceAPageAndIsKept) {
  ASSERT_TRUE(Start(MDConfig("CONTINUOUS_SCROLLING\tFALSE\n")));
  Press(-1);
  Press(kSrcDst);
  EXPECT_EQ(m_model->InputState(), kMDDest);
  Press(2);  // the empty cell 2 takes a destination
  Press(kCategory);
  EXPECT_EQ(m_model->InputState(), kMDDestName);
  // DST01 and DST02 are on this page already; DST03 is not.
  for (int step = 0; step < 3; ++step) Press(kPageDown);
  const CMultiDstRouteEntry* entry = m_model->RouteBuilder().MDRoute().FindEntryAtSlot(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->DestinationDevice(), kDst01 + 2);
  EXPECT_EQ(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0)->DestinationDevice(), kDst01);

  ASSERT_TRUE(Start(MDConfig()));
  entry = m_model->RouteBuilder().MDRoute().FindEntryAtSlot(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->DestinationDevice(), kDst01 + 2);
}

TEST_F(Lx4708Test, AnXYLevelCellSelectsThatLevelAlone) {
  ASSERT_TRUE(Start(XYConfig()));
  Press(-1);
  const CSingleDstRoute& xy = m_model->RouteBuilder().XYRoute();
  ASSERT_EQ(xy.CountSelectedLevels(), 3);
  Press(2);  // cell 2 shows the second level
  EXPECT_EQ(xy.CountSelectedLevels(), 1);
  EXPECT_TRUE(xy.IsLevelSelectedAtSlot(1));
  // A take makes the selected level only, and then all levels are selected again.
  Press(kSource3);
  m_distributor->takes.clear();
  Press(kGangTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries.size(), 1u);
  EXPECT_EQ(xy.CountSelectedLevels(), 3);
}

TEST_F(Lx4708Test, ALevelMappingFeedsADestinationLevelFromAnotherSourceLevel) {
  ASSERT_TRUE(Start(XYConfig()));
  Press(-1);
  Press(kSource3);
  Press(kLevelAssign);
  EXPECT_EQ(m_model->InputState(), kSourceLevel);
  Press(1);  // the source's first level
  EXPECT_EQ(m_model->InputState(), kDestLevel);
  Press(2);  // onto the destination's second level
  EXPECT_EQ(m_model->InputState(), kXYSource);
  m_distributor->takes.clear();
  Press(kGangTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  bool mapped = false;
  for (const LxDevTakeData2& entry : m_distributor->takes[0].entries) {
    mapped = mapped || (entry.lDstVLID == 2 && entry.lSrcVLID == 1 && entry.lSrcDevID == 3);
  }
  EXPECT_TRUE(mapped);
}

TEST_F(Lx4708Test, TheAliasKeySwitchesBetweenItsNameSetAndTheConfiguredOne) {
  ASSERT_TRUE(Start(MDConfig("DEFAULT_ALIAS_NAMES\t5\n")));
  Press(-1);
  EXPECT_EQ(m_model->NameSet(), 5u);
  Press(kAlias);
  EXPECT_EQ(m_model->NameSet(), 7u);
  EXPECT_EQ(LastLamps()[3 + kAlias], 0x22);
  Press(kAlias);
  EXPECT_EQ(m_model->NameSet(), 5u);
  EXPECT_EQ(LastLamps()[3 + kAlias], 0x12);
}

TEST_F(Lx4708Test, TheMDListPagesByDigitsAndWrapsAtItsEnds) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  struct Step {
    int key;
    std::int32_t offset;
    std::int32_t typed;
  };
  // Page 1 is the first; keying 1 again would ask for page 11, which does not exist, so the key
  // is dark and refused; clear forgets the digits.
  const Step steps[] = {{kCategory, 0, 1}, {kCategory, 0, 1}, {kClear, 0, 0},
                        {kPageDown, 16, 0}, {kPageDown, 0, 0}, {kPageUp, 16, 0}};
  for (const Step& step : steps) {
    Press(step.key);
    EXPECT_EQ(m_model->MDPageOffset(), step.offset) << step.key;
    EXPECT_EQ(m_model->TypedPageNumber(), step.typed) << step.key;
  }
}

TEST_F(Lx4708Test, TheLockedPanelAnswersOnlyItsLockButton) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  Press(kLock);
  EXPECT_EQ(m_model->InputState(), kLocked);
  EXPECT_EQ(LastLamps(), LampMessage({{kLock, 0x11}}));
  Press(kMode);
  Press(0);
  EXPECT_EQ(m_model->InputState(), kLocked);
  EXPECT_FALSE(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0)->IsSelected());
  Press(kLock);
  EXPECT_EQ(m_model->InputState(), kMDIdle);
}

TEST_F(Lx4708Test, ACrosspointMadeByAnotherClientShowsOnItsCell) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  LxStatus status = sLxUnknownSWError;
  m_model->DevNotifyEvent({Xpt(kDst01, 1, 5, 1, sLxSuccess), Xpt(kDst01, 2, 5, 2, sLxSuccess),
                           Xpt(kDst01, 3, 5, 3, sLxSuccess)},
                          &status);
  std::array<std::string, 3> lines = LastCellLines(0);
  EXPECT_EQ(lines[0], " SRC05  ");
  EXPECT_EQ(lines[2], " DST01  ");
  m_model->DevNotifyEvent({Xpt(kDst01, 1, 7, 1, sLxSuccess), Xpt(kDst01, 2, 7, 2, sLxSuccess),
                           Xpt(kDst01, 3, 7, 3, sLxSuccess)},
                          &status);
  lines = LastCellLines(0);
  EXPECT_EQ(lines[0], " SRC07  ");
}

TEST_F(Lx4708Test, APresetNamedOnTheKeypadIsStoredAndLoadedAfterARestart) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  Press(0);
  Press(kSource3);
  Press(kSave);
  EXPECT_EQ(m_model->InputState(), kTextEntry);
  Press(3);           // preset slot 3
  Press(kLetterKey);  // the cursor starts on "A": one press steps to "B"
  Press(2);           // take it
  Press(0);           // store
  EXPECT_EQ(m_model->InputState(), kMDSource);
  EXPECT_EQ(m_model->PresetName(3), "B");

  ASSERT_TRUE(Start(MDConfig()));
  EXPECT_EQ(m_model->PresetName(3), "B");
  CMultiDstRouteEntry* entry = m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->IsSelected());
  Press(-1);
  Press(kLoad);
  EXPECT_EQ(m_model->InputState(), kTextEntry);
  Press(3);
  EXPECT_EQ(m_model->InputState(), kMDIdle);
  EXPECT_TRUE(entry->IsSelected());
  EXPECT_EQ(entry->GetPresetDevice(), 3);
}

TEST_F(Lx4708Test, TheSalvoListRunsTheSelectedSalvoAndReturnsToTheStateItInterrupted) {
  ASSERT_TRUE(Start(MDConfig("SALVO_INDEX_ENTRY\t1\t1\n")));
  Press(-1);
  Press(kSalvo);
  EXPECT_EQ(m_model->InputState(), kSalvoList);
  Press(0);
  Press(kTake);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  Press(kSalvo);
  EXPECT_EQ(m_model->InputState(), kMDIdle);
}

// ---- lamps ----

TEST_F(Lx4708Test, TheLampPassLightsWhatEachStateOffers) {
  ASSERT_TRUE(Start(MDConfig()));
  Press(-1);
  // The distributor answers every destination as locked by user 1, so the entries' cells are red.
  // At rest: the two entries' cells, the page keys of a two-page list, the digit keys of its
  // pages 1 and 2.
  const std::map<int, std::uint8_t> idle = {
      {0, 0x15},      {1, 0x15},     {kLoad, 0x12},    {kCategory, 0x12}, {kLetterKey, 0x12}, {kPageDown, 0x12}, {kPageUp, 0x12},
      {kDefault, 0x12}, {kSalvo, 0x12}, {kMenu, 0x12}, {kLock, 0x11},     {kReverse, 0x12},  {kBroadcast, 0x12},
      {kChop, 0x12}, {kAlias, 0x12}};
  EXPECT_EQ(LastLamps(), LampMessage(idle));

  // Choosing a source for DST01: its cell bright, the empty cells dim, the sources and the source
  // category; the first page has no page above it.
  Press(0);
  std::map<int, std::uint8_t> source = {{0, 0x25},       {kSource1, 0x12},  {kSource1 + 1, 0x12}, {kSource3, 0x12},
                                        {kSource3 + 1, 0x12}, {kLoad, 0x12}, {kMenu, 0x12},       {kSalvo, 0x12},
                                        {kLock, 0x11},   {kDefault, 0x12},  {kMode, 0x21},        {kSrcDst, 0x22},
                                        {kPageDown, 0x12}, {kCategory, 0x12}, {kClear, 0x12},      {kReverse, 0x12},
                                        {kBroadcast, 0x12}, {kChop, 0x12}, {kAlias, 0x12}};
  for (int cell = 2; cell < 16; ++cell) source[cell] = 0x12;
  source[1] = 0x15;
  EXPECT_EQ(LastLamps(), LampMessage(source));

  // With a preset the take and preset keys light (the cell stays red while the lock holds).
  Press(kSource1);
  source[kGangTake] = 0x12;
  source[kSave] = 0x12;
  EXPECT_EQ(LastLamps(), LampMessage(source));
}

TEST_F(Lx4708Test, TheXYSourceLampsFollowTheDestinationAndThePreset) {
  ASSERT_TRUE(Start(XYConfig()));
  Press(-1);
  // DST01 on cell 0, its three levels selected on cells 1 to 3 and the cells without a level dim;
  // the levels fit on the first page, so no page key is lit.
  std::map<int, std::uint8_t> lamps = {{0, 0x11},        {kSource1, 0x12}, {kSource1 + 1, 0x12}, {kSource3, 0x12},
                                       {kSource3 + 1, 0x12}, {kClear, 0x12}, {kDefault, 0x12},   {kSalvo, 0x12},
                                       {kMenu, 0x12},    {kMode, 0x22},     {kSrcDst, 0x22},      {kLock, 0x11},
                                       {kCategory, 0x12}, {kReverse, 0x12}, {kBroadcast, 0x12},   {kChop, 0x12},
                                       {kAlias, 0x12}};
  for (int cell = 1; cell < 16; ++cell) lamps[cell] = cell <= 3 ? 0x22 : 0x12;
  EXPECT_EQ(LastLamps(), LampMessage(lamps));
  // With a preset the levels turn yellow, and the take and the level mapping are offered.
  Press(kSource3);
  for (int cell = 1; cell <= 3; ++cell) lamps[cell] = 0x26;
  lamps[kGangTake] = 0x12;
  lamps[kLevelAssign] = 0x12;
  EXPECT_EQ(LastLamps(), LampMessage(lamps));
}

TEST_F(Lx4708Test, TheDestinationLockKeyIsOfferedOnlyWhenItsOptionIsOn) {
  const std::pair<const char*, std::uint8_t> cases[] = {{"", 0x11}, {"ENABLE_DL\tTRUE\n", 0x11}, {"ENABLE_DL\tFALSE\n", 0}};
  for (const auto& [option, lamp] : cases) {
    ASSERT_TRUE(Start(XYConfig(option)));
    Press(-1);
    Press(kSrcDst);
    ASSERT_EQ(m_model->InputState(), kXYDest);
    const Payload lamps = LastLamps();
    ASSERT_FALSE(lamps.empty());
    EXPECT_EQ(lamps[3 + kDestLock], lamp) << option;
  }
}

TEST_F(Lx4708Test, PageKeysGoDarkAfterThePageLockTimeoutUntilTheNextPress) {
  ASSERT_TRUE(Start(MDConfig("LOCK_PAGE_AFTER_TIMEOUT\tTRUE\n")));
  SetTickCountForTest(1000);
  Press(-1);  // starts the timer
  EXPECT_EQ(LastLamps()[3 + kPageDown], 0x12);
  // The count runs on from 1000 while the press is handled: the timer started at 1000 plus that
  // time, which a loaded machine can make many milliseconds, so the count is put well past it.
  constexpr std::uint32_t kPressMargin = 5000;
  SetTickCountForTest(1000 + CLx4708::kDefaultPresetTimeoutMs + kPressMargin);
  Press(-1);
  Payload lamps = LastLamps();
  ASSERT_FALSE(lamps.empty());
  EXPECT_EQ(lamps[3 + kPageDown], 0);
  EXPECT_EQ(lamps[3 + kPageUp], 0);
  Press(kReverse);
  lamps = LastLamps();
  ASSERT_FALSE(lamps.empty());
  EXPECT_EQ(lamps[3 + kPageDown], 0x12);
}

// ---- files ----

TEST_F(Lx4708Test, TheLocalFileReadsBackWhatItsWriterWrote) {
  Lx4708Brightness brightness;
  brightness.brightLamps = 80;
  brightness.dimLamps = 20;
  brightness.lcd = {1, 2, 3, 1, 2, 3, 1, 2};
  const std::vector<LocalSalvoRow> salvos = {{0, "STUDIO A CAMERAS", "0 a.svo"}, {3, "NEWS", "3.svo"}};
  std::istringstream in(FormatLx4708LocalFile(brightness, salvos));
  const Lx4708LocalFile file = ReadLx4708LocalFile(in);
  ASSERT_TRUE(file.lampLevels);
  EXPECT_EQ(*file.lampLevels, std::make_pair(80, 20));
  ASSERT_TRUE(file.lcdLevels);
  EXPECT_EQ(*file.lcdLevels, brightness.lcd);
  EXPECT_EQ(file.salvos, salvos);

  // A listed file is named only, so that it lies in the panel's own salvo folder.
  std::istringstream foreign("LOCAL_SALVO_INDEX_ENTRY\t2\tOTHER\t../../../etc/passwd\n"
                             "LOCAL_SALVO_INDEX_ENTRY\t4\tDOTS\t..\n");
  const Lx4708LocalFile read = ReadLx4708LocalFile(foreign);
  ASSERT_EQ(read.salvos.size(), 2u);
  EXPECT_EQ(read.salvos[0].fileName, "passwd");
  EXPECT_EQ(read.salvos[1].fileName, "");
}

TEST_F(Lx4708Test, LocalSalvosComeBackAcrossARestartAndPendingStepsStayPending) {
  const std::string salvoFile = PanelFile("localsalvos/0 a.svo");
  std::filesystem::create_directories(std::filesystem::path(salvoFile).parent_path());
  std::ofstream(salvoFile) << "stored";
  std::ofstream(PanelFile("local.708")) << FormatLx4708LocalFile({}, {{0, "STUDIO A", "0 a.svo"}});
  ASSERT_TRUE(Start(MDConfig()));
  const SalvoEntry* salvo = m_model->RouteBuilder().GetSalvoByIndex(0);
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->name, "STUDIO A");
  EXPECT_EQ(std::filesystem::path(salvo->filePath), std::filesystem::path(salvoFile));

  // Steps recorded but not saved: opening the salvo list reads the file again and writes none.
  m_model->LocalSalvos().StartRecording();
  LxDevTakeData2 take{};
  take.lDstVLID = 1;
  take.lSrcDevID = 2;
  take.lSrcVLID = 1;
  m_model->LocalSalvos().RecordTake(kDst01, {take});
  Press(-1);
  Press(kSalvo);
  EXPECT_EQ(m_model->InputState(), kSalvoList);
  std::ifstream in(salvoFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "stored");
  EXPECT_EQ(m_model->LocalSalvos().Steps().size(), 1u);

  // The menu writes the file again, and a new panel object reads the same salvo.
  EXPECT_TRUE(m_model->SaveLocalConfig());
  ASSERT_TRUE(Start(MDConfig()));
  salvo = m_model->RouteBuilder().GetSalvoByIndex(0);
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->name, "STUDIO A");
  EXPECT_EQ(std::filesystem::path(salvo->filePath), std::filesystem::path(salvoFile));
}

TEST_F(Lx4708Test, BrightnessFromTheLocalFileIsCheckedAsItsReaderRequires) {
  struct Case {
    std::int32_t bright, dim;
    std::int32_t startBright, startDim;  // after the start-up's read
    std::int32_t reloadBright, reloadDim;  // after the menu's reload
  };
  const Case cases[] = {{30, 30, 100, 40, 100, 40}, {100, 95, 100, 95, 100, 40}, {100, 200, 100, 40, 100, 0},
                        {70, 20, 70, 20, 70, 20}};
  for (const Case& c : cases) {
    Lx4708Brightness brightness;
    brightness.brightLamps = c.bright;
    brightness.dimLamps = c.dim;
    std::ofstream(PanelFile("local.708")) << FormatLx4708LocalFile(brightness, {});
    ASSERT_TRUE(Start(MDConfig()));
    EXPECT_EQ(m_model->Brightness().brightLamps, c.startBright) << c.bright << "/" << c.dim;
    EXPECT_EQ(m_model->Brightness().dimLamps, c.startDim) << c.bright << "/" << c.dim;
    m_model->LoadIllumination();
    EXPECT_EQ(m_model->Brightness().brightLamps, c.reloadBright) << c.bright << "/" << c.dim;
    EXPECT_EQ(m_model->Brightness().dimLamps, c.reloadDim) << c.bright << "/" << c.dim;
    const std::vector<Payload> sent = m_session.Payloads(kIlluminationCode);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Payload{0x0A, 0x20, static_cast<std::uint8_t>(c.reloadBright), 0x10,
                                    static_cast<std::uint8_t>(c.reloadDim), 0x50, 1, 0x60, 3, 0x70, 1, 0x80, 3, 0x90,
                                    1, 0xA0, 3, 0xB0, 1, 0xC0, 3}));
  }
}

TEST_F(Lx4708Test, APresetKeepsItsWholeDescriptionAndTheEntriesThatCouldTake) {
  ASSERT_TRUE(Start(MDConfig()));
  for (int slot = 0; slot < 7; ++slot) EXPECT_EQ(m_model->PresetName(slot), "") << slot;
  EXPECT_EQ(m_model->PresetName(7), ".");
  Press(-1);
  Press(0);
  Press(kSource3);
  m_model->SavePreset(3, "STUDIO A");
  EXPECT_EQ(m_model->PresetName(3), "STUDIO A");
  std::ifstream in(PanelFile("presets/3.pst"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\n"
            "PRESET_NAME\tSTUDIO A\t3\n"
            "PRESET_ENTRY\t0\t3\t1\n");

  // After a restart the name is read whole and the preset sets the entry again.
  ASSERT_TRUE(Start(MDConfig()));
  EXPECT_EQ(m_model->PresetName(3), "STUDIO A");
  CMultiDstRouteEntry* entry = m_model->RouteBuilder().MDRoute().FindEntryAtSlot(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->IsSelected());
  m_model->LoadPreset(3);
  EXPECT_TRUE(entry->IsSelected());
  EXPECT_EQ(entry->GetPresetDevice(), 3);
  EXPECT_TRUE(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(1) != nullptr);
  EXPECT_FALSE(m_model->RouteBuilder().MDRoute().FindEntryAtSlot(1)->IsSelected());
}

}  // namespace
}  // namespace lx::panel

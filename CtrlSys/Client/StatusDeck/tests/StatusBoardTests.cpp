// The status grid on the demo site's local database object (destinations DST01 = 33 on, of which
// DST29 = 61 to DST32 carry video only; levels VIDEO 1, AUD1 2, AUD2 3) with a router control
// object that answers the initial status from a table: texts, colours, flashes and fades.
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include "ModelTestSupport.h"
#include "StatusBoard.h"

namespace {

using namespace lx::statusdeck;
using kc5300::testing::kAudio1;
using kc5300::testing::kAudio2;
using kc5300::testing::kDst01;
using kc5300::testing::kDst02;
using kc5300::testing::kVideo;
using kc5300::testing::kVideoOnlyDst;

// After the first tick red and blue are at 87; 84 more steps of 2 bring them to 255. At 50
// milliseconds a tick the whole fade takes 4.25 seconds.
constexpr int kFadeTicks = 85;  // flash green to white, light blue, light red or light yellow

// Answers each destination level from `routes` (source 1 on success otherwise), in slices recorded.
class StatusAnswers : public kc5300::testing::FakeRouterControl {
 public:
  std::map<std::pair<std::int32_t, std::int32_t>, LxDevDstXPTAndLPRInfo> routes;
  std::vector<std::size_t> slices;
  // Returned after the answers are filled in and with a status of success, so a test that sets a
  // failure proves that the board looks at the call's own result.
  HRESULT result = S_OK;

  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& asked, std::vector<LxDevDstXPTAndLPRInfo>* info,
                              LxStatus* status) override {
    slices.push_back(asked.size());
    info->clear();
    // One answer per question, in the same order. No destination is filled in, so the position
    // alone ties an answer to its question.
    for (const LxDevIDAndVLID& a : asked) {
      const auto it = routes.find({a.lDevID, a.lVLID});
      info->push_back(it != routes.end() ? it->second : Routed(1, sLxSuccess, lprLxRelease));
    }
    *status = sLxSuccess;
    return result;
  }
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& asked, std::vector<LxDevDstXPTInfo>* info,
                        LxStatus* status) override {
    std::vector<LxDevDstXPTAndLPRInfo> full;
    GetXPTAndLPRForDsts(asked, &full, status);
    info->clear();
    for (const auto& f : full) info->push_back({f.lSrcDevID, f.lSrcVLID, f.eDstStatus});
    return result;
  }

  static LxDevDstXPTAndLPRInfo Routed(std::int32_t source, LxStatus status, LxLockProtRel lpr) {
    LxDevDstXPTAndLPRInfo info{};
    info.lSrcDevID = source;
    info.eDstStatus = status;
    info.oDstLPR.eState = lpr;
    return info;
  }
};

// The destination is written twice, in the request and in the event itself. Lock events in these
// tests pass source 0, which must not reach the cell's text.
LxDevNotifyData Event(LxDevNotifyCriteria criterion, std::int32_t dst, std::int32_t level, std::int32_t src,
                      LxStatus status = sLxSuccess, LxLockProtRel lpr = lprLxRelease) {
  LxDevNotifyData e{};
  e.oNotifyRequest = {dst, criterion};
  e.lDstDevID = dst;
  e.lDstVLID = level;
  e.lSrcDevID = src;
  e.eDstStatus = status;
  e.oLPR.eState = lpr;
  return e;
}

class StatusBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = kc5300::testing::DemoLocalDB();
    board.SetLocalDB(db.Get());
    control = MakeComObject<StatusAnswers>();
  }

  // Parses into the configuration that the board refers to, then lets the board shape the grid and
  // ask for the initial status. Routes must be in place before. A failed ASSERT here leaves this
  // method alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void Load(const std::string& file) {
    ParseDisplayFile(file, config, [](const std::string& m) { ADD_FAILURE() << m; });
    board.Build();
    ASSERT_TRUE(board.FillInitialStatus(*control));
  }
  // Steps the fades directly, without waiting. The grid's timer needs a running event loop, which
  // these tests do not have, so it adds no steps of its own.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) grid.FadeTick();
  }
  void Screenshot(const std::string& name) {
    std::filesystem::create_directories(LX_SCREENSHOT_DIR);
    grid.resize(560, 30 * grid.rowCount() + 10);
    EXPECT_TRUE(grid.grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
  }

  ComPtr<CLxLocalDB> db;
  ComPtr<StatusAnswers> control;
  DisplayConfig config;
  StatusGrid grid;
  StatusBoard board{config, grid};
};

constexpr const char* kThreeLevels = "LEVEL 1 1\nLEVEL 2 2\nLEVEL 3 3\n";

TEST_F(StatusBoardTest, TheLevelsLayoutNamesLevelsAndDestinationsAndMarksLevelsADestinationLacks) {
  // Destination 33 has all three levels, 61 has video only and 9999 has no name in the database.
  ASSERT_NO_FATAL_FAILURE(Load(std::string(kThreeLevels) + "DEVICE 1 1 33\nDEVICE 2 1 61\nDEVICE 3 1 9999\n"));
  // Three rows and the header row; three levels and the column of names. Row 3 exists although its
  // name stays blank.
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.columnCount(), 4);
  EXPECT_EQ(grid.Text(0, 1) + grid.Text(0, 2) + grid.Text(0, 3), "VIDEOAUD1AUD2");
  EXPECT_EQ(grid.Text(1, 0), "DST01");
  EXPECT_EQ(grid.Text(1, 2), "SRC01");
  EXPECT_EQ(grid.Text(2, 0), "DST29");
  EXPECT_EQ(grid.Text(2, 1), "SRC01");
  EXPECT_EQ(grid.Text(2, 2), kMissingLevelText);
  EXPECT_EQ(grid.Text(2, 3), kMissingLevelText);
  EXPECT_EQ(grid.Text(3, 0), "") << "a destination without a name gets no row";
  Screenshot("levels-layout");
}

TEST_F(StatusBoardTest, EachStatusAndLockShowsItsTextAndColour) {
  struct Case {
    LxStatus status;
    LxLockProtRel lpr;
    std::int32_t source;
    std::string text;
    Colour colour;
  };
  // The lock state decides the colour before the status does: the same sLxTLSuccess is light blue
  // when released and light red when locked. The text follows the status, so an offline router
  // under a path protect reads Offline on light yellow.
  const Case cases[] = {
      {sLxSuccess, lprLxRelease, 2, "SRC02", kWhite},
      {sLxMCPortSlaveBroadcast, lprLxRelease, 2, "SRC02", kWhite},
      {sLxTLSuccess, lprLxRelease, 3, "SRC03", kLightBlue},
      {sLxTLFanInBreakaway, lprLxRelease, 3, "SRC03", kLightBlue},
      {sLxTLSuccess, lprLxLock, 3, "SRC03", kLightRed},
      {sLxSuccess, lprLxPathLock, 2, "SRC02", kLightRed},
      {sLxSuccess, lprLxProtect, 2, "SRC02", kLightYellow},
      {sLxRouterOffline, lprLxPathProtect, 2, "Offline", kLightYellow},
      {sLxSuccess, lprLxRelease, 9999, kUnknownSourceText, kWhite},
      {sLxUnknownPortStatus, lprLxRelease, 2, kUnknownSourceText, kWhite},
      {sLxInvalidSrc, lprLxRelease, 2, kUnknownSourceText, kWhite},
      {sLxTLUnknownSrc, lprLxRelease, 2, kUnknownSourceText, kWhite},
      {sLxFreeSrc, lprLxRelease, 2, "FREE", kWhite},
      {sLxEmbedderBypassed, lprLxRelease, 2, "EmbedOff", kWhite},
      {sLxInvalidDevice, lprLxRelease, 2, "        ", kWhite},
  };
  std::string file = "LEVEL 1 1\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::int32_t dst = kDst01 + static_cast<std::int32_t>(i);
    file += "DEVICE " + std::to_string(i + 1) + " 1 " + std::to_string(dst) + "\n";
    // Fifteen cases take destinations 33 to 47, all below 61, where the video-only ones begin. The
    // routes are set before Load asks for them.
    control->routes[{dst, kVideo}] = StatusAnswers::Routed(cases[i].source, cases[i].status, cases[i].lpr);
  }
  ASSERT_NO_FATAL_FAILURE(Load(file));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(grid.Text(row, 1), cases[i].text);
    // No tick has run, so the initial status must be in its final colour at once.
    EXPECT_EQ(grid.BackColour(row, 1), cases[i].colour);
  }
  Screenshot("statuses-and-locks");
}

TEST_F(StatusBoardTest, TheInitialStatusIsAskedForInSlicesOf128) {
  std::string file = kThreeLevels;
  // 100 rows of 3 levels make 300 questions: 128 + 128 + 44. Every row shows the same device, so
  // equal questions are not merged.
  for (int row = 1; row <= 100; ++row) file += "DEVICE " + std::to_string(row) + " 1 33\n";
  ASSERT_NO_FATAL_FAILURE(Load(file));
  EXPECT_EQ(control->slices, (std::vector<std::size_t>{128, 128, 44}));
  // The last cell is filled from the short last slice.
  EXPECT_EQ(grid.Text(100, 3), "SRC01");
}

TEST_F(StatusBoardTest, AFailedInitialStatusIsReported) {
  // Load is not used because it requires the initial status to succeed.
  ParseDisplayFile(std::string(kThreeLevels) + "DEVICE 1 1 33\n", config, [](const std::string&) {});
  board.Build();
  control->result = E_FAIL;
  EXPECT_FALSE(board.FillInitialStatus(*control));
}

TEST_F(StatusBoardTest, ACrosspointChangeFlashesAndFadesWhileALockRecoloursAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string(kThreeLevels) + "DEVICE 1 1 33\nDEVICE 2 1 33\n"));
  board.Apply({Event(dncLxXPT, kDst01, kAudio1, 5)});
  for (int row : {1, 2}) {
    EXPECT_EQ(grid.Text(row, 2), "SRC05") << "both rows of the device follow it";
    EXPECT_TRUE(grid.IsFading(row, 2));
  }
  Ticks(1);
  EXPECT_EQ(grid.BackColour(1, 2), Rgb(87, 255, 87));
  // This makes 84 ticks, one short of the end; the next one reaches white.
  Ticks(kFadeTicks - 2);
  EXPECT_NE(grid.BackColour(1, 2), kWhite);
  Ticks(1);
  EXPECT_EQ(grid.BackColour(1, 2), kWhite);

  // Two changes in a row, then a lock: the cell is light red at once and stays so.
  board.Apply({Event(dncLxXPT, kDst01, kVideo, 6), Event(dncLxXPT, kDst01, kVideo, 7)});
  // Stops in the middle of the fade, so that the lock has a running one to end.
  Ticks(10);
  board.Apply({Event(dncLxDstLPR, kDst01, kVideo, 0, sLxSuccess, lprLxLock)});
  EXPECT_EQ(grid.BackColour(1, 1), kLightRed);
  EXPECT_FALSE(grid.IsFading(1, 1));
  // Twice the length of a fade: one left running would have painted over the light red by now.
  Ticks(2 * kFadeTicks);
  EXPECT_EQ(grid.BackColour(1, 1), kLightRed);
  EXPECT_EQ(grid.Text(1, 1), "SRC07");
}

// Each cell keeps its own state: a lock on one level of a destination colours that level only.
TEST_F(StatusBoardTest, ALockOnOneLevelLeavesTheOtherLevelsOfTheRowAlone) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string(kThreeLevels) + "DEVICE 1 1 33\n"));
  board.Apply({Event(dncLxDstLPR, kDst01, kVideo, 0, sLxSuccess, lprLxLock)});
  // Same row, other level: this fade must run its course beside the locked cell, and end in light
  // blue because of its status.
  board.Apply({Event(dncLxXPT, kDst01, kAudio2, 4, sLxTLSuccess)});
  Ticks(kFadeTicks + 1);
  EXPECT_EQ(grid.BackColour(1, 1), kLightRed);
  EXPECT_EQ(grid.BackColour(1, 2), kWhite);
  EXPECT_EQ(grid.BackColour(1, 3), kLightBlue);
}

TEST_F(StatusBoardTest, AnOfflineRouterChangesTheTextAndLeavesTheColour) {
  control->routes[{kDst01, kVideo}] = StatusAnswers::Routed(2, sLxTLSuccess, lprLxRelease);
  ASSERT_NO_FATAL_FAILURE(Load(std::string(kThreeLevels) + "DEVICE 1 1 33\n"));
  // The cell is light blue from the initial status. The event replaces the text but starts no
  // fade, so that colour stays.
  board.Apply({Event(dncLxXPT, kDst01, kVideo, 2, sLxRouterOffline)});
  EXPECT_EQ(grid.Text(1, 1), "Offline");
  EXPECT_FALSE(grid.IsFading(1, 1));
  EXPECT_EQ(grid.BackColour(1, 1), kLightBlue);
}

TEST_F(StatusBoardTest, ThePrimaryLevelLayoutShowsEachDestinationOnItsFirstLevelOnly) {
  control->routes[{kDst02, kVideo}] = StatusAnswers::Routed(8, sLxSuccess, lprLxRelease);
  // Each pair takes two columns, name and status: pair 2 fills columns 2 and 3, which makes four
  // in all. No LEVEL line is needed.
  ASSERT_NO_FATAL_FAILURE(Load("DISPLAY_PRIMARY_LEVEL TRUE\nDEVICE 1 1 33\nDEVICE 1 2 34\nDEVICE 2 2 61\n"));
  EXPECT_EQ(grid.columnCount(), 4);
  EXPECT_EQ(grid.Text(0, 0) + "|" + grid.Text(0, 1) + "|" + grid.Text(0, 2), "Destination|Status|Destination");
  EXPECT_EQ(grid.Text(1, 0), "DST01");
  EXPECT_EQ(grid.Text(1, 2), "DST02");
  EXPECT_EQ(grid.Text(1, 3), "SRC08");
  EXPECT_EQ(grid.Text(2, 2), "DST29");
  EXPECT_EQ(grid.BackColour(2, 2), kGold);
  EXPECT_EQ(grid.BackColour(2, 3), kPaleGreen);
  board.Apply({Event(dncLxXPT, kDst02, kAudio1, 9), Event(dncLxDstLPR, kDst02, kVideo, 0, sLxSuccess, lprLxLock)});
  EXPECT_EQ(grid.Text(1, 3), "SRC08") << "events for other levels and locks change nothing";
  board.Apply({Event(dncLxXPT, kDst02, kVideo, 10)});
  EXPECT_EQ(grid.Text(1, 3), "SRC10");
  EXPECT_EQ(grid.BackColour(1, 3), kPaleGreen);
  Screenshot("primary-level-layout");
}

}  // namespace

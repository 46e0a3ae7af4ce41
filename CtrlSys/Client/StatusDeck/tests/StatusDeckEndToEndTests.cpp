// The status client's window on Qt's offscreen platform against the run command's controller on
// the demo site (root only: the controller runs in a network namespace of the test's own): it
// shows the demo's status display, follows another client's takes, says when the controller is
// gone and, once it is back, starts afresh with the controller's state.
#include "DeckTestSupport.h"

namespace {

using namespace statusdeck::testing;

TEST_F(DeckAgainstTheController, ShowsTheDemoSiteAndFollowsAnotherClientsTakes) {
  deck = MakeDeck();
  ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
  deck->show();
  EXPECT_EQ(prompts->told, std::vector<std::string>{});
  EXPECT_EQ(deck->Title(), "Demo site destinations");
  EXPECT_EQ(deck->windowTitle().toStdString(),
            "KC5390 Status Deck:  (TCP/IP) " + m_site.installRoot + "/usersys/live/DEFAULT.390");
  lx::statusdeck::StatusGrid& grid = deck->Grid();
  ASSERT_EQ(grid.rowCount(), 13);
  EXPECT_EQ(grid.Text(0, 1) + " " + grid.Text(0, 2) + " " + grid.Text(0, 3), "VIDEO AUD1 AUD2");
  EXPECT_EQ(grid.Text(1, 0), "DST01");
  EXPECT_EQ(grid.Text(9, 0), "DST29");
  EXPECT_EQ(grid.Text(9, 2), lx::statusdeck::kMissingLevelText);
  EXPECT_LE(grid.rowViewportPosition(12) + grid.rowHeight(12), grid.viewport()->height())
      << "the default window shows every destination of the demo";
  SaveScreenshot(*deck, "deck-started");

  ASSERT_NO_FATAL_FAILURE(Take(kDst01 + 1, 7));
  for (int column : {1, 2, 3}) {
    EXPECT_TRUE(WaitForCell(*deck, 2, column, "SRC07")) << "column " << column << ": " << grid.Text(2, column);
  }
  SaveScreenshot(*deck, "deck-after-take");
  EXPECT_TRUE(grid.IsFading(2, 3)) << "the change flashes";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.IsFading(2, 3) && grid.BackColour(2, 3) == lx::statusdeck::kWhite; },
                              kWaitMs));

  // A database change that the controller announces reloads the file, which registers afresh:
  // the grid goes on following the takes.
  std::ofstream(m_site.installRoot + "/usersys/live/DEFAULT.390", std::ios::trunc)
      << "TITLE Changed\nLEVEL 1 1\nDEVICE 1 1 34\nDEVICE 2 1 35\n";
  ASSERT_EQ(other->ManualNotifyDataChange(), sLxSuccess);
  ASSERT_TRUE(QTest::qWaitFor([&] { return deck->Title() == "Changed"; }, kWaitMs)) << deck->Title().toStdString();
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.Text(1, 0) + " " + grid.Text(1, 1), "DST02 SRC07");
  ASSERT_NO_FATAL_FAILURE(Take(kDst01 + 1, 8));
  EXPECT_TRUE(WaitForCell(*deck, 1, 1, "SRC08")) << grid.Text(1, 1);
  EXPECT_EQ(prompts->told, std::vector<std::string>{});
}

TEST_F(DeckAgainstTheController, AControllerStoppedAndStartedAgainIsToldAndResynchronised) {
  deck = MakeDeck();
  ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
  deck->show();
  const QString caption = deck->windowTitle();
  ASSERT_NO_FATAL_FAILURE(Take(kDst01, 5));
  ASSERT_TRUE(WaitForCell(*deck, 1, 2, "SRC05"));

  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return deck->windowTitle() == lx::statusdeck::kLostConnectionCaption; }, kWaitMs))
      << deck->windowTitle().toStdString();
  SaveScreenshot(*deck, "deck-connection-lost");
  EXPECT_EQ(prompts->asked, std::vector<std::string>{}) << "no question while the controller is gone";

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return relaunches == 1; }, kReconnectWaitMs));
  EXPECT_EQ(prompts->asked, (std::vector<std::string>{
                                "LX4000 Status: Connection to the LX4000 has been reestablished.  This application "
                                "should resynchronize with the LX4000 system.  Should we do so now?"}));
  EXPECT_EQ(deck->windowTitle(), caption);
  EXPECT_FALSE(deck->isVisible()) << "the old window closes for the new one";

  // The new start shows what the controller has now (the emulator's audio levels began afresh).
  other = std::make_unique<CEECPProtocolClient>(kLoopback);
  const auto fresh = MakeDeck();
  ASSERT_TRUE(fresh->Start()) << ::testing::PrintToString(prompts->told);
  fresh->show();
  for (auto [column, level] : {std::pair{1, 1}, {2, 2}, {3, 3}}) {
    char name[8];
    std::snprintf(name, sizeof name, "SRC%02d", RoutedSource(kDst01, level));
    EXPECT_EQ(fresh->Grid().Text(1, column), name) << "level " << level;
  }
  SaveScreenshot(*fresh, "deck-resynchronised");
}

// Another client's burst of takes while the window's thread is busy overflows its queue: the window
// says its status may be wrong, reads it again, and then shows what the routers hold.
TEST_F(DeckAgainstTheController, ANotificationBurstLeavesTheRoutersRealState) {
  deck = MakeDeck();
  ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
  deck->show();
  const QString caption = deck->windowTitle();
  constexpr int kTakes = 10000, kDestinations = 8;
  for (int i = 0; i < kTakes; ++i) {  // the window's thread runs no event loop meanwhile
    ASSERT_NO_FATAL_FAILURE(Take(kDst01 + i % kDestinations, 1 + (i * 7 + i / kDestinations) % 28));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return deck->DroppedHandOvers() > 0; }, kWaitMs)) << "the burst overflowed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return deck->windowTitle() == caption; }, kWaitMs))
      << deck->windowTitle().toStdString();
  lx::statusdeck::StatusGrid& grid = deck->Grid();
  // A take is answered before the router reports it made, so the last takes of the burst may still
  // reach the controller's state while the cells are compared: each cell is compared with what the
  // controller reports at that moment, until the two agree.
  for (int row = 1; row <= kDestinations; ++row) {
    for (int level : {1, 2, 3}) {
      char name[8] = "";
      const bool agree = QTest::qWaitFor(
          [&] {
            std::snprintf(name, sizeof name, "SRC%02d", RoutedSource(kDst01 + row - 1, level));
            return grid.Text(row, level) == name;
          },
          2000);
      EXPECT_TRUE(agree) << "row " << row << " level " << level << ": " << grid.Text(row, level) << " not " << name;
    }
  }
  SaveScreenshot(*deck, "deck-after-burst");
  EXPECT_EQ(prompts->told, std::vector<std::string>{});
}

// The client to the controller, but the controller refuses part of every registration.
class RefusingClient : public CEECPProtocolClient {
 public:
  RefusingClient() : CEECPProtocolClient(true) {}
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    const HRESULT hr = CEECPProtocolClient::DevRegisterNotify(sink, requests, status);
    *status = sLxPartialSuccess;
    return hr;
  }
};

// A registration the controller refuses leaves cells that will not follow the routers: the
// operator is told.
TEST_F(DeckAgainstTheController, ARefusedNotificationRegistrationIsTold) {
  lx::statusdeck::StatusDeckServices services = lx::statusdeck::StatusDeckServices::Defaults();
  services.prompts = prompts;
  services.makeClient = [] { return std::make_unique<RefusingClient>(); };
  deck = std::make_unique<StatusDeckDialog>(std::move(services));
  ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
  EXPECT_EQ(prompts->told, std::vector<std::string>{std::string("KC5390 Error: ") + lx::statusdeck::kRegistrationRefused});
}

// What the window does with the client's connection reports, as the client makes them.
TEST_F(DeckAgainstTheController, ANoToTheResyncQuestionKeepsTheWindowAndTheQuestionComesAgain) {
  deck = MakeDeck();
  ASSERT_TRUE(deck->Start());
  deck->show();
  const QString caption = deck->windowTitle();
  EXPECT_EQ(prompts->asked, std::vector<std::string>{}) << "the first connection asks nothing";

  prompts->answer = false;
  deck->ConnectionLost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return deck->windowTitle() == lx::statusdeck::kLostConnectionCaption; }, kWaitMs));
  deck->ConnectionMade();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompts->asked.size() == 1; }, kWaitMs));
  EXPECT_EQ(deck->windowTitle(), caption);
  EXPECT_TRUE(deck->isVisible());
  EXPECT_EQ(relaunches, 0);
  ASSERT_NO_FATAL_FAILURE(Take(kDst01 + 3, 11));
  EXPECT_TRUE(WaitForCell(*deck, 4, 1, "SRC11")) << "the same window goes on";

  prompts->answer = true;
  deck->ConnectionLost();
  deck->ConnectionMade();
  ASSERT_TRUE(QTest::qWaitFor([&] { return relaunches == 1; }, kWaitMs));
  EXPECT_EQ(prompts->asked.size(), 2u);
  EXPECT_FALSE(deck->isVisible());
}

// The limits hold at start-up: 2048 destination entries, and 32 levels in the levels layout only.
TEST_F(DeckAgainstTheController, AConfigurationBeyondTheLimitsIsRefusedAtStartUp) {
  struct Case {
    int devices, levels;
    bool primary;
    const char* told;  // "" when it starts
  };
  const Case cases[] = {
      {2048, 32, false, ""},
      {2049, 1, false, "KC5390 Initialization Error: Configuration file maximum number of devices exceeded"},
      {1, 33, false, "KC5390 Initialization Error: Configuration file maximum number of levels exceeded"},
      {1, 33, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.devices) + " devices, " + std::to_string(c.levels) + " levels");
    std::string file = c.primary ? "DISPLAY_PRIMARY_LEVEL TRUE\n" : "";
    for (int l = 1; l <= c.levels; ++l) file += "LEVEL " + std::to_string(1 + l % 32) + " " + std::to_string(1 + l % 3) + "\n";
    for (int d = 1; d <= c.devices; ++d) file += "DEVICE " + std::to_string(1 + d % 2048) + " 1 33\n";
    std::ofstream(m_site.installRoot + "/usersys/live/DEFAULT.390", std::ios::trunc) << file;
    prompts->told.clear();
    deck = MakeDeck();
    EXPECT_EQ(deck->Start(), c.told[0] == 0);
    EXPECT_EQ(prompts->told, c.told[0] ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
}

}  // namespace

// What the status client's tests against the run command's controller share: prompts that record
// what the operator is told and answer every question as the test says, the window built with
// them, a second client that takes as another operator would, and the screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RunCommandFixture.h"
#include "StatusDeckDialog.h"
#include "widgets/Screenshot.h"

namespace statusdeck::testing {

using namespace std::chrono_literals;
using lx::statusdeck::StatusDeckDialog;

inline constexpr int kWaitMs = 20000;
// The client looks for a controller again every 50 seconds once it lost it.
inline constexpr int kReconnectWaitMs = 120000;
inline constexpr std::uint32_t kLoopback = 0x7F000001;
inline constexpr std::int32_t kDst01 = 33;

class RecordingPrompts : public lx::statusdeck::Prompts {
 public:
  std::vector<std::string> told, asked;
  bool answer = true;

  void Tell(QWidget*, Icon, const std::string& caption, const std::string& text) override {
    told.push_back(caption + ": " + text);
  }
  bool AskYesNo(QWidget*, const std::string& caption, const std::string& text) override {
    asked.push_back(caption + ": " + text);
    return answer;
  }
};

using kc5300::testing::SaveScreenshot;

class DeckAgainstTheController : public lx::run::testing::ServingControllerFixture {
 protected:
  void SetUp() override {
    ServingControllerFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other = std::make_unique<CEECPProtocolClient>(kLoopback);
  }
  void TearDown() override {
    deck.reset();
    other.reset();
    RunCommandFixture::TearDown();
  }

  // A window on the real services but the prompts and the new start of a resync.
  std::unique_ptr<StatusDeckDialog> MakeDeck() {
    lx::statusdeck::StatusDeckServices services = lx::statusdeck::StatusDeckServices::Defaults();
    services.prompts = prompts;
    services.relaunch = [this] { ++relaunches; };
    return std::make_unique<StatusDeckDialog>(std::move(services));
  }

  // A take of all levels by the other client, as lxroute makes it.
  void Take(std::int32_t destination, std::int32_t source) {
    ASSERT_EQ(other->DeviceSimpleTake(1, tmLxAutomatic, LxTakeFlags{}, destination, source), sLxSuccess);
  }

  // What the controller reports for a destination level.
  std::int32_t RoutedSource(std::int32_t destination, std::int32_t level) {
    std::vector<LxDevDstXPTInfo> routed;
    LxStatus status = sLxFailed;
    EXPECT_EQ(other->GetXPTForDsts({{destination, level}}, &routed, &status), S_OK);
    return routed.size() == 1 ? routed[0].lSrcDevID : 0;
  }

  bool WaitForCell(StatusDeckDialog& d, int row, int column, const std::string& text, int ms = kWaitMs) {
    return QTest::qWaitFor([&] { return d.Grid().Text(row, column) == text; }, ms);
  }

  // The window started and showing a take of SRC05 to DST01, then the controller stopped until
  // the window says so, and started again. `caption` gets the window's caption of before.
  void StartLoseAndRestartTheController(QString& caption) {
    deck = MakeDeck();
    ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
    deck->show();
    caption = deck->windowTitle();
    ASSERT_NO_FATAL_FAILURE(Take(kDst01, 5));
    ASSERT_TRUE(WaitForCell(*deck, 1, 2, "SRC05"));

    ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deck->windowTitle() == lx::statusdeck::kLostConnectionCaption; }, kWaitMs))
        << deck->windowTitle().toStdString();
    SaveScreenshot(*deck, "deck-connection-lost");
    EXPECT_EQ(prompts->asked, std::vector<std::string>{}) << "no question while the controller is gone";

    ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  }

  std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
  int relaunches = 0;
  std::unique_ptr<CEECPProtocolClient> other;
  std::unique_ptr<StatusDeckDialog> deck;
};

}  // namespace statusdeck::testing

// For the tests that run the whole operator client against the run command's controller (root
// only: the controller runs in a network namespace of the test's own): the client started as the
// program starts it, with the operator's message boxes recorded and answered by the test, and
// a second client-protocol connection through which the test looks at the routers as another
// client would.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ArdoApp.h"
#include "RecordedDialogs.h"
#include "Screenshot.h"
#include "RunCommandFixture.h"

namespace ardo::testing {

inline constexpr std::int32_t kVideo = 1;
inline constexpr std::int32_t kDst01 = 33;
inline constexpr int kWaitMs = 20000;

using kc5300::testing::SaveScreenshot;

class ArdoAppFixture : public lx::run::testing::RunCommandFixture {
 protected:
  static constexpr std::uint32_t kLoopback = 0x7F000001;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));
    dialogs = std::make_unique<RecordedDialogs>();
    BeforeTheClientStarts();
    app = std::make_unique<CArdoAppApp>([this] { ++relaunches; });
    ASSERT_TRUE(app->InitInstance()) << "boxes shown: " << ::testing::PrintToString(dialogs->boxes);
    ASSERT_NE(app->Sheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Sheet()));
    observer = std::make_unique<CEECPProtocolClient>(kLoopback);
    ASSERT_TRUE(observer->IsConnected());
  }

  void TearDown() override {
    if (app) app->ExitInstance();
    app.reset();
    observer.reset();
    dialogs.reset();
    RunCommandFixture::TearDown();
  }

  // The workstation's settings that the client reads at start-up.
  virtual void BeforeTheClientStarts() {}

  CControlSheet& Sheet() { return *app->Sheet(); }

  // The source on a destination's video level as the controller reports it; -1 without an answer.
  std::int32_t RoutedSource(std::int32_t destination) {
    std::vector<LxDevDstXPTInfo> routed;
    LxStatus status = sLxFailed;
    if (FAILED(observer->GetXPTForDsts({{destination, kVideo}}, &routed, &status)) || routed.size() != 1) return -1;
    return routed[0].lSrcDevID;
  }
  bool WaitForRoutedSource(std::int32_t destination, std::int32_t source) {
    return QTest::qWaitFor([&] { return RoutedSource(destination) == source; }, kWaitMs);
  }

  void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void Open(QWidget* page) {
    Sheet().Tabs()->setCurrentWidget(page);
    ASSERT_EQ(Sheet().Tabs()->currentWidget(), page);
    QTest::qWait(0);
  }

  std::unique_ptr<CArdoAppApp> app;
  std::unique_ptr<CEECPProtocolClient> observer;
  std::unique_ptr<RecordedDialogs> dialogs;
  int relaunches = 0;
};

}  // namespace ardo::testing

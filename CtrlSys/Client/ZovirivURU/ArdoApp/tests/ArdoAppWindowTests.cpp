// The operator client in a real X display (Xvfb) against the run command's controller: its window
// comes up on the demo site and a take is made by clicking, as an operator does.
#include <QApplication>

#include "ArdoAppFixture.h"
#include "RealDisplayMain.h"

namespace {

using ardo::testing::kDst01;

using ArdoAppInAWindow = ardo::testing::ArdoAppFixture;

TEST_F(ArdoAppInAWindow, TakesByClickingOnTheXYPage) {
  ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
  CXY_Page& xy = *Sheet().XYPage();
  ASSERT_TRUE(Sheet().isVisible());
  ASSERT_NO_FATAL_FAILURE(Click(xy.SourceButton()));
  CLxButtonPanel& categories = xy.CategoryPanel()->ButtonPanel();
  ASSERT_EQ(categories.RealButton(0)->GetLabel().toStdString(), "CAM");
  ASSERT_NO_FATAL_FAILURE(Click(categories.RealButton(0)));
  ASSERT_NO_FATAL_FAILURE(Click(xy.NewDevicePanel()->ButtonPanel().RealButton(2)));
  ASSERT_NO_FATAL_FAILURE(Click(xy.TakeButton()));
  EXPECT_TRUE(WaitForRoutedSource(kDst01, 3));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return xy.TallyStatus()->StatusPanel().RealButton(0)->GetLabel() == "SRC03"; }, ardo::testing::kWaitMs));
  ardo::testing::SaveScreenshot(Sheet(), "window-xy-after-take");
}

}  // namespace

int main(int argc, char** argv) { return kc5300::testing::RunTestsInARealDisplay(argc, argv); }

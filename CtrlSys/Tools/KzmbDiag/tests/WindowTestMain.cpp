// The window tests run in a Qt application: on the offscreen platform, or, built with
// LX_REAL_DISPLAY, in a real X display (xvfb-run when there is none).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#ifdef LX_REAL_DISPLAY
#include "widgets/RealDisplay.h"
#endif

int main(int argc, char** argv) {
#ifdef LX_REAL_DISPLAY
  if (!kc5300::testing::UseRealDisplay(argc, argv)) return 1;
#else
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

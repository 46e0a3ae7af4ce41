// The main function of a test program whose windows need a real X display (RealDisplay.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "RealDisplay.h"

namespace kc5300::testing {

inline int RunTestsInARealDisplay(int argc, char** argv) {
  if (!UseRealDisplay(argc, argv)) return 1;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace kc5300::testing

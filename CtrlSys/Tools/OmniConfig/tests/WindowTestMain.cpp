// The window tests run in a Qt application: on the offscreen platform, or, built with
// LX_REAL_DISPLAY, in a real X display (xvfb-run when there is none).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#ifdef LX_REAL_DISPLAY
#include "widgets/RealDisplay.h"
#endif

namespace {

// The settings folder of the cases this run selects: CTest runs each case as a process of its
// own, side by side, and one case's stored window position or columns must not reach another.
// Named by a hash of the selection, short: the font library, which reads its settings below the
// same folder, leaks what it read there under a folder named by a case's whole long name.
std::string SettingsFolder(int argc, char** argv) {
  constexpr std::string_view kFilter = "--gtest_filter=";
  std::string_view cases = "all";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kFilter.size()) == kFilter) cases = arg.substr(kFilter.size());
  }
  char name[17];
  std::snprintf(name, sizeof name, "%016zx", std::hash<std::string_view>{}(cases));
  return std::string(LX_SCREENSHOT_DIR) + "/config/" + name;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef LX_REAL_DISPLAY
  if (!kc5300::testing::UseRealDisplay(argc, argv)) return 1;
#else
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  // The window's position goes to a settings folder of the test's own.
  const std::string settings = SettingsFolder(argc, argv);
  std::error_code made;
  std::filesystem::create_directories(settings, made);
  ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The status client's tests run in a Qt application: on the offscreen platform, or, built with
// LX_REAL_DISPLAY, in a real X display (without one the program runs itself again under
// xvfb-run).
#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
#ifdef LX_REAL_DISPLAY
  if (std::getenv("DISPLAY") == nullptr) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

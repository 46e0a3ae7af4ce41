// The main window in a real X display against the router emulator program's card: typed and
// clicked as an operator would, with the window manager's activation of the views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "OmniDiag/App/DiagMainWindow.h"
#include "OmniDiag/tests/DiagWindowTestSupport.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

#include "Platform/Display/testutils/CapsLock.h"  // last: Xlib's macros

namespace {

using namespace lx::omnidiag;

TEST(OmniDiagRealWindow, ReadTheRouterThenTakeAndReadBack) {
  lx::testing::EmulatorProcess emulator{
      {"--product", "64", "--pty", "0", "1", "64", "1", "64", "1"}};
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(SerialPath(emulator), 1, 115200));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.StatusMessages().Polling());

  QTest::mouseClick(&Child<QPushButton>(window.Configuration(), "readAll"), Qt::LeftButton);
  ASSERT_TRUE(window.Document().IsValid()) << (sink.messages.empty() ? "" : Texts(sink).front());
  EXPECT_EQ(window.windowTitle(), "OmniDiag - LX7048 router");
  EXPECT_FALSE(window.StatusMessages().Polling());

  ConnectionsView& connections = window.Connections();
  window.Area().setActiveSubWindow(connections.Frame());
  connections.Frame()->showNormal();
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return window.Area().activeSubWindow(); }, connections.Frame()));
  QTest::keyClicks(&Child<QLineEdit>(connections, "input"), "9");
  QTest::keyClicks(&Child<QLineEdit>(connections, "output"), "2");
  QTest::mouseClick(&Child<QPushButton>(connections, "execute"), Qt::LeftButton);
  QLineEdit& end = Child<QLineEdit>(connections, "end");
  end.selectAll();
  QTest::keyClicks(&end, "3");
  QTest::mouseClick(&Child<QPushButton>(connections, "read"), Qt::LeftButton);
  EXPECT_EQ(Rows(Child<QListWidget>(connections, "readList")),
            (QStringList{"\t  1\t-->\t\t  1", "\t  9\t-->\t\t  2", "\t  1\t-->\t\t  3"}));
  EXPECT_TRUE(sink.messages.empty());
  Screenshot(window, "connections");

  // The system status view reads on its own only while it is the active one.
  SystemStatusView& status = window.SystemStatus();
  window.Area().setActiveSubWindow(status.Frame());
  status.Frame()->showNormal();
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return window.Area().activeSubWindow(); }, status.Frame()));
  status.ToggleAutoRead();
  EXPECT_TRUE(status.TimerRunning());
  window.Area().setActiveSubWindow(connections.Frame());
  EXPECT_TRUE(lx::testing::EventuallyTrue([&] { return !status.TimerRunning(); }));
}

// The status bar's indicators follow the display's lock keys as another program or the
// keyboard sets them.
TEST(OmniDiagRealWindow, StatusBarShowsTheLockKeys) {
  RecordingSink sink;
  DiagMainWindow window(sink);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(lx::testing::SetCapsLock(false));
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return window.LockIndicator(0); }, QString()));
  ASSERT_TRUE(lx::testing::SetCapsLock(true));
  EXPECT_TRUE(lx::testing::EventuallyEqual([&] { return window.LockIndicator(0); }, QString("CAP")));
  Screenshot(window, "caps-lock");
  ASSERT_TRUE(lx::testing::SetCapsLock(false));
  EXPECT_TRUE(lx::testing::EventuallyEqual([&] { return window.LockIndicator(0); }, QString()));
}

}  // namespace

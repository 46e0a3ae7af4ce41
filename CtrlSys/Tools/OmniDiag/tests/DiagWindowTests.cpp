// The main window on Qt's offscreen platform, driven through its menus and keys against a
// scripted router on a pseudo-terminal; screenshots go to the build's screenshot folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OmniDiag/App/DiagMainWindow.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using Bytes = std::vector<std::uint8_t>;

void Screenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

QStringList Rows(QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
  return rows;
}

TEST(OmniDiagWindow, StatusMessagesShowTheConsoleCaptureItAndSendTypedLines) {
  FakeLxspRouter router([](const std::vector<std::uint8_t>&) { return FakeLxspRouter::Writes{}; });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  StatusMessagesView& view = window.StatusMessages();
  const auto capture = std::filesystem::temp_directory_path() /
                       ("omnidiag-window-" + std::to_string(::getpid()) + ".cap");
  view.SetCapturePath(QString::fromStdString(capture.string()));
  view.CaptureAction()->trigger();
  EXPECT_TRUE(view.CaptureAction()->isChecked());

  const std::string boot = "LX4000 control card\rApplication started\r";
  router.Pty().Write(lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126, Bytes(boot.begin(), boot.end())));
  QTRY_VERIFY_WITH_TIMEOUT(Rows(view.List()).contains("Application started"), 3000);
  EXPECT_EQ(Rows(view.List()).first(), "LX4000 control card");

  view.TerminalModeAction()->trigger();
  view.setFocus();
  QTest::keyClicks(&view, "verx");
  QTest::keyClick(&view, Qt::Key_Backspace);
  EXPECT_EQ(Rows(view.List()).last(), " ver");
  QTest::keyClick(&view, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(router.Frames().size(), std::size_t{1}, 3000);
  const Bytes sent = router.Frames()[0].bytes;
  EXPECT_EQ(Bytes(sent.begin() + 6, sent.end() - 1), (Bytes{126, 'v', 'e', 'r', '\r', '\n'}));
  Screenshot(window, "status-messages");

  view.CaptureAction()->trigger();
  EXPECT_FALSE(view.CaptureAction()->isChecked());
  std::ifstream in(capture);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(capture);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "LX4000 control card");
  EXPECT_EQ(lines[2], "Application started");

  view.ClearAction()->trigger();
  EXPECT_EQ(view.List().count(), 0);
  EXPECT_TRUE(sink.messages.empty());
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

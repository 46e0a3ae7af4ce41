// The logs view and the log mode dialog against the emulator program, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "LxRouterEmulator/RtrXptEmulator.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/LogModeDialog.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace logs_view_tests {
namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

class LogsAgainstEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(m_emulator.Port());
    QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
    m_sink.messages.clear();
  }
  QMdiSubWindow* Show(QWidget* view) {
    QMdiSubWindow* frame = m_window.FrameOf(view);
    frame->showNormal();
    frame->resize(640, 480);
    return frame;
  }

  EmulatorProcess m_emulator{{"--product", "64", "1", "1", "16", "1", "16", "0"}};
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false};
};

TEST_F(LogsAgainstEmulator, ReadsBothLogsClearsTheRunningOneAndSavesThem) {
  LogsView& view = m_window.Logs();
  QMdiSubWindow* frame = Show(&view);
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(view.StartupEdit().toPlainText().toStdString(), lx::emulator::kStartupLogText);
  EXPECT_EQ(view.RunningEdit().toPlainText(), "Log is empty...");

  // A take shows in the running log; "Clear Log" empties it and reads it again.
  m_window.Connections().TakeInput().setText("9");
  m_window.Connections().TakeOutput().setText("4");
  QTest::mouseClick(&m_window.Connections().TakeButton(), Qt::LeftButton);
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(view.RunningEdit().toPlainText(), "Take SRC=9 DST=4\n");
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(frame->grab().save(QString(LX_SCREENSHOT_DIR) + "/logs.png"));
  const auto path = std::filesystem::path(LX_SCREENSHOT_DIR) / "files" / "logs.txt";
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(view.SaveLogs(QString::fromStdString(path.string())));
  std::ifstream in(path, std::ios::binary);
  const std::string saved(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(saved.rfind("Startup Log :\r\n\r\nBoot program", 0), 0u);
  EXPECT_NE(saved.find("Running Log :\r\n\r\nTake SRC=9 DST=4\r\n"), std::string::npos);
  EXPECT_FALSE(view.SaveLogs("/nonexistent/omniconfig/logs.txt"));
  EXPECT_EQ(m_sink.messages.back().text, "Can not open file");
  m_sink.messages.clear();

  QTest::mouseClick(&view.ClearLogButton(), Qt::LeftButton);
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 4 2"));
  EXPECT_EQ(view.RunningEdit().toPlainText(), "Log is empty...");
  EXPECT_NE(view.StartupEdit().toPlainText(), "Log is empty...");  // untouched
  QTest::mouseClick(&view.ClearDisplayButton(), Qt::LeftButton);
  EXPECT_TRUE(view.StartupEdit().toPlainText().isEmpty());
  EXPECT_TRUE(m_sink.messages.empty());

  // On the serial line the view goes, and comes back with Ethernet.
  m_window.SetEthernetMode(false);
  EXPECT_FALSE(frame->isVisible());
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(view.StartupEdit().toPlainText(), "Error retrieving init log data");
  EXPECT_EQ(view.RunningEdit().toPlainText(), "Error retrieving running log data");
  m_window.SetEthernetMode(true);
  EXPECT_TRUE(frame->isVisible());
}

TEST_F(LogsAgainstEmulator, LogModesReadChangedAndWrittenBack) {
  LogModeDialog dialog(m_window.Document());
  dialog.show();
  EXPECT_FALSE(dialog.Level(0).isVisible());
  QTest::mouseClick(&dialog.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(dialog.Rows(), 3u);
  EXPECT_EQ(dialog.Category(0).text(), "Ethernet 1");
  EXPECT_EQ(dialog.Category(1).text(), "SerialComm 1");
  EXPECT_EQ(dialog.Category(2).text(), "System");
  EXPECT_EQ(dialog.Level(2).currentText(), "SystemEvents");
  EXPECT_FALSE(dialog.Level(3).isVisible());
  dialog.Level(0).setCurrentIndex(6);
  dialog.Level(1).setCurrentIndex(-1);  // none chosen: written as level 0
  ASSERT_TRUE(dialog.WriteAll());
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog.grab().save(QString(LX_SCREENSHOT_DIR) + "/log-modes.png"));

  LogModeDialog again(m_window.Document());
  QTest::mouseClick(&again.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(again.Level(0).currentText(), "Debug");
  EXPECT_EQ(again.Level(1).currentText(), "None");
  EXPECT_TRUE(m_sink.messages.empty());
}

}  // namespace
}  // namespace logs_view_tests

// The live serial EEPROM status window against a scripted card whose EEPROM never completes:
// it follows the update, "Cancel" stops it within a poll, and the report is shown at the end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace serial_ee_window_tests {
namespace {

using namespace lx::omniconfig;

// Takes the update and reports both EEPROMs as writing, always.
lx::testing::FakeLxepServer::Writes WritingForever(const lx::testing::LxepRequest& r) {
  if (r.code == 148) return {lx::testing::LxepReply(0x80000001u, r.sequence, {})};
  std::vector<std::uint32_t> body{2};
  for (std::uint32_t d = 1; d <= 2; ++d) body.insert(body.end(), {0x1006, 8, d, 8192, 0x40, 3, 0, 0, 0, 0});
  return {lx::testing::LxepReply(0x80000003u, r.sequence, body)};
}

SerialEEStatusWindow* ShownStatusWindow(bool live) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = dynamic_cast<SerialEEStatusWindow*>(w);
    if (window && window->isVisible() && window->CancelButton().isVisible() == live) return window;
  }
  return nullptr;
}

void Screenshot(QWidget& widget, const QString& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString(LX_SCREENSHOT_DIR) + "/" + name + ".png"));
}

TEST(SerialEEStatusWindow, FollowsTheUpdateCancelStopsItAndTheReportIsShown) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  lx::testing::FakeLxepServer card(WritingForever);
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.Port());
  doc.SetShowSerialEEWindow(true);

  // The window the update is run from is disabled while the command runs, as the main window
  // is.
  QWidget busyWindow;
  busyWindow.show();
  busyWindow.setEnabled(false);
  bool cancelEnabled = false;
  QString liveText, reportText;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (SerialEEStatusWindow* live = ShownStatusWindow(true);
        live && liveText.isEmpty() && live->Report().contains("Writing Serial EE 1..(250 msec)")) {
      liveText = live->Report();
      cancelEnabled = live->CancelButton().isEnabled();
      Screenshot(*live, "serial-ee-live");
      QTest::mouseClick(&live->CancelButton(), Qt::LeftButton);
    } else if (SerialEEStatusWindow* report = ShownStatusWindow(false)) {
      reportText = report->Report();
      Screenshot(*report, "serial-ee-report");
      report->accept();
      busyWindow.setEnabled(true);
    }
  });
  watch.start();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunSerialEEUpdate(doc, &busyWindow), kSerialEEFailed);
  EXPECT_TRUE(cancelEnabled);
  // Well before the 20 s the card would be given: Cancel ends it within a poll.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  watch.stop();
  EXPECT_TRUE(liveText.startsWith("Write in Progress\nWriting Serial EE 1..(0 msec)\n"))
      << liveText.toStdString();
  EXPECT_TRUE(reportText.startsWith(liveText)) << reportText.toStdString();
  EXPECT_TRUE(reportText.contains("Serial EE Status Code = 3")) << reportText.toStdString();
  EXPECT_TRUE(sink.messages.empty());  // the window says it all
  EXPECT_EQ(ShownStatusWindow(true), nullptr);
}

}  // namespace
}  // namespace serial_ee_window_tests

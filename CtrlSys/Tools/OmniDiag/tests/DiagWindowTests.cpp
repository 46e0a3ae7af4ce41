// The main window on Qt's offscreen platform, driven through its widgets, menus and keys
// against the router emulator program's card or a scripted router on a pseudo-terminal;
// screenshots go to the build's screenshot folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniDiag/App/DiagDialogs.h"
#include "OmniDiag/App/DiagMainWindow.h"
#include "OmniDiag/App/QtDiagMessageSink.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "OmniDiag/tests/DiagWindowTestSupport.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/Comm/testutils/SRecordText.h"
#include "Utilities/MdiWindows/testutils/CutTexts.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using Bytes = std::vector<std::uint8_t>;

// The window on a line to a card that only talks on its console.
class OmniDiagConsoleWindow : public ::testing::Test {
 protected:
  // ASSERT_TRUE here ends SetUp at once on a line that does not open, and gtest then skips the
  // test body, so no test of this fixture types into a window without a card.
  void SetUp() override {
    ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
    window.show();
  }
  // This card answers no request, so the frames it has recorded are just what the window sent, and
  // the texts in the list are just what a test wrote to the line.
  FakeLxspRouter router{[](const std::vector<std::uint8_t>&) { return FakeLxspRouter::Writes{}; }};
  RecordingSink sink;
  // The window takes the sink by reference, so it stands after the sink and the router: members
  // are destroyed in reverse order, which ends the window while both still exist. The view
  // reference below is bound to the window and has to follow it.
  DiagMainWindow window{sink};
  StatusMessagesView& view = window.StatusMessages();
};

// Takes one console session from end to end: text from the card into the list and the capture
// file, a line edited and sent by keys, then the capture closed and the list cleared. The sink has
// to stay empty throughout, as none of this may show the operator a message.
TEST_F(OmniDiagConsoleWindow, StatusMessagesShowTheConsoleCaptureItAndSendTypedLines) {
  // The process id in the name keeps test programs that run side by side from writing the same
  // capture file.
  const auto capture = std::filesystem::temp_directory_path() /
                       ("omnidiag-window-" + std::to_string(::getpid()) + ".cap");
  view.SetCapturePath(QString::fromStdString(capture.string()));
  view.CaptureAction()->trigger();
  EXPECT_TRUE(view.CaptureAction()->isChecked());

  // Both texts travel in one frame with code 126, and the carriage returns split them: the list
  // has to show two rows, the first of them the text before the first return.
  const std::string boot = "LX4000 control card\rApplication started\r";
  router.Pty().Write(lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126, Bytes(boot.begin(), boot.end())));
  // The bytes arrive over the pseudo-terminal some time after Write returns, so the list is asked
  // repeatedly up to a limit. contains() compares whole rows, so a half-received text does not end
  // the wait early.
  ASSERT_TRUE(lx::testing::EventuallyTrue([&] { return Rows(view.List()).contains("Application started"); }, 3000));
  EXPECT_EQ(Rows(view.List()).first(), "LX4000 control card");

  view.TerminalModeAction()->trigger();
  view.setFocus();
  // The keys leave "verx" and the backspace takes the x off again. The row being typed stands last
  // in the list and starts with a blank, hence " ver" and not "ver".
  QTest::keyClicks(&view, "verx");
  QTest::keyClick(&view, Qt::Key_Backspace);
  EXPECT_EQ(Rows(view.List()).last(), " ver");
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return router.Frames().size(); }, std::size_t{1}, 3000));
  const Bytes sent = router.Frames()[0].bytes;
  // Six bytes stand before the code and one closes the frame, so what is left is the code 126 and
  // the data. The whole line comes in this first frame with a carriage return and a line feed
  // added, which also shows that no key was sent on its own before Return.
  EXPECT_EQ(Bytes(sent.begin() + 6, sent.end() - 1), (Bytes{126, 'v', 'e', 'r', '\r', '\n'}));
  Screenshot(window, "status-messages");

  // Triggering the same action again ends the capture. The file is read after that, so the test
  // does not depend on text the capture may still have been holding back.
  view.CaptureAction()->trigger();
  EXPECT_FALSE(view.CaptureAction()->isChecked());
  std::ifstream in(capture);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(capture);
  // An ASSERT, because the indexes below would run past the end of a shorter list. The card's
  // texts are expected at 1 and 2, so the capture file starts with a line of its own, and at least
  // one more line follows the two.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "LX4000 control card");
  EXPECT_EQ(lines[2], "Application started");

  view.ClearAction()->trigger();
  EXPECT_EQ(view.List().count(), 0);
  EXPECT_TRUE(sink.messages.empty());
}

// A full list (100 entries) still moves on with every new line the card tells.
TEST_F(OmniDiagConsoleWindow, StatusMessagesKeepShowingNewLinesWhenTheListIsFull) {
  const auto tell = [this](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r";
    router.Pty().Write(lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126, Bytes(text.begin(), text.end())));
  };
  for (int from = 1; from <= 120; from += 20) tell(from, from + 19);
  // QTest's own checks do not fail a test of this program: its waits are asked for their answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(view.List()).contains("line 120"); }, 3000));
  tell(121, 121);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(view.List()).contains("line 121"); }, 3000));
  EXPECT_EQ(view.List().count(), static_cast<int>(kConsoleEntries));
  Screenshot(window, "status-messages-full");
  EXPECT_TRUE(sink.messages.empty());
}

// Without a line of its own the status messages view opens COM1 at 9600 baud and shows what
// the card says there; a line given at start-up is the one kept.
TEST(OmniDiagWindow, StatusMessagesOpenComOneWhenTheLinkIsClosed) {
  FakeLxspRouter router([](const std::vector<std::uint8_t>&) { return FakeLxspRouter::Writes{}; });
  lx::testing::TempRegistry registry;
  // The window looks its port up by name, so the registry value has to lead from COM1 to the
  // pseudo-terminal before the window is built: the port is expected open straight after
  // construction, before any show().
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
      .WriteString("COM1", router.Pty().SlavePath());
  RecordingSink sink;
  {
    // The inner block destroys this window before the second one is built, so two windows never
    // hold a line at the same time.
    DiagMainWindow window(sink);
    ASSERT_TRUE(window.Port().IsOpen());
    EXPECT_EQ(window.Port().GetPort(), 1);
    EXPECT_EQ(window.Port().GetBaud(), 9600u);
    EXPECT_TRUE(window.StatusMessages().Polling());
    const std::string hello = "console on COM1\r";
    router.Pty().Write(
        lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126, Bytes(hello.begin(), hello.end())));
    EXPECT_TRUE(lx::testing::EventuallyTrue(
        [&] { return Rows(window.StatusMessages().List()).contains("console on COM1"); }, 3000));
  }
  lx::testing::PtyPair other;
  // Port, rate and device differ from the COM1 entry that is still in the registry. Had the window
  // fallen back to its own choice, the checks below would find port 1 at 9600 baud instead of 2 at
  // 38400.
  const DiagConnection given{2, 38400, other.SlavePath()};
  DiagMainWindow window(sink, given);
  EXPECT_EQ(window.Port().GetPort(), 2);
  EXPECT_EQ(window.Port().GetBaud(), 38400u);
  EXPECT_EQ(window.Port().DevicePath(), other.SlavePath());
  EXPECT_TRUE(sink.messages.empty());
}

// Against the emulator's card as an LX7048: the read accepts the router, the other views
// follow, edits are checked, and the write reaches the card.
TEST(OmniDiagWindow, ConfigurationReadsEditsAndWritesTheRouter) {
  lx::testing::EmulatorProcess emulator{
      {"--product", "64", "--pty", "0", "1", "64", "1", "64", "1", "1", "1", "4", "1", "2", "4"}};
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(SerialPath(emulator), 1, 115200));
  window.show();
  ConfigurationView& view = window.Configuration();
  EXPECT_FALSE(Child<QPushButton>(view, "writeAll").isEnabled());
  EXPECT_FALSE(window.SystemStatus().Frame()->isVisible());

  Child<QPushButton>(view, "readAll").click();
  // gtest evaluates the streamed text only when the check fails, which here means that there is at
  // least one message, so front() is not called on an empty list.
  EXPECT_TRUE(sink.messages.empty()) << Texts(sink).front();
  EXPECT_EQ(window.Document().RouterType(), 64);
  EXPECT_EQ(view.Frame()->windowTitle(), "Configuration - LX7048 router");
  EXPECT_EQ(window.windowTitle(), "OmniDiag - LX7048 router");
  EXPECT_EQ(Child<QLabel>(view, "protocol").text(), "Protocol: LX SERIAL");
  EXPECT_EQ(Child<QLabel>(view, "card").text(), "Control Card: KM0529");
  EXPECT_EQ(Child<QListWidget>(view, "versions").count(), 2);
  EXPECT_EQ(Child<QLineEdit>(view, "level1").text(), "1");
  EXPECT_EQ(Child<QLineEdit>(view, "value1_5").text(), "2");  // outputs end
  EXPECT_EQ(Child<QComboBox>(view, "signalType0").currentText(), "AES ASYNC");
  EXPECT_FALSE(Child<QLineEdit>(view, "value2_0").isEnabled());  // an empty level
  EXPECT_FALSE(Child<QComboBox>(view, "rear").isEnabled());  // fixed on this router type
  EXPECT_FALSE(Child<QGroupBox>(view, "ethernetGroup").isVisibleTo(&view));
  EXPECT_FALSE(window.StatusMessages().Frame()->isVisible());
  // After an accepted read the console view is hidden and no longer polls. Both go together: a
  // hidden view that went on polling would take bytes off the line that the other views wait for.
  EXPECT_FALSE(window.StatusMessages().Polling());
  EXPECT_TRUE(window.SystemStatus().Frame()->isVisible());
  EXPECT_FALSE(window.Monitors().Frame()->isVisible());  // no monitor outputs
  EXPECT_FALSE(window.PortTypeView().Frame()->isVisible());  // not a small matrix

  QLineEdit& address = Child<QLineEdit>(view, "cardAddress");
  // setText() does not emit editingFinished, so the signal is sent by hand to make the view check
  // the number. 300 is over 255 and gives the first message below, 27 passes without one.
  address.setText("300");
  emit address.editingFinished();
  address.setText("27");
  emit address.editingFinished();
  QLineEdit& level = Child<QLineEdit>(view, "level2");
  // Typed key by key, because the level is checked while it is entered: 2 and 5 stand, the 1 would
  // make 251 and is refused with the message, leaving "25". The 4 that follows makes 254, which
  // the view takes without a further message.
  QTest::keyClicks(&level, "251");
  EXPECT_EQ(level.text(), "25");
  QTest::keyClick(&level, '4');
  EXPECT_EQ(level.text(), "254");
  EXPECT_TRUE(Child<QLineEdit>(view, "value2_0").isEnabled());
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{
                             "Error: card address must be less than or equal to 255",
                             "Error: Max level value is 250"}));
  Child<QComboBox>(view, "baud").setCurrentIndex(1);
  Screenshot(window, "configuration");

  sink.messages.clear();
  Child<QPushButton>(view, "writeAll").click();
  // The second text is a question, which the sink answers with no unless a test sets its answer.
  // The write itself is complete by then, as the card's trace below shows.
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{
                             "Write successful.",
                             "The controller must be reset for the modified configuration to "
                             "take effect.\nDo you want to reset now?"}));
  // These lines come from the emulator's own output, so they tell what reached the card and not
  // what the view believes it sent. 27 is the address typed above and baud index 1 the row chosen
  // in the combo box.
  EXPECT_TRUE(emulator.WaitForLine("Card address 27"));
  EXPECT_TRUE(emulator.WaitForLine("Serial settings protocol 9 baud index 1"));
  EXPECT_TRUE(emulator.WaitForLine("Partitions written, 4 levels"));

  sink.messages.clear();
  Child<QPushButton>(view, "readAll").click();
  // The third level, index 2, was typed as 254 above. It is read back from the card here, so the
  // value has made the whole way there and back and is not just left over in the edit field.
  EXPECT_EQ(window.Document().Levels()[2].level, 254);
  EXPECT_EQ(view.State().cardAddress, 27);
}

// An Ethernet-capable card (263) in a router of type 56, whose signal types take a wide list:
// each heading of the levels starts where the cells of its column start, in the view's frame
// as it opens and once it is made wider.
TEST(OmniDiagWindow, LevelHeadingsStandOverTheirOwnCells) {
  lx::testing::EmulatorProcess emulator{
      {"--product", "56", "--card-type", "263", "--pty", "0", "1", "256", "1", "256", "1"}};
  RecordingSink sink;
  DiagMainWindow window(sink, DiagConnection{1, 115200, SerialPath(emulator)});
  window.show();
  ConfigurationView& view = window.Configuration();
  Child<QPushButton>(view, "readAll").click();
  // The read can fail without a message, so the sink is looked at before front() is called; on an
  // empty list that call would be undefined.
  ASSERT_TRUE(window.Document().IsValid()) << (sink.messages.empty() ? "" : Texts(sink).front());
  ASSERT_TRUE(window.Document().IsEthernetCapableCard());
  QWidget& levels = Child<QGroupBox>(view, "levels");
  // Pairs a heading's text with the object name of the cell in the first row that has to stand
  // under it. A column is checked by that one cell.
  const std::pair<const char*, QString> columns[] = {
      {"Level", "level0"},       {"In start", "value0_0"},  {"In end", "value0_1"},
      {"Ctrl in", "value0_2"},   {"Default", "value0_3"},   {"Out start", "value0_4"},
      {"Out end", "value0_5"},   {"Ctrl out", "value0_6"},  {"Signal type", "signalType0"}};
  // pos() would count from each widget's own parent, and the heading and the cell need not share
  // one. Mapped to the group box, both x values have the same origin and can be compared.
  const auto left = [&levels](QWidget& widget) { return widget.mapTo(&levels, QPoint(0, 0)).x(); };
  // The headings are looked up by the exact text they show. nullptr is returned for a text that is
  // not there, and expectAligned turns that into a failure naming the text.
  const auto heading = [&levels](const QString& text) -> QWidget* {
    for (QLabel* label : levels.findChildren<QLabel*>()) {
      if (label->text() == text) return label;
    }
    return nullptr;
  };
  // An ASSERT in here leaves just this lambda, so the test goes on and tries the next size as
  // well. The trace text tells which size a failure belongs to.
  const auto expectAligned = [&](const char* size) {
    SCOPED_TRACE(size);
    // Qt lays widgets out when it handles the posted layout events. Without this call the
    // positions read below could still be those from before the show or the resize.
    QApplication::processEvents();
    for (const auto& [text, cell] : columns) {
      QWidget* label = heading(text);
      auto* widget = levels.findChild<QWidget*>(cell);
      ASSERT_NE(label, nullptr) << text;
      ASSERT_NE(widget, nullptr) << cell.toStdString();
      ASSERT_TRUE(widget->isVisible()) << cell.toStdString();
      EXPECT_EQ(left(*label), left(*widget)) << text;
    }
  };
  expectAligned("default size");
  Screenshot(window, "configuration-levels");
  // Extra width is shared out among the columns. Headings laid out apart from their cells could
  // match at the first size by chance and drift apart here.
  view.Frame()->resize(view.Frame()->width() + 400, view.Frame()->height());
  expectAligned("wider");
  Screenshot(window, "configuration-levels-wider");
}

// A scripted frame that is not the maker's: the router stays invalid and only the console and
// the configuration are shown.
TEST(OmniDiagWindow, ARouterThatIsNotTheMakersLeavesTheViewsHidden) {
  // Byte 6 of a request is its code, and a reply carries that code plus 128: 17 is answered with
  // 145, 16 with 144. The first data byte of the 144 reply is 0x22 where the scripts of accepted
  // routers send kOwnRouterMarker, and that alone makes the read refuse the router.
  FakeLxspRouter router([](const std::vector<std::uint8_t>& f) {
    switch (f[6]) {
      case 17: return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 145, {0, 1, 0, 1, 1, 0, 0})};
      case 16: return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 144, {0x22, 64})};
      default: return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 128, {4})};
    }
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  // Before any read the configuration is the one view that stands open; the others are minimised,
  // and no frame offers a close button, so the operator cannot lose a view.
  for (QMdiSubWindow* frame : window.Area().subWindowList()) {
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(frame->isMinimized(), frame != window.Configuration().Frame())
        << frame->windowTitle().toStdString();
  }
  Child<QPushButton>(window.Configuration(), "readAll").click();
  // Stops the test when no message came, as front() below needs one.
  ASSERT_FALSE(sink.messages.empty());
  EXPECT_EQ(Texts(sink).front(),
            "Not an ORZ router. Unable to read the configuration of this router.");
  EXPECT_FALSE(window.Document().IsValid());
  EXPECT_FALSE(window.SystemStatus().Frame()->isVisible());
  // With no valid router the console view goes on polling, unlike after an accepted read, where it
  // stops.
  EXPECT_TRUE(window.StatusMessages().Polling());
  EXPECT_FALSE(Child<QPushButton>(window.Configuration(), "writeAll").isEnabled());
}

// A scripted LX7384 frame on an Ethernet-capable card: the health reply's indicators, alarms
// and fans, the automatic reading that runs only while the view is active, and a failed read
// that ends it.
TEST(OmniDiagWindow, SystemStatusShowsTheFramesHealth) {
  // The test changes this flag while the router's handler may be reading it, hence the atomic. It
  // is declared before the router because the handler holds a reference to it.
  std::atomic<bool> healthAnswered{true};
  FakeLxspRouter router([&healthAnswered](const std::vector<std::uint8_t>& f) {
    const auto reply = [&f](std::uint8_t code, Bytes data) {
      return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, code, std::move(data))};
    };
    switch (f[6]) {
      case 17: return reply(145, {0, 1, 0, 1, 1, 0, 0});
      // The card type is sent high byte first: 0x01 * 256 + 0x07 = 263. The other scripts follow
      // the same rule, with 0x02 and 0x11 giving 529.
      case 19: return reply(147, {0x01, 0x07});  // card 263
      case 16: return reply(144, {kOwnRouterMarker, 12});
      case 69:
        if (f[7] == 0) return reply(197, {9, 1, 0, 4, 0, 0, 0, 0, 0, 1});
        return reply(197, {131, 0, 1, 10, 0, 0, 7, 255, 255, 255, 0});
      case 79: return reply(207, {16, 0, 0});
      case 68: return reply(196, {3});
      case 71: return reply(199, {0, 0, 1, 2, 0, 0, 1, 0, 16, 0, 1, 0, 1, 0, 1, 0, 16, 0, 1});
      case 18:
        // The fans are asked for with 7 as the first data byte, and the reply repeats it. Then
        // come the number of fans, 3, and one byte for each: 0, 1, 0, so the second one is the fan
        // shown with a problem.
        if (f[7] == 7) return reply(146, {7, 3, 0, 1, 0});
        // Stands after the fans' reply, so clearing the flag makes just the health request fail.
        // It is refused with code 128 rather than left unanswered, which ends the read without
        // waiting for a time-out.
        if (!healthAnswered) return reply(128, {4});
        // CPU resets DIAG and COMM, healthy active card, AES ref 2 present, two supplies,
        // alarms 1 and 8.
        return reply(146, {0, 0b1010'0000, 0b0010'0000, 0b0000'1000, 0, 42, 0b11, 0x01, 0x05,
                           0b1000'0001, 0b1});
      default: return reply(4, {});
    }
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  // The platform activates a shown window at the next event processing, and the activation
  // gives the focus back to the widget that last had it, activating that widget's view: the
  // read below focuses "Read All", so a late activation would take the automatic read's view
  // out of the front, which stops the reading.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.Configuration().ReadAll();
  ASSERT_TRUE(window.Document().IsValid()) << Texts(sink).front();
  SystemStatusView& view = window.SystemStatus();
  ASSERT_TRUE(view.Frame()->isVisible());
  // The view is still minimised after the read. It is made the active one and opened at its normal
  // size, because the automatic reading below depends on which view is active.
  window.Area().setActiveSubWindow(view.Frame());
  view.Frame()->showNormal();

  Child<QPushButton>(view, "read").click();
  EXPECT_TRUE(Child<QCheckBox>(view, "diagReset").isChecked());
  EXPECT_FALSE(Child<QCheckBox>(view, "matrixReset").isVisibleTo(&view));  // Ethernet card
  EXPECT_TRUE(Child<QCheckBox>(view, "healthy").isChecked());
  EXPECT_EQ(Child<QComboBox>(view, "cardState").currentText(), "Active");
  EXPECT_TRUE(Child<QCheckBox>(view, "aesRef1").isChecked());  // type 12: bit 4 clear
  EXPECT_FALSE(Child<QCheckBox>(view, "verticalRef1").isVisibleTo(&view));
  EXPECT_TRUE(Child<QCheckBox>(view, "supply2").isChecked());
  EXPECT_FALSE(Child<QCheckBox>(view, "supply3").isVisibleTo(&view));
  EXPECT_TRUE(Child<QCheckBox>(view, "supplyTemperature1").isVisibleTo(&view));
  EXPECT_EQ(Child<QLabel>(view, "auxData").text(), "Aux data: 00000001 00000101");
  EXPECT_EQ(Child<QLabel>(view, "lastTimestamp").text(), "Last Timestamp: 42");
  QListWidget& alarms = Child<QListWidget>(view, "alarms");
  // The reply sets the bits of alarms 1 and 8, but the list has seven rows: the eighth bit adds
  // none, and row 7 still says Off.
  ASSERT_EQ(alarms.count(), 7);
  EXPECT_EQ(alarms.item(0)->text(), "Alarm 1: ON - Major");
  EXPECT_EQ(alarms.item(6)->text(), "Alarm 7: Off - Control Card Health");
  QListWidget& fans = Child<QListWidget>(view, "fans");
  ASSERT_EQ(fans.count(), 3);
  EXPECT_EQ(fans.item(1)->text(), "Fan 2: Has Problem");
  Screenshot(window, "system-status");

  // The button switches between two states and its text names what the next press does: STOP while
  // reading, "Auto Upload" once the reading has ended.
  Child<QPushButton>(view, "autoRead").click();
  EXPECT_EQ(Child<QPushButton>(view, "autoRead").text(), "STOP");
  EXPECT_TRUE(view.TimerRunning());
  window.Area().setActiveSubWindow(window.Configuration().Frame());
  EXPECT_FALSE(view.TimerRunning());  // reading only while the view is active
  window.Area().setActiveSubWindow(view.Frame());
  EXPECT_TRUE(view.TimerRunning());

  // Counts the health requests alone: code 18 with a first data byte of 0. The fan requests have
  // the same code with a 7 there and would otherwise count twice for a single reading. Each
  // comparison adds 0 or 1.
  const auto healthReads = [&router] {
    std::size_t n = 0;
    for (const auto& frame : router.Frames()) n += frame.bytes[6] == 18 && frame.bytes[7] == 0;
    return n;
  };
  // The read button has already sent health requests, so the number so far is taken first and one
  // more than that proves the timer's own reading.
  const std::size_t before = healthReads();
  ASSERT_TRUE(lx::testing::EventuallyTrue([&] { return healthReads() > before; }, 4000)) << "no automatic read";
  sink.messages.clear();
  // The messages are cleared before the replies turn bad, so that the last text below can come
  // from nothing but a failed automatic read.
  healthAnswered = false;
  // One refused reading is enough to end the automatic mode. Were it to go on, the operator would
  // get the same message again at every tick of the timer.
  ASSERT_TRUE(lx::testing::EventuallyTrue([&] { return !view.AutoReading(); }, 6000));
  EXPECT_EQ(Texts(sink).back(), "Unable to read router status data.");
  EXPECT_EQ(Child<QPushButton>(view, "autoRead").text(), "Auto Upload");
  EXPECT_FALSE(view.TimerRunning());
}

// Acts on the next modal range dialog once it is open.
void WhenDialog(std::function<void(RangeDialog&)> act) {
  // Call this before the click that opens the dialog: that click returns once the dialog is
  // closed, so the work is queued first and runs in the dialog's own event loop. If the dialog is
  // not the active modal widget yet, the function queues itself again. `act` is captured by value,
  // as the caller's copy may be gone by then.
  QTimer::singleShot(0, [act] {
    auto* dialog = dynamic_cast<RangeDialog*>(QApplication::activeModalWidget());
    if (!dialog) return WhenDialog(act);  // not open yet
    act(*dialog);
  });
}

// Presses OK at the end. A dialog that refuses the numbers stays open, so a handler may call this
// again on the same dialog with better ones.
void FillDialog(RangeDialog& dialog, int input, int output, int end) {
  Child<QLineEdit>(dialog, "input").setText(QString::number(input));
  Child<QLineEdit>(dialog, "output").setText(QString::number(output));
  Child<QLineEdit>(dialog, "end").setText(QString::number(end));
  Child<QPushButton>(dialog, "ok").click();
}

// Gives the lines without their line ends. A file that cannot be opened gives an empty list, so a
// comparison with the expected lines fails in the ordinary way.
QStringList Lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  QStringList lines;
  for (std::string line; std::getline(in, line);) lines << QString::fromStdString(line);
  return lines;
}

// Gives at most `count` bytes from the start of the file. The string is cut to what was really
// read, so a short file gives a shorter string and a missing one an empty string, neither of which
// matches "%PDF-".
std::string FileStart(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string start(count, '\0');
  in.read(start.data(), static_cast<std::streamsize>(count));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

// The window on the emulator's card with the router already read and the connections view in
// front. The tests change the emulator's connections, and each gets a fresh emulator, so they do
// not depend on each other's takes.
class OmniDiagConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Port().OpenDevice(SerialPath(m_emulator), 1, 115200));
    m_window.show();
    m_window.Configuration().ReadAll();
    // The views get their ranges from the router read, so a failed read ends the test here instead
    // of in a list of wrong rows later.
    ASSERT_TRUE(m_window.Document().IsValid());
    m_window.Area().setActiveSubWindow(View().Frame());
    View().Frame()->showMaximized();
  }
  // Runs after a failed test too, so no file is left behind. Removing a path that was never
  // written is no error for std::filesystem::remove.
  void TearDown() override {
    for (const auto& path : m_files) std::filesystem::remove(path);
  }
  ConnectionsView& View() { return m_window.Connections(); }
  // Makes up a path in the temporary folder and notes it for TearDown; it does not create the
  // file. The process id keeps test programs running side by side apart.
  std::filesystem::path File(const std::string& name) {
    m_files.push_back(std::filesystem::temp_directory_path() /
                      ("omnidiag-" + std::to_string(::getpid()) + "-" + name));
    return m_files.back();
  }
  QStringList ReadList() { return Rows(Child<QListWidget>(View(), "readList")); }
  // Reads the connections of outputs `start` to `end` by the view's own fields and button. The
  // values are not checked here, so a test can also ask for a range that the view has to refuse.
  void ReadOutputs(int start, int end) {
    Child<QLineEdit>(View(), "start").setText(QString::number(start));
    Child<QLineEdit>(View(), "end").setText(QString::number(end));
    Child<QPushButton>(View(), "read").click();
  }

  // Declared first and so destroyed last: the emulator's end of the line outlives the window that
  // talks on it.
  lx::testing::EmulatorProcess m_emulator{
      {"--product", "64", "--pty", "0", "1", "64", "1", "64", "1"}};
  RecordingSink m_sink;
  DiagMainWindow m_window{m_sink};
  std::vector<std::filesystem::path> m_files;
};

TEST_F(OmniDiagConnections, SingleTakesAndReadsOfAnyRange) {
  EXPECT_EQ(Child<QLineEdit>(View(), "end").text(), "64");
  EXPECT_EQ(Child<QLineEdit>(View(), "heading").text(), "\tInput\t\tOutput");
  Child<QLineEdit>(View(), "input").setText("5");
  Child<QLineEdit>(View(), "output").setText("3");
  // With this setting on, a take moves the output field on by one: the take goes to output 3 and
  // the field then shows 4, ready for the next.
  View().Setting("incrementOutput")->trigger();
  Child<QPushButton>(View(), "execute").click();
  EXPECT_EQ(Child<QLineEdit>(View(), "output").text(), "4");
  ReadOutputs(2, 4);
  // Output 3 carries input 5 from the take. Its neighbours 2 and 4 still show input 1, so the take
  // touched one output, and the step of the field to 4 did not send a second take.
  EXPECT_EQ(ReadList(), (QStringList{"\t  1\t-->\t\t  2", "\t  5\t-->\t\t  3", "\t  1\t-->\t\t  4"}));
  EXPECT_TRUE(m_sink.messages.empty());

  // The card knows only the two-value take: the timestamped one is refused.
  Child<QLineEdit>(View(), "timestamp").setText("00012");
  Child<QPushButton>(View(), "execute").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Error Message Received: \"Invalid data\"",
                                                     "Take Failed!!"}));
  m_sink.messages.clear();
  Child<QLineEdit>(View(), "output").setText("");
  // The timestamp is emptied too, or the take could again fail for the reason checked above and
  // not for its missing output.
  Child<QLineEdit>(View(), "timestamp").setText("");
  Child<QPushButton>(View(), "execute").click();
  // The range runs backwards, from 5 to 3. It is refused by its end value, before anything is
  // read.
  ReadOutputs(5, 3);
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Invalid Output", "Invalid End Output"}));
}

// A diagonal take steps the input up with the output, a reverse one steps it down. The handler is
// queued before each click, as the click returns only when its dialog has closed.
TEST_F(OmniDiagConnections, RangeAndDiagonalTakesThroughTheDialog) {
  WhenDialog([](RangeDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Execute Diagonal Take");
    // The router has 64 outputs, so an end of 70 is refused with "Invalid End Output". The second
    // call enters 3 in the same dialog and gives inputs 7, 8 and 9 on outputs 1, 2 and 3.
    FillDialog(dialog, 7, 1, 70);  // beyond the outputs: the dialog stays open
    EXPECT_TRUE(dialog.isVisible());
    FillDialog(dialog, 7, 1, 3);
  });
  Child<QPushButton>(View(), "diagonal").click();
  ASSERT_EQ(Texts(m_sink), (std::vector<std::string>{"Invalid End Output",
                                                     "Range of takes successfully written."}));
  ReadOutputs(1, 3);
  EXPECT_EQ(ReadList(), (QStringList{"\t  7\t-->\t\t  1", "\t  8\t-->\t\t  2", "\t  9\t-->\t\t  3"}));

  m_sink.messages.clear();
  // Outputs 1 to 10 are ten destinations. Counting down from input 8 would pass input 1 after
  // eight of them, so the take is refused as a whole; the run below starts at 10 and ends exactly
  // on input 1 at output 10.
  WhenDialog([](RangeDialog& dialog) { FillDialog(dialog, 8, 1, 10); });
  Child<QPushButton>(View(), "reverseDiagonal").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Starting Input value of 8 is not large enough for the number of "
                               "destinations (10) in reverse diagonal."}));
  m_sink.messages.clear();
  WhenDialog([](RangeDialog& dialog) { FillDialog(dialog, 10, 1, 10); });
  Child<QPushButton>(View(), "reverseDiagonal").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Range of takes downloaded correctly."}));
  ReadOutputs(1, 10);
  EXPECT_EQ(ReadList().front(), "\t 10\t-->\t\t  1");
  EXPECT_EQ(ReadList().back(), "\t  1\t-->\t\t 10");
}

TEST_F(OmniDiagConnections, ALongTakeListCanBeCancelled) {
  // The box shows only once the list has run a while, which a fast link may never reach: the
  // cancel goes to the box itself, at the first look at events between two slices of takes.
  QTimer cancel;
  // The timer's handler gets its turn while the click below is still running, because the take
  // list looks at events between its slices. The box is found by its object name as a child of the
  // view, which works while it is still hidden.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (auto* box = View().findChild<QProgressDialog*>("takeProgress")) {
      box->cancel();
      cancel.stop();
    }
  });
  cancel.start(1);
  const auto salvo = File("long.svo");
  {
    // The inner block closes the stream, so the whole list is on disk before the view opens the
    // file.
    std::ofstream out(salvo);
    for (int round = 0; round < 40; ++round) {
      // 40 rounds over 64 outputs make 2560 takes, far more than one slice. Round 0 connects input
      // 1 to every output, round 1 input 2, and so on up to input 40.
      for (int output = 1; output <= 64; ++output) out << (round % 64) + 1 << ' ' << output << '\n';
    }
  }
  // The path stands in for the operator's choice, so the Open item below reads this file without a
  // file dialog waiting for someone to answer it.
  View().AnswerFileDialogs(QString::fromStdString(salvo.string()));
  for (QMenu* menu : View().Menus()) {
    for (QAction* action : menu->actions()) {
      if (action->text() == "&Open...") action->trigger();
    }
  }
  // Makes sure that the full list was loaded. With a short or empty one the cancel could come too
  // late, or the write could fail for another reason.
  ASSERT_EQ(View().CurrentSalvo().size(), 2560u);
  Child<QPushButton>(View(), "executeSalvo").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Salvo write failed."}));
  // The emulator's trace may lag behind on a loaded machine: wait for the takes that went, then
  // see that the rest never come.
  EXPECT_GE(m_emulator.CountLines("Recv'd serial command 73", 16, std::chrono::seconds(10)), 16u);
  // The count waits for up to half a second for all 2560 takes, and it must run out: reaching them
  // would mean that the cancel only changed the message and the takes went out all the same.
  EXPECT_LT(m_emulator.CountLines("Recv'd serial command 73", 2560, std::chrono::milliseconds(500)), 2560u);
}

TEST_F(OmniDiagConnections, SalvoFromFileEditedExecutedSavedAndReported) {
  const auto salvoFile = File("in.svo");
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the view opens it. Of the three numbers the first two become input and output; the 4 does not
  // show up in the salvo.
  std::ofstream(salvoFile) << "3 7 4";
  View().AnswerFileDialogs(QString::fromStdString(salvoFile.string()));
  // Looks through the view's own menus for the exact text, ampersand included. A missing item
  // throws, which gtest reports as a failure with that text, instead of returning a null pointer
  // to be triggered.
  const auto menuItem = [this](const QString& text) {
    for (QMenu* menu : View().Menus()) {
      for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
      }
    }
    throw std::runtime_error("no menu item " + text.toStdString());
  };
  menuItem("&Open...")->trigger();
  EXPECT_EQ(View().CurrentSalvo(), (Salvo{{3, 7}}));
  EXPECT_EQ(Child<QLabel>(View(), "salvoFile").text(),
            QString::fromStdString("File: " + salvoFile.filename().string()));
  WhenDialog([](RangeDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Edit Single Take");
    FillDialog(dialog, 12, 40, 1);
    // Queued after OK was pressed in the first dialog, because the item asks for another take as
    // long as takes are accepted. Without the Cancel here the trigger below would not return.
    WhenDialog([](RangeDialog& next) { Child<QPushButton>(next, "cancel").click(); });
  });
  menuItem("&Add Single Take...")->trigger();
  EXPECT_EQ(View().CurrentSalvo(), (Salvo{{3, 7}, {12, 40}}));
  EXPECT_EQ(Rows(Child<QListWidget>(View(), "salvoList")),
            (QStringList{"  3\t-->\t7", " 12\t-->\t40"}));

  Child<QPushButton>(View(), "executeSalvo").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Salvo successfully written."}));
  ReadOutputs(40, 40);
  EXPECT_EQ(ReadList(), (QStringList{"\t 12\t-->\t\t 40"}));
  Screenshot(m_window, "connections");

  const auto saved = File("out.svo");
  View().AnswerFileDialogs(QString::fromStdString(saved.string()));
  menuItem("Save &As...")->trigger();
  // Input and output, one take a line. The loaded file had a third number, the saved one has none.
  EXPECT_EQ(Lines(saved), (QStringList{"3 7", "12 40"}));
  const auto report = File("report.txt");
  View().AnswerFileDialogs(QString::fromStdString(report.string()));
  menuItem("&Write Report (.TXT file)...")->trigger();
  const QStringList reportLines = Lines(report);
  // Guards the index 13 below, which would run past the end of a shorter report.
  ASSERT_GE(reportLines.size(), 16);
  EXPECT_EQ(reportLines[13], "Quorvex Router: LX7048");
  EXPECT_EQ(reportLines.back(), "            12  -->  40");
  const auto printed = File("report.pdf");
  View().AnswerFileDialogs(QString::fromStdString(printed.string()));
  menuItem("&Print Report (.TXT format)")->trigger();
  EXPECT_EQ(FileStart(printed, 5), "%PDF-");
  // The answer is now the temporary folder itself. A folder cannot be written as a file, so the
  // printing has to fail with a message and not in silence.
  View().AnswerFileDialogs(QString::fromStdString(printed.parent_path().string()));
  menuItem("&Print Report (.TXT format)")->trigger();
  // The sink was not cleared since the salvo was executed, so its success text still stands first.
  // The report, the save and the good print added none; "Unable to print." belongs to the second
  // print alone.
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Salvo successfully written.",
                                                     "Unable to print."}));

  // Reads sent to the salvo, after the operator declined to overwrite it: unchanged.
  m_sink.messages.clear();
  View().Setting("readsToSalvo")->trigger();
  ReadOutputs(1, 2);
  EXPECT_EQ(View().CurrentSalvo().size(), 2u);
  // The message is checked by its icon: it has to be a question that the operator can decline, not
  // a notice given after the salvo is gone.
  EXPECT_EQ(m_sink.messages.back().icon, MessageIcon::kQuestion);
  m_sink.answer = true;
  // The same read, now with a yes: the two takes of the old salvo are replaced, not added to.
  // Outputs 1 and 2 both carry input 1, since the takes executed above went to 7 and 40.
  ReadOutputs(1, 2);
  EXPECT_EQ(View().CurrentSalvo(), (Salvo{{1, 1}, {1, 2}}));

  menuItem("&Clear Salvo")->trigger();
  m_sink.messages.clear();
  // An empty salvo is refused in both directions, to the router and to a file, each with its own
  // text. The refusal to save matters most: it keeps an emptied list from overwriting the file on
  // disk.
  Child<QPushButton>(View(), "executeSalvo").click();
  menuItem("&Save")->trigger();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Can not write an empty salvo.",
                               "Can not write an empty salvo to file.\nFile not written."}));
}

// The tool bar's Open, Save and Print stand for the active view's File items; View hides the
// bars; Arrange Icons lines the minimised views up along the bottom of the area.
TEST_F(OmniDiagConnections, ToolBarFollowsTheActiveViewAndIconsLineUp) {
  // The buttons are asked for by their text without ampersands. The pointers are kept for the
  // whole test, as the same three actions are expected to change their state when another view
  // becomes active.
  QAction* open = m_window.ToolBarAction("Open...");
  QAction* save = m_window.ToolBarAction("Save");
  QAction* print = m_window.ToolBarAction("Print Report (.TXT format)");
  ASSERT_TRUE(open && save && print);
  EXPECT_TRUE(open->isEnabled() && save->isEnabled() && print->isEnabled());
  const auto salvoFile = File("bar.svo");
  std::ofstream(salvoFile) << "5 6";
  View().AnswerFileDialogs(QString::fromStdString(salvoFile.string()));
  open->trigger();
  EXPECT_EQ(View().CurrentSalvo(), (Salvo{{5, 6}}));
  const auto printed = File("bar.pdf");
  View().AnswerFileDialogs(QString::fromStdString(printed.string()));
  print->trigger();
  EXPECT_EQ(FileStart(printed, 5), "%PDF-");
  Screenshot(m_window, "tool-bar");

  m_window.Area().setActiveSubWindow(m_window.Configuration().Frame());
  EXPECT_FALSE(open->isEnabled() || save->isEnabled() || print->isEnabled());
  open->trigger();  // greyed: nothing happens
  EXPECT_TRUE(m_sink.messages.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_window.LockIndicator(i), "");  // no display to ask

  QStringList viewItems;
  for (QAction* action : m_window.ViewMenu().actions()) viewItems << action->text();
  // Checked before the items are triggered by position below: 0 is the tool bar and 1 the status
  // bar.
  EXPECT_EQ(viewItems, (QStringList{"&Toolbar", "&Status Bar"}));
  m_window.ViewMenu().actions()[0]->trigger();
  m_window.ViewMenu().actions()[1]->trigger();
  // isHidden() tells whether the bar itself was hidden. isVisible() would also be false for a bar
  // whose window is not shown.
  EXPECT_TRUE(m_window.ToolBar().isHidden());
  EXPECT_TRUE(m_window.statusBar()->isHidden());
  m_window.ViewMenu().actions()[0]->trigger();
  m_window.ViewMenu().actions()[1]->trigger();
  EXPECT_FALSE(m_window.ToolBar().isHidden() || m_window.statusBar()->isHidden());

  m_window.resize(700, 600);
  std::vector<QMdiSubWindow*> icons;
  // Creation order is asked for, since the default order may change as the frames are minimised
  // and activated. The first frame created is the one expected in the bottom left corner.
  for (QMdiSubWindow* frame : m_window.Area().subWindowList(QMdiArea::CreationOrder)) {
    if (frame->isHidden()) continue;
    frame->showMinimized();
    // All of them are put on the same spot first, so the checks for overlap below can only pass if
    // the menu item really moves them.
    frame->move(200, 50);  // scattered over each other
    icons.push_back(frame);
  }
  ASSERT_GE(icons.size(), 4u);
  for (QAction* action : m_window.WindowMenu().actions()) {
    if (action->text() == "&Arrange Icons") action->trigger();
  }
  // The frames' geometry is relative to the viewport of the area, so its rectangle is the one to
  // compare with; the area's own could take in a frame or scroll bars.
  const QRect area = m_window.Area().viewport()->rect();
  EXPECT_EQ(icons.front()->geometry().bottomLeft(), area.bottomLeft());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_TRUE(area.contains(icons[i]->geometry())) << i;
    // With j below i each pair is looked at once and no icon is compared with itself, which would
    // always count as an overlap.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(icons[i]->geometry().intersects(icons[j]->geometry())) << i << " " << j;
    }
  }
  Screenshot(m_window, "arranged-icons");
}

// A scripted LX7192 (a small matrix) with the scramble map enabled, which answers the scramble
// table and port type reads and acknowledges their writes.
FakeLxspRouter::Writes SmallMatrix(const std::vector<std::uint8_t>& f) {
  const auto reply = [&f](std::uint8_t code, Bytes data) {
    return lx::testing::LxspReplyTo(f, code, std::move(data));
  };
  switch (f[6]) {
    case 17: return {reply(145, {0, 1, 0, 1, 1, 0, 0})};
    case 19: return {reply(147, {0x02, 0x11})};  // card 529
    case 16: return {reply(144, {kOwnRouterMarker, 56})};
    case 69: return {reply(197, {9, 1, 0, 4, 0, 0, 0, 0, 0, 1})};
    case 68: return {reply(196, {3})};
    case 71: return {reply(199, {0, 1, 1, 3, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1})};
    // One read request (first data byte 0) is answered with two frames. The first starts with 1
    // and gives the inputs' codes, 7 and 8 for input 1, 9 and 10 for input 2; the second starts
    // with 2 and gives 20 and 21 for output 1. Other requests with this code are writes and leave
    // the switch for the acknowledgement.
    case 70:
      if (f[7] != 0) break;
      return {reply(198, {1, 1, 0, 0, 2, 0, 7, 0, 8, 0, 9, 0, 10}),
              reply(198, {2, 0, 0, 0, 1, 0, 20, 0, 21})};
    case 72:
      if (f[7] != 0) break;
      // The tests see 1 as "Yes" for reverse and 4 as the take delay. The 3 counts the port types
      // that follow: 1, 2 and 9 for ports 1 to 3. The view lists 256 ports all the same.
      return {reply(200, {0, 1, 4, 0, 0, 3, 1, 2, 9})};
    default: break;
  }
  // What is not answered above gets an empty reply with code 4, which the window takes as an
  // acknowledgement. This is how the writes of the scramble table and the port types succeed.
  return {reply(4, {})};
}

// The window on the scripted small matrix, already read. The script keeps nothing of what it is
// sent, so a test looks at a write through the recorded frames and gets the same first values back
// from every read.
class OmniDiagSmallMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Port().OpenDevice(m_router.Pty().SlavePath(), 1, 115200));
    m_window.show();
    m_window.Configuration().ReadAll();
    ASSERT_TRUE(m_window.Document().IsValid()) << Texts(m_sink).front();
  }
  void TearDown() override {
    for (const auto& path : m_files) std::filesystem::remove(path);
  }
  std::filesystem::path File(const std::string& name) {
    m_files.push_back(std::filesystem::temp_directory_path() /
                      ("omnidiag-" + std::to_string(::getpid()) + "-" + name));
    return m_files.back();
  }
  void Activate(DiagView& view) {
    m_window.Area().setActiveSubWindow(view.Frame());
    view.Frame()->showMaximized();
  }
  // Gives the data of the frames sent with that code and first data byte, in the order they went
  // out. The bytes start at 7, so index 0 of each entry is `sub` itself, and the frame's last byte
  // is left off.
  std::vector<Bytes> Sent(std::uint8_t code, std::uint8_t sub) const {
    std::vector<Bytes> data;
    for (const auto& frame : m_router.Frames()) {
      if (frame.bytes[6] == code && frame.bytes[7] == sub) {
        data.emplace_back(frame.bytes.begin() + 7, frame.bytes.end() - 1);
      }
    }
    return data;
  }

  FakeLxspRouter m_router{SmallMatrix};
  RecordingSink m_sink;
  DiagMainWindow m_window{m_sink};
  std::vector<std::filesystem::path> m_files;
};

// Enters two codes and presses OK. Empty texts are passed on as they are and stand for an output
// without codes.
void EnterScrambleCodes(ScrambleEntryDialog& dialog, const QString& a12, const QString& a34) {
  Child<QLineEdit>(dialog, "a12").setText(a12);
  Child<QLineEdit>(dialog, "a34").setText(a34);
  Child<QPushButton>(dialog, "ok").click();
}

// Acts on the next modal entry dialog once it is open.
void WhenEntryDialog(std::function<void(ScrambleEntryDialog&)> act) {
  // Queues itself again until a scramble entry dialog is the active modal widget; another kind of
  // modal widget does not end the wait. It has to be called before the dialog is opened, since
  // opening it blocks the caller.
  QTimer::singleShot(0, [act] {
    auto* dialog = dynamic_cast<ScrambleEntryDialog*>(QApplication::activeModalWidget());
    if (!dialog) return WhenEntryDialog(act);
    act(*dialog);
  });
}

// The views a router read makes available go beside the other icons, none under another.
TEST_F(OmniDiagSmallMatrix, ViewsThatBecomeAvailableLineUpWithTheIcons) {
  std::vector<QMdiSubWindow*> icons;
  for (QMdiSubWindow* frame : m_window.Area().subWindowList()) {
    // Views that do not apply to this router are hidden and take no room, and the open view is not
    // an icon; both are left out of the comparison.
    if (frame->isVisible() && frame->isMinimized()) icons.push_back(frame);
  }
  ASSERT_GE(icons.size(), 3u);
  for (std::size_t i = 0; i < icons.size(); ++i) {
    for (std::size_t k = i + 1; k < icons.size(); ++k) {
      EXPECT_FALSE(icons[i]->geometry().intersects(icons[k]->geometry()))
          << icons[i]->windowTitle().toStdString() << " / " << icons[k]->windowTitle().toStdString();
    }
  }
}

TEST_F(OmniDiagSmallMatrix, ScrambleMapReadEditedSavedLoadedAndWritten) {
  ScrambleMapView& view = m_window.ScrambleView();
  ASSERT_TRUE(view.Frame()->isVisible());
  Activate(view);
  QListWidget& inputs = Child<QListWidget>(view, "inputs");
  QListWidget& outputs = Child<QListWidget>(view, "outputs");
  EXPECT_EQ(inputs.count(), 256);
  EXPECT_EQ(outputs.count(), 256);
  // Before the read the list shows the default map, in which input 1 has the code 1 and no second
  // one. The rows below therefore prove that the read changed them.
  EXPECT_EQ(inputs.item(0)->text(), "1\t1\t--\t");

  Child<QPushButton>(view, "read").click();
  EXPECT_EQ(inputs.item(0)->text(), "1\t7\t8\t");
  EXPECT_EQ(inputs.item(1)->text(), "2\t9\t10\t");
  EXPECT_EQ(outputs.item(0)->text(), "1\t20\t21\t");

  // Output 2: equal codes, then a code output 1 uses, then both unassigned.
  outputs.setCurrentRow(1);
  // Each handler queues the next one after pressing OK, so each meets the dialog that follows a
  // refusal. Codes 5 and 5 are equal, 21 is already held by output 1 with its 20 and 21, and two
  // empty fields are accepted and end the chain.
  WhenEntryDialog([](ScrambleEntryDialog& dialog) {
    EnterScrambleCodes(dialog, "5", "5");
    WhenEntryDialog([](ScrambleEntryDialog& again) {
      EXPECT_EQ(Child<QLineEdit>(again, "a12").text(), "5");  // what was entered
      EnterScrambleCodes(again, "21", "30");
      WhenEntryDialog([](ScrambleEntryDialog& last) { EnterScrambleCodes(last, "", ""); });
    });
  });
  view.MenuItem("&Output...")->trigger();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "A1A2 and A3A4 values can not be equal.",
                               "Output 21 used in controller output: 1\nDuplicates not allowed."}));
  EXPECT_EQ(outputs.item(1)->text(), "2\t--\t--\t");
  // The row is rewritten in place and stays selected, so the operator can go on from the output
  // just edited.
  EXPECT_EQ(outputs.currentRow(), 1);
  Screenshot(m_window, "scramble-map");

  const auto map = File("map.scr");
  view.AnswerFileDialogs(QString::fromStdString(map.string()));
  view.MenuItem("Save &As...")->trigger();
  const ScrambleMap saved = view.Map();
  Child<QPushButton>(view, "reset").click();
  // Shows that the reset did change the map. Without this check the comparison after Open would
  // also pass if the file had not been loaded at all.
  EXPECT_NE(view.Map(), saved);
  view.MenuItem("&Open...")->trigger();
  EXPECT_EQ(view.Map(), saved);

  const auto printed = File("map.pdf");
  view.AnswerFileDialogs(QString::fromStdString(printed.string()));
  view.MenuItem("&Print Report (.TXT format)")->trigger();
  EXPECT_EQ(FileStart(printed, 5), "%PDF-");

  m_sink.messages.clear();
  const auto bad = File("bad.scr");
  std::ofstream(bad) << "#\n$Version:1.0.0\n300\n";
  view.AnswerFileDialogs(QString::fromStdString(bad.string()));
  view.MenuItem("&Open...")->trigger();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Invalid file format."}));
  // A file that is refused does not leave the map as it was: the view falls back to the default
  // map for 256 inputs and 256 outputs.
  EXPECT_EQ(view.Map(), DefaultScrambleMap(256, 256));

  m_sink.messages.clear();
  Child<QPushButton>(view, "write").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Scramble Map successfully written."}));
  // Frames with 1 as the first data byte carry inputs and those with 2 outputs, as in the read.
  // 256 of each make 512 entries, on average 32 in each of the 16 frames.
  const auto blocks = Sent(70, 1).size() + Sent(70, 2).size();
  EXPECT_EQ(blocks, 16u);

  // The view follows the document at once, without another read: with the scramble map switched
  // off its frame is hidden.
  m_window.Document().SetScrambleMapMode(0);
  EXPECT_FALSE(view.Frame()->isVisible());
}

TEST_F(OmniDiagSmallMatrix, PortTypesReadChangedSavedLoadedAndWritten) {
  PortTypesView& view = m_window.PortTypeView();
  ASSERT_TRUE(view.Frame()->isVisible());
  Activate(view);
  QListWidget& ports = Child<QListWidget>(view, "ports");
  EXPECT_EQ(ports.count(), 256);
  EXPECT_FALSE(Child<QRadioButton>(view, "type3").isEnabled());  // not an Ethernet card

  Child<QPushButton>(view, "read").click();
  // The script sent the types 1, 2 and 9 for the first three ports. 9 is not a type the view
  // knows, so port 3 is listed as Unknown instead of stopping the read.
  EXPECT_EQ(ports.item(0)->text(), "\t1\tRS232 DTE");
  EXPECT_EQ(ports.item(2)->text(), "\t3\tUnknown");
  EXPECT_EQ(Child<QComboBox>(view, "reverse").currentText(), "Yes");
  EXPECT_EQ(Child<QLineEdit>(view, "takeDelay").text(), "4");
  ports.setCurrentRow(1);
  // Selecting port 2 sets the buttons to its type, 2. The click below goes the other way, from
  // button to port, and the row changes at once while the router keeps the old type until the
  // write.
  EXPECT_TRUE(Child<QRadioButton>(view, "type2").isChecked());
  Child<QRadioButton>(view, "type0").click();
  EXPECT_EQ(ports.item(1)->text(), "\t2\t207M Dynamic");
  Screenshot(m_window, "port-types");
  // The selection lost, and then a type chosen with no port selected: the internal error for
  // each, the buttons showing what they showed, and no port changes.
  const std::vector<std::uint8_t> chosen = view.Ports().types;
  ports.setCurrentRow(-1);
  EXPECT_TRUE(Child<QRadioButton>(view, "type0").isChecked());
  Child<QRadioButton>(view, "type1").click();
  EXPECT_EQ(view.Ports().types, chosen);
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Internal SW ERROR\n\n"
                               "PortTypesView::ShowSelectedType - selection out of range",
                               "Internal SW ERROR\n\n"
                               "PortTypesView::SetSelectedType - selection out of range"}));
  m_sink.messages.clear();

  const auto file = File("ports.prt");
  view.AnswerFileDialogs(QString::fromStdString(file.string()));
  view.MenuItem("Save &As...")->trigger();
  // One byte for each of the 256 ports and nothing more, so the file has no room for the reverse
  // setting or the take delay.
  EXPECT_EQ(std::filesystem::file_size(file), 256u);
  const std::vector<std::uint8_t> types = view.Ports().types;
  Child<QPushButton>(view, "read").click();  // port 2 back to its router type
  view.MenuItem("&Open...")->trigger();
  EXPECT_EQ(view.Ports().types, types);

  Child<QPushButton>(view, "write").click();
  // 256 ports go out in two frames, 128 types in each.
  const auto chunks = Sent(72, 1);
  ASSERT_EQ(chunks.size(), 2u);
  // Seven bytes stand before the types. The take delay 4 read above is among them, and the last
  // one is the number of types in this frame, 128.
  EXPECT_EQ(Bytes(chunks[0].begin(), chunks[0].begin() + 7), (Bytes{1, 1, 1, 4, 0, 0, 128}));
  // Index 7 is port 1, so 7 + 2 is port 3, the one read as type 9. The router is not sent the
  // unknown number back.
  EXPECT_EQ(chunks[0][7 + 2], 0);  // type 9 goes out as 0
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Port Config. data written.",
                               "The controller must be reset for the modified configuration to "
                               "take effect.\nDo you want to reset now?"}));

  m_sink.messages.clear();
  // The path of the saved file with an ending added, so it names a file that does not exist. The
  // view has to say so and leave it at that, with no second message about the format.
  view.AnswerFileDialogs(QString::fromStdString((file.string() + ".missing")));
  view.MenuItem("&Open...")->trigger();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{"Could not open file - file does not exist."}));
}

// The scripted LX7192 whose replies, once the router is read, are spoiled as the line can spoil
// them: every view's read fails within its time-outs with its own text, the window takes input
// again after each, and the line serves the next good reply.
// On a small matrix with an Ethernet-capable card the two take kinds go together: choosing
// one when neither is on turns the other on first, and the take's input carries their bits
// (bit 14 unless distributed, bit 15 when forward).
// The small matrix on an Ethernet-capable control card (type 353), which refuses the Ethernet
// settings and expansion reads as not supported.
FakeLxspRouter::Writes EthernetCapableSmallMatrix(const std::vector<std::uint8_t>& f) {
  const auto reply = [&f](std::uint8_t code, Bytes data) {
    return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, code, std::move(data))};
  };
  switch (f[6]) {
    // The high byte comes first: 1 * 256 + 0x61 (97) = 353.
    case 19: return reply(147, {0x01, 0x61});  // card 353
    case 69:
      // One of the requests with this code, the one with 2 as its first data byte, is refused
      // here. The others leave the switch and get the small matrix's usual reply, so the read as a
      // whole still succeeds.
      if (f[7] == 2) return reply(128, {9});
      break;
    case 79: return reply(128, {9});
    default: break;
  }
  // Whatever is not answered above is passed on, so this router differs from the plain small
  // matrix in its card type and the two refusals alone.
  return SmallMatrix(f);
}

// The window on that card, read.
void ReadEthernetCapableCard(DiagMainWindow& window, FakeLxspRouter& router) {
  // An ASSERT leaves just this function and not the test that called it. The callers therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE, which stops them too.
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  window.Configuration().ReadAll();
  ASSERT_TRUE(window.Document().IsValid() && window.Document().IsEthernetCapableCard());
}

TEST(OmniDiagWindow, DistributedAndForwardTakesOnAnEthernetCapableCard) {
  FakeLxspRouter router([](const std::vector<std::uint8_t>& f) {
    // A take is answered with its own first five data bytes, which tells the window that the
    // router accepted what it asked for.
    if (f[6] == 73) return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 201, Bytes(f.begin() + 7, f.begin() + 12))};
    return EthernetCapableSmallMatrix(f);
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_NO_FATAL_FAILURE(ReadEthernetCapableCard(window, router));
  ConnectionsView& view = window.Connections();
  QAction& distributed = *view.Setting("distributed");
  QAction& forward = *view.Setting("forward");
  ASSERT_TRUE(distributed.isEnabled() && forward.isEnabled());
  ASSERT_FALSE(distributed.isChecked() || forward.isChecked());
  // Executes one take of input 5 on output 1 and gives the input as it went over the line, bytes 8
  // and 9 with the high byte first. The search runs from the last frame back, so it finds this
  // take and not an earlier one; -1 means that no take was sent.
  const auto takeSource = [&] {
    Child<QLineEdit>(view, "input").setText("5");
    Child<QLineEdit>(view, "output").setText("1");
    Child<QPushButton>(view, "execute").click();
    const auto frames = router.Frames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
      if (frame->bytes[6] == 73) return frame->bytes[8] << 8 | frame->bytes[9];
    }
    return -1;
  };
  // Neither kind is on: bit 14 is set because the take is not distributed, and 0x4000 with input 5
  // gives 0x4005.
  EXPECT_EQ(takeSource(), 0x4005);
  distributed.trigger();
  EXPECT_TRUE(distributed.isChecked());
  EXPECT_TRUE(forward.isChecked());
  // Choosing distributed turned forward on as well. Bit 14 goes off for distributed and bit 15 on
  // for forward: 0x8000 with 5 is 0x8005.
  EXPECT_EQ(takeSource(), 0x8005);
  distributed.trigger();
  EXPECT_FALSE(distributed.isChecked());
  EXPECT_TRUE(forward.isChecked());
  // Distributed was switched off alone and forward stays. Both bits are set now, 0x8000 + 0x4000 +
  // 5 = 0xC005.
  EXPECT_EQ(takeSource(), 0xC005);
  forward.trigger();
  EXPECT_FALSE(forward.isChecked() || distributed.isChecked());
  // From both off, choosing forward brings distributed along, as distributed brought forward
  // before. The rule works from either side.
  forward.trigger();
  EXPECT_TRUE(forward.isChecked() && distributed.isChecked());
}

// At the size each view opens with, on an Ethernet-capable card and filled with what the
// router answered, no text is cut and no control covers another.
TEST(OmniDiagWindow, TextsAreWholeAtTheViewsDefaultSizes) {
  FakeLxspRouter router([](const std::vector<std::uint8_t>& f) {
    if (f[6] != 74) return EthernetCapableSmallMatrix(f);
    const std::uint8_t count = f[11];  // sources 1, 2, ... with a flag set
    // The reply repeats the first three data bytes of the request and the number of outputs, then
    // gives two bytes for each. For a count of 2 the sources are 0x10 0x01 and 0x10 0x02, so the
    // rows show flagged sources, which take more room than bare numbers.
    Bytes data{f[7], f[8], f[9], count};
    for (std::uint8_t k = 1; k <= count; ++k) data.insert(data.end(), {0x10, k});
    return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 202, data)};
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_NO_FATAL_FAILURE(ReadEthernetCapableCard(window, router));
  Child<QPushButton>(window.Connections(), "readAll").click();
  ASSERT_GT(Child<QListWidget>(window.Connections(), "readList").count(), 0)
      << ::testing::PrintToString(Texts(sink));
  Child<QPushButton>(window.PortTypeView(), "read").click();
  for (DiagView* view : std::initializer_list<DiagView*>{
           &window.Configuration(), &window.Connections(), &window.PortTypeView(),
           &window.ScrambleView(), &window.Flash(), &window.Monitors(), &window.SystemStatus(),
           &window.StatusMessages()}) {
    // Views that this router does not use are hidden and cannot be measured, so they are passed
    // over.
    if (!view->Frame()->isVisible()) continue;
    const std::string title = view->windowTitle().toStdString();
    SCOPED_TRACE(title);
    // The views may be minimised or covered. Each is opened at its normal size and brought to the
    // front, and the events are processed so that its layout is done before the texts are
    // measured.
    view->Frame()->showNormal();
    window.Area().setActiveSubWindow(view->Frame());
    QApplication::processEvents();
    // Compared with an empty list instead of just tested for emptiness, so that a failure prints
    // which texts are cut.
    EXPECT_EQ(lx::testing::CutTexts(*view), std::vector<std::string>{});
    Screenshot(*view->Frame(), "default-size " + title);
  }
}

TEST(OmniDiagWindow, BadFramesFailEachViewsReadWithoutHangingTheWindow) {
  enum class Fault { kNone, kNoReply, kBadChecksum, kShortFrame, kWrongStart, kOversize };
  // The test switches the fault between reads while the router's handler looks at it, hence the
  // atomic; the handler holds a reference, so it is declared before the router.
  std::atomic<Fault> fault{Fault::kNone};
  FakeLxspRouter router([&fault](const std::vector<std::uint8_t>& f) {
    // The good replies are built first and then spoiled one by one. Each fault thus differs from a
    // valid reply in a single respect, and a reply of several frames is spoiled in all of them.
    FakeLxspRouter::Writes replies = SmallMatrix(f);
    for (Bytes& reply : replies) {
      switch (fault.load()) {
        case Fault::kNone: break;
        case Fault::kNoReply: return FakeLxspRouter::Writes{};
        // The last byte is the checksum. Turning some of its bits over with a value other than
        // zero makes sure that it no longer matches the rest.
        case Fault::kBadChecksum: reply.back() ^= 0x5A; break;
        // Keeps at most seven bytes, up to and including the code, so the data and the checksum
        // never arrive although the length byte still announces them.
        case Fault::kShortFrame: reply.resize(std::min<std::size_t>(reply.size(), 7)); break;
        case Fault::kWrongStart: reply[0] = 0x00; break;
        // Byte 5 gives the length. It now promises more bytes than follow, and a reader that
        // trusts it would wait for them; the window's time-out has to end that.
        case Fault::kOversize: reply[5] = 255; break;
      }
    }
    return replies;
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  // Puts the line right before it reads: the fault is lifted and the old messages are cleared. The
  // result is whether the document is valid again, which the views need before their own reads can
  // be tried.
  const auto readRouter = [&] {
    fault = Fault::kNone;
    sink.messages.clear();
    window.Configuration().ReadAll();
    return window.Document().IsValid();
  };
  ASSERT_TRUE(readRouter()) << Texts(sink).front();

  struct Read {
    DiagView& view;
    const char* failure;  // the view's own text, after whatever the link showed
  };
  const Read reads[] = {
      {window.Connections(), "Unable to read the information from the router."},
      {window.ScrambleView(), "Unable to read the Scramble Table of the Router."},
      {window.PortTypeView(), "Unable to read the Port Type data from the Router."},
      {window.SystemStatus(), "Unable to read router status data."},
  };
  const std::pair<Fault, const char*> faults[] = {
      {Fault::kNoReply, "no reply"},         {Fault::kBadChecksum, "bad checksum"},
      {Fault::kShortFrame, "short frame"},   {Fault::kWrongStart, "wrong start byte"},
      {Fault::kOversize, "oversize length"}};
  for (const auto& [kind, name] : faults) {
    SCOPED_TRACE(name);
    fault = kind;
    for (const Read& read : reads) {
      SCOPED_TRACE(read.failure);
      sink.messages.clear();
      window.Area().setActiveSubWindow(read.view.Frame());
      // click() runs the whole read before it returns, so the time around it is the time for which
      // the window would not react. The limit is meant to tell a read that ends by its time-outs
      // from one that does not end.
      const auto started = std::chrono::steady_clock::now();
      Child<QPushButton>(read.view, "read").click();
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the read hangs";
      ASSERT_FALSE(sink.messages.empty());
      // The last message, because the link may have reported its own error before the view's text.
      EXPECT_EQ(sink.messages.back().text, read.failure);
      // A read that fails must undo what it did for the wait: the window takes input again and no
      // wait cursor is left. A forgotten override cursor would stay for the whole application.
      EXPECT_TRUE(window.isEnabled());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The router read itself meets the fault: it fails, shown, and leaves the window usable.
    sink.messages.clear();
    const auto started = std::chrono::steady_clock::now();
    Child<QPushButton>(window.Configuration(), "readAll").click();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40)) << "the router read hangs";
    // The earlier good read does not count any more: a failed one makes the document invalid. This
    // is why the router is read again below before the next fault is tried.
    EXPECT_FALSE(window.Document().IsValid());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Good replies again: nothing left of the bad ones stands in their way; the run of failures
    // ends with how many were not shown.
    ASSERT_TRUE(readRouter()) << Texts(sink).front();
    // The recovering read may show one kind of message, the count of errors that were held back.
    // Any other text here would be a fresh error, caused by bytes left over from the bad replies.
    for (const auto& message : sink.messages) {
      EXPECT_NE(message.text.find("further communication errors followed"), std::string::npos)
          << message.text;
    }
    sink.messages.clear();
    Child<QPushButton>(window.ScrambleView(), "read").click();
    Child<QPushButton>(window.PortTypeView(), "read").click();
    EXPECT_TRUE(sink.messages.empty()) << Texts(sink).front();
    // 4 is the delay in the script's reply, so the last read took its values from a good frame.
    EXPECT_EQ(window.PortTypeView().Ports().takeDelay, 4);
  }
  Screenshot(window, "bad-frames");
}

// The emulator's card as an LX7192: the scramble map, port types and system status views
// read, write and read back what the card keeps.
TEST(OmniDiagWindow, SmallMatrixViewsAgainstTheEmulatorsCard) {
  lx::testing::EmulatorProcess emulator{
      {"--product", "56", "--pty", "0", "1", "256", "1", "256", "1"}};
  RecordingSink sink;
  DiagMainWindow window(sink, DiagConnection{1, 115200, SerialPath(emulator)});
  window.show();
  window.Configuration().ReadAll();
  ASSERT_TRUE(window.Document().IsValid()) << (sink.messages.empty() ? "" : Texts(sink).front());
  // The scramble view is shown while this mode is on. It is switched on in the document, as the
  // test needs the view whatever the emulator's card reports.
  window.Document().SetScrambleMapMode(1);
  const auto activate = [&window](DiagView& view) {
    window.Area().setActiveSubWindow(view.Frame());
    view.Frame()->showMaximized();
  };

  ScrambleMapView& scramble = window.ScrambleView();
  ASSERT_TRUE(scramble.Frame()->isVisible());
  activate(scramble);
  QListWidget& outputs = Child<QListWidget>(scramble, "outputs");
  outputs.setCurrentRow(1);
  // Gives output 2 the codes 400 and 401, which no default entry of a 256-port map holds, so they
  // pass the check for duplicates and are easy to recognise when they come back.
  WhenEntryDialog([](ScrambleEntryDialog& dialog) { EnterScrambleCodes(dialog, "400", "401"); });
  scramble.MenuItem("&Output...")->trigger();
  Child<QPushButton>(scramble, "write").click();
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{"Scramble Map successfully written."}));
  // Kept for the comparison after the reset. The reset has to change the view's map first,
  // otherwise an equal map after the read would prove nothing about the card.
  const ScrambleMap written = scramble.Map();
  Child<QPushButton>(scramble, "reset").click();
  EXPECT_NE(scramble.Map(), written);
  Child<QPushButton>(scramble, "read").click();
  EXPECT_EQ(scramble.Map(), written);
  EXPECT_EQ(outputs.item(1)->text(), "2\t400\t401\t");
  EXPECT_EQ(Child<QListWidget>(scramble, "inputs").item(0)->text(), "1\t1\t--\t");
  Screenshot(window, "emulator-scramble-map");

  PortTypesView& ports = window.PortTypeView();
  ASSERT_TRUE(ports.Frame()->isVisible());
  activate(ports);
  Child<QPushButton>(ports, "read").click();
  QListWidget& list = Child<QListWidget>(ports, "ports");
  ASSERT_EQ(list.count(), 256);
  // Row 200 is port 201, which lies in the second half of the ports. The trace line for ports
  // 129-256 below therefore belongs to the frame that carries this change.
  list.setCurrentRow(200);
  Child<QRadioButton>(ports, "type2").click();
  Child<QLineEdit>(ports, "takeDelay").setText("3");
  const QString changed = list.item(200)->text();
  sink.messages.clear();
  Child<QPushButton>(ports, "write").click();
  ASSERT_FALSE(sink.messages.empty());
  // Just the first message is compared; the question about a reset may follow it.
  EXPECT_EQ(sink.messages.front().text, "Port Config. data written.");
  EXPECT_TRUE(emulator.WaitForLine("Port types 129-256"));
  Child<QPushButton>(ports, "read").click();
  EXPECT_EQ(list.item(200)->text(), changed);
  EXPECT_EQ(ports.Ports().types[200], 2);
  EXPECT_EQ(ports.Ports().takeDelay, 3);

  SystemStatusView& status = window.SystemStatus();
  ASSERT_TRUE(status.Frame()->isVisible());
  activate(status);
  sink.messages.clear();
  Child<QPushButton>(status, "read").click();
  EXPECT_TRUE(sink.messages.empty()) << Texts(sink).front();
  EXPECT_TRUE(Child<QCheckBox>(status, "healthy").isChecked());
  EXPECT_FALSE(Child<QCheckBox>(status, "diagReset").isChecked());
  EXPECT_TRUE(Child<QCheckBox>(status, "supply1").isChecked());
  EXPECT_TRUE(Child<QCheckBox>(status, "supply2").isChecked());
  EXPECT_EQ(Child<QLabel>(status, "auxData").text(), "Aux data: 00000000 00000011");
  EXPECT_EQ(Child<QListWidget>(status, "alarms").item(0)->text(), "Alarm 1: Off - Major");
  EXPECT_EQ(Rows(Child<QListWidget>(status, "fans")), (QStringList{"Fan 1: OK", "Fan 2: OK"}));
  Screenshot(window, "emulator-system-status");
}

// A scripted GT8678 (type 69, eight monitor outputs): monitors read from level 1 and set
// through the dialog, the read following when asked.
TEST(OmniDiagWindow, MonitorsShowAndSetWhatEachMonitorOutputShows) {
  // Guards `monitors` and `silent`, which the router's handler uses while the test runs. All three
  // stand before the router, whose handler refers to them.
  std::mutex mutex;
  // What each of the eight monitors shows, monitor 1 first. The value 62451 is listed as "none",
  // an ordinary number such as 12 as itself.
  std::vector<int> monitors{62451, 12, 62451, 4, 5, 6, 7, 8};
  bool silent = false;  // the crosspoint reads go unanswered
  FakeLxspRouter router([&](const std::vector<std::uint8_t>& f) {
    const auto reply = [&f](std::uint8_t code, Bytes data) {
      return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, code, std::move(data))};
    };
    std::lock_guard lock(mutex);
    switch (f[6]) {
      case 17: return reply(145, {0, 1, 0, 1, 1, 0, 0});
      case 19: return reply(147, {0x02, 0x11});
      case 16: return reply(144, {kOwnRouterMarker, 69});
      case 69: return reply(197, {9, 1, 0, 4, 0, 0, 0, 0, 0, 1});
      case 68: return reply(196, {3});
      case 71: return reply(199, {0, 0, 0});
      case 73:
        // The monitors are addressed on level 1, the first data byte. A take on another level is
        // refused, so a view that used the wrong level would fail the test and not change a
        // monitor by accident.
        if (f[7] != 1) return reply(128, {1});
        // The source is sent high byte first and the monitor is counted from 1. Input 300 on
        // monitor 3 arrives as 1 and 44, and 1 * 256 + 44 is stored at index 2. at() throws for a
        // monitor that does not exist.
        monitors.at(static_cast<std::size_t>(f[11] - 1)) = f[8] << 8 | f[9];
        return reply(201, Bytes(f.begin() + 7, f.begin() + 12));
      case 74: {
        if (silent) return FakeLxspRouter::Writes{};
        if (f[7] != 1) return reply(128, {1});
        // The reply repeats the level, the first monitor and the count, and then gives each source
        // in two bytes, high byte first: 12 goes out as 0 and 12, 62451 as 243 and 243. The -1
        // below turns the first monitor, counted from 1, into an index.
        Bytes data{1, f[8], f[9], f[11]};
        for (int k = 0; k < f[11]; ++k) {
          const int value = monitors.at(static_cast<std::size_t>((f[8] << 8 | f[9]) - 1 + k));
          data.push_back(static_cast<std::uint8_t>(value >> 8));
          data.push_back(static_cast<std::uint8_t>(value));
        }
        return reply(202, data);
      }
      default: return reply(4, {});
    }
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  ASSERT_TRUE(window.Port().OpenDevice(router.Pty().SlavePath(), 1, 115200));
  window.show();
  window.Configuration().ReadAll();
  MonitorsView& view = window.Monitors();
  ASSERT_TRUE(view.Frame()->isVisible());
  window.Area().setActiveSubWindow(view.Frame());
  Child<QPushButton>(view, "read").click();
  QListWidget& list = Child<QListWidget>(view, "monitors");
  ASSERT_EQ(list.count(), 8);
  EXPECT_EQ(list.item(0)->text(), "\tnone\t->\t1");
  EXPECT_EQ(list.item(1)->text(), "\t12\t->\t2");

  // With this box checked a successful set is followed by a read. Row 3 below can thus show the
  // new source without the read button being pressed.
  Child<QCheckBox>(view, "autoRead").setChecked(true);
  WhenDialog([](RangeDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Set Monitor");
    FillDialog(dialog, 300, 9, 1);  // only 8 monitors: the dialog stays open
    FillDialog(dialog, 300, 3, 1);
  });
  Child<QPushButton>(view, "set").click();
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{"Invalid Output"}));
  EXPECT_EQ(list.item(2)->text(), "\t300\t->\t3");
  Screenshot(window, "monitors");

  {
    // The lock is held for the assignment alone. Kept during the click below, it would stop the
    // handler, which takes the same mutex for each request.
    std::lock_guard lock(mutex);
    silent = true;
  }
  sink.messages.clear();
  Child<QPushButton>(view, "read").click();
  // A failed read empties the list, so no old values stand there as if they were current.
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{"Unable to read the monitor outputs from the router."}));
}

// A scripted LX7048 on a card that is not Ethernet-capable: the files go down in row order with
// their progress, and a download cancelled between records sends nothing more.
class OmniDiagFlashView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_window.Port().OpenDevice(m_router.Pty().SlavePath(), 1, 115200));
    m_window.show();
    m_window.Configuration().ReadAll();
    ASSERT_TRUE(m_window.Document().IsValid());
    m_window.Area().setActiveSubWindow(m_window.Flash().Frame());
    m_window.Flash().Frame()->showMaximized();
  }
  void TearDown() override {
    for (const auto& path : m_files) std::filesystem::remove(path);
  }
  // Writes a file of `records` data records, numbered from 0, and notes it for TearDown. The
  // stream is closed when the function returns, so the view finds the file complete.
  QString File(const std::string& name, int records) {
    m_files.push_back(std::filesystem::temp_directory_path() /
                      ("omnidiag-" + std::to_string(::getpid()) + "-" + name));
    std::ofstream out(m_files.back());
    for (int i = 0; i < records; ++i) out << Record(i) << "\n";
    return QString::fromStdString(m_files.back().string());
  }
  // Data record `i` of the files above.
  static std::string Record(int i) {
    // The value 4 * i differs for every record, while the data byte starts again at 0 after 255.
    // In the file of 400 records the lines are therefore still all different.
    return lx::testing::SRecordLine(1, static_cast<std::uint32_t>(4 * i), 2,
                                    {static_cast<std::uint8_t>(i)});
  }
  // Retells the download from the recorded frames, in the order sent. A record (code 65) appears
  // as its text, the codes 64, 66 and 78 as code and first data byte, for example "64/0". The
  // router read's own requests are left out, so the list holds nothing but the download.
  std::vector<std::string> Commands() const {
    std::vector<std::string> sent;
    for (const auto& frame : m_router.Frames()) {
      const auto& b = frame.bytes;
      if (b[6] == 65) {
        sent.emplace_back(b.begin() + 8, b.end() - 1);
      } else if (b[6] == 64 || b[6] == 66 || b[6] == 78) {
        sent.push_back(std::to_string(b[6]) + "/" + std::to_string(b[7]));
      }
    }
    return sent;
  }

  // Answers the router read with the values of an LX7048 (type 64) and everything else, the
  // download's commands among them, with an empty acknowledgement. The records are thus accepted
  // as fast as the line carries them.
  FakeLxspRouter m_router{[](const std::vector<std::uint8_t>& f) {
    const auto reply = [&f](std::uint8_t code, Bytes data) {
      return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, code, std::move(data))};
    };
    switch (f[6]) {
      case 17: return reply(145, {0, 1, 0, 1, 1, 0, 0});
      case 19: return reply(147, {0x02, 0x11});
      case 16: return reply(144, {kOwnRouterMarker, 64});
      case 69: return reply(197, {9, 1, 0, 4, 0, 0, 0, 0, 0, 1});
      case 68: return reply(196, {3});
      case 71: return reply(199, {0, 0, 0});
      default: return reply(4, {});
    }
  }};
  RecordingSink m_sink;
  DiagMainWindow m_window{m_sink};
  std::vector<std::filesystem::path> m_files;
};

TEST_F(OmniDiagFlashView, FilesGoDownInRowOrderWithProgress) {
  FlashView& view = m_window.Flash();
  EXPECT_FALSE(Child<QLineEdit>(view, "pld0File").isVisibleTo(&view));  // not on an LX7048
  EXPECT_TRUE(Child<QLineEdit>(view, "matrixFile").isVisibleTo(&view));
  Child<QPushButton>(view, "writeFlash").click();
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Unable to write flash.\nPlease Select a File to write first."}));
  m_sink.messages.clear();
  // The communication file is set first on purpose: the expected commands start with the main file
  // all the same, so the order comes from the rows and not from the order in which the files were
  // chosen.
  view.SetFile(FlashView::kComm, File("comm.mx", 2));
  view.SetFile(FlashView::kMain, File("main.mx", 3));
  QProgressBar& mainProgress = Child<QProgressBar>(view, "mainProgress");
  std::vector<int> positions;
  QObject::connect(&mainProgress, &QProgressBar::valueChanged, [&](int value) {
    // Counts just the steps made while the bar's range is the three records of main.mx; changes
    // under another range, such as at a reset, are left out.
    if (mainProgress.maximum() == 3) positions.push_back(value);
  });
  m_sink.answer = true;  // reset after the download
  Child<QPushButton>(view, "writeFlash").click();
  // Each file is framed by 64 and 66 with the same number, 0 for the main file and 2 for the
  // communication file. The 78/0 at the end is the reset, sent because the sink answers yes to the
  // question after the download.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"64/0", Record(0), Record(1), Record(2), "66/0",
                                                  "64/2", Record(0), Record(1), "66/2", "78/0"}));
  EXPECT_EQ(Texts(m_sink), (std::vector<std::string>{
                               "Flash was successfully written!",
                               "The controller must be reset after a software download.\n"
                               "Do you want to reset now?"}));
  EXPECT_EQ(Child<QLineEdit>(view, "status").text(), "Comm Appl: Exiting Flash Download mode.");
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3}));  // a record at a time
  EXPECT_EQ(mainProgress.value(), 0);  // reset at the end
}

TEST_F(OmniDiagFlashView, CancelStopsBetweenRecords) {
  FlashView& view = m_window.Flash();
  view.SetFile(FlashView::kMain, File("long.mx", 400));
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    // Waits until six commands have gone, the opening 64/0 and five records, so that the cancel
    // falls among the records. If the progress box is not open at that moment, the next tick tries
    // again.
    if (Commands().size() < 6) return;
    if (auto* box = dynamic_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
      Screenshot(m_window, "flash-download");
      box->cancel();
      cancel.stop();
    }
  });
  cancel.start(5);
  Child<QPushButton>(view, "writeFlash").click();
  const std::vector<std::string> sent = Commands();
  EXPECT_GE(sent.size(), 6u);
  // The file has 400 records, so fewer than 100 commands show that the download stopped soon after
  // the cancel and did not run on. The closing 66/0 is missing too: the download was not finished
  // as if it were complete.
  EXPECT_LT(sent.size(), 100u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "66/0"), 0);
  EXPECT_EQ(Child<QLineEdit>(view, "status").text(), "Diag Appl: Download cancelled.");
  // Neither the success text nor the question about a reset may follow a cancelled download; the
  // status line is the one place that tells of it.
  EXPECT_TRUE(m_sink.messages.empty());
}

// Acts on the next modal dialog of that class once it is open.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> act) {
  // Works like WhenDialog, for any dialog class. The class has to be named by the caller, as it
  // cannot be deduced from a lambda, and the shot must be queued before the dialog is opened.
  QTimer::singleShot(0, [act] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog) return WhenModal<Dialog>(act);
    act(*dialog);
  });
}

void ChooseSettings(DiagMainWindow& window, const QString& port, const QString& baud,
                    std::optional<bool> log) {
  // The values are captured by copy, because the lambda runs later, from the event loop of the
  // dialog that the trigger below opens.
  WhenModal<SerialSettingsDialog>([port, baud, log](SerialSettingsDialog& dialog) {
    Child<QComboBox>(dialog, "port").setCurrentText(port);
    Child<QComboBox>(dialog, "baud").setCurrentText(baud);
    // An empty `log` leaves the box as the dialog shows it. A click turns the box over, so it is
    // made only when the state differs from the one asked for.
    if (log && Child<QCheckBox>(dialog, "log").isChecked() != *log) {
      Child<QCheckBox>(dialog, "log").click();
    }
    Child<QPushButton>(dialog, "ok").click();
  });
  window.SetupAction()->trigger();
}

// The settings dialog closes and reopens the line (the same pseudo-terminal when its number is
// chosen again) and keeps the traffic log across a change of rate.
TEST(OmniDiagWindow, SerialSettingsCloseAndReopenTheLineAndKeepTheLog) {
  FakeLxspRouter router([](const std::vector<std::uint8_t>& f) {
    return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 4)};
  });
  RecordingSink sink;
  DiagMainWindow window(sink);
  DiagnosticCommPort& port = window.Port();
  ASSERT_TRUE(port.OpenDevice(router.Pty().SlavePath(), 1, 115200));
  const auto log = std::filesystem::temp_directory_path() /
                   ("omnidiag-" + std::to_string(::getpid()) + ".log");
  window.AnswerLogFileDialog(QString::fromStdString(log.string()));
  window.show();

  // The chosen number is the port's own, 1, so the line reopens on the pseudo-terminal and not on
  // whatever COM1 is on this machine. The reset that follows proves that the router still answers
  // there.
  ChooseSettings(window, "COM1", "38400", true);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.GetBaud(), 38400u);
  EXPECT_TRUE(port.IsLogging());
  EXPECT_EQ(port.ResetController(), 0);

  ChooseSettings(window, "none", "38400", std::nullopt);
  EXPECT_FALSE(port.IsOpen());
  // On a closed line the reset gives 3 and a message at once. Codes like this are all the caller
  // sees, so 0 has to stay the one for an answered request.
  EXPECT_EQ(port.ResetController(), 3);
  EXPECT_EQ(Texts(sink), (std::vector<std::string>{"Transmit Failure"}));

  ChooseSettings(window, "COM1", "19200", std::nullopt);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.GetBaud(), 19200u);
  // The log was asked for once, in the first dialog. It is still on here although the line was
  // closed and reopened at another rate in between.
  EXPECT_TRUE(port.IsLogging());
  EXPECT_EQ(port.ResetController(), 0);

  ChooseSettings(window, "COM1", "19200", false);
  EXPECT_FALSE(port.IsLogging());
  // The log has been switched off by now, and what was logged before has to be in the file.
  EXPECT_GT(std::filesystem::file_size(log), 0u);
  std::filesystem::remove(log);
}

// The first page's size in points, as the PDF file declares it ("/MediaBox [0 0 w h]").
std::pair<double, double> PageSize(const std::filesystem::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  // The whole file is read as bytes, since the entry may stand anywhere in it. A missing file
  // gives an empty string and so a size of 0 by 0.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t box = bytes.find("/MediaBox [");
  if (box == std::string::npos) return {0, 0};
  double left = -1, top = -1, width = 0, height = 0;
  // "/MediaBox [" has 11 characters, so the numbers start right behind it. From "0 0 595 842]" the
  // four values are 0, 0, 595 and 842.
  std::istringstream(bytes.substr(box + 11, 80)) >> left >> top >> width >> height;
  // A box that does not start at 0, 0, or whose numbers could not be read, gives 0 by 0, which
  // matches none of the expected sizes.
  return left == 0 && top == 0 ? std::pair{width, height} : std::pair{0.0, 0.0};
}

// Chooses a page size and orientation in the page setup dialog the item opens, then OK or
// Cancel.
void ChoosePages(QAction& printSetup, const QString& size, bool landscape, bool ok) {
  WhenModal<QPageSetupDialog>([size, landscape, ok](QPageSetupDialog& dialog) {
    // These object names belong to the widgets inside Qt's own page setup dialog. Child throws
    // when a name is not found there.
    auto& sizes = Child<QComboBox>(dialog, "pageSizeCombo");
    // findText gives -1 for a size that the list does not offer, and setting that index would just
    // clear the choice.
    ASSERT_GE(sizes.findText(size), 0);
    sizes.setCurrentIndex(sizes.findText(size));
    Child<QRadioButton>(dialog, landscape ? "landscape" : "portrait").click();
    if (ok) Screenshot(dialog, "print-setup");
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    // Both ways out are pressed through the dialog's button box, so the cancelled run has made the
    // same choices as the accepted one and differs in this last click alone.
    buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
  });
  printSetup.trigger();
}

// File "Print Setup..." chooses the pages the printed reports are laid out on, A4 portrait
// until then; a cancelled setup keeps what was chosen before.
TEST_F(OmniDiagConnections, PrintSetupChoosesThePagesOfPrintedReports) {
  // Sizes in points, 72 to the inch. A4 is 210 x 297 mm, which is about 595 x 842; A5 on its side
  // is 210 x 148 mm, about 595 x 420, so it is as wide as A4 and the height tells them apart.
  constexpr double kA4Width = 595, kA4Height = 842, kA5Height = 420;
  QAction* printSetup = View().MenuItem("P&rint Setup...");
  ASSERT_TRUE(printSetup);
  const auto printed = File("setup.pdf");
  View().AnswerFileDialogs(QString::fromStdString(printed.string()));
  const auto print = [&] {
    // The last PDF goes first. If a print then writes nothing, the size comes out as 0 by 0
    // instead of that of the report printed before.
    std::filesystem::remove(printed);
    View().MenuItem("&Print Report (.TXT format)")->trigger();
    return PageSize(printed);
  };
  const auto near = [](std::pair<double, double> size, double width, double height) {
    // One point of play on each side, because the exact sizes are fractions: 210 mm are 595.28
    // points.
    return std::abs(size.first - width) < 1 && std::abs(size.second - height) < 1;
  };
  const auto before = print();
  EXPECT_TRUE(near(before, kA4Width, kA4Height)) << before.first << " x " << before.second;

  ChoosePages(*printSetup, "A5", true, true);
  const auto chosen = print();
  EXPECT_TRUE(near(chosen, kA4Width, kA5Height)) << chosen.first << " x " << chosen.second;
  // A3 upright is larger both ways, so if the cancelled choice had been taken over, the size below
  // would be plainly different from the A5 pages.
  ChoosePages(*printSetup, "A3", false, false);
  const auto kept = print();
  EXPECT_TRUE(near(kept, kA4Width, kA5Height)) << kept.first << " x " << kept.second;
  EXPECT_TRUE(m_sink.messages.empty());

  // A view without a File menu of its own shows the window's, with the same item.
  m_window.Area().setActiveSubWindow(m_window.Configuration().Frame());
  QStringList fileItems;
  for (QAction* menu : m_window.menuBar()->actions()) {
    // The bar is searched afresh after the change of view, since the menus it shows depend on the
    // active view.
    if (menu->text() != "&File") continue;
    for (QAction* item : menu->menu()->actions()) fileItems << item->text();
  }
  EXPECT_TRUE(fileItems.contains("P&rint Setup...")) << fileItems.join(", ").toStdString();
}

// The item of the menu bar's menu `menu` with the text `item`, or nullptr.
QAction* MenuBarItem(QMainWindow& window, const QString& menu, const QString& item) {
  // Both texts have to match exactly, ampersands included. Just the top level of the menu is
  // searched, not its submenus.
  for (QAction* top : window.menuBar()->actions()) {
    if (top->text() != menu) continue;
    for (QAction* action : top->menu()->actions()) {
      if (action->text() == item) return action;
    }
  }
  return nullptr;
}

// Help "Contents" and "Using Help" open the pages installed with the tool; a page that is not
// there, or that the desktop does not open, is told with its path in a message box.
TEST(OmniDiagWindow, HelpOpensTheInstalledPagesAndTellsOneThatCannotBeOpened) {
  RecordingSink sink;
  DiagMainWindow window(sink);
  QList<QUrl> asked;
  bool opens = true;
  // This callback takes the place of the desktop: it notes each address it is asked to open, and
  // `opens` is its answer, so no browser starts during the test.
  window.AnswerHelpPages([&](const QUrl& url) {
    asked << url;
    return opens;
  });
  window.show();
  for (const auto& [item, page] : {std::pair{"&Contents", "index.html"}, std::pair{"&Using Help", "using-help.html"}}) {
    QAction* action = MenuBarItem(window, "&Help", item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
    ASSERT_FALSE(asked.isEmpty()) << item;
    // The address has to be a local file. Its folder and name are checked, and then the file
    // itself is read, so the test also fails when the page was not installed with the tool.
    const std::filesystem::path path = asked.last().toLocalFile().toStdString();
    EXPECT_EQ(path.filename(), page);
    EXPECT_EQ(path.parent_path().filename(), kHelpFolder);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<title>OmniDiag Help"), std::string::npos) << path;
  }
  // One request for each item, and no message, as the callback said that both pages were opened.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(sink.messages.empty());

  opens = false;
  MenuBarItem(window, "&Help", "&Contents")->trigger();
  // The desktop's refusal is passed on together with the path that was asked for last, so the
  // operator can open the page by hand.
  EXPECT_EQ(Texts(sink), std::vector<std::string>{"The help page could not be opened:\n" +
                                                  asked.last().toLocalFile().toStdString()});

  // A page that is not installed is not asked for; the box as the operator sees it.
  opens = true;
  asked.clear();
  // Names a help folder that is not installed. The path is worked out by the same function the
  // help pages use, so it can be compared with the text in the box.
  const std::string missing = lx::HelpPagePath("OmniDiag No Help", "index.html");
  QString boxText;
  // Queued before the page is asked for, because the message box blocks the call until it is
  // closed. Its text is copied out here, as the box may be gone once the call returns.
  WhenModal<QMessageBox>([&boxText](QMessageBox& box) {
    boxText = box.text();
    Screenshot(box, "help-page-missing");
    box.accept();
  });
  // Unlike the recording sink used so far, this one puts the text up in a message box.
  QtDiagMessageSink boxes;
  ShowHelpPage(boxes, [&](const QUrl& url) {
    asked << url;
    return true;
  }, "OmniDiag No Help", "index.html");
  // The callback would have said yes, so an empty list shows that the missing file was noticed
  // before the desktop was asked.
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(boxText.toStdString(), "The help page could not be opened:\n" + missing);
}

}  // namespace

// The main window and its views driven through their widgets against the emulator program,
// with screenshots.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "OmniConfig/tests/SilentCard.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Utilities/MdiWindows/testutils/CutTexts.h"

namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

class WindowAgainstEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
  }
  void PointAt(std::uint16_t port) {
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(port);
  }

  EmulatorProcess m_emulator{{"1", "1", "32", "1", "32", "0"}};
  RecordingSink m_sink;
  MainWindow m_window{m_sink, true};
};

TEST_F(WindowAgainstEmulator, ReadShowsTheCardIdentityAndVersions) {
  PointAt(m_emulator.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  EXPECT_EQ(m_window.Configuration().IdentityText(), "4172/1/529");
  QTableWidget& versions = m_window.Configuration().Versions();
  ASSERT_EQ(versions.rowCount(), 2);
  EXPECT_EQ(versions.item(1, 0)->text(), "APP0");
  EXPECT_EQ(versions.item(1, 3)->text(), "yes");
  EXPECT_EQ(versions.item(1, 4)->text(), "Router control application");
  EXPECT_TRUE(m_sink.messages.empty());
  EXPECT_TRUE(m_window.isEnabled());
  SaveScreenshot(m_window, "main-window");
}

TEST(WindowTakes, TakeFromTheConnectionsViewShowsInTheGrid) {
  EmulatorProcess emulator{{"--product", "64", "1", "1", "32", "1", "32", "0"}};
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  window.Configuration().AddressEdit().setText("127.0.0.1");
  window.Configuration().PortSpin().setValue(emulator.Port());
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  sink.messages.clear();
  ConnectionsView& view = window.Connections();
  view.TakeInput().setText("7");
  view.TakeOutput().setText("3");
  QTest::mouseClick(&view.TakeButton(), Qt::LeftButton);
  view.StartEdit().setText("1");
  view.EndEdit().setText("16");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(view.Grid().rowCount(), 16);
  EXPECT_EQ(view.Grid().item(2, 0)->text(), "   7");
  EXPECT_EQ(view.Grid().item(2, 3)->text(), " ");
  EXPECT_EQ(view.Grid().item(3, 0)->text(), "   1");

  view.TakeInput().setText("40");  // beyond the level's inputs: refused
  QTest::mouseClick(&view.TakeButton(), Qt::LeftButton);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text,
            "Error: Unable to execute the take: 40 --> 3( status = Invalid Src)");
  view.parentWidget()->showMaximized();
  SaveScreenshot(window, "connections-view");
}

TEST_F(WindowAgainstEmulator, ADeadLinkShowsItsTextAndGivesTheWindowBack) {
  SilentCard silent;
  PointAt(silent.Port());
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_EQ(m_sink.messages.size(), 1u);  // the versions are not asked after the failure
  EXPECT_EQ(m_sink.messages[0].caption, "OmniConfig");
  EXPECT_EQ(m_sink.messages[0].text.rfind("Ethernet socket error: ", 0), 0u);
  EXPECT_EQ(m_window.Configuration().IdentityText(), "-/-/-");
  EXPECT_TRUE(m_window.isEnabled());
  EXPECT_FALSE(m_window.IsBusy());
}

// No frame of a view can be closed, whichever way the close comes, so the menus that reach the
// views keep working after every attempt (Setup... writes into the configuration view).
TEST(ViewFrames, NoFrameClosesAndTheMenusStillReachEveryView) {
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* area = window.findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  QList<QPointer<QWidget>> views;
  for (QMdiSubWindow* frame : area->subWindowList()) {
    views.append(frame->widget());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowSystemMenuHint) << frame->windowTitle().toStdString();
    EXPECT_FALSE(frame->close()) << frame->windowTitle().toStdString();
    area->setActiveSubWindow(frame);
    QTest::keyClick(frame, Qt::Key_F4, Qt::ControlModifier);
  }
  area->closeAllSubWindows();
  QApplication::processEvents();
  ASSERT_EQ(area->subWindowList().size(), views.size());
  for (const QPointer<QWidget>& view : views) EXPECT_FALSE(view.isNull());

  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        buttons->button(QDialogButtonBox::Ok)->click();
      }
      if (dialog->isVisible()) dialog->reject();
    }
  });
  window.ShowCommSetup();
  window.UpdateAllViews(RouterView::kLinkChanged);
  EXPECT_TRUE(window.isEnabled());
  SaveScreenshot(window, "frames-after-close");
}

// A read of a dead card after a good one: one message, and nothing of the card before stays
// for the views to show or to read with.
TEST_F(WindowAgainstEmulator, AFailedReadForgetsTheCardBefore) {
  PointAt(m_emulator.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_EQ(m_window.Configuration().IdentityText(), "4172/1/529");
  ASSERT_TRUE(m_sink.messages.empty());
  SilentCard silent;
  PointAt(silent.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  EXPECT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_window.Configuration().IdentityText(), "-/-/-");
  EXPECT_EQ(m_window.Document().ProductId(), kNoProductId);
  EXPECT_EQ(m_window.Document().Identity().controlCardType, 0u);
  EXPECT_FALSE(m_window.FrameOf(&m_window.Monitors())->isVisible());
  SaveScreenshot(m_window, "failed-read");
}

// The Window menu lists the views shown, the active one checked, and brings the one chosen to
// the front; Arrange Icons lines the minimised ones up along the bottom.
TEST(ViewFrames, TheWindowMenuListsTheViewsAndArrangesTheIcons) {
  RecordingSink sink;
  MainWindow window(sink, false);
  window.resize(1000, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* menu = window.menuBar()->findChild<QMenu*>("window");
  ASSERT_NE(menu, nullptr);
  const auto item = [menu](const QString& text) -> QAction* {
    for (QAction* action : menu->actions()) {
      if (action->text().endsWith(text)) return action;
    }
    return nullptr;
  };
  emit menu->aboutToShow();
  QAction* flash = item(" Flash Memory");
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(item(" Configuration"), nullptr);
  EXPECT_TRUE(item(" Configuration")->isChecked());
  EXPECT_EQ(item(" Monitors"), nullptr);  // hidden until a card has them
  flash->trigger();
  QMdiSubWindow* flashFrame = window.FrameOf(&window.Flash());
  EXPECT_EQ(window.findChild<QMdiArea*>()->activeSubWindow(), flashFrame);
  EXPECT_FALSE(flashFrame->isMinimized());
  emit menu->aboutToShow();
  EXPECT_TRUE(item(" Flash Memory")->isChecked());

  QMdiSubWindow* settings = window.FrameOf(&window.Settings());
  QMdiSubWindow* serial = window.FrameOf(&window.SerialConfig());
  ASSERT_TRUE(settings->isMinimized() && serial->isMinimized());
  settings->move(300, 40);
  ASSERT_NE(item("&Arrange Icons"), nullptr);
  item("&Arrange Icons")->trigger();
  const int bottom = window.findChild<QMdiArea*>()->viewport()->rect().bottom() + 1;
  EXPECT_EQ(settings->geometry().bottom() + 1, bottom);
  EXPECT_EQ(serial->geometry().bottom() + 1, bottom);
  EXPECT_NE(settings->x(), serial->x());
  SaveScreenshot(window, "window-menu-arranged");
}

// A refresh, the first one that shows a view the card read made available included, leaves the
// view the operator works in at the front and active.
TEST(WindowRefresh, RefreshesLeaveTheActiveViewInFront) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  EmulatorProcess emulator{{"--product", "96", "1", "1", "64", "1", "64", "0"}};  // with monitors
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Configuration().AddressEdit().setText("127.0.0.1");
  window.Configuration().PortSpin().setValue(emulator.Port());
  auto* area = window.findChild<QMdiArea*>();
  for (QMdiSubWindow* frame : area->subWindowList()) {
    if (frame->isVisible()) frame->showNormal();
  }
  // The operator reads the card in the configuration view: the views the read refreshes, and
  // the Monitors view it makes available, stay behind it.
  QMdiSubWindow* working = window.FrameOf(&window.Configuration());
  area->setActiveSubWindow(working);
  QApplication::processEvents();
  const auto title = [](const QMdiSubWindow* frame) {
    return frame ? frame->windowTitle().toStdString() : std::string("none");
  };
  const auto inFront = [&] {
    EXPECT_EQ(title(area->activeSubWindow()), title(working));
    EXPECT_EQ(title(area->subWindowList(QMdiArea::StackingOrder).back()), title(working));
  };
  ASSERT_NO_FATAL_FAILURE(inFront());
  ASSERT_FALSE(window.FrameOf(&window.Monitors())->isVisible());
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(window.FrameOf(&window.Monitors())->isVisible())
      << (sink.messages.empty() ? "" : sink.messages.back().text);
  inFront();
  for (const auto reason : {RouterView::kCardRead, RouterView::kLinkChanged, RouterView::kOptionsChanged}) {
    window.UpdateAllViews(reason);
    QApplication::processEvents();
    inFront();
  }
  SaveScreenshot(window, "refreshed-behind-the-active-view");
}

// Tile lays the shown views out within the window as it is: the window keeps its size, and
// a view that cannot shrink to its tile is reached through the area's scroll bars.
TEST_F(WindowAgainstEmulator, TileKeepsTheViewsWithinTheWindow) {
  PointAt(m_emulator.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  m_window.resize(1300, 900);
  QApplication::processEvents();
  const QSize before = m_window.size();
  auto* area = m_window.findChild<QMdiArea*>();
  for (QMdiSubWindow* frame : area->subWindowList()) {
    if (frame->isVisible()) frame->showNormal();
  }
  area->tileSubWindows();
  QApplication::processEvents();
  EXPECT_EQ(m_window.size(), before);
  // Every shown view keeps at least its least size (nothing in it is cut), and whatever part
  // of its frame lies past the area is within reach of the area's scroll bars.
  const QRect inside = area->viewport()->rect();
  const auto reach = [](const QScrollBar* bar) {
    return bar->isVisible() ? bar->maximum() - bar->value() : 0;
  };
  int shown = 0;
  for (QMdiSubWindow* frame : area->subWindowList()) {
    if (!frame->isVisible()) continue;
    ++shown;
    SCOPED_TRACE(frame->windowTitle().toStdString());
    const QSize least = frame->widget()->minimumSizeHint();
    EXPECT_GE(frame->widget()->width(), least.width());
    EXPECT_GE(frame->widget()->height(), least.height());
    const QRect at = frame->geometry();
    EXPECT_GE(at.left(), inside.left());
    EXPECT_GE(at.top(), inside.top());
    EXPECT_LE(at.right() - inside.right(), reach(area->horizontalScrollBar()));
    EXPECT_LE(at.bottom() - inside.bottom(), reach(area->verticalScrollBar()));
  }
  EXPECT_GT(shown, 2);
  SaveScreenshot(m_window, "tiled");
}

// Each view as its frame first opens, with what a read of the card put in it: no text is cut
// (a table's columns are as wide as their texts, reached by scrolling when the frame is not).
TEST_F(WindowAgainstEmulator, TextsAreWholeAtTheViewsDefaultSizes) {
  PointAt(m_emulator.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_TRUE(m_sink.messages.empty()) << m_sink.messages.front().text;
  auto* area = m_window.findChild<QMdiArea*>();
  for (QMdiSubWindow* frame : area->subWindowList()) {
    if (!frame->isVisible()) continue;
    const std::string title = frame->windowTitle().toStdString();
    SCOPED_TRACE(title);
    frame->showNormal();
    area->setActiveSubWindow(frame);
    QApplication::processEvents();
    EXPECT_EQ(lx::testing::CutTexts(*frame->widget()), std::vector<std::string>{});
    SaveScreenshot(*frame, "default-size " + title);
  }
}

// A frame opened before the card is read grows with its view: the groups the read shows
// (Router Settings' Ethernet, Expansion and bus groups) are whole, not squeezed into the frame
// the empty view needed.
TEST_F(WindowAgainstEmulator, AFrameOpenedBeforeTheReadGrowsWithItsView) {
  QMdiSubWindow* frame = m_window.FrameOf(&m_window.Settings());
  frame->showNormal();
  m_window.findChild<QMdiArea*>()->setActiveSubWindow(frame);
  QApplication::processEvents();
  PointAt(m_emulator.Port());
  QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(m_window.Settings().ExpansionGroup().isVisible());
  EXPECT_EQ(lx::testing::CutTexts(*frame->widget()), std::vector<std::string>{});
  EXPECT_GE(frame->widget()->width(), frame->widget()->minimumSizeHint().width());
  SaveScreenshot(*frame, "router-settings-opened-before-the-read");
}

TEST(DescriptionColumn, DescOnOneRunKeepsTheColumnForTheNext) {
  RecordingSink sink;
  QSettings("QUORVEX", "OMNICONFIG").remove("SETUP");
  EXPECT_EQ(MainWindow(sink, false).Configuration().Versions().columnCount(), 4);
  EXPECT_EQ(MainWindow(sink, true).Configuration().Versions().columnCount(), 5);
  EXPECT_EQ(QSettings("QUORVEX", "OMNICONFIG").value("SETUP/ViewSWDescription").toInt(), 1);
  EXPECT_EQ(MainWindow(sink, false).Configuration().Versions().columnCount(), 5);
}

TEST(WindowPosition, StoredOnCloseAndRestoredOnOpen) {
  RecordingSink sink;
  {
    MainWindow window(sink, false);
    window.show();
    window.setGeometry(100, 50, 800, 600);
    window.close();
  }
  QSettings settings("QUORVEX", "OMNICONFIG");
  EXPECT_EQ(settings.value("WindowPos_R").toInt() - settings.value("WindowPos_L").toInt() + 1, 800);
  settings.setValue("WindowPos_L", 100);
  settings.setValue("WindowPos_R", 899);
  settings.setValue("WindowPos_T", 50);
  settings.setValue("WindowPos_B", 649);
  settings.sync();
  MainWindow reopened(sink, false);
  EXPECT_EQ(reopened.geometry(), QRect(100, 50, 800, 600));
}

}  // namespace

namespace {

bool ChooseMenuAction(MainWindow& window, const QString& text) {
  for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
    if (action->text() == text) return action->trigger(), true;
  }
  return false;
}

QString ConnectionPane(MainWindow& window) {
  const QList<QLabel*> labels = window.statusBar()->findChildren<QLabel*>();
  return labels.isEmpty() ? QString() : labels.back()->text();
}

// The pseudo-terminal the emulator serves its serial side on.
std::string SerialPath(EmulatorProcess& emulator) {
  if (!emulator.WaitForLine("Serial on ")) return {};
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) return line.substr(10);
  }
  return {};
}

TEST(WindowOverSerial, ReadsTheCardAndTakesOnTheSerialLine) {
  EmulatorProcess emulator{{"--pty", "1", "1", "16", "1", "16", "0"}};
  const std::string path = SerialPath(emulator);
  ASSERT_FALSE(path.empty());
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  ASSERT_TRUE(window.UseSerial(path, 115200));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  EXPECT_EQ(window.Configuration().IdentityText(), "76/1/529");  // the frame id from parameter 2
  EXPECT_EQ(window.Configuration().ModelText(), "LX3432Plus");
  ConnectionsView& view = window.Connections();
  view.TakeInput().setText("9");
  view.TakeOutput().setText("4");
  QTest::mouseClick(&view.TakeButton(), Qt::LeftButton);
  view.EndEdit().setText("16");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(view.Grid().rowCount(), 16);
  ASSERT_EQ(view.Grid().columnCount(), 2);  // no lock or status over the serial line
  // The expansion is not read over the serial line, so it is not shown.
  EXPECT_FALSE(window.Settings().ExpansionGroup().isVisibleTo(&window.Settings()));
  EXPECT_EQ(view.Grid().item(3, 0)->text(), "   9");
  EXPECT_TRUE(sink.messages.empty());
  SaveScreenshot(window, "main-window-serial");

  EXPECT_FALSE(window.UseSerial("/dev/omniconfig-no-such-line", 9600));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Could not open COM port.");
}

// A COM port's device is looked up in the platform's mapping each time the line is opened: a
// mapping changed while the tool runs is the one Communications "Serial" opens next.
TEST(WindowOverSerial, TheComPortsDeviceIsLookedUpWhenTheLineOpens) {
  lx::testing::TempRegistry registry;
  EmulatorProcess first{{"--pty", "1", "1", "16", "1", "16", "0"}};
  EmulatorProcess second{{"--pty", "1", "1", "16", "1", "16", "0"}};
  const auto map = [](const std::string& device) {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM3", device);
  };
  map(SerialPath(first));
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  window.SetSerialPort(3, 115200);
  for (EmulatorProcess* card : {&first, &second}) {
    if (card == &second) map(SerialPath(second));
    window.SetEthernetMode(true);  // the line is closed
    ASSERT_TRUE(ChooseMenuAction(window, "Serial"));
    EXPECT_TRUE(window.Document().IsSerialOpen());
    EXPECT_EQ(ConnectionPane(window).toStdString(), SerialPath(*card) + ": 115200");
    EXPECT_TRUE(window.Document().ReadControlCardType());
    EXPECT_TRUE(card->WaitForLine("Recv'd serial command"));
  }
  EXPECT_TRUE(sink.messages.empty());
}

// Communications "Serial" opens the line the command line gave, without a device named there;
// with "Retain serial port settings" on, the line used last is the next run's.
TEST(WindowOverSerial, TheSerialLineFromTheMenusAndRetainedForTheNextRun) {
  EmulatorProcess emulator{{"--pty", "1", "1", "16", "1", "16", "0"}};
  const std::string path = SerialPath(emulator);
  ASSERT_FALSE(path.empty());
  const auto choose = ChooseMenuAction;
  const auto pane = ConnectionPane;
  QSettings("QUORVEX", "OMNICONFIG").setValue("SETUP/UseDefConn", 1);
  RecordingSink sink;
  {
    MainWindow window(sink, false);
    window.show();
    window.SetSerialLine(path, 115200);
    ASSERT_TRUE(choose(window, "Serial"));
    EXPECT_FALSE(window.Document().IsEthernetMode());
    EXPECT_EQ(pane(window), QString::fromStdString(path + ": 115200"));
    QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
    EXPECT_EQ(window.Configuration().IdentityText(), "76/1/529");
    ASSERT_TRUE(choose(window, "Ethernet"));  // the line used is kept
  }
  MainWindow next(sink, false);
  next.show();
  next.SetSerialLine("/dev/omniconfig-no-such-line", 9600);
  ASSERT_TRUE(choose(next, "Serial"));
  EXPECT_EQ(pane(next), QString::fromStdString(path + ": 115200"));
  EXPECT_TRUE(next.Document().IsSerialOpen());
  EXPECT_TRUE(sink.messages.empty());
  QSettings("QUORVEX", "OMNICONFIG").remove("SETUP");
}

}  // namespace

// The module tool's windows against a scripted module, on Qt's offscreen platform (or in a
// real X display when built for it), with screenshots in the build's screenshot folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "KzmbDiag/App/KzmbMainWindow.h"
#include "OmniConfig/Core/ProgramTexts.h"
#include "KzmbDiag/tests/RecordingSink.h"
#include "Utilities/Comm/testutils/SRecordText.h"
#include "KzmbDiag/tests/ScriptedModule.h"
#include "Utilities/MdiWindows/testutils/CutTexts.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

#ifdef LX_REAL_DISPLAY
#include "Platform/Display/testutils/CapsLock.h"  // last: Xlib's macros
#endif

namespace {

using namespace lx::kzmbdiag;
using lx::kzmbdiag::testing::RecordingSink;
using lx::kzmbdiag::testing::ScriptedModule;

// Looks the control up by object name and type at any depth below parent. A missing one throws,
// which gtest reports as a failure of that test alone, so callers can use the reference without a
// null check. The widget stays owned by its Qt parent.
template <typename W>
W& Child(QWidget& parent, const char* name) {
  // findChild matches the type as well as the name, so a control that keeps its name but changes
  // class is also reported as missing.
  W* child = parent.findChild<W*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return *child;
}

// Grabs the widget as it is painted now and saves it as a PNG. The name becomes part of the file
// path, so it must hold no slash. A failed save marks the test failed but lets it run on.
void Screenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

// Makes the view's MDI frame the active one. The view must sit directly inside its QMdiSubWindow.
// The ASSERT returns only from this helper, so the calling test goes on after a failure here.
void Raise(QWidget& view) {
  auto* frame = qobject_cast<QMdiSubWindow*>(view.parentWidget());
  ASSERT_NE(frame, nullptr);
  // Restoring comes first so that a minimised or maximised frame is at its normal size before it
  // is activated.
  frame->showNormal();
  frame->mdiArea()->setActiveSubWindow(frame);
}

// Enters text by simulated key presses, so it passes through the line edit's own key handling as
// an operator's typing does, which setText would bypass.
void Type(QWidget& view, const char* name, const QString& text) {
  QLineEdit& edit = Child<QLineEdit>(view, name);
  // Key clicks insert at the cursor, so without clearing, typing "100" into a field holding "0"
  // would not leave "100".
  edit.clear();
  QTest::keyClicks(&edit, text);
}

// At the size each window opens with, with a module read and an image file of a usual path
// in each flash row, no text is cut and no control covers another.
TEST(KzmbWindow, TextsAreWholeAtTheWindowsDefaultSizes) {
  // Declared ahead of the module and the window, so it is destroyed after both.
  lx::testing::TempRegistry registry;
  ScriptedModule module;
  module.State()->software = {{0, 1, true, "MAIN", "B", "", {2, 1, 0, 3}}};
  module.State()->ports = {{0, 1, {192, 168, 100, 200}, {255, 255, 255, 0}}};
  RecordingSink sink;
  KzmbMainWindow window(sink);
  ASSERT_TRUE(window.Connect(3, module.Path()));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Read All fills the controls first; empty fields could not reveal a cut text.
  QTest::mouseClick(&Child<QPushButton>(window.Configuration(), "readAll"), Qt::LeftButton);
  window.Flash().SetFile(0, "/home/engineer/images/module-application-2.1.0.3.mx");
  window.Flash().SetFile(1, "/home/engineer/images/module-logic-1.0.0.0.exo");
  for (QWidget* view : std::initializer_list<QWidget*>{&window.Configuration(), &window.Memory(),
                                                      &window.Flash()}) {
    SCOPED_TRACE(view->objectName().toStdString());
    // Each view is checked while its frame is active and restored, and the pending events are
    // handled first so that the layout has settled before it is measured.
    Raise(*view);
    QApplication::processEvents();
    EXPECT_EQ(lx::testing::CutTexts(*view), std::vector<std::string>{});
    // The frame is captured rather than the bare view. Slashes in the object name are replaced,
    // since they would be taken as folders in the file path.
    Screenshot(*view->parentWidget(),
               "default-size-" + view->objectName().replace('/', '-').toStdString());
  }
}

// Setup's COM port is the platform's: a port mapped to another device (a USB adapter) opens
// that device.
TEST(KzmbWindow, SetupOpensTheDeviceTheComPortIsMappedTo) {
  lx::testing::TempRegistry registry;
  ScriptedModule module;
  module.State()->software = {{0, 1, true, "MAIN", "B", "", {2, 1, 0, 3}}};
  module.State()->ports = {{0, 1, {10, 0, 0, 7}, {255, 255, 0, 0}}};
  // Maps the name COM4 to the scripted module's device path before the Setup dialog is opened, so
  // choosing COM4 there must lead to this module.
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM4", module.Path());
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.show();
  // Queued before the action is triggered, because trigger() does not return while the modal
  // dialog is open. The timer fires inside the dialog's own event loop and works its controls from
  // there.
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    if (auto* ports = dialog->findChild<QComboBox*>()) ports->setCurrentText("COM4");
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) buttons->button(QDialogButtonBox::Ok)->click();
    // If OK did not close the dialog, rejecting it lets trigger() return, and the expectations
    // below fail instead of the test hanging.
    if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
  });
  QAction* setup = window.MenuItem({"&Communications", "&Setup..."});
  ASSERT_NE(setup, nullptr);
  setup->trigger();
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_EQ(window.ConnectionText(), "COM4: 115200");
  // The connection text alone would not prove which device was opened. Reading the module does:
  // its single software record must come back as a single version line.
  QTest::mouseClick(&Child<QPushButton>(window.Configuration(), "readAll"), Qt::LeftButton);
  EXPECT_EQ(sink.messages, std::vector<std::string>{});
  EXPECT_EQ(Child<QListWidget>(window.Configuration(), "versions").count(), 1);
}

TEST(KzmbWindow, ReadsTheModuleAndItsMemoryAndWritesFlash) {
  lx::testing::TempRegistry registry;
  ScriptedModule module;
  module.State()->software = {{0, 1, true, "MAIN", "B", "", {2, 1, 0, 3}},
                     {16, 1, false, "LOGIC", "", "", {1, 0, 0, 0}}};
  module.State()->ports = {{0, 1, {10, 0, 0, 7}, {255, 255, 0, 0}}};
  // Fills 40 bytes, ten words, from 0x100 with their own offsets, so each word tells where it came
  // from. The word at offset 0x24 holds the bytes 24 25 26 27.
  for (std::uint32_t i = 0; i < 40; ++i) {
    module.State()->memory[0x100 + i] = static_cast<std::uint8_t>(i);
  }
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.resize(900, 700);
  EXPECT_EQ(window.ConnectionText(), "None: ");
  ASSERT_TRUE(window.Connect(3, module.Path()));
  EXPECT_EQ(window.ConnectionText(), "COM3: 115200");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  ConfigurationView& config = window.Configuration();
  QTest::mouseClick(&Child<QPushButton>(config, "readAll"), Qt::LeftButton);
  QListWidget& versions = Child<QListWidget>(config, "versions");
  ASSERT_EQ(versions.count(), 2);
  EXPECT_EQ(versions.item(0)->text(), "*    APP0::2.1.0.3, MAIN, Rev:B");
  EXPECT_EQ(Child<QLineEdit>(config, "address").text(), "10.0.0.7");
  EXPECT_EQ(Child<QLineEdit>(config, "mask").text(), "255.255.0.0");
  Screenshot(window, "configuration");

  MemoryView& memory = window.Memory();
  Raise(memory);
  // The start is taken as hex and the count as decimal: "100" is address 0x100 and "10" is ten
  // words, exactly the bytes filled above.
  Type(memory, "start", "100");
  Type(memory, "wordCount", "10");
  memory.ReadRange();
  QTableWidget& grid = Child<QTableWidget>(memory, "grid");
  // Ten words in four columns need three rows, the last holding two words. Row 2, column 1 is
  // therefore word 2 * 4 + 1 = 9, at byte offset 36 = 0x24, shown with its first byte as the
  // highest.
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.columnCount(), 4);
  // A cell that was never filled has no item, so this stops the test before the pointer is used.
  ASSERT_NE(grid.item(2, 1), nullptr);
  EXPECT_EQ(grid.item(2, 1)->text(), "24252627");
  Screenshot(window, "memory");
  // Saved and loaded again, the grid is the same and the word count follows the file.
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "memory.txt").string();
  memory.SaveFile(file);
  // The count is changed to 1 before loading, so the 10 expected afterwards can only come from the
  // number of values in the file.
  Type(memory, "wordCount", "1");
  memory.LoadFile(file);
  EXPECT_EQ(Child<QLineEdit>(memory, "wordCount").text(), "10");
  EXPECT_EQ(grid.item(2, 1)->text(), "24252627");

  FlashView& flash = window.Flash();
  Raise(flash);
  const std::string image = (std::filesystem::path(::testing::TempDir()) / "app.mx").string();
  {
    // The inner scope closes the stream, so the whole image is on disk before the flash view is
    // given its path.
    std::ofstream out(image, std::ios::binary);
    // Three short records at addresses 0, 16 and 32 give the download several steps, so that
    // progress reaches position 2.
    for (std::uint32_t i = 0; i < 3; ++i) {
      out << lx::testing::SRecordLine(1, 16 * i, 2, {1, 2}) << "\r\n";
    }
  }
  flash.SetFile(0, QString::fromStdString(image));
  std::vector<std::string> statuses;
  bool shot = false;
  // Called from within WriteFlash while the download runs. The shot flag keeps it to one
  // screenshot even if position 2 is reported more than once, and afterwards proves that the
  // position was reached.
  flash.onProgress = [&](const std::string& status, int position, int) {
    statuses.push_back(status);
    if (position == 2 && !shot) {
      shot = true;
      Screenshot(window, "flash-download");
    }
  };
  EXPECT_EQ(flash.WriteFlash(), FlashOutcome::kDone);
  // File row 0 is the one reported as APP0, and leaving download mode must be the last thing
  // reported.
  EXPECT_EQ(statuses.back(), "APP0: Exiting Flash Download mode.");
  EXPECT_TRUE(shot);
  // This is the sink's entire content, so the connection, the reads and the file round trip before
  // it must have raised no message.
  EXPECT_EQ(sink.messages, std::vector<std::string>{"KzmbDiag: Flash was successfully written!"});

  // Port 0 with an empty path drops the connection and still counts as success; the text returns
  // to what it was before the first Connect.
  EXPECT_TRUE(window.Connect(0, ""));
  EXPECT_EQ(window.ConnectionText(), "None: ");
}

// Notes, with every message and question, whether the program was busy then: the wait
// cursor on and the main window taking no input.
struct BusyNotingSink : RecordingSink {
  // The window takes the sink in its constructor, so the sink has to exist first. It therefore
  // holds a reference to the test's pointer, which the test fills in once the window is built.
  explicit BusyNotingSink(QWidget*& window) : window(window) {}
  // Needs both signs at once: a wait cursor over a window that still takes input is not busy, and
  // neither is a disabled window without the cursor. It is false while the window pointer is still
  // null.
  bool Busy() const {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor && window && !window->isEnabled();
  }
  void Show(const std::string& caption, const std::string& text,
            lx::omniconfig::MessageIcon icon) override {
    // Sampled before the base class handles the call. Messages and questions share one list, so
    // its entries stand in the order in which they were raised.
    busy.push_back(Busy());
    RecordingSink::Show(caption, text, icon);
  }
  bool Ask(const std::string& caption, const std::string& text,
           lx::omniconfig::MessageIcon icon) override {
    busy.push_back(Busy());
    return RecordingSink::Ask(caption, text, icon);
  }
  // A reference to a pointer, so the pointer variable must outlive the sink; the tests declare it
  // first.
  QWidget*& window;
  std::vector<bool> busy;
};

// Runs `act` on the next modal message box once it is open, then closes it.
void WhenMessageBox(std::function<void(QMessageBox&)> act) {
  // The zero timer only runs once an event loop does, which is the box's own loop when the box is
  // modal. So this must be called before the action that opens the box. The functor is copied into
  // the timer, but whatever it captured by reference must still be alive then.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No message box is up yet, so it queues itself again for the next pass of the event loop.
    if (!box) return WhenMessageBox(act);
    act(*box);
    // Ends the box's modal loop, which lets the blocked trigger() in the test return.
    box->accept();
  });
}

TEST(KzmbWindow, EachWindowHasItsMenusAndTheSystemMenuErases) {
  lx::testing::TempRegistry registry;
  ScriptedModule module;
  QWidget* shown = nullptr;
  BusyNotingSink sink(shown);
  KzmbMainWindow window(sink);
  // From here on the sink can see whether the window is enabled; until now Busy() gave false.
  shown = &window;
  ASSERT_TRUE(window.Connect(1, module.Path()));
  window.resize(900, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QStringList common{"&File", "&Communications", "&Window", "&Help"};
  EXPECT_EQ(window.MenuTitles(), common);
  // No view has been raised yet, so this entry belongs to the window active at start. It must be
  // gone once the memory window is active, although the menu titles stay the same.
  EXPECT_NE(window.MenuItem({"&Communications", "View SW Descriptions"}), nullptr);
  for (const char* item : {"&Cascade", "&Tile", "&Arrange Icons"}) {
    EXPECT_NE(window.MenuItem({"&Window", item}), nullptr) << item;
  }

  Raise(window.Memory());
  EXPECT_EQ(window.MenuTitles(), common);
  EXPECT_EQ(window.MenuItem({"&Communications", "View SW Descriptions"}), nullptr);
  for (const char* item : {"Read values from file...", "Save values to file...", "E&xit"}) {
    EXPECT_NE(window.MenuItem({"&File", item}), nullptr) << item;
  }

  // Only the flash window adds a menu title, &System, placed between &Communications and &Window.
  Raise(window.Flash());
  EXPECT_EQ(window.MenuTitles(),
            (QStringList{"&File", "&Communications", "&System", "&Window", "&Help"}));
  Screenshot(window, "flash-menus");
  struct Case {
    QStringList path;
    std::vector<std::uint8_t> sent;
  };
  // Each menu path is paired with the complete payload it must send. Battery-backed RAM and EEPROM
  // differ in the second byte, and the two flash areas share that byte and differ in the third.
  const Case cases[] = {
      {{"&System", "Erase", "Battery-backed RAM"}, {20, 3, 0}},
      {{"&System", "Erase", "EEPROM", "EEPROM"}, {20, 2, 0}},
      {{"&System", "Erase", "Flash", "Application"}, {20, 1, 0}},
      {{"&System", "Erase", "Flash", "FPGA"}, {20, 1, 1}},
  };
  for (const Case& c : cases) {
    QAction* item = window.MenuItem(c.path);
    ASSERT_NE(item, nullptr) << c.path.join(" > ").toStdString();
    // The module keeps its requests from one case to the next, so the count is taken relative to
    // this point. Exactly one more means that the erase went out and that the declined reset sent
    // nothing.
    const std::size_t before = module.Requests().size();
    sink.answers = {true, false};  // erase, but no board reset
    // Cleared so that the two entries compared below are this case's two questions.
    sink.busy.clear();
    item->trigger();
    const auto requests = module.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), (std::pair<std::uint8_t, std::vector<std::uint8_t>>{0x4F, c.sent}));
    // The question before the erase is asked with the window free, the reset during the work.
    EXPECT_EQ(sink.busy, (std::vector<bool>{false, true}));
    // Declining the reset must also end the busy state: input is back on and no override cursor is
    // left.
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST(KzmbWindow, ReadAllAndWriteFlashShowTheWaitCursor) {
  lx::testing::TempRegistry registry;
  // The bad checksum makes the read raise a message while it is still running, which gives the
  // sink a moment at which to sample the busy state.
  ScriptedModule module(lx::kzmbdiag::testing::LineFault::kBadChecksum);
  QWidget* shown = nullptr;
  BusyNotingSink sink(shown);
  KzmbMainWindow window(sink);
  shown = &window;
  ASSERT_TRUE(window.Connect(1, module.Path()));
  window.show();
  QTest::mouseClick(&Child<QPushButton>(window.Configuration(), "readAll"), Qt::LeftButton);
  ASSERT_FALSE(sink.messages.empty());  // the bad frame, told while the read was running
  EXPECT_EQ(sink.busy.front(), true);
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The download runs behind a modal box; its Cancel stops it between records.
  ScriptedModule good;
  // The same window is moved from the faulty module to a sound one, so the rest of the test does
  // not meet line errors.
  ASSERT_TRUE(window.Connect(1, good.Path()));
  FlashView& flash = window.Flash();
  Raise(flash);
  const std::string image = (std::filesystem::path(::testing::TempDir()) / "cancel.mx").string();
  {
    std::ofstream out(image, std::ios::binary);
    // Five records, so that a cancel at position 2 comes with records still unsent.
    for (std::uint32_t i = 0; i < 5; ++i) {
      out << lx::testing::SRecordLine(1, 16 * i, 2, {1, 2}) << "\r\n";
    }
  }
  flash.SetFile(0, QString::fromStdString(image));
  bool boxShown = false, waiting = false;
  // Runs inside WriteFlash, the one time the progress box is the active modal widget. It notes the
  // box and the cursor first and cancels last, so both are seen while the download is still going
  // on.
  flash.onProgress = [&](const std::string&, int position, int) {
    if (position != 2) return;
    auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    boxShown = box && box->objectName() == "flashProgress";
    const QCursor* cursor = QApplication::overrideCursor();
    waiting = cursor && cursor->shape() == Qt::WaitCursor;
    if (box) box->cancel();
  };
  // Drops the bad-frame messages of the first half, so the check below shows that cancelling
  // raises no message of its own.
  sink.messages.clear();
  EXPECT_EQ(flash.WriteFlash(), FlashOutcome::kCancelled);
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(waiting);
  // Fewer requests with this code than the file has records shows that the cancel cut the transfer
  // short rather than being noticed only at its end.
  EXPECT_LT(good.CountOf(0x41), 5u);
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(KzmbWindow, AboutAndTechnicalSupportBoxes) {
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.show();
  // The expected texts come from the program's own source of texts, so a new version or product
  // name needs no change here.
  const lx::omniconfig::ProgramTexts texts = lx::omniconfig::ReadProgramTexts();
  QString title, text;
  // Set up before the menu item is triggered, since the trigger blocks until this callback has run
  // and the box is closed.
  WhenMessageBox([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    Screenshot(box, "about");
  });
  window.MenuItem({"&Help", "&About KzmbDiag..."})->trigger();
  EXPECT_EQ(title, QString::fromStdString("About " + texts.productName));
  // Comparing the split list fixes the number of lines too: a blank or additional line fails as
  // much as a wrong one.
  EXPECT_EQ(text.split('\n'),
            (QStringList{QString::fromStdString(texts.productName + " " + texts.fileVersion),
                         QString::fromStdString(texts.legalNotice),
                         QString::fromStdString(texts.companyName)}));

  WhenMessageBox([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
  });
  window.MenuItem({"&Help", "&Obtaining Technical Support"})->trigger();
  EXPECT_EQ(title, "Obtaining Technical Support");
  // The support contact a line each, without the carriage returns a message box would show.
  EXPECT_TRUE(text.startsWith(QString::fromStdString(texts.companyName + " technical support\n")));
  EXPECT_TRUE(text.contains(QString::fromStdString(texts.productName)));
  EXPECT_FALSE(text.contains('\r'));
  // Both boxes are opened directly and not through the message sink.
  EXPECT_TRUE(sink.messages.empty());
}

TEST(KzmbWindow, ArrangeIconsLinesUpTheMinimisedWindows) {
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.resize(600, 500);
  window.show();
  auto* area = qobject_cast<QMdiArea*>(window.centralWidget());
  ASSERT_NE(area, nullptr);
  // Creation order makes the first frame the one expected in the bottom-left corner.
  const QList<QMdiSubWindow*> frames = area->subWindowList(QMdiArea::CreationOrder);
  // All frames are minimised onto the same spot, so they overlap and the checks below can hold
  // only if the command really moved them.
  for (QMdiSubWindow* frame : frames) {
    frame->showMinimized();
    frame->move(150, 40);
  }
  window.MenuItem({"&Window", "&Arrange Icons"})->trigger();
  // Frame positions are relative to the area's viewport, so its rectangle is the one to compare
  // with.
  const QRect space = area->viewport()->rect();
  EXPECT_EQ(frames.front()->geometry().bottomLeft(), space.bottomLeft());
  // Each icon must lie wholly inside the area, and comparing it with the earlier ones alone covers
  // every pair once.
  for (qsizetype i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(space.contains(frames[i]->geometry())) << i;
    for (qsizetype j = 0; j < i; ++j) {
      EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry())) << i << " " << j;
    }
  }
  Screenshot(window, "arranged-icons");
}

// The status bar's lock-key panes follow the display's lock keys, blank without a display.
TEST(KzmbWindow, StatusBarShowsTheLockKeys) {
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
#ifdef LX_REAL_DISPLAY
  // The pane follows the display some time after the key changes, so its text is awaited rather
  // than read at once. Pane 0 is the one for Caps Lock.
  ASSERT_TRUE(lx::testing::SetCapsLock(true));
  EXPECT_TRUE(lx::testing::EventuallyEqual([&] { return window.LockIndicator(0); }, QString("CAP")));
  Screenshot(window, "caps-lock");
  // Switching the lock off checks that the pane goes blank again, and leaves the display's Caps
  // Lock off after the test.
  ASSERT_TRUE(lx::testing::SetCapsLock(false));
  EXPECT_TRUE(lx::testing::EventuallyEqual([&] { return window.LockIndicator(0); }, QString()));
#else
  // On the offscreen platform there are no lock keys to ask, so all three panes must stay blank.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window.LockIndicator(i), "") << i;
#endif
}

}  // namespace

/*
 * Puts three views of one shared document into an MDI area and swaps the menu bar to suit the
 * active view. BuildMenus makes the menus once and files them in m_menus under the view's pointer,
 * so the views must exist before it runs, and it must run before ShowMenus looks a set up. The
 * setup dialog changes the serial line through Connect, which also refreshes the status bar's
 * connection text. A timer polls the lock keys for the labels beside it.
 */
#include "KzmbDiag/App/KzmbMainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>

#include "OmniConfig/Core/ConnectionArgs.h"
#include "OmniConfig/Core/ProgramTexts.h"
#include "Platform/Display/LockKeys.h"
#include "Utilities/MdiWindows/MdiWindows.h"

namespace lx::kzmbdiag {

namespace {

constexpr int kComPorts = 16;
// Polling means an indicator can lag behind its key by about a quarter of a second.
constexpr int kLockPollMs = 250;
// Same order as the on[] array in ShowLockKeys and the labels in m_locks.
const char* const kLockTexts[] = {"CAP", "NUM", "SCRL"};

}  // namespace

KzmbMainWindow::KzmbMainWindow(lx::omniconfig::IMessageSink& sink)
    : m_doc(sink),
      m_configuration(new ConfigurationView(m_doc)),
      m_memory(new MemoryView(m_doc)),
      m_flash(new FlashView(m_doc)),
      m_connection(new QLabel(this)) {
  setWindowTitle(kToolTitle);
  auto* area = new QMdiArea(this);
  setCentralWidget(area);
  BuildMenus(area);
  for (QWidget* view : {static_cast<QWidget*>(m_configuration), static_cast<QWidget*>(m_flash),
                        static_cast<QWidget*>(m_memory)}) {
    // The new frame becomes the view's parent, which gives the view an owner and is why
    // parentWidget() below yields the frame.
    QMdiSubWindow* frame = area->addSubWindow(view);
    frame->setWindowTitle(view->objectName());
    // The windows live as long as the program: a title bar without a close button.
    frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    if (view != m_configuration) frame->showMinimized();
  }
  area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_configuration->parentWidget()));
  connect(area, &QMdiArea::subWindowActivated, this, [this, area](QMdiSubWindow* frame) {
    // The area going out of focus keeps the last window's menus.
    if (frame || !area->currentSubWindow()) ShowMenus(frame ? frame->widget() : nullptr);
  });
  // Activations during the set-up above came before the connection was made, so the first menu set
  // is put up by hand.
  ShowMenus(area->currentSubWindow() ? area->currentSubWindow()->widget() : nullptr);
  for (int i = 0; i < 3; ++i) {
    m_locks[i] = new QLabel(this);
    // A fixed minimum keeps each label's place while its text is empty, so the bar does not shift
    // when a key is switched.
    m_locks[i]->setMinimumWidth(m_locks[i]->fontMetrics().horizontalAdvance("SCRL") + 8);
    m_locks[i]->setAlignment(Qt::AlignCenter);
    statusBar()->addPermanentWidget(m_locks[i]);
  }
  statusBar()->addPermanentWidget(m_connection);
  m_connection->setText(ConnectionText());
  connect(&m_lockTimer, &QTimer::timeout, this, [this] { ShowLockKeys(); });
  m_lockTimer.start(kLockPollMs);
  // The first timeout comes only after a full interval, so the labels are filled now.
  ShowLockKeys();
}

// The index runs from 0 to 2 for caps, num and scroll and is not checked; a key that is off gives
// an empty string.
QString KzmbMainWindow::LockIndicator(int index) const { return m_locks[index]->text(); }

void KzmbMainWindow::ShowLockKeys() {
  // The interface is null when Qt runs on a platform other than X11; ReadLockKeys then gets a null
  // display. Whenever it returns no value, default states are shown instead.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const lx::LockKeyStates locks =
      lx::ReadLockKeys(x11 ? x11->display() : nullptr).value_or(lx::LockKeyStates{});
  const bool on[] = {locks.caps, locks.num, locks.scroll};
  for (int i = 0; i < 3; ++i) m_locks[i]->setText(on[i] ? kLockTexts[i] : "");
}

// The same QMenu and QAction objects stand in several sets, so Exit and Setup need only one
// connection each. The memory and flash views are receivers here, hence must already be built.
void KzmbMainWindow::BuildMenus(QMdiArea* area) {
  auto* exit = new QAction("E&xit", this);
  connect(exit, &QAction::triggered, this, &QWidget::close);
  auto* setup = new QAction("&Setup...", this);
  connect(setup, &QAction::triggered, this, [this] { ShowSetup(); });
  // The window is the parent, so a menu outlives its time on the menu bar and can be put back
  // later.
  const auto menu = [this](const QString& title, const QList<QAction*>& actions) {
    auto* made = new QMenu(title, this);
    made->addActions(actions);
    return made;
  };
  QMenu* file = menu("&File", {exit});
  QMenu* comms = menu("&Communications", {setup});
  QMenu* window = menu("&Window", {});
  lx::mdi::AddArrangeActions(*window, *area);
  QMenu* help = menu("&Help", {});
  help->addAction("&Obtaining Technical Support", this, [this] { ShowTechnicalSupport(); });
  help->addAction("&About KzmbDiag...", this, [this] { ShowAbout(); });

  QMenu* configComms = menu("&Communications", {setup});
  QAction* descriptions = configComms->addAction("View SW Descriptions");
  descriptions->setCheckable(true);
  // The switch applies from the next Read All; the list shown stays as it is.
  connect(configComms, &QMenu::aboutToShow, this,
          [this, descriptions] { descriptions->setChecked(m_doc.GetViewSWDescription()); });
  // The triggered signal follows a user's choice, not setChecked, so refreshing the tick above
  // does not write back to the document.
  connect(descriptions, &QAction::triggered, this,
          [this](bool on) { m_doc.SetViewSWDescription(on); });

  QMenu* memoryFile = menu("&File", {});
  memoryFile->addAction("Read values from file...", m_memory, &MemoryView::AskLoadFile);
  memoryFile->addAction("Save values to file...", m_memory, &MemoryView::AskSaveFile);
  memoryFile->addSeparator();
  memoryFile->addAction(exit);

  QMenu* system = menu("&System", {});
  QMenu* erase = system->addMenu("Erase");
  // The target is captured by value because the item is triggered long after this call has
  // returned.
  const auto eraseItem = [this](QMenu* into, const QString& text, EraseTarget target) {
    into->addAction(text, m_flash, [this, target] { m_flash->Erase(target); });
  };
  eraseItem(erase, "Battery-backed RAM", EraseTarget::kBatteryBackedRam);
  // Submenu and item share one name, so the path for MenuItem is "&System", "Erase", "EEPROM",
  // "EEPROM".
  eraseItem(erase->addMenu("EEPROM"), "EEPROM", EraseTarget::kEeprom);
  QMenu* flash = erase->addMenu("Flash");
  eraseItem(flash, "Application", EraseTarget::kApplicationFlash);
  eraseItem(flash, "FPGA", EraseTarget::kFpgaFlash);

  // The null key holds the set for no active view, which ShowMenus also falls back on for a view
  // it does not find.
  m_menus[nullptr] = {file, comms, window, help};
  m_menus[m_configuration] = {file, configComms, window, help};
  m_menus[m_flash] = {file, comms, system, window, help};
  m_menus[m_memory] = {memoryFile, comms, window, help};
}

void KzmbMainWindow::ShowMenus(QWidget* view) {
  const auto found = m_menus.find(view);
  // Clearing takes the menus off the bar without deleting them, since the window owns them.
  menuBar()->clear();
  for (QMenu* menu : found != m_menus.end() ? found->second : m_menus[nullptr]) {
    menuBar()->addMenu(menu);
  }
}

QStringList KzmbMainWindow::MenuTitles() const {
  QStringList titles;
  for (QAction* action : menuBar()->actions()) titles << action->text();
  return titles;
}

// Descends one level per title and compares the whole text, ampersands and dots included: "&File",
// then "E&xit". Only the set now on the bar is searched. The result is null for an empty path, an
// unknown title, or a path that goes on below an item without a submenu.
QAction* KzmbMainWindow::MenuItem(const QStringList& path) const {
  QList<QAction*> actions = menuBar()->actions();
  QAction* found = nullptr;
  for (const QString& title : path) {
    const auto match = std::find_if(actions.begin(), actions.end(),
                                    [&title](QAction* action) { return action->text() == title; });
    if (match == actions.end()) return nullptr;
    found = *match;
    actions = found->menu() ? found->menu()->actions() : QList<QAction*>{};
  }
  return found;
}

void KzmbMainWindow::ShowAbout() {
  const lx::omniconfig::ProgramTexts texts = lx::omniconfig::ReadProgramTexts();
  QMessageBox::about(this, QString::fromStdString("About " + texts.productName),
                     QString::fromStdString(texts.productName + " " + texts.fileVersion + "\n" +
                                            texts.legalNotice + "\n" + texts.companyName));
}

void KzmbMainWindow::ShowTechnicalSupport() {
  const std::string contact =
      lx::omniconfig::TechnicalSupportText(lx::omniconfig::ReadProgramTexts());
  QMessageBox::information(this, "Obtaining Technical Support",
                           QString::fromStdString(contact).replace("\r\n", "\n"));
}

// The port number counts only while the line is open; with port 3 open the text starts with "COM3:
// " and ends with the baud rate.
QString KzmbMainWindow::ConnectionText() const {
  return m_doc.IsOpen() ? QString("COM%1: %2").arg(m_port).arg(kModuleBaud) : QString("None: ");
}

// Port 0 stands for no port and succeeds without using the device name. The old line is closed
// first, even when the same port is chosen again, and is not restored if opening fails: m_port
// then stays 0.
bool KzmbMainWindow::Connect(int port, const std::string& device) {
  m_doc.CloseSerial();
  m_port = 0;
  const bool opened = port == 0 || m_doc.OpenSerial(device);
  if (opened) m_port = port;
  m_connection->setText(ConnectionText());
  return opened;
}

void KzmbMainWindow::ShowSetup() {
  QDialog dialog(this);
  dialog.setWindowTitle("Serial Communications Settings");
  auto* ports = new QComboBox(&dialog);
  ports->addItem("none");
  // "none" holds index 0, so an entry's index is its port number: COM5 sits at index 5. The accept
  // handler passes the index on unchanged.
  for (int n = 1; n <= kComPorts; ++n) ports->addItem(QString("COM%1").arg(n));
  ports->setCurrentIndex(m_doc.IsOpen() ? m_port : 0);
  auto* baud = new QComboBox(&dialog);
  baud->addItem(QString::number(kModuleBaud));  // the module's line has one rate
  auto* log = new QCheckBox("Log Comm Messages", &dialog);
  log->setChecked(m_doc.IsLogging());
  QString logPath;
  // The clicked signal comes from the user, not from setChecked, so taking the tick back below
  // does not call this again. The document changes only on OK: while a log is running, clearing
  // and setting the tick again asks for no file and leaves that log going.
  connect(log, &QCheckBox::clicked, &dialog, [&](bool checked) {
    if (!checked || m_doc.IsLogging()) return;
    logPath = QFileDialog::getSaveFileName(&dialog, {}, "new.log", "*.log");
    if (logPath.isEmpty()) log->setChecked(false);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* form = new QFormLayout(&dialog);
  form->addRow("Port:", ports);
  form->addRow("Baud:", baud);
  form->addRow(log);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The port is dealt with before the log. If the log file then cannot be opened, the dialog stays
  // up with the new port already in use, and Cancel does not undo that.
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const int port = ports->currentIndex();
    if (!Connect(port, lx::omniconfig::SerialDeviceOfPort(port))) {
      m_doc.Messages().Show(kToolTitle, "Could not COM port.",
                            lx::omniconfig::MessageIcon::kExclamation);
      // The failed Connect has left no line open, so the list goes back to "none" to match.
      ports->setCurrentIndex(0);
      return;
    }
    if (!log->isChecked()) {
      m_doc.StopLog();
    } else if (!m_doc.IsLogging() && !m_doc.StartLog(logPath.toStdString())) {
      m_doc.Messages().Show(kToolTitle, "Could not open file.",
                            lx::omniconfig::MessageIcon::kExclamation);
      // Without the tick, another OK goes through with no log; setting it again asks for a new
      // file name in place of the one that failed.
      log->setChecked(false);
      return;
    }
    dialog.accept();
  });
  dialog.exec();
  m_connection->setText(ConnectionText());
}

}  // namespace lx::kzmbdiag

/*
 * Builds the tool's window around one router document and handles what concerns more than one
 * view. The constructor makes the views in their frames, then the menus, then the card tree, and
 * settles the link mode last, because the later steps use objects made by the earlier ones.
 * Changes reported by the configuration view come back through its callback and reach the views by
 * UpdateAllViews(). A card chosen in the tree passes through CardSelected() to the address field
 * and possibly a read; one chosen during a command waits for CommandEnded(). The serial line and
 * window rectangle survive between runs in QSettings.
 */
#include "OmniConfig/App/MainWindow.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <utility>

#include "OmniConfig/App/AboutDialog.h"
#include "OmniConfig/App/CardDialog.h"
#include "OmniConfig/App/ConnectionSettingsDialogs.h"
#include "OmniConfig/App/DiscoveryDialog.h"
#include "OmniConfig/App/PartitionsDialog.h"
#include "OmniConfig/App/UserSettings.h"
#include "OmniConfig/Core/RouterModels.h"
#include "Platform/Paths/InstallPaths.h"
#include "Utilities/MdiWindows/MdiWindows.h"

namespace lx::omniconfig {

namespace {

// The help folder installed with the tool.
constexpr const char* kHelpFolder = "OmniConfig Help";

constexpr const char* kFlashConfigFilter =
    "Flash Configuration Files (*.flashcfg);;All Files (*)";

// "DESC" on a command line turns the description column on for this run and the later ones.
bool ViewDescription(bool asked) {
  // The value is written only when asked for, so a run without the argument reads back what an
  // earlier run stored; nothing here sets it to 0 again.
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  if (asked) settings.setValue(kViewDescription, 1);
  return settings.value(kViewDescription, 0).toInt() != 0;
}

// The views live as long as the window and the window keeps them: their frames refuse to
// close, whichever way the close comes (title bar, system menu, Ctrl+F4, close()).
class KeepOpen : public QObject {
 public:
  using QObject::QObject;
  // Both steps are needed: ignore() tells the caller that the close was refused, and returning
  // true keeps the event from reaching the frame, which would otherwise handle it itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    event->ignore();
    return true;
  }
};

}  // namespace

// The document receives this window as its busy indicator, so SetBusy() and CommandEnded() are its
// way back to the window.
MainWindow::MainWindow(IMessageSink& messages, bool showDescription, const std::string& cardListFolder)
    : m_doc(std::make_unique<RouterConfigDoc>(messages, *this, kApplicationTitle)),
      m_area(new QMdiArea),
      m_keepOpen(new KeepOpen(this)) {
  setWindowTitle(kApplicationTitle);
  // Views that do not fit (tiled below their least size) are scrolled to, rather than the
  // window growing past the screen.
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_area);
  m_connectionPane = new QLabel;
  // The sample is the longest IPv4 address with the longest port plus one spare character, so the
  // pane does not change width from one card to the next.
  m_connectionPane->setMinimumWidth(fontMetrics().horizontalAdvance("255.255.255.255:65535_"));
  statusBar()->addPermanentWidget(m_connectionPane);
  m_configuration = new ConfigurationView(*m_doc, ViewDescription(showDescription),
                                          [this](RouterView::RefreshReason reason) {
                                            // The options reach the one view that shows them.
                                            if (reason == RouterView::kOptionsChanged) {
                                              // The callback is created before m_settings and
                                              // reads the member only when it runs, so it must not
                                              // be called with kOptionsChanged until the settings
                                              // view exists further down.
                                              m_settings->Refresh(reason);
                                              return;
                                            }
                                            UpdateConnectionText();
                                            UpdateAllViews(reason);
                                          });
  m_connections = new ConnectionsView(*m_doc);
  AddView(m_configuration, "Configuration")->showMaximized();
  AddView(m_connections, "Connections");
  m_flash = new FlashView(*m_doc);
  AddView(m_flash, "Flash Memory")->showMinimized();
  m_settings = new RouterSettingsView(*m_doc);
  AddView(m_settings, "Router Settings")->showMinimized();
  m_serialConfig = new SerialConfigView(*m_doc);
  AddView(m_serialConfig, "Router Serial Configuration")->showMinimized();
  m_switchPoints = new SwitchPointView(*m_doc);
  AddView(m_switchPoints, "Switch Point Setup")->showMinimized();
  m_switchPoints->Refresh(RouterView::kLinkChanged);  // no router yet: hidden
  AddHiddenViews();
  // Showing the frames moves the activation along; the list is in creation order, so its front is
  // the configuration view.
  m_area->setActiveSubWindow(m_area->subWindowList().front());
  BuildMenus();
  // Has to follow BuildMenus(), since the tree adds its toggle action to the "window" menu and
  // looks that menu up by object name.
  AddCardTree(cardListFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : cardListFolder);
  lx::mdi::AddViewList(*menuBar()->findChild<QMenu*>("window"), *m_area);
  // Needs the two link actions, the configuration view and the connection pane. Even if the
  // document is already in Ethernet mode, the call sets the check marks and writes the pane's
  // first text.
  SetEthernetMode(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    // The first size is a share of the free screen: 1920 by 1080 gives 1371 by 864. A stored
    // rectangle replaces it in the next step.
    resize(static_cast<int>(s.width() / 1.4), static_cast<int>(s.height() / 1.25));
  }
  RestorePosition();
}

// Members are destroyed before the base class deletes the child widgets, so the document and the
// card list are gone when the views and the tree are destroyed; their destructors must not use
// them.
MainWindow::~MainWindow() = default;

// The views that stay hidden until the card read shows what the router has.
void MainWindow::AddHiddenViews() {
  m_status = new SystemStatusView(*m_doc);
  QMdiSubWindow* statusFrame = AddView(m_status, "System Status");
  // Automatic status reads pause while another view is the active one.
  connect(statusFrame, &QMdiSubWindow::windowStateChanged, m_status,
          [view = m_status](Qt::WindowStates, Qt::WindowStates now) { view->SetActive(now & Qt::WindowActive); });
  // Minimised after the connection is made, so that this state change already reaches SetActive().
  statusFrame->showMinimized();
  m_monitors = new MonitorsView(*m_doc);
  AddView(m_monitors, "Monitors")->showMinimized();
  m_audio = new AudioAdjustmentView(*m_doc);
  AddView(m_audio, "Audio Adjustment")->showMinimized();
  m_machineControl = new MachineControlPortView(*m_doc);
  AddView(m_machineControl, "Machine Control Port Setup")->showMinimized();
  m_logs = new LogsView(*m_doc);
  AddView(m_logs, "Logs")->showMinimized();
  for (RouterView* view : std::initializer_list<RouterView*>{m_status, m_monitors, m_audio, m_machineControl, m_logs}) {
    view->Refresh(RouterView::kLinkChanged);  // no router yet: hidden
  }
  m_area->setActiveSubWindow(m_area->subWindowList().front());
}

// The card tree over the card list of `folder`, whose changes the reader hands to this thread.
void MainWindow::AddCardTree(const std::string& folder) {
  // The line goes through "%s" because it may itself contain percent signs, which qWarning would
  // take as format directives.
  auto log = [](const std::string& line) { qWarning("%s", line.c_str()); };
  m_cardHandOver = std::make_unique<lx::client::UiHandOver>("card list", log);
  auto post = [handOver = m_cardHandOver.get()](std::function<void()> work) { handOver->Post(std::move(work)); };
  m_cardList = std::make_unique<CardListReader>(folder, post, log);
  m_cardTree = new CardTreeBar(*m_cardList, m_doc->Messages(), [this] { return m_discovery.Search(); },
                               [this](std::uint32_t address) { CardSelected(address); }, this);
  addDockWidget(Qt::LeftDockWidgetArea, m_cardTree);
  menuBar()->findChild<QMenu*>("window")->addAction(m_cardTree->toggleViewAction());
}

// The first card is chosen (and read) once the window is up: what the read has to tell stands
// over the window, not before it.
void MainWindow::showEvent(QShowEvent* event) {
  // A show event can come more than once, for example after the window was hidden; m_firstShown
  // lets only the first one choose a card. The zero timer runs when control is back in the event
  // loop. A card that is already current by then is left alone, while no item or the root item
  // counts as no choice.
  QMainWindow::showEvent(event);
  if (std::exchange(m_firstShown, true)) return;
  QTimer::singleShot(0, this, [this] {
    const QTreeWidgetItem* chosen = m_cardTree->Tree().currentItem();
    if (!chosen || chosen == m_cardTree->Root()) m_cardTree->SelectFirstCard();
  });
}

// The chosen card becomes the document's (on the port in use) and, when the operator wants
// it, is read at once.
void MainWindow::CardSelected(std::uint32_t address) {
  if (m_doc->CommandRunning()) {
    // The running command keeps its card: the latest choice is taken once it has ended.
    m_pendingCard = address;
    return;
  }
  // The address takes the same way as one typed by the operator: into the field, then through
  // ApplyAddress(). If that returns false, no read follows.
  m_configuration->AddressEdit().setText(QString::fromStdString(CardAddressText(address)));
  if (!m_configuration->ApplyAddress()) return;
  if (m_doc->Options().autoRefreshOnNodeChange) m_configuration->ReadCard();
}

// Finds only a view that is the direct content of a frame; for any other widget the result is
// null, which callers have to check.
QMdiSubWindow* MainWindow::FrameOf(QWidget* view) const {
  for (QMdiSubWindow* frame : m_area->subWindowList()) {
    if (frame->widget() == view) return frame;
  }
  return nullptr;
}

// The frame is fully set up before show(): changing the window flags of a visible widget hides it
// again. The area's frame becomes the parent of the view and so owns it.
QMdiSubWindow* MainWindow::AddView(QWidget* view, const QString& caption) {
  QMdiSubWindow* frame = m_area->addSubWindow(view);
  frame->setWindowTitle(caption);
  // Views stay open for the whole run: their frames have no close box and no system menu
  // with a Close, and a close that comes all the same is refused.
  frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  frame->installEventFilter(m_keepOpen);
  lx::mdi::KeepFrameAtLeastItsView(*frame);
  frame->show();
  return frame;
}

// Creates the actions that SetEthernetMode() dereferences, so it must run before the first mode
// change. The handlers read the members when triggered, which is why the card tree need not exist
// yet.
void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Read From Flash Configuration File...", this, [this] {
    // A cancelled file dialog returns an empty path, and nothing is read; saving works the same
    // way.
    const QString path = QFileDialog::getOpenFileName(this, {}, {}, kFlashConfigFilter);
    if (!path.isEmpty()) m_flash->ReadConfig(path);
  });
  file->addAction("&Save As Flash Configuration File...", this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, {}, {}, kFlashConfigFilter);
    if (!path.isEmpty()) m_flash->SaveConfig(path);
  });
  file->addAction("E&xit", this, &QWidget::close);
  QMenu* comms = menuBar()->addMenu("&Communications");
  m_serialAction = comms->addAction("Serial", this, [this] { SwitchToSerial(); });
  m_ethernetAction = comms->addAction("Ethernet", this, [this] { SwitchToEthernet(); });
  comms->addAction("&Setup...", this, [this] { ShowCommSetup(); });
  // Qt toggles a checkable action before its handler runs, so choosing "Ethernet" while it is
  // active first removes the mark. SetEthernetMode() then sets both marks from the document's real
  // mode.
  m_serialAction->setCheckable(true);
  m_ethernetAction->setCheckable(true);
  m_ethernetAction->setChecked(true);
  QMenu* tools = menuBar()->addMenu("&Tools");
  QMenu* clear = tools->addMenu("&Clear");
  clear->addAction("All Locks and Protects", this, [this] { m_doc->ClearLocksAndProtects(); });
  QAction* logs = clear->addAction("Logs", this, [this] { m_doc->ClearLogs(); });
  // Worked out each time the menu opens, as the link may have changed since; clearing logs is
  // offered in Ethernet mode only.
  connect(clear, &QMenu::aboutToShow, this, [this, logs] { logs->setEnabled(m_doc->IsEthernetMode()); });
  tools->addAction("Search for QUORVEX Devices...", this, [this] { DiscoverDevices(); });
  tools->addAction("&Partitions...", this, [this] { PartitionsDialog(*m_doc, this).exec(); });
  tools->addAction("&Options...", this, [this] { ShowConfigurationOptions(); });
  QMenu* window = menuBar()->addMenu("&Window");
  // The name is a lookup key for findChild() in the constructor and in AddCardTree(); changing it
  // here alone would give those a null menu.
  window->setObjectName("window");
  lx::mdi::AddArrangeActions(*window, *m_area);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("OmniConfig Help", this, [this] { ShowHelp(); });
  help->addAction("&Obtaining Technical Support...", this, [this] {
    TechnicalSupportDialog(m_supportContact, this).exec();
  });
  help->addAction("&About OmniConfig...", this, [this] { AboutDialog(m_texts, this).exec(); });
}

void MainWindow::ShowHelp() {
  std::string path;
  const auto open = [this](const std::string& page) {
    return m_openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
  };
  if (lx::OpenHelpPage(kHelpFolder, "index.html", open, path)) return;
  m_doc->Messages().Show(kApplicationTitle,
                         "An error occured. Please browse " + path +
                             " manually from your Internet Browser!",
                         MessageIcon::kExclamation);
}

// Port 0 marks the device as given by name, which stops SwitchToSerial() from replacing it with
// the result of a COM lookup.
void MainWindow::SetSerialLine(const std::string& devicePath, std::uint32_t baud) {
  m_serialPort = 0;
  m_serialDevice = devicePath;
  m_serialBaud = baud;
}

void MainWindow::SetSerialPort(int port, std::uint32_t baud) {
  m_serialPort = port;
  m_serialDevice = SerialDeviceOfPort(port);
  m_serialBaud = baud;
}

namespace {
bool RetainingSerial() {
  return QSettings(kSettingsOrganisation, kSettingsApplication).value(kUseDefConn, 0).toInt() != 0;
}
}  // namespace

// Stores the line only if the document has it open, so a device that was merely typed in or failed
// to open does not become the default of the next run.
void MainWindow::RetainSerialLine() const {
  if (!RetainingSerial() || !m_doc->IsSerialOpen()) return;
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  settings.setValue(kDefaultSerialDevice, QString::fromStdString(m_serialDevice));
  settings.setValue(kDefaultSerialBaud, m_serialBaud);
}

// Takes the stored line only if it is complete: a missing device, an unreadable rate or a rate of
// 0 leaves the current line as it is. Going through SetSerialLine() also sets the port to 0, so
// the stored device wins over the COM lookup.
void MainWindow::TakeRetainedSerialLine() {
  if (!RetainingSerial()) return;
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  const QString device = settings.value(kDefaultSerialDevice).toString();
  bool ok = false;
  const std::uint32_t baud = settings.value(kDefaultSerialBaud).toUInt(&ok);
  if (!device.isEmpty() && ok && baud > 0) SetSerialLine(device.toStdString(), baud);
}

// An open line is used again unchanged. Otherwise the retained line comes first and the COM lookup
// second, because the lookup is skipped once the retained line has set the port to 0.
void MainWindow::SwitchToSerial() {
  if (!m_doc->IsSerialOpen()) {
    TakeRetainedSerialLine();
    if (m_serialPort > 0) m_serialDevice = SerialDeviceOfPort(m_serialPort);
  }
  if (m_doc->IsSerialOpen() || UseSerial(m_serialDevice, m_serialBaud)) {
    SetEthernetMode(false);
    return;
  }
  SetEthernetMode(true);  // the line could not be opened (and said so)
}

void MainWindow::SwitchToEthernet() {
  RetainSerialLine();
  SetEthernetMode(true);
}

// The device and rate are remembered even if opening fails, but m_serialPort is not touched, so a
// line set by port is looked up again at the next attempt.
bool MainWindow::UseSerial(const std::string& devicePath, std::uint32_t baud) {
  m_serialDevice = devicePath;
  m_serialBaud = baud;
  if (!m_doc->OpenSerial(devicePath, baud)) {
    m_doc->Messages().Show(kApplicationTitle, "Could not open COM port.", MessageIcon::kExclamation);
    // Asks for the mode already in force, only to put the check marks and the pane text right.
    SetEthernetMode(m_doc->IsEthernetMode());
    return false;
  }
  SetEthernetMode(false);
  return true;
}

// The document may keep its mode despite the request, so the mode is read back and everything
// below follows the result. If Ethernet stays on after a request for serial, LinkSwitched() is not
// called and "Ethernet" remains checked.
void MainWindow::SetEthernetMode(bool requested) {
  const bool before = m_doc->IsEthernetMode();
  m_doc->SetEthernetMode(requested);
  const bool ethernet = m_doc->IsEthernetMode();
  if (ethernet != before) m_configuration->LinkSwitched();
  if (m_cardTree) m_cardTree->setVisible(ethernet);  // the tree steers the Ethernet link
  if (m_logs) m_logs->Refresh(RouterView::kLinkChanged);  // the logs come over Ethernet only
  m_serialAction->setChecked(!ethernet);
  m_ethernetAction->setChecked(ethernet);
  UpdateConnectionText();
}

void MainWindow::UpdateConnectionText() {
  if (!m_doc->IsEthernetMode()) {
    m_connectionPane->setText(QString("%1: %2").arg(QString::fromStdString(m_serialDevice)).arg(m_serialBaud));
    return;
  }
  const std::uint32_t address = m_doc->EthernetAddress();
  if (address == CEnetConnection::kNoAddress) {
    m_connectionPane->setText("None: ");
    return;
  }
  in_addr a{};
  // The address is held in network byte order and goes in without conversion: the bytes 192, 168,
  // 0, 5 in memory appear as 192.168.0.5.
  a.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  m_connectionPane->setText(QString("%1:%2").arg(text).arg(m_doc->EthernetPort()));
}

void MainWindow::UpdateAllViews(RouterView::RefreshReason reason) {
  for (QMdiSubWindow* frame : m_area->subWindowList()) {
    if (auto* view = dynamic_cast<RouterView*>(frame->widget())) view->Refresh(reason);
  }
  // Card dialogs are no RouterView and sit in no frame, so they are found among the window's
  // children, and they are told of link changes only.
  if (reason != RouterView::kLinkChanged) return;
  for (QDialog* dialog : findChildren<QDialog*>()) {
    if (auto* cardDialog = dynamic_cast<CardDialog*>(dialog)) cardDialog->LinkChanged();
  }
}

void MainWindow::ShowCommSetup() {
  if (m_doc->IsEthernetMode()) {
    EthernetSettingsDialog dialog(*m_doc, ChooseLogFile, this);
    if (dialog.exec() == QDialog::Accepted) {
      m_configuration->AddressEdit().setText(dialog.AddressEdit().text());
    }
  } else {
    SerialSettingsDialog dialog(*m_doc, m_serialDevice, m_serialBaud, ChooseLogFile, this);
    if (dialog.exec() == QDialog::Accepted) {
      // Keeps the accepted line as a named device, so an earlier COM port number no longer decides
      // which device is opened.
      SetSerialLine(dialog.Device(), dialog.Baud());
      RetainSerialLine();
    }
  }
  UpdateConnectionText();
}

void MainWindow::ShowConfigurationOptions() { m_configuration->OpenOptions(); }

void MainWindow::ShowConnectionOptions() { m_connections->OpenOptions(); }

void MainWindow::DiscoverDevices() {
  DiscoveryDialog dialog(m_doc->Messages(), [this] { return m_discovery.Search(); }, {}, true);
  dialog.exec();
}

void MainWindow::SetBusy(bool busy) {
  // Override cursors form a stack in Qt. Ignoring a repeated state keeps one restore for each set;
  // two sets with one restore would leave the wait cursor on.
  if (busy == m_busy) return;
  m_busy = busy;
  setEnabled(!busy);
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::CommandEnded() {
  if (!m_pendingCard) return;
  // After the command has returned, not inside its end.
  QTimer::singleShot(0, this, [this] {
    // The choice is cleared before it is used, because CardSelected() may store a new one if
    // another command is running by then. A second timer from an earlier end finds nothing and
    // does nothing.
    if (const auto card = std::exchange(m_pendingCard, std::nullopt)) CardSelected(*card);
  });
}

void MainWindow::RestorePosition() {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  bool ok[4] = {};
  const int left = settings.value("WindowPos_L").toInt(&ok[0]);
  const int right = settings.value("WindowPos_R").toInt(&ok[1]);
  const int top = settings.value("WindowPos_T").toInt(&ok[2]);
  const int bottom = settings.value("WindowPos_B").toInt(&ok[3]);
  // All four edges must be present and numeric; otherwise, as on a first run, the size from the
  // constructor stands.
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return;
  // QRect::right() and bottom() name the last pixel inside, hence the 1: left 100 and right 1099
  // make a width of 1000. Edges in the wrong order give no positive size and are ignored.
  const int width = right - left + 1, height = bottom - top + 1;
  if (width > 0 && height > 0) setGeometry(left, top, width, height);
}

void MainWindow::SavePosition() const {
  // A minimised window keeps its restored rectangle.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  settings.setValue("WindowPos_L", r.left());
  settings.setValue("WindowPos_R", r.right());
  settings.setValue("WindowPos_T", r.top());
  settings.setValue("WindowPos_B", r.bottom());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  SavePosition();
  QMainWindow::closeEvent(event);
}

}  // namespace lx::omniconfig

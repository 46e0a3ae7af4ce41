#include "OmniConfig/App/MainWindow.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

#include "OmniConfig/App/AboutDialog.h"
#include "OmniConfig/App/ConnectionSettingsDialogs.h"
#include "OmniConfig/App/DiscoveryDialog.h"
#include "OmniConfig/App/PartitionsDialog.h"

namespace lx::omniconfig {

namespace {

constexpr const char* kSettingsOrganisation = "QUORVEX";
constexpr const char* kSettingsApplication = "OMNICONFIG";
constexpr const char* kViewDescription = "SETUP/ViewSWDescription";
constexpr const char* kFlashConfigFilter =
    "Flash Configuration Files (*.flashcfg);;All Files (*)";

// "DESC" on a command line turns the description column on for this run and the later ones.
bool ViewDescription(bool asked) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  if (asked) settings.setValue(kViewDescription, 1);
  return settings.value(kViewDescription, 0).toInt() != 0;
}

}  // namespace

MainWindow::MainWindow(IMessageSink& messages, bool showDescription)
    : m_doc(std::make_unique<RouterConfigDoc>(messages, *this, kApplicationTitle)),
      m_area(new QMdiArea) {
  setWindowTitle(kApplicationTitle);
  setCentralWidget(m_area);
  m_connectionPane = new QLabel;
  m_connectionPane->setMinimumWidth(fontMetrics().horizontalAdvance("255.255.255.255:65535_"));
  statusBar()->addPermanentWidget(m_connectionPane);
  m_configuration = new ConfigurationView(*m_doc, ViewDescription(showDescription),
                                          [this](RouterView::RefreshReason reason) {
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
  m_area->setActiveSubWindow(m_area->subWindowList().front());
  BuildMenus();
  SetEthernetMode(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    resize(static_cast<int>(s.width() / 1.4), static_cast<int>(s.height() / 1.25));
  }
  RestorePosition();
}

MainWindow::~MainWindow() = default;

QMdiSubWindow* MainWindow::AddView(QWidget* view, const QString& caption) {
  QMdiSubWindow* frame = m_area->addSubWindow(view);
  frame->setWindowTitle(caption);
  // Views stay open for the whole run: their frames have no close box.
  frame->setWindowFlags(frame->windowFlags() & ~Qt::WindowCloseButtonHint);
  frame->show();
  return frame;
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Read From Flash Configuration File...", this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, {}, {}, kFlashConfigFilter);
    if (!path.isEmpty()) m_flash->ReadConfig(path);
  });
  file->addAction("&Save As Flash Configuration File...", this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, {}, {}, kFlashConfigFilter);
    if (!path.isEmpty()) m_flash->SaveConfig(path);
  });
  file->addAction("E&xit", this, &QWidget::close);
  QMenu* comms = menuBar()->addMenu("&Communications");
  m_serialAction = comms->addAction("Serial", this, [this] {
    if (!m_serialDevice.empty() && (m_doc->IsSerialOpen() || UseSerial(m_serialDevice, m_serialBaud))) {
      SetEthernetMode(false);
      return;
    }
    SetEthernetMode(true);  // no serial device to go back to
  });
  m_ethernetAction = comms->addAction("Ethernet", this, [this] { SetEthernetMode(true); });
  comms->addAction("&Setup...", this, [this] { ShowCommSetup(); });
  m_serialAction->setCheckable(true);
  m_ethernetAction->setCheckable(true);
  m_ethernetAction->setChecked(true);
  QMenu* tools = menuBar()->addMenu("&Tools");
  QMenu* clear = tools->addMenu("&Clear");
  clear->addAction("All Locks and Protects", this, [this] { m_doc->ClearLocksAndProtects(); });
  QAction* logs = clear->addAction("Logs", this, [this] { m_doc->ClearLogs(); });
  connect(clear, &QMenu::aboutToShow, this, [this, logs] { logs->setEnabled(m_doc->IsEthernetMode()); });
  tools->addAction("Search for QUORVEX Devices...", this, [this] { DiscoverDevices(); });
  tools->addAction("&Partitions...", this, [this] { PartitionsDialog(*m_doc, this).exec(); });
  QMenu* window = menuBar()->addMenu("&Window");
  window->addAction("&Cascade", m_area, &QMdiArea::cascadeSubWindows);
  window->addAction("&Tile", m_area, &QMdiArea::tileSubWindows);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&Obtaining Technical Support...", this, [this] {
    TechnicalSupportDialog(m_supportContact, this).exec();
  });
  help->addAction("&About OmniConfig...", this, [this] { AboutDialog(m_texts, this).exec(); });
}

bool MainWindow::UseSerial(const std::string& devicePath, std::uint32_t baud) {
  m_serialDevice = devicePath;
  m_serialBaud = baud;
  if (!m_doc->OpenSerial(devicePath, baud)) {
    m_doc->Messages().Show(kApplicationTitle, "Could not open COM port.", MessageIcon::kExclamation);
    SetEthernetMode(m_doc->IsEthernetMode());
    return false;
  }
  SetEthernetMode(false);
  return true;
}

void MainWindow::SetEthernetMode(bool ethernet) {
  m_doc->SetEthernetMode(ethernet);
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
  a.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  m_connectionPane->setText(QString("%1:%2").arg(text).arg(m_doc->EthernetPort()));
}

void MainWindow::UpdateAllViews(RouterView::RefreshReason reason) {
  for (QMdiSubWindow* frame : m_area->subWindowList()) {
    if (auto* view = dynamic_cast<RouterView*>(frame->widget())) view->Refresh(reason);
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
      m_serialDevice = dialog.Device();
      m_serialBaud = dialog.Baud();
    }
  }
  UpdateConnectionText();
}

void MainWindow::DiscoverDevices() {
  DiscoveryDialog dialog(m_doc->Messages(), [this] { return m_discovery.Search(); }, {}, true);
  dialog.exec();
}

void MainWindow::SetBusy(bool busy) {
  if (busy == m_busy) return;
  m_busy = busy;
  setEnabled(!busy);
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::RestorePosition() {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  bool ok[4] = {};
  const int left = settings.value("WindowPos_L").toInt(&ok[0]);
  const int right = settings.value("WindowPos_R").toInt(&ok[1]);
  const int top = settings.value("WindowPos_T").toInt(&ok[2]);
  const int bottom = settings.value("WindowPos_B").toInt(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return;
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

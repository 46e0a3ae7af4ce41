#include "KzmbDiag/App/KzmbMainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "OmniConfig/Core/ConnectionArgs.h"

namespace lx::kzmbdiag {

namespace {
constexpr int kComPorts = 16;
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
  for (QWidget* view : {static_cast<QWidget*>(m_configuration), static_cast<QWidget*>(m_flash),
                        static_cast<QWidget*>(m_memory)}) {
    QMdiSubWindow* frame = area->addSubWindow(view);
    frame->setWindowTitle(view->objectName());
    frame->setWindowFlags(frame->windowFlags() & ~Qt::WindowCloseButtonHint);
    if (view != m_configuration) frame->showMinimized();
  }
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("E&xit", this, &QWidget::close);
  QMenu* comms = menuBar()->addMenu("&Communications");
  comms->addAction("&Setup...", this, [this] { ShowSetup(); });
  QAction* descriptions = comms->addAction("View SW Descriptions");
  descriptions->setCheckable(true);
  // The switch applies from the next Read All; the list shown stays as it is.
  connect(comms, &QMenu::aboutToShow, this,
          [this, descriptions] { descriptions->setChecked(m_doc.GetViewSWDescription()); });
  connect(descriptions, &QAction::triggered, this,
          [this](bool on) { m_doc.SetViewSWDescription(on); });
  QMenu* window = menuBar()->addMenu("&Window");
  window->addAction("&Cascade", area, &QMdiArea::cascadeSubWindows);
  window->addAction("&Tile", area, &QMdiArea::tileSubWindows);
  statusBar()->addPermanentWidget(m_connection);
  m_connection->setText(ConnectionText());
}

QString KzmbMainWindow::ConnectionText() const {
  return m_doc.IsOpen() ? QString("COM%1: %2").arg(m_port).arg(kModuleBaud) : QString("None: ");
}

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
  for (int n = 1; n <= kComPorts; ++n) ports->addItem(QString("COM%1").arg(n));
  ports->setCurrentIndex(m_doc.IsOpen() ? m_port : 0);
  auto* baud = new QComboBox(&dialog);
  baud->addItem(QString::number(kModuleBaud));  // the module's line has one rate
  auto* log = new QCheckBox("Log Comm Messages", &dialog);
  log->setChecked(m_doc.IsLogging());
  QString logPath;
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
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const int port = ports->currentIndex();
    if (!Connect(port, lx::omniconfig::SerialDeviceOfPort(port))) {
      m_doc.Messages().Show(kToolTitle, "Could not COM port.",
                            lx::omniconfig::MessageIcon::kExclamation);
      ports->setCurrentIndex(0);
      return;
    }
    if (!log->isChecked()) {
      m_doc.StopLog();
    } else if (!m_doc.IsLogging() && !m_doc.StartLog(logPath.toStdString())) {
      m_doc.Messages().Show(kToolTitle, "Could not open file.",
                            lx::omniconfig::MessageIcon::kExclamation);
      log->setChecked(false);
      return;
    }
    dialog.accept();
  });
  dialog.exec();
  m_connection->setText(ConnectionText());
}

}  // namespace lx::kzmbdiag

/*
 * Lets the operator choose the serial port, its rate and the traffic log, and shows the About,
 * support and help texts. SerialSettingsDialog edits the caller's port in place: ShowLinkState
 * copies the port's state into the widgets, LogClicked only remembers a log path, and Accept
 * applies the choices, the line first and then the log. A step that fails there is told through
 * the sink and leaves the dialog open. The remaining functions keep no state.
 */
#include "OmniDiag/App/DiagDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "OmniDiag/App/DiagView.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Serial/SerialPort.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::omnidiag {

namespace {

constexpr int kPortChoices = 16;
constexpr std::uint32_t kBauds[] = {9600, 19200, 38400, 57600, 115200};

}  // namespace

SerialSettingsDialog::SerialSettingsDialog(DiagnosticCommPort& port, IMessageSink& sink,
                                           std::function<QString()> chooseLogFile,
                                           QWidget* parent)
    : QDialog(parent), m_port(port), m_sink(sink), m_chooseLogFile(std::move(chooseLogFile)) {
  setWindowTitle("Serial Communications Settings");
  auto* form = new QFormLayout(this);
  m_ports = new QComboBox(this);
  m_ports->setObjectName("port");
  m_ports->addItem("none");
  for (int n = 1; n <= kPortChoices; ++n) m_ports->addItem(QString("COM%1").arg(n));
  m_bauds = new QComboBox(this);
  m_bauds->setObjectName("baud");
  for (const std::uint32_t baud : kBauds) m_bauds->addItem(QString::number(baud));
  m_log = new QCheckBox("Log Comm Messages", this);
  m_log->setObjectName("log");
  form->addRow("Comm. port:", m_ports);
  form->addRow("Baud rate:", m_bauds);
  form->addRow(m_log);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  // clicked comes from the operator and not from setChecked, so ShowLinkState can tick the box
  // without a file being asked for.
  connect(m_log, &QCheckBox::clicked, this, [this](bool checked) { LogClicked(checked); });
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowLinkState();
}

void SerialSettingsDialog::ShowLinkState() {
  // Entry 0 is "none" and entry n is COMn, so the index is the port number itself: an open port 3
  // selects COM3. The clamp keeps the index inside the list.
  m_ports->setCurrentIndex(m_port.IsOpen() ? std::clamp(m_port.GetPort(), 0, kPortChoices) : 0);
  // A rate that is not in the table falls back to the first entry, 9600; 38400 is found at offset
  // 2 and selects index 2.
  const auto baud = std::find(std::begin(kBauds), std::end(kBauds), m_port.GetBaud());
  m_bauds->setCurrentIndex(baud == std::end(kBauds) ? 0 : static_cast<int>(baud - kBauds));
  m_log->setChecked(m_port.IsLogging());
}

void SerialSettingsDialog::LogClicked(bool checked) {
  // A log already running keeps its file, so a path is asked for only when a new log is to start.
  // The file is opened in Accept, so Cancel starts no log.
  if (!checked || m_port.IsLogging()) return;
  m_logPath = m_chooseLogFile();
  if (m_logPath.isEmpty()) m_log->setChecked(false);
}

void SerialSettingsDialog::Accept() {
  const int port = m_ports->currentIndex();
  const std::uint32_t baud = kBauds[std::max(m_bauds->currentIndex(), 0)];
  if (port == 0) {
    m_port.Close();
  } else {
    // The line opened last (a pseudo-terminal, an adapter) when its number is chosen again.
    const std::string device = port == m_port.GetPort() && !m_port.DevicePath().empty()
                                   ? m_port.DevicePath()
                                   : lx::SerialDeviceForPort(port);
    // The device path was copied above, so closing the port cannot change it. When the new line
    // does not open, ShowLinkState puts the widgets back to what the port now reports.
    m_port.Close();
    if (!m_port.OpenDevice(device, port, baud)) {
      m_sink.Show(kProductName, "Could not COM port.", MessageIcon::kExclamation);
      ShowLinkState();
      return;
    }
  }
  // Runs once the line is settled, so a log that cannot be opened does not undo the port change.
  if (m_log->isChecked() && !m_port.IsLogging()) {
    if (!m_port.OpenLog(m_logPath.toStdString())) {
      m_sink.Show(kProductName, "Could not open file.", MessageIcon::kExclamation);
      m_log->setChecked(false);
      return;
    }
  } else if (!m_log->isChecked()) {
    m_port.CloseLog();
  }
  accept();
}

void ShowAbout(QWidget* parent) {
  const FileHeaderTexts texts = DiagView::HeaderTexts();
  std::string legal;
  CModuleVersionInfo().GetLegalCopyright(legal);
  QMessageBox::about(parent, QString("About %1").arg(QString::fromStdString(texts.productName)),
                     QString::fromStdString(texts.productName + " " + texts.fileVersion + "\n" +
                                            legal + "\n" + texts.companyName));
}

void ShowTechnicalSupport(QWidget* parent) {
  const FileHeaderTexts texts = DiagView::HeaderTexts();
  QMessageBox::information(
      parent, "Obtaining Technical Support",
      QString::fromStdString("For technical support with " + texts.productName +
                             ", contact the " + texts.companyName +
                             " service department through your system supplier."));
}

void ShowHelpPage(IMessageSink& sink, const UrlOpener& open, const std::string& folder,
                  const std::string& page) {
  std::string path;
  // Turns the plain path into a file URL, the form a UrlOpener takes.
  const auto openPath = [&open](const std::string& p) {
    return open(QUrl::fromLocalFile(QString::fromStdString(p)));
  };
  if (lx::OpenHelpPage(folder, page, openPath, path)) return;
  sink.Show(kProductName, "The help page could not be opened:\n" + path, MessageIcon::kExclamation);
}

}  // namespace lx::omnidiag

/*
 * Two dialogs let the operator change a link and its traffic log, with the changes made in
 * accept(). Each first changes the link through the document and then calls ApplyLog() of the
 * shared base, which compares the check box with the link's present logging state.
 * QDialog::accept() comes last, so a failure on the way returns early and leaves the dialog open.
 * What was applied before a failing log stays applied, even if the operator then cancels.
 */
#include "OmniConfig/App/ConnectionSettingsDialogs.h"

#include <arpa/inet.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "OmniConfig/Core/ConnectionArgs.h"

namespace lx::omniconfig {

namespace {

constexpr int kComPorts = 16;
constexpr std::uint32_t kBauds[] = {9600, 19200, 38400, 57600, 115200};

// accept() is virtual, so the OK button runs the override of the dialog passed in.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The value goes into s_addr as it is, since both sides use network byte order; a byte swap here
// would turn the octets round on a little-endian machine.
QString DottedText(std::uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

QString ChooseLogFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("log");
  dialog.selectFile("new.log");
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

LogSettingDialog::LogSettingDialog(IMessageSink& messages, LogFileChooser chooser, bool logging,
                                   QWidget* parent)
    : QDialog(parent),
      m_messages(messages),
      m_chooser(std::move(chooser)),
      m_log(new QCheckBox("Log Comm Messages")) {
  m_log->setChecked(logging);
  connect(m_log, &QCheckBox::clicked, this, [this, logging](bool checked) {
    // A running log goes on in its file, so checking the box again asks for none. Otherwise a
    // cancelled chooser gives an empty path and unchecks the box, which keeps ApplyLog() from
    // trying to open an empty name.
    if (!checked || logging) return;
    m_logPath = m_chooser(this);
    if (m_logPath.isEmpty()) m_log->setChecked(false);
  });
}

bool LogSettingDialog::ApplyLog(bool logging, const std::function<bool(const std::string&)>& start,
                                const std::function<void()>& stop) {
  if (!m_log->isChecked()) {
    if (logging) stop();
    return true;
  }
  // A log already running is left alone, and start() is not called then.
  if (logging || start(m_logPath.toStdString())) return true;
  m_messages.Show(kApplicationTitle, "Could not open file.", MessageIcon::kExclamation);
  m_log->setChecked(false);
  return false;
}

SerialSettingsDialog::SerialSettingsDialog(RouterConfigDoc& doc, const std::string& device,
                                           std::uint32_t baud, LogFileChooser chooser,
                                           QWidget* parent)
    : LogSettingDialog(doc.Messages(), std::move(chooser), doc.SerialConnection().IsLogging(),
                       parent),
      m_doc(doc),
      m_device(doc.IsSerialOpen() ? device : std::string()),
      m_baud(baud),
      m_ports(new QComboBox),
      m_bauds(new QComboBox) {
  setWindowTitle("Serial Communications Settings");
  m_ports->addItem("none", QString());
  for (int port = 1; port <= kComPorts; ++port) {
    m_ports->addItem(QString("COM%1").arg(port), QString::fromStdString(SerialDeviceOfPort(port)));
  }
  // A line that is no COM port (a USB adapter, a pseudo-terminal) is offered as it is.
  if (!m_device.empty() && m_ports->findData(QString::fromStdString(m_device)) < 0) {
    m_ports->addItem(QString::fromStdString(m_device), QString::fromStdString(m_device));
  }
  for (std::uint32_t b : kBauds) m_bauds->addItem(QString::number(b), b);
  auto* form = new QFormLayout;
  form->addRow("Comm. port:", m_ports);
  form->addRow("Baud rate:", m_bauds);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(&LogCheck());
  layout->addWidget(OkCancel(this));
  // Needs the filled lists, since it looks its choices up in them.
  ShowConnection();
}

void SerialSettingsDialog::ShowConnection() {
  // findData() gives -1 for a value that is not in the list; both lists then fall back to their
  // first entry, "none" and 9600.
  m_ports->setCurrentIndex(std::max(0, m_ports->findData(QString::fromStdString(m_device))));
  const int rate = m_bauds->findData(m_baud);
  m_bauds->setCurrentIndex(rate < 0 ? 0 : rate);
}

void SerialSettingsDialog::accept() {
  const std::string device = m_ports->currentData().toString().toStdString();
  const std::uint32_t baud = m_bauds->currentData().toUInt();
  if (device.empty()) {
    m_doc.CloseSerial();
  } else if (!m_doc.OpenSerial(device, baud)) {
    Messages().Show(kApplicationTitle, "Could not open COM port.", MessageIcon::kExclamation);
    // The failed attempt may have closed the line that was open before. m_device is kept if a line
    // is still open and cleared if not, and the lists go back to show that.
    if (!m_doc.IsSerialOpen()) m_device.clear();
    ShowConnection();
    return;
  }
  // Stored before the log is tried, so Device() and Baud() tell the line that is open even when
  // the log fails and the dialog is then cancelled.
  m_device = device;
  m_baud = baud;
  CardSerialLink& link = m_doc.SerialConnection();
  if (!ApplyLog(link.IsLogging(), [&link](const std::string& path) { return link.OpenLog(path); },
                [&link] { link.CloseLog(); })) {
    return;
  }
  QDialog::accept();
}

EthernetSettingsDialog::EthernetSettingsDialog(RouterConfigDoc& doc, LogFileChooser chooser,
                                               QWidget* parent)
    : LogSettingDialog(doc.Messages(), std::move(chooser), doc.EthernetConnection().IsLogging(),
                       parent),
      m_doc(doc),
      m_address(new QLineEdit) {
  setWindowTitle("Ethernet Communications Settings");
  const QString octet = "(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)";
  // The pattern lets one to four octets of 0 to 255 pass, without leading zeros, so "10.1" can be
  // typed and entered; the full four are demanded by inet_pton() in accept().
  m_address->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QString("^%1(\\.%1){0,3}$").arg(octet)), m_address));
  if (doc.EthernetAddress() != CEnetConnection::kNoAddress) {
    m_address->setText(DottedText(doc.EthernetAddress()));
  }
  auto* form = new QFormLayout;
  form->addRow("IP Address:", m_address);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(&LogCheck());
  layout->addWidget(OkCancel(this));
}

void EthernetSettingsDialog::accept() {
  in_addr typed{};
  if (inet_pton(AF_INET, m_address->text().toUtf8().constData(), &typed) != 1) {
    Messages().Show(kApplicationTitle, "The IP address is not valid.", MessageIcon::kExclamation);
    return;
  }
  // A new address closes the connection; it opens to the new one on the next request.
  m_doc.SetEthernetAddress(typed.s_addr, m_doc.EthernetPort());
  CEnetConnLxepRtr& link = m_doc.EthernetConnection();
  if (!ApplyLog(link.IsLogging(), [&link](const std::string& path) { return link.OpenLog(path); },
                [&link] { link.CloseLog(); })) {
    return;
  }
  QDialog::accept();
}

}  // namespace lx::omniconfig

#include "OmniConfig/App/SerialConfigView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/Core/RouterModels.h"
#include "OmniConfig/Core/SerialProtocols.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kBaudCount = 5;
// The frames without rear port settings write these.
constexpr std::uint32_t kFixedRearBaud = 2, kFixedRearType = 1;

QComboBox* Combo(const QStringList& items) {
  auto* combo = new QComboBox;
  combo->addItems(items);
  return combo;
}

const QStringList kBauds{"9600", "19200", "38400", "56700", "115200"};
const QStringList kEnabled{"disabled", "enabled"};
const QStringList kReply{"active only", "always"};

std::uint32_t Index(const QComboBox& combo) {
  return static_cast<std::uint32_t>(std::max(combo.currentIndex(), 0));
}

// The choice of a combo that shows the card's value, or the card's value itself when the combo
// could not show it (a value this tool has no text for goes back as the card had it).
std::uint32_t ChosenOr(const QComboBox& combo, std::uint32_t cards) {
  return combo.currentIndex() < 0 ? cards : static_cast<std::uint32_t>(combo.currentIndex());
}

}  // namespace

SerialConfigView::SerialConfigView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_baud(Combo(kBauds)),
      m_control1(Combo(kEnabled)),
      m_reply1(Combo(kReply)),
      m_control2(Combo(kEnabled)),
      m_reply2(Combo(kReply)),
      m_rearType(Combo({"RS485", "RS232"})),
      m_rearBaud(Combo(kBauds)),
      m_protocol(new QLabel),
      m_baudLabel(new QLabel("Baud Rate:")),
      m_control1Label(new QLabel("Control 1 (Main) Port: ")),
      m_reply1Label(new QLabel("Reply when:")),
      m_control2Label(new QLabel("Control 2 (Aux) Port: ")),
      m_baudGroup(new QGroupBox("Control 1 and 2 Baud Rate Setting")),
      m_control2Group(new QGroupBox("Control 2 Settings")),
      m_rearGroup(new QGroupBox("Rear Diagnostic Port")),
      m_read(new QPushButton("Read")),
      m_write(new QPushButton("Write")) {
  auto* baud = new QFormLayout(m_baudGroup);
  baud->addRow(m_baudLabel, m_baud);
  auto* control1Group = new QGroupBox("Control 1 Settings");
  auto* control1 = new QFormLayout(control1Group);
  control1->addRow(m_protocol);
  control1->addRow(m_control1Label, m_control1);
  control1->addRow(m_reply1Label, m_reply1);
  auto* control2 = new QFormLayout(m_control2Group);
  control2->addRow(new QLabel("Protocol: LX SERIAL"));
  control2->addRow(m_control2Label, m_control2);
  control2->addRow("Reply when:", m_reply2);
  auto* rear = new QFormLayout(m_rearGroup);
  rear->addRow("Port type:", m_rearType);
  rear->addRow("Baud rate:", m_rearBaud);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  auto* layout = new QVBoxLayout(this);
  for (QGroupBox* group : {m_baudGroup, control1Group, m_control2Group, m_rearGroup}) {
    layout->addWidget(group);
  }
  layout->addLayout(buttons);
  layout->addStretch();
  connect(m_read, &QPushButton::clicked, this, [this] { Read(); });
  connect(m_write, &QPushButton::clicked, this, [this] { Write(); });
  ShowSettings();
}

// The card read brings the settings with it.
void SerialConfigView::Refresh(RefreshReason) { ShowSettings(); }

// What shows follows the protocol of Control 1, and the frame.
void SerialConfigView::ShowSettings() {
  const bool known = m_doc.ProductId() != kNoProductId;
  const bool rear = !IsLx32Family(m_doc.ProductId());
  const SerialPortSettings& ports = m_doc.PortSettings();
  const SerialProtocol& protocol = FindSerialProtocol(ports.control1Protocol);
  m_baudLabel->setVisible(known && protocol.baudSelectable);
  m_baud->setVisible(known && protocol.baudSelectable);
  m_baudGroup->setVisible(known && protocol.baudSelectable && protocol.replySelectable);
  m_reply1Label->setVisible(known && protocol.replySelectable);
  m_reply1->setVisible(known && protocol.replySelectable);
  m_control1Label->setVisible(known && protocol.control1EnableSelectable);
  m_control1->setVisible(known && protocol.control1EnableSelectable);
  m_control2Label->setVisible(known && protocol.control2Selectable);
  m_control2->setVisible(known && protocol.control2Selectable);
  m_control2Group->setVisible(known && protocol.replySelectable && protocol.control2Selectable);
  m_protocol->setText("Protocol: " + QString::fromStdString(SerialProtocolName(ports.control1Protocol)));
  const std::uint32_t baud =
      ports.control12Baud < kBaudCount ? ports.control12Baud : protocol.defaultBaud;
  m_baud->setCurrentIndex(static_cast<int>(baud));
  m_rearGroup->setVisible(rear);
  m_rearType->setEnabled(known);
  m_rearBaud->setEnabled(known);
  m_rearType->setCurrentIndex(static_cast<int>(ports.rearPortType));
  m_rearBaud->setCurrentIndex(ports.rearBaud < kBaudCount ? static_cast<int>(ports.rearBaud) : -1);
  m_control1->setCurrentIndex(ports.control1Enabled ? 1 : 0);
  m_control2->setCurrentIndex(ports.control2Enabled ? 1 : 0);
  m_reply1->setCurrentIndex(static_cast<int>(ports.control1Reply));
  m_reply2->setCurrentIndex(static_cast<int>(ports.control2Reply));
}

bool SerialConfigView::Read() {
  const bool read = m_doc.ReadRearPortSettings();
  if (!read) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to read the Serial Communication Parameters.",
                          MessageIcon::kExclamation);
  }
  ShowSettings();
  return read;
}

// What the protocol does not let the operator set goes as its default.
bool SerialConfigView::Write() {
  // The write, its commit and the reset it ends in go to one card.
  RouterConfigDoc::CardHold hold(m_doc);
  if (m_doc.ProductId() == kNoProductId) return false;
  SerialPortSettings ports = m_doc.PortSettings();
  const SerialProtocol& protocol = FindSerialProtocol(ports.control1Protocol);
  ports.control1Reply = Index(*m_reply1);
  ports.control2Reply = Index(*m_reply2);
  ports.control12Baud = protocol.baudSelectable ? Index(*m_baud) : protocol.defaultBaud;
  ports.control2Baud = ports.control12Baud;
  ports.control1Enabled = !protocol.control1EnableSelectable || m_control1->currentIndex() == 1;
  ports.control2Enabled = protocol.control2Selectable && m_control2->currentIndex() == 1;
  const bool rear = !IsLx32Family(m_doc.ProductId());
  ports.rearBaud = rear ? ChosenOr(*m_rearBaud, ports.rearBaud) : kFixedRearBaud;
  ports.rearPortType = rear ? ChosenOr(*m_rearType, ports.rearPortType) : kFixedRearType;
  m_doc.SetPortSettings(ports);
  if (!m_doc.WriteRearPortSettings()) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to write Serial Communication settings data.",
                          MessageIcon::kExclamation);
    m_doc.Messages().Show(kApplicationTitle, "Problem occured while writing.",
                          MessageIcon::kExclamation);
    ShowSettings();
    return false;
  }
  m_doc.EndConfigurationWrite(RunSerialEEUpdate(m_doc, this));
  ShowSettings();
  return true;
}

}  // namespace lx::omniconfig

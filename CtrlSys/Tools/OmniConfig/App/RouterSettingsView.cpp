#include "OmniConfig/App/RouterSettingsView.h"

#include <arpa/inet.h>

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/Core/RouterSettingsRules.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kNameTimeoutMs = 5000;
constexpr int kIndexDigits = 3, kPortDigits = 4;
constexpr std::uint32_t kEthernetEnabled = 1;

QString Dotted(const std::array<std::uint8_t, 4>& a) {
  return QString("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

bool ParseDotted(const QString& text, std::array<std::uint8_t, 4>& bytes) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &parsed) != 1) return false;
  std::memcpy(bytes.data(), &parsed.s_addr, bytes.size());
  return true;
}

}  // namespace

RouterSettingsView::RouterSettingsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_name(new QLineEdit),
      m_address(new QLineEdit),
      m_mask(new QLineEdit),
      m_enabled(new QRadioButton("Enabled")),
      m_disabled(new QRadioButton("Disabled")),
      m_read(new QPushButton("Read All")),
      m_write(new QPushButton("Write All")) {
  auto* ethernet = new QGroupBox("Router Ethernet Settings");
  auto* control = new QHBoxLayout;
  control->addWidget(m_enabled);
  control->addWidget(m_disabled);
  auto* network = new QFormLayout(ethernet);
  network->addRow("Ethernet Control:", control);
  network->addRow("IP Address:", m_address);
  network->addRow("Subnet Mask:", m_mask);
  auto* expansion = new QGroupBox("Expansion Configuration");
  auto* grid = new QGridLayout(expansion);
  const char* modes[] = {"Main  - Expanded", "Slave - Expanded", "Main  - Standalone"};
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    grid->addWidget(m_modes[m] = new QRadioButton(modes[m]), static_cast<int>(m), 0, 1, 3);
  }
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  for (std::size_t f = 0; f < m_expansion.size(); ++f) {
    m_expansion[f] = new QLineEdit;
    m_expansion[f]->setValidator(digits);
    m_expansion[f]->setMaxLength(f == kIndex ? kIndexDigits : kPortDigits);
  }
  grid->addWidget(new QLabel("Index:"), 3, 0);
  grid->addWidget(m_expansion[kIndex], 3, 1);
  grid->addWidget(new QLabel("Local:         Inputs     Outputs"), 4, 0, 1, 3);
  grid->addWidget(new QLabel("Start:"), 5, 0);
  grid->addWidget(m_expansion[kInStart], 5, 1);
  grid->addWidget(m_expansion[kOutStart], 5, 2);
  grid->addWidget(new QLabel("End:"), 6, 0);
  grid->addWidget(m_expansion[kInEnd], 6, 1);
  grid->addWidget(m_expansion[kOutEnd], 6, 2);
  auto* name = new QFormLayout;
  name->addRow("Router Name:", m_name);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(name);
  layout->addWidget(ethernet);
  layout->addWidget(expansion);
  layout->addLayout(buttons);
  layout->addStretch();
  connect(m_read, &QPushButton::clicked, this, [this] { ReadAll(); });
  connect(m_write, &QPushButton::clicked, this, [this] { WriteAll(); });
  ShowSettings();
}

void RouterSettingsView::Refresh(RefreshReason reason) {
  if (reason == kCardRead && m_doc.IsEthernetMode() && m_doc.ProductId() != kNoProductId) {
    ReadAll();
  }
  ShowSettings();
}

bool RouterSettingsView::ReadAll() {
  std::vector<NetworkSettings> network;
  const bool networkRead = m_doc.ReadIpSettings(network) && !network.empty();
  m_readNetwork = networkRead ? network.front() : NetworkSettings{};
  std::u16string name;
  const bool nameRead = m_doc.ReadRouterName(name);
  m_readName = nameRead ? name : std::u16string();
  ExpansionSettings expansion{};
  const bool expansionRead = m_doc.ReadExpansion(expansion);
  m_readExpansion = expansionRead ? expansion : ExpansionSettings{};
  if (!expansionRead) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to read the Expansion Parameters.",
                          MessageIcon::kExclamation);
  }
  ShowSettings();
  return networkRead && nameRead && expansionRead;
}

void RouterSettingsView::ShowSettings() {
  m_name->setText(QString::fromStdU16String(m_readName));
  m_address->setText(Dotted(m_readNetwork.address));
  m_mask->setText(Dotted(m_readNetwork.mask));
  (m_readNetwork.enabled == kEthernetEnabled ? m_enabled : m_disabled)->setChecked(true);
  const RouterModel& model = FindRouterModel(m_doc.ProductId());
  const bool expandable = ExpansionPossible(model);
  const std::uint32_t mode = m_readExpansion[0];
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    m_modes[m]->setVisible(expandable);
    m_modes[m]->setChecked(m == mode);
  }
  for (std::size_t f = 0; f < m_expansion.size(); ++f) {
    m_expansion[f]->setText(QString::number(m_readExpansion[f + 1]));
    m_expansion[f]->setEnabled(expandable);
  }
}

bool RouterSettingsView::WriteAll() {
  if (m_doc.ProductId() == kNoProductId) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to write. Router configuration is not Valid.",
                          MessageIcon::kExclamation);
    return false;
  }
  if (!WriteNetwork() || !WriteExpansion()) {
    m_doc.Messages().Show(kApplicationTitle, "Problem occured while writing.",
                          MessageIcon::kExclamation);
    return false;
  }
  m_doc.EndConfigurationWrite(RunSerialEEUpdate(m_doc, this));
  return true;
}

// The name goes when it changed; new address settings only after the operator's yes, and are
// read back.
bool RouterSettingsView::WriteNetwork() {
  NetworkSettings settings{0, m_enabled->isChecked() ? kEthernetEnabled : 0, {}, {255, 255, 255, 0}};
  if (!ParseDotted(m_address->text(), settings.address) ||
      (!m_mask->text().trimmed().isEmpty() && !ParseDotted(m_mask->text(), settings.mask))) {
    m_doc.Messages().Show(kApplicationTitle, "Invalid IP address.", MessageIcon::kExclamation);
    return false;
  }
  const std::string fault = CheckCardAddress(settings.address);
  if (!fault.empty()) {
    m_doc.Messages().Show(kApplicationTitle, fault, MessageIcon::kExclamation);
    return false;
  }
  const std::u16string name = m_name->text().toStdU16String();
  if (name != m_readName) {
    if (!m_doc.WriteRouterName(name, kNameTimeoutMs)) return false;
    m_readName = name;
  }
  settings.reserved = m_readNetwork.reserved;
  if (settings == m_readNetwork) return true;
  if (!m_doc.ChangeIpSettings(settings)) return false;
  m_readNetwork = settings;
  return true;
}

bool RouterSettingsView::WriteExpansion() {
  ExpansionEntry entry;
  entry.mode = kMainStandalone;
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    if (m_modes[m]->isChecked()) entry.mode = static_cast<std::uint32_t>(m);
  }
  for (std::size_t f = 0; f < m_expansion.size(); ++f) {
    entry.fields[f] = m_expansion[f]->text().toStdString();
  }
  entry.preSwitch = m_readExpansion[6] != 0;
  ExpansionSettings settings{};
  const std::string fault =
      BuildExpansion(entry, FindRouterModel(m_doc.ProductId()), m_readExpansion[1], settings);
  if (!fault.empty()) {
    m_doc.Messages().Show(kApplicationTitle, fault, MessageIcon::kExclamation);
    return false;
  }
  if (!m_doc.WriteExpansion(settings)) return false;
  m_readExpansion = settings;
  return true;
}

}  // namespace lx::omniconfig

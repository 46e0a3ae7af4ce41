/*
 * Connects the document to a card, reads its identity and component versions, and shows both. On
 * Ethernet the Read button first passes the typed address to the document through ApplyAddress,
 * then ReadCard runs the reads in turn. The document holds what was read and the labels are filled
 * from it; the version entries go straight into the table. After each step the `m_changed`
 * callback gets the reason, so the document has to be up to date before it is called.
 */
#include "OmniConfig/App/ConfigurationView.h"

#include <arpa/inet.h>

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>
#include <QVBoxLayout>

#include "OmniConfig/App/OptionsSheet.h"
#include "OmniConfig/App/UserSettings.h"
#include "OmniConfig/Core/DeviceTypeNames.h"

namespace lx::omniconfig {

namespace {

QString Number(std::uint32_t v) { return QString::number(v); }

}  // namespace

ConfigurationView::ConfigurationView(RouterConfigDoc& doc, bool showDescription,
                                     std::function<void(RefreshReason)> changed, QWidget* parent)
    : RouterView(doc, parent),
      m_showDescription(showDescription),
      m_changed(std::move(changed)),
      m_address(new QLineEdit),
      m_port(new QSpinBox),
      m_read(new QPushButton("Read")),
      m_productId(new QLabel),
      m_frameId(new QLabel),
      m_cardType(new QLabel),
      m_model(new QLabel),
      m_versions(new QTableWidget(0, showDescription ? 5 : 4)) {
  m_address->setPlaceholderText("192.168.0.10");
  m_port->setRange(1, 65535);
  // The range leaves out port 0 and fits 16 bits, so the cast in ApplyAddress loses nothing.
  m_port->setValue(kLxepRouterPort);
  // Sets the column headers, so the table must exist by now.
  SetShowDescription(showDescription);
  m_versions->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* connection = new QHBoxLayout;
  connection->addWidget(new QLabel("IP Address:"));
  connection->addWidget(m_address);
  connection->addWidget(new QLabel("Port:"));
  connection->addWidget(m_port);
  connection->addWidget(m_read);
  auto* identity = new QFormLayout;
  identity->addRow("Product Id:", m_productId);
  identity->addRow("Model:", m_model);
  identity->addRow("Frame Id:", m_frameId);
  identity->addRow("Control Card Type:", m_cardType);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(connection);
  layout->addLayout(identity);
  layout->addWidget(m_versions);
  ShowIdentity();
  // On Ethernet a refused address ends the click without a read. An accepted one reports
  // kLinkChanged and then, from ReadCard, kCardRead. The serial line has no address to apply and
  // reads at once.
  connect(m_read, &QPushButton::clicked, this, [this] {
    if (!m_doc.IsEthernetMode() || ApplyAddress()) ReadCard();
  });
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* options = new QAction("Options...", this);
  connect(options, &QAction::triggered, this, [this] { OpenOptions(); });
  addAction(options);
}

// "Configuration Options": the document's preferences and the two switches kept in the user's
// settings. The serial EEPROM update's options and the advanced Ethernet settings are the
// Ethernet connection's: on the serial line they are not offered and nothing of them is taken
// back; the advanced Ethernet settings only for a card that has them.
void ConfigurationView::OpenOptions() {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  DocumentOptions& options = m_doc.Options();
  const bool ethernet = m_doc.IsEthernetMode();
  // A copy for the page to edit; after Cancel neither the document nor the user's settings have
  // changed.
  ConfigPrefSettings record;
  record.viewSWDescription = m_showDescription;
  record.autoRefreshOnNodeChange = options.autoRefreshOnNodeChange;
  record.retainSerialPort = settings.value(kUseDefConn, 0).toInt() != 0;
  record.commandTimeoutMs = options.commandTimeoutMs;
  record.diagnosticScreen = options.diagnosticScreen;
  record.serialEEUpdateMode = options.serialEEUpdateMode;
  record.serialEESection = ethernet;
  record.showAdvancedEthernet = ethernet && options.showAdvancedEthernet;
  record.advancedEthernetOffered = ethernet && m_doc.NewEthernetParameters();
  auto* page = new ConfigPrefPage(record);
  OptionsSheet sheet("Configuration Options", {{page, "Configuration Preferences"}}, this);
  if (sheet.exec() != QDialog::Accepted) return;
  // Read while `sheet` is still in scope, since the page sits inside it.
  const ConfigPrefSettings& chosen = page->Settings();
  // On the serial line the record was given false for the advanced Ethernet switch, whatever the
  // document held; taking it back would wipe the stored choice.
  if (ethernet) {
    options.serialEEUpdateMode = chosen.serialEEUpdateMode;
    options.diagnosticScreen = chosen.diagnosticScreen;
    options.showAdvancedEthernet = chosen.showAdvancedEthernet;
  }
  settings.setValue(kViewDescription, chosen.viewSWDescription ? 1 : 0);
  SetShowDescription(chosen.viewSWDescription);
  settings.setValue(kUseDefConn, chosen.retainSerialPort ? 1 : 0);
  options.autoRefreshOnNodeChange = chosen.autoRefreshOnNodeChange;
  options.commandTimeoutMs = chosen.commandTimeoutMs;
  // Comes last, so that the listener finds all the new options in place.
  if (m_changed) m_changed(kOptionsChanged);
}

// Product 100, frame 2 and card type 5 give "100/2/5"; an unknown part is "-". The model is left
// out, as it follows from the product id.
QString ConfigurationView::IdentityText() const {
  return m_productId->text() + "/" + m_frameId->text() + "/" + m_cardType->text();
}

bool ConfigurationView::ApplyAddress() {
  in_addr parsed{};
  // inet_pton returns 1 only for a full dotted address, so "10.0.0" is refused; blanks around it
  // are trimmed first. The result is in network byte order, unlike the host order addresses of the
  // card tree.
  if (inet_pton(AF_INET, m_address->text().trimmed().toLatin1().constData(), &parsed) != 1) {
    m_doc.Messages().Show(kApplicationTitle, "Invalid IP address.", MessageIcon::kExclamation);
    return false;
  }
  // When the document refuses the address, nobody is told of a link change.
  if (!m_doc.SetEthernetAddress(parsed.s_addr, static_cast<std::uint16_t>(m_port->value()))) {
    return false;
  }
  if (m_changed) m_changed(kLinkChanged);
  return true;
}

// Each read depends on the one before: without an identity the versions are not asked for, and
// without versions neither the port settings nor the levels are. The result is true when the
// identity, the versions and, on Ethernet, the levels were read; the port settings do not count
// towards it.
bool ConfigurationView::ReadCard() {
  const bool identity = m_doc.ReadControlCardType();
  ShowIdentity();
  std::vector<CVersionListEntry> entries;
  const bool versions = identity && m_doc.ReadVersions(entries);
  // After a failed read this normally gets an empty list, which clears the rows of the card
  // before.
  ShowVersions(entries);
  // Control 1's settings and its protocol, which decides whether the router settings are
  // this tool's to configure, and the card's levels, before the other views are told: the
  // serial configuration and router settings views show them, the connections view follows
  // the levels.
  if (versions && m_doc.IsEthernetMode()) {
    m_doc.ReadRearPortSettings();
  } else {
    m_doc.SetPortSettings({});  // nothing known of this card's: not those of a card before
  }
  // Counts as true where the levels are not read at all, on the serial line or after failed
  // versions, so the message appears only when ReadPartitions itself failed.
  const bool levels = !versions || !m_doc.IsEthernetMode() || m_doc.ReadPartitions();
  if (!levels) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to read the Partition Parameters.",
                          MessageIcon::kExclamation);
  }
  // Told after a failed read too, since the identity and port settings may have changed all the
  // same.
  if (m_changed) m_changed(kCardRead);
  return identity && versions && levels;
}

// For a link changed from outside this view: shows the identity the document now holds and empties
// the table, without sending the card a command.
void ConfigurationView::LinkSwitched() {
  ShowIdentity();
  ShowVersions({});
  if (m_changed) m_changed(kLinkChanged);
}

void ConfigurationView::ShowIdentity() {
  const CardIdentity& id = m_doc.Identity();
  m_productId->setText(id.productId == kNoProductId ? "-" : Number(id.productId));
  m_frameId->setText(id.frameId == kUnknownFrameId ? "-" : Number(id.frameId));
  // The card type has no "unknown" value tested here, so the product id decides whether it means
  // anything.
  m_cardType->setText(id.productId == kNoProductId ? "-" : Number(id.controlCardType));
  m_model->setText(id.productId == kNoProductId ? "-" : QString::fromStdString(DeviceTypeName(id.productId)));
}

void ConfigurationView::SetShowDescription(bool on) {
  m_showDescription = on;
  // The order must match the cells built in ShowVersions. Description comes last so that it can be
  // dropped without moving the others.
  QStringList headers{"Component", "Part Number", "Version", "Running"};
  if (on) headers << "Description";
  // Turning the description on adds an empty column; its cells are filled by the next
  // ShowVersions.
  m_versions->setColumnCount(static_cast<int>(headers.size()));
  m_versions->setHorizontalHeaderLabels(headers);
}

void ConfigurationView::ShowVersions(const std::vector<CVersionListEntry>& entries) {
  // The rows must exist before setItem is called, and a shorter list drops the surplus ones.
  m_versions->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const CVersionListEntry& e = entries[static_cast<std::size_t>(row)];
    std::string kind, version;
    e.GetKindName(kind);
    e.GetVersionText(version);
    // All five texts are built each time; the column count, 4 or 5, decides how many are used and
    // never exceeds them.
    const QString cells[] = {QString::fromStdString(kind), QString::fromStdString(e.GetName()),
                             QString::fromStdString(version), e.IsActive() ? "yes" : "no",
                             QString::fromStdString(e.GetDescription())};
    for (int col = 0; col < m_versions->columnCount(); ++col) {
      // The table owns its items and deletes the one replaced, so repeated reads do not pile them
      // up.
      m_versions->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
  }
  // Every part number and description whole; the table scrolls when they are wider than it.
  m_versions->resizeColumnsToContents();
}

}  // namespace lx::omniconfig

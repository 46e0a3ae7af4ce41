/*
 * Shows and edits the settings of the connected router's control card: network address, name and
 * gateway, expansion, bus and card address. ReadAll() fetches them into the m_read members, and
 * ShowSettings() fills the widgets from these and decides what is visible. WriteAll() takes the
 * values from the widgets, writes them step by step and updates the m_read members after each
 * success, so they stand for what the card holds and serve to detect changes. The link decides the
 * path: expansion, bus, name and partitions go over Ethernet, the card address over the other
 * link. A router that is refused on reading is treated as if none were there.
 */
#include "OmniConfig/App/RouterSettingsView.h"

#include <arpa/inet.h>

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/Core/RouterModels.h"
#include "OmniConfig/Core/RouterSettingsRules.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

// Milliseconds allowed for the calls that take a limit; writing the name or gateway gets ten times
// as long as a read.
constexpr std::uint32_t kNameTimeoutMs = 5000, kGatewayTimeoutMs = 5000, kReadTimeoutMs = 500;
constexpr int kIndexDigits = 3, kPortDigits = 4, kCardAddressDigits = 3;
constexpr std::uint32_t kEthernetEnabled = 1;
constexpr std::uint32_t kCoaxBus = 0, kInternalBus = 3;  // "10Base2" and "Internal"
constexpr std::uint32_t kMaxCardAddress = 255;
using Address = std::array<std::uint8_t, 4>;
constexpr Address kNoAddress{0, 0, 0, 0}, kBroadcast{255, 255, 255, 255};

QString Dotted(const Address& a) {
  return QString("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

bool ParseDotted(const QString& text, Address& bytes) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &parsed) != 1) return false;
  std::memcpy(bytes.data(), &parsed.s_addr, bytes.size());
  return true;
}

// The frames whose card has no bus choice and no serial bus address.
bool HasBusAndCardAddress(std::uint32_t productId) { return !IsLx32Family(productId); }

}  // namespace

RouterSettingsView::RouterSettingsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_name(new QLineEdit),
      m_address(new QLineEdit),
      m_mask(new QLineEdit),
      m_enabled(new QRadioButton("Enabled")),
      m_disabled(new QRadioButton("Disabled")),
      m_gatewayEnabled(new QCheckBox("Enable Gateway")),
      m_gateway(new QLineEdit),
      m_network(nullptr),
      m_nameRow(new QWidget),
      m_ethernetGroup(new QGroupBox("Router Ethernet Settings")),
      m_busGroup(new QGroupBox("Control Card Bus")),
      m_expansionGroup(new QGroupBox("Expansion Configuration")),
      m_coaxBus(new QRadioButton("10Base2")),
      m_internalBus(new QRadioButton("Internal")),
      m_cardAddress(new QLineEdit),
      m_cardAddressRow(new QWidget),
      m_read(new QPushButton("Read All")),
      m_write(new QPushButton("Write All")),
      m_routerTypes(new QMenu("Set Router Type", this)) {
  auto* control = new QHBoxLayout;
  control->addWidget(m_enabled);
  control->addWidget(m_disabled);
  // Kept in a member because ShowGatewayAndName() hides single rows of it, so it must exist before
  // ShowSettings() runs at the end of the constructor.
  m_network = new QFormLayout(m_ethernetGroup);
  m_network->addRow("Ethernet Control:", control);
  m_network->addRow("IP Address:", m_address);
  m_network->addRow("Subnet Mask:", m_mask);
  m_network->addRow(m_gatewayEnabled);
  m_network->addRow("Gateway IP Addr:", m_gateway);
  auto* grid = new QGridLayout(m_expansionGroup);
  const char* modes[] = {"Main  - Expanded", "Slave - Expanded", "Main  - Standalone"};
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    grid->addWidget(m_modes[m] = new QRadioButton(modes[m]), static_cast<int>(m), 0, 1, 3);
    // toggled also fires when ShowSettings() checks a mode, so the bus buttons follow the mode
    // whether the operator or the code changes it.
    connect(m_modes[m], &QRadioButton::toggled, this, [this] { ShowBus(); });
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
  auto* bus = new QHBoxLayout(m_busGroup);
  bus->addWidget(m_coaxBus);
  bus->addWidget(m_internalBus);
  m_cardAddress->setValidator(digits);
  m_cardAddress->setMaxLength(kCardAddressDigits);
  m_cardAddress->setAlignment(Qt::AlignCenter);
  auto* cardAddress = new QFormLayout(m_cardAddressRow);
  cardAddress->addRow("Card Address:", m_cardAddress);
  auto* name = new QFormLayout(m_nameRow);
  name->setContentsMargins(0, 0, 0, 0);
  name->addRow("Router Name:", m_name);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_nameRow);
  layout->addWidget(m_ethernetGroup);
  layout->addWidget(m_expansionGroup);
  layout->addWidget(m_busGroup);
  layout->addWidget(m_cardAddressRow);
  layout->addLayout(buttons);
  layout->addStretch();
  connect(m_read, &QPushButton::clicked, this, [this] { ReadAll(); });
  connect(m_write, &QPushButton::clicked, this, [this] { WriteAll(); });
  connect(m_gatewayEnabled, &QCheckBox::toggled, m_gateway, &QWidget::setEnabled);
  // clicked and not toggled: ShowSettings() also checks this button, and the addresses it has just
  // filled in must not be wiped then.
  connect(m_disabled, &QRadioButton::clicked, this, [this] {
    m_address->setText("0.0.0.0");
    m_mask->setText("0.0.0.0");
  });
  connect(m_cardAddress, &QLineEdit::textEdited, this, [this] { OnCardAddressEdited(); });
  AddRouterTypeMenu();
  // Runs once before any read, so the view starts with consistent visibility.
  ShowSettings();
}

void RouterSettingsView::AddRouterTypeMenu() {
  for (const auto& [name, productId] : {std::pair{"LX7096", 28u}, std::pair{"LX7192", 56u}}) {
    // The product id is copied into the handler, since the loop variable is gone by the time the
    // action is chosen.
    m_routerTypes->addAction(name, this, [this, id = productId] { m_doc.SetRouterType(id); });
  }
  // With this policy Qt builds the context menu from the widget's own actions, which is why the
  // submenu's action is added to the view.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(m_routerTypes->menuAction());
}

void RouterSettingsView::Show(const std::string& text) {
  m_doc.Messages().Show(kApplicationTitle, text, MessageIcon::kExclamation);
}

void RouterSettingsView::Refresh(RefreshReason reason) {
  if (reason == kOptionsChanged) {
    // Touches visibility alone. ShowSettings() would put the last read values back into every
    // field.
    ShowGatewayAndName();  // what was typed stays
    return;
  }
  // A newly read card is queried; for other reasons the values already held are shown again, which
  // discards unsaved typing.
  if (reason == kCardRead && m_doc.ProductId() != kNoProductId) ReadAll();
  ShowSettings();
}

bool RouterSettingsView::ReadAll() {
  m_refusal = UnsupportedRouterText(m_doc.Identity(), m_doc.PortSettings().control1Protocol);
  if (!m_refusal.empty()) {
    // Values of the previous router are dropped before the message appears. The refusal text stays
    // in m_refusal, where Configurable() and WriteAll() look at it.
    ClearSettings();
    Show(m_refusal);
    ShowSettings();
    return false;
  }
  // Must come first: it finds out whether the card has the newer Ethernet parameters, which
  // decides below whether a name is read.
  bool read = ReadNetwork();
  if (m_doc.IsEthernetMode()) {
    std::u16string name;
    // A card without the newer parameters counts as read, with an empty name, and causes no
    // message.
    const bool nameRead = !m_doc.NewEthernetParameters() || m_doc.ReadRouterName(name);
    m_readName = nameRead ? name : std::u16string();
    if (!nameRead) Show("Unable to read Router Device Name");
    ExpansionSettings expansion{};
    const bool expansionRead = m_doc.ReadExpansion(expansion);
    // After a failed read the record is all zeros, so no values of an earlier card remain.
    m_readExpansion = expansionRead ? expansion : ExpansionSettings{};
    if (!expansionRead) Show("Unable to read the Expansion Parameters.");
    ReadReferenceOptions();
    // The network result stands last so that its failure does not keep the bus from being read.
    read = nameRead && expansionRead && ReadBus() && read;
  } else {
    read = ReadCardAddress() && read;
  }
  ShowSettings();
  return read;
}

// The address parameter with the gateway list, or the Ethernet settings table of a card (or a
// link) without it.
bool RouterSettingsView::ReadNetwork() {
  std::vector<NetworkSettings> network;
  // A reply without entries counts as no reply, since the first entry is used below.
  const bool parameter = m_doc.ReadIpSettings(network) && !network.empty();
  m_doc.SetNewEthernetParameters(parameter);
  m_readGateway = kNoAddress;
  if (parameter) {
    std::vector<GatewaySettings> gateways;
    if (m_doc.ReadGateway(gateways, kReadTimeoutMs) && !gateways.empty()) {
      m_readGateway = gateways.front().address;
    } else {
      Show("Unable to read Gateway IP Address");
    }
  } else {
    // Written to the document's options, so the name and gateway rows stay hidden until the option
    // is set again.
    m_doc.Options().showAdvancedEthernet = false;  // a card without them
    if (!m_doc.ReadEthernetParams(network, kReadTimeoutMs) || network.empty()) {
      Show("Unable to read the Ethernet Communication Parameters.");
      m_readNetwork = {};
      return false;
    }
  }
  m_readNetwork = network.front();
  m_readNetwork.enabled = m_readNetwork.address == kNoAddress ? 0 : kEthernetEnabled;
  return true;
}

// The NTSC/PAL reference options, which the switch point setup view shows.
void RouterSettingsView::ReadReferenceOptions() {
  // Withdrawn before the attempt, so a card without the options or a failed read leaves them
  // marked invalid.
  m_doc.SetReferenceOptionsValid(false);
  if (!m_doc.HasReferenceOptions()) return;
  if (m_doc.ReadSwitchPoints()) {
    m_doc.SetReferenceOptionsValid(true);
  } else {
    Show("Unable to read the NTSC/PAL Reference Options.");
  }
}

bool RouterSettingsView::ReadBus() {
  // Set again only after a valid value arrived. The flag governs both the visibility of the bus
  // group and whether WriteBus() sends anything.
  m_busRead = false;
  if (!HasBusAndCardAddress(m_doc.ProductId())) return true;
  std::uint32_t bus = 0;
  if (!m_doc.ReadBusType(bus)) return true;  // a card without the setting keeps it hidden
  if (bus != kCoaxBus && bus != kInternalBus) {
    Show("Invalid Control Card Bus Type");
    return false;
  }
  m_busRead = true;
  m_readBus = bus;
  return true;
}

bool RouterSettingsView::ReadCardAddress() {
  // A frame without a card address has nothing to read, which is success and not a failure.
  if (!HasBusAndCardAddress(m_doc.ProductId())) return true;
  if (m_doc.ReadCardAddress(m_cardAddressValue)) return true;
  Show("Unable to read the Card Address.");
  return false;
}

// What was read belongs to a card whose settings are not this tool's.
void RouterSettingsView::ClearSettings() {
  m_readNetwork = {};
  m_readGateway = kNoAddress;
  m_readName.clear();
  m_readExpansion = {};
  m_busRead = false;
  // Makes AdvancedEthernet() false as well, which hides the name and gateway.
  m_doc.SetNewEthernetParameters(false);
  m_cardAddressValue = 0;
}

// A router read and not refused.
bool RouterSettingsView::Configurable() const {
  return m_doc.ProductId() != kNoProductId && m_refusal.empty();
}

// A refused router shows as no router: nothing to edit, nothing to write.
void RouterSettingsView::ShowSettings() {
  const bool known = Configurable();
  const bool ethernet = m_doc.IsEthernetMode();
  // Read stays enabled, so a refused or unknown router can be read again.
  m_write->setEnabled(known);
  m_ethernetGroup->setVisible(known);
  m_name->setText(QString::fromStdU16String(m_readName));
  m_address->setText(Dotted(m_readNetwork.address));
  m_mask->setText(Dotted(m_readNetwork.mask));
  (m_readNetwork.enabled == kEthernetEnabled ? m_enabled : m_disabled)->setChecked(true);
  m_gateway->setText(Dotted(m_readGateway));
  m_gatewayEnabled->setChecked(m_readGateway != kNoAddress);
  // Set directly, because toggled is emitted just on a change: if the box was already unticked,
  // the signal would not come and the field would stay enabled.
  m_gateway->setEnabled(m_gatewayEnabled->isChecked());
  ShowGatewayAndName();
  const RouterModel& model = FindRouterModel(m_doc.ProductId());
  const bool expandable = ExpansionPossible(model) && ethernet;
  // Over the serial link the expansion is not read: no group of zeros stands for it.
  m_expansionGroup->setVisible(known && ethernet);
  const std::uint32_t mode = m_readExpansion[0];
  // The modes share a parent and exclude each other, so checking the matching button is what
  // clears the previous one; Qt ignores setChecked(false) on the checked button of such a set.
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    m_modes[m]->setVisible(expandable);
    m_modes[m]->setChecked(m == mode);
  }
  for (std::size_t f = 0; f < m_expansion.size(); ++f) {
    // Element 0 of the record is the mode, so field f shows element f + 1. The fields stay visible
    // but disabled on a frame that cannot be expanded.
    m_expansion[f]->setText(QString::number(m_readExpansion[f + 1]));
    m_expansion[f]->setEnabled(expandable);
  }
  (m_readBus == kInternalBus ? m_internalBus : m_coaxBus)->setChecked(true);
  // Must follow the bus choice above: in an expanded mode it overrides a stored Internal with
  // 10Base2, even when no mode button changed and no signal came.
  ShowBus();
  const bool cardAddress = known && !ethernet && HasBusAndCardAddress(m_doc.ProductId());
  m_cardAddressRow->setVisible(cardAddress);
  m_cardAddress->setText(known ? QString::number(m_cardAddressValue) : QString());
  constexpr std::uint32_t kRouterTypeCard = 353;
  // Tests the product id and not Configurable(), so the type can also be set on a router that was
  // refused.
  m_routerTypes->setEnabled(!ethernet && m_doc.ProductId() != kNoProductId &&
                            m_doc.Identity().controlCardType == kRouterTypeCard);
}

// The router's name and gateway: over Ethernet, for a card that has them, when the operator
// asked for them.
bool RouterSettingsView::AdvancedEthernet() const {
  // Decides what WriteNetwork() sends as well as what is shown: a name or gateway the operator
  // cannot see is not written.
  return m_doc.IsEthernetMode() && m_doc.NewEthernetParameters() &&
         m_doc.Options().showAdvancedEthernet;
}

void RouterSettingsView::ShowGatewayAndName() {
  const bool shown = Configurable() && AdvancedEthernet();
  m_nameRow->setVisible(shown);
  // The form hides a whole row, label included, which hiding the field would not do.
  m_network->setRowVisible(m_gatewayEnabled, shown);
  m_network->setRowVisible(m_gateway, shown);
}

// A frame of an expanded system runs on the 10Base2 bus; only a standalone one chooses.
void RouterSettingsView::ShowBus() {
  // No test for a refused router is needed here, because ClearSettings() resets m_busRead.
  m_busGroup->setVisible(m_doc.ProductId() != kNoProductId && m_doc.IsEthernetMode() && m_busRead);
  const bool expanded = m_modes[kMainExpanded]->isChecked() || m_modes[1]->isChecked();
  // The choice is really moved, not just locked, so WriteBus() sends 10Base2 for an expanded
  // frame. Going back to standalone unlocks the buttons but leaves 10Base2 checked.
  if (expanded) m_coaxBus->setChecked(true);
  m_coaxBus->setEnabled(!expanded);
  m_internalBus->setEnabled(!expanded);
}

// A number above 255 is refused as it is typed: the field goes back to the last one taken.
void RouterSettingsView::OnCardAddressEdited() {
  // An empty field is let through, so the operator can clear it and type anew; the last accepted
  // number is kept.
  if (m_cardAddress->text().isEmpty()) return;
  const std::uint32_t typed = TextToUInt(m_cardAddress->text().toStdString());
  if (typed <= kMaxCardAddress) {
    m_cardAddressValue = typed;
    return;
  }
  Show("Error: card address must be less than or equal to 255");
  // Typing 300 is accepted as 3 and 30 and refused at the third digit, so the field returns to 30.
  m_cardAddress->setText(QString::number(m_cardAddressValue));
}

bool RouterSettingsView::WriteAll() {
  // The write, its commit and the reset it ends in go to one card.
  RouterConfigDoc::CardHold hold(m_doc);
  if (m_doc.ProductId() == kNoProductId) {
    Show("Unable to write. Router configuration is not Valid.");
    return false;
  }
  if (!m_refusal.empty()) {
    Show(m_refusal);
    return false;
  }
  const bool ethernet = m_doc.IsEthernetMode();
  // The steps run in this order and the first failure skips the rest. What was sent before it is
  // not taken back, but the serial EE update below is not started.
  const bool written = ethernet ? WritePartitions() && WriteNetwork() && WriteExpansion() && WriteBus()
                                : WriteCardAddress() && WriteNetwork();
  if (!written) {
    Show("Problem occured while writing.");
    return false;
  }
  m_doc.EndConfigurationWrite(RunSerialEEUpdate(m_doc, this));
  return true;
}

// The card's levels as the document holds them (read with the card, edited in the partitions
// dialog); the levels travel over Ethernet only.
bool RouterSettingsView::WritePartitions() {
  const std::uint32_t levels = FindRouterModel(m_doc.ProductId()).levels;
  // A model without levels has nothing to send and counts as written.
  if (levels == 0 || m_doc.WritePartitions(levels)) return true;
  Show("Unable to write Partition data.");
  return false;
}

// The name and gateway go when they changed; new address settings only after the operator's
// yes, and are read back.
bool RouterSettingsView::WriteNetwork() {
  NetworkSettings settings{0, m_enabled->isChecked() ? kEthernetEnabled : 0, {}, {255, 255, 255, 0}};
  if (!ParseDotted(m_address->text(), settings.address) ||
      (!m_mask->text().trimmed().isEmpty() && !ParseDotted(m_mask->text(), settings.mask))) {
    Show("Invalid IP address.");
    return false;
  }
  const std::string fault = CheckCardAddress(settings.address);
  if (!fault.empty()) {
    Show(fault);
    return false;
  }
  const std::u16string name = m_name->text().toStdU16String();
  if (AdvancedEthernet() && name != m_readName) {
    if (!m_doc.WriteRouterName(name, kNameTimeoutMs)) return false;
    // Remembered as the card's name, so the next write does not send it again.
    m_readName = name;
  }
  if (AdvancedEthernet() && !WriteGateway(settings)) return false;
  // The operator cannot edit this value. It is carried over from the card so that it goes back
  // unchanged and does not count as a difference in the comparison below.
  settings.reserved = m_readNetwork.reserved;
  if (settings == m_readNetwork) return true;
  switch (m_doc.ChangeIpSettings(settings)) {
    case RouterConfigDoc::IpChange::kFailed: return false;
    // Declining is no error, so the remaining settings are still written. m_readNetwork keeps the
    // old values, and the next write will ask again.
    case RouterConfigDoc::IpChange::kDeclined: return true;  // the card keeps its address
    case RouterConfigDoc::IpChange::kChanged: m_readNetwork = settings; return true;
  }
  return false;
}

// A gateway of 0.0.0.0 or 255.255.255.255 is refused when it is enabled (and says so), and is
// no gateway when it is not; a gateway the card refuses is said. Neither stops the other
// settings.
bool RouterSettingsView::WriteGateway(const NetworkSettings& settings) {
  if (settings.address == kNoAddress) return true;  // no address: no gateway either
  Address gateway{};
  const bool parsed = ParseDotted(m_gateway->text(), gateway);
  // Text that does not parse is treated like the two excluded addresses and gets the same message.
  const bool usable = parsed && gateway != kNoAddress && gateway != kBroadcast;
  if (!m_gatewayEnabled->isChecked()) return true;
  if (!usable) {
    Show("Gateway IP Address is invalid\r\nAddress can not be 0.0.0.0 or 255.255.255.255");
    return true;  // said; the other settings still go
  }
  if (gateway == m_readGateway) return true;
  if (m_doc.WriteGateway({GatewaySettings{gateway}}, kGatewayTimeoutMs)) {
    // Updated on success only: after a refusal the difference remains, and the next write tries
    // the gateway again.
    m_readGateway = gateway;
  } else {
    Show("Unable to write Gateway IP Address");
  }
  return true;
}

bool RouterSettingsView::WriteExpansion() {
  ExpansionEntry entry;
  // Stands if no mode button is checked.
  entry.mode = kMainStandalone;
  for (std::size_t m = 0; m < m_modes.size(); ++m) {
    if (m_modes[m]->isChecked()) entry.mode = static_cast<std::uint32_t>(m);
  }
  for (std::size_t f = 0; f < m_expansion.size(); ++f) {
    // Passed on as text; BuildExpansion() turns the fields into numbers and reports a fault,
    // before anything is sent.
    entry.fields[f] = m_expansion[f]->text().toStdString();
  }
  // No widget shows this flag, so it is taken from the record that was read; otherwise each write
  // would clear it.
  entry.preSwitch = m_readExpansion[6] != 0;
  ExpansionSettings settings{};
  const std::string fault =
      BuildExpansion(entry, FindRouterModel(m_doc.ProductId()), m_readExpansion[1], settings);
  if (!fault.empty()) {
    Show(fault);
    return false;
  }
  if (!m_doc.WriteExpansion(settings)) return false;
  // The record now matches the card, and it supplies the index element and the flag for the next
  // write.
  m_readExpansion = settings;
  return true;
}

bool RouterSettingsView::WriteBus() {
  // If no valid bus type was read, the buttons do not reflect the card, so nothing is written and
  // the step counts as done.
  if (!m_busRead) return true;
  const std::uint32_t bus = m_internalBus->isChecked() ? kInternalBus : kCoaxBus;
  if (!m_doc.WriteBusType(bus)) return false;
  m_readBus = bus;
  return true;
}

bool RouterSettingsView::WriteCardAddress() {
  if (!HasBusAndCardAddress(m_doc.ProductId())) return true;
  const std::uint32_t address = TextToUInt(m_cardAddress->text().toStdString());
  if (!m_doc.WriteCardAddress(address)) return false;
  // Becomes the number the field falls back to when a later entry is refused.
  m_cardAddressValue = address;
  return true;
}

}  // namespace lx::omniconfig

/*
 * Shows the controller's configuration and sends the edited one back through DiagDocument. ReadAll
 * fills m_state and the document, and Refresh copies both into the widgets. WriteAll goes the
 * other way: Form collects the widgets and the document writes them together with m_state. The
 * level rows are not part of that form, since a LevelRow stores each accepted edit in the document
 * at once. Protocol, router type and card decide what is shown and what can be edited, and Refresh
 * works this out anew each time.
 */
#include "OmniDiag/App/ConfigurationView.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdio>

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;

// A level may be 0 to 250, or 254; 251 to 253 and everything above 254 are refused.
constexpr int kMaxLevel = 250, kReservedLevel = 254;
// Must agree with the case for defaultInput in Field.
constexpr std::size_t kDefaultInputColumn = 3;
constexpr const char* kResetQuestion =
    "The controller must be reset for the modified configuration to take effect.\n"
    "Do you want to reset now?";

// Returns a reference, so Refresh reads through it and ValueEdited writes through it. The case
// order is the column order on screen and has to match the headings in BuildLevels; a column past
// 5 gives controllerOutput.
std::uint16_t& Field(PartitionRecord& record, std::size_t column) {
  switch (column) {
    case 0: return record.inputStart;
    case 1: return record.inputEnd;
    case 2: return record.controllerInput;
    case 3: return record.defaultInput;
    case 4: return record.outputStart;
    case 5: return record.outputEnd;
    default: return record.controllerOutput;
  }
}

// The order of the items carries meaning: Form sends the index as the value and the refresh
// selects by it, so moving an item changes what is written.
QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const char* item : items) combo->addItem(item);
  return combo;
}

QLineEdit* NumberEdit(QWidget* parent, const QString& name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  // Limits the number of digits, not the real range: three digits still allow 999. The handlers
  // check or cap the value themselves.
  edit->setValidator(new QIntValidator(0, maxLength == 3 ? 999 : 99999, edit));
  edit->setMaximumWidth(64);
  return edit;
}

QString AddressText(const std::array<std::uint8_t, 4>& a) {
  return QString("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// Four decimal numbers of 0 to 255 between dots; anything else is 0.0.0.0, which the write
// refuses.
std::array<std::uint8_t, 4> ParseAddress(const QString& text) {
  // Empty parts are kept by split, so "1..2.3" has four parts and fails below on the empty one,
  // while "10.0.0" fails on the count.
  const QStringList parts = text.trimmed().split('.');
  std::array<std::uint8_t, 4> address{};
  if (parts.size() != 4) return address;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int value = parts[i].toInt(&ok);
    if (!ok || value < 0 || value > 255) return {};
    address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
  }
  return address;
}

// A combo box without a selection has index -1, which would turn into 255 in the cast; it counts
// as the first item instead.
std::uint8_t IndexOf(const QComboBox* combo) {
  return static_cast<std::uint8_t>(std::max(combo->currentIndex(), 0));
}

}  // namespace

// Places its cells in one line of a grid it doesn't own. The edits, the combo box and the row
// itself are children of parent, which deletes them, so m_rows needs no clean-up.
LevelRow::LevelRow(DiagDocument& document, IMessageSink& sink, std::size_t row, QGridLayout& grid,
                   int line, QWidget* parent)
    : QObject(parent), m_document(document), m_sink(sink), m_row(row) {
  const QString suffix = QString::number(row);
  m_level = NumberEdit(parent, "level" + suffix, 3);
  grid.addWidget(m_level, line, 0, Qt::AlignLeft);
  // textEdited comes from the operator's typing and not from setText, so Refresh can fill the
  // cells without storing anything back.
  connect(m_level, &QLineEdit::textEdited, this, [this](const QString& text) { LevelEdited(text); });
  for (std::size_t column = 0; column < m_values.size(); ++column) {
    m_values[column] = NumberEdit(parent, QString("value%1_%2").arg(row).arg(column), 5);
    grid.addWidget(m_values[column], line, static_cast<int>(column) + 1, Qt::AlignLeft);
    // The column is captured by value, because the loop variable is gone by the time the operator
    // types.
    connect(m_values[column], &QLineEdit::textEdited, this,
            [this, column](const QString& text) { ValueEdited(column, text); });
  }
  m_signalType = new QComboBox(parent);
  m_signalType->setObjectName("signalType" + suffix);
  m_signalType->setMinimumWidth(150);
  grid.addWidget(m_signalType, line, static_cast<int>(m_values.size()) + 1, Qt::AlignLeft);
  // activated, like textEdited above, reports the operator's choice alone. With
  // currentIndexChanged the clearing and refilling in Refresh would write to the document.
  connect(m_signalType, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_signalCodes.size()) return;
    PartitionRecord record = Record();
    // Item i of the combo box belongs to m_signalCodes[i]; Refresh fills both in the same order.
    record.signalType = static_cast<std::uint8_t>(m_signalCodes[static_cast<std::size_t>(index)]);
    m_document.SetLevel(m_row, record);
  });
}

void LevelRow::SetVisible(bool visible) {
  m_level->setVisible(visible);
  for (QLineEdit* edit : m_values) edit->setVisible(visible);
  m_signalType->setVisible(visible);
}

void LevelRow::Refresh(bool valuesEditable) {
  // Kept for LevelEdited, which has to refresh the row without knowing the protocol's
  // capabilities.
  m_valuesEditable = valuesEditable;
  PartitionRecord record = Record();
  const bool used = record.level != kEmptyLevel;
  const int type = m_document.RouterType();
  m_level->setText(used ? QString::number(record.level) : QString());
  m_level->setEnabled(valuesEditable);
  for (std::size_t column = 0; column < m_values.size(); ++column) {
    QLineEdit* edit = m_values[column];
    const std::uint16_t value = Field(record, column);
    // In an unused row the level is the one cell to type in. Entering a level there opens the
    // others.
    edit->setEnabled(used && valuesEditable);
    if (!used) {
      edit->clear();
    } else if (column == kDefaultInputColumn && IsSmallMatrix(type)) {
      // On a small matrix the default input can't be chosen, so the cell is locked and tells
      // merely whether the stored value is the tri-state source.
      edit->setEnabled(false);
      edit->setText(IsTriStateSource(type, value) ? "TRI" : "error");
    } else if (column == kDefaultInputColumn && IsTriStateSource(type, value)) {
      // The word is for display; the document still holds the number.
      edit->setText("TRI");
    } else {
      edit->setText(QString::number(value));
    }
  }
  const bool ethernet = m_document.IsEthernetCapableCard();
  // The choice depends on router type and card, and either may have changed with the last read, so
  // the list is built again.
  m_signalCodes = SignalTypesFor(type, ethernet);
  m_signalType->clear();
  // Stays -1 when the stored type is not among those offered. The box then shows nothing, and the
  // record keeps its value until the operator picks one.
  int selected = -1;
  for (std::size_t i = 0; i < m_signalCodes.size(); ++i) {
    m_signalType->addItem(QString::fromStdString(SignalTypeLabel(m_signalCodes[i], ethernet)));
    if (m_signalCodes[i] == record.signalType) selected = static_cast<int>(i);
  }
  m_signalType->setCurrentIndex(selected);
  m_signalType->setEnabled(used);
}

// Runs at every keystroke, so typing 254 stores 2, then 25, then 254. Typing 251 stores 2 and 25,
// is refused at the third digit, and the refresh puts 25 back.
void LevelRow::LevelEdited(const QString& text) {
  PartitionRecord record = Record();
  // Emptying the level is how a row is given up: it is marked empty, and the refresh clears and
  // disables its other cells.
  if (text.isEmpty()) {
    record.level = kEmptyLevel;
    m_document.SetLevel(m_row, record);
    Refresh(m_valuesEditable);
    return;
  }
  const int value = text.toInt();
  if (value > kMaxLevel && value != kReservedLevel) {
    m_sink.Show(kProductName, "Error: Max level value is " + std::to_string(kMaxLevel),
                MessageIcon::kExclamation);
    Refresh(m_valuesEditable);
    return;
  }
  const bool wasEmpty = record.level == kEmptyLevel;
  record.level = static_cast<std::uint8_t>(value);
  m_document.SetLevel(m_row, record);
  // Needed once, to open the other cells of a row that has just come into use. Later digits skip
  // it, since setting the text again would move the cursor to the end.
  if (wasEmpty) Refresh(m_valuesEditable);
}

void LevelRow::ValueEdited(std::size_t column, const QString& text) {
  if (text.isEmpty()) return;  // an emptied edit keeps the value it had
  PartitionRecord record = Record();
  // Five digits reach 99999, more than the field holds. Without the cap 70000 would wrap round to
  // 4464.
  Field(record, column) = static_cast<std::uint16_t>(std::min(text.toInt(), 65535));
  m_document.SetLevel(m_row, record);
}

// Builds every widget once; afterwards they are just filled, shown, hidden or enabled.
ConfigurationView::ConfigurationView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Configuration") {
  auto* layout = new QGridLayout(this);
  auto* left = new QVBoxLayout;
  m_versions = new QListWidget(this);
  m_versions->setObjectName("versions");
  m_versions->setMinimumWidth(360);
  m_versions->setMaximumHeight(110);
  m_protocol = new QLabel(this);
  m_protocol->setObjectName("protocol");
  m_card = new QLabel(this);
  m_card->setObjectName("card");
  m_cardAddress = NumberEdit(this, "cardAddress", 3);
  // Checked when the entry is finished and not at each key, unlike the cells of the level rows.
  connect(m_cardAddress, &QLineEdit::editingFinished, this, [this] { CardAddressFinished(); });
  m_readAll = new QPushButton("Read All", this);
  m_readAll->setObjectName("readAll");
  m_writeAll = new QPushButton("Write All", this);
  m_writeAll->setObjectName("writeAll");
  connect(m_readAll, &QPushButton::clicked, this, [this] { ReadAll(); });
  connect(m_writeAll, &QPushButton::clicked, this, [this] { WriteAll(); });
  left->addWidget(new QLabel("Software versions:", this));
  left->addWidget(m_versions);
  left->addWidget(m_protocol);
  left->addWidget(m_card);
  auto* address = new QFormLayout;
  address->addRow("Card address:", m_cardAddress);
  left->addLayout(address);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_readAll);
  buttons->addWidget(m_writeAll);
  left->addLayout(buttons);
  layout->addLayout(left, 0, 0);
  layout->addWidget(BuildSettings(), 0, 1);
  layout->addWidget(BuildNetwork(), 0, 2);
  layout->addWidget(BuildLevels(), 1, 0, 1, 3);

  QMenu* types = ViewMenu("&Communications")->addMenu("Set Router Type");
  for (const std::uint8_t type : {64, 28, 56}) {
    types->addAction(QString::fromStdString(RouterTypeName(type)), this,
                     [this, type] { SetRouterType(type); });
  }
  // Has to come last, because it touches the widgets that the Build methods create.
  Refresh();
}

// The labels of the serial settings are members, so that RefreshSerial can hide each one together
// with its combo box.
QWidget* ConfigurationView::BuildSettings() {
  auto* box = new QWidget(this);
  auto* form = new QFormLayout(box);
  m_startup = Combo(box, "startup", {"Default Source", "Last known state"});
  m_scramble = Combo(box, "scramble", {"Disabled", "Enabled"});
  m_rear = Combo(box, "rear", {"RS485", "RS232"});
  form->addRow("Matrix start-up:", m_startup);
  form->addRow("Scramble map:", m_scramble);
  form->addRow("Rear diagnostic port:", m_rear);
  m_serialGroup = new QGroupBox("Serial Port Settings", box);
  m_serialGroup->setObjectName("serialGroup");
  auto* serial = new QFormLayout(m_serialGroup);
  m_baud = Combo(m_serialGroup, "baud", {"9600", "19200", "38400", "56700", "115200"});
  m_replyMode = Combo(m_serialGroup, "replyMode", {"active only", "always"});
  m_port1 = Combo(m_serialGroup, "port1", {"disabled", "enabled"});
  m_port2 = Combo(m_serialGroup, "port2", {"disabled", "enabled"});
  m_baudLabel = new QLabel("Baud rate:", m_serialGroup);
  m_replyLabel = new QLabel("Reply mode:", m_serialGroup);
  m_port1Label = new QLabel("Control port 1:", m_serialGroup);
  m_port2Label = new QLabel("Control port 2:", m_serialGroup);
  serial->addRow(m_baudLabel, m_baud);
  serial->addRow(m_replyLabel, m_replyMode);
  serial->addRow(m_port1Label, m_port1);
  serial->addRow(m_port2Label, m_port2);
  form->addRow(m_serialGroup);
  return box;
}

QWidget* ConfigurationView::BuildNetwork() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  m_ethernetGroup = new QGroupBox("Ethernet", box);
  m_ethernetGroup->setObjectName("ethernetGroup");
  auto* ethernet = new QFormLayout(m_ethernetGroup);
  m_ethernetOn = new QRadioButton("Enabled", m_ethernetGroup);
  m_ethernetOn->setObjectName("ethernetOn");
  m_ethernetOff = new QRadioButton("Disabled", m_ethernetGroup);
  auto* control = new QHBoxLayout;
  control->addWidget(m_ethernetOn);
  control->addWidget(m_ethernetOff);
  ethernet->addRow("Ethernet Control:", control);
  m_address = new QLineEdit(m_ethernetGroup);
  m_address->setObjectName("ipAddress");
  m_mask = new QLineEdit(m_ethernetGroup);
  m_mask->setObjectName("subnetMask");
  ethernet->addRow("IP address:", m_address);
  ethernet->addRow("Subnet mask:", m_mask);
  m_expansionGroup = new QGroupBox("Expansion", box);
  m_expansionGroup->setObjectName("expansionGroup");
  auto* expansion = new QFormLayout(m_expansionGroup);
  m_master = new QRadioButton("Master", m_expansionGroup);
  m_slave = new QRadioButton("Slave", m_expansionGroup);
  // Radio buttons under one parent normally exclude each other and can't all be off again. Here
  // both must be able to be off, for an expansion mode that is neither master nor slave.
  m_master->setAutoExclusive(false);
  m_slave->setAutoExclusive(false);
  // Replaces the exclusion switched off above: at most one of the two stays checked. clicked is
  // not sent for setChecked, so the two handlers don't set each other off.
  connect(m_master, &QRadioButton::clicked, this, [this] { m_slave->setChecked(false); });
  connect(m_slave, &QRadioButton::clicked, this, [this] { m_master->setChecked(false); });
  auto* role = new QHBoxLayout;
  role->addWidget(m_master);
  role->addWidget(m_slave);
  expansion->addRow(role);
  m_expansionIndex = NumberEdit(m_expansionGroup, "expansionIndex", 3);
  expansion->addRow("Index:", m_expansionIndex);
  column->addWidget(m_ethernetGroup);
  column->addWidget(m_expansionGroup);
  column->addStretch();
  return box;
}

// Creates a row for every level record, whatever the protocol. Refresh then shows as many as the
// protocol has, so a change of protocol needs no new widgets.
QWidget* ConfigurationView::BuildLevels() {
  auto* box = new QGroupBox("Levels", this);
  box->setObjectName("levels");
  auto* grid = new QGridLayout(box);
  int column = 0;
  for (const char* text : {"Level", "In start", "In end", "Ctrl in", "Default", "Out start",
                           "Out end", "Ctrl out", "Signal type"}) {
    grid->addWidget(new QLabel(text, box), 0, column++, Qt::AlignLeft);
  }
  for (std::size_t i = 0; i < kLevelRecords; ++i) {
    m_rows[i] = new LevelRow(Document(), Sink(), i, *grid, static_cast<int>(i) + 1, box);
  }
  // The free width goes right of the cells, not between them.
  grid->setColumnStretch(column, 1);
  return box;
}

// The widgets are refreshed whatever the read came to; the document's IsValid then decides what is
// enabled.
void ConfigurationView::ReadAll() {
  BusyScope busy(this);
  Document().ReadConfiguration(m_state);
  Refresh();
  m_readAll->setFocus();
}

void ConfigurationView::WriteAll() {
  bool written = false;
  {
    // The inner block ends the busy state before a message box opens, so the operator isn't asked
    // to answer under a busy view.
    BusyScope busy(this);
    written = Document().WriteConfiguration(Form(), m_state);
    // Must be over before the reset is offered, so that the card isn't reset while it is still
    // storing. A failed write skips the wait.
    if (written) WaitBusy(3000);  // the card stores the configuration
  }
  if (!written) {
    Warn("Problem occured while writing.");
    return;
  }
  Inform("Write successful.");
  Document().AskAndReset(kResetQuestion);
}

// Gathers what the widgets hold, including the hidden ones; those still carry the values from the
// last refresh.
ConfigurationForm ConfigurationView::Form() const {
  ConfigurationForm form;
  form.startupMode = m_startup->currentIndex() == 1 ? 1 : 0;
  form.scrambleMapMode = IndexOf(m_scramble);
  // Taken from m_state and not from the edit, because CardAddressFinished has already checked it
  // there.
  form.cardAddress = m_state.cardAddress;
  form.replyMode = IndexOf(m_replyMode);
  form.rearMode = IndexOf(m_rear);
  form.baudIndex = IndexOf(m_baud);
  // The two ports treat a missing selection, index -1, differently: port 1 then counts as enabled,
  // port 2 as disabled.
  form.port1Enabled = m_port1->currentIndex() != 0;
  form.port2Enabled = m_port2->currentIndex() == 1;
  form.ethernetEnabled = m_ethernetOn->isChecked();
  // Text that is no address arrives here as 0.0.0.0.
  form.address = ParseAddress(m_address->text());
  form.mask = ParseAddress(m_mask->text());
  form.master = m_master->isChecked();
  form.slave = m_slave->isChecked();
  form.expansionIndex = static_cast<std::uint8_t>(m_expansionIndex->text().toInt());
  return form;
}

// A refused value is replaced by the last accepted one: 300 gives the warning and the old address
// returns. An accepted value waits in m_state until the next Write All.
void ConfigurationView::CardAddressFinished() {
  const int value = m_cardAddress->text().toInt();
  if (value > 255) {
    Warn("Error: card address must be less than or equal to 255");
    m_cardAddress->setText(QString::number(m_state.cardAddress));
    return;
  }
  m_state.cardAddress = static_cast<std::uint8_t>(value);
}

// Sends the type to the controller at once, apart from Write All and its form. As there, the busy
// state ends before the result is shown.
void ConfigurationView::SetRouterType(std::uint8_t type) {
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().SetRouterType(type);
  }
  if (result == kSuccess) {
    Inform("Write successful.");
  } else {
    Warn("Problem occured while writing.");
  }
}

// Overwrites the widgets with m_state and the document, so settings typed outside the level rows
// and not yet written are lost. The card address survives once its entry is finished.
void ConfigurationView::Refresh() {
  DiagDocument& doc = Document();
  const bool valid = doc.IsValid();
  const ProtocolCapabilities row = CapabilitiesFor(doc.Protocol());
  const int type = doc.RouterType();
  if (IsSmallMatrix(type)) {  // a small matrix's default input is always tri-state
    // Done before the rows are refreshed below, so they show the corrected value. It changes the
    // document and not just the display, so a later write uses it too.
    for (std::size_t i = 0; i < kLevelRecords; ++i) {
      PartitionRecord level = doc.Levels()[i];
      level.defaultInput = kTriStateSource;
      doc.SetLevel(i, level);
    }
  }
  m_writeAll->setEnabled(valid);
  m_cardAddress->setEnabled(valid);
  m_cardAddress->setText(valid ? QString::number(m_state.cardAddress) : QString());
  m_startup->setEnabled(valid && row.startupEditable);
  const int protocol = doc.Protocol();
  // On an Ethernet capable card the scramble map can be edited with these three protocols alone,
  // and the capability must still allow it. On other cards the capability decides by itself.
  const bool scrambleOnEthernet = protocol == 2 || protocol == 7 || protocol == 8;
  m_scramble->setEnabled(valid && row.scrambleEditable &&
                         (!doc.IsEthernetCapableCard() || scrambleOnEthernet));
  // Some router types have a fixed rear mode, which overrules what the protocol would allow.
  m_rear->setEnabled(valid && row.rearEditable && !HasFixedRearMode(type));
  RefreshSerial(valid, row);
  RefreshNetwork(valid);

  m_versions->clear();
  for (const VersionEntry& entry : m_state.versions) {
    m_versions->addItem(QString::fromStdString(VersionEntryText(entry)));
  }
  m_protocol->setText("Protocol: " + QString::fromStdString(ProtocolName(protocol)));
  char card[16] = "unknown";
  // A negative product number means that the card is not known, and the text stays "unknown".
  if (doc.Card().productNumber >= 0) {
    // The remainder keeps the number to four digits, so the text fits the buffer: 7 gives KM0007
    // and 12345 gives KM2345.
    std::snprintf(card, sizeof card, "KM%04d", doc.Card().productNumber % 10000);
  }
  m_card->setText(QString("Control Card: ") + card);
  m_startup->setCurrentIndex(m_state.startupMode);
  m_scramble->setCurrentIndex(doc.ScrambleMapMode());
  for (std::size_t i = 0; i < kLevelRecords; ++i) {
    // Rows beyond the protocol's count are hidden and not refreshed, so they may hold old text
    // until they are shown again.
    const bool shown = static_cast<int>(i) < row.levelRows;
    m_rows[i]->SetVisible(shown);
    if (shown) m_rows[i]->Refresh(row.levelValuesEditable);
  }
  RefreshTitles();
}

// Shows a setting only when the configuration is valid and the protocol has it. The label goes
// with its combo box, so no lone caption stays behind.
void ConfigurationView::RefreshSerial(bool valid, const ProtocolCapabilities& row) {
  const SerialParameters& serial = m_state.serial;
  const auto show = [valid](QLabel* label, QComboBox* combo, bool shown) {
    label->setVisible(valid && shown);
    combo->setVisible(valid && shown);
  };
  show(m_baudLabel, m_baud, row.baudShown);
  show(m_replyLabel, m_replyMode, row.replyModeShown);
  show(m_port1Label, m_port1, row.port1Shown);
  show(m_port2Label, m_port2, row.port2Shown);
  // With the baud rate or the reply mode missing, the group loses its title and frame, and the
  // ports that are left stand as plain rows.
  m_serialGroup->setTitle(row.baudShown && row.replyModeShown ? "Serial Port Settings" : "");
  m_serialGroup->setFlat(!(row.baudShown && row.replyModeShown));
  // The selections are set for hidden boxes as well, because Form reads them regardless and would
  // otherwise send stale values.
  m_baud->setCurrentIndex(serial.baudIndex);
  // The record says disabled while the list has "disabled" at 0 and "enabled" at 1, so the flag is
  // turned round here. The second port's flag already says enabled.
  m_port1->setCurrentIndex(serial.mainPortDisabled ? 0 : 1);
  m_port2->setCurrentIndex(serial.auxPortEnabled ? 1 : 0);
  m_rear->setCurrentIndex(serial.rearMode);
  m_replyMode->setCurrentIndex(serial.replyMode);
}

// Two conditions work together: the card decides whether the groups are shown, and what the
// controller reported as supported decides whether their fields can be edited.
void ConfigurationView::RefreshNetwork(bool valid) {
  DiagDocument& doc = Document();
  const bool shown = valid && doc.IsEthernetCapableCard();
  const bool protocol9 = doc.Protocol() == 9;
  m_ethernetGroup->setVisible(shown);
  m_expansionGroup->setVisible(shown);
  const bool ethernet = m_state.ethernetSupported;
  m_address->setEnabled(ethernet);
  m_mask->setEnabled(ethernet);
  // Ethernet can be switched on and off with protocol 9 alone; the address and the mask don't
  // depend on the protocol.
  m_ethernetOn->setEnabled(ethernet && protocol9);
  m_ethernetOff->setEnabled(ethernet && protocol9);
  if (!m_state.ethernet.empty()) {
    // Only the first record is shown. With a protocol other than 9 "Disabled" is checked even if
    // the record says enabled.
    const EthernetRecord& record = m_state.ethernet.front();
    (record.enabled && protocol9 ? m_ethernetOn : m_ethernetOff)->setChecked(true);
    m_address->setText(AddressText(record.address));
    m_mask->setText(AddressText(record.mask));
  }
  const bool expansion = m_state.expansionSupported;
  m_master->setEnabled(expansion);
  m_slave->setEnabled(expansion && protocol9);
  m_expansionIndex->setEnabled(expansion);
  // A mode other than 0 or 1 leaves both buttons off, which works because they don't exclude each
  // other by themselves.
  m_master->setChecked(m_state.expansion.mode == 0);
  m_slave->setChecked(m_state.expansion.mode == 1);
  m_expansionIndex->setText(QString::number(m_state.expansion.index));
}

// "Configuration - LX7048 router" and "OmniDiag - LX7048 router".
void ConfigurationView::RefreshTitles() {
  const QString suffix =
      " - " + QString::fromStdString(RouterTypeName(Document().RouterType())) + " router";
  const auto retitle = [&suffix](QWidget* widget) {
    if (!widget) return;
    const QString title = widget->windowTitle();
    // Cuts at the first blank or hyphen, so repeated refreshes don't pile up suffixes:
    // "Configuration - LX7048 router" is cut to "Configuration" before the new one is added. A
    // title with neither is kept whole.
    const qsizetype cut = title.indexOf(QRegularExpression("[ -]"));
    widget->setWindowTitle((cut < 0 ? title : title.left(cut)) + suffix);
  };
  retitle(Frame());
  retitle(this);
  // The main window is reached through the frame's area. Without a frame or an area there is
  // nothing to retitle, and retitle accepts the null pointer.
  if (Frame()) retitle(Frame()->mdiArea() ? Frame()->mdiArea()->window() : nullptr);
}

}  // namespace lx::omnidiag

/*
 * Shows the router's partitions as rows of number fields and writes edits straight into the
 * document as they are typed. A row reads its level through Partition() each time, so Refresh()
 * can redraw it after the document changed elsewhere. The dialog creates all the rows once and
 * ShowRows() decides which are visible, from the router model, the serial protocol and the page
 * turned to. Reading replaces the document's levels and redraws; writing first checks every level
 * of the model and then sends them, followed by the serial EE update. The rows react to signals
 * that Qt emits for the operator's input alone, so redrawing does not write back.
 */
#include "OmniConfig/App/PartitionsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/Core/SerialProtocols.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

// Maximum lengths of the fields: 3 digits for a level, 5 for a port number.
constexpr int kLevelDigits = 3, kPortDigits = 5;

// The columns of a row, and their headings; each column is as wide as its heading, so that
// the rows line up under them.
constexpr const char* kHeadings[] = {"Level",          "Phys In Start", "Phys In End",
                                     "Ctrl In Start",  "Ctrl In End",   "Phys Out Start",
                                     "Phys Out End",   "Ctrl Out Start", "Ctrl Out End",
                                     "Signal Type"};
constexpr int kColumnPadding = 12;

// Headings and fields both get their width here. The column index is also the PartitionRow::Field
// value, so kHeadings must keep the order of that enum, with the signal type after the last field.
int ColumnWidth(const QFontMetrics& metrics, std::size_t column) {
  return metrics.horizontalAdvance(kHeadings[column]) + kColumnPadding;
}

// Maps a field to the number it edits. The level and the two computed ends have no entry and give
// null, so callers may dereference the result for the six editable port fields and no others.
std::uint32_t* Word(RouterPartition& p, PartitionRow::Field field) {
  switch (field) {
    case PartitionRow::kInStart: return &p.physicalInputStart;
    case PartitionRow::kInEnd: return &p.physicalInputEnd;
    case PartitionRow::kCtrlInStart: return &p.controllerInputStart;
    case PartitionRow::kOutStart: return &p.physicalOutputStart;
    case PartitionRow::kOutEnd: return &p.physicalOutputEnd;
    case PartitionRow::kCtrlOutStart: return &p.controllerOutputStart;
    default: return nullptr;
  }
}

}  // namespace

PartitionRow::PartitionRow(RouterConfigDoc& doc, std::size_t index, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_index(index), m_type(new QComboBox) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The pattern also accepts empty text, so a field can be cleared while a new number is typed.
  // Signs and letters are refused at the keyboard.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  for (int f = 0; f < kFields; ++f) {
    auto* edit = m_edits[static_cast<std::size_t>(f)] = new QLineEdit;
    edit->setValidator(digits);
    edit->setMaxLength(f == kLevel ? kLevelDigits : kPortDigits);
    edit->setFixedWidth(ColumnWidth(edit->fontMetrics(), static_cast<std::size_t>(f)));
    row->addWidget(edit);
  }
  m_type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(m_type, 1);
  // The controller ends are calculated by ShowEnds(), so they can be read but not typed into.
  for (Field computed : {kCtrlInEnd, kCtrlOutEnd}) m_edits[computed]->setReadOnly(true);
  connect(m_edits[kLevel], &QLineEdit::textEdited, this, &PartitionRow::LevelEdited);
  for (Field f : {kInStart, kInEnd, kCtrlInStart, kOutStart, kOutEnd, kCtrlOutStart}) {
    connect(m_edits[f], &QLineEdit::textEdited, this,
            [this, f](const QString& text) { NumberEdited(f, text); });
  }
  // activated comes from a choice by the operator, not from the clear() and addItem() calls in
  // Refresh(), which would otherwise overwrite the stored type.
  connect(m_type, &QComboBox::activated, this, &PartitionRow::TypeChosen);
  Refresh();
}

void PartitionRow::Refresh() {
  const RouterPartition& p = Partition();
  const bool used = p.level != kUnusedLevel;
  const bool follow = OutputsFollowInputs(m_doc.ProductId());
  // The loop starts after kLevel: the level field stays enabled on an unused row, because typing a
  // level there is how the row comes into use.
  for (int f = kInStart; f < kFields; ++f) {
    // Where outputs follow inputs, the output range is filled in by NumberEdited() and may not be
    // edited by itself.
    const bool followed = follow && (f == kOutStart || f == kOutEnd);
    m_edits[static_cast<std::size_t>(f)]->setEnabled(used && !followed);
  }
  m_type->setEnabled(used);
  // Emptied before the early return, so that an unused row offers no signal types.
  m_type->clear();
  if (!used) {
    for (QLineEdit* edit : m_edits) edit->clear();
    return;
  }
  // The text is replaced only when it differs, because LevelEdited() calls this while the operator
  // is typing and setText would move the cursor to the end.
  if (m_edits[kLevel]->text() != QString::number(p.level)) {
    m_edits[kLevel]->setText(QString::number(p.level));
  }
  for (Field f : {kInStart, kInEnd, kCtrlInStart, kOutStart, kOutEnd, kCtrlOutStart}) {
    m_edits[f]->setText(QString::number(*Word(Partition(), f)));
  }
  ShowEnds();
  for (std::uint32_t code : OfferedSignalTypes(m_doc.ProductId(), m_doc.PortSettings().control1Protocol)) {
    m_type->addItem(QString::fromStdString(SignalTypeName(code)), code);
    if (code == p.signalType) m_type->setCurrentIndex(m_type->count() - 1);
  }
  // Qt selects the first item added to an empty combo box. If the stored type is not among those
  // offered, the selection is cleared so that the row does not show a type the document does not
  // hold.
  if (m_type->findData(p.signalType) < 0) m_type->setCurrentIndex(-1);
}

// Must run after each change of a range, a controller start or the signal type, since both ends
// are calculated from these.
void PartitionRow::ShowEnds() {
  const RouterPartition& p = Partition();
  m_edits[kCtrlInEnd]->setText(QString::number(ControllerEnd(
      p.physicalInputStart, p.physicalInputEnd, p.controllerInputStart, p.signalType)));
  m_edits[kCtrlOutEnd]->setText(QString::number(ControllerEnd(
      p.physicalOutputStart, p.physicalOutputEnd, p.controllerOutputStart, p.signalType)));
}

// An empty level makes the level unused; a level above 250 (other than 254) is refused and
// the stored one shown again.
void PartitionRow::LevelEdited(const QString& text) {
  RouterPartition& p = Partition();
  if (text.isEmpty()) {
    // Clearing the level resets the whole partition, so its ranges and signal type go too. A row
    // already unused is left as it is.
    if (p.level != kUnusedLevel) p = RouterPartition{};
    Refresh();
    return;
  }
  // Each keystroke is checked: typing 251 stores 2, then 25, and is refused at the third digit,
  // after which the field shows 25 again.
  const std::uint32_t level = TextToUInt(text.toStdString());
  const std::string fault = CheckLevelNumber(level);
  if (!fault.empty()) {
    m_doc.Messages().Show(kApplicationTitle, fault, MessageIcon::kExclamation);
    m_edits[kLevel]->setText(p.level == kUnusedLevel ? QString() : QString::number(p.level));
    return;
  }
  const bool wasUnused = p.level == kUnusedLevel;
  p.level = level;
  // A row that was unused has its other fields blank and disabled, and they must now be filled and
  // enabled. A change from one used level to another needs no redraw.
  if (wasUnused) Refresh();
}

// On routers whose outputs follow the inputs, the input range is the output range too.
void PartitionRow::NumberEdited(Field field, const QString& text) {
  // An emptied field keeps the last number in the document, so deleting the text to type a new
  // value does not store a zero.
  if (text.isEmpty()) return;
  RouterPartition& p = Partition();
  const std::uint32_t value = TextToUInt(text.toStdString());
  *Word(p, field) = value;
  if (OutputsFollowInputs(m_doc.ProductId()) && (field == kInStart || field == kInEnd)) {
    const Field output = field == kInStart ? kOutStart : kOutEnd;
    *Word(p, output) = value;
    m_edits[output]->setText(QString::number(value));
  }
  ShowEnds();
}

void PartitionRow::TypeChosen(int item) {
  // Index -1 means no selection and has no item data to store.
  if (item < 0) return;
  Partition().signalType = m_type->itemData(item).toUInt();
  ShowEnds();
}

PartitionsDialog::PartitionsDialog(RouterConfigDoc& doc, QWidget* parent)
    : CardDialog(doc, parent), m_read(new QPushButton("Read")),
      m_write(new QPushButton("Write")), m_page(new QPushButton("Partitions 1-4")) {
  setWindowTitle("Partitions");
  // The headings in the rows' column of the grid, laid out as a row is.
  auto* headingRow = new QWidget;
  auto* headings = new QHBoxLayout(headingRow);
  headings->setContentsMargins(0, 0, 0, 0);
  for (std::size_t column = 0; column < std::size(kHeadings); ++column) {
    auto* label = new QLabel(kHeadings[column]);
    const bool last = column + 1 == std::size(kHeadings);
    // The last heading takes the remaining width as the combo box of a row does, so it gets a
    // stretch factor in place of a fixed width.
    if (!last) label->setFixedWidth(ColumnWidth(label->fontMetrics(), column));
    headings->addWidget(label, last ? 1 : 0);
  }
  auto* layout = new QVBoxLayout(this);
  auto* rows = new QGridLayout;
  rows->addWidget(headingRow, 0, 1);
  for (std::size_t i = 0; i < kRowsPerPage; ++i) {
    rows->addWidget(m_labels[i] = new QLabel(QString::number(i + 1)), static_cast<int>(i) + 1, 0);
  }
  // All rows exist from the start; those of both pages occupy the same grid cells. Row index 5
  // lands in grid row 5 % 4 + 1 = 2, where index 1 lies too, so ShowRows() must not leave both
  // visible.
  for (std::size_t i = 0; i < kMaxLevels; ++i) {
    m_rows[i] = new PartitionRow(doc, i);
    // The pages share places.
    rows->addWidget(m_rows[i], static_cast<int>(i % kRowsPerPage) + 1, 1);
  }
  rows->setColumnStretch(1, 1);
  layout->addLayout(rows);
  auto* close = new QPushButton("Close");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->insertWidget(0, m_page);
  for (QPushButton* b : {m_read, m_write, close}) buttons->addWidget(b);
  connect(m_page, &QPushButton::clicked, this, [this] { TurnPage(); });
  layout->addLayout(buttons);
  connect(m_read, &QPushButton::clicked, this, [this] { Read(); });
  connect(m_write, &QPushButton::clicked, this, [this] { Write(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  ShowRows();
}

// The rows of the page shown; levels past the protocol's partitions are unused.
void PartitionsDialog::ShowRows() {
  // Capped at kMaxLevels, the size of the row array.
  const std::size_t modelLevels =
      std::min<std::size_t>(FindRouterModel(m_doc.ProductId()).levels, kMaxLevels);
  const std::size_t partitions = FindSerialProtocol(m_doc.PortSettings().control1Protocol).partitions;
  // A second page exists for models with the full number of levels. For others the page flag is
  // reset, so a change of model cannot leave the dialog on a page without a button to leave it.
  const bool pages = modelLevels == kMaxLevels;
  if (!pages) m_secondPage = false;
  m_page->setVisible(pages);
  m_page->setText(m_secondPage ? "Partitions 5-8" : "Partitions 1-4");
  const std::size_t first = m_secondPage ? kRowsPerPage : 0;
  for (std::size_t i = 0; i < kRowsPerPage; ++i) {
    // The four labels are shared by the pages: on the second, first is 4 and they read 5 to 8.
    m_labels[i]->setText(QString::number(first + i + 1));
    m_labels[i]->setVisible(pages);
  }
  for (std::size_t i = 0; i < kMaxLevels; ++i) {
    // This changes the document and not just the display, for hidden rows as well: showing the
    // dialog under a protocol with 4 partitions marks the levels from index 4 upward unused.
    if (i >= partitions) m_doc.PartitionAt(i).level = kUnusedLevel;
    const bool onPage = i >= first && i < first + kRowsPerPage;
    m_rows[i]->setVisible(onPage && i < modelLevels && i < partitions);
    m_rows[i]->Refresh();
  }
}

void PartitionsDialog::TurnPage() {
  m_secondPage = !m_secondPage;
  ShowRows();
}

bool PartitionsDialog::Read() {
  const bool read = m_doc.ReadPartitions();
  if (!read) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to read the partitions from the router.",
                          MessageIcon::kExclamation);
  }
  // Redrawn after a failed read too, so the rows show whatever the document now holds.
  ShowRows();
  return read;
}

bool PartitionsDialog::Write() {
  // The write, its commit and the reset it ends in go to one card.
  RouterConfigDoc::CardHold hold(m_doc);
  const RouterModel& model = FindRouterModel(m_doc.ProductId());
  // A model of zero levels stands for a router that is not known yet, so there is nothing to check
  // the partitions against.
  if (model.levels == 0) {
    m_doc.Messages().Show(kApplicationTitle,
                          "Invalid router configuration.\nPlease upload the router configuration "
                          "before attempting this operation.",
                          MessageIcon::kExclamation);
    return false;
  }
  // Every level is checked before the first is sent, so a fault in the last one leaves the card
  // untouched.
  for (std::size_t i = 0; i < std::min<std::size_t>(model.levels, kMaxLevels); ++i) {
    const std::string fault = CheckPartition(m_doc.Partitions()[i], model);
    if (!fault.empty()) {
      m_doc.Messages().Show(kApplicationTitle, fault, MessageIcon::kExclamation);
      return false;
    }
  }
  // On failure the method ends here, before the serial EE update and the step that closes the
  // write.
  if (!m_doc.WritePartitions(model.levels)) return false;
  // Committed to the card's serial EEPROMs, told, and the reset that applies them offered.
  m_doc.EndConfigurationWrite(RunSerialEEUpdate(m_doc, this));
  return true;
}

}  // namespace lx::omniconfig

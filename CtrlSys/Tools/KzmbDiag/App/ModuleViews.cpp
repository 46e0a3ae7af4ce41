#include "KzmbDiag/App/ModuleViews.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fstream>

namespace lx::kzmbdiag {

namespace {

// An address typed as up to four dotted fields; a blank or unreadable field counts as 0.
AddressBytes ParseDotted(const QString& text) {
  AddressBytes bytes{};
  const QStringList fields = text.split('.');
  for (int i = 0; i < 4 && i < fields.size(); ++i) {
    bool ok = false;
    const int value = fields[i].trimmed().toInt(&ok);
    bytes[i] = ok && value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
  }
  return bytes;
}

QPushButton* Button(const QString& text, QWidget* parent) { return new QPushButton(text, parent); }

}  // namespace

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

BusyWindow::BusyWindow(QWidget* view) : m_window(view->window()) { m_window->setEnabled(false); }

BusyWindow::~BusyWindow() { m_window->setEnabled(true); }

ConfigurationView::ConfigurationView(KzmbConfigDoc& doc, QWidget* parent)
    : QWidget(parent),
      m_doc(doc),
      m_config(doc),
      m_versions(new QListWidget(this)),
      m_inUseNote(new QLabel("(* signifies software in use)", this)),
      m_address(new QLineEdit("0.0.0.0", this)),
      m_mask(new QLineEdit("0.0.0.0", this)) {
  setObjectName("Configuration");
  m_versions->setObjectName("versions");
  m_address->setObjectName("address");
  m_mask->setObjectName("mask");
  m_inUseNote->hide();
  auto* ethernet = new QGroupBox("10/100BaseT Ethernet Settings", this);
  auto* form = new QFormLayout(ethernet);
  form->addRow("IP Address:", m_address);
  form->addRow("Subnet Mask:", m_mask);
  auto* read = Button("Read All", this);
  auto* write = Button("Write All", this);
  read->setObjectName("readAll");
  write->setObjectName("writeAll");
  read->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(read);
  buttons->addWidget(write);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Software Versions:", this));
  layout->addWidget(m_versions);
  layout->addWidget(m_inUseNote);
  layout->addWidget(ethernet);
  layout->addLayout(buttons);
  connect(read, &QPushButton::clicked, this, [this] { ReadAll(); });
  connect(write, &QPushButton::clicked, this, [this] { WriteAll(); });
}

void ConfigurationView::ReadAll() {
  const ModuleReadout readout = [this] {
    const BusyWindow busy(this);
    return m_config.ReadAll(m_doc.GetViewSWDescription());
  }();
  m_versions->clear();
  m_inUseNote->show();
  for (const std::string& line : readout.versionLines) {
    m_versions->addItem(QString::fromStdString(line));
  }
  m_address->setText(QString::fromStdString(DottedText(readout.address)));
  m_mask->setText(QString::fromStdString(DottedText(readout.mask)));
}

void ConfigurationView::WriteAll() {
  m_config.WriteAll(ParseDotted(m_address->text()), ParseDotted(m_mask->text()));
}

MemoryView::MemoryView(KzmbConfigDoc& doc, QWidget* parent)
    : QWidget(parent),
      m_doc(doc),
      m_commands(doc),
      m_location(new QLineEdit(this)),
      m_value(new QLineEdit(this)),
      m_start(new QLineEdit(this)),
      m_wordCount(new QLineEdit("1", this)),
      m_columns(new QLineEdit("4", this)),
      m_hex(new QRadioButton("Hex", this)),
      m_grid(new QTableWidget(this)) {
  setObjectName("Memory Read/Write");
  m_location->setObjectName("location");
  m_value->setObjectName("value");
  m_start->setObjectName("start");
  m_wordCount->setObjectName("wordCount");
  m_columns->setObjectName("columns");
  m_grid->setObjectName("grid");
  m_columns->setValidator(new QIntValidator(0, 999, m_columns));
  m_hex->setChecked(true);
  m_grid->verticalHeader()->hide();

  auto* single = new QGroupBox("Single Memory Value", this);
  auto* singleForm = new QFormLayout(single);
  singleForm->addRow("Location (in hex):", m_location);
  singleForm->addRow("Value:", m_value);
  auto* read = Button("Read", single);
  auto* write = Button("Write", single);
  singleForm->addRow(read, write);

  auto* range = new QGroupBox("Read Range of Values", this);
  auto* rangeLayout = new QGridLayout(range);
  rangeLayout->addWidget(new QLabel("Start Location\n(in hex):", range), 0, 0);
  rangeLayout->addWidget(m_start, 0, 1);
  rangeLayout->addWidget(new QLabel("Number of words\nto read (in dec):", range), 0, 2);
  rangeLayout->addWidget(m_wordCount, 0, 3);
  rangeLayout->addWidget(new QLabel("Num Columns\n(in dec):", range), 0, 4);
  rangeLayout->addWidget(m_columns, 0, 5);
  auto* readRange = Button("Read Range", range);
  auto* writeRange = Button("Write Range", range);
  readRange->setDefault(true);
  rangeLayout->addWidget(readRange, 1, 0);
  rangeLayout->addWidget(writeRange, 1, 1);
  rangeLayout->addWidget(m_grid, 2, 0, 1, 6);

  auto* radix = new QGroupBox("All values in", this);
  auto* radixLayout = new QHBoxLayout(radix);
  radixLayout->addWidget(m_hex);
  radixLayout->addWidget(new QRadioButton("Dec", radix));
  auto* load = Button("Read values from file...", this);
  auto* save = Button("Save values to file...", this);

  auto* top = new QHBoxLayout;
  top->addWidget(single);
  top->addWidget(radix);
  auto* files = new QHBoxLayout;
  files->addWidget(load);
  files->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(range);
  layout->addLayout(files);

  connect(read, &QPushButton::clicked, this, [this] { ReadOne(); });
  connect(write, &QPushButton::clicked, this, [this] { WriteOne(); });
  connect(readRange, &QPushButton::clicked, this, [this] { ReadRange(); });
  connect(writeRange, &QPushButton::clicked, this, [this] { WriteRange(); });
  connect(load, &QPushButton::clicked, this, &MemoryView::AskLoadFile);
  connect(save, &QPushButton::clicked, this, &MemoryView::AskSaveFile);
}

void MemoryView::AskLoadFile() {
  const QString path = QFileDialog::getOpenFileName(this, {}, "*.txt", "*.txt");
  if (!path.isEmpty()) LoadFile(path.toStdString());
}

void MemoryView::AskSaveFile() {
  QString path = QFileDialog::getSaveFileName(this, {}, "memory.txt", "*.txt");
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += ".txt";
  SaveFile(path.toStdString());
}

bool MemoryView::Hexadecimal() const { return m_hex->isChecked(); }

std::size_t MemoryView::ColumnCount() const {
  const long long count = LeadingCount(m_columns->text().toStdString());
  return count < 1 ? 1 : static_cast<std::size_t>(count);
}

void MemoryView::Show(const std::string& text) {
  m_doc.Messages().Show(kToolTitle, text, lx::omniconfig::MessageIcon::kExclamation);
}

// Columns are only ever added; those beyond the count stay, empty.
void MemoryView::Fill(const std::vector<std::uint32_t>& values) {
  const GridRows rows = LayOutGrid(values, ColumnCount(), Hexadecimal());
  m_grid->setRowCount(0);
  for (int k = m_grid->columnCount(); k < static_cast<int>(ColumnCount()); ++k) {
    m_grid->insertColumn(k);
    m_grid->setHorizontalHeaderItem(k, new QTableWidgetItem(QString::number(k)));
    m_grid->setColumnWidth(k, 85);  // eight hex digits in the default font
  }
  m_grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
      item->setTextAlignment(Qt::AlignCenter);
      m_grid->setItem(r, c, item);
    }
  }
}

GridRows MemoryView::Rows() const {
  GridRows rows(static_cast<std::size_t>(m_grid->rowCount()));
  for (int r = 0; r < m_grid->rowCount(); ++r) {
    for (int c = 0; c < m_grid->columnCount(); ++c) {
      const QTableWidgetItem* item = m_grid->item(r, c);
      rows[r].push_back(item ? item->text().toStdString() : std::string());
    }
  }
  return rows;
}

void MemoryView::ReadOne() {
  if (const auto text = m_commands.ReadOne(m_location->text().toStdString(), Hexadecimal())) {
    m_value->setText(QString::fromStdString(*text));
  }
}

void MemoryView::WriteOne() {
  m_commands.WriteOne(m_location->text().toStdString(), m_value->text().toStdString(),
                      Hexadecimal());
}

void MemoryView::ReadRange() {
  m_grid->setRowCount(0);
  if (const auto values = m_commands.ReadRange(m_start->text().toStdString(),
                                               m_wordCount->text().toStdString())) {
    Fill(*values);
  }
}

void MemoryView::WriteRange() {
  m_commands.WriteRange(m_start->text().toStdString(), Rows(), Hexadecimal());
}

void MemoryView::LoadFile(const std::string& path) {
  Fill({});
  std::ifstream in(path);
  if (!in) return Show("Can not open file");
  const MemoryFileContents contents = ReadMemoryFile(in, Hexadecimal());
  if (contents.badToken) Show("Problem reading file");
  if (contents.truncated) {
    Show("The file holds more than " + std::to_string(kMaxMemoryWords) +
         " values; only the first ones were loaded.");
  }
  Fill(contents.values);
  if (!contents.values.empty()) m_wordCount->setText(QString::number(contents.values.size()));
}

void MemoryView::SaveFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return Show("Can not open file");
  WriteMemoryFile(out, Rows());
}

namespace {
constexpr int kPathChars = 60;
}  // namespace

FlashView::FlashView(KzmbConfigDoc& doc, QWidget* parent)
    : QWidget(parent), m_flash(doc), m_status(new QLabel(this)) {
  setObjectName("Flash");
  auto* rows = new QGridLayout;
  const char* labels[] = {"APP0", "PLD0"};
  for (int row = 0; row < 2; ++row) {
    m_files[row] = new QLineEdit(this);
    m_files[row]->setObjectName(QString("file%1").arg(row));
    // Room for a usual full path of an image file.
    m_files[row]->setMinimumWidth(m_files[row]->fontMetrics().averageCharWidth() * kPathChars);
    m_bars[row] = new QProgressBar(this);
    auto* browse = Button("Browse...", this);
    rows->addWidget(new QLabel(labels[row], this), row, 0);
    rows->addWidget(m_files[row], row, 1);
    rows->addWidget(browse, row, 2);
    rows->addWidget(m_bars[row], row, 3);
    connect(browse, &QPushButton::clicked, this, [this, row] {
      const QString path =
          QFileDialog::getOpenFileName(this, {}, {}, "S-record files (*.mx *.exo);;All files (*)");
      if (!path.isEmpty()) SetFile(row, path);
    });
  }
  auto* write = Button("Write Flash", this);
  write->setObjectName("writeFlash");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(write);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(rows);
  layout->addWidget(m_status);
  layout->addLayout(buttons);
  connect(write, &QPushButton::clicked, this, [this] { WriteFlash(); });
}

void FlashView::SetFile(int row, const QString& path) { m_files.at(row)->setText(path); }

void FlashView::ResetProgress() {
  for (QProgressBar* bar : m_bars) bar->reset();
  m_status->clear();
}

bool FlashView::Progress(QProgressDialog& box, const std::string& status, int position,
                         int range) {
  QProgressBar* bar = m_bars[status.rfind("PLD0", 0) == 0 ? 1 : 0];
  bar->setRange(0, range);
  bar->setValue(position);
  m_status->setText(QString::fromStdString(status));
  box.setLabelText(QString::fromStdString(status));
  box.setRange(0, std::max(range, 1));
  box.setValue(position);
  if (onProgress) onProgress(status, position, range);
  QApplication::processEvents();  // repaints, and lets the operator cancel
  return !box.wasCanceled();
}

FlashOutcome FlashView::WriteFlash() {
  ResetProgress();
  // The box keeps the operator out of the window, but for its Cancel, while the download runs.
  QProgressDialog box("Writing flash...", "Cancel", 0, 0, this);
  box.setObjectName("flashProgress");
  box.setWindowModality(Qt::WindowModal);
  box.setMinimumDuration(0);
  FlashOutcome outcome;
  {
    const WaitCursor wait;
    outcome = m_flash.WriteFlash(
        m_files[0]->text().toStdString(), m_files[1]->text().toStdString(),
        [this, &box](const std::string& s, int p, int r) { return Progress(box, s, p, r); });
  }
  box.close();
  ResetProgress();
  return outcome;
}

void FlashView::Erase(EraseTarget target) {
  if (!m_flash.ConfirmErase(target)) return;
  const BusyWindow busy(this);
  m_flash.EraseConfirmed(target);
}

}  // namespace lx::kzmbdiag

// The salvo window and the connection report of the connections view.
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OmniConfig/App/ConnectionsView.h"
#include "OmniConfig/App/RangeDialog.h"
#include "OmniConfig/Core/ConnectionReport.h"
#include "OmniConfig/Core/SalvoFile.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

// Keeps a list of input/output takes in m_salvo and mirrors it row for row in m_salvoList, so the
// same index reaches a take in both. The list is filled from the grid, from a salvo file or one
// take at a time through a dialog; code that replaces the whole list ends in ShowSalvo, while
// single edits touch just their own row. ExecuteSalvo checks the list and hands it to ExecuteList,
// and the file functions pass it through FormatSalvo and ParseSalvo. The report half works from
// the grid's cells instead, gathered by ReportInput and written as text or painted into a PDF.
// BuildSalvoGroup has to run before any salvo action fires, since the handlers use its widgets.
constexpr const char* kCouldNotOpen = "Could not open file.";
// A salvo file is a few lines a take; anything larger is not one.
constexpr std::uintmax_t kMaxSalvoFileBytes = 16u << 20;

// Pads to four characters so that short numbers line up: 7 becomes three spaces and "7", while
// 12345 keeps all five digits.
QString Number(std::uint32_t value) { return QString::asprintf("%4u", value); }

// The row must already exist in the table. setItem hands the new item to the table, which deletes
// the one it replaces, so this serves for both filling and updating a row.
void SetPairRow(QTableWidget& list, int row, const TakePair& pair) {
  list.setItem(row, 0, new QTableWidgetItem(Number(pair.first)));
  list.setItem(row, 1, new QTableWidgetItem(Number(pair.second)));
}

// Opening with trunc drops the old contents at once, so a write that fails later does not leave
// the previous file intact. Binary mode keeps the line ends exactly as they are in the text.
bool WriteText(const QString& path, const std::string& text) {
  std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffer, and a failure there sets the stream's state. Testing the stream
  // before the close could miss a full disk.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace

QGroupBox* ConnectionsView::BuildSalvoGroup() {
  m_salvoGroup = new QGroupBox("Salvo");
  m_salvoFile = new QLabel("File: ");
  m_salvoList = new QTableWidget(0, 2);
  m_salvoList->setHorizontalHeaderLabels({"Input ", "Output "});
  // Cells are not editable in place because typing there would change the table but not m_salvo. A
  // double click goes through ModifySingleTake, which updates both.
  m_salvoList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_salvoList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_salvoList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_salvoList->verticalHeader()->hide();
  m_salvoExecute = new QPushButton("Execute");
  auto* layout = new QVBoxLayout(m_salvoGroup);
  layout->addWidget(m_salvoFile);
  layout->addWidget(m_salvoList);
  layout->addWidget(m_salvoExecute);
  connect(m_salvoExecute, &QPushButton::clicked, this, [this] { ExecuteSalvo(); });
  connect(m_salvoList, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { ModifySingleTake(row); });
  // Starts hidden, in agreement with the unchecked "Show Salvo Window" action and the disabled add
  // and modify actions.
  m_salvoGroup->hide();
  return m_salvoGroup;
}

void ConnectionsView::BuildSalvoActions() {
  m_sendReadsToSalvo = new QAction("Send All Reads To Salvo Window", this);
  m_sendReadsToSalvo->setCheckable(true);
  connect(m_sendReadsToSalvo, &QAction::toggled, this, [this](bool on) {
    // Switching this on brings the window up; switching it off leaves the window as it is, but
    // lets the show action hide it again.
    if (on) SetSalvoWindowShown(true);
  });
  m_showSalvo = new QAction("Show Salvo Window", this);
  m_showSalvo->setCheckable(true);
  m_addTake = new QAction("&Add Single Take...", this);
  m_modifyTake = new QAction("&Modify Single Take...", this);
  m_clearSalvo = new QAction("&Clear Salvo", this);
  auto* open = new QAction("&Open Existing Salvo...", this);
  m_saveSalvo = new QAction("&Save Opened Salvo", this);
  auto* saveAs = new QAction("Save Salvo &As...", this);
  auto* report = new QAction("&Write Connection Report (.TXT file)...", this);
  auto* print = new QAction("&Print Connection Report (.PDF file)...", this);
  for (QAction* take : {m_addTake, m_modifyTake}) take->setEnabled(false);
  connect(m_showSalvo, &QAction::toggled, this, [this](bool on) { SetSalvoWindowShown(on); });
  connect(m_addTake, &QAction::triggered, this, [this] { AddSingleTake(); });
  connect(m_modifyTake, &QAction::triggered, this,
          [this] { ModifySingleTake(m_salvoList->currentRow()); });
  connect(m_clearSalvo, &QAction::triggered, this, [this] { ClearSalvo(); });
  connect(open, &QAction::triggered, this, [this] { OpenSalvo(); });
  connect(m_saveSalvo, &QAction::triggered, this, [this] { SaveSalvo(); });
  connect(saveAs, &QAction::triggered, this, [this] { SaveSalvoAs(); });
  connect(report, &QAction::triggered, this, [this] { WriteReportAs(); });
  connect(print, &QAction::triggered, this, [this] { PrintReportAs(); });
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addActions({separator, m_sendReadsToSalvo, m_showSalvo, m_addTake, m_modifyTake, m_clearSalvo, open, m_saveSalvo,
              saveAs, report, print});
}

// The grid's rows become the salvo, once the operator agrees to lose the one there is.
void ConnectionsView::SendReadToSalvo(std::uint32_t start) {
  // An empty salvo is replaced without asking. The file path is left alone, so "Save Opened Salvo"
  // afterwards writes the new takes to the file opened before.
  if (!m_salvo.empty() &&
      !m_doc.Messages().Ask("", "This will overwrite existing salvo.  Continue?",
                            MessageIcon::kNone)) {
    return;
  }
  m_salvo.clear();
  for (int row = 0; row < m_grid->rowCount(); ++row) {
    // The input comes from the row's first column, the output from its position: with start 5, the
    // third row (row 2) becomes a take to output 7. The rows must therefore be consecutive outputs
    // beginning at start.
    m_salvo.emplace_back(TextToUInt(m_grid->item(row, 0)->text().toStdString()),
                         start + static_cast<std::uint32_t>(row));
  }
  ShowSalvo();
}

void ConnectionsView::SetSalvoWindowShown(bool shown) {
  // The reads sent to it keep the window shown.
  shown = shown || m_sendReadsToSalvo->isChecked();
  // setChecked would otherwise emit toggled and call this function again. The check mark still has
  // to be set here, because the window is also shown from code and a request to hide it can be
  // overruled above.
  const QSignalBlocker quiet(m_showSalvo);
  m_showSalvo->setChecked(shown);
  m_salvoGroup->setVisible(shown);
  for (QAction* take : {m_addTake, m_modifyTake}) take->setEnabled(shown);
}

void ConnectionsView::ShowSalvo() {
  // Shrinking the count drops surplus rows, so an empty salvo leaves an empty table.
  m_salvoList->setRowCount(static_cast<int>(m_salvo.size()));
  for (std::size_t i = 0; i < m_salvo.size(); ++i) {
    SetPairRow(*m_salvoList, static_cast<int>(i), m_salvo[i]);
  }
  SetSalvoWindowShown(true);
}

void ConnectionsView::SetSalvoPath(const QString& path) {
  m_salvoPath = path;
  m_salvoFile->setText("File: " + QFileInfo(path).fileName());
}

// Parses into a local list and replaces m_salvo, the path and the table after everything has
// succeeded. The takes are not checked against the router's limits here; ExecuteSalvo does that.
bool ConnectionsView::ReadSalvoFile(const QString& path) {
  std::error_code error;
  const std::filesystem::path file(path.toStdString());
  if (!std::filesystem::is_regular_file(file, error)) {
    Refuse("Could not open file - file does not exist.");
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  // When the size cannot be read, file_size with an error code returns the largest uintmax_t value
  // instead of throwing. That exceeds the limit too, so the file is refused.
  if (!in || std::filesystem::file_size(file, error) > kMaxSalvoFileBytes) {
    Refuse(kCouldNotOpen);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<TakePair> pairs;
  std::string fault;
  if (!ParseSalvo(text.str(), pairs, fault)) {
    Refuse(fault);
    return false;
  }
  m_salvo = std::move(pairs);
  SetSalvoPath(path);
  ShowSalvo();
  return true;
}

bool ConnectionsView::WriteSalvoFile(const QString& path) {
  if (!WriteText(path, FormatSalvo(m_salvo))) {
    Refuse(kCouldNotOpen);
    return false;
  }
  return true;
}

bool ConnectionsView::SaveSalvo() {
  if (m_salvo.empty()) {
    Refuse("Can not write an empty salvo to file.\nFile not written.");
    return false;
  }
  // The path is set by a successful open or "Save As", so a salvo built by hand has none until
  // then.
  if (m_salvoPath.isEmpty()) {
    Refuse("No filename to save to - please open a file first.");
    return false;
  }
  return WriteSalvoFile(m_salvoPath);
}

void ConnectionsView::OpenSalvo() {
  const QString path =
      QFileDialog::getOpenFileName(this, "Open Existing Salvo", "*.svo", "Salvo files (*.svo)");
  if (!path.isEmpty()) ReadSalvoFile(path);
}

void ConnectionsView::SaveSalvoAs() {
  if (m_salvo.empty()) {
    Refuse("Can not write an empty salvo to file.\nFile not written.");
    return;
  }
  QFileDialog dialog(this, "Save Salvo As", "new.svo", "Salvo files (*.svo)");
  // In this mode the dialog by default asks before an existing file is replaced, which matters
  // because WriteText truncates without asking.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets one: "evening" is saved as "evening.svo".
  dialog.setDefaultSuffix("svo");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  // The new path is adopted after a successful write, so a failed one leaves later saves going to
  // the previous file.
  if (WriteSalvoFile(path)) SetSalvoPath(path);
}

// Each confirmed take is added and the dialog opens again with it, until "Close".
void ConnectionsView::AddSingleTake() {
  // Declared outside the loop so that each new dialog starts from the take just added instead of
  // from 1 and 1.
  RangeEntry entry{1, 1, 1};
  const RangeLimits limits{m_inputLimit, m_outputLimit, "Input", "Output"};
  for (;;) {
    RangeDialog dialog(RangeShape::kSinglePair, entry, limits, "Edit Single Take",
                       m_doc.Messages(), this, "Add", "Close");
    if (dialog.exec() != QDialog::Accepted) return;
    m_salvo.emplace_back(entry.input, entry.firstOutput);
    // The take is already in m_salvo, so the table's old row count is its index there, and the new
    // row lands at the same position.
    const int row = m_salvoList->rowCount();
    m_salvoList->insertRow(row);
    SetPairRow(*m_salvoList, row, m_salvo.back());
  }
}

bool ConnectionsView::ModifySingleTake(int row) {
  // currentRow() gives -1 when no row is current, which is how the menu action arrives here
  // without a selection.
  if (row < 0) {
    Refuse("Please select a row to edit first.");
    return false;
  }
  if (static_cast<std::size_t>(row) >= m_salvo.size()) {
    Refuse("Salvo Data Error!");
    return false;
  }
  TakePair& pair = m_salvo[static_cast<std::size_t>(row)];
  // The dialog edits this copy, so cancelling leaves the take unchanged. A single pair has one
  // output, which fills both output fields; the first is read back.
  RangeEntry entry{pair.first, pair.second, pair.second};
  RangeDialog dialog(RangeShape::kSinglePair, entry,
                     {m_inputLimit, m_outputLimit, "Input", "Output"}, "Edit Single Take",
                     m_doc.Messages(), this, "Modify", "Cancel");
  if (dialog.exec() != QDialog::Accepted) return false;
  pair = {entry.input, entry.firstOutput};
  SetPairRow(*m_salvoList, row, pair);
  return true;
}

void ConnectionsView::ClearSalvo() {
  m_salvo.clear();
  ShowSalvo();
}

// A salvo from a file may hold numbers this router does not have: none of it is sent then.
bool ConnectionsView::ExecuteSalvo() {
  if (m_salvo.empty()) {
    Refuse("Can not write an empty salvo.");
    return false;
  }
  if (!m_doc.IsEthernetMode() && IsLx32Family(m_doc.ProductId())) {
    Refuse("Current router requiers Ethernet Connection to send salvos.");
    return false;
  }
  if (!HasProductId()) return false;
  // The whole list is checked before the first take goes out, so a bad entry at the end cannot
  // leave the salvo half sent. With an input limit of 144, a take from input 145 or from input 0
  // stops it all.
  for (const auto& [input, output] : m_salvo) {
    if (input < 1 || input > m_inputLimit || output < 1 || output > m_outputLimit) {
      Refuse("Invalid salvo take: " + std::to_string(input) + " --> " + std::to_string(output));
      return false;
    }
  }
  const bool done = ExecuteList(m_salvo);
  // Both outcomes of the sending are reported here; the refusals above return earlier with their
  // own message.
  m_doc.Messages().Show(kApplicationTitle,
                        done ? "Salvo successfully written." : "Salvo write failed.",
                        done ? MessageIcon::kInformation : MessageIcon::kExclamation);
  return done;
}

ConnectionReportInput ConnectionsView::ReportInput() const {
  ConnectionReportInput report{m_doc.ProductId() != kNoProductId, m_doc.ProductId(),
                               OnMonoTab(), m_doc.IsEthernetMode(), m_model.machineControl, {},
                               m_machineControlMode};
  for (int row = 0; row < m_grid->rowCount(); ++row) {
    std::vector<std::string>& cells = report.rows.emplace_back();
    for (int col = 0; col < m_grid->columnCount(); ++col) {
      const QTableWidgetItem* item = m_grid->item(row, col);
      // A cell without an item becomes an empty string, not a skipped one, so later cells keep
      // their column.
      cells.push_back(item ? item->text().toStdString() : std::string());
    }
  }
  return report;
}

bool ConnectionsView::WriteReport(const QString& path) {
  if (!WriteText(path, ConnectionReport(ReportInput()))) {
    Refuse(kCouldNotOpen);
    return false;
  }
  return true;
}

// The report's lines in a fixed-pitch font, as many to an A4 page as fit, as a PDF document.
bool ConnectionsView::PrintReport(const QString& path) {
  constexpr int kMarginMm = 15, kPointSize = 9;
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                        QPageLayout::Millimeter);
  writer.setTitle("Router Connections");
  QPainter painter;
  if (!painter.begin(&writer)) {
    Refuse(kCouldNotOpen);
    return false;
  }
  QFont font("Monospace", kPointSize);
  font.setStyleHint(QFont::TypeWriter);
  painter.setFont(font);
  // Measured for the writer, not the screen: the PDF has its own resolution, and screen metrics
  // would give the wrong line spacing.
  const QFontMetrics metrics(font, &writer);
  // Read after the page size and margins are set, because it is the height of the area inside
  // them.
  const int pageHeight = writer.height();
  // drawText takes the baseline as y, so the first line starts one ascent down to keep its top on
  // the page. With an ascent of 100, a spacing of 130 and a height of 400, baselines fall at 100,
  // 230 and 360; the next, 490, starts a new page at 100.
  int y = metrics.ascent();
  for (const QString& line : QString::fromStdString(ConnectionReport(ReportInput())).split('\n')) {
    if (y > pageHeight) {
      writer.newPage();
      y = metrics.ascent();
    }
    painter.drawText(0, y, line);
    y += metrics.lineSpacing();
  }
  // Ending the painter finishes the document, so its result is the result of the whole print.
  return painter.end();
}

void ConnectionsView::PrintReportAs() {
  QFileDialog dialog(this, "Print Connection Report", "new_conn.pdf", "PDF files (*.pdf)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Cancelling the dialog writes nothing and shows no message; a failure to open the chosen file
  // is reported by PrintReport itself.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    PrintReport(dialog.selectedFiles().front());
  }
}

void ConnectionsView::WriteReportAs() {
  QFileDialog dialog(this, "Write Connection Report", "new_conn.txt");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    WriteReport(dialog.selectedFiles().front());
  }
}

}  // namespace lx::omniconfig

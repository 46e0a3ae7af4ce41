/*
 * Sends takes to the router singly, as ranges or diagonals, or as a salvo, and reads back which
 * input feeds each output. DocumentChanged caches the router's sizes and matrix kind, which the
 * takes, reads and dialogs then use, so it has to run with a valid configuration before they mean
 * anything. Range takes and salvos go through RunTakes, while a single take calls the port
 * directly. Reads end in ReadOutputs, which fills the read list and can copy the result into the
 * salvo. The salvo vector is the master copy and its list widget mirrors it row by row. Reports
 * are made from the read list's text, not from a new read.
 */
#include "OmniDiag/App/ConnectionsView.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QApplication>
#include <QIntValidator>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;
constexpr std::uint32_t kReadTimeoutMs = 1000;
constexpr int kAutoReadDelayMs = 1000;
// Takes go out in slices, with the progress box (shown once they last) between them.
constexpr std::size_t kTakeSlice = 16;
constexpr int kTakeProgressAfterMs = 500;

// An empty field gives 0 through toInt, which is why the callers treat 0 as "nothing entered" for
// inputs and outputs. The validator belongs to the edit and is deleted with it.
QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setValidator(new QIntValidator(0, 65535, edit));
  edit->setMaximumWidth(70);
  // Room for five digits, with the edit's frame and margins.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("000000") + 4);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

// Length of the largest number a field must hold: 512 gives 3. Counts below 1 are treated as 1, so
// the result is at least one digit and never counts a minus sign.
int Digits(int count) { return static_cast<int>(std::to_string(std::max(count, 1)).size()); }

}  // namespace

ConnectionsView::ConnectionsView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Connections") {
  auto* layout = new QGridLayout(this);
  auto* single = new QGroupBox("Single take", this);
  auto* singleRow = new QGridLayout(single);
  m_input = Edit(single, "input");
  m_output = Edit(single, "output");
  m_timestamp = Edit(single, "timestamp");
  // Five digits hold the top of the validator's range, 65535.
  m_timestamp->setMaxLength(5);
  m_triState = new QCheckBox("Tri-State", single);
  m_triState->setObjectName("triState");
  auto* execute = Button(single, "Execute", "execute");
  singleRow->addWidget(new QLabel("Input", single), 0, 0);
  singleRow->addWidget(m_input, 0, 1);
  singleRow->addWidget(new QLabel("Output", single), 0, 2);
  singleRow->addWidget(m_output, 0, 3);
  singleRow->addWidget(new QLabel("Timestamp", single), 1, 0);
  singleRow->addWidget(m_timestamp, 1, 1);
  singleRow->addWidget(m_triState, 1, 2);
  singleRow->addWidget(execute, 1, 3);

  auto* reads = new QGroupBox("Read outputs", this);
  auto* readRow = new QGridLayout(reads);
  m_start = Edit(reads, "start");
  m_end = Edit(reads, "end");
  auto* read = Button(reads, "Read", "read");
  auto* readAll = Button(reads, "Read All Outputs", "readAll");
  readRow->addWidget(m_start, 0, 0);
  readRow->addWidget(new QLabel("to", reads), 0, 1);
  readRow->addWidget(m_end, 0, 2);
  readRow->addWidget(read, 0, 3);
  readRow->addWidget(readAll, 1, 0, 1, 4);

  auto* ranges = new QHBoxLayout;
  m_rangeTake = Button(this, "Range Take...", "rangeTake");
  auto* diagonal = Button(this, "Diagonal ...", "diagonal");
  m_reverse = Button(this, "Rev. Diagonal ...", "reverseDiagonal");
  ranges->addWidget(m_rangeTake);
  ranges->addWidget(diagonal);
  ranges->addWidget(m_reverse);

  m_heading = new QLineEdit(this);
  m_heading->setReadOnly(true);
  m_heading->setObjectName("heading");
  m_readList = new QListWidget(this);
  m_readList->setObjectName("readList");
  m_salvoList = new QListWidget(this);
  m_salvoList->setObjectName("salvoList");
  m_fileLabel = new QLabel("File: ", this);
  m_fileLabel->setObjectName("salvoFile");
  auto* salvoExecute = Button(this, "Execute", "executeSalvo");

  layout->addWidget(single, 0, 0);
  layout->addWidget(reads, 0, 1);
  layout->addLayout(ranges, 1, 0, 1, 2);
  layout->addWidget(m_heading, 2, 0);
  layout->addWidget(m_fileLabel, 2, 1);
  layout->addWidget(m_readList, 3, 0);
  layout->addWidget(m_salvoList, 3, 1);
  layout->addWidget(salvoExecute, 4, 1);

  connect(execute, &QPushButton::clicked, this, [this] { ExecuteSingle(); });
  // While Tri-State is on, ExecuteSingle ignores the input text and takes kTriStateSource, so the
  // field is locked to show that it has no effect.
  connect(m_triState, &QCheckBox::toggled, m_input, &QWidget::setDisabled);
  connect(read, &QPushButton::clicked, this, [this] { ReadRange(); });
  connect(readAll, &QPushButton::clicked, this, [this] {
    // m_outputs is set only when DocumentChanged sees a valid configuration, so without this check
    // the read could run to an output count that does not belong to the router.
    if (!Document().IsValid()) {
      Warn("Invalid router configuration.\n"
           "Please upload the router configuration before attempting this operation.");
      return;
    }
    ReadOutputs(1, m_outputs);
  });
  // The number selects the take builder: 0 for RangeTakes, 1 for DiagonalTakes, 2 for
  // ReverseDiagonalTakes.
  connect(m_rangeTake, &QPushButton::clicked, this, [this] { RangeTake(0); });
  connect(diagonal, &QPushButton::clicked, this, [this] { RangeTake(1); });
  connect(m_reverse, &QPushButton::clicked, this, [this] { RangeTake(2); });
  connect(salvoExecute, &QPushButton::clicked, this, [this] { ExecuteSalvo(); });
  connect(m_salvoList, &QListWidget::itemDoubleClicked, this, [this] { ModifyTake(); });
  // The menus must exist before DocumentChanged runs, as that call enables and unchecks the
  // setting actions through the pointers BuildMenus fills in.
  BuildMenus();
  DocumentChanged();
}

// The object name is the key by which Setting finds the action again, so it must be unique within
// the view.
QAction* ConnectionsView::AddSetting(QMenu* menu, const QString& text, const QString& name) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setCheckable(true);
  return action;
}

// Searches all descendants of the view and returns null if no action has the name.
QAction* ConnectionsView::Setting(const QString& name) const {
  return findChild<QAction*>(name);
}

void ConnectionsView::BuildMenus() {
  QMenu* file = ViewMenu("&File");
  file->addAction("&Open...", this, [this] { OpenSalvo(); });
  file->addAction("&Save", this, [this] { SaveSalvo(false); });
  file->addAction("Save &As...", this, [this] { SaveSalvo(true); });
  file->addAction("&Print Report (.TXT format)", this, [this] {
    PrintReport("new_conn.pdf", "Router Connections", ReportText());
  });
  file->addAction("&Write Report (.TXT file)...", this,
                  [this] { WriteReport("new_conn.txt", ReportText()); });
  QMenu* edit = ViewMenu("&Edit");
  edit->addAction("&Add Single Take...", this, [this] { AddTakes(); });
  edit->addAction("&Modify Single Take...", this, [this] { ModifyTake(); });
  // Only the takes are dropped. The file path and label stay, so takes added afterwards are still
  // saved to the same file by Save.
  edit->addAction("&Clear Salvo", this, [this] {
    m_salvo.clear();
    ShowSalvo();
  });
  QMenu* settings = ViewMenu("&Settings");
  m_autoRead = AddSetting(settings, "Auto Read after Take", "autoRead");
  m_readsToSalvo = AddSetting(settings, "Send all 'Reads' to Salvo Window", "readsToSalvo");
  m_incInput = AddSetting(settings, "Auto increment Input after Take", "incrementInput");
  m_decInput = AddSetting(settings, "Auto decrement Input after Take", "decrementInput");
  m_incOutput = AddSetting(settings, "Auto increment Output after Take", "incrementOutput");
  m_decOutput = AddSetting(settings, "Auto decrement Output after Take", "decrementOutput");
  m_distributed = AddSetting(settings, "Distributed Control Take", "distributed");
  m_forward = AddSetting(settings, "Forward Take", "forward");
  // Increment and decrement exclude each other.
  for (auto [one, other] : {std::pair{m_incInput, m_decInput}, std::pair{m_decInput, m_incInput},
                            std::pair{m_incOutput, m_decOutput}, std::pair{m_decOutput, m_incOutput}}) {
    // The capture copies the pointer, since the loop's variables are gone when the signal fires.
    // Unchecking the partner emits its own toggled signal with false, which its handler ignores,
    // so the pair cannot call each other endlessly.
    connect(one, &QAction::toggled, other, [excluded = other](bool on) {
      if (on) excluded->setChecked(false);
    });
  }
  // Either take kind chosen when neither was on turns the other on first (the distributed
  // take's forward form needs an Ethernet-capable card).
  connect(m_distributed, &QAction::triggered, this, [this](bool on) {
    if (on && Document().IsEthernetCapableCard() && !m_forward->isChecked()) {
      m_forward->setChecked(true);
    }
  });
  connect(m_forward, &QAction::triggered, this, [this](bool on) {
    if (on && !m_distributed->isChecked()) m_distributed->setChecked(true);
  });
}

// An invalid configuration only hides the frame; the cached sizes keep their last values. A valid
// one refreshes the cache and resets the read range to the full router, which replaces a range the
// operator had typed.
void ConnectionsView::DocumentChanged() {
  DiagDocument& doc = Document();
  if (!doc.IsValid()) {
    ShowFrame(false);
    return;
  }
  const RouterSize size = RouterSizeOf(doc.RouterType());
  m_inputs = size.inputs;
  m_outputs = size.outputs;
  m_small = IsSmallMatrix(doc.RouterType());
  ShowFrame(true);
  m_rangeTake->setEnabled(!m_small);
  m_reverse->setEnabled(!m_small);
  const bool tri = IsTriStateSource(doc.RouterType(), kTriStateSource);
  // Unchecking comes through the toggled connection, so it also unlocks the input field if
  // Tri-State was on for the previous router.
  m_triState->setChecked(false);
  m_triState->setEnabled(tri);
  m_input->setMaxLength(Digits(m_inputs));
  m_output->setMaxLength(Digits(m_outputs));
  m_start->setText("1");
  m_end->setText(QString::number(m_outputs));
  m_heading->setText(QString::fromStdString(ReadListHeading(m_small)));
  const bool ethernet = doc.IsEthernetCapableCard();
  m_distributed->setEnabled(m_small);
  m_forward->setEnabled(m_small && ethernet);
  m_readsToSalvo->setEnabled(!m_small);
  // Disabling an action does not uncheck it, and ExecuteSingle looks at the check marks, so both
  // are cleared here or a choice made for a small matrix would carry over to a larger one.
  if (!m_small) {
    m_distributed->setChecked(false);
    m_forward->setChecked(false);
  }
}

// Checks the fields, sends one take and steps the fields only after success, so that a failed take
// can be repeated with the same values.
void ConnectionsView::ExecuteSingle() {
  const int input = m_triState->isChecked() ? kTriStateSource : m_input->text().toInt();
  const int output = m_output->text().toInt();
  if (input == 0) return Warn("Invalid Input");
  if (output == 0) return Warn("Invalid Output");
  // The card is asked again because the forward action may still be checked, though disabled,
  // after a change to a card without Ethernet.
  const std::uint16_t source =
      TakeSource(static_cast<std::uint16_t>(input), m_small, m_distributed->isChecked(),
                 Document().IsEthernetCapableCard() && m_forward->isChecked());
  DiagnosticCommPort& port = Document().Port();
  int result = 0;
  {
    // The scope ends before the result is examined, so the busy state is over when a message box
    // opens.
    BusyScope busy(this);
    // Only an empty field selects the plain take. A typed 0 is sent as a timestamp of 0.
    result = m_timestamp->text().isEmpty()
                 ? port.Take(0, source, static_cast<std::uint16_t>(output))
                 : port.TakeWithTimestamp(0, source, static_cast<std::uint16_t>(output),
                                          static_cast<std::uint16_t>(m_timestamp->text().toInt()));
  }
  if (result != kSuccess) return Warn("Take Failed!!");
  if (m_autoRead->isChecked()) AutoRead();
  StepEdit(m_input, m_incInput, m_decInput, m_inputs);
  StepEdit(m_output, m_incOutput, m_decOutput, m_outputs);
}

// Both tests use the value read at the start, and the ends do not wrap: with a count of 16,
// stepping up turns 15 into 16 and leaves 16 alone, and stepping down stops at 1.
void ConnectionsView::StepEdit(QLineEdit* edit, QAction* up, QAction* down, int count) {
  const int value = edit->text().toInt();
  if (up->isChecked() && value < count) edit->setText(QString::number(value + 1));
  if (down->isChecked() && value > 1) edit->setText(QString::number(value - 1));
}

void ConnectionsView::ReadRange() {
  const int start = m_start->text().toInt(), end = m_end->text().toInt();
  if (start == 0) return Warn("Invalid Start Output");
  if (end == 0 || end < start) return Warn("Invalid End Output");
  ReadOutputs(start, end);
}

// Reads the range in the start and end fields, not just the outputs that were taken, so an
// unusable range there gives its warning after the take.
void ConnectionsView::AutoRead() {
  WaitBusy(kAutoReadDelayMs);  // the router settles its crosspoints
  ReadRange();
}

// Reads outputs start to end, both included. The list is emptied first, so a failed read leaves no
// old crosspoints on show, and the salvo is touched only after a successful read.
void ConnectionsView::ReadOutputs(int start, int end) {
  std::vector<int> values;
  int result = 0;
  {
    BusyScope busy(this);
    m_readList->clear();
    result = Document().Port().ReadCrosspoints(0, static_cast<std::uint16_t>(start),
                                               static_cast<std::uint16_t>(end), values,
                                               kReadTimeoutMs);
    if (result == kSuccess) {
      // The values come in output order, so the k-th belongs to output start + k: with start 5,
      // values[2] is the input feeding output 7.
      for (std::size_t k = 0; k < values.size(); ++k) {
        m_readList->addItem(QString::fromStdString(
            CrosspointLine(values[k], start + static_cast<int>(k), m_small)));
      }
      FitListToRows(*m_readList);
    }
  }
  if (result != kSuccess) return Warn("Unable to read the information from the router.");
  if (!m_readsToSalvo->isChecked()) return;
  // The question is asked only if there are takes to lose. Answering no keeps the salvo, while the
  // read list already shows the new values.
  if (!m_salvo.empty() &&
      !Sink().Ask(kProductName, "This will overwrite existing salvo.  Continue?")) {
    return;
  }
  m_salvo.clear();
  for (std::size_t k = 0; k < values.size(); ++k) {
    m_salvo.emplace_back(static_cast<std::uint16_t>(values[k]),
                         static_cast<std::uint16_t>(start + static_cast<int>(k)));
  }
  ShowSalvo();
}

RangeDialog::Setup ConnectionsView::DialogSetup(RangeDialog::Mode mode, const QString& caption,
                                                const QString& ok, const QString& cancel) {
  return {mode, caption, ok, cancel, Document().RouterType(), m_inputs, m_outputs, "Input",
          "Output"};
}

void ConnectionsView::RangeTake(int kind) {
  const QString caption = kind == 0 ? "Execute Range Take" : "Execute Diagonal Take";
  // The last numbers preset the dialog's input, first output and end. A reverse diagonal starts
  // from the output count, as its input must be large enough for the number of destinations and
  // the preset range covers all outputs.
  RangeDialog dialog(DialogSetup(RangeDialog::Mode::kRange, caption, "Execute", "Cancel"), Sink(),
                     kind == 2 ? m_outputs : 1, 1, m_outputs, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const auto input = static_cast<std::uint16_t>(dialog.Input());
  const auto start = static_cast<std::uint16_t>(dialog.Output());
  const auto end = static_cast<std::uint16_t>(dialog.End());
  Salvo takes;
  if (kind == 0) {
    takes = RangeTakes(input, start, end);
  } else if (kind == 1) {
    takes = DiagonalTakes(input, start, end);
  } else if (const auto reverse = ReverseDiagonalTakes(input, start, end)) {
    takes = *reverse;
  } else {
    // Both ends count as destinations: outputs 3 to 7 are reported as 7 - 3 + 1 = 5.
    return Inform("Starting Input value of " + std::to_string(input) +
                  " is not large enough for the number of destinations (" +
                  std::to_string(end - start + 1) + ") in reverse diagonal.");
  }
  if (!RunTakes(takes)) return;
  Inform(kind == 2 ? "Range of takes downloaded correctly." : "Range of takes successfully written.");
  if (m_autoRead->isChecked()) AutoRead();
}

// The takes in order until one fails (its message comes from the link) or the operator
// cancels the progress box, which a long list shows; the read list is emptied as it no longer
// shows the router.
bool ConnectionsView::RunTakes(const Salvo& takes) {
  // An empty list runs no slice and returns true, so a caller that must not report success for it
  // has to check first, as ExecuteSalvo does.
  QProgressDialog box("Executing takes...", "Cancel", 0, static_cast<int>(takes.size()), this);
  box.setObjectName("takeProgress");
  box.setWindowModality(Qt::WindowModal);
  box.setMinimumDuration(kTakeProgressAfterMs);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Events are processed between slices, so other handlers can run during the loop; the busy mark
  // therefore spans the whole run. This mark and the override cursor must both be undone below, so
  // do not return from inside the loop.
  Document().SetLinkBusy(true);
  bool done = true;
  // With 40 takes the slices are 16, 16 and 8, and the box moves to 16, 32 and 40. A cancel takes
  // effect between slices; takes already sent are not undone.
  for (std::size_t at = 0; done && at < takes.size(); at += kTakeSlice) {
    const std::size_t count = std::min(kTakeSlice, takes.size() - at);
    done = Document().Port().ExecuteTakeList(std::span(takes).subspan(at, count), m_small) ==
           kSuccess;
    box.setValue(static_cast<int>(at + count));
    QApplication::processEvents();  // repaints, and lets the operator cancel
    done = done && !box.wasCanceled();
  }
  Document().SetLinkBusy(false);
  QApplication::restoreOverrideCursor();
  m_readList->clear();
  return done;
}

void ConnectionsView::ExecuteSalvo() {
  if (m_salvo.empty()) return Warn("Can not write an empty salvo.");
  if (RunTakes(m_salvo)) {
    Inform("Salvo successfully written.");
  } else {
    Warn("Salvo write failed.");
  }
  // The read follows a failed or cancelled run too, since earlier slices may already have changed
  // the router.
  if (m_autoRead->isChecked()) AutoRead();
}

// Opens a fresh dialog after each added take until the operator closes it. Every take goes to the
// end of the salvo and is shown and selected before the next dialog appears.
void ConnectionsView::AddTakes() {
  for (;;) {
    RangeDialog dialog(DialogSetup(RangeDialog::Mode::kSingle, "Edit Single Take", "Add", "Close"),
                       Sink(), 1, 1, 1, this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_salvo.emplace_back(static_cast<std::uint16_t>(dialog.Input()),
                         static_cast<std::uint16_t>(dialog.Output()));
    ShowSalvo();
    m_salvoList->setCurrentRow(m_salvoList->count() - 1);
  }
}

void ConnectionsView::ModifyTake() {
  const int row = m_salvoList->currentRow();
  if (row < 0 || row >= static_cast<int>(m_salvo.size())) {
    return Warn("Please select a row to edit first.");
  }
  // The list row is also the index in m_salvo, as ShowSalvo adds the rows in vector order. The
  // reference is used again after the dialog closes, so the salvo must not grow or shrink while it
  // is open.
  TakePair& take = m_salvo[static_cast<std::size_t>(row)];
  RangeDialog dialog(DialogSetup(RangeDialog::Mode::kSingle, "Edit Single Take", "Modify", "Cancel"),
                     Sink(), take.first, take.second, 1, this);
  if (dialog.exec() != QDialog::Accepted) return;
  take = {static_cast<std::uint16_t>(dialog.Input()), static_cast<std::uint16_t>(dialog.Output())};
  // Only this row's text is replaced, which keeps the selection. It is put together here and not
  // by SalvoLine, so a change to the row format concerns both places.
  m_salvoList->item(row)->setText(
      QString("%1\t-->\t%2").arg(take.first).arg(take.second));
  FitListToRows(*m_salvoList);
}

void ConnectionsView::ShowSalvo() {
  // Taken before clear(), which drops the current row. It is restored only if it still exists: row
  // 5 is not selected again when three takes remain.
  const int row = m_salvoList->currentRow();
  m_salvoList->clear();
  for (const TakePair& take : m_salvo) {
    m_salvoList->addItem(QString::fromStdString(SalvoLine(take)));
  }
  FitListToRows(*m_salvoList);
  if (row >= 0 && row < m_salvoList->count()) m_salvoList->setCurrentRow(row);
}

void ConnectionsView::OpenSalvo() {
  const QString path = ChooseFile(false, QString(), "Salvo files (*.svo)");
  if (path.isEmpty()) return;
  if (!std::filesystem::exists(path.toStdString())) {
    return Warn("Could not open file - file does not exist.");
  }
  std::ifstream in(path.toStdString());
  if (!in) return Warn("Could not open file.");
  // The file is read into a local salvo, so a file that cannot be read leaves the present takes,
  // path and label as they were.
  Salvo salvo;
  if (const FileResult result = ReadSalvo(in, salvo); result != FileResult::kOk) {
    return Warn(FileResultText(result));
  }
  m_salvo = std::move(salvo);
  m_salvoPath = path;
  m_fileLabel->setText("File: " + QFileInfo(path).fileName());
  ShowSalvo();
}

// With askName the operator picks the file, otherwise the path of the last open or save is used.
// The new path is remembered only once the file has opened, so cancelling the choice or failing to
// open keeps the earlier one.
void ConnectionsView::SaveSalvo(bool askName) {
  if (m_salvo.empty()) return Warn("Can not write an empty salvo to file.\nFile not written.");
  QString path = m_salvoPath;
  if (askName) {
    path = ChooseFile(true, "new.svo", "Salvo files (*.svo)");
    if (path.isEmpty()) return;
  } else if (path.isEmpty()) {
    return Warn("No filename to save to - please open a file first.");
  }
  std::ofstream out(path.toStdString(), std::ios::trunc);
  if (!out) return Warn("Could not open file.");
  WriteSalvo(out, m_salvo);
  m_salvoPath = path;
  m_fileLabel->setText("File: " + QFileInfo(path).fileName());
}

// Uses the rows as displayed. RunTakes empties that list, so a report made after a range take or
// salvo has no crosspoint lines until the outputs are read again.
std::string ConnectionsView::ReportText() {
  std::vector<std::string> lines;
  for (int i = 0; i < m_readList->count(); ++i) {
    lines.push_back(m_readList->item(i)->text().toStdString());
  }
  std::ostringstream out;
  WriteConnectionReport(out, HeaderTexts(), std::time(nullptr), Document().RouterType(), lines);
  return out.str();
}

}  // namespace lx::omnidiag

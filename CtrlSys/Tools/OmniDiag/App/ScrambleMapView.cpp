#include "OmniDiag/App/ScrambleMapView.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>

#include <ctime>
#include <fstream>
#include <sstream>

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;

QLineEdit* CodeEdit(QWidget* parent, const char* name, std::uint16_t code) {
  auto* edit = new QLineEdit(code == kUnassignedCode ? QString() : QString::number(code), parent);
  edit->setObjectName(name);
  edit->setValidator(new QIntValidator(0, 65534, edit));
  return edit;
}

}  // namespace

ScrambleEntryDialog::ScrambleEntryDialog(const QString& label, std::uint16_t a12,
                                         std::uint16_t a34, const std::string& description,
                                         QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Edit Scramble Map");
  auto* form = new QFormLayout(this);
  form->addRow(new QLabel(label, this));
  m_a12 = CodeEdit(this, "a12", a12);
  m_a34 = CodeEdit(this, "a34", a34);
  m_description = new QLineEdit(QString::fromStdString(description), this);
  m_description->setObjectName("description");
  m_description->setMaxLength(static_cast<int>(kDescriptionChars));
  form->addRow("A1A2:", m_a12);
  form->addRow("A3A4:", m_a34);
  form->addRow("Description:", m_description);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::uint16_t ScrambleEntryDialog::Code(const QLineEdit* edit) {
  return edit->text().isEmpty() ? kUnassignedCode : static_cast<std::uint16_t>(edit->text().toInt());
}

ScrambleMapView::ScrambleMapView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Scramble Map") {
  auto* layout = new QGridLayout(this);
  auto* size = new QLabel(QString("Scramble Table Size: %1").arg(kScrambleMapSize), this);
  size->setObjectName("tableSize");
  m_inputList = new QListWidget(this);
  m_inputList->setObjectName("inputs");
  m_outputList = new QListWidget(this);
  m_outputList->setObjectName("outputs");
  auto* read = new QPushButton("Read", this);
  read->setObjectName("read");
  auto* write = new QPushButton("Write", this);
  write->setObjectName("write");
  auto* reset = new QPushButton("Reset To Defaults", this);
  reset->setObjectName("reset");
  layout->addWidget(size, 0, 0);
  layout->addWidget(new QLabel("Inputs: address, A1A2, A3A4, description", this), 1, 0);
  layout->addWidget(new QLabel("Outputs", this), 1, 1);
  layout->addWidget(m_inputList, 2, 0);
  layout->addWidget(m_outputList, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(read);
  buttons->addWidget(write);
  buttons->addWidget(reset);
  layout->addLayout(buttons, 3, 0, 1, 2);
  connect(read, &QPushButton::clicked, this, [this] { Read(); });
  connect(write, &QPushButton::clicked, this, [this] { Write(); });
  connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
  connect(m_inputList, &QListWidget::itemDoubleClicked, this, [this] { EditRow(false); });
  connect(m_outputList, &QListWidget::itemDoubleClicked, this, [this] { EditRow(true); });
  BuildMenus();
  DocumentChanged();
}

void ScrambleMapView::BuildMenus() {
  QMenu* file = ViewMenu("&File");
  file->addAction("&Open...", this, [this] { Open(false); });
  file->addAction("Open &Map File...", this, [this] { Open(true); });
  file->addAction("&Save", this, [this] { Save(false); });
  file->addAction("Save &As...", this, [this] { Save(true); });
  file->addAction("&Print Report (.TXT format)", this,
                  [this] { PrintReport("new_scr.pdf", "Scramble Map", ReportText()); });
  file->addAction("&Write Report (.TXT file)...", this,
                  [this] { WriteReport("new_scr.txt", ReportText()); });
  QMenu* edit = ViewMenu("&Edit");
  edit->addAction("&Input...", this, [this] { EditRow(false); });
  edit->addAction("&Output...", this, [this] { EditRow(true); });
  edit->addAction("&Clear", this, [this] { Reset(); });
}

void ScrambleMapView::DocumentChanged() {
  DiagDocument& doc = Document();
  const RouterSize size = RouterSizeOf(doc.RouterType());
  m_inputs = std::min<std::size_t>(static_cast<std::size_t>(size.inputs), kScrambleMapSize);
  m_outputs = std::min<std::size_t>(static_cast<std::size_t>(size.outputs), kScrambleMapSize);
  Reset();
  ShowFrame(doc.IsValid() && doc.ScrambleMapMode() != 0);
}

void ScrambleMapView::Reset() {
  m_map = DefaultScrambleMap(m_inputs, m_outputs);
  ShowMap();
}

void ScrambleMapView::ShowMap() {
  const PartitionRecord& first = Document().Levels()[0];
  const auto fill = [](QListWidget* list, const ScrambleSide& side, std::size_t rows, int start) {
    const int selected = list->currentRow();
    list->clear();
    for (std::size_t k = 0; k < rows; ++k) {
      list->addItem(QString::fromStdString(ScrambleRowText(
          start + static_cast<int>(k), side.a12[k], side.a34[k], side.descriptions[k])));
    }
    if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
    FitListToRows(*list);
  };
  fill(m_inputList, m_map.inputs, kScrambleMapSize, first.controllerInput);
  fill(m_outputList, m_map.outputs, m_outputs, first.controllerOutput);
}

void ScrambleMapView::EditRow(bool output) {
  QListWidget* list = output ? m_outputList : m_inputList;
  const int row = list->currentRow();
  if (row < 0) return Warn(output ? "Please select an output first." : "Please select an input first.");
  ScrambleSide& side = output ? m_map.outputs : m_map.inputs;
  const auto k = static_cast<std::size_t>(row);
  ScrambleMap entered = m_map;
  ScrambleSide& edited = output ? entered.outputs : entered.inputs;
  const QString label = QString(output ? "Output Address: %1" : "Input Address: %1").arg(row + 1);
  for (;;) {
    ScrambleEntryDialog dialog(label, edited.a12[k], edited.a34[k], edited.descriptions[k], this);
    if (dialog.exec() != QDialog::Accepted) return;
    edited.a12[k] = dialog.A12();
    edited.a34[k] = dialog.A34();
    edited.descriptions[k] = dialog.Description();
    const std::string problem =
        output ? OutputEntryProblem(entered, k, m_outputs, Document().Levels()[0].controllerOutput)
               : std::string();
    if (problem.empty()) break;
    Warn(problem);  // and again with what was entered
  }
  side.a12[k] = edited.a12[k];
  side.a34[k] = edited.a34[k];
  side.descriptions[k] = edited.descriptions[k];
  ShowMap();
}

void ScrambleMapView::Read() {
  ScrambleTables tables = TablesOf(m_map);
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().ReadScramble(tables);
  }
  if (result != kSuccess) return Warn("Unable to read the Scramble Table of the Router.");
  TakeCodes(tables, m_map);
  ShowMap();
}

void ScrambleMapView::Write() {
  if (m_inputList->count() == 0 && m_outputList->count() == 0) {
    return Warn("No Scramble Map to write.");
  }
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().WriteScramble(TablesOf(m_map));
  }
  if (result == kSuccess) {
    Inform("Scramble Map successfully written.");
  } else {
    Warn("Scramble Map write failed!!");
  }
}

void ScrambleMapView::Open(bool binary) {
  const QString path =
      ChooseFile(false, QString(), binary ? "Map files (*.*)" : "Scramble maps (*.scr *.cfg)");
  if (path.isEmpty()) return;
  std::ifstream in(path.toStdString(), std::ios::binary);
  if (!in) return Warn("Could not open file.");
  FileResult result = FileResult::kOk;
  if (binary) {
    // One more byte than a map holds is enough to tell a file that is too long.
    std::vector<std::uint8_t> bytes(kBinaryMapBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    result = ReadBinaryScrambleMap(bytes, m_inputs, m_outputs, m_map);
  } else {
    result = ReadScrambleMap(in, m_inputs, m_outputs, m_map);
  }
  ShowMap();
  if (result != FileResult::kOk) return Warn(FileResultText(result));
  if (!binary) m_path = path;
}

void ScrambleMapView::Save(bool askName) {
  if (m_inputList->count() == 0 && m_outputList->count() == 0) {
    return Warn("No Scramble Map to save to file.\nFile not written.");
  }
  QString path = m_path;
  if (askName) {
    path = ChooseFile(true, "new.scr", "Scramble maps (*.scr)");
    if (path.isEmpty()) return;
  } else if (path.isEmpty()) {
    return Warn("No filename to save to - please open a file first.");
  }
  std::ofstream out(path.toStdString(), std::ios::trunc);
  if (!out) return Warn("Could not open file");
  WriteScrambleMap(out, m_map, HeaderTexts(), std::time(nullptr));
  m_path = path;
}

std::string ScrambleMapView::ReportText() {
  const PartitionRecord& first = Document().Levels()[0];
  std::ostringstream out;
  WriteScrambleReport(out, m_map, HeaderTexts(), std::time(nullptr), first.controllerInput,
                      first.controllerOutput);
  return out.str();
}

}  // namespace lx::omnidiag

#include "OmniDiag/App/PortTypesView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "OmniDiag/Core/DiagFiles.h"

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;

constexpr const char* kButtonTexts[kPortTypeCodes] = {
    "207M DYNAMIC", "RS232 DTE", "RS232 DCE", "207M MASTER", "207M SLAVE", "207M CONTROLLING",
    "207M CONTROLLED"};
// The four 207M roles beyond dynamic need an Ethernet-capable card.
constexpr std::size_t kFirstCardRole = 3;

}  // namespace

PortTypesView::PortTypesView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Port Types") {
  auto* layout = new QGridLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("ports");
  layout->addWidget(m_list, 0, 0, 3, 1);
  auto* buttons = new QVBoxLayout;
  for (std::size_t code = 0; code < kPortTypeCodes; ++code) {
    m_types[code] = new QRadioButton(kButtonTexts[code], this);
    m_types[code]->setObjectName("type" + QString::number(code));
    buttons->addWidget(m_types[code]);
    connect(m_types[code], &QRadioButton::clicked, this,
            [this, code] { SetSelectedType(static_cast<std::uint8_t>(code)); });
  }
  layout->addLayout(buttons, 0, 1);
  auto* settings = new QGridLayout;
  m_reverseLabel = new QLabel("Reverse Input/Output:", this);
  m_reverse = new QComboBox(this);
  m_reverse->setObjectName("reverse");
  m_reverse->addItems({"No", "Yes"});
  m_takeDelay = new QLineEdit(this);
  m_takeDelay->setObjectName("takeDelay");
  m_takeDelay->setMaxLength(3);
  m_takeDelay->setValidator(new QIntValidator(0, 255, m_takeDelay));
  settings->addWidget(m_reverseLabel, 0, 0);
  settings->addWidget(m_reverse, 0, 1);
  settings->addWidget(new QLabel("Take Delay (fields):", this), 1, 0);
  settings->addWidget(m_takeDelay, 1, 1);
  layout->addLayout(settings, 1, 1);
  auto* actions = new QHBoxLayout;
  auto* read = new QPushButton("Read", this);
  read->setObjectName("read");
  auto* write = new QPushButton("Write", this);
  write->setObjectName("write");
  actions->addWidget(read);
  actions->addWidget(write);
  layout->addLayout(actions, 2, 1);
  connect(read, &QPushButton::clicked, this, [this] { Read(); });
  connect(write, &QPushButton::clicked, this, [this] { Write(); });
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowSelectedType(); });

  QMenu* file = ViewMenu("&File");
  file->addAction("&Open...", this, [this] { Open(); });
  file->addAction("&Save", this, [this] { Save(false); });
  file->addAction("Save &As...", this, [this] { Save(true); });
  DocumentChanged();
}

void PortTypesView::DocumentChanged() {
  DiagDocument& doc = Document();
  if (!doc.IsValid() || !IsSmallMatrix(doc.RouterType())) {
    ShowFrame(false);
    return;
  }
  m_ethernet = doc.IsEthernetCapableCard();
  m_ports = {};
  m_ports.types.assign(static_cast<std::size_t>(RouterSizeOf(doc.RouterType()).inputs), 0);
  m_reverseLabel->setVisible(!m_ethernet);
  m_reverse->setVisible(!m_ethernet);
  Refresh();
  ShowFrame(true);
}

QString PortTypesView::Line(std::size_t port) const {
  return QString("\t%1\t%2").arg(port + 1).arg(QString::fromStdString(PortTypeName(m_ports.types[port])));
}

void PortTypesView::Refresh() {
  const int selected = std::max(m_list->currentRow(), 0);
  {
    // The list is rebuilt with the selection kept: no selection in between is the operator's.
    const QSignalBlocker rebuilding(m_list);
    m_list->clear();
    for (std::size_t port = 0; port < m_ports.types.size(); ++port) m_list->addItem(Line(port));
    if (m_list->count() > 0) m_list->setCurrentRow(std::min(selected, m_list->count() - 1));
  }
  FitListToRows(*m_list);
  const bool any = m_list->count() > 0;
  for (std::size_t code = 0; code < kPortTypeCodes; ++code) {
    m_types[code]->setEnabled(any && (code < kFirstCardRole || m_ethernet));
  }
  m_takeDelay->setText(QString::number(m_ports.takeDelay));
  m_reverse->setCurrentIndex(m_ports.reverse ? 1 : 0);
  if (any) ShowSelectedType();
}

void PortTypesView::ShowSelectedType() {
  const int row = m_list->currentRow();
  // The list always has one of its ports selected once it has any.
  if (row < 0 || static_cast<std::size_t>(row) >= m_ports.types.size()) {
    return ReportInternalError(Sink(), "PortTypesView::ShowSelectedType - selection out of range");
  }
  const std::uint8_t code = m_ports.types[static_cast<std::size_t>(row)];
  for (std::size_t k = 0; k < kPortTypeCodes; ++k) {
    m_types[k]->setAutoExclusive(false);
    m_types[k]->setChecked(k == code);
    m_types[k]->setAutoExclusive(true);
  }
}

void PortTypesView::SetSelectedType(std::uint8_t code) {
  const int row = m_list->currentRow();
  // The buttons are enabled only while the list has ports, one of them selected.
  if (row < 0 || static_cast<std::size_t>(row) >= m_ports.types.size()) {
    return ReportInternalError(Sink(), "PortTypesView::SetSelectedType - selection out of range");
  }
  m_ports.types[static_cast<std::size_t>(row)] = code;
  m_list->item(row)->setText(Line(static_cast<std::size_t>(row)));
  FitListToRows(*m_list);
}

void PortTypesView::Read() {
  PortTypes read{false, 0, std::vector<std::uint8_t>(m_ports.types.size(), 0)};
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().ReadPortTypes(read);
  }
  if (result != kSuccess) return Warn("Unable to read the Port Type data from the Router.");
  m_ports = std::move(read);
  Refresh();
}

void PortTypesView::Write() {
  if (m_ports.types.empty()) return Warn("No Port Types in list to write.");
  m_ports.takeDelay = static_cast<std::uint8_t>(m_takeDelay->text().toInt());
  m_ports.reverse = !m_ethernet && m_reverse->currentIndex() == 1;
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().WritePortTypes(m_ports);
    if (result == kSuccess) WaitBusy(3000);  // the card stores the port types
  }
  if (result != kSuccess) return Warn("Unable to write the Port Config. data.");
  Inform("Port Config. data written.");
  Document().AskAndReset(
      "The controller must be reset for the modified configuration to take effect.\n"
      "Do you want to reset now?");
}

void PortTypesView::Open() {
  const QString path = ChooseFile(false, QString(), "Port type files (*.prt)");
  if (path.isEmpty()) return;
  if (!std::filesystem::exists(path.toStdString())) {
    return Warn("Could not open file - file does not exist.");
  }
  std::ifstream in(path.toStdString(), std::ios::binary);
  if (!in) return Warn("Could not open file.");
  std::vector<std::uint8_t> bytes(kPortTypeFileBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::vector<std::uint8_t> types;
  if (const FileResult result = DecodePortTypes(bytes, m_ports.types.size(), types);
      result != FileResult::kOk) {
    return Warn(FileResultText(result));
  }
  m_ports.types = std::move(types);
  m_path = path;
  Refresh();
}

void PortTypesView::Save(bool askName) {
  if (m_ports.types.empty()) return Warn("No Port Types in list to write to file\nFile not written.");
  QString path = m_path;
  if (askName) {
    path = ChooseFile(true, "new.prt", "Port type files (*.prt)");
    if (path.isEmpty()) return;
  } else if (path.isEmpty()) {
    return Warn("No filename to save to - please open a file first.");
  }
  std::vector<std::uint8_t> bytes;
  if (const FileResult result = EncodePortTypes(m_ports.types, bytes); result != FileResult::kOk) {
    return Warn(FileResultText(result));
  }
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (!out) return Warn("Could not open file.");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  m_path = path;
}

}  // namespace lx::omnidiag

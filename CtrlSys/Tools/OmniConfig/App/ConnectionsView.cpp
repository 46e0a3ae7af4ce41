#include "OmniConfig/App/ConnectionsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "OmniConfig/App/RangeDialog.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

constexpr const char* kNoConfiguration =
    "Invalid router configuration.\nPlease upload the router configuration before attempting "
    "this operation.";
constexpr const char* kStandardTab = "X-Y/Standard";
constexpr const char* kMonoTab = "X-Y/Mono";
constexpr std::uint32_t kOutputFollowSignal = 12;
constexpr std::uint32_t kTakeTimeoutMs = 500;
constexpr std::uint32_t kStandardRead = 0, kMonoRead = 2;

// Models whose card switches no mono channels keep only the standard tab.
bool HasOnlyStandardTab(std::uint32_t productId) {
  switch (productId) {
    case 63: case 67: case 69: case 71: case 72: case 73: case 74: case 75: case 76: case 77:
    case 79: case 96: case 97: case 98:
      return true;
    default:
      return false;
  }
}

// Models that open on the mono tab (when they switch mono channels), and those that keep the
// tab the operator chose.
bool OpensOnMonoTab(std::uint32_t productId) {
  return productId == 12 || productId == 64 || productId == 99 || productId == 100;
}
bool KeepsItsTab(std::uint32_t productId) { return productId == 78 || productId == 102; }

std::uint32_t NumberIn(const QLineEdit& edit) { return TextToUInt(edit.text().toStdString()); }

int Digits(std::uint32_t value) { return static_cast<int>(std::to_string(value).size()); }

QComboBox* ChannelCombo() {
  auto* combo = new QComboBox;
  combo->addItem("1", 1);
  combo->addItem("2", 2);
  return combo;
}

QStringList Columns(bool mono, bool ethernet) {
  QStringList columns = mono ? QStringList{"Mono", "Phys", "Chnl", "-->", "Mono", "Phys", "Chnl"}
                             : QStringList{"Input ", "Output"};
  if (ethernet) columns << " LPR " << "Status";
  return columns;
}

// A mono channel number of a physical port and its channel (1 or 2).
std::uint32_t MonoNumber(std::uint32_t port, std::uint32_t channel) {
  return 2 * port - (channel == 1 ? 1 : 0);
}

}  // namespace

ConnectionsView::ConnectionsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_tabs(new QTabBar),
      m_connectionsLabel(new QLabel("Connections:")),
      m_grid(new QTableWidget(0, 2)) {
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setShowGrid(true);
  m_grid->verticalHeader()->hide();
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* controls = new QVBoxLayout;
  controls->addWidget(BuildRangeGroup());
  controls->addWidget(BuildSingleTakeGroup());
  controls->addWidget(BuildMonoTakeGroup());
  controls->addWidget(BuildMultipleTakesGroup());
  controls->addStretch();
  auto* list = new QVBoxLayout;
  list->addWidget(m_connectionsLabel);
  list->addWidget(m_grid, 2);
  list->addWidget(BuildSalvoGroup(), 1);
  auto* body = new QHBoxLayout;
  body->addLayout(list, 1);
  body->addLayout(controls);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(body);
  BuildContextMenu();
  BuildSalvoActions();
  FillTabs();
  SetColumns();
  connect(m_tabs, &QTabBar::currentChanged, this, [this] { EnterXyMode(); });
  connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
    m_output->setText(QString::number(m_grid->item(row, 0)->data(Qt::UserRole).toUInt()));
  });
}

QGroupBox* ConnectionsView::BuildRangeGroup() {
  m_rangeGroup = new QGroupBox("Physical Output Range");
  m_start = new QLineEdit("1");
  m_end = new QLineEdit("1");
  m_read = new QPushButton("Read Outputs");
  auto* grid = new QGridLayout(m_rangeGroup);
  grid->addWidget(new QLabel("Start"), 0, 0);
  grid->addWidget(m_start, 0, 1);
  grid->addWidget(new QLabel("End"), 1, 0);
  grid->addWidget(m_end, 1, 1);
  grid->addWidget(m_read, 2, 0, 1, 2);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadOutputs(); });
  connect(m_end, &QLineEdit::returnPressed, this, [this] { ReadOutputs(); });
  return m_rangeGroup;
}

QGroupBox* ConnectionsView::BuildSingleTakeGroup() {
  auto* group = new QGroupBox("Single Take");
  m_input = new QLineEdit;
  m_output = new QLineEdit;
  m_take = new QPushButton("Execute");
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel("Input"), 0, 0);
  grid->addWidget(m_input, 0, 1);
  grid->addWidget(new QLabel("Output"), 1, 0);
  grid->addWidget(m_output, 1, 1);
  grid->addWidget(m_take, 2, 0, 1, 2);
  connect(m_take, &QPushButton::clicked, this, [this] { Take(); });
  connect(m_output, &QLineEdit::returnPressed, this, [this] { Take(); });
  return group;
}

QGroupBox* ConnectionsView::BuildMonoTakeGroup() {
  m_monoGroup = new QGroupBox("Physical Mono Take");
  m_monoInput = new QLineEdit;
  m_monoOutput = new QLineEdit;
  for (QLineEdit* edit : {m_monoInput, m_monoOutput}) edit->setMaxLength(4);
  m_monoInputChannel = ChannelCombo();
  m_monoOutputChannel = ChannelCombo();
  m_monoTake = new QPushButton("Execute");
  auto* grid = new QGridLayout(m_monoGroup);
  grid->addWidget(new QLabel("Input"), 0, 0);
  grid->addWidget(m_monoInput, 0, 1);
  grid->addWidget(new QLabel("Channel"), 0, 2);
  grid->addWidget(m_monoInputChannel, 0, 3);
  grid->addWidget(new QLabel("Output"), 1, 0);
  grid->addWidget(m_monoOutput, 1, 1);
  grid->addWidget(new QLabel("Channel"), 1, 2);
  grid->addWidget(m_monoOutputChannel, 1, 3);
  grid->addWidget(m_monoTake, 2, 0, 1, 4);
  connect(m_monoTake, &QPushButton::clicked, this, [this] { MonoTake(); });
  connect(m_monoOutput, &QLineEdit::returnPressed, this, [this] { MonoTake(); });
  m_monoGroup->hide();
  return m_monoGroup;
}

QGroupBox* ConnectionsView::BuildMultipleTakesGroup() {
  auto* group = new QGroupBox("Multiple Takes");
  m_diagonalButton = new QPushButton("Diagonal");
  m_rangeButton = new QPushButton("Range");
  auto* row = new QHBoxLayout(group);
  row->addWidget(m_diagonalButton);
  row->addWidget(m_rangeButton);
  connect(m_diagonalButton, &QPushButton::clicked, this,
          [this] { MultipleTake(RangeShape::kDiagonal); });
  connect(m_rangeButton, &QPushButton::clicked, this, [this] { MultipleTake(RangeShape::kRange); });
  return group;
}

void ConnectionsView::BuildContextMenu() {
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* diagonal = new QAction("Diagonal Take ... ", this);
  diagonal->setShortcut(QKeySequence("Ctrl+D"));
  auto* range = new QAction("Range Take ...\tCtrl-R", this);
  range->setShortcut(QKeySequence("Ctrl+R"));
  m_reverseDiagonal = new QAction("Rev. Diagonal Take...", this);
  connect(diagonal, &QAction::triggered, this, [this] { MultipleTake(RangeShape::kDiagonal); });
  connect(range, &QAction::triggered, this, [this] { MultipleTake(RangeShape::kRange); });
  connect(m_reverseDiagonal, &QAction::triggered, this,
          [this] { MultipleTake(RangeShape::kReverseDiagonal); });
  addActions({diagonal, range, m_reverseDiagonal});
}

void ConnectionsView::Refresh(RefreshReason) {
  m_grid->setRowCount(0);
  m_input->clear();
  m_output->clear();
  m_start->setText("1");
  m_end->setText("1");
  m_model = m_doc.ProductId() == kNoProductId ? RouterModel{} : FindRouterModel(m_doc.ProductId());
  FillTabs();
  EnterXyMode();
  SetColumns();
}

void ConnectionsView::FillTabs() {
  const QSignalBlocker quiet(m_tabs);
  const bool wasMono = m_tabs->count() > 1 && m_tabs->currentIndex() == 1;
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  m_tabs->addTab(kStandardTab);
  if (HasOnlyStandardTab(m_doc.ProductId())) return;
  m_tabs->addTab(kMonoTab);
  const std::uint32_t id = m_doc.ProductId();
  m_tabs->setCurrentIndex(OpensOnMonoTab(id) || (KeepsItsTab(id) && wasMono) ? 1 : 0);
}

bool ConnectionsView::OnMonoTab() const { return m_model.mono && m_tabs->currentIndex() == 1; }

// The limits of the X-Y tabs: the frame's own ports for a standalone frame, the expanded
// system's otherwise; the mono tab counts channels, two per port.
void ConnectionsView::EnterXyMode() {
  if (m_tabs->currentIndex() == 1 && !m_model.mono) {
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(0);
  }
  const bool known = m_doc.ProductId() != kNoProductId;
  const bool standalone = m_doc.IsStandalone();
  m_inputLimit = !known ? 1 : standalone ? m_model.physicalInputs : m_model.controllerInputs;
  m_outputLimit = !known ? 1 : standalone ? m_model.physicalOutputs : m_model.controllerOutputs;
  m_frameOutputs = known ? m_model.physicalOutputs : 1;
  const std::uint32_t factor = m_model.mono ? 2 : 1;
  for (QLineEdit* edit : {m_start, m_end, m_output}) {
    edit->setMaxLength(Digits(factor * m_outputLimit));
  }
  m_input->setMaxLength(Digits(factor * m_inputLimit));
  if (m_end->text().isEmpty() || m_end->text() == "1") {
    m_end->setText(QString::number(OnMonoTab() ? 2 * m_frameOutputs : m_frameOutputs));
  }
  ShowTab();
}

void ConnectionsView::ShowTab() {
  const bool mono = OnMonoTab();
  if (mono != m_monoGroup->isVisible() || !m_model.mono) {
    m_monoInput->clear();
    m_monoOutput->clear();
    m_monoInputChannel->setCurrentIndex(0);
    m_monoOutputChannel->setCurrentIndex(0);
  }
  m_monoGroup->setVisible(mono);
  m_rangeGroup->setTitle(mono ? "Mono Output Range" : "Physical Output Range");
  m_take->setText(mono ? "Execute Mono" : "Execute");
  m_connectionsLabel->setText(mono ? "Mono and Physical Connections:" : "Connections:");
}

bool ConnectionsView::HasFollowLevel() const {
  return m_doc.HasLevelOfType(kOutputFollowSignal, m_model.levels);
}

void ConnectionsView::Refuse(const std::string& text) {
  m_doc.Messages().Show(kApplicationTitle, text, MessageIcon::kExclamation);
}

bool ConnectionsView::HasProductId() {
  if (m_doc.ProductId() != kNoProductId) return true;
  Refuse(kNoConfiguration);
  return false;
}

void ConnectionsView::SetColumns() {
  m_grid->setRowCount(0);
  const QStringList columns = Columns(OnMonoTab(), m_doc.IsEthernetMode());
  m_grid->setColumnCount(static_cast<int>(columns.size()));
  m_grid->setHorizontalHeaderLabels(columns);
}

bool ConnectionsView::ReadOutputs() {
  if (!HasProductId()) return false;
  const bool mono = OnMonoTab();
  const std::uint32_t start = NumberIn(*m_start), end = NumberIn(*m_end);
  const std::string fault = CheckOutputRange(start, end, mono ? 2 * m_outputLimit : m_outputLimit);
  if (!fault.empty()) {
    Refuse(fault);
    return false;
  }
  SetColumns();
  const bool read = m_doc.IsEthernetMode() && HasFollowLevel() ? ReadWithFollow(start, end)
                                                                : ReadPlain(start, end);
  if (!read) {
    Refuse("Unable to read the information from the router.");
    return false;
  }
  if (m_sendReadsToSalvo->isChecked() && !mono) SendReadToSalvo(start);
  return true;
}

bool ConnectionsView::ReadPlain(std::uint32_t start, std::uint32_t end) {
  const bool mono = OnMonoTab();
  std::vector<CrosspointRecord> records;
  if (!m_doc.ReadCrosspoints(start, end - start + 1, mono ? kMonoRead : kStandardRead, records,
                             m_doc.CommandTimeoutMs()) ||
      records.empty()) {
    return false;
  }
  const bool ethernet = m_doc.IsEthernetMode();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto output = start + static_cast<std::uint32_t>(i);
    AddRow(mono ? MonoCrosspointCells(records[i], output, ethernet)
                : CrosspointCells(records[i], output, ethernet, output),
           output);
  }
  return true;
}

bool ConnectionsView::ReadWithFollow(std::uint32_t start, std::uint32_t end) {
  std::vector<CrosspointRecordExt> records;
  if (!m_doc.ReadCrosspointsWithFollow(start, end - start + 1,
                                       OnMonoTab() ? kMonoRead : kStandardRead, records,
                                       m_doc.CommandTimeoutMs()) ||
      records.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto output = start + static_cast<std::uint32_t>(i);
    const CrosspointRecordExt& r = records[i];
    AddRow(CrosspointCells({r[0], r[1], r[2], r[3]}, output, true, r[4]), output);
  }
  return true;
}

void ConnectionsView::AddRow(const std::vector<std::string>& cells, std::uint32_t output) {
  const int row = m_grid->rowCount();
  m_grid->insertRow(row);
  for (std::size_t col = 0; col < cells.size(); ++col) {
    auto* item = new QTableWidgetItem(QString::fromStdString(cells[col]));
    if (col == 0) item->setData(Qt::UserRole, output);
    m_grid->setItem(row, static_cast<int>(col), item);
  }
}

// An input above the router's inputs is refused here, not by the card; on the mono tab both
// numbers count channels.
bool ConnectionsView::Take() {
  if (!HasProductId()) return false;
  const bool mono = OnMonoTab();
  const std::uint32_t factor = mono ? 2 : 1;
  const std::uint32_t input = NumberIn(*m_input), output = NumberIn(*m_output);
  if (input < 1 || input > factor * m_inputLimit) {
    Refuse("Invalid Input");
    return false;
  }
  if (output < 1 || output > factor * m_outputLimit) {
    Refuse("Invalid Output");
    return false;
  }
  return m_doc.ExecuteTakes(mono ? kMonoTake : kXyTake, {{input, output}}, kTakeTimeoutMs);
}

// Ports and channels go to the card as mono channel numbers; the serial link splits them
// again.
bool ConnectionsView::MonoTake() {
  if (!HasProductId()) return false;
  const std::uint32_t output = NumberIn(*m_monoOutput), input = NumberIn(*m_monoInput);
  const std::uint32_t outputChannel = m_monoOutputChannel->currentData().toUInt();
  const std::uint32_t inputChannel = m_monoInputChannel->currentData().toUInt();
  if (output < 1 || output > m_outputLimit) {
    Refuse("Invalid Output");
    return false;
  }
  if (input < 1 || input > m_inputLimit) {
    Refuse("Invalid Input");
    return false;
  }
  return m_doc.ExecuteTakes(
      kMonoTake, {{MonoNumber(input, inputChannel), MonoNumber(output, outputChannel)}},
      kTakeTimeoutMs);
}

bool ConnectionsView::MultipleTake(RangeShape shape) {
  if (!HasProductId()) return false;
  const bool reverse = shape == RangeShape::kReverseDiagonal;
  RangeEntry entry{reverse ? m_outputLimit : 1, 1, m_outputLimit};
  RangeDialog dialog(shape, entry, {m_inputLimit, m_outputLimit, "Input", "Output"},
                     shape == RangeShape::kRange ? "Execute Range Take" : "Execute Diagonal Take",
                     m_doc.Messages(), this);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (!ExecuteList(RangePairs(shape, entry))) return false;
  m_doc.Messages().Show(kApplicationTitle,
                        reverse ? "Range of takes downloaded correctly."
                                : "Range of takes successfully written.",
                        MessageIcon::kInformation);
  return true;
}

// With an output-follow level the card takes the pairs one at a time, and the list stops at
// the first it refuses. The grid no longer shows the router's state afterwards.
bool ConnectionsView::ExecuteList(const std::vector<TakePair>& pairs) {
  bool done = true;
  if (HasFollowLevel()) {
    for (const TakePair& pair : pairs) {
      done = m_doc.ExecuteTakes(kXyTake, {pair}, m_doc.CommandTimeoutMs());
      if (!done) break;
    }
  } else {
    done = m_doc.ExecuteTakes(kXyTake, pairs, m_doc.CommandTimeoutMs());
  }
  m_grid->setRowCount(0);
  return done;
}

}  // namespace lx::omniconfig

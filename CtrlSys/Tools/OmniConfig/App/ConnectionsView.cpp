/*
 * Lets the operator read a router's crosspoints into a grid and send takes to it, one at a time or
 * as a list. Refresh() looks up the model of the document's product id, fills the tabs and enters
 * the X-Y or the machine-control mode; each mode sets m_inputLimit, m_outputLimit and
 * m_frameOutputs, on which the checks, the defaults and the lengths of the edits rely. Reads and
 * takes go through the document, once a product id is known. The tab and the follow option decide
 * which kind is sent.
 */
#include "OmniConfig/App/ConnectionsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

#include "OmniConfig/App/ChopDialog.h"
#include "OmniConfig/App/RangeDialog.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

constexpr const char* kNoConfiguration =
    "Invalid router configuration.\nPlease upload the router configuration before attempting "
    "this operation.";
constexpr const char* kStandardTab = "X-Y/Standard";
constexpr const char* kMonoTab = "X-Y/Mono";
constexpr const char* kMachineControlTab = "Machine Control";
constexpr std::uint32_t kOutputFollowSignal = 12;
constexpr std::uint32_t kTakeTimeoutMs = 500;
constexpr int kRefreshDelayMs = 1000;  // for the card to switch before the outputs are read
constexpr std::uint32_t kStandardRead = 0, kMonoRead = 2;

// The tabs a router model offers: every kind (set 0), the standard tab alone (1), the two
// X-Y tabs opening on the mono one (2), the machine-control tab alone (3), or the two X-Y
// tabs keeping the one chosen (4).
enum TabSet { kAllTabs = 0, kStandardOnly = 1, kXyOpeningMono = 2, kMachineControlOnly = 3, kXyKeeping = 4 };

// Refresh() calls this for routers that have no machine-control ports. An id not listed gets every
// tab, the machine-control one too, but OnTabChanged() turns such a router back from it.
TabSet XyTabSet(std::uint32_t productId) {
  switch (productId) {
    case 12: case 64: case 99: case 100:
      return kXyOpeningMono;
    case 63: case 67: case 69: case 71: case 72: case 73: case 74: case 75: case 76: case 77:
    case 79: case 96: case 97: case 98:
      return kStandardOnly;
    case 78: case 102:
      return kXyKeeping;
    default:
      return kAllTabs;
  }
}

std::uint32_t NumberIn(const QLineEdit& edit) { return TextToUInt(edit.text().toStdString()); }

// Digits(288) is 3, the length an edit needs to hold numbers up to that limit.
int Digits(std::uint32_t value) { return static_cast<int>(std::to_string(value).size()); }

QComboBox* ChannelCombo() {
  auto* combo = new QComboBox;
  combo->addItem("1", 1);
  combo->addItem("2", 2);
  return combo;
}

// The number and order of the names have to match the cells AddRow() gets: two for a standard
// serial read, seven for a mono one, and two more over Ethernet.
QStringList Columns(bool mono, bool ethernet) {
  QStringList columns = mono ? QStringList{"Mono", "Phys", "Chnl", "-->", "Mono", "Phys", "Chnl"}
                             : QStringList{"Input ", "Output"};
  if (ethernet) columns << " LPR " << "Status";
  return columns;
}

// A mono channel number of a physical port and its channel (1 or 2).
std::uint32_t MonoNumber(std::uint32_t port, std::uint32_t channel) {
  // Port 3 gives 5 for channel 1 and 6 for channel 2.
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
  FillTabs(kAllTabs);
  SetColumns();
  // FillTabs() and SelectKind() block the tab bar's signals, so this runs for the operator's
  // changes and not for those two.
  connect(m_tabs, &QTabBar::currentChanged, this, [this] { OnTabChanged(); });
  connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
    // The output comes from the item's data, as column 0 shows the input side and not the output.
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
  m_inputLabel = new QLabel("Input");
  auto* grid = new QGridLayout(group);
  grid->addWidget(m_inputLabel, 0, 0);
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
  auto* group = m_multipleTakes = new QGroupBox("Multiple Takes");
  group->hide();  // until the options show the take buttons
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
  auto* range = m_rangeAction = new QAction("Range Take ...\tCtrl-R", this);
  range->setShortcut(QKeySequence("Ctrl+R"));
  m_reverseDiagonal = new QAction("Rev. Diagonal Take...", this);
  connect(diagonal, &QAction::triggered, this, [this] { MultipleTake(RangeShape::kDiagonal); });
  connect(range, &QAction::triggered, this, [this] { MultipleTake(RangeShape::kRange); });
  connect(m_reverseDiagonal, &QAction::triggered, this,
          [this] { MultipleTake(RangeShape::kReverseDiagonal); });
  m_followAction = new QAction("Enable Output-Follow Take Mode", this);
  m_followAction->setCheckable(true);
  // toggled also fires for setChecked() in code, unlike triggered. UpdateActions() and
  // ApplyOptions() count on that: by changing the check mark they end or start follow mode here.
  connect(m_followAction, &QAction::toggled, this, [this](bool on) {
    m_options.other.followMode = on && FollowAvailable();
    ShowTakeLabels();
  });
  m_chopAction = new QAction("Chop Take...", this);
  connect(m_chopAction, &QAction::triggered, this, [this] { ChopTake(); });
  auto* options = new QAction("Options...", this);
  connect(options, &QAction::triggered, this, [this] { OpenOptions(); });
  addActions({diagonal, range, m_reverseDiagonal, m_chopAction, m_followAction, options});
}

bool ConnectionsView::ChopTake() {
  if (!HasProductId()) return false;
  ChopDialog dialog(m_chop, m_monoChop, {m_inputLimit, m_outputLimit, "Input", "Output"},
                    m_model.mono, m_doc.Messages(), this);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Stays false when the dialog is cancelled, so the result does not tell a cancel from a failed
  // chop; only the failure brings a message.
  bool chopped = false;
  if (confirmed) {
    chopped = m_doc.SendChop(m_monoChop ? kMonoChop : kStereoChop, m_chop, kTakeTimeoutMs);
    m_doc.Messages().Show(kApplicationTitle, chopped ? "Chop downloaded correctly." : "Chop failed.",
                          chopped ? MessageIcon::kInformation : MessageIcon::kExclamation);
  }
  RefreshAfterTake(kRefreshDelayMs);
  return chopped;
}

void ConnectionsView::OpenOptions() {
  // Worked out anew each time, since it changes with the link, the tab and the card's levels.
  m_options.other.followAvailable = FollowAvailable();
  auto* prefs = new ConnPrefPage(m_options.prefs);
  auto* takeFormat = m_machineControlRouter ? new MachineControlPage(m_options.takeFormat) : nullptr;
  auto* salvo = new SalvoPage({m_sendReadsToSalvo->isChecked(), m_showSalvo->isChecked()});
  auto* other = new ConnOtherPage(m_options.other);
  std::vector<std::pair<QWidget*, QString>> pages{{prefs, "Connection Preferences"}};
  if (takeFormat) pages.emplace_back(takeFormat, "Machine Control");
  pages.emplace_back(salvo, "Salvo");
  pages.emplace_back(other, "Other");
  OptionsSheet sheet("Connection Options", pages, this);
  if (sheet.exec() != QDialog::Accepted) return;
  // Without a machine-control page the earlier take format is carried over. The settings are read
  // here while the sheet still exists.
  ApplyOptions({prefs->Settings(), takeFormat ? takeFormat->Settings() : m_options.takeFormat, other->Settings()},
               salvo->Settings());
}

void ConnectionsView::ApplyOptions(const ConnectionOptions& options, const SalvoPrefSettings& salvo) {
  // Has to come first, because TakeFormat() and the calls below read m_options.
  m_options = options;
  m_sendReadsToSalvo->setChecked(salvo.sendAllReads);
  // Reads sent to the salvo window need it shown, so asking for them shows it even if its own
  // option is off.
  m_showSalvo->setChecked(salvo.showSalvoWindow || salvo.sendAllReads);
  m_multipleTakes->setVisible(options.other.showTakeButtons);
  if (m_machineControlMode) {
    m_rangeButton->setEnabled(TakeFormat() == MachineControlFormat::kBroadcast);
  }
  m_followAction->setChecked(options.other.followMode && FollowAvailable());
  UpdateActions();
  ShowTakeLabels();
}

MachineControlFormat ConnectionsView::TakeFormat() const {
  return static_cast<MachineControlFormat>(m_options.takeFormat);
}

// After a take: the outputs read again (after `delayMs`, for the card to switch), and the
// take's numbers stepped as the options say, within the limits.
void ConnectionsView::AfterTake(QLineEdit& input, QLineEdit& output, int delayMs) {
  // Numbers stop at the ends instead of wrapping: with a limit of 288, 287 steps up to 288 and
  // stays there, and 2 steps down to 1 and stays there.
  const auto step = [](QLineEdit& edit, bool up, bool down, std::uint32_t limit) {
    const std::uint32_t n = NumberIn(edit);
    if (up && n < limit) {
      edit.setText(QString::number(n + 1));
    } else if (down && n >= 2) {
      edit.setText(QString::number(n - 1));
    }
  };
  step(input, m_options.prefs.inputIncrement, m_options.prefs.inputDecrement, m_inputLimit);
  step(output, m_options.prefs.outputIncrement, m_options.prefs.outputDecrement, m_outputLimit);
  RefreshAfterTake(delayMs);
}

void ConnectionsView::RefreshAfterTake(int delayMs) {
  if (!m_options.prefs.autoRefresh) return;
  if (delayMs == 0) {
    ReadOutputs();
  } else {
    // The range is read from the edits when the timer fires, not when the take was made. Having
    // the view as its context, the timer is dropped if the view goes first.
    QTimer::singleShot(delayMs, this, [this] { ReadOutputs(); });
  }
}

// Output-follow takes need the card's output-follow level and Ethernet, and are X-Y takes.
bool ConnectionsView::FollowAvailable() const {
  return HasFollowLevel() && m_doc.IsEthernetMode() && !m_machineControlMode &&
         !(m_machineControlRouter && !m_combined);
}

void ConnectionsView::UpdateActions() {
  const bool pureMachineControl = m_machineControlRouter && !m_combined;
  // In the machine-control mode a range take needs the broadcast format; on the X-Y tabs the
  // format does not matter.
  m_rangeAction->setEnabled((!pureMachineControl && !m_machineControlMode) ||
                            TakeFormat() == MachineControlFormat::kBroadcast);
  // Unchecking fires toggled, which clears followMode. Without it Take() would go on sending
  // follow takes after a change to the serial link.
  if (!FollowAvailable() && m_followAction->isChecked()) m_followAction->setChecked(false);
  m_followAction->setEnabled(FollowAvailable());
  m_reverseDiagonal->setEnabled(!pureMachineControl && !m_machineControlMode);
  // The serial line of the frames 71 to 77 and 79 takes no chop.
  m_chopAction->setEnabled(m_doc.ProductId() != kNoProductId && !pureMachineControl &&
                           !m_machineControlMode &&
                           (m_doc.IsEthernetMode() || !IsLx32Family(m_doc.ProductId())));
}

// Starts the view afresh whatever the reason, so typed numbers and both stored ranges are lost.
// The order matters: the mode flags are cleared and the model looked up before the tabs are
// filled, and the tabs are filled before a mode is entered, which asks which tab is current.
void ConnectionsView::Refresh(RefreshReason) {
  m_grid->setRowCount(0);
  m_input->clear();
  m_output->clear();
  // An end of "1" counts as not set: the modes replace it by the frame's last output or port.
  m_xyRange = m_machineControlRange = {"1", "1"};
  m_start->setText("1");
  m_end->setText("1");
  m_machineControlMode = m_combined = m_machineControlRouter = false;
  const std::uint32_t id = m_doc.ProductId();
  m_model = id == kNoProductId ? RouterModel{} : FindRouterModel(id);
  if (id != kNoProductId) {
    m_machineControlRouter = m_model.machineControl;
    m_combined = m_machineControlRouter && IsCombinedRouter(id);
    if (m_machineControlRouter && !m_combined) {
      FillTabs(kMachineControlOnly);
      m_machineControlMode = true;
    } else {
      // A combined router has both kinds of port and starts in the X-Y mode, on the first tab.
      FillTabs(m_combined ? kAllTabs : XyTabSet(id));
    }
  }
  // FillTabs() is silent, so the kind has to be taken over here; OnTabChanged() uses it as the tab
  // being left.
  m_currentKind = KindOf(m_tabs->currentIndex());
  if (m_machineControlMode) {
    EnterMachineControlMode();
  } else {
    EnterXyMode();
  }
  SetColumns();
}

void ConnectionsView::FillTabs(int set) {
  const QSignalBlocker quiet(m_tabs);
  // Has to be asked before the tabs go, since the kind is stored in the tab.
  const bool wasMono = KindOf(m_tabs->currentIndex()) == kMonoKind;
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  const auto add = [this](const char* caption, int kind) {
    // A tab's index depends on the set (the machine-control tab is at 2 or at 0), so the kind
    // travels with the tab as its data.
    m_tabs->setTabData(m_tabs->addTab(caption), kind);
  };
  if (set != kMachineControlOnly) add(kStandardTab, kStandardKind);
  if (set != kMachineControlOnly && set != kStandardOnly) add(kMonoTab, kMonoKind);
  if (set == kAllTabs || set == kMachineControlOnly) add(kMachineControlTab, kMachineControlKind);
  const bool mono = set == kXyOpeningMono || (set == kXyKeeping && wasMono);
  m_tabs->setCurrentIndex(mono ? 1 : 0);
}

int ConnectionsView::KindOf(int index) const {
  return index < 0 || index >= m_tabs->count() ? kStandardKind : m_tabs->tabData(index).toInt();
}

void ConnectionsView::SelectKind(int kind) {
  const QSignalBlocker quiet(m_tabs);
  int index = 0;
  // Counting down leaves the first match; a kind that has no tab gives index 0, and m_currentKind
  // then tells the tab really chosen.
  for (int i = m_tabs->count() - 1; i >= 0; --i) {
    if (KindOf(i) == kind) index = i;
  }
  m_tabs->setCurrentIndex(index);
  m_currentKind = KindOf(index);
}

// A pure machine-control router keeps its one tab, an X-Y router cannot enter the
// machine-control tab; each mode keeps its own range texts.
void ConnectionsView::OnTabChanged() {
  m_previousKind = m_currentKind;
  m_currentKind = KindOf(m_tabs->currentIndex());
  // Enabled for the X-Y tabs; EnterMachineControlMode() turns it off again unless the format is
  // broadcast.
  m_rangeButton->setEnabled(true);
  const bool toMachineControl = m_currentKind == kMachineControlKind;
  // The tab bar has already moved, so a refused change is put back without a signal; the mode and
  // the stored ranges have not been touched yet.
  if (toMachineControl ? !m_machineControlRouter : m_machineControlRouter && !m_combined) {
    SelectKind(m_previousKind);
    return;
  }
  // The edits still hold the range of the tab being left, which goes to the store of that tab's
  // mode. Standard and mono share one.
  const std::pair<QString, QString> edits{m_start->text(), m_end->text()};
  (m_previousKind == kMachineControlKind ? m_machineControlRange : m_xyRange) = edits;
  if (toMachineControl) {
    EnterMachineControlMode();
  } else {
    m_machineControlMode = false;
    // Between the standard and mono tabs the edits stay as they are; a return from the
    // machine-control tab needs the X-Y range put back.
    if (m_previousKind == kMachineControlKind) SetRangeEdits(m_xyRange);
    EnterXyMode();
  }
  SetColumns();
}

// Before the mode's limits apply: the edits still carry the other mode's length.
void ConnectionsView::SetRangeEdits(const std::pair<QString, QString>& range) {
  constexpr int kAnyLength = 32767;
  // setMaxLength() and setText() both cut what is too long: under a limit of 64 ports, "144" would
  // come back as "14".
  for (QLineEdit* edit : {m_start, m_end}) edit->setMaxLength(kAnyLength);
  m_start->setText(range.first);
  m_end->setText(range.second);
}

bool ConnectionsView::OnMonoTab() const {
  return m_model.mono && !m_machineControlMode && KindOf(m_tabs->currentIndex()) == kMonoKind;
}

void ConnectionsView::LimitEdits(std::uint32_t factor) {
  for (QLineEdit* edit : {m_start, m_end, m_output}) {
    // Limits the digits, not the value: with 144 outputs and factor 2 the length is 3, so 999 can
    // still be typed and the checks before a read or a take are needed.
    edit->setMaxLength(Digits(factor * m_outputLimit));
  }
  m_input->setMaxLength(Digits(factor * m_inputLimit));
}

// The limits of the X-Y tabs: the frame's own ports for a standalone frame, the expanded
// system's otherwise; the mono tab counts channels, two per port.
void ConnectionsView::EnterXyMode() {
  if (KindOf(m_tabs->currentIndex()) != kStandardKind && !m_model.mono) SelectKind(kStandardKind);
  m_machineControlMode = false;
  const bool known = m_doc.ProductId() != kNoProductId;
  const bool standalone = m_doc.IsStandalone();
  // Without a product id the limits are 1, which also keeps the edits one digit long.
  m_inputLimit = !known ? 1 : standalone ? m_model.physicalInputs : m_model.controllerInputs;
  m_outputLimit = !known ? 1 : standalone ? m_model.physicalOutputs : m_model.controllerOutputs;
  m_frameOutputs = known ? m_model.physicalOutputs : 1;
  // The factor follows the model and not the tab, so channel numbers fit on a mono router
  // whichever of the two tabs is shown.
  LimitEdits(m_model.mono ? 2 : 1);
  if (m_end->text().isEmpty() || m_end->text() == "1") {
    // With 64 outputs on the frame the end becomes 64, or 128 on the mono tab. Another end typed
    // before is kept.
    m_end->setText(QString::number(OnMonoTab() ? 2 * m_frameOutputs : m_frameOutputs));
  }
  ShowTab();
}

// The ports of a combined router follow its X-Y ports; a pure machine-control router's are
// its outputs.
void ConnectionsView::EnterMachineControlMode() {
  m_machineControlMode = true;
  const std::uint32_t ports = m_combined ? m_model.machineControlPorts : m_model.physicalOutputs;
  m_inputLimit = m_outputLimit = m_doc.IsStandalone() ? ports : m_model.machineControlPorts;
  m_frameOutputs = ports;
  if (m_machineControlRange.second.isEmpty() || m_machineControlRange.second == "1") {
    m_machineControlRange.second = QString::number(ports);
  }
  SetRangeEdits(m_machineControlRange);
  LimitEdits(1);
  // Silent, so entering the mode does not come back through OnTabChanged().
  SelectKind(kMachineControlKind);
  m_rangeButton->setEnabled(TakeFormat() == MachineControlFormat::kBroadcast);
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
  m_connectionsLabel->setText(mono ? "Mono and Physical Connections:" : "Connections:");
  UpdateActions();
  ShowTakeLabels();
}

void ConnectionsView::ShowTakeLabels() {
  const bool follow = m_options.other.followMode && !m_machineControlMode;
  const bool mono = OnMonoTab();
  // Follow wins over mono, the same order in which Take() picks its kind.
  m_take->setText(follow ? "Execute Follow" : mono ? "Execute Mono" : "Execute");
  m_inputLabel->setText(follow ? "Follows" : "Input");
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
  // The columns can change with the tab and the link, so rows read earlier cannot stay under the
  // new headings.
  m_grid->setRowCount(0);
  QStringList columns = Columns(OnMonoTab(), m_doc.IsEthernetMode());
  if (m_machineControlMode && !m_doc.IsEthernetMode()) columns << "Flags";
  m_grid->setColumnCount(static_cast<int>(columns.size()));
  m_grid->setHorizontalHeaderLabels(columns);
}

bool ConnectionsView::ReadOutputs() {
  if (!HasProductId()) return false;
  const bool mono = OnMonoTab();
  const std::uint32_t start = NumberIn(*m_start), end = NumberIn(*m_end);
  // An empty text means the range is good. A refused range leaves the rows of the last read in the
  // grid, as SetColumns() comes later.
  const std::string fault = CheckOutputRange(start, end, mono ? 2 * m_outputLimit : m_outputLimit);
  if (!fault.empty()) {
    Refuse(fault);
    return false;
  }
  SetColumns();
  // The mode is tested before the follow level, so machine-control ports are read without follow
  // even on a router that has the level.
  const bool read = m_machineControlMode                         ? ReadMachineControl(start, end)
                    : m_doc.IsEthernetMode() && HasFollowLevel() ? ReadWithFollow(start, end)
                                                                 : ReadPlain(start, end);
  // The grid is empty by then, since the read methods add rows only after a good answer, so old
  // rows cannot pass for the router's state.
  if (!read) {
    Refuse("Unable to read the information from the router.");
    return false;
  }
  // The salvo gets standard X-Y reads alone; mono channels and machine-control ports are held
  // back.
  if (m_sendReadsToSalvo->isChecked() && !mono && !m_machineControlMode) SendReadToSalvo(start);
  return true;
}

// The ports of a combined router are read past its X-Y outputs and shown by port number.
bool ConnectionsView::ReadMachineControl(std::uint32_t start, std::uint32_t end) {
  const std::uint32_t offset = m_combined ? m_model.physicalInputs : 0;
  const std::uint32_t shown = m_combined ? m_model.physicalOutputs : 0;
  std::vector<CrosspointRecord> records;
  if (!m_doc.ReadCrosspoints(start + offset, end - start + 1, kStandardRead, records,
                             m_doc.CommandTimeoutMs()) ||
      records.empty()) {
    return false;
  }
  const bool ethernet = m_doc.IsEthernetMode();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint32_t port = start + static_cast<std::uint32_t>(i);
    CrosspointRecord r = records[i];
    if (ethernet) {
      // The min() holds the unsigned result at 0 where the subtraction would wrap round to a huge
      // number.
      r[1] -= std::min(r[1], shown);
      AddRow(CrosspointCells(r, port, true, port), port);
    } else {
      AddRow(SerialMachineControlCells(r, port, shown), port);
    }
  }
  return true;
}

bool ConnectionsView::ReadPlain(std::uint32_t start, std::uint32_t end) {
  const bool mono = OnMonoTab();
  const bool ethernet = m_doc.IsEthernetMode();
  // The serial link reads mono outputs by port, two channels each: the channels outside the
  // range are dropped.
  const bool byPort = mono && !ethernet;
  // Channels 4 to 7 lie on ports 2 to 4, which bring channels 3 to 8. The odd end drops 8 and the
  // even start drops 3, leaving the four asked for.
  const std::uint32_t first = byPort ? MonoPort(start) : start;
  const std::uint32_t last = byPort ? MonoPort(end) : end;
  std::vector<CrosspointRecord> records;
  if (!m_doc.ReadCrosspoints(first, last - first + 1, mono ? kMonoRead : kStandardRead, records,
                             m_doc.CommandTimeoutMs()) ||
      records.empty()) {
    return false;
  }
  if (byPort) {
    // The trimming below and the numbering of the rows rely on two records per port, so a short
    // answer counts as a failed read.
    if (records.size() != 2 * (last - first + 1)) return false;
    if (end % 2 == 1) records.pop_back();
    if (start % 2 == 0) records.erase(records.begin());
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The output number is not taken from the record but counted from start, so the records have
    // to be in order and without gaps.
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
    // The fifth value of the record fills the place where ReadPlain() passes the output itself.
    AddRow(CrosspointCells({r[0], r[1], r[2], r[3]}, output, true, r[4]), output);
  }
  return true;
}

void ConnectionsView::AddRow(const std::vector<std::string>& cells, std::uint32_t output) {
  const int row = m_grid->rowCount();
  m_grid->insertRow(row);
  for (std::size_t col = 0; col < cells.size(); ++col) {
    auto* item = new QTableWidgetItem(QString::fromStdString(cells[col]));
    // Clicking the row puts this number into the single take's output edit.
    if (col == 0) item->setData(Qt::UserRole, output);
    m_grid->setItem(row, static_cast<int>(col), item);
  }
}

// An input above the router's inputs is refused here, not by the card; on the mono tab both
// numbers count channels.
bool ConnectionsView::Take() {
  if (!HasProductId()) return false;
  const bool mono = OnMonoTab();
  // On a mono router with 144 inputs the highest number is 144 on the standard tab and 288 on the
  // mono tab.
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
  bool taken = false;
  if (m_machineControlMode) {
    const KindAndPair take = MachineControlSingleTake(TakeFormat(), input, output);
    taken = m_doc.ExecuteTakes(take.kind, {take.pair}, kTakeTimeoutMs);
  } else {
    // Follow mode comes before mono: with both on, the numbers go out as an output-follow take.
    const std::uint32_t kind =
        m_options.other.followMode ? kOutputFollowTake : mono ? kMonoTake : kXyTake;
    taken = m_doc.ExecuteTakes(kind, {{input, output}}, kTakeTimeoutMs);
  }
  AfterTake(*m_input, *m_output, kRefreshDelayMs);
  return taken;
}

// Ports and channels go to the card as mono channel numbers; the serial link splits them
// again.
bool ConnectionsView::MonoTake() {
  if (!HasProductId()) return false;
  const std::uint32_t output = NumberIn(*m_monoOutput), input = NumberIn(*m_monoInput);
  const std::uint32_t outputChannel = m_monoOutputChannel->currentData().toUInt();
  const std::uint32_t inputChannel = m_monoInputChannel->currentData().toUInt();
  // Ports are checked here, not channels, so the limits apply without the factor 2 that Take()
  // uses.
  if (output < 1 || output > m_outputLimit) {
    Refuse("Invalid Output");
    return false;
  }
  if (input < 1 || input > m_inputLimit) {
    Refuse("Invalid Input");
    return false;
  }
  // Input port 3, channel 1 to output port 5, channel 2 is sent as the pair 5, 10. A failed take
  // returns here, with the typed numbers unstepped and no read.
  if (!m_doc.ExecuteTakes(
          kMonoTake, {{MonoNumber(input, inputChannel), MonoNumber(output, outputChannel)}},
          kTakeTimeoutMs)) {
    return false;
  }
  // No delay: with auto refresh on, the outputs are read before this call returns.
  AfterTake(*m_monoInput, *m_monoOutput, 0);
  return true;
}

bool ConnectionsView::MultipleTake(RangeShape shape) {
  if (!HasProductId()) return false;
  const bool reverse = shape == RangeShape::kReverseDiagonal;
  RangeEntry entry{reverse ? m_outputLimit : 1, 1, m_outputLimit};
  RangeDialog dialog(shape, entry, {m_inputLimit, m_outputLimit, "Input", "Output"},
                     shape == RangeShape::kRange ? "Execute Range Take" : "Execute Diagonal Take",
                     m_doc.Messages(), this);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  RefreshAfterTake(kRefreshDelayMs);  // executed or not
  if (!confirmed || !ExecuteList(RangePairs(shape, entry))) return false;
  m_doc.Messages().Show(kApplicationTitle,
                        reverse ? "Range of takes downloaded correctly."
                                : "Range of takes successfully written.",
                        MessageIcon::kInformation);
  return true;
}

// With an output-follow level the card takes the pairs one at a time, and the list stops at
// the first it refuses. The grid no longer shows the router's state afterwards.
bool ConnectionsView::ExecuteList(const std::vector<TakePair>& listed) {
  std::uint32_t kind = m_options.other.followMode ? kOutputFollowTake : kXyTake;
  std::vector<TakePair> pairs = listed;
  if (m_machineControlMode) {
    pairs.clear();
    for (const TakePair& pair : listed) {
      const KindAndPair take = MachineControlListTake(TakeFormat(), pair);
      // One kind goes out for the whole list, the one of the last pair, so the conversion has to
      // give the same kind for all pairs of a format.
      kind = take.kind;
      pairs.push_back(take.pair);
    }
  }
  bool done = true;
  if (HasFollowLevel()) {
    for (const TakePair& pair : pairs) {
      // Pairs the card took before the refused one stay taken; nothing is rolled back here, so
      // false can mean a list half done.
      done = m_doc.ExecuteTakes(kind, {pair}, m_doc.CommandTimeoutMs());
      if (!done) break;
    }
  } else {
    done = m_doc.ExecuteTakes(kind, pairs, m_doc.CommandTimeoutMs());
  }
  // Runs after a failure too, since part of the list may have gone through.
  m_grid->setRowCount(0);
  return done;
}

}  // namespace lx::omniconfig

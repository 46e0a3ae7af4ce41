/*
 * Reads a health record from the router and shows it as read-only indicators, texts and lists, on
 * request or on a timer. DocumentChanged decides which widgets suit the router type, while
 * ReadStatus fills them, hidden ones included. The timer runs only when both m_autoRead and
 * m_active are set; SetActive is the one place that starts it, and ToggleAutoRead and Read go
 * through it. The controller commands are separate calls on the port that report nothing but
 * failure.
 */
#include "OmniDiag/App/SystemStatusView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;
constexpr std::uint32_t kFanReadMs = 1000;

}  // namespace

SystemStatusView::SystemStatusView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "System Status") {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildPanel());
  auto* controls = new QHBoxLayout;
  m_read = new QPushButton("Read", this);
  m_read->setObjectName("read");
  m_auto = new QPushButton("Auto Upload", this);
  m_auto->setObjectName("autoRead");
  m_interval = new QComboBox(this);
  m_interval->addItem("2 sec");
  controls->addWidget(m_read);
  controls->addWidget(m_auto);
  controls->addWidget(new QLabel("Auto read every:", this));
  controls->addWidget(m_interval);
  controls->addStretch();
  layout->addLayout(controls);
  connect(m_read, &QPushButton::clicked, this, [this] { Read(); });
  connect(m_auto, &QPushButton::clicked, this, [this] { ToggleAutoRead(); });
  m_timer.setInterval(static_cast<int>(kStatusPollMs));
  // A tick that finds the link busy is dropped without a warning; the timer keeps running, so the
  // next tick tries again.
  connect(&m_timer, &QTimer::timeout, this, [this] {
    if (!Document().LinkBusy()) Read();
  });

  QMenu* state = ViewMenu("Controller &State");
  QMenu* self = state->addMenu("This Controller");
  // State codes 0 and 1 act on this controller and 2 on the other one, so the code alone selects
  // the target. Reset has its own port call.
  self->addAction("Offline", this, [this] { SetState(0); });
  self->addAction("Standby", this, [this] { SetState(1); });
  self->addAction("Reset", this, [this] { Reset(); });
  state->addMenu("Other Controller")->addAction("Offline", this, [this] { SetState(2); });
  // Needs the finished panel, since it shows and hides widgets that BuildPanel creates.
  DocumentChanged();
}

QCheckBox* SystemStatusView::Indicator(const QString& text, const QString& name) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(name);
  // Shows the frame's state; the operator cannot change it.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without focus the space bar cannot toggle the box either. It stays enabled, so setChecked is
  // the way its state changes.
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

// Creates the widgets for the largest layout once; DocumentChanged later hides those the router
// type lacks. The indicators start as children of the view and move to their group box when added
// to its layout, so Qt's parent chain deletes them.
QWidget* SystemStatusView::BuildPanel() {
  auto* panel = new QWidget(this);
  auto* grid = new QGridLayout(panel);
  auto* resets = new QGroupBox("CPU Has Reset", panel);
  auto* resetRow = new QHBoxLayout(resets);
  m_diagLabel = new QLabel("DIAG", resets);
  m_diag = Indicator("", "diagReset");
  m_matrix = Indicator("MTRX", "matrixReset");
  m_comm = Indicator("COMM", "commReset");
  resetRow->addWidget(m_diagLabel);
  for (QWidget* w : {static_cast<QWidget*>(m_diag), static_cast<QWidget*>(m_matrix),
                     static_cast<QWidget*>(m_comm)}) {
    resetRow->addWidget(w);
  }
  auto* card = new QGroupBox("Control Card", panel);
  auto* cardColumn = new QVBoxLayout(card);
  m_primary = Indicator("In Primary slot", "inPrimarySlot");
  m_healthy = Indicator("Healthy", "healthy");
  m_cardState = new QComboBox(card);
  m_cardState->setObjectName("cardState");
  for (const char* name : CardStateNames()) m_cardState->addItem(name);
  // The combo serves as a display: ShowIndicators selects a row by the card state's number, so the
  // order of CardStateNames() must match those numbers.
  m_cardState->setEnabled(false);
  cardColumn->addWidget(m_primary);
  cardColumn->addWidget(m_healthy);
  cardColumn->addWidget(m_cardState);
  auto* other = new QGroupBox("Other Card", panel);
  auto* otherColumn = new QVBoxLayout(other);
  m_otherHealthy = Indicator("Healthy", "otherHealthy");
  m_otherActive = Indicator("Active", "otherActive");
  otherColumn->addWidget(m_otherHealthy);
  otherColumn->addWidget(m_otherActive);
  otherColumn->addStretch();

  auto* references = new QGroupBox("References", panel);
  auto* refGrid = new QGridLayout(references);
  m_verticalLabel = new QLabel("Vertical Ref.", references);
  m_vertical1 = Indicator("1", "verticalRef1");
  m_vertical2 = Indicator("2", "verticalRef2");
  m_aesLabel = new QLabel("AES Ref.", references);
  m_aes1 = Indicator("1", "aesRef1");
  m_aes2 = Indicator("2", "aesRef2");
  m_clock = Indicator("12 MHz Clock Ok", "clock12MHz");
  m_box1062 = Indicator("Clock Gen. Present", "box1062");
  m_box1063 = Indicator("Video Detect OK", "box1063");
  refGrid->addWidget(m_verticalLabel, 0, 0);
  refGrid->addWidget(m_vertical1, 0, 1);
  refGrid->addWidget(m_vertical2, 0, 2);
  refGrid->addWidget(m_aesLabel, 1, 0);
  refGrid->addWidget(m_aes1, 1, 1);
  refGrid->addWidget(m_aes2, 1, 2);
  refGrid->addWidget(m_clock, 2, 0, 1, 3);
  refGrid->addWidget(m_box1062, 3, 0, 1, 3);
  refGrid->addWidget(m_box1063, 4, 0, 1, 3);

  auto* supplies = new QGroupBox("Power Supplies", panel);
  auto* supplyGrid = new QGridLayout(supplies);
  supplyGrid->addWidget(new QLabel("Present", supplies), 0, 0);
  m_supplyTemperatureLabel = new QLabel("Temp. OK", supplies);
  supplyGrid->addWidget(m_supplyTemperatureLabel, 1, 0);
  // Index k is shown as k + 1 and sits in grid column k + 1, because column 0 holds the captions:
  // k = 0 becomes "supply1" in column 1.
  for (std::size_t k = 0; k < kPowerSupplies; ++k) {
    const QString number = QString::number(k + 1);
    m_supplies[k] = Indicator(number, "supply" + number);
    m_temperatures[k] = Indicator(number, "supplyTemperature" + number);
    supplyGrid->addWidget(m_supplies[k], 0, static_cast<int>(k) + 1);
    supplyGrid->addWidget(m_temperatures[k], 1, static_cast<int>(k) + 1);
  }
  m_aux = new QLabel("Aux data: ", panel);
  m_aux->setObjectName("auxData");
  m_timestamp = new QLabel("Last Timestamp: ", panel);
  m_timestamp->setObjectName("lastTimestamp");
  m_alarms = new QListWidget(panel);
  m_alarms->setObjectName("alarms");
  m_fansLabel = new QLabel("Fans", panel);
  m_fans = new QListWidget(panel);
  m_fans->setObjectName("fans");

  grid->addWidget(resets, 0, 0);
  grid->addWidget(card, 0, 1);
  grid->addWidget(other, 0, 2);
  grid->addWidget(references, 1, 0);
  grid->addWidget(supplies, 1, 1, 1, 2);
  grid->addWidget(m_aux, 2, 0);
  grid->addWidget(m_timestamp, 2, 1);
  grid->addWidget(new QLabel("Alarms", panel), 3, 0);
  grid->addWidget(m_fansLabel, 3, 1);
  grid->addWidget(m_alarms, 4, 0);
  grid->addWidget(m_fans, 4, 1, 1, 2);
  return panel;
}

void SystemStatusView::DocumentChanged() {
  DiagDocument& doc = Document();
  if (!doc.IsValid()) {
    // m_autoRead keeps its value here, so a later SetActive(true) starts the timer again.
    m_timer.stop();
    ShowFrame(false);
    return;
  }
  ShowFrame(true);
  const bool ethernet = doc.IsEthernetCapableCard();
  const StatusLayout layout = LayoutFor(doc.RouterType(), ethernet);
  for (std::size_t k = 0; k < kPowerSupplies; ++k) {
    // The first supply is shown whatever the layout says: supplyColumns of 0 or 1 gives one
    // column, 3 gives k = 0, 1 and 2. The temperature box needs its column and supplyTemperatures
    // as well.
    const bool column = k == 0 || k < layout.supplyColumns;
    m_supplies[k]->setVisible(column);
    m_temperatures[k]->setVisible(column && layout.supplyTemperatures);
  }
  m_supplyTemperatureLabel->setVisible(layout.supplyTemperatures);
  // The m_diag box itself is not hidden. Without the details it stands alone and unlabelled under
  // the group title "CPU Has Reset".
  m_diagLabel->setVisible(layout.cpuResetDetails);
  m_matrix->setVisible(layout.cpuResetDetails);
  m_comm->setVisible(layout.cpuResetDetails);
  for (QWidget* w : {static_cast<QWidget*>(m_verticalLabel), static_cast<QWidget*>(m_vertical1),
                     static_cast<QWidget*>(m_vertical2)}) {
    w->setVisible(layout.verticalRefRow);
  }
  // Three cases: the full row shows the label and both boxes, aesRef1Only shows the label and box
  // 1, and with neither flag the row disappears.
  m_aesLabel->setVisible(layout.aesRefRow || layout.aesRef1Only);
  m_aes1->setVisible(layout.aesRefRow || layout.aesRef1Only);
  m_aes2->setVisible(layout.aesRefRow);
  m_clock->setVisible(layout.clock12MHz);
  m_box1062->setVisible(layout.box1062);
  m_box1062->setText(QString::fromStdString(layout.caption1062));
  m_box1063->setVisible(layout.box1063);
  m_box1063->setText(QString::fromStdString(layout.caption1063));
}

// Also called with the unchanged m_active to apply a new m_autoRead. Starting a timer that already
// runs restarts its interval.
void SystemStatusView::SetActive(bool active) {
  m_active = active;
  if (active && m_autoRead) {
    m_timer.start();
  } else {
    m_timer.stop();
  }
}

// Switching on does not read at once; the first reading comes one interval later, and only if the
// view is active. The interval combo is locked meanwhile.
void SystemStatusView::ToggleAutoRead() {
  m_autoRead = !m_autoRead;
  m_auto->setText(m_autoRead ? "STOP" : "Auto Upload");
  m_interval->setEnabled(!m_autoRead);
  SetActive(m_active);
}

void SystemStatusView::Read() {
  // Stopped first so that no tick falls due during a slow read. On success SetActive restarts it,
  // so the interval counts from the end of one read to the next.
  m_timer.stop();
  bool read = false;
  {
    // The inner block ends the busy scope before the timer restarts or the warning appears.
    BusyScope busy(this);
    read = ReadStatus();
  }
  if (read) {
    SetActive(m_active);
    return;
  }
  // ToggleAutoRead flips the flag, hence the test: calling it unconditionally would switch
  // automatic reading on after a failed manual read. It also resets the button text, and it runs
  // before the warning so that the timer is off while that shows.
  if (m_autoRead) ToggleAutoRead();  // a failed read ends automatic reading
  Warn("Unable to read router status data.");
}

// Returns false before touching a widget if the health record cannot be read, so the previous
// values stay on screen. The document must have at least one level, because the first level's
// signal type takes part in the decoding.
bool SystemStatusView::ReadStatus() {
  DiagDocument& doc = Document();
  HealthRecord health;
  if (doc.Port().ReadHealth(health) != kSuccess) return false;
  ShowIndicators(DecodeIndicators(health, doc.RouterType(), doc.Levels()[0].signalType));
  m_aux->setText(QString::fromStdString(AuxDataText(health.auxiliary)));
  m_timestamp->setText(QString("Last Timestamp: %1").arg(health.lastTimestamp));
  m_alarms->clear();
  for (const std::string& line : AlarmLines(health)) {
    m_alarms->addItem(QString::fromStdString(line));
  }
  // The fan result does not count towards success: a router that gives no fan data still has a
  // valid status.
  ShowFans();
  return true;
}

void SystemStatusView::ShowIndicators(const StatusIndicators& s) {
  const std::pair<QCheckBox*, bool> boxes[] = {
      {m_diag, s.diagReset},         {m_matrix, s.matrixReset},
      {m_comm, s.commReset},         {m_primary, s.inPrimarySlot},
      {m_healthy, s.healthy},        {m_otherHealthy, s.otherHealthy},
      {m_otherActive, s.otherActive}, {m_vertical1, s.verticalRef1},
      {m_vertical2, s.verticalRef2}, {m_aes1, s.aesRef1},
      {m_aes2, s.aesRef2},           {m_clock, s.clock12MHz},
      {m_box1062, s.box1062},        {m_box1063, s.box1063}};
  for (const auto& [box, on] : boxes) box->setChecked(on);
  for (std::size_t k = 0; k < kPowerSupplies; ++k) {
    m_supplies[k]->setChecked(s.supplyPresent[k]);
    m_temperatures[k]->setChecked(s.supplyTemperatureOk[k]);
  }
  m_cardState->setCurrentIndex(s.cardState);
}

// A failed read and an empty answer are treated alike: the list and its caption are hidden rather
// than warned about. They reappear with the next read that returns fans.
void SystemStatusView::ShowFans() {
  std::vector<bool> faulty;
  const bool shown =
      Document().Port().ReadFans(faulty, kFanReadMs) == kSuccess && !faulty.empty();
  m_fans->setVisible(shown);
  m_fansLabel->setVisible(shown);
  m_fans->clear();
  for (const std::string& line : FanLines(faulty)) m_fans->addItem(QString::fromStdString(line));
}

// The displayed card state is not updated here; it changes with the next status read.
void SystemStatusView::SetState(std::uint8_t state) {
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().SetControllerState(state);
  }
  if (result != kSuccess) Warn("Unable to set the state of the controller.");
}

void SystemStatusView::Reset() {
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().ResetController();
  }
  if (result != kSuccess) Warn("Unable to reset the controller.");
}

}  // namespace lx::omnidiag

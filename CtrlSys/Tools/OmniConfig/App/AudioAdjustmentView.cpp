/*
 * Lets a user read and write audio gain, polarity and mono mix through the router document, with
 * an Inputs and an Outputs tab that share one set of number fields, one check box and one list.
 * Read and Write both pass the typed selection through Checked first. A successful Read replaces
 * the tab's map of settings, from which FillList draws the rows; a successful Write ends in a
 * Read. Because the controls are shared, a tab change stores the numbers of the tab being left and
 * restores those of the tab entered.
 */
#include "OmniConfig/App/AudioAdjustmentView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace lx::omniconfig {

namespace {

// As the field's maximum length this also cuts text set by the program, so what GainText returns
// must fit in five characters to show whole.
constexpr int kGainChars = 5;
constexpr const char* kInputError = "Input Error";
// The view first offers twice the model's 512 physical outputs of mono inputs, and its outputs.
constexpr const char* kFirstInputRangeEnd = "1024";
constexpr const char* kFirstOutputRangeEnd = "512";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The key goes into every cell, not just the first, so that SelectInput can take it from whichever
// selected item comes first.
void AddRow(QTableWidget& list, std::uint32_t key, const std::vector<std::string>& cells) {
  const int row = list.rowCount();
  list.insertRow(row);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(Text(cells[c]));
    item->setData(Qt::UserRole, key);
    list.setItem(row, static_cast<int>(c), item);
  }
}

}  // namespace

AudioAdjustmentView::AudioAdjustmentView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_tabs(new QTabBar),
      m_group(new QGroupBox("Mono Selection")),
      m_single(new QRadioButton("Single")),
      m_range(new QRadioButton("Range")),
      m_singleEdit(new QLineEdit("1")),
      m_startEdit(new QLineEdit("1")),
      m_endEdit(new QLineEdit("1")),
      m_gainLabel(new QLabel("Gain:")),
      m_gainEdit(new QLineEdit),
      m_gainSpin(new QScrollBar(Qt::Vertical)),
      m_dbLabel(new QLabel("dB")),
      m_setting(new QCheckBox("Invert Polarity")),
      m_physical(new QCheckBox("Display Mono as Physical Connections")),
      m_read(new QPushButton("Read Inputs")),
      m_write(new QPushButton("Write Inputs")),
      m_list(new QTableWidget) {
  m_tabs->addTab("Inputs");
  m_tabs->addTab("Outputs");
  m_gainEdit->setMaxLength(kGainChars);
  // Up raises the gain.
  m_gainSpin->setInvertedAppearance(true);
  m_gainSpin->setInvertedControls(true);
  // The range keeps the value from going negative, which the casts to std::uint32_t in the
  // valueChanged handler and in Write rely on.
  m_gainSpin->setRange(0, static_cast<int>(kMaxRawGain));
  m_gainSpin->setFixedHeight(m_gainEdit->sizeHint().height());
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* grid = new QGridLayout(m_group);
  grid->addWidget(m_single, 0, 0);
  grid->addWidget(m_singleEdit, 0, 1);
  grid->addWidget(m_range, 1, 0);
  grid->addWidget(m_startEdit, 1, 1);
  grid->addWidget(new QLabel("to"), 1, 2);
  grid->addWidget(m_endEdit, 1, 3);
  auto* gain = new QHBoxLayout;
  gain->addWidget(m_gainLabel);
  gain->addWidget(m_gainEdit);
  gain->addWidget(m_gainSpin);
  gain->addWidget(m_dbLabel);
  gain->addStretch();
  auto* controls = new QVBoxLayout;
  controls->addWidget(m_physical);
  controls->addWidget(m_group);
  controls->addLayout(gain);
  controls->addWidget(m_setting);
  controls->addWidget(m_read);
  controls->addWidget(m_write);
  controls->addStretch();
  auto* body = new QHBoxLayout;
  body->addLayout(controls);
  body->addWidget(m_list, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(body);
  BuildColumns();
  ResetTab();
  // Connected only after the first set-up: adding the first tab already emits currentChanged, and
  // TabChanged would then run before the view is laid out.
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { TabChanged(tab); });
  connect(m_read, &QPushButton::clicked, this, [this] { Read(); });
  connect(m_write, &QPushButton::clicked, this, [this] { Write(); });
  connect(m_physical, &QCheckBox::clicked, this, [this] {
    // The two input layouts differ in their column count (four against three), so the columns are
    // rebuilt before the rows are filled again from the last read.
    BuildColumns();
    if (InputsTab()) FillList();
  });
  // Runs for the user's moves and for setValue alike, but only when the value really changes; code
  // that must be sure of the text therefore sets it as well.
  connect(m_gainSpin, &QScrollBar::valueChanged, this, [this](int raw) {
    m_spinEcho = true;
    m_gainEdit->setText(Text(GainText(static_cast<std::uint32_t>(raw))));
    m_spinEcho = false;
  });
  connect(m_gainEdit, &QLineEdit::textEdited, this, [this] { GainTyped(); });
  connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] {
    if (InputsTab()) SelectInput();
  });
}

// Leaves the list empty, so a caller that wants rows must call FillList afterwards. The cells
// FillList adds have to match the columns chosen here.
void AudioAdjustmentView::BuildColumns() {
  const QStringList columns = !InputsTab()           ? QStringList{" Output ", " Mono Mix "}
                              : m_physical->isChecked() ? QStringList{"Phys Input", " Chnl ", " Gain ", " Polarity "}
                                                        : QStringList{"Mono Input", " Gain ", " Polarity "};
  m_list->clear();
  m_list->setRowCount(0);
  m_list->setColumnCount(static_cast<int>(columns.size()));
  m_list->setHorizontalHeaderLabels(columns);
}

void AudioAdjustmentView::ResetTab() {
  // Acts only while neither button is checked, as at construction; later the user's choice of
  // Single or Range carries over from tab to tab.
  if (!m_single->isChecked() && !m_range->isChecked()) m_single->setChecked(true);
  if (InputsTab()) {
    m_gainSpin->setValue(static_cast<int>(kUnityRawGain));
    m_gainEdit->setText(Text(GainText(kUnityRawGain)));
    m_setting->setText("Invert Polarity");
    m_read->setText("Read Inputs");
    m_write->setText("Write Inputs");
  } else {
    m_setting->setText("Mono Mix Enabled");
    m_read->setText("Read Outputs");
    m_write->setText("Write Outputs");
  }
  Restore({});
  m_setting->setChecked(false);
}

AudioAdjustmentView::Selection AudioAdjustmentView::Current() const {
  return {m_singleEdit->text(), m_startEdit->text(), m_endEdit->text()};
}

void AudioAdjustmentView::Restore(const Selection& s) {
  m_singleEdit->setText(s.single);
  m_startEdit->setText(s.start);
  m_endEdit->setText(s.end);
}

// The order matters: Current() must run before ResetTab, which overwrites the number fields, and
// the saved numbers can be restored only after it. Entering Inputs (tab 0) stores the fields in
// m_saved[1] and brings back m_saved[0]. Gain and check box are not saved: entering Inputs returns
// the gain to unity, and a change to either tab clears the check box.
void AudioAdjustmentView::TabChanged(int tab) {
  const bool inputs = tab == 0;
  m_saved[inputs ? 1 : 0] = Current();  // the tab left behind
  BuildColumns();
  ResetTab();
  for (QWidget* w : std::initializer_list<QWidget*>{m_gainLabel, m_dbLabel, m_gainEdit, m_gainSpin, m_physical}) {
    w->setVisible(inputs);
  }
  m_group->setTitle(inputs ? "Mono Selection" : "Stereo Selection");
  Restore(m_saved[inputs ? 0 : 1]);
  FillList();
}

void AudioAdjustmentView::Refresh(RefreshReason reason) {
  (void)reason;
  const bool shown = m_doc.ProductId() == kAudioProduct && m_doc.IsEthernetMode();
  ShowFrame(shown);
  if (!shown) return;
  // An end of 1 on the Inputs tab is taken for the starting value and widened to 1024; a different
  // end survives the refresh.
  if (m_endEdit->text() == "1" && InputsTab()) {
    m_saved[0] = Current();
    m_saved[0].end = kFirstInputRangeEnd;
    m_endEdit->setText(kFirstInputRangeEnd);
  }
  m_saved[1] = Current();
  m_saved[1].end = kFirstOutputRangeEnd;
}

// The typed numbers must be integers; then the selection must lie within the tab's limit.
bool AudioAdjustmentView::Checked(std::uint32_t& first, std::uint32_t& count) {
  // The caller's first and count are set only on success.
  AudioSelection selection;
  selection.single = m_single->isChecked();
  bool ok[3] = {};
  // All three fields must parse, whichever button is checked, so an empty range end stops a Single
  // selection too. A number beyond 32 bits, such as 5000000000, still counts as an integer here.
  selection.number = m_singleEdit->text().trimmed().toLongLong(&ok[0]);
  selection.start = m_startEdit->text().trimmed().toLongLong(&ok[1]);
  selection.end = m_endEdit->text().trimmed().toLongLong(&ok[2]);
  if (!(ok[0] && ok[1] && ok[2])) {
    m_doc.Messages().Show(kApplicationTitle, "Please enter an integer.", MessageIcon::kExclamation);
    return false;
  }
  const CheckedSelection checked = CheckAudioSelection(selection, InputsTab() ? kMonoInputs : kAudioOutputs);
  if (!checked.fault.empty()) {
    m_doc.Messages().Show(kInputError, checked.fault, MessageIcon::kExclamation);
    return false;
  }
  first = checked.first;
  count = checked.count;
  return true;
}

bool AudioAdjustmentView::Read() {
  std::uint32_t first = 0, count = 0;
  if (!Checked(first, count)) return false;
  if (InputsTab()) {
    std::vector<std::uint32_t> gains;
    std::vector<bool> inverted;
    if (!m_doc.ReadAudioInputs(first, count, gains, inverted)) return false;
    // One index walks both vectors below, so unequal lengths end the read here, before the old map
    // is cleared; a failed read thus leaves the list as it was.
    if (gains.size() != inverted.size()) return false;
    m_inputs.clear();
    for (std::size_t i = 0; i < gains.size(); ++i) {
      // Keys are the numbers the user sees: with first 5 and three gains they are 5, 6 and 7.
      m_inputs[first + static_cast<std::uint32_t>(i)] = {gains[i], inverted[i]};
    }
  } else {
    std::vector<bool> mix;
    if (!m_doc.ReadAudioOutputs(first, count, mix)) return false;
    m_outputs.clear();
    for (std::size_t i = 0; i < mix.size(); ++i) m_outputs[first + static_cast<std::uint32_t>(i)] = mix[i];
  }
  FillList();
  return true;
}

bool AudioAdjustmentView::Write() {
  std::uint32_t first = 0, count = 0;
  if (!Checked(first, count)) return false;
  // One gain and one check box state go to the whole selection. The gain comes from the scroll
  // bar, not from the text, which is why GainTyped must keep the bar in step.
  const bool written =
      InputsTab() ? m_doc.WriteAudioInputs(first, count, static_cast<std::uint32_t>(m_gainSpin->value()),
                                           m_setting->isChecked())
                  : m_doc.WriteAudioOutputs(first, count, m_setting->isChecked());
  // What the router now holds.
  return written && Read();
}

void AudioAdjustmentView::GainTyped() {
  if (m_spinEcho) return;
  const TypedGain typed = RawGainOf(m_gainEdit->text().toStdString());
  // Without the blocker, valueChanged would replace the text with GainText's form while the user
  // is still typing. The field is rewritten only when the typed gain had to be clamped.
  const QSignalBlocker quiet(m_gainSpin);
  m_gainSpin->setValue(static_cast<int>(typed.raw));
  if (typed.clamped) m_gainEdit->setText(Text(GainText(typed.raw)));
}

void AudioAdjustmentView::SelectInput() {
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  const auto it = m_inputs.find(selected.front()->data(Qt::UserRole).toUInt());
  if (it == m_inputs.end()) return;
  m_setting->setChecked(it->second.inverted);
  m_gainSpin->setValue(static_cast<int>(it->second.gain));
  // Needed besides setValue, which emits nothing when the bar already stands at this gain and
  // would leave the old text in place.
  m_gainEdit->setText(Text(GainText(it->second.gain)));
}

// Draws from the maps without asking the router, so returning to a tab shows what was last read
// there, or no rows before a first read.
void AudioAdjustmentView::FillList() {
  m_list->setRowCount(0);
  if (!InputsTab()) {
    for (const auto& [output, on] : m_outputs) AddRow(*m_list, output, OutputCells(output, on));
    return;
  }
  for (const auto& [mono, setting] : m_inputs) {
    AddRow(*m_list, mono,
           m_physical->isChecked() ? PhysicalInputCells(mono, setting) : MonoInputCells(mono, setting));
  }
}

}  // namespace lx::omniconfig

/*
 * Edits the switch point setup of a router through three separate sets of changes: the table
 * entries, the dual reference choice and the reference formats. ReadOutputs fills m_entries,
 * ApplyChanges edits the selected ones in memory, and WriteChanges sends each set whose modified
 * flag is raised. The document object holds the dual reference and format values, while the table
 * entries live in the view. Refresh must run before the other actions, because it sets the product
 * and the output limit they work with. ConfigureForModel rebuilds columns, choices and rows
 * whenever the product, the entries or the dual reference setting may have changed.
 */
#include "OmniConfig/App/SwitchPointView.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "OmniConfig/App/SerialEEStatusWindow.h"
#include "OmniConfig/Core/RouterModels.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

// Four digits cap a typed output number at 9999; the real limit is m_outputLimit, checked in
// ReadOutputs.
constexpr int kRangeDigits = 4;

std::uint32_t NumberIn(const QLineEdit& edit) { return TextToUInt(edit.text().toStdString()); }

}  // namespace

SwitchPointView::SwitchPointView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_start(new QLineEdit),
      m_end(new QLineEdit),
      m_read(new QPushButton("Read Outputs")),
      m_apply(new QPushButton("Apply Changes to Selected Outputs")),
      m_write(new QPushButton("Write Changes")),
      m_list(new QTableWidget(0, 1)),
      m_redundant(new QRadioButton("Redundant")),
      m_dual(new QRadioButton("Dual")) {
  // The validator lets an empty field through as well as digits, so ReadOutputs still has to check
  // the numbers.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
  for (QLineEdit* edit : {m_start, m_end}) {
    edit->setValidator(digits);
    edit->setMaxLength(kRangeDigits);
  }
  // Whole rows are selected, and several at once, because ApplyChanges works on row ranges and
  // takes the entry from column 0.
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* controls = new QVBoxLayout;
  auto* range = new QGridLayout;
  range->addWidget(new QLabel("Start"), 0, 0);
  range->addWidget(m_start, 0, 1);
  range->addWidget(new QLabel("End"), 1, 0);
  range->addWidget(m_end, 1, 1);
  range->addWidget(m_read, 2, 0, 1, 2);
  controls->addLayout(range);
  auto* choices = new QGridLayout;
  controls->addLayout(choices);
  BuildChoice(SwitchChoice::kReference, "Use Video Reference 1", "Use Video Reference 2");
  BuildChoice(SwitchChoice::kReclock, "*Use Re-clocker", "*Bypass Re-clocker");
  BuildChoice(SwitchChoice::kFieldFrame, "Switch on Field Boundary", "Switch on Frame Boundary");
  BuildChoice(SwitchChoice::kLine, "Switch on HD Line", "Switch on SD Line");
  BuildChoice(SwitchChoice::kCrossfade, "Disable Crossfade", "Enable Crossfade");
  int row = 0;
  // The map is walked in the order of the SwitchChoice values, so these decide the rows on screen
  // and not the order of the BuildChoice calls. The boxes have to be built before this loop.
  for (auto& [choice, pair] : m_choices) {
    choices->addWidget(pair.off, row, 0);
    choices->addWidget(pair.on, row++, 1);
  }
  controls->addWidget(m_apply);
  auto* dualGroup = new QGroupBox("Dual Video Reference Option:");
  auto* dualRow = new QHBoxLayout(dualGroup);
  // The two radios share this group box as their parent, which makes them exclude each other
  // without touching the format radios elsewhere in the view.
  dualRow->addWidget(m_redundant);
  dualRow->addWidget(m_dual);
  controls->addWidget(dualGroup);
  controls->addWidget(BuildReferenceOptions());
  controls->addStretch();
  controls->addWidget(m_write);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(controls);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadOutputs(); });
  connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(m_write, &QPushButton::clicked, this, [this] { WriteChanges(); });
  // clicked comes from a user's press and not from setChecked, so ShowDualReference can set the
  // radios without being taken for an edit.
  connect(m_redundant, &QRadioButton::clicked, this, [this] { DualChosen(false); });
  connect(m_dual, &QRadioButton::clicked, this, [this] { DualChosen(true); });
  // Comes last because Refresh uses the list, the choices and the reference group built above. The
  // reason kLinkChanged keeps it from reading the card while the view is being constructed.
  Refresh(kLinkChanged);
}

// Builds one row of format radios per reference and returns the group for the caller to place. The
// format value itself is the button id, so a click hands over the code to store and
// ReferenceFormat can find a radio by its code.
QGroupBox* SwitchPointView::BuildReferenceOptions() {
  m_referenceGroup = new QGroupBox("NTSC/PAL Reference Options");
  auto* grid = new QGridLayout(m_referenceGroup);
  const std::pair<const char*, std::uint32_t> formats[] = {
      {"1080i", kFormat1080i}, {"720p", kFormat720p}, {"1080p", kFormat1080p}};
  for (std::size_t r = 0; r < 2; ++r) {
    const int row = static_cast<int>(r);
    grid->addWidget(m_referenceLabels[r] = new QLabel(r == 0 ? "Ref1:" : "Ref2:"), row, 0);
    // All the radios end up under the same parent, where they would exclude one another across
    // both rows. A button group for each reference lets each row keep its own choice.
    m_referenceFormats[r] = new QButtonGroup(this);
    int column = 1;
    for (const auto& [name, format] : formats) {
      auto* radio = new QRadioButton(name);
      m_referenceFormats[r]->addButton(radio, static_cast<int>(format));
      grid->addWidget(radio, row, column++);
    }
    connect(m_referenceFormats[r], &QButtonGroup::idClicked, this, [this, r](int format) {
      // r counts from 0 while references count from 1, so the second row (r = 1) reports reference
      // 2.
      ReferenceFormatChosen(r + 1, static_cast<std::uint32_t>(format));
    });
  }
  return m_referenceGroup;
}

// `reference` is 1 or 2; a 0 wraps round in the subtraction and at() throws. `format` must be one
// of the three ids given to the group, since button() returns null for any other and the result is
// dereferenced.
QRadioButton& SwitchPointView::ReferenceFormat(std::size_t reference, std::uint32_t format) {
  return *static_cast<QRadioButton*>(
      m_referenceFormats.at(reference - 1)->button(static_cast<int>(format)));
}

// Shown only when read from the card; a redundant reference has one format for both.
void SwitchPointView::ShowReferenceOptions() {
  // Copies the document's format codes into the radios. It also clears m_referenceModified and
  // saves the codes as the state RestoreSwitchPoints goes back to, so a caller that must keep a
  // pending edit flagged has to put the flag back, as DualChosen does.
  const bool valid = m_doc.ReferenceOptionsValid();
  m_referenceGroup->setVisible(valid);
  if (!valid) return;
  const bool dual = m_doc.DualReferenceOn();
  m_referenceLabels[0]->setText(dual ? "Ref1:" : "Ref1&Ref2:");
  m_referenceLabels[1]->setVisible(dual);
  for (std::size_t r = 0; r < 2; ++r) {
    const std::uint32_t code = m_doc.SwitchPointAt(r + 1).code;
    // A code other than 1080p or 720p is shown as 1080i; the document's own code is not changed by
    // this.
    const std::uint32_t format = code == kFormat1080p || code == kFormat720p ? code : kFormat1080i;
    for (QAbstractButton* radio : m_referenceFormats[r]->buttons()) radio->setVisible(r == 0 || dual);
    // setChecked does not raise idClicked, so showing a format never runs ReferenceFormatChosen.
    ReferenceFormat(r + 1, format).setChecked(true);
  }
  m_referenceModified = false;
  m_doc.SaveSwitchPoints();
}

void SwitchPointView::ReferenceFormatChosen(std::size_t reference, std::uint32_t format) {
  // Pressing the radio of the format already stored is no edit and brings no message.
  if (m_doc.SwitchPointAt(reference).code == format) return;
  m_doc.SetSwitchPointCode(reference, format);
  m_referenceModified = true;
  m_doc.Messages().Show(kApplicationTitle,
                        "Select 'Write Changes' button to save NTSC/PAL Reference Option",
                        MessageIcon::kExclamation);
}

// A card that refuses them is taken as one without them.
bool SwitchPointView::WriteReferenceOptions() {
  // False means "nothing was written", whether there was nothing to send or the card refused.
  // WriteChanges uses the answer only for its summary text.
  if (!m_doc.IsEthernetMode() || !m_doc.ReferenceOptionsValid() || !m_referenceModified) {
    return false;
  }
  if (m_doc.WriteSwitchPoints()) {
    m_referenceModified = false;
    // Saved only after the card took the codes, so that a later restore in ReadOutputs goes back
    // to what was written.
    m_doc.SaveSwitchPoints();
    return true;
  }
  // With the options marked invalid, ShowReferenceOptions hides the group and later calls of this
  // method stop at the first check.
  m_doc.SetReferenceOptionsValid(false);
  m_doc.Messages().Show(kApplicationTitle, "Write of NTSC/PAL Reference Option Failed.",
                        MessageIcon::kInformation);
  ShowReferenceOptions();
  return false;
}

// The boxes of a pair exclude each other; both off leaves the outputs as they are.
void SwitchPointView::BuildChoice(SwitchChoice choice, const char* off, const char* on) {
  Pair pair{new QCheckBox(off), new QCheckBox(on)};
  // Only ticking a box acts on its partner. With "off" ticked, ticking "on" unticks "off"; that
  // raises toggled(false), which does nothing, so the two handlers cannot chase each other.
  connect(pair.off, &QCheckBox::toggled, pair.on, [box = pair.on](bool checked) {
    if (checked) box->setChecked(false);
  });
  connect(pair.on, &QCheckBox::toggled, pair.off, [box = pair.off](bool checked) {
    if (checked) box->setChecked(false);
  });
  m_choices.emplace(choice, pair);
}

QCheckBox& SwitchPointView::Box(SwitchChoice choice, bool on) {
  const Pair& pair = m_choices.at(choice);
  return on ? *pair.on : *pair.off;
}

// After a card read the view reads what it depends on: whether the frame is the main one
// (expansion) and the dual reference option.
void SwitchPointView::Refresh(RefreshReason reason) {
  // The entries belong to the previous state of the link or card, so the rows, the entries and all
  // three modified flags are dropped together, without asking the user.
  m_list->setRowCount(0);
  m_entries.clear();
  m_entriesModified = m_dualModified = m_referenceModified = false;
  for (auto& [choice, pair] : m_choices) {
    pair.off->setChecked(false);
    pair.on->setChecked(false);
  }
  m_productId = m_doc.ProductId();
  const bool supported = m_productId != kNoProductId && HasSwitchPointSetup(m_productId);
  ShowFrame(supported);
  if (!supported) return;
  if (reason == kCardRead && m_doc.IsEthernetMode()) {
    // The expansion result is not used here. The reads must come before the questions to the
    // document below, because whether the frame is main and which reference option is on depend on
    // them.
    ExpansionSettings expansion{};
    m_doc.ReadExpansion(expansion);
    m_doc.ReadDualReference();
  }
  const RouterModel& model = FindRouterModel(m_productId);
  // m_outputLimit bounds the "End" field: a standalone frame allows its own outputs, any other the
  // controller's count. The suggested end is the physical count in both cases.
  m_outputLimit = m_doc.IsStandalone() ? model.physicalOutputs : model.controllerOutputs;
  const bool main = m_doc.IsMain();
  // On a frame that is not main, entries can be neither read nor edited. The write button stays
  // enabled for the dual reference option.
  for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_read, m_apply}) w->setEnabled(main);
  m_start->setText("1");
  m_end->setText(QString::number(model.physicalOutputs));
  ConfigureForModel();
  ShowReferenceOptions();
}

void SwitchPointView::ShowDualReference() {
  // Until the option has been read there is nothing to show, and the radios stay as they are.
  if (!m_doc.DualReferenceRead()) return;
  const bool option = HasDualReferenceOption(m_productId);
  // A model without the option shows "Redundant" with both radios disabled, whatever the document
  // holds.
  const bool dual = option && m_doc.DualReferenceOn();
  (dual ? m_dual : m_redundant)->setChecked(true);
  m_redundant->setEnabled(option);
  m_dual->setEnabled(option);
}

// Lays the view out for the product and the current dual reference setting. The headers and the
// cells both come from SwitchPointColumns with the same arguments, so the column count must be set
// here before FillList puts cells into it.
void SwitchPointView::ConfigureForModel() {
  ShowDualReference();
  const bool dual = m_doc.DualReferenceRead() && m_doc.DualReferenceOn();
  QStringList titles{"Output"};
  for (SwitchChoice column : SwitchPointColumns(m_productId, dual)) {
    titles << QString::fromStdString(SwitchPointColumnTitle(column));
  }
  m_list->setColumnCount(static_cast<int>(titles.size()));
  m_list->setHorizontalHeaderLabels(titles);
  // A frame that is not main is offered no choices, which hides every pair. Hidden boxes keep
  // their ticks, and Chosen therefore ignores them.
  const std::vector<SwitchChoice> offered =
      m_doc.IsMain() ? SwitchPointChoices(m_productId, dual) : std::vector<SwitchChoice>{};
  for (auto& [choice, pair] : m_choices) {
    const bool shown = std::ranges::find(offered, choice) != offered.end();
    pair.off->setVisible(shown);
    pair.on->setVisible(shown);
  }
  FillList();
}

void SwitchPointView::DualChosen(bool dual) {
  // The flag flips on each real change, so going there and back cancels out: from "Redundant", a
  // press of "Dual" sets it, and a press of "Redundant" clears it again. Pressing the radio that
  // is already on changes nothing. The comparison must come before SetDualReferenceOn.
  if (m_doc.DualReferenceOn() != dual) m_dualModified = !m_dualModified;
  m_doc.SetDualReferenceOn(dual);
  ConfigureForModel();
  if (m_doc.ReferenceOptionsValid()) {
    // ShowReferenceOptions clears the modified flag, which would lose track of a format edit still
    // waiting to be written.
    const bool modified = m_referenceModified;
    ShowReferenceOptions();  // one format for both, or one each
    m_referenceModified = modified;
  }
  if (m_dualModified) {
    m_doc.Messages().Show(kApplicationTitle,
                          "Select 'Write Changes' button to save Dual Reference Option choice",
                          MessageIcon::kExclamation);
  }
}

void SwitchPointView::FillList() {
  const bool dual = m_doc.DualReferenceRead() && m_doc.DualReferenceOn();
  const std::vector<SwitchChoice> columns = SwitchPointColumns(m_productId, dual);
  // Rows follow m_entries one to one. Calling this again is fine after edits: setItem deletes the
  // item it replaces, and the table owns the new ones.
  m_list->setRowCount(static_cast<int>(m_entries.size()));
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const int row = static_cast<int>(i);
    // The output number is the first output read plus the index, padded to eight characters: with
    // m_first 5, index 2 is output 7.
    auto* output = new QTableWidgetItem(
        QString::asprintf("%8u", m_first + static_cast<std::uint32_t>(i)));
    // The index into m_entries travels with the row, and ApplyChanges reads it back from here.
    output->setData(Qt::UserRole, static_cast<int>(i));
    m_list->setItem(row, 0, output);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      m_list->setItem(row, static_cast<int>(c + 1),
                      new QTableWidgetItem(QString::fromStdString(
                          SwitchPointCell(columns[c], m_entries[i]))));
    }
  }
}

bool SwitchPointView::ReadOutputs() {
  const std::uint32_t start = NumberIn(*m_start), end = NumberIn(*m_end);
  // Outputs count from 1. An end below the start is reported as an invalid start too, and nothing
  // has been changed at this point.
  if (start == 0 || end < start) {
    m_doc.Messages().Show(kApplicationTitle, "Invalid Start Output", MessageIcon::kExclamation);
    return false;
  }
  if (end > m_outputLimit) {
    m_doc.Messages().Show(kApplicationTitle, "Invalid End Output", MessageIcon::kExclamation);
    return false;
  }
  // Asked before anything is cleared, so that "Cancel" leaves the list and all pending edits in
  // place.
  if ((m_entriesModified || m_dualModified || m_referenceModified) &&
      !m_doc.Messages().Ask(kApplicationTitle,
                            "You have not written your changes to the router ('Write Changes' "
                            "button).\nIf you continue, all edits will be lost!\nSelect "
                            "'Cancel' to exit, keeping changes.\nSelect 'OK' to continue.  "
                            "Changes will be lost!",
                            MessageIcon::kExclamation)) {
    return false;
  }
  m_entries.clear();
  m_list->setRowCount(0);
  // Reading the option again replaces a dual reference choice that was never written, which is why
  // its flag can be cleared next.
  m_doc.ReadDualReference();
  m_entriesModified = m_dualModified = false;
  m_doc.RestoreSwitchPoints();  // the reference options as last read or written
  // Also clears m_referenceModified when the options are valid, the third of the flags covered by
  // the question above.
  ShowReferenceOptions();
  m_first = start;
  std::vector<SwitchPointEntry> entries;
  // Both ends count: outputs 5 to 8 ask for 8 - 5 + 1 = 4 entries from output 5.
  const bool read = m_doc.ReadSwitchPointTable(end - start + 1, start, entries);
  // Rows get their output numbers from their position, so an answer of another length cannot be
  // matched to outputs and is dropped; the list stays empty.
  if (read && entries.size() != end - start + 1) {
    m_doc.Messages().Show(kApplicationTitle,
                          "Number of outputs and Output Vector size did not match\nNumber of "
                          "Outputs = " + std::to_string(end - start + 1) +
                              " Vector size = " + std::to_string(entries.size()),
                          MessageIcon::kExclamation);
  } else if (read) {
    m_entries = std::move(entries);
  }
  // Runs after a failed read too, since the dual reference setting read above can change the
  // columns and choices.
  ConfigureForModel();
  return read;
}

// Three answers: true for the second box, false for the first, and nothing when neither counts,
// which leaves that flag of the entries alone. A ticked box counts only while visible, so a choice
// hidden by a change of the dual reference setting is not applied.
std::optional<bool> SwitchPointView::Chosen(SwitchChoice choice) const {
  const Pair& pair = m_choices.at(choice);
  if (pair.on->isVisible() && pair.on->isChecked()) return true;
  if (pair.off->isVisible() && pair.off->isChecked()) return false;
  return std::nullopt;
}

bool SwitchPointView::ApplyChanges() {
  const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
  if (ranges.isEmpty()) {
    m_doc.Messages().Show(kApplicationTitle,
                          "Outputs need to be selected before edits can be applied",
                          MessageIcon::kNone);
    return false;
  }
  const SwitchPointEdit edit{Chosen(SwitchChoice::kReclock), Chosen(SwitchChoice::kFieldFrame),
                             Chosen(SwitchChoice::kLine), Chosen(SwitchChoice::kCrossfade),
                             Chosen(SwitchChoice::kReference)};
  for (const QTableWidgetSelectionRange& range : ranges) {
    for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
      const auto index = static_cast<std::size_t>(m_list->item(row, 0)->data(Qt::UserRole).toInt());
      // The flag gathers with |= so that a later row without a change cannot clear what an earlier
      // one set. Changes stay in m_entries until WriteChanges.
      m_entriesModified |= ApplySwitchPointEdit(m_productId, edit, m_entries.at(index));
    }
  }
  FillList();
  return true;
}

// With the update mode "write all" the dual reference goes even unchanged, and the card
// commits everything.
bool SwitchPointView::WriteChanges() {
  // Sends the dual reference first, then the entries, then the reference formats. Each flag is
  // cleared as soon as its part succeeded, so after a failure the parts not yet sent are still
  // marked for the next press.
  const bool writeAll = m_doc.SerialEEUpdateMode() == kSerialEEWriteAll;
  bool dualWritten = false, pointsWritten = false;
  if (m_doc.DualReferenceRead() && (m_dualModified || writeAll)) {
    // A failure ends the whole write here; the entries and formats are not attempted.
    if (!m_doc.WriteDualReference()) return false;
    m_dualModified = false;
    dualWritten = true;
  }
  if (!m_entries.empty() && m_entriesModified) {
    if (!m_doc.WriteSwitchPointTable(m_first, m_entries)) return false;
    m_entriesModified = false;
    pointsWritten = true;
  }
  const bool referenceWritten = WriteReferenceOptions();
  // Switch points written are committed to the card's serial EEPROMs, and then reported.
  if (!pointsWritten && !writeAll) return true;
  std::string text = "Sucessful Write of:        ";
  if (pointsWritten || writeAll) text += "\r\nSwitch Point";
  if (dualWritten || writeAll) text += "\r\nDual Reference";
  if (referenceWritten || writeAll) text += "\r\nNTSC/PAL Reference";
  const SerialEEUpdateResult update = RunSerialEEUpdate(m_doc, this);
  // A failed update returns before the success message, although the parts above have been sent
  // and their flags are cleared.
  if (update == kSerialEEFailed) return false;
  m_doc.Messages().Show(kApplicationTitle, text + "\r\nOption(s)", MessageIcon::kInformation);
  return true;
}

}  // namespace lx::omniconfig

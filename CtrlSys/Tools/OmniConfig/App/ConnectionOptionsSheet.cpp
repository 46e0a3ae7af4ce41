/*
 * Builds a tabbed dialog that edits a private copy of the option set. The constructor first
 * settles options that contradict one another, then builds the pages from the copy, and from then
 * on a click on a check box or radio button writes straight into m_options. The handlers hang on
 * Qt's clicked signals, which come from the user's clicks but not from setChecked(), so code that
 * changes a box must change its flag as well. Cancel undoes nothing in the copy; the caller has to
 * look at the dialog's result before taking Options().
 */
#include "OmniConfig/App/ConnectionOptionsSheet.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lx::omniconfig {

ConnectionOptionsSheet::ConnectionOptionsSheet(const ConnectionOptions& options,
                                               bool machineControlPage, QWidget* parent)
    : QDialog(parent), m_options(options), m_pages(new QTabWidget) {
  setWindowTitle("Connection Options");
  // Increment wins over a decrement of the same side.
  if (m_options.inputIncrement) m_options.inputDecrement = false;
  if (m_options.outputIncrement) m_options.outputDecrement = false;
  if (m_options.sendAllReadsToSalvo) m_options.showSalvo = true;
  // The pages copy m_options into their boxes once, while they are built, so the corrections above
  // have to come first. With both input flags set, for example, the sheet opens with increment
  // checked and decrement clear.
  m_pages->addTab(PreferencesPage(), "Connection Preferences");
  // Without this page m_formats stays null, so Formats() may be called only on a sheet built with
  // machineControlPage true.
  if (machineControlPage) m_pages->addTab(MachineControlPage(), "Machine Control");
  m_pages->addTab(SalvoPage(), "Salvo");
  m_pages->addTab(OtherPage(), "Other");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The references are captured and used on later clicks, so they must name members of m_options,
// which live as long as the sheet. Unchecking clears just its own flag, which lets both be off; a
// rule that works both ways needs a second call with the arguments swapped.
void ConnectionOptionsSheet::Pair(Box on, Box other, bool& onFlag, bool& otherFlag) {
  connect(m_boxes[on], &QCheckBox::clicked, this, [this, other, &onFlag, &otherFlag](bool checked) {
    onFlag = checked;
    if (checked) {
      otherFlag = false;
      m_boxes[other]->setChecked(false);
    }
  });
}

QWidget* ConnectionOptionsSheet::PreferencesPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  m_boxes[kAutoRefresh] = new QCheckBox("Auto refresh connections after Take");
  layout->addWidget(m_boxes[kAutoRefresh]);
  for (const auto& [title, increment, decrement] :
       {std::tuple{"Input", kInputIncrement, kInputDecrement},
        std::tuple{"Output", kOutputIncrement, kOutputDecrement}}) {
    auto* group = new QGroupBox(title);
    auto* side = new QVBoxLayout(group);
    side->addWidget(m_boxes[increment] = new QCheckBox("Auto increment after Take"));
    side->addWidget(m_boxes[decrement] = new QCheckBox("Auto decrement after Take"));
    layout->addWidget(group);
  }
  layout->addStretch();
  m_boxes[kAutoRefresh]->setChecked(m_options.autoRefresh);
  m_boxes[kInputIncrement]->setChecked(m_options.inputIncrement);
  m_boxes[kInputDecrement]->setChecked(m_options.inputDecrement);
  m_boxes[kOutputIncrement]->setChecked(m_options.outputIncrement);
  m_boxes[kOutputDecrement]->setChecked(m_options.outputDecrement);
  connect(m_boxes[kAutoRefresh], &QCheckBox::clicked, this,
          [this](bool checked) { m_options.autoRefresh = checked; });
  // Both boxes of a side exist by now, as connect() needs a valid sender.
  Pair(kInputIncrement, kInputDecrement, m_options.inputIncrement, m_options.inputDecrement);
  Pair(kInputDecrement, kInputIncrement, m_options.inputDecrement, m_options.inputIncrement);
  Pair(kOutputIncrement, kOutputDecrement, m_options.outputIncrement, m_options.outputDecrement);
  Pair(kOutputDecrement, kOutputIncrement, m_options.outputDecrement, m_options.outputIncrement);
  return page;
}

QWidget* ConnectionOptionsSheet::MachineControlPage() {
  auto* page = new QWidget;
  auto* group = new QGroupBox("Machine Control Take Formats");
  auto* radios = new QVBoxLayout(group);
  m_formats = new QButtonGroup(page);
  const char* names[] = {"Forward", "Reverse", "Broadcast", "Data X/Y"};
  for (int f = 0; f < 4; ++f) {
    auto* radio = new QRadioButton(names[f]);
    // The button's id is the numeric value of MachineControlFormat: it picks the checked radio
    // here and is cast back on a click, so the order of the names has to follow the enum.
    m_formats->addButton(radio, f);
    radios->addWidget(radio);
    radio->setChecked(static_cast<int>(m_options.takeFormat) == f);
  }
  connect(m_formats, &QButtonGroup::idClicked, this,
          [this](int id) { m_options.takeFormat = static_cast<MachineControlFormat>(id); });
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

// Reads sent to the salvo window need the window: it stays shown while they are.
QWidget* ConnectionOptionsSheet::SalvoPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(m_boxes[kSendAllReads] = new QCheckBox("Send all reads to Salvo Window"));
  layout->addWidget(m_boxes[kShowSalvo] = new QCheckBox("Show Salvo Window"));
  layout->addStretch();
  m_boxes[kSendAllReads]->setChecked(m_options.sendAllReadsToSalvo);
  m_boxes[kShowSalvo]->setChecked(m_options.showSalvo);
  connect(m_boxes[kSendAllReads], &QCheckBox::clicked, this, [this](bool checked) {
    m_options.sendAllReadsToSalvo = checked;
    if (checked) {
      m_options.showSalvo = true;
      m_boxes[kShowSalvo]->setChecked(true);
    }
  });
  connect(m_boxes[kShowSalvo], &QCheckBox::clicked, this, [this](bool checked) {
    // clicked arrives after the box has already changed, so a refused uncheck is put back by hand;
    // showSalvo is still true and needs no change.
    if (!checked && m_options.sendAllReadsToSalvo) {
      m_boxes[kShowSalvo]->setChecked(true);
      return;
    }
    m_options.showSalvo = checked;
  });
  return page;
}

QWidget* ConnectionOptionsSheet::OtherPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(m_boxes[kShowTakeButtons] =
                        new QCheckBox("Show Take Buttons on Connection Dialog"));
  layout->addWidget(m_boxes[kFollow] = new QCheckBox("Enable Output Follow Takes"));
  layout->addStretch();
  m_boxes[kShowTakeButtons]->setChecked(m_options.showTakeButtons);
  m_boxes[kFollow]->setChecked(m_options.followMode);
  // Even when hidden, the box leaves followMode alone, so the flag passes through the sheet
  // unchanged.
  m_boxes[kFollow]->setVisible(m_options.followAvailable);
  connect(m_boxes[kShowTakeButtons], &QCheckBox::clicked, this,
          [this](bool checked) { m_options.showTakeButtons = checked; });
  connect(m_boxes[kFollow], &QCheckBox::clicked, this,
          [this](bool checked) { m_options.followMode = checked; });
  return page;
}

}  // namespace lx::omniconfig

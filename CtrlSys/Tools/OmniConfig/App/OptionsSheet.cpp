/*
 * Builds the pages of the two options dialogs and the tabbed sheet that holds them. Each page
 * copies the settings it is given, sets its boxes from the copy and then connects the click
 * handlers, which write every change back into the copy. The handlers listen to clicked, which Qt
 * emits for the operator's clicks and not for setChecked, so code can move a tick without setting
 * off another handler. Where two options depend on each other, the page settles the conflict once
 * while it is built and again on each click. OK and Cancel just end the dialog with a result, and
 * the opener reads Settings() from the pages.
 */
#include "OmniConfig/App/OptionsSheet.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace lx::omniconfig {

namespace {

// The label gets its parent, and so its owner, from the layout. It is returned because one caller
// has to hide its heading later.
QLabel* Heading(QVBoxLayout* layout, const char* text) {
  auto* heading = new QLabel(QString("<b>%1</b>").arg(text));
  layout->addWidget(heading);
  return heading;
}

// The starting state is set here, before the caller connects anything.
QCheckBox* CheckBox(QVBoxLayout* layout, const char* text, bool checked) {
  auto* box = new QCheckBox(text);
  box->setChecked(checked);
  layout->addWidget(box);
  return box;
}

}  // namespace

ConfigPrefPage::ConfigPrefPage(const ConfigPrefSettings& settings) : m_settings(settings) {
  auto* layout = new QVBoxLayout(this);
  Heading(layout, "Display");
  m_description = CheckBox(layout, "View expanded software descriptions", m_settings.viewSWDescription);
  m_advancedEthernet = CheckBox(layout, "Show advanced ethernet settings", m_settings.showAdvancedEthernet);
  Heading(layout, "Serial Port");
  m_retainSerial = CheckBox(layout, "Retain serial port settings", m_settings.retainSerialPort);
  Heading(layout, "Control Card Tree");
  m_autoRefresh = CheckBox(layout, "Auto refresh when selectiing different node", m_settings.autoRefreshOnNodeChange);
  m_serialEEHeading = Heading(layout, "Update Data to Serial EE");
  m_advancedSerialEE = CheckBox(layout, "Show advanced Serial EE settings", m_settings.showAdvancedSerialEE);
  m_diagnostic = CheckBox(layout, "Display diagnostic screen during updates", m_settings.diagnosticScreen);
  // The two radio buttons exclude each other because they share this group box as parent. Moving
  // one to another parent would let both be checked.
  m_updates = new QGroupBox("Serial EE data updates");
  auto* updates = new QVBoxLayout(m_updates);
  m_changesOnly = new QRadioButton("Write changes only");
  m_writeAll = new QRadioButton("Write all");
  updates->addWidget(m_changesOnly);
  updates->addWidget(m_writeAll);
  layout->addWidget(m_updates);
  layout->addStretch();
  // Without the section its controls are hidden, neither radio button is checked, and the stored
  // mode and flags pass through Settings() unchanged. With it, mode 0 checks "Write changes only"
  // and any other value checks "Write all".
  if (m_settings.serialEESection) {
    ShowAdvancedSerialEE(m_settings.showAdvancedSerialEE);
    (m_settings.serialEEUpdateMode == 0 ? m_changesOnly : m_writeAll)->setChecked(true);
  } else {
    // The element type is spelled out because the list mixes a QLabel* and a QCheckBox*, from
    // which no common type is deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_serialEEHeading, m_advancedSerialEE}) w->hide();
    ShowAdvancedSerialEE(false);
  }
  // Hiding the box leaves its value in the copy, so Settings() still returns what came in.
  m_advancedEthernet->setVisible(m_settings.advancedEthernetOffered);
  connect(m_description, &QCheckBox::clicked, this, [this](bool on) { m_settings.viewSWDescription = on; });
  connect(m_autoRefresh, &QCheckBox::clicked, this, [this](bool on) { m_settings.autoRefreshOnNodeChange = on; });
  connect(m_retainSerial, &QCheckBox::clicked, this, [this](bool on) { m_settings.retainSerialPort = on; });
  // This box does more than store its value: the controls below it appear or vanish at once.
  connect(m_advancedSerialEE, &QCheckBox::clicked, this, [this](bool on) {
    m_settings.showAdvancedSerialEE = on;
    ShowAdvancedSerialEE(on);
  });
  connect(m_changesOnly, &QRadioButton::clicked, this, [this] { m_settings.serialEEUpdateMode = 0; });
  connect(m_writeAll, &QRadioButton::clicked, this, [this] { m_settings.serialEEUpdateMode = 1; });
  connect(m_diagnostic, &QCheckBox::clicked, this, [this](bool on) { m_settings.diagnosticScreen = on; });
  connect(m_advancedEthernet, &QCheckBox::clicked, this, [this](bool on) { m_settings.showAdvancedEthernet = on; });
}

// The update mode and the diagnostic screen show together, and keep their values hidden.
void ConfigPrefPage::ShowAdvancedSerialEE(bool shown) {
  m_diagnostic->setVisible(shown);
  m_updates->setVisible(shown);
}

ConnPrefPage::ConnPrefPage(const ConnPrefSettings& settings) : m_settings(settings) {
  auto* layout = new QVBoxLayout(this);
  m_autoRefresh = CheckBox(layout, "Auto refresh connections after Take", m_settings.autoRefresh);
  // The boxes lie in m_boxes as input increment 0, input decrement 1, output increment 2 and
  // output decrement 3. Box() uses the same formula, so the two must change together.
  for (bool output : {false, true}) {
    auto* group = new QGroupBox(output ? "Output" : "Input");
    auto* side = new QVBoxLayout(group);
    for (bool decrement : {false, true}) {
      // The slot is taken by reference from the array because Box() dereferences the pointer,
      // which is still null here.
      QCheckBox*& box = m_boxes[(output ? 2 : 0) + (decrement ? 1 : 0)];
      // All four start unticked; the loop further down sets them once conflicting settings are
      // resolved.
      box = CheckBox(side, decrement ? "Auto decrement after Take" : "Auto increment after Take", false);
      connect(box, &QCheckBox::clicked, this,
              [this, output, decrement](bool checked) { Clicked(output, decrement, checked); });
    }
    layout->addWidget(group);
  }
  layout->addStretch();
  // One side never increments and decrements at once: increment wins.
  for (bool output : {false, true}) {
    // References into the copy, so clearing the decrement also corrects what Settings() returns,
    // even if nothing is ever clicked. With inputIncrement and inputDecrement both true, the page
    // opens with just the increment ticked.
    bool& inc = output ? m_settings.outputIncrement : m_settings.inputIncrement;
    bool& dec = output ? m_settings.outputDecrement : m_settings.inputDecrement;
    if (inc) dec = false;
    Box(output, false).setChecked(inc);
    Box(output, true).setChecked(dec);
  }
  connect(m_autoRefresh, &QCheckBox::clicked, this, [this](bool on) { m_settings.autoRefresh = on; });
}

// Ticking one box clears its opposite on the same side; unticking leaves both off, which is
// allowed. Store() must come last, since it reads the boxes as they stand after the opposite was
// cleared.
void ConnPrefPage::Clicked(bool output, bool decrement, bool checked) {
  if (checked) Box(output, !decrement).setChecked(false);
  Store();
}

// Reads all four boxes rather than the clicked one, because a single click can change two of them.
void ConnPrefPage::Store() {
  m_settings.inputIncrement = Box(false, false).isChecked();
  m_settings.inputDecrement = Box(false, true).isChecked();
  m_settings.outputIncrement = Box(true, false).isChecked();
  m_settings.outputDecrement = Box(true, true).isChecked();
}

MachineControlPage::MachineControlPage(MachineControlTakeFormat format) : m_format(format) {
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Machine Control Take Formats");
  auto* formats = new QVBoxLayout(group);
  auto* exclusive = new QButtonGroup(this);
  // The position in this list is the stored format value, so the order must follow the numbering
  // of MachineControlTakeFormat.
  const char* names[] = {"Forward", "Reverse", "Broadcast", "Data X/Y"};
  for (std::uint32_t i = 0; i < m_buttons.size(); ++i) {
    m_buttons[i] = new QRadioButton(names[i]);
    // A format above 3 matches no button: the page then opens with none checked and keeps the
    // value it was given until a button is clicked.
    m_buttons[i]->setChecked(i == format);
    exclusive->addButton(m_buttons[i]);
    formats->addWidget(m_buttons[i]);
    // One handler serves all the buttons: it looks for the checked one and takes its index, so a
    // click on the third button stores 2.
    connect(m_buttons[i], &QRadioButton::clicked, this, [this] {
      m_format = kReverseTakeFormat;  // none checked
      for (std::uint32_t k = 0; k < m_buttons.size(); ++k) {
        if (m_buttons[k]->isChecked()) {
          m_format = k;
          break;
        }
      }
    });
  }
  layout->addWidget(group);
  layout->addStretch();
}

SalvoPage::SalvoPage(const SalvoPrefSettings& settings) : m_settings(settings) {
  auto* layout = new QVBoxLayout(this);
  // The salvo window shows whatever is sent to it.
  if (m_settings.sendAllReads) m_settings.showSalvoWindow = true;
  m_sendAll = CheckBox(layout, "Send all reads to Salvo Window", m_settings.sendAllReads);
  m_show = CheckBox(layout, "Show Salvo Window", m_settings.showSalvoWindow);
  layout->addStretch();
  // Turning this on also turns the window on, in the copy and in the box. Turning it off leaves
  // the window setting alone.
  connect(m_sendAll, &QCheckBox::clicked, this, [this](bool on) {
    m_settings.sendAllReads = on;
    if (!on) return;
    m_settings.showSalvoWindow = true;
    m_show->setChecked(true);
  });
  connect(m_show, &QCheckBox::clicked, this, [this](bool on) {
    // While all reads are sent to the window it cannot be switched off: the click has already
    // removed the tick, so on is forced back to true and the next line restores it.
    if (!on && m_sendAll->isChecked()) on = true;
    m_show->setChecked(on);
    m_settings.showSalvoWindow = on;
  });
}

ConnOtherPage::ConnOtherPage(const ConnOtherSettings& settings) : m_settings(settings) {
  auto* layout = new QVBoxLayout(this);
  m_takeButtons = CheckBox(layout, "Show Take Buttons on Connection Dialog", m_settings.showTakeButtons);
  m_follow = CheckBox(layout, "Enable Output Follow Takes", m_settings.followMode);
  // A hidden follow box still carries its stored value back to the opener.
  m_follow->setVisible(m_settings.followAvailable);
  layout->addStretch();
  connect(m_takeButtons, &QCheckBox::clicked, this, [this](bool on) { m_settings.showTakeButtons = on; });
  connect(m_follow, &QCheckBox::clicked, this, [this](bool on) { m_settings.followMode = on; });
}

// The tab widget takes ownership of the pages and they are deleted with the sheet, so the opener
// must read their Settings() while the sheet still exists.
OptionsSheet::OptionsSheet(const QString& caption, const std::vector<std::pair<QWidget*, QString>>& pages,
                           QWidget* parent)
    : QDialog(parent), m_pages(new QTabWidget) {
  setWindowTitle(caption);
  for (const auto& [page, title] : pages) m_pages->addTab(page, title);
  m_pages->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Cancel does not undo the edits in the pages' copies; the opener has to go by the dialog
  // result.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
}

}  // namespace lx::omniconfig

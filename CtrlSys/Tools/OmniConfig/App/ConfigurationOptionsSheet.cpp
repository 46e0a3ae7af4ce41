/*
 * Edits a private copy of the options: each click on a control stores its value in `m_options` at
 * once. Cancel does not undo those clicks, so the caller should take Options() only after the
 * dialog was accepted.
 */
#include "OmniConfig/App/ConfigurationOptionsSheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lx::omniconfig {

ConfigurationOptionsSheet::ConfigurationOptionsSheet(const ConfigurationOptions& options,
                                                     QWidget* parent)
    : QDialog(parent),
      m_options(options),
      m_advanced(new QCheckBox("Show advanced Serial EE settings")),
      m_diagnostic(new QCheckBox("Display diagnostic screen during updates")),
      m_updates(new QGroupBox("Serial EE data updates")),
      m_changesOnly(new QRadioButton("Write changes only")),
      m_writeAll(new QRadioButton("Write all")) {
  setWindowTitle("Configuration Options");
  auto* page = new QWidget;
  auto* section = new QWidget;
  auto* sectionLayout = new QVBoxLayout(section);
  sectionLayout->addWidget(new QLabel("Update Data to Serial EE"));
  sectionLayout->addWidget(m_advanced);
  sectionLayout->addWidget(m_diagnostic);
  auto* radios = new QVBoxLayout(m_updates);
  radios->addWidget(m_changesOnly);
  radios->addWidget(m_writeAll);
  sectionLayout->addWidget(m_updates);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(section);
  pageLayout->addStretch();
  // Hides the heading and all the controls together; the values still come back through Options()
  // as they were given.
  section->setVisible(options.serialEESection);
  m_diagnostic->setChecked(options.showDiagnosticScreen);
  (options.serialEEUpdateMode == 0 ? m_changesOnly : m_writeAll)->setChecked(true);
  // Runs after the values are set, so the controls are right when they are first revealed.
  ShowAdvanced(false);
  auto* pages = new QTabWidget;
  pages->addTab(page, "Configuration Preferences");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addWidget(buttons);
  // The clicked signal comes from the user and not from setChecked, so setting the boxes in code
  // writes nothing to the copy.
  connect(m_advanced, &QCheckBox::clicked, this, [this](bool on) { ShowAdvanced(on); });
  connect(m_diagnostic, &QCheckBox::clicked, this,
          [this](bool on) { m_options.showDiagnosticScreen = on; });
  // A mode other than 0 shows as "Write all": a 2 would stay 2 until one of the buttons is
  // clicked.
  connect(m_changesOnly, &QRadioButton::clicked, this, [this] { m_options.serialEEUpdateMode = 0; });
  connect(m_writeAll, &QRadioButton::clicked, this, [this] { m_options.serialEEUpdateMode = 1; });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Hiding them changes none of their values.
void ConfigurationOptionsSheet::ShowAdvanced(bool shown) {
  m_advanced->setChecked(shown);
  m_diagnostic->setVisible(shown);
  m_updates->setVisible(shown);
}

}  // namespace lx::omniconfig

/*
 * Asks for an input and one or more outputs, and hands them over once they pass the limits. The
 * fields start from the caller's entry; on confirm they are read into a temporary entry and
 * checked, and copied to the caller just before the dialog is accepted. The entry and the message
 * sink are held by reference and must outlive the dialog, while the limits are copied.
 */
#include "OmniConfig/App/RangeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

QLineEdit* NumberEdit(std::uint32_t value) { return new QLineEdit(QString::number(value)); }

std::uint32_t NumberIn(const QLineEdit& edit) { return TextToUInt(edit.text().toStdString()); }

}  // namespace

RangeDialog::RangeDialog(RangeShape shape, RangeEntry& entry, const RangeLimits& limits,
                         const QString& title, IMessageSink& messages, QWidget* parent,
                         const QString& confirmText, const QString& cancelText)
    : QDialog(parent),
      m_shape(shape),
      m_entry(entry),
      m_limits(limits),
      m_messages(messages),
      m_hint(new QLabel(QString::fromStdString(RangeHint(limits)))),
      m_input(NumberEdit(entry.input)),
      m_first(NumberEdit(entry.firstOutput)),
      m_last(NumberEdit(entry.lastOutput)),
      m_execute(new QPushButton(confirmText)),
      m_cancel(new QPushButton(cancelText)) {
  setWindowTitle(title);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Range:"), 0, 0);
  grid->addWidget(m_hint, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QString::fromStdString(limits.inputLabel)), 1, 0);
  grid->addWidget(m_input, 1, 1);
  grid->addWidget(new QLabel(QString::fromStdString(limits.outputLabel)), 2, 0);
  grid->addWidget(m_first, 2, 1);
  auto* to = new QLabel("to");
  grid->addWidget(to, 2, 2);
  grid->addWidget(m_last, 2, 3);
  // A single pair hides the last output, but the field still exists and keeps its starting number.
  const bool range = shape != RangeShape::kSinglePair;
  to->setVisible(range);
  m_last->setVisible(range);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_execute);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Return in a number field therefore confirms.
  m_execute->setDefault(true);
  connect(m_execute, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RangeDialog::Confirm() {
  RangeEntry typed{NumberIn(*m_input), NumberIn(*m_first), NumberIn(*m_last)};
  // Replaces the number in the hidden field: with an old last output of 9 and 5 typed as the
  // first, the entry becomes 5 to 5 and not 5 to 9.
  if (m_shape == RangeShape::kSinglePair) typed.lastOutput = typed.firstOutput;
  const std::string fault = CheckRangeEntry(m_shape, typed, m_limits);
  if (!fault.empty()) {
    m_messages.Show(kApplicationTitle, fault, MessageIcon::kExclamation);
    // The caller's entry has not been touched yet, so the operator can correct the fields or
    // cancel.
    return;
  }
  m_entry = typed;
  accept();
}

}  // namespace lx::omniconfig

#include "OmniDiag/App/RangeDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>

#include "OmniDiag/Core/RouterTables.h"

namespace lx::omnidiag {

namespace {

QLineEdit* ValueEdit(QWidget* parent, const char* name, int value, int maxLength) {
  auto* edit = new QLineEdit(QString::number(value), parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  edit->setValidator(new QIntValidator(0, 99999, edit));
  return edit;
}

}  // namespace

RangeDialog::RangeDialog(const Setup& setup, IMessageSink& sink, int input, int output, int end,
                         QWidget* parent)
    : QDialog(parent), m_setup(setup), m_sink(sink) {
  setWindowTitle(setup.caption);
  const bool monitor = setup.mode == Mode::kMonitor;
  m_input = ValueEdit(this, "input", input, monitor ? 4 : 5);
  m_output = ValueEdit(this, "output", output, 5);
  m_end = ValueEdit(this, "end", end, 5);
  m_triState = new QCheckBox("Tri-State", this);
  m_triState->setObjectName("triState");
  m_triState->setEnabled(IsTriStateSource(setup.routerType, kTriStateSource));
  const bool tri = m_triState->isEnabled() && IsTriStateSource(setup.routerType, input);
  m_triState->setChecked(tri);
  m_input->setEnabled(!tri);
  connect(m_triState, &QCheckBox::toggled, this, [this](bool on) {
    m_input->setText(QString::number(on ? kTriStateSource : 1));
    m_input->setEnabled(!on);
  });

  auto* form = new QFormLayout(this);
  const QString first = monitor ? setup.firstLabel
                                : QString("%1 (1-%2)").arg(setup.firstLabel).arg(setup.inputCount);
  const QString second = setup.mode == Mode::kRange
                             ? QString("Output Range (1-%1)").arg(setup.outputCount)
                             : QString("%1 (1-%2)").arg(setup.secondLabel).arg(setup.outputCount);
  form->addRow(first, m_input);
  form->addRow("", m_triState);
  auto* outputs = new QHBoxLayout;
  outputs->addWidget(m_output);
  if (setup.mode == Mode::kRange) {
    outputs->addWidget(new QLabel("to", this));
    outputs->addWidget(m_end);
  } else {
    m_end->hide();
  }
  form->addRow(second, outputs);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(setup.okText, this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(setup.cancelText, this);
  cancel->setObjectName("cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RangeDialog::Accept() {
  const auto refuse = [this](const char* text) {
    m_sink.Show(kProductName, text, MessageIcon::kExclamation);
  };
  const bool tri = m_triState->isChecked();
  if (m_setup.mode != Mode::kMonitor && !tri &&
      (Input() < 1 || Input() > m_setup.inputCount)) {
    refuse("Invalid Input");
  } else if (Output() < 1 || Output() > m_setup.outputCount) {
    refuse("Invalid Output");
  } else if (m_setup.mode == Mode::kRange &&
             (End() < 1 || End() > m_setup.outputCount || End() < Output())) {
    refuse("Invalid End Output");
  } else {
    accept();
  }
}

}  // namespace lx::omnidiag

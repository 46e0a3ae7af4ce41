/*
 * Edits a chop through references to the caller's record and mono choice, so both must outlive the
 * dialog. The constructor fills the fields from them; Confirm gathers the entries in a local copy,
 * has CheckChopEntry judge it, and writes the record back just before accepting.
 */
#include "OmniConfig/App/ChopDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

constexpr int kIntervalDigits = 3;

std::uint32_t NumberIn(const QLineEdit& edit) { return TextToUInt(edit.text().toStdString()); }

}  // namespace

ChopDialog::ChopDialog(ChopRecord& chop, bool& mono, const RangeLimits& limits, bool monoCapable,
                       IMessageSink& messages, QWidget* parent)
    : QDialog(parent),
      m_chop(chop),
      m_monoChoice(mono),
      m_limits(limits),
      m_messages(messages),
      m_stereo(new QRadioButton("Stereo ")),
      m_mono(new QRadioButton("Mono")),
      m_execute(new QPushButton("Execute")) {
  setWindowTitle("Execute Chop Take");
  // Written through the reference as the dialog is built, so on such a router the caller's choice
  // is stereo even after Cancel.
  if (!monoCapable) m_monoChoice = false;
  // In the order of Field, and the channels below in the order of Channel, because the loops index
  // them by those values.
  const std::uint32_t values[] = {chop.input1, chop.input2, chop.output, chop.interval};
  const std::uint32_t channels[] = {chop.channel1, chop.channel2, chop.outputChannel};
  for (int f = 0; f < kFields; ++f) m_edits[f] = new QLineEdit(QString::number(values[f]));
  m_edits[kInterval]->setMaxLength(kIntervalDigits);
  for (int c = 0; c < kChannels; ++c) {
    m_channels[c] = new QComboBox;
    m_channels[c]->addItem("1", 1);
    m_channels[c]->addItem("2", 2);
    // A stored channel other than 2 is shown as 1.
    m_channels[c]->setCurrentIndex(channels[c] == 2 ? 1 : 0);
  }
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Range:"), 0, 0);
  grid->addWidget(new QLabel(QString::asprintf("Valid Inputs = 1 - %u,  Valid Outputs = 1 - %u",
                                               limits.inputMax, limits.outputMax)),
                  0, 1, 1, 2);
  grid->addWidget(new QLabel("Channel"), 1, 2);
  const char* labels[] = {"Input 1", "Input 2", "Output", "Interval (frames)"};
  // Rows 0 and 1 hold the range and the channel heading, so field f sits in row f + 2: the output
  // (2) in row 4. The first three fields line up with Channel; the interval (3) has no channel.
  for (int f = 0; f < kFields; ++f) {
    grid->addWidget(new QLabel(labels[f]), f + 2, 0);
    grid->addWidget(m_edits[f], f + 2, 1);
    if (f < kChannels) grid->addWidget(m_channels[f], f + 2, 2);
  }
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(m_stereo);
  kinds->addWidget(m_mono);
  m_stereo->setVisible(monoCapable);
  m_mono->setVisible(monoCapable);
  (m_monoChoice ? m_mono : m_stereo)->setChecked(true);
  auto* cancel = new QPushButton("Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_execute);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(kinds);
  layout->addLayout(buttons);
  // Sets the starting state by hand, since the toggled signal is connected only below. The layout
  // is already in place, so the combos are children of the dialog and do not open as windows of
  // their own.
  ShowChannels();
  m_execute->setDefault(true);
  // The two radio buttons exclude each other, so the mono button toggles on either choice and one
  // connection is enough.
  connect(m_mono, &QRadioButton::toggled, this, [this] { ShowChannels(); });
  connect(m_execute, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChopDialog::ShowChannels() {
  for (QComboBox* combo : m_channels) combo->setVisible(m_mono->isChecked());
}

void ChopDialog::Confirm() {
  // Starting from the caller's record keeps whatever the fields do not cover.
  ChopRecord typed = m_chop;
  typed.input1 = NumberIn(*m_edits[kInput1]);
  typed.input2 = NumberIn(*m_edits[kInput2]);
  typed.output = NumberIn(*m_edits[kOutput]);
  typed.interval = NumberIn(*m_edits[kInterval]);
  // An empty text means the entries passed.
  const std::string fault = CheckChopEntry(typed, m_limits);
  if (!fault.empty()) {
    m_messages.Show(kApplicationTitle, fault, MessageIcon::kExclamation);
    return;
  }
  m_monoChoice = m_mono->isChecked();
  if (m_monoChoice) {  // a stereo chop leaves the channels as they were
    typed.channel1 = m_channels[kInput1Channel]->currentData().toUInt();
    typed.channel2 = m_channels[kInput2Channel]->currentData().toUInt();
    typed.outputChannel = m_channels[kOutputChannel]->currentData().toUInt();
  }
  m_chop = typed;
  accept();
}

}  // namespace lx::omniconfig

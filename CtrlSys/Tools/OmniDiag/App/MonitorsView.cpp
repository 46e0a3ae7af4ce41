#include "OmniDiag/App/MonitorsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "OmniDiag/App/RangeDialog.h"

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;
constexpr std::uint8_t kMonitorLevel = 1;
constexpr std::uint32_t kReadTimeoutMs = 1000;
constexpr int kSettleMs = 1000;

}  // namespace

MonitorsView::MonitorsView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Monitors") {
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("monitors");
  layout->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  auto* read = new QPushButton("Read", this);
  read->setObjectName("read");
  auto* set = new QPushButton("Set...", this);
  set->setObjectName("set");
  m_autoRead = new QCheckBox("Auto Read after Take", this);
  m_autoRead->setObjectName("autoRead");
  buttons->addWidget(read);
  buttons->addWidget(set);
  buttons->addWidget(m_autoRead);
  layout->addLayout(buttons);
  connect(read, &QPushButton::clicked, this, [this] { Read(); });
  connect(set, &QPushButton::clicked, this, [this] { Set(); });
  DocumentChanged();
}

void MonitorsView::DocumentChanged() {
  m_list->clear();
  m_monitors = RouterSizeOf(Document().RouterType()).monitorOutputs;
  ShowFrame(Document().IsValid() && m_monitors > 0);
}

void MonitorsView::Read() {
  BusyScope busy(this);
  m_list->clear();
  if (m_monitors <= 0) return;
  std::vector<int> outputs;
  if (Document().Port().ReadCrosspoints(kMonitorLevel, 1, static_cast<std::uint16_t>(m_monitors),
                                        outputs, kReadTimeoutMs) != kSuccess) {
    // A router that does not answer shows no link error: the empty list is not its answer.
    Warn("Unable to read the monitor outputs from the router.");
    return;
  }
  for (std::size_t m = 0; m < outputs.size(); ++m) {
    const QString monitor = QString::number(m + 1);
    m_list->addItem(outputs[m] == kTriStateSource
                        ? "\tnone\t->\t" + monitor
                        : QString("\t%1\t->\t%2").arg(outputs[m]).arg(monitor));
  }
}

void MonitorsView::Set() {
  RangeDialog::Setup setup{RangeDialog::Mode::kMonitor, "Set Monitor", "Set", "Cancel",
                           Document().RouterType(), 0, m_monitors, "Output", "Monitor"};
  RangeDialog dialog(setup, Sink(), 1, 1, 1, this);
  if (dialog.exec() != QDialog::Accepted) return;
  int result = 0;
  {
    BusyScope busy(this);
    result = Document().Port().Take(kMonitorLevel, static_cast<std::uint16_t>(dialog.Input()),
                                    static_cast<std::uint16_t>(dialog.Output()));
  }
  if (result != kSuccess) return Warn("Error: Set of monitor failed.");
  if (!m_autoRead->isChecked()) return;
  WaitBusy(kSettleMs);  // the router settles its crosspoints
  Read();
}

}  // namespace lx::omnidiag

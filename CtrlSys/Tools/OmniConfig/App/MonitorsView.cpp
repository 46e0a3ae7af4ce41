/*
 * Fills a list with one line per monitor output and sends takes that change a monitor's source.
 * Refresh() decides from the router model whether there are monitors, and reads them through
 * ReadMonitors() before showing the frame. SetMonitor() relies on the lines kept by the last read
 * to prefill its dialog, and may start another read after a take.
 */
#include "OmniConfig/App/MonitorsView.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "OmniConfig/App/RangeDialog.h"

namespace lx::omniconfig {

namespace {

constexpr std::chrono::milliseconds kSettleAfterTake{1000};

}  // namespace

MonitorsView::MonitorsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_list(new QListWidget),
      m_read(new QPushButton("Read")),
      m_set(new QPushButton("Set...")),
      m_autoRead(new QCheckBox("Auto Read after Take")) {
  m_autoRead->setChecked(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_read);
  buttons->addWidget(m_set);
  buttons->addWidget(m_autoRead);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadMonitors(); });
  connect(m_set, &QPushButton::clicked, this, [this] { SetMonitor(); });
}

void MonitorsView::Refresh(RefreshReason reason) {
  (void)reason;
  const std::uint32_t product = m_doc.ProductId();
  // The product is tested first, so no model is looked up while no router is known. The reason
  // does not matter: with monitors present, every refresh reads them again.
  const bool any = product != kNoProductId && MonitorNumberingOf(FindRouterModel(product)).Any();
  if (any) ReadMonitors();
  else m_list->clear();
  ShowFrame(any);
}

void MonitorsView::ReadMonitors() {
  const int selected = m_list->currentRow();
  // List and lines are emptied before the read, so a failed one leaves them blank instead of
  // showing old sources.
  m_list->clear();
  m_lines = {};
  const MonitorNumbering numbering = MonitorNumberingOf(FindRouterModel(m_doc.ProductId()));
  std::vector<CrosspointRecord> records;
  if (numbering.Count() == 0 ||
      !m_doc.ReadCrosspoints(1, numbering.Count(), kMonitorReadMode, records,
                             kDefaultCommandTimeoutMs)) {
    return;
  }
  m_lines = MonitorLinesOf(records, numbering);
  for (const std::string& line : m_lines.lines) m_list->addItem(QString::fromStdString(line));
  // Puts the selection back by row. With four lines, row 2 stays row 2, no selection (-1) becomes
  // row 0, and a former row 5 is not restored.
  if (selected < m_list->count()) m_list->setCurrentRow(std::max(selected, 0));
}

void MonitorsView::SetMonitor() {
  const std::uint32_t product = m_doc.ProductId();
  if (product == kNoProductId) return;
  const RouterModel& model = FindRouterModel(product);
  // Without a selection the current row is -1, which must not reach the conversion to an unsigned
  // index; the first monitor is taken instead.
  const int row = std::max(m_list->currentRow(), 0);
  MonitorChoice choice = MonitorChoiceFor(static_cast<std::size_t>(row), m_lines,
                                          MonitorNumberingOf(model), model, m_doc.IsStandalone());
  RangeDialog dialog(RangeShape::kSinglePair, choice.entry, choice.limits, "Set Monitor",
                     m_doc.Messages(), this, "Set", "Cancel");
  if (dialog.exec() != QDialog::Accepted) return;
  // If the take fails, the method ends here and no later read is scheduled, whatever the check box
  // says.
  if (!m_doc.ExecuteTakes(kMonitorTake, {{choice.entry.input, choice.entry.firstOutput}},
                          kDefaultCommandTimeoutMs)) {
    return;
  }
  // The router takes a moment to report the new source; the window stays live meanwhile.
  if (m_autoRead->isChecked()) QTimer::singleShot(kSettleAfterTake, this, [this] { ReadMonitors(); });
}

}  // namespace lx::omniconfig

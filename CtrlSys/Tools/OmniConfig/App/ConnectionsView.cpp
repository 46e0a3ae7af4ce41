#include "OmniConfig/App/ConnectionsView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace lx::omniconfig {

namespace {

constexpr int kMaxPort = 65535;
constexpr int kMaxReadCount = 4096;

QSpinBox* Spin(int low, int high, int value) {
  auto* spin = new QSpinBox;
  spin->setRange(low, high);
  spin->setValue(value);
  return spin;
}

}  // namespace

ConnectionsView::ConnectionsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_first(Spin(1, kMaxPort, 1)),
      m_count(Spin(1, kMaxReadCount, 16)),
      m_input(Spin(1, kMaxPort, 1)),
      m_output(Spin(1, kMaxPort, 1)),
      m_read(new QPushButton("Read Outputs")),
      m_take(new QPushButton("Take")),
      m_grid(new QTableWidget(0, 3)) {
  m_grid->setHorizontalHeaderLabels({"Output", "Input", "Status"});
  m_grid->horizontalHeader()->setStretchLastSection(true);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* range = new QHBoxLayout;
  for (auto [label, widget] : {std::pair<const char*, QWidget*>{"First output:", m_first},
                               {"Count:", m_count}}) {
    range->addWidget(new QLabel(label));
    range->addWidget(widget);
  }
  range->addWidget(m_read);
  auto* take = new QHBoxLayout;
  for (auto [label, widget] : {std::pair<const char*, QWidget*>{"Input:", m_input},
                               {"Output:", m_output}}) {
    take->addWidget(new QLabel(label));
    take->addWidget(widget);
  }
  take->addWidget(m_take);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(range);
  layout->addLayout(take);
  layout->addWidget(m_grid);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadOutputs(); });
  connect(m_take, &QPushButton::clicked, this, [this] { Take(); });
}

bool ConnectionsView::ReadOutputs() {
  std::vector<CrosspointRecord> records;
  const auto first = static_cast<std::uint32_t>(m_first->value());
  const bool read = m_doc.ReadCrosspoints(first, static_cast<std::uint32_t>(m_count->value()),
                                          0, records, m_doc.CommandTimeoutMs());
  m_grid->setRowCount(static_cast<int>(records.size()));
  for (int row = 0; row < static_cast<int>(records.size()); ++row) {
    const CrosspointRecord& r = records[static_cast<std::size_t>(row)];
    const QString cells[] = {QString::number(first + static_cast<std::uint32_t>(row)),
                             QString::number(r[1]), QString::fromStdString(TakeStatusName(r[0]))};
    for (int col = 0; col < 3; ++col) m_grid->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  return read;
}

bool ConnectionsView::Take() {
  const TakePair pair{static_cast<std::uint32_t>(m_input->value()),
                      static_cast<std::uint32_t>(m_output->value())};
  if (!m_doc.ExecuteTakes(kXyTake, {pair}, m_doc.CommandTimeoutMs())) return false;
  return ReadOutputs();
}

}  // namespace lx::omniconfig

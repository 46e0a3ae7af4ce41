#include "OmniConfig/App/DiscoveryDialog.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace lx::omniconfig {

namespace {

constexpr int kColumnWidths[] = {106, 96, 128};

}  // namespace

DiscoveryDialog::DiscoveryDialog(IMessageSink& messages, DiscoverySearch search,
                                 std::vector<std::uint32_t> filter, bool searchAtStart,
                                 QWidget* parent)
    : QDialog(parent),
      m_messages(messages),
      m_search(std::move(search)),
      m_filter(std::move(filter)),
      m_list(new QTableWidget(0, 3)),
      m_searchButton(new QPushButton("Search/Refresh")) {
  setWindowTitle("Search for QUORVEX Devices");
  m_list->setHorizontalHeaderLabels({"IP Address", "Device ID", "Device Type"});
  for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, kColumnWidths[c]);
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->horizontalHeader()->setSectionsClickable(true);
  m_list->verticalHeader()->hide();
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setShowGrid(true);
  m_searchButton->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(m_searchButton, 0, Qt::AlignRight);
  resize(400, 260);
  connect(m_searchButton, &QPushButton::clicked, this, [this] { Search(); });
  connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(column); });
  if (searchAtStart) Search();
}

void DiscoveryDialog::Search() {
  m_searchButton->setEnabled(false);
  const auto answers = m_search();
  m_answered = answers.size();
  if (answers.empty()) {
    m_messages.Show("", "No devices found", MessageIcon::kNone);
  } else {
    m_devices = BuildDeviceList(answers, m_filter);
    SortDevices(m_devices, DeviceColumn::kAddress, true);
    FillList();
  }
  m_searchButton->setEnabled(true);
}

void DiscoveryDialog::SortByColumn(int column) {
  constexpr DeviceColumn kColumns[] = {DeviceColumn::kAddress, DeviceColumn::kDeviceId,
                                       DeviceColumn::kTypeName};
  if (m_answered == 0 || column < 0 || column >= static_cast<int>(std::size(kColumns))) return;
  SortDevices(m_devices, kColumns[column], m_nextAscending);
  m_nextAscending = !m_nextAscending;
  FillList();
}

void DiscoveryDialog::FillList() {
  m_list->setRowCount(static_cast<int>(m_devices.size()));
  for (int row = 0; row < m_list->rowCount(); ++row) {
    const DiscoveredDevice& d = m_devices[static_cast<std::size_t>(row)];
    const std::string texts[] = {DottedAddress(d.address), DeviceIdText(d.deviceId), d.typeName};
    for (int c = 0; c < 3; ++c) {
      m_list->setItem(row, c, new QTableWidgetItem(QString::fromStdString(texts[c])));
    }
  }
  // The address and ID columns widen to what they list; the type column takes the rest.
  for (int c = 0; c < 2; ++c) {
    m_list->resizeColumnToContents(c);
    m_list->setColumnWidth(c, std::max(kColumnWidths[c], m_list->columnWidth(c)));
  }
}

}  // namespace lx::omniconfig

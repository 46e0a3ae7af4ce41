#include "OmniConfig/App/LogModeDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "OmniConfig/Core/CardLogs.h"

namespace lx::omniconfig {

LogModeDialog::LogModeDialog(RouterConfigDoc& doc, QWidget* parent)
    : CardDialog(doc, parent), m_read(new QPushButton("Read All")), m_write(new QPushButton("Write All")) {
  setWindowTitle("Set Log Modes");
  auto* rows = new QGridLayout;
  for (std::size_t i = 0; i < kRows; ++i) {
    m_categories[i] = new QLabel("Static");
    m_levels[i] = new QComboBox;
    for (std::size_t level = 0; level < kLogLevelNames.size(); ++level) {
      m_levels[i]->addItem(kLogLevelNames[level], static_cast<unsigned>(level));
    }
    m_levels[i]->setCurrentIndex(-1);
    m_categories[i]->hide();
    m_levels[i]->hide();
    rows->addWidget(m_categories[i], static_cast<int>(i), 0);
    rows->addWidget(m_levels[i], static_cast<int>(i), 1);
  }
  auto* close = new QPushButton("Close");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(rows);
  layout->addLayout(buttons);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadAll(); });
  connect(m_write, &QPushButton::clicked, this, [this] { WriteAll(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Rows past those read keep what they showed.
void LogModeDialog::ReadAll() {
  std::vector<LogModeRecord> records;
  m_doc.ReadLogModes(records, true);
  m_rows = std::min(records.size(), kRows);
  for (std::size_t i = 0; i < m_rows; ++i) {
    m_records[i] = records[i];
    if (const auto label = LogCategoryLabel(records[i])) m_categories[i]->setText(QString::fromStdString(*label));
    m_categories[i]->show();
    m_levels[i]->setCurrentIndex(m_levels[i]->findData(static_cast<unsigned>(records[i].level)));
    m_levels[i]->show();
  }
  if (records.size() > kRows) {
    m_doc.Messages().Show("OnReadAll", "Too Many Parameters", MessageIcon::kExclamation);
  }
}

// Each row read with the level chosen (0 when none is).
bool LogModeDialog::WriteAll() {
  std::vector<LogModeRecord> records;
  for (std::size_t i = 0; i < m_rows; ++i) {
    LogModeRecord record = m_records[i];
    const QVariant level = m_levels[i]->currentData();
    record.level = level.isValid() ? level.toUInt() : 0;
    records.push_back(record);
  }
  return m_doc.WriteLogModes(records, true);
}

}  // namespace lx::omniconfig

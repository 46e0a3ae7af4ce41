#include "OmniConfig/App/LogsView.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>

#include <fstream>

#include "OmniConfig/App/LogModeDialog.h"
#include "OmniConfig/Core/CardLogs.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kClearLogCode = 4;
constexpr int kLogFontPoints = 10;

QPlainTextEdit* LogEdit() {
  auto* edit = new QPlainTextEdit;
  edit->setReadOnly(true);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(kLogFontPoints);
  edit->setFont(font);
  return edit;
}

}  // namespace

LogsView::LogsView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_startup(LogEdit()),
      m_running(LogEdit()),
      m_read(new QPushButton("Read Logs")),
      m_save(new QPushButton("Save Logs To File...")),
      m_clearDisplay(new QPushButton("Clear Display")),
      m_logModes(new QPushButton("Set Log Modes...")),
      m_clearLog(new QPushButton("Clear Log")) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Startup Log:"), 0, 0);
  layout->addWidget(m_startup, 1, 0, 1, 4);
  layout->addWidget(new QLabel("Running Log:"), 2, 0);
  layout->addWidget(m_clearLog, 2, 3);
  layout->addWidget(m_running, 3, 0, 1, 4);
  layout->addWidget(m_read, 4, 0);
  layout->addWidget(m_save, 4, 1);
  layout->addWidget(m_clearDisplay, 4, 2);
  layout->addWidget(m_logModes, 4, 3);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadLogs(); });
  connect(m_clearDisplay, &QPushButton::clicked, this, [this] {
    m_startup->clear();
    m_running->clear();
  });
  connect(m_clearLog, &QPushButton::clicked, this, [this] { ClearLog(); });
  connect(m_logModes, &QPushButton::clicked, this, [this] { LogModeDialog(m_doc, this).exec(); });
  connect(m_save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, {}, "./logs.txt", "*.txt");
    if (!path.isEmpty()) SaveLogs(path);
  });
}

void LogsView::Refresh(RefreshReason reason) {
  (void)reason;
  ShowFrame(m_doc.IsEthernetMode());
}

std::optional<QString> LogsView::ReadOne(std::uint32_t log) {
  std::string text;
  if (!m_doc.ReadLog(log, text, kLogReadTimeoutMs)) return std::nullopt;
  return text.empty() ? QString(kEmptyLog) : QString::fromStdString(text);
}

void LogsView::ReadLogs() {
  m_startup->setPlainText(ReadOne(kStartupLog).value_or(kStartupLogError));
  m_running->setPlainText(ReadOne(kRunningLog).value_or(kRunningLogError));
}

void LogsView::ClearLog() {
  m_doc.ExecuteBoardCommand({}, kClearLogCode, kRunningLog);
  // Whatever the card did, its running log as it now is; a failed read keeps the text.
  if (const auto running = ReadOne(kRunningLog)) m_running->setPlainText(*running);
}

bool LogsView::SaveLogs(const QString& path) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (out) out << LogsFileText(m_startup->toPlainText().toStdString(), m_running->toPlainText().toStdString());
  if (!out) {
    m_doc.Messages().Show(kApplicationTitle, "Can not open file", MessageIcon::kExclamation);
    return false;
  }
  return true;
}

}  // namespace lx::omniconfig

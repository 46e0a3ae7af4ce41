#include "OmniConfig/App/FlashView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lx::omniconfig {

namespace {

constexpr int kIdleRange = 10;
constexpr int kPercent = 100;

}  // namespace

FlashView::FlashView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent), m_status(new QLabel), m_write(new QPushButton("Write Flash")) {
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < kFlashRows; ++i) {
    Row& r = m_rows[i];
    r.label = new QLabel;
    r.file = new QLineEdit;
    r.browse = new QPushButton("Browse...");
    r.progress = new QProgressBar;
    r.progress->setTextVisible(false);
    const int row = static_cast<int>(i);
    grid->addWidget(r.label, row, 0);
    grid->addWidget(r.file, row, 1);
    grid->addWidget(r.browse, row, 2);
    grid->addWidget(r.progress, row, 3);
    connect(r.browse, &QPushButton::clicked, this, [this, i] { Browse(i); });
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel("Status:"));
  bottom->addWidget(m_status, 1);
  bottom->addWidget(m_write);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(bottom);
  layout->addStretch();
  connect(m_write, &QPushButton::clicked, this, [this] { WriteFlash(); });
  SetUpRows();
}

void FlashView::SetUpRows() {
  const auto layout = FlashRowsFor(m_doc.Identity().controlCardType);
  for (std::size_t i = 0; i < kFlashRows; ++i) {
    Row& r = m_rows[i];
    r.code = layout[i].code;
    r.shown = layout[i].shown;
    r.label->setText(QString::fromStdString(layout[i].label + " File"));
    for (QWidget* w : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.file),
                       static_cast<QWidget*>(r.browse), static_cast<QWidget*>(r.progress)}) {
      w->setVisible(r.shown);
    }
  }
  ResetAll();
}

void FlashView::ResetAll() {
  m_status->clear();
  for (Row& r : m_rows) {
    r.progress->setRange(0, kIdleRange);
    r.progress->setValue(0);
  }
}

void FlashView::Browse(std::size_t row) {
  const QString path = QFileDialog::getOpenFileName(
      this, "Open", m_rows[row].file->text(),
      "Srecord files (*.mx *.exo);;All Files (*)");
  if (!path.isEmpty()) m_rows[row].file->setText(path);
}

bool FlashView::OnBytes(std::uint64_t sent, std::uint64_t total) {
  if (m_progressWindow && total > 0) {
    m_progressWindow->setValue(static_cast<int>(sent * kPercent / total));
  }
  // The command runs on this thread: the progress window and its "Cancel" need their events.
  QCoreApplication::processEvents();
  return !(m_progressWindow && m_progressWindow->wasCanceled());
}

bool FlashView::WriteFlash() {
  ResetAll();
  std::vector<FlashRowFile> rows;
  for (const Row& r : m_rows) rows.push_back({r.code, r.file->text().toStdString(), r.shown});
  // A window of its own, so that it stays usable while the main window is disabled.
  m_progressWindow = std::make_unique<QProgressDialog>("Transferring the image...", "Cancel", 0,
                                                       kPercent);
  m_progressWindow->setWindowTitle(kApplicationTitle);
  m_progressWindow->setMinimumDuration(0);
  m_progressWindow->setAutoReset(false);
  m_progressWindow->setAutoClose(false);
  m_progressWindow->setWindowModality(Qt::ApplicationModal);
  m_progressWindow->show();
  const bool written = m_doc.WriteFlash(
      rows, m_ftp, [this](std::uint64_t sent, std::uint64_t total) { return OnBytes(sent, total); },
      [this](std::size_t row, const std::string& text, int at, int range) {
        m_rows[row].progress->setRange(0, range);
        m_rows[row].progress->setValue(at);
        m_status->setText(QString::fromStdString(text));
        m_status->repaint();
        QCoreApplication::processEvents();
      });
  m_progressWindow.reset();
  if (!written) ResetAll();
  return written;
}

bool FlashView::SaveConfig(const QString& path) {
  std::vector<std::string> names;
  for (const Row& r : m_rows) names.push_back(r.file->text().toStdString());
  if (SaveFlashConfig(path.toStdString(), names)) return true;
  m_doc.Messages().Show(kApplicationTitle, "Could not open file.", MessageIcon::kExclamation);
  return false;
}

bool FlashView::ReadConfig(const QString& path) {
  std::vector<std::string> lines;
  const bool read = ReadFlashConfig(path.toStdString(), kLastConfigRow + 1, lines);
  for (std::size_t i = 0; i <= kLastConfigRow; ++i) {
    if (m_rows[i].shown) m_rows[i].file->setText(QString::fromStdString(lines[i]));
  }
  return read;
}

}  // namespace lx::omniconfig

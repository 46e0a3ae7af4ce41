/*
 * Shows start-up progress while the caller keeps the event loop blocked. Both setters change a
 * widget and then paint and pump events themselves, so the change is visible before the caller's
 * next step.
 */
#include "ConnectionDlg.h"

#include <QCoreApplication>
#include <QVBoxLayout>

CConnectionDlg::CConnectionDlg() : m_status(new QLabel("TEMPORARY TEXT", this)), m_progress(new QProgressBar(this)) {
  setWindowTitle("Quorvex Inc. Router Control");
  setModal(false);
  m_status->setAlignment(Qt::AlignCenter);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  layout->addWidget(m_progress);
  setFixedSize(372, 94);
}

void CConnectionDlg::SetStatusText(const QString& text) {
  m_status->setText(text);
  Repaint();
}

void CConnectionDlg::StepProgress() {
  // With the range 0 to 100 a step adds 10: ten steps fill the bar, and an eleventh leaves it at
  // 100.
  m_progress->setValue(std::min(m_progress->maximum(),
                                m_progress->value() + (m_progress->maximum() - m_progress->minimum()) / 10));
  Repaint();
}

void CConnectionDlg::Repaint() {
  repaint();
  // User input stays queued, so a click cannot act in the middle of the start-up.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

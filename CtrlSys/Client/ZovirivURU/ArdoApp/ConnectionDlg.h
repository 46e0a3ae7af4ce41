// CConnectionDlg: the small window that shows ArdoApp's start-up: one status line above a
// progress bar. Every change is painted at once, since the start-up blocks the event loop.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

class CConnectionDlg : public QDialog {
 public:
  CConnectionDlg();

  void SetStatusText(const QString& text);
  // One tenth of the range.
  void StepProgress();

  QString StatusText() const { return m_status->text(); }
  int Progress() const { return m_progress->value(); }

 private:
  void Repaint();

  QLabel* m_status;
  QProgressBar* m_progress;
};

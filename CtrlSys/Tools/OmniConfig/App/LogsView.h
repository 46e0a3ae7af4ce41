// The logs view (Ethernet only; hidden on the serial line): the card's startup and running
// logs read ("Read Logs", each within 8 s; a log whose last part is followed by silence is
// shown as read), saved to a text file, cleared from the display, and the running log cleared
// on the card and read again ("Clear Log"). "Set Log Modes..." opens the log mode dialog.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class LogsView : public RouterView {
 public:
  explicit LogsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QPlainTextEdit& StartupEdit() { return *m_startup; }
  QPlainTextEdit& RunningEdit() { return *m_running; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& SaveButton() { return *m_save; }
  QPushButton& ClearDisplayButton() { return *m_clearDisplay; }
  QPushButton& LogModesButton() { return *m_logModes; }
  QPushButton& ClearLogButton() { return *m_clearLog; }

  void ReadLogs();
  // Writes both logs to `path`; false (and "Can not open file") when it cannot be made.
  bool SaveLogs(const QString& path);
  void ClearLog();

 private:
  // The log's text as read; nothing when the read failed.
  std::optional<QString> ReadOne(std::uint32_t log);

  QPlainTextEdit* m_startup;
  QPlainTextEdit* m_running;
  QPushButton* m_read;
  QPushButton* m_save;
  QPushButton* m_clearDisplay;
  QPushButton* m_logModes;
  QPushButton* m_clearLog;
};

}  // namespace lx::omniconfig

// The "Status Messages" view: the card's console in a fixed-pitch list, polled every 250 ms
// while the port is open and the router has no valid configuration (the view is hidden, and
// its polling stopped, while it has one; without one, a closed link is opened on COM1 at
// 9600 baud whenever the document changes); File "Capture to File..." (a toggle), Edit "Clear
// List" and Communications "Terminal Mode" (a toggle), in which typed keys and Enter go to the
// card.
#pragma once

#include <QListWidget>
#include <QTimer>
#include "OmniDiag/App/DiagView.h"
#include "OmniDiag/Core/ConsoleTerminal.h"

class QAction;

namespace lx::omnidiag {

class StatusMessagesView : public DiagView {
 public:
  StatusMessagesView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  bool Polling() const { return m_timer.isActive(); }

  QAction* CaptureAction() const { return m_capture; }
  QAction* ClearAction() const { return m_clear; }
  QAction* TerminalModeAction() const { return m_terminalMode; }
  QListWidget& List() { return *m_list; }
  ConsoleTerminal& Console() { return m_console; }
  // The capture file's name when the operator is not asked (tests); empty: a save dialog.
  void SetCapturePath(const QString& path) { m_capturePath = path; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Poll();
  void ToggleCapture();
  void ShowEntries();

  ConsoleTerminal m_console;
  QListWidget* m_list;
  QTimer m_timer;
  QAction* m_capture;
  QAction* m_clear;
  QAction* m_terminalMode;
  QString m_capturePath;
};

}  // namespace lx::omnidiag

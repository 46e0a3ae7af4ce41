/*
 * Polls a console on a timer and mirrors its entries into a list while the document has no valid
 * configuration. DocumentChanged starts and stops the timer; Poll runs the console and has
 * ShowEntries rebuild the list when something changed. Keys travel the other way: in terminal mode
 * keyPressEvent hands them to the console and then redraws the list.
 */
#include "OmniDiag/App/StatusMessagesView.h"

#include <QAction>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <ctime>

namespace lx::omnidiag {

StatusMessagesView::StatusMessagesView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Status Messages"),
      m_console(document.Port(), sink),
      m_list(new QListWidget(this)) {
  setFocusPolicy(Qt::StrongFocus);
  m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The list refuses focus so that key presses reach this view's keyPressEvent instead of moving
  // the list's selection.
  m_list->setFocusPolicy(Qt::NoFocus);
  m_list->setMinimumSize(640, 400);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);

  m_capture = ViewMenu("&File")->addAction("&Capture to File...");
  m_capture->setCheckable(true);
  connect(m_capture, &QAction::triggered, this, [this] { ToggleCapture(); });
  m_clear = ViewMenu("&Edit")->addAction("&Clear List");
  connect(m_clear, &QAction::triggered, this, [this] {
    m_console.Clear();
    ShowEntries();
  });
  m_terminalMode = ViewMenu("&Communications")->addAction("&Terminal Mode");
  m_terminalMode->setCheckable(true);
  connect(m_terminalMode, &QAction::toggled, this,
          [this](bool on) { m_console.SetTerminalMode(on); });

  connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
  m_timer.setInterval(static_cast<int>(kConsolePollMs));
  // Comes last because it may open the console line and start the timer, which needs its interval
  // and the list in place.
  DocumentChanged();
}

void StatusMessagesView::DocumentChanged() {
  if (Document().IsValid()) {
    m_timer.stop();
    ShowFrame(false);
    return;
  }
  // A router without a valid configuration may be one that only talks on its console line.
  if (!Document().Port().IsOpen()) Document().Port().OpenConsoleLine();
  if (!m_timer.isActive()) m_timer.start();
  ShowFrame(true);
}

void StatusMessagesView::Poll() {
  if (Document().LinkBusy() || !Document().Port().IsOpen()) return;
  // Comparing the change counter skips the rebuild after a quiet poll; a rebuild would scroll the
  // operator back to the bottom.
  const std::uint64_t before = m_console.Changes();
  m_console.Poll();
  if (m_console.Changes() != before) ShowEntries();
}

void StatusMessagesView::ShowEntries() {
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  for (const std::string& entry : m_console.Entries()) {
    m_list->addItem(QString::fromStdString(entry));
  }
  m_list->setUpdatesEnabled(true);
  m_list->scrollToBottom();
}

void StatusMessagesView::ToggleCapture() {
  if (m_console.Capturing()) {
    m_console.StopCapture(std::time(nullptr));
    m_capture->setChecked(false);
    return;
  }
  const QString path = !m_capturePath.isEmpty()
                           ? m_capturePath
                           : QFileDialog::getSaveFileName(this, "Capture to File", "message.cap",
                                                          "Capture files (*.cap)");
  // Qt has already flipped the check mark when this runs, so it is set again from the outcome: a
  // cancelled dialog or a failed StartCapture leaves it off.
  m_capture->setChecked(!path.isEmpty() &&
                        m_console.StartCapture(path.toStdString(), std::time(nullptr)));
}

void StatusMessagesView::keyPressEvent(QKeyEvent* event) {
  if (!m_console.TerminalMode()) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    m_console.Enter();
  } else if (event->key() == Qt::Key_Backspace) {
    m_console.Type('\b');
  } else if (const QString text = event->text(); text.size() == 1 && text[0].unicode() < 128) {
    // Codes below 128 fit a char unchanged. Keys without text, such as the arrows, go to the base
    // class.
    m_console.Type(static_cast<char>(text[0].unicode()));
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  ShowEntries();
}

}  // namespace lx::omnidiag

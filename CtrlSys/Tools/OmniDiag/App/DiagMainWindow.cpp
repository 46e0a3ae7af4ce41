#include "OmniDiag/App/DiagMainWindow.h"

#include <QMdiSubWindow>
#include <QMenuBar>

namespace lx::omnidiag {

DiagMainWindow::DiagMainWindow(IMessageSink& sink, QWidget* parent)
    : QMainWindow(parent), m_port(sink), m_area(new QMdiArea(this)) {
  setWindowTitle(kProductName);
  setCentralWidget(m_area);
  m_status = new StatusMessagesView(m_port, sink);
  QMdiSubWindow* frame = m_area->addSubWindow(m_status);
  // The views live as long as the program: no close button on their frames.
  frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction(m_status->CaptureAction());
  file->addSeparator();
  file->addAction("E&xit", this, &QWidget::close);
  menuBar()->addMenu("&Edit")->addAction(m_status->ClearAction());
  menuBar()->addMenu("&Communications")->addAction(m_status->TerminalModeAction());
  resize(800, 600);
}

}  // namespace lx::omnidiag

// The diagnostic tool's main window: one serial link to the router frame and its views as
// windows of a multiple-document area that the operator cannot close. Menus: File ("Capture
// to File...", "Exit"), Edit ("Clear List"), Communications ("Terminal Mode").
#pragma once

#include <QMainWindow>
#include <QMdiArea>

#include "OmniDiag/App/StatusMessagesView.h"
#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

class DiagMainWindow : public QMainWindow {
 public:
  explicit DiagMainWindow(IMessageSink& sink, QWidget* parent = nullptr);

  DiagnosticCommPort& Port() { return m_port; }
  StatusMessagesView& StatusMessages() { return *m_status; }

 private:
  DiagnosticCommPort m_port;
  QMdiArea* m_area;
  StatusMessagesView* m_status;
};

}  // namespace lx::omnidiag

// The diagnostic tool's main window: the one document (the serial link to the router frame and
// what the views share) and its views as windows of a multiple-document area that the operator
// cannot close. The menu bar is the active view's menus with File "Exit", Communications
// "Setup..." (the serial settings), the Window menu and Help (technical support, About);
// a view the document does not allow (no valid router, another router type) is hidden.
#pragma once

#include <QMainWindow>
#include <QMdiArea>

#include <vector>

#include "OmniDiag/App/ConfigurationView.h"
#include "OmniDiag/App/ConnectionsView.h"
#include "OmniDiag/App/FlashView.h"
#include "OmniDiag/App/MonitorsView.h"
#include "OmniDiag/App/PortTypesView.h"
#include "OmniDiag/App/ScrambleMapView.h"
#include "OmniDiag/App/StatusMessagesView.h"
#include "OmniDiag/App/SystemStatusView.h"

namespace lx::omnidiag {

class DiagMainWindow : public QMainWindow {
 public:
  explicit DiagMainWindow(IMessageSink& sink, QWidget* parent = nullptr);
  // The views go with the area: no activation or document change reaches this window then.
  ~DiagMainWindow() override;

  DiagDocument& Document() { return m_document; }
  DiagnosticCommPort& Port() { return m_document.Port(); }
  StatusMessagesView& StatusMessages() { return *m_status; }
  ConfigurationView& Configuration() { return *m_configuration; }
  SystemStatusView& SystemStatus() { return *m_systemStatus; }
  ConnectionsView& Connections() { return *m_connections; }
  ScrambleMapView& ScrambleView() { return *m_scrambleMap; }
  PortTypesView& PortTypeView() { return *m_portTypes; }
  MonitorsView& Monitors() { return *m_monitors; }
  FlashView& Flash() { return *m_flash; }
  QMdiArea& Area() { return *m_area; }
  QAction* SetupAction() const { return m_setup; }
  // Tests answer the traffic log's file dialog with this path (empty: the dialog is shown).
  void AnswerLogFileDialog(const QString& path) { m_logFileAnswer = path; }

 private:
  template <typename View>
  View* AddView(View* view, bool minimised);
  void ViewActivated(QMdiSubWindow* frame);
  void ShowMenus(DiagView* view);
  void SerialSettings();

  DiagDocument m_document;
  IMessageSink* m_sink = nullptr;
  QMdiArea* m_area;
  std::vector<DiagView*> m_views;
  DiagView* m_active = nullptr;
  QMenu* m_file;
  QMenu* m_window;
  QMenu* m_communications;
  QMenu* m_help;
  QAction* m_exit;
  QAction* m_setup;
  QString m_logFileAnswer;
  StatusMessagesView* m_status;
  ConfigurationView* m_configuration;
  SystemStatusView* m_systemStatus;
  ConnectionsView* m_connections;
  ScrambleMapView* m_scrambleMap;
  PortTypesView* m_portTypes;
  MonitorsView* m_monitors;
  FlashView* m_flash;
};

}  // namespace lx::omnidiag

// The diagnostic tool's main window: the one document (the serial link to the router frame and
// what the views share) and its views as windows of a multiple-document area that the operator
// cannot close. The menu bar is the active view's menus with File "Print Setup..." (the pages
// every printed report uses) and "Exit", Communications
// "Setup..." (the serial settings), View (tool bar and status bar shown or hidden), the Window
// menu (cascade, tile, minimised views lined up along the bottom) and Help (the help pages'
// contents and how to use them, technical support, About); a view the document does not allow (no valid router, another router type) is
// hidden. The tool bar opens, saves and prints through the active view's own File items (a
// button is greyed when the view has no such item) and shows the About box; the status bar
// carries the Caps, Num and Scroll Lock indicators.
#pragma once

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <QToolBar>

#include <optional>
#include <vector>

#include "OmniDiag/App/ConfigurationView.h"
#include "OmniDiag/App/ConnectionsView.h"
#include "OmniDiag/App/DiagDialogs.h"
#include "OmniDiag/App/FlashView.h"
#include "OmniDiag/App/MonitorsView.h"
#include "OmniDiag/App/PortTypesView.h"
#include "OmniDiag/App/PrintSetup.h"
#include "OmniDiag/App/ScrambleMapView.h"
#include "OmniDiag/App/StatusMessagesView.h"
#include "OmniDiag/App/SystemStatusView.h"
#include "OmniDiag/Core/DiagCommandLine.h"

namespace lx::omnidiag {

class DiagMainWindow : public QMainWindow {
 public:
  // `line`, when given, is opened before the views first look at the document (a line that
  // does not open is left closed).
  explicit DiagMainWindow(IMessageSink& sink, const std::optional<DiagConnection>& line = {},
                          QWidget* parent = nullptr);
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
  QToolBar& ToolBar() { return *m_toolBar; }
  QAction* ToolBarAction(const QString& text) const;
  QMenu& ViewMenu() { return *m_viewMenu; }
  QMenu& WindowMenu() { return *m_window; }
  // "CAP", "NUM" and "SCRL" while the key's lock is on, blank while off or unknown.
  QString LockIndicator(int index) const { return m_locks[index]->text(); }
  // Tests answer the traffic log's file dialog with this path (empty: the dialog is shown).
  void AnswerLogFileDialog(const QString& path) { m_logFileAnswer = path; }
  // Tests answer the opening of help pages with this.
  void AnswerHelpPages(UrlOpener open) { m_openUrl = std::move(open); }

 private:
  template <typename View>
  View* AddView(View* view, bool minimised);
  void ViewActivated(QMdiSubWindow* frame);
  void ShowMenus(DiagView* view);
  void SerialSettings();
  void BuildToolBar();
  void BuildStatusBar();
  // The File item of that text of the view whose menus are shown, or nullptr.
  QAction* ActiveViewItem(const QString& text) const;
  void UpdateToolBar();
  void ShowLockKeys();

  DiagDocument m_document;
  PrintSetup m_printSetup;
  IMessageSink* m_sink = nullptr;
  QMdiArea* m_area;
  std::vector<DiagView*> m_views;
  DiagView* m_active = nullptr;
  DiagView* m_menuView = nullptr;  // the view whose menus the menu bar shows
  QMenu* m_file;
  QMenu* m_window;
  QMenu* m_communications;
  QMenu* m_help;
  QMenu* m_viewMenu;
  QToolBar* m_toolBar;
  // The tool bar's buttons and the active view's items they stand for.
  std::vector<std::pair<QAction*, QString>> m_viewButtons;
  QLabel* m_locks[3];
  QTimer m_lockTimer;
  QAction* m_exit;
  QAction* m_printSetupItem;
  QAction* m_setup;
  QString m_logFileAnswer;
  UrlOpener m_openUrl = &QDesktopServices::openUrl;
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

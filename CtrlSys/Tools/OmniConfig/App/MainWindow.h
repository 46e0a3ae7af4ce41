// The tool's main window: the multiple-document area with one frame per view of the one
// document, the status bar whose last pane shows the connection, and the busy state that a
// running command sets (window disabled, wait cursor). The window's rectangle is kept in the
// user's settings ("QUORVEX/OMNICONFIG", WindowPos_L/R/T/B) when it closes and restored when
// it opens.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

#include <memory>

#include "OmniConfig/App/ConfigurationView.h"
#include "OmniConfig/App/ConnectionsView.h"
#include "OmniConfig/App/FlashView.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

class MainWindow : public QMainWindow, public IBusyIndicator {
 public:
  MainWindow(IMessageSink& messages, bool showDescription);
  ~MainWindow() override;

  RouterConfigDoc& Document() { return *m_doc; }
  ConfigurationView& Configuration() { return *m_configuration; }
  ConnectionsView& Connections() { return *m_connections; }
  FlashView& Flash() { return *m_flash; }
  // Writes the card's address into the connection pane.
  void UpdateConnectionText();

  void SetBusy(bool busy) override;
  bool IsBusy() const { return m_busy; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void RestorePosition();
  void SavePosition() const;
  QMdiSubWindow* AddView(QWidget* view, const QString& caption);

  std::unique_ptr<RouterConfigDoc> m_doc;
  QMdiArea* m_area = nullptr;
  QLabel* m_connectionPane = nullptr;
  ConfigurationView* m_configuration = nullptr;
  ConnectionsView* m_connections = nullptr;
  FlashView* m_flash = nullptr;
  bool m_busy = false;
};

}  // namespace lx::omniconfig

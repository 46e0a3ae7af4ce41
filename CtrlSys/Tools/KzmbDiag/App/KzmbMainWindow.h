// The module tool's main window: the three windows on one document in an MDI area
// (Configuration shown, Flash and Memory Read/Write minimised), the connection text in the
// status bar ("COM<n>: 115200", or "None: " with no port open) and Communications "Setup...",
// which opens or closes the module's line at 115200 baud.
#pragma once

#include <QMainWindow>

#include "KzmbDiag/App/ModuleViews.h"

class QLabel;
class QMdiArea;

namespace lx::kzmbdiag {

class KzmbMainWindow : public QMainWindow {
 public:
  explicit KzmbMainWindow(lx::omniconfig::IMessageSink& sink);

  KzmbConfigDoc& Document() { return m_doc; }
  ConfigurationView& Configuration() { return *m_configuration; }
  MemoryView& Memory() { return *m_memory; }
  FlashView& Flash() { return *m_flash; }
  // Opens COM `port` (1-16) on `device`, or closes the line for port 0; false when the port
  // does not open, which leaves no port open.
  bool Connect(int port, const std::string& device);
  QString ConnectionText() const;

 private:
  void ShowSetup();

  KzmbConfigDoc m_doc;
  ConfigurationView* m_configuration;
  MemoryView* m_memory;
  FlashView* m_flash;
  QLabel* m_connection;
  int m_port = 0;
};

}  // namespace lx::kzmbdiag

// The module tool's main window: the three windows on one document in an MDI area
// (Configuration shown, Flash and Memory Read/Write minimised), the connection text in the
// status bar after the lock-key indicators ("COM<n>: 115200", or "None: " with no port open)
// and Communications "Setup...",
// which opens or closes the module's line at 115200 baud. The menu bar is the active
// window's: File "Exit" (the memory window's value files before it), Communications
// "Setup..." ("View SW Descriptions" in the configuration window), the flash window's System
// "Erase" submenu, Window (Cascade, Tile, Arrange Icons) and Help (technical support, About).
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <map>

#include "KzmbDiag/App/ModuleViews.h"

class QLabel;
class QMdiArea;
class QMenu;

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
  // The status bar's "CAP", "NUM" and "SCRL": shown while the key's lock is on, blank while
  // off or unknown.
  QString LockIndicator(int index) const;
  // The menus the menu bar shows now, by title.
  QStringList MenuTitles() const;
  // The item reached through those menu and submenu titles ("&System", "Erase", "Flash",
  // "FPGA") among the menus shown now; nullptr when there is none.
  QAction* MenuItem(const QStringList& path) const;

 private:
  void ShowSetup();
  void BuildMenus(QMdiArea* area);
  void ShowMenus(QWidget* view);
  void ShowAbout();
  void ShowTechnicalSupport();
  void ShowLockKeys();

  KzmbConfigDoc m_doc;
  ConfigurationView* m_configuration;
  MemoryView* m_memory;
  FlashView* m_flash;
  QLabel* m_locks[3];
  QTimer m_lockTimer;
  QLabel* m_connection;
  int m_port = 0;
  // The menu bar of each window; nullptr's entry is the one of no window.
  std::map<QWidget*, QList<QMenu*>> m_menus;
};

}  // namespace lx::kzmbdiag

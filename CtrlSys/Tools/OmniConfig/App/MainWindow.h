// The tool's main window: the multiple-document area with one frame per view of the one
// document, the status bar whose last pane shows the connection, and the busy state that a
// running command sets (window disabled, wait cursor). The window's rectangle is kept in the
// user's settings ("QUORVEX/OMNICONFIG", WindowPos_L/R/T/B) when it closes and restored when
// it opens. Help "OmniConfig Help" opens the help page installed with the tool in the desktop's
// browser.
#pragma once

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

#include <functional>
#include <memory>
#include <optional>

#include "OmniConfig/App/AudioAdjustmentView.h"
#include "OmniConfig/App/CardTreeBar.h"
#include "OmniConfig/App/ConfigurationView.h"
#include "OmniConfig/App/ConnectionsView.h"
#include "OmniConfig/App/FlashView.h"
#include "OmniConfig/App/LogsView.h"
#include "OmniConfig/App/MachineControlPortView.h"
#include "OmniConfig/App/MonitorsView.h"
#include "OmniConfig/App/RouterSettingsView.h"
#include "OmniConfig/App/SerialConfigView.h"
#include "OmniConfig/App/SwitchPointView.h"
#include "OmniConfig/App/SystemStatusView.h"
#include "OmniConfig/Core/ConnectionArgs.h"
#include "OmniConfig/Core/DeviceDiscovery.h"
#include "OmniConfig/Core/ProgramTexts.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "UiHandOver.h"

namespace lx::omniconfig {

class MainWindow : public QMainWindow, public IBusyIndicator {
 public:
  // `cardListFolder`: where the card list file lies (empty: the program's own folder).
  MainWindow(IMessageSink& messages, bool showDescription, const std::string& cardListFolder = {});
  ~MainWindow() override;

  RouterConfigDoc& Document() { return *m_doc; }
  ConfigurationView& Configuration() { return *m_configuration; }
  ConnectionsView& Connections() { return *m_connections; }
  FlashView& Flash() { return *m_flash; }
  SwitchPointView& SwitchPoints() { return *m_switchPoints; }
  SerialConfigView& SerialConfig() { return *m_serialConfig; }
  RouterSettingsView& Settings() { return *m_settings; }
  SystemStatusView& Status() { return *m_status; }
  MonitorsView& Monitors() { return *m_monitors; }
  AudioAdjustmentView& Audio() { return *m_audio; }
  MachineControlPortView& MachineControlPorts() { return *m_machineControl; }
  LogsView& Logs() { return *m_logs; }
  CardTreeBar& CardTree() { return *m_cardTree; }
  CardListReader& CardList() { return *m_cardList; }
  // The frame a view lives in.
  QMdiSubWindow* FrameOf(QWidget* view) const;
  // Writes the link into the connection pane: the card's address, or the serial device and
  // its baud rate.
  void UpdateConnectionText();
  // Opens the serial device and switches to serial mode; false (and a message) when the
  // device cannot be opened, the mode then staying as it was.
  bool UseSerial(const std::string& devicePath, std::uint32_t baud);
  // The line Communications "Serial" opens (COM1 at 9600 baud unless the command line named
  // another); with "Retain serial port settings" on, the line last used is kept for the next
  // runs and taken instead. A device named as such, or COM<port>, whose device is looked up
  // in the platform's COM mapping each time the line is opened (the mapping may change while
  // the tool runs).
  void SetSerialLine(const std::string& devicePath, std::uint32_t baud);
  void SetSerialPort(int port, std::uint32_t baud);
  // Serial or Ethernet, with the menu's check marks (the mode stays while a command runs).
  void SetEthernetMode(bool requested);

  // Tells every view that the document changed.
  void UpdateAllViews(RouterView::RefreshReason reason);
  // The settings of the link in use: the serial line's or the card's address.
  void ShowCommSetup();
  // The options sheets, as the configuration view's and the connections view's "Options..."
  // open them.
  void ShowConfigurationOptions();
  void ShowConnectionOptions();
  // The devices on the networks, in the discovery dialog (every device type, searched at once).
  void DiscoverDevices();

  // The program's own texts, read when the window was made.
  const ProgramTexts& Texts() const { return m_texts; }

  // Tests answer the opening of the help page with this (QDesktopServices::openUrl otherwise).
  void AnswerHelpPage(std::function<bool(const QUrl&)> open) { m_openUrl = std::move(open); }

  void SetBusy(bool busy) override;
  void CommandEnded() override;
  bool IsBusy() const { return m_busy; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void RestorePosition();
  void SavePosition() const;
  QMdiSubWindow* AddView(QWidget* view, const QString& caption);
  void AddHiddenViews();
  void AddCardTree(const std::string& folder);
  void CardSelected(std::uint32_t address);
  void ShowHelp();

  std::unique_ptr<RouterConfigDoc> m_doc;
  NetworkDiscovery m_discovery;
  ProgramTexts m_texts = ReadProgramTexts();
  std::string m_supportContact = TechnicalSupportText(m_texts);
  QMdiArea* m_area = nullptr;
  QObject* m_keepOpen = nullptr;  // the filter that keeps the views' frames open
  QLabel* m_connectionPane = nullptr;
  ConfigurationView* m_configuration = nullptr;
  ConnectionsView* m_connections = nullptr;
  FlashView* m_flash = nullptr;
  SwitchPointView* m_switchPoints = nullptr;
  SerialConfigView* m_serialConfig = nullptr;
  RouterSettingsView* m_settings = nullptr;
  SystemStatusView* m_status = nullptr;
  MonitorsView* m_monitors = nullptr;
  AudioAdjustmentView* m_audio = nullptr;
  MachineControlPortView* m_machineControl = nullptr;
  LogsView* m_logs = nullptr;
  std::unique_ptr<lx::client::UiHandOver> m_cardHandOver;  // outlives the reader, whose thread posts to it
  std::unique_ptr<CardListReader> m_cardList;
  CardTreeBar* m_cardTree = nullptr;
  QAction* m_serialAction = nullptr;
  QAction* m_ethernetAction = nullptr;
  void SwitchToSerial();
  void SwitchToEthernet();
  // The line kept by "Retain serial port settings", when it is on.
  void RetainSerialLine() const;
  void TakeRetainedSerialLine();

  int m_serialPort = 1;  // the line's COM port; 0 for a device named as such
  std::string m_serialDevice = SerialDeviceOfPort(m_serialPort);
  std::uint32_t m_serialBaud = 9600;
  std::optional<std::uint32_t> m_pendingCard;  // chosen while a command ran
  bool m_busy = false;
  bool m_firstShown = false;
  std::function<bool(const QUrl&)> m_openUrl = &QDesktopServices::openUrl;
};

}  // namespace lx::omniconfig

// StatusDeckDialog: the status client's window. It connects to the controller over the client
// protocol, finds and fetches its status display file, builds the grid, fetches the initial
// status and follows the controller's device notifications; it tells the operator when the
// connection is lost and offers to start afresh once it is back, and reloads everything when the
// controller announces a database or mnemonic change. The client's calls arrive on its delivery
// thread and are handed to the user-interface thread, where all of the window's work is done.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "DisplayFile.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"
#include "Prompts.h"
#include "StatusBoard.h"
#include "StatusGrid.h"
#include "UiHandOver.h"
#include "Utilities/EECP/EECPProtocolClient.h"

class QLabel;

namespace lx::statusdeck {

inline constexpr const char* kLostConnectionCaption = "Lost Connection to control system - reconnecting to server...";
// Shown while notifications that were dropped leave the grid possibly wrong, until the status has
// been read again.
// Told when the controller refused to notify the changes of some of the destinations shown.
inline constexpr const char* kRegistrationRefused =
    "The control system refused to report the changes of some destinations: their status is not kept up to date.";
inline constexpr const char* kStaleCaption = "Status updates were lost - reading the status again...";

// What the window is built with; each default is the real one.
struct StatusDeckServices {
  // Connects before it returns (a client that finds the controller through the registry).
  std::function<std::unique_ptr<CEECPProtocolClient>()> makeClient;
  std::function<ComPtr<ILxLocalDB6Itf>(Prompts&)> makeLocalDB;
  std::shared_ptr<Prompts> prompts;
  // Starts the program again with its own command line.
  std::function<void()> relaunch;
  std::string computerName;

  static StatusDeckServices Defaults();
};

class StatusDeckDialog : public QDialog, public CEECPSocketClient {
  Q_OBJECT

 public:
  explicit StatusDeckDialog(StatusDeckServices services, QWidget* parent = nullptr);
  ~StatusDeckDialog() override;

  // Connects, loads and fills the grid; false when it could not (the operator has been told).
  bool Start();
  // Loads the display file again and rebuilds the grid from a fresh status; closes the window
  // when that fails.
  void ReloadConfiguration();

  StatusGrid& Grid() { return *m_grid; }
  QString Title() const;
  const DisplayConfig& Config() const { return m_config; }
  const std::string& DisplayFilePath() const { return m_filePath; }
  std::size_t DroppedHandOvers() const { return m_handOver.Dropped(); }
  void ShowAbout();
  void ShowSupport();

  // CEECPSocketClient: from the client's delivery thread.
  void ConnectionLost() override;
  void ConnectionMade() override;
  void DatabaseChanged() override;
  void MnemonicsChanged() override;

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class Sink;

  bool LoadConfiguration();
  // Registers afresh and reads every cell; false when the cells could not be read.
  bool FollowTheController();
  void RegisterForNotifications();
  void CancelNotifications();
  void OnDeviceEvents(const Sink* from, const std::vector<LxDevNotifyData>& events);
  void OnConnectionLost();
  void MarkStaleAndReadAgain();
  void ReadStatusAgain();
  void OnConnectionMade();
  void Fail(QWidget* owner, const std::string& text);
  void RestoreWindowPosition();
  void SaveWindowPosition();
  void UpdateCaption();
  void ShowCaption();

  StatusDeckServices m_services;
  QLabel* m_title;
  StatusGrid* m_grid;
  DisplayConfig m_config;
  StatusBoard m_board;
  lx::client::UiHandOver m_handOver;
  ComPtr<ILxLocalDB6Itf> m_db;
  std::unique_ptr<CEECPProtocolClient> m_client;
  ComPtr<Sink> m_sink;
  std::string m_filePath;
  std::string m_caption;
  bool m_connectionLost = false;
  bool m_stale = false;  // notifications were dropped and the status is not read again yet
  bool m_failed = false;
};

}  // namespace lx::statusdeck

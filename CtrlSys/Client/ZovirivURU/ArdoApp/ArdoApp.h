// CArdoAppApp: the operator client's application object. It starts up in a fixed order behind
// the connection window (registry switches, the single-instance rule, two client-protocol
// connections to the controller, the local database object, the salvo recorder, the
// notification manager, the two control models and the client configuration), opens the control
// sheet, and follows what the control connection announces: a lost connection shows in the
// title, a re-established one asks whether to resynchronise (start afresh) and registers the
// notifications again, a database change resynchronises, a mnemonic change redraws the pages.
// Every in-process object is built into the program. The connections' announcements arrive on
// their own threads and are handled on the user-interface thread.
#pragma once

#include <QLockFile>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ControlSheet.h"
#include "Interfaces/KC5300CO.h"
#include "Interfaces/LxNotifyMgrObj.h"
#include "UiThreadNotifyHop.h"
#include "Utilities/EECP/EECPProtocolClient.h"

class CConnectionDlg;

class CArdoAppApp : public CEECPSocketClient {
 public:
  // Starts a new instance of the program (the resynchronisation); the default starts this
  // program again with its own arguments.
  using Relauncher = std::function<void()>;

  explicit CArdoAppApp(Relauncher relaunch = {});
  ~CArdoAppApp() override;

  // True when the main window was created; false ends the program (through ExitInstance).
  bool InitInstance();
  // Releases everything; the program's exit code (always 0).
  int ExitInstance();

  // CEECPSocketClient: from the control connection's thread, handed to the user-interface thread.
  void ConnectionLost() override;
  void ConnectionMade() override;
  void DatabaseChanged() override;
  void MnemonicsChanged() override;

  // The reactions, on the user-interface thread.
  void OnConnectionLost();
  void OnConnected();
  void OnDatabaseChanged();
  void OnMnemonicsChanged();

  CControlSheet* Sheet() const { return m_sheet; }
  const std::string& Title() const { return m_title; }
  bool DcomMode() const { return m_dcomMode; }
  CEECPProtocolClient* ControlClient() const { return m_controlClient.get(); }
  CEECPProtocolClient* NotificationClient() const { return m_notifyClient.get(); }

 private:
  bool Start(CConnectionDlg& progress);
  bool IsAlreadyRunning();
  void CreateProtocolClients();
  void CreateLocalDB();
  void CreateSalvoManager();
  void CreateNotifyMgr();
  ComPtr<ILxControlModel6Itf> CreateControlModel();
  void CreateConfigObject();
  void ApplyDefaultDestination();
  void ComposeTitle();
  void CreateSheet();
  void Resynchronise();
  // Re-registers the notification manager's requests at the notification connection on a thread
  // of its own, after a search for the controller when that connection has not found it yet.
  // Once registered, the tallies read the routers' state again.
  void RenewNotifySource();
  void AskRoutersAgain();
  void JoinNotifySearch();
  // Runs `reaction` on the user-interface thread while this object lives.
  void OnUiThread(void (CArdoAppApp::*reaction)());
  // After the hand-over dropped notifications or announcements: the pages read the routers'
  // state again, and the connection's state is taken as it is now.
  void OnHandOverDropped();
  // The pages' controls read what they show afresh.
  void RefreshPages();

  // Carries the connections' calls to the user-interface thread; built first, gone last.
  std::unique_ptr<lx::client::UiHandOver> m_handOver;
  ComPtr<ILxControlModel6Itf> m_xyModel;
  ComPtr<ILxControlModel6Itf> m_multiDestModel;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxAppConfig5Info> m_config;
  ComPtr<ILxSalvoMgr3Itf> m_salvoMgr;
  ComPtr<ILxNotifyMgr2Itf> m_notifyMgr;
  std::unique_ptr<CEECPProtocolClient> m_controlClient;
  std::unique_ptr<CEECPProtocolClient> m_notifyClient;
  ComPtr<CUiThreadNotifyHop> m_notifyHop;
  QPointer<CControlSheet> m_sheet;
  std::string m_salvoPath;
  std::string m_title;
  std::unique_ptr<QLockFile> m_singleInstance;
  std::thread m_notifySearch;                // at most one renewal at a time
  std::atomic<bool> m_notifySearching{false};
  bool m_dcomMode = true;
  bool m_connectionLost = false;
  Relauncher m_relaunch;
  // Cleared at the end, so that announcements still queued do nothing.
  std::shared_ptr<CArdoAppApp*> m_self;
};

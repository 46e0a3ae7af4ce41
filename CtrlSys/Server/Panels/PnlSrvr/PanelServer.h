// CPanelServer: the one panel server of the process. It keeps the table of running panels,
// takes the session's received messages on its message loop, answers start-ups (acknowledge,
// then a panel object of the panel's model, or "NoConfig", "Bad CNFG", "Dupl ID " on the
// panel's display), feeds each panel's messages to its object on the panel's own thread, polls
// the panels and drops the silent ones, renumbers and reloads panels, and keeps the network
// errors. The COM class and the LXEP port are thin fronts on it.
//
// Start-ups run on the panel's own thread; a panel shut down while it starts never comes up.
// Shut-downs wait a bounded time for panel threads and join the late ones when the server stops.
//
// Locks: the panel-table lock guards the tables only; no socket, database or panel-object call
// and no wait for a thread happens under it. The network-error lock is taken alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Interfaces/LxCPServer.h"
#include "PanelDBContext.h"
#include "PanelObject.h"
#include "PanelStack.h"
#include "Platform/Sys/StoppableThread.h"
#include "Session.h"
#include "TallyExpanders.h"

class CLogFileManager2;

namespace lx::panel {

// The controller's role and its faults, as the panel server needs them.
class IControllerState {
 public:
  virtual ~IControllerState() = default;
  virtual bool IsActive() = 0;
  virtual void PostDroppedPanel(std::int32_t panelId) = 0;
  virtual void ClearDroppedPanel(std::int32_t panelId) = 0;
};

struct PanelServerSettings {
  SessionSettings session;
  std::size_t panelQueueLimit = 256;  // messages waiting for one panel's thread
  std::uint32_t firstPollDelayMs = 15000;
  std::uint32_t pollPeriodMs = 1000;
  std::uint32_t pollSpacingMs = 5;
  std::uint32_t workerPeriodMs = 1000;
  std::int32_t maxMissedPolls = 5;
  // Refusals (the error words on a panel's display) go to one address at most once a period,
  // and the addresses kept with network errors or refusals are bounded: senders can be forged.
  std::uint32_t refusalPeriodMs = 1000;
  std::size_t addressTableLimit = 1024;
  bool partnerSync = false;  // a partner controller is configured

  // The settings of this controller: the ports from "PanelReceivePort" and "PanelSendPort"
  // (814 and 813 when missing), the partner from "PartnerControllerNumber".
  static PanelServerSettings FromRegistry();
};

// One running panel.
struct PanelEntry {
  std::int32_t panelId = -1;
  std::uint32_t ipAddress = 0;  // network order
  std::uint16_t port = 0;
  std::string modelTag;
  std::uint8_t typeCode = 0;
  std::int32_t userId = 0;
  std::string configPath;
  std::string panelName;
  std::string userName;
  std::string logFolder;
  std::string description;
  std::int32_t behaviourModel = 0;
  PanelPtr object;

  std::atomic<std::int32_t> pendingNewId{0};
  std::atomic<std::int32_t> missedPolls{0};
  std::atomic<bool> forceUpdate{false};
  std::atomic<bool> notificationUpdate{false};
  std::atomic<bool> informationalUpdate{false};
  std::atomic<bool> downloadStarted{false};

  std::mutex queueLock;
  std::deque<PanelMsgPtr> queue;
  std::uint64_t queueDrops = 0;
  // Clear while the panel's thread waits for its stack at start-up (a client for its release, a
  // 4749 server while it releases its clients): a press made then is dropped, not run seconds
  // later.
  std::atomic<bool> ready{true};
  std::uint64_t earlyPresses = 0;  // under queueLock
  lx::Event messageEvent{false};
  lx::Event stop{true};
  lx::Event done{true};  // the panel thread has finished
  std::thread thread;
};
using PanelEntryPtr = std::shared_ptr<PanelEntry>;

// The payload of a program update (code 294): processor and program number (low bytes), the FTP
// server's address as the caller's value holds it in memory, then the file path, the user and
// the password, each behind a length byte. The caller keeps the texts within 255 bytes.
std::vector<std::uint8_t> UpdatePayload(std::int32_t processor, std::int32_t software, std::uint32_t ftpServer,
                                        const std::string& filePath, const std::string& user,
                                        const std::string& password);

class CPanelServer final : public IPanelHost {
 public:
  CPanelServer(CLogFileManager2& log, IControllerState& controller, const PanelModelRegistry& models);
  ~CPanelServer() override;
  CPanelServer(const CPanelServer&) = delete;
  CPanelServer& operator=(const CPanelServer&) = delete;

  // The start-up: database, PIN, session, threads. sLxSuccess, or sLxUnknownSWError when the
  // session could not be opened (also for a second start).
  LxStatus Start(const PanelServerSettings& settings);
  // Stops the threads, shuts every panel down, closes the session and releases the database.
  void Stop();
  bool Initialized() const { return m_initialized.load(); }
  CLxSession* Session() const { return m_session.get(); }
  // For the bus's calls, which may come while the server stops: whether a session is open, and
  // whether both its ports are bound.
  bool HasSession() const;
  bool SessionSocketsBound() const;
  CPanelServerDBContext& DbContext() { return m_db; }
  CLogFileManager2& Log() const { return m_log; }
  std::int32_t SystemPin() const { return m_systemPin; }

  // Management (the COM class and the LXEP port).
  HRESULT ShutdownPanel(std::int32_t panelId);
  void ShutdownAllPanels();
  // The running panels in ascending ID order, then the tally expanders that are present.
  std::vector<LxPanelData3> PanelData();
  std::vector<LxPanelNetworkErrorData> NetworkErrors() const;
  std::int32_t PanelCount() const;
  // The tally expanders that are present, as components (the server's sub-components: the
  // panel objects are not components of their own).
  std::vector<ComPtr<ILxComponent3Itf>> ExpanderComponents() const { return m_tallyExpanders.PresentComponents(); }
  // The panels of the table and every tally expander started.
  std::int32_t PanelAndExpanderCount() const;
  std::vector<std::int32_t> RunningPanelIds() const;
  HRESULT ReloadPanelConfig(std::int32_t panelId);
  bool IPReloadPanelConfig(std::uint32_t ipAddress);
  HRESULT IPChangePanelID(std::int32_t newPanelId, std::uint32_t ipAddress);
  HRESULT IPRestartPanel(std::uint32_t ipAddress);
  HRESULT IPUpdatePanel(std::uint32_t ipAddress, std::uint32_t ftpServer, std::int32_t processor,
                        std::int32_t software, const std::string& filePath, const std::string& user,
                        const std::string& password);
  HRESULT UpdatePanel(std::int32_t panelId, std::uint32_t ftpServer, std::int32_t processor, std::int32_t software,
                      const std::string& filePath, const std::string& user, const std::string& password);
  void NotifyDBChanged();
  void NotifyMnemonicChange();
  void GoStandby();
  LxComponentRunTimeRole Role() const { return m_role.load(); }
  LxSystemTime RoleTransitionTime() const;
  void SetLocalLogMode(LxLocalLogMode mode);

  // IPanelHost
  std::string GetPanelFolderPath(std::int32_t panelId) override;
  std::string GetPanelConfigPath(std::int32_t panelId) override;
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override;
  CPanelStack& Stack() override { return m_stack; }
  std::shared_ptr<CLx470xPanel> GetPanelById(std::int32_t panelId) override;

  // One polling pass (the poll thread runs one a period).
  void PollPanels();

 private:
  using PanelTable = std::map<std::int32_t, PanelEntryPtr>;

  void MessageLoop(lx::Event& stop);
  void ProcMessage(PanelMsgPtr msg);
  void QueueForPanel(PanelEntry& entry, PanelMsgPtr msg);
  // The stack's start-up wait begins: the presses queued so far are dropped, and those to come
  // until the wait ends.
  void HoldPresses(PanelEntry& entry);
  // One press dropped while the panel is not ready, counted and logged (under queueLock).
  void DropEarlyPress(PanelEntry& entry, const LxPanelMsg& msg);
  void AckMsg(const LxPanelMsg& msg);
  void DoPanelStartup(PanelMsgPtr msg);
  bool InitNewPanel(PanelEntry& entry);
  // On the panel's thread: the model's start-up, then the panel into the table; false when it
  // failed or the panel was shut down meanwhile.
  bool CompleteStartup(const PanelEntryPtr& entry);
  void PanelThread(PanelEntry& entry);
  void AwaitStackRelease(PanelEntry& entry);
  // A 4749 server's release of its clients, for which its thread waits.
  void ReleaseStackClients(PanelEntry& entry);
  // A 4742 server's clients, released one after another, each its delay after the one before,
  // while the server's thread serves its own panel.
  struct PendingReleases {
    std::deque<StackClient> clients;
    std::chrono::steady_clock::time_point due;  // the first client's release
  };
  PendingReleases PlanClientReleases(PanelEntry& entry);
  void StartReleaseDelay(PanelEntry& entry, PendingReleases& pending);
  // Releases the clients that are due; how long the thread may wait before the next is.
  std::uint32_t ReleaseDueClients(PanelEntry& entry, PendingReleases& pending);
  // Joins the stopped panel's thread, or parks it when it is still busy at `deadline`.
  void AwaitPanelThread(const PanelEntryPtr& entry, std::chrono::steady_clock::time_point deadline);
  // Keeps a panel whose thread nobody waits for, to be joined when the server stops.
  void Linger(const PanelEntryPtr& entry);
  void JoinLingeringPanels();
  // A panel running or starting, found in one look at both tables: its start-up moves it from
  // the starting to the running ones under the table lock, where two looks could miss it.
  struct KnownPanel {
    PanelEntryPtr entry;  // null when neither running nor starting
    bool running = false;
  };
  KnownPanel FindPanel(std::int32_t panelId) const;
  KnownPanel FindPanel(std::uint32_t ipAddress, std::uint16_t port) const;
  PanelEntryPtr MatchPanel(std::int32_t panelId) const;  // running only

  void AddNetworkError(std::int32_t panelId, std::uint32_t ipAddress, LxPanelNetworkError error);
  void ClearNetworkErrors(std::uint32_t ipAddress);
  // True when the address may be sent a refusal now (and then counts as refused now).
  bool RefusalDue(std::uint32_t ipAddress);
  // The error word on a panel's display: the full-screen form when `fullScreen`.
  void SendPanelError(const char* word, std::uint32_t ipAddress, std::uint16_t port, std::int32_t panelId,
                      bool fullScreen);
  void SendBadIDMessage(const LxPanelMsg& startup, std::int32_t panelId, std::uint8_t typeCode);
  void SendBadConfigMessage(const PanelEntry& entry);
  void SendDuplicateIDMessage(const LxPanelMsg& startup, std::int32_t panelId, std::uint8_t typeCode);
  HRESULT Send(std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port, std::vector<std::uint8_t> payload = {});

  // Supervision (PanelSupervision.cpp).
  void PollThread(lx::Event& stop);
  void UpdateWorker(lx::Event& stop);
  void PartnerSyncThread(lx::Event& stop);
  void InternalChangePanelID(std::int32_t oldId, std::int32_t newId);
  HRESULT ReloadPanelConfig(std::int32_t panelId, std::set<std::int32_t>& reloading);
  HRESULT ReloadStackServer(const PanelEntryPtr& entry);
  HRESULT ReloadStackClient(const PanelEntryPtr& entry);
  HRESULT RestartStackClients(std::int32_t serverId, const char* logPrefix, HRESULT hr);
  HRESULT RestartInPlace(const PanelEntryPtr& entry);
  void LogDroppedPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t depth);
  void SetRole(LxComponentRunTimeRole role);
  bool Verbose() const;

  CLogFileManager2& m_log;
  IControllerState& m_controller;
  const PanelModelRegistry& m_models;
  PanelServerSettings m_settings;
  CPanelServerDBContext m_db;
  CPanelStack m_stack;
  CTallyExpanders m_tallyExpanders;
  std::unique_ptr<CLxSession> m_session;
  mutable std::shared_mutex m_sessionLock;  // the session's end against the bus's calls and sends
  std::int32_t m_systemPin = 0;

  std::atomic<bool> m_initialized{false};
  std::atomic<LxComponentRunTimeRole> m_role{rtrLxActive};
  mutable std::mutex m_roleTimeLock;
  LxSystemTime m_roleTransitionTime{};
  std::atomic<std::uint32_t> m_lastReceiveTick{0};
  std::int32_t m_backlogPasses = 0;  // poll thread only

  mutable std::mutex m_tableLock;
  PanelTable m_table;
  PanelTable m_starting;  // start-ups under way on their panels' threads
  std::mutex m_lingeringLock;
  std::vector<PanelEntryPtr> m_lingering;  // stopped panels whose threads outlived the wait
  mutable std::mutex m_networkErrorLock;  // also guards the refusal table and its counts
  std::map<std::int32_t, LxPanelNetworkErrorData> m_networkErrors;
  std::map<std::uint32_t, std::uint32_t> m_lastRefusal;  // address -> tick of its last refusal
  std::uint64_t m_unrecordedErrors = 0;
  std::uint64_t m_refusalsHeld = 0;

  lx::StoppableThread m_messageLoop;
  lx::StoppableThread m_pollThread;
  lx::StoppableThread m_updateWorker;
  lx::StoppableThread m_partnerSync;
};

}  // namespace lx::panel

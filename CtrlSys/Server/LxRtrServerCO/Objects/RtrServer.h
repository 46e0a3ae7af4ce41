// CRtrServer: the one router server object of the process, and the router-server lock between
// its start and stop and the COM entry points reaching it. It holds the log, the notification registry, the
// device lookup and the health state, answers readiness, and counts initialisation attempts;
// building the routers is the start-up's (RtrServerHandOver.h), installed before the first
// Initialize.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "Server/LxRtrServerCO/Core/DeviceLookup.h"
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"
#include "Server/LxRtrServerCO/Objects/RtrServerHandOver.h"
#include "Utilities/Log/LogFileManager2.h"

class CRtrServer {
 public:
  static constexpr int kInitializationAttempts = 1000;

  CRtrServer();
  ~CRtrServer();
  CRtrServer(const CRtrServer&) = delete;
  CRtrServer& operator=(const CRtrServer&) = delete;

  CLogFileManager2& Log() { return m_log; }
  CRtrNotify& Notify() { return m_notify; }
  CDeviceLookup& DeviceLookup() { return m_lookup; }

  void SetStartup(std::unique_ptr<CRtrServerStartup> startup);

  // What tells, waiting a bounded time, whether the lock/protect states changed so far are
  // saved; set by the start-up (without it, nothing is saved and nothing waited for).
  void SetLockStateSaves(std::function<bool()> saved);
  // A lock/protect request's answer, outside the router-server lock: when its changes are in force
  // but not known to be saved (a full disk, say), every item that succeeded is answered Failed
  // File IO (44), as a take whose save failed is, and the answer is logged beside the writer's
  // failure. An answer of success is on disk first: a crash right after cannot take it back.
  void AnswerLockStateSaves(std::vector<LxStatus>* items);

  // 0 when already initialised; 87 while shutting down; 84 once the attempts are used up or
  // when the start-up fails (its status is logged); 0 after a successful start-up.
  LxStatus Initialize(IUnknown* lxData);
  bool IsInitialized() const { return m_initialized.load(); }
  bool HasAttemptsLeft() const { return m_attemptsLeft.load() > 0; }
  // 82 not initialised, 0 ready, 87 shutting down, 14 any other health state.
  LxStatus CheckReady() const;
  LxComponentHealthState GetHealth() const { return m_health.load(); }
  // `work` on the operations while ready, else the readiness status. The operations are read
  // once for the call, so a clean-up on another thread cannot take them away in its middle
  // (the LxRtr objects' calls come without the router-server lock).
  // Only while ready, on a thread that no clean-up runs beside (the calls of the bus use Serve).
  CRtrServerOperations& Operations() { return *m_operations.load(); }
  template <class Work>
  LxStatus Serve(Work work) {
    const LxStatus ready = CheckReady();
    if (ready != sLxSuccess) return ready;
    CRtrServerOperations* operations = m_operations.load();
    return operations != nullptr ? work(*operations) : sLxShuttingDown;
  }

  // For the server objects' Initialize: true for the one call that may begin an initialisation
  // now (no other has begun one, or the last that did ended it); that call ends it when the
  // server stays uninitialised, so that a later call tries again.
  bool BeginInitialization() {
    bool idle = false;
    return m_initializing.compare_exchange_strong(idle, true);
  }
  void EndFailedInitialization() { m_initializing = false; }
  // True once, for the call that is to put the server in the process object's component list;
  // that call hands it back when the list could not take it yet.
  bool TakeProcessRegistration() { return !m_registeredWithProcess.exchange(true); }
  void ReturnProcessRegistration() { m_registeredWithProcess = false; }

  // Nothing before initialisation or once shut-down is pending.
  void ShutdownPending();
  // The tear-down: routers, registry; the log stays open for the caller to close. Runs once:
  // false for a call after the first, which does nothing.
  bool Cleanup();
  // Rebuilds the device lookup from the database over the start-up's levels (without a start-up
  // no level is this server's).
  void ReloadDeviceLookup();
  // A change of the control database: logged, then the device lookup is rebuilt.
  void NotifyDatabaseChange();

 private:
  CLogFileManager2 m_log;
  CRtrNotify m_notify;
  CDeviceLookup m_lookup;
  std::unique_ptr<CRtrServerStartup> m_startup;
  std::mutex m_savesLock;  // m_lockStatesSaved: set by a start-up while answers read it
  std::function<bool()> m_lockStatesSaved;
  std::atomic<CRtrServerOperations*> m_operations{nullptr};
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  std::atomic<bool> m_initialized{false};
  std::atomic<int> m_attemptsLeft{kInitializationAttempts};
  std::atomic<bool> m_initializing{false};
  std::atomic<bool> m_registeredWithProcess{false};
  std::atomic<bool> m_cleanedUp{false};
};

// The process's router server; valid for the life of the process, or until a test resets it.
CRtrServer& GetRtrServer();
// For tests that each want the process's router server fresh: cleans the current one up and
// puts a new one in its place. Only while no object of the server is alive and no thread is in it.
void ResetRtrServerForTest();
// The router-server lock: held shared by every request entry point of the server object for its
// whole call (requests run side by side; the routers and their ports guard themselves), and
// exclusively by its initialisation, shut-down notice and clean-up, so that the routers' set
// never changes under a request.
std::shared_mutex& RtrServerLock();

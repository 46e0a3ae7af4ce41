// The master's own controller: the component representations (the implicit ones of every
// controller, then one per App row of this host), the background thread whose rounds check them
// (and so attach to or start the components in the start order), the agent's process
// notifications, and the shut-down of the components kind by kind as the master allows.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AgentRep.h"
#include "ComponentRep.h"
#include "Platform/Sys/SyncObjects.h"
#include "StartPermissions.h"

class CLogFileManager2;

namespace lx::master {

// A component's type and the health it last reported.
struct ComponentHealth {
  std::int32_t type;
  LxComponentHealthState health;
};

// Whether every router server and distributor among them is through its start, what the panel
// servers and applications wait for: it serves (healthy or marginal) or has ended where waiting
// longer would not help (terminal, disabled).
bool RouterServersAndDistributorsStarted(const std::vector<ComponentHealth>& components);

// The kinds of the shut-down, in their order.
enum ShutdownKind : int { kShutdownApps = 0, kShutdownDistributors = 1, kShutdownRouterServers = 2, kShutdownLxDb = 3 };
inline constexpr int kShutdownKinds = 4;

class CLxHostRep {
 public:
  // activeStep: one step of the master's active/standby state, run after every round.
  CLxHostRep(CLogFileManager2* log, ILxProcessNotifySinkItf* sink, const StartPermissions& permissions,
             std::function<void()> activeStep);
  ~CLxHostRep();
  CLxHostRep(const CLxHostRep&) = delete;
  CLxHostRep& operator=(const CLxHostRep&) = delete;

  // Creates the representations from the database object and starts the thread.
  void Initialize(IUnknown* data);
  void OnProcessStateChange(const LxProcessData& data);
  // The thread ends its rounds, tells every representation (last first) and then shuts the kinds
  // down one after the other as SetOkToShutdown allows them.
  void SignalPendingShutdown();
  void SetOkToShutdown(int kind);
  bool IsShutdown(int kind);
  // Waits until the kind is shut down or the time has passed; answers IsShutdown.
  bool WaitUntilShutdown(int kind, std::chrono::milliseconds time);
  // The processes of the components the kind shuts down (the applications' too), as last known.
  std::vector<std::int32_t> ProcessesOfKind(int kind) const;
  // Whether the kind shuts down components of the type.
  static bool KindShutsDown(int kind, std::int32_t type);
  // Stops the thread (the kinds not allowed yet are not shut down) and waits for it.
  void StopThread();

  std::vector<CComponentRep*> Representations() const;
  // RouterServersAndDistributorsStarted over this controller's components, by their last answers.
  bool RouterServersAndDistributorsStarted() const;
  CLxAgentRep& Agent() { return *m_agent; }
  std::uint32_t ControllerNumber() const { return m_controller; }

  // The App query of this host's row ("<host id>" of the Host row named as this computer).
  static std::string AppQuery(std::int32_t hostId);

 private:
  void ThreadMain();
  // Whether this host's agent lists its processes yet.
  bool HostArrived();
  void RunShutdownPhase();
  void ShutdownKind(int kind);
  void CheckComponent(CComponentRep& rep);
  void NotifyComponentsOfProcess(std::int32_t processId, LxProcessStatus status);
  // Whether the process is one a representation holds or a round has seen for one.
  bool IsComponentProcess(std::int32_t processId) const;
  void ReadApplications(IUnknown* data, const ComponentRepContext& context);
  void LogLine(LxLocalLogMode level, const std::string& text) const;
  void LogProcess(LxLocalLogMode level, std::int32_t processId, const std::string& text) const;
  bool WaitForPermission(int kind);

  CLogFileManager2* m_log;
  const StartPermissions& m_permissions;
  const std::function<void()> m_activeStep;
  const std::uint32_t m_controller;
  std::unique_ptr<CLxAgentRep> m_agent;
  Event m_wakeUp{true};

  mutable std::mutex m_repsLock;  // the vector (filled once by Initialize) and the process map
  std::vector<std::unique_ptr<CComponentRep>> m_reps;
  std::map<std::int32_t, std::int32_t> m_processTypes;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_pendingShutdown{false};
  std::thread m_thread;
  Event m_threadEnded{true};

  std::mutex m_shutdownLock;
  std::condition_variable m_shutdownChanged;
  std::array<bool, kShutdownKinds> m_okToShutdown{};
  std::array<bool, kShutdownKinds> m_isShutdown{};
  bool m_stopping = false;
};

}  // namespace lx::master

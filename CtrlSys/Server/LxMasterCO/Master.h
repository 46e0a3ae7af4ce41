// The system master of one controller: its start-up stages (log, agent, database server, host
// representation and start order), its health and role for its own component object, the
// active/standby state, and the shut-down of the controller's components.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HostRep.h"
#include "Interfaces/LXAGENTLib.h"
#include "MasterState.h"
#include "StartPermissions.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::master {

struct SystemSummary {
  std::int32_t productType = 0;
  bool redundant = false;
  std::int32_t hosts = 1;
  std::int32_t routers = 0;
  std::int32_t ownFamilyRouters = 0;
  std::int32_t mxpuRouters = 0;
  std::int32_t panels = 0;
  std::string installedVersion;
  std::string configuration;
};

// A component process the stop looks for: one the agent lists (on the host it names), or one of
// this install's on this host that the agent does not list (host empty).
struct ComponentProcess {
  std::int32_t processId = 0;
  std::string image;
  std::string host;
};

class CLxMaster {
 public:
  inline static constexpr const char* kName = "LxMasterCO";
  // The longest the components' shut-down may take before the master goes on without them.
  static constexpr std::chrono::milliseconds kShutdownBudget{20000};
  // The longest the search for component processes still there may take after it.
  static constexpr std::chrono::milliseconds kStragglerSearchLimit{15000};
  // The longest the whole stop may take, from the stop request to the process's end: the two
  // above and the calls around them, within the 45 s its service manager allows.
  static constexpr std::chrono::milliseconds kStopLimit{40000};

  CLxMaster();
  ~CLxMaster();
  CLxMaster(const CLxMaster&) = delete;
  CLxMaster& operator=(const CLxMaster&) = delete;

  // Runs the start-up stages until complete. Every wait watches `stop`: once it is set the
  // stages end where they are (true). False when the start-up cannot go on (no agent).
  bool Init(ILxProcessNotifySinkItf* sink, Event& stop);
  // Runs the command-line interpreter of the system once, when it is installed, until it ends or
  // `stop` is set (a defaults file may keep it running for good: it is then ended).
  void RunRouteTool(Event& stop);
  // False when a component's process did not end by itself and had to be killed.
  bool Shutdown();
  // The processes the stop killed, as "<program> (pid N)".
  const std::vector<std::string>& KilledAtStop() const { return m_killed; }

  // Asks the controller-state service and advances the active/standby state by one step.
  bool IsMasterActive();
  void GoActiveOrStandby(bool active);

  std::int32_t Stage() const { return m_state.Stage(); }
  LxComponentHealthState Health() const { return m_health.load(); }
  static void GetHealthDescription(LxComponentHealthState health, LxErrSeverity* severity, std::string* text);
  LxSystemTime RoleTransitionTime() const { return m_state.TransitionTime(); }
  // The ILxComponent3Itf of every component the host representation holds one of.
  std::vector<ComPtr<ILxComponent3Itf>> ComponentPointers();
  void OnProcessStateChange(const LxProcessData& data);
  CLogFileManager2& Log() { return m_log; }
  const SystemSummary& Summary() const { return m_summary; }

 private:
  void OpenLog();
  bool WaitForDatabase(Event& stop);
  void StartHostRep(ILxProcessNotifySinkItf* sink);
  bool OpenStartOrder(Event& stop);
  bool WaitForRouterServersAndDistributors(Event& stop);
  void BuildSystemSummary();
  bool RunFailoverSalvoOnce();
  // Whether the partner controller's service says it is active (false on a single controller).
  bool IsPartnerActive();
  std::shared_ptr<CLxHostRep> HostRep();

  void NotifyHostRepsOfPendingShutdown(CLxHostRep& host);
  bool ShutdownGroup(CLxHostRep& host, int kind, std::chrono::milliseconds wait, const std::string& name);
  // Waits until each of the processes has ended, `time` at most for all of them.
  void AwaitEnds(const std::vector<std::int32_t>& processes, std::chrono::milliseconds time);
  // The component processes there now: those the agent lists (on any host it lists) and this
  // install's on this host that it does not list yet; nullopt when neither can be read.
  std::optional<std::vector<ComponentProcess>> ComponentProcesses(ILxAgent2Itf* agent);
  // The processes of the components the shut-down kind ends there now, as ComponentProcesses
  // finds them.
  std::vector<std::int32_t> RunningProcessesOf(int kind);
  // activationHeld: whether the stop holds the bus's activation of the components.
  void ShutdownComponents(CLxHostRep& host, bool activationHeld);
  // Looks for component processes still there, for kStragglerSearchLimit at most, and kills what
  // is left: whether it killed any.
  bool RemoveStragglers();
  bool FindStragglers();
  // Whether it met a process to kill.
  bool KillStragglers();
  bool IsStraggler(const LxAgentProcessImageData& entry);

  CLogFileManager2 m_log;
  LxControllerStateReaderWriter m_controllerState{kName};
  CMasterState m_state;
  const std::string m_partnerAddress;
  StartPermissions m_permissions;
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  std::mutex m_initLock;
  bool m_shutdownDone = true;
  std::string m_productText;
  SystemSummary m_summary;
  std::atomic<std::int32_t> m_failoverSalvoId{0};
  std::vector<std::string> m_killed;

  std::mutex m_hostLock;  // the host representation and the database object
  std::shared_ptr<CLxHostRep> m_host;
  ComPtr<IUnknown> m_data;
};

// Runs the program (no arguments) until it ends or `stop` is set; then SIGTERM, SIGKILL 2 s later.
// Its exit code; nullopt with the reason in *error when it cannot be started.
std::optional<int> RunUntilEndOrStop(const std::string& program, Event& stop, std::string* error);

}  // namespace lx::master

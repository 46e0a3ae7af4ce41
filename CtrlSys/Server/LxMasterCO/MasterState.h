// Whether this master is active, one step at a time as the controller-state service answers:
// the virtual addresses follow the role (removed at once on standby, added at the next check,
// every 10 steps, which also repairs a missing or stray address), and the failover salvo runs
// once after each take-over: a change from standby to active after the partner was seen holding
// the role. A standby that no partner filled (the controller's own master or agent restarting)
// is no failover.
//
// Steps come from the host representation's rounds and from bus threads (GoStandby, the
// component queries): one lock serialises them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/SyncObjects.h"
#include "VirtualAddresses.h"

class CLogFileManager2;

namespace lx::master {

enum InitStage : std::int32_t {
  kStageNotStarted = 0,
  kStageLogOpen = 1,
  kStageAgentReady = 2,
  kStageDatabaseReady = 4,
  kStageComplete = 8,
  kStageShuttingDown = 9,
};

class CMasterState {
 public:
  // Steps between two checks of the virtual addresses.
  static constexpr int kCheckEvery = 10;
  // Attempts of the failover salvo per activation, a second apart.
  static constexpr int kSalvoAttempts = 5;
  static constexpr std::uint32_t kSalvoRetryPauseMs = 1000;

  // One attempt at the failover salvo: true when it is done (executed, or none is configured).
  using SalvoAttempt = std::function<bool()>;
  using SettingsReader = std::function<std::vector<std::string>()>;

  // Removes any virtual address a run before left (no log lines: the log is not open yet).
  // redundant: the controller has a partner to take over from; a single controller never runs
  // the failover salvo.
  CMasterState(CLogFileManager2* log, std::unique_ptr<IAdapterControl> adapters, SettingsReader virtualIps,
               SalvoAttempt salvo, bool redundant);
  // Waits for a failover salvo still running and removes the virtual addresses.
  ~CMasterState();
  CMasterState(const CMasterState&) = delete;
  CMasterState& operator=(const CMasterState&) = delete;

  std::int32_t Stage() const { return m_stage.load(); }
  void SetStage(InitStage stage) { m_stage = stage; }

  // "Force active"/"Force Standby", then one step.
  void UpdateActive(bool active);
  // One step on the controller-state service's answer; partnerActive: while this controller is
  // standby, its partner was found active.
  void Observe(bool active, bool partnerActive);
  void SetOnline();
  bool IsActive() const { return m_active.load(); }
  LxSystemTime TransitionTime() const;

  void CleanUpVirtualIPs();
  // The master shuts down: the addresses go and no later step raises them again (a partner
  // taking over must find them free).
  void ReleaseForShutdown();
  // Ends a failover salvo that is still retrying and waits for it.
  void StopFailoverSalvo();

 private:
  void Step(bool active, bool partnerActive);
  void CheckVirtualIps(bool active);
  void StartFailoverSalvo();
  void Log(LxLocalLogMode level, const std::string& text);

  CLogFileManager2* m_log;
  VirtualAddresses m_addresses;
  const SettingsReader m_readVirtualIps;
  const SalvoAttempt m_salvo;
  const bool m_redundant;
  std::atomic<std::int32_t> m_stage{kStageNotStarted};
  std::atomic<bool> m_active{false};

  mutable std::mutex m_lock;  // the step's state below
  bool m_online = false;
  LxSystemTime m_transitionTime{};
  std::vector<std::string> m_virtualIps;
  int m_countdown = kCheckEvery;
  bool m_shuttingDown = false;
  // Set once the partner held the role while this controller was standby, until the salvo of
  // the take-over that follows starts. A master that starts on an active controller (a restart of
  // the master, a controller that comes up alone) has taken over from nobody.
  bool m_salvoDue = false;

  std::mutex m_salvoLock;
  std::thread m_salvoThread;
  Event m_salvoStop{true};
};

}  // namespace lx::master

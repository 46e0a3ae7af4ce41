// The table of the system's processes on this host: found by scanning the machine or registered
// by the processes themselves with their process object; nothing another host says changes it
// (peers' announcements are not taken). It polls the
// registered objects, tells subscribers of every change and kills the system's own processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "Interfaces/LXAGENTLib.h"
#include "Platform/Sys/StoppableThread.h"
#include "Server/LxAgent/LocalHost.h"
#include "Server/LxAgent/MachineProcesses.h"
#include "Server/LxAgent/ProcessNotifyDispatch.h"

class CLocalLogFile2;

namespace lx::agent {

struct ProcessTableSettings {
  std::chrono::milliseconds pollPeriod{250};
  std::uint32_t roundsPerScan = 10;
  // Poll rounds a process may go without a process object before it counts as rogue.
  std::uint32_t rogueAfterRounds = 50;
  std::string programFolder;  // where the system's programs are installed
  std::string installedVersion;
  bool standalone = false;

  // AgentPollingPeriod (0: 250 ms), MuteAgent, InstalledVersion; the install's program folder.
  static ProcessTableSettings FromRegistry();
};

// The process IDs that restart and power off the host instead of killing a process: no process
// has a negative ID.
inline constexpr std::int32_t kRestartHostId = -2;
inline constexpr std::int32_t kPowerOffHostId = -3;

class ProcessTable {
 public:
  ProcessTable(ProcessTableSettings settings, std::unique_ptr<IMachineProcesses> machine, CLocalLogFile2* log);
  ~ProcessTable();
  ProcessTable(const ProcessTable&) = delete;
  ProcessTable& operator=(const ProcessTable&) = delete;

  // Starts the poll thread (the first scan runs at once).
  void Start();
  // Ends the poll thread and the deliveries; the table answers on, without notifications.
  void Stop();
  // One poll round: the registered objects, the ageing, and every tenth round a scan.
  void PollRound();
  void ScanProcesses();

  // What the COM objects answer.
  LxStatus EnumerateProcesses(std::vector<LxAgentProcessImageData>& processes);
  LxStatus GetProcessInfo(LxAgentProcessImageData& entry);
  LxStatus GetProcessItf(std::int32_t processId, ComPtr<ILxProcessItf>& object);
  LxStatus RegisterLxProcess(ILxProcessItf* object, const LxProcessData& data);
  LxStatus UnregisterLxProcess(const LxProcessData& data);
  // Kills the process only when it runs one of the system's programs; the two reserved IDs
  // restart and power off the host instead.
  void KillProcess(std::int32_t processId);
  // Kills every process of the table that runs one of the system's programs.
  void TerminateStragglers();
  const std::string& InstalledVersion();

  void RegisterForProcessChanges(std::int32_t processId, ILxProcessNotifySinkItf* sink);
  void UnregisterForProcessChanges(std::int32_t processId, ILxProcessNotifySinkItf* sink);
  void CancelProcessChangeRegistrations(ILxProcessNotifySinkItf* sink);
  void RegisterForAllProcessChanges(ILxProcessNotifySinkItf* sink);
  void UnregisterForAllProcessChanges(ILxProcessNotifySinkItf* sink);

  // What the agent protocol's handlers use.
  std::string GetImageName(std::int32_t processId);

  // One line in the agent's log (System Events); nothing without a log.
  void Log(const std::string& text);

 private:
  void NotifyLocked(const ProcessRecord& record);
  ProcessRecord& AddFoundProcessLocked(std::int32_t processId, const std::string& imageName);
  void SetStateLocked(ProcessRecord& record, LxProcessStatus state);
  void AgeLocked();
  void PollThread(Event& stop);
  // The image name of a process of this install's system programs; nullopt for any other.
  std::optional<std::string> SystemImageOf(std::int32_t processId);
  void KillSystemProcess(std::int32_t processId);

  const ProcessTableSettings m_settings;
  const SystemPrograms m_programs;
  const std::unique_ptr<IMachineProcesses> m_machine;
  CLocalLogFile2* const m_log;

  std::mutex m_lock;  // the records, the all-changes set and the dispatch pointer
  LocalHost m_host;
  std::map<ILxProcessNotifySinkItf*, ComPtr<ILxProcessNotifySinkItf>> m_allChangesSinks;
  std::unique_ptr<ProcessNotifyDispatch> m_dispatch;
  std::uint32_t m_round = 0;
  bool m_scanFailureLogged = false;
  StoppableThread m_pollThread;
};

}  // namespace lx::agent

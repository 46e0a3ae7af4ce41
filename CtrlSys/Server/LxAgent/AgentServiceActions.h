// What the agent protocol does to the system's services: start at once; stop and restart on
// threads of their own that answer once the action is done. Stopping or restarting the master
// also kills the system processes it leaves behind.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Interfaces/LxTypes.h"
#include "Platform/Service/ServiceControl.h"
#include "Platform/Sys/StoppableThread.h"

class CLocalLogFile2;

namespace lx::agent {

class ProcessTable;

struct ServiceActionTimes {
  std::chrono::milliseconds stragglerDelay{50'000};  // after the master's stop, before its stragglers die
  std::uint32_t masterStopWaitSeconds = 60;           // a restart's wait for the master to be gone
  std::chrono::milliseconds restartPause{3'000};     // between the stop and the start of a restart
};

class ServiceActions {
 public:
  // Called with the result word ("OK", "ERROR", "STOPPED") once the action is done.
  using Reply = std::function<void(const std::string& word)>;

  // Services are named by their service name or their program and handed to `control` by the
  // name its back end knows them by.
  ServiceActions(lx::IServiceControl& control, lx::ServiceBackEnd backEnd, ProcessTable& table,
                 std::string programFolder, CLocalLogFile2* log, ServiceActionTimes times = {});
  // Ends the waits of running actions and waits for them.
  ~ServiceActions();
  ServiceActions(const ServiceActions&) = delete;
  ServiceActions& operator=(const ServiceActions&) = delete;

  // "OK" when started, "STARTED" when it ran already, "ERROR" for a failure or a name that is
  // not one of the system's services.
  std::string Start(const std::string& name);
  // "OK" once stopped, "STOPPED" when it did not run, "ERROR" otherwise. The agent itself is
  // refused: its stop would wait for this very action to end.
  void Stop(const std::string& name, Reply reply);
  // "OK" once stopped (when it ran) and started again, "ERROR" otherwise (also for the agent).
  void Restart(const std::string& name, Reply reply);
  // "STOPPING" while a stop or restart of the service is stopping it, "STARTING" while a restart
  // is starting it again, else "STARTED" or "STOPPED" (also for a name of no system service).
  std::string State(const std::string& name);
  // Most stop and restart actions that may run at once; more are answered "ERROR".
  static constexpr std::size_t kMaxRunning = 8;

 private:
  // The back end's name of the system's service that `name` names, when its program is
  // installed; nullopt otherwise.
  std::optional<std::string> SystemService(const std::string& name) const;
  // The same for a service that may be stopped from here: not the agent itself.
  std::optional<std::string> StoppableService(const std::string& name);
  bool RunOnThread(StoppableThread::Body body);
  void RestartBody(const std::string& name, const Reply& reply, Event& stop);
  bool WaitForStop(const std::string& name, std::uint32_t seconds, Event& stop);
  void Log(LxLocalLogMode level, const std::string& text);

  lx::IServiceControl& m_control;
  const lx::ServiceBackEnd m_backEnd;
  ProcessTable& m_table;
  const std::string m_programFolder;
  CLocalLogFile2* const m_log;
  const ServiceActionTimes m_times;
  // The phase of an action under way, for the state queries; cleared when the action ends.
  void SetPhase(const std::string& name, const char* phase);

  std::mutex m_lock;
  std::list<std::unique_ptr<StoppableThread>> m_running;
  std::map<std::string, std::string> m_phases;
};

// Whether the name is the master service's ("LxMasterCO", in any case).
bool IsMasterService(const std::string& name);

}  // namespace lx::agent

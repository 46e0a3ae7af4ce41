// The master's side of its own host's agent: the process list, process objects, kills and the
// registration of the master's process-change sink, with the retries the master needs. Every
// call names no host: the agent answers for its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/LXAGENTLib.h"
#include "Interfaces/LxCommon.h"
#include "Platform/Sys/SyncObjects.h"

class CLogFileManager2;

namespace lx {
class IServiceStateQuery;
}

namespace lx::master {

struct ProcessEntry {
  std::string imageName;
  std::int32_t processId = 0;
  LxProcessStatus status = psLxGone;
};

struct FoundProcess {
  bool found = false;
  std::int32_t processId = 0;
  LxProcessStatus status = psLxGone;
};

class CLxAgentRep {
 public:
  // Creates the agent's object (the agent is started on demand) and, with a sink, registers it
  // for every process change. A failure leaves the representation without an agent: every query
  // then answers false and every kill fails.
  CLxAgentRep(CLogFileManager2* log, ILxProcessNotifySinkItf* sink);
  ~CLxAgentRep();
  CLxAgentRep(const CLxAgentRep&) = delete;
  CLxAgentRep& operator=(const CLxAgentRep&) = delete;

  bool HasAgent() const { return static_cast<bool>(Agent()); }

  // Once the agent the representation holds has left the bus (it was restarted) and a new one
  // owns the agent's bus name, connects to that one and registers the sink again: the kills,
  // queries and process changes then reach the new agent. Asks the bus daemon once per call; a
  // new agent is never started from here (a supervised one is its supervisor's to start).
  void KeepConnected();

  // The agent's processes with an image name, in its order. False when the list cannot be had
  // or is not complete yet (an entry without an image name ends it).
  bool GetProcessesInfo(std::vector<ProcessEntry>* processes);

  // The first process of the type's program, trying up to retries + 1 times `pause` apart while
  // the list cannot be had. False only when it never could be had.
  bool FindProcessOfType(std::int32_t type, int retries, std::chrono::milliseconds pause, FoundProcess* found);

  // The process object of the process, retried while the agent answers "retry".
  bool GetProcessItfRetrying(std::int32_t processId, int retries, std::chrono::milliseconds pause,
                             ComPtr<ILxProcessItf>* process, LxStatus* status);

  // The component of the process whose component data carries the application ID.
  bool GetComponentOfApp(std::int32_t appId, std::int32_t processId, ComPtr<ILxComponent3Itf>* component);

  // The first component that the process of the type registered with the agent: how the master
  // attaches to a component that runs already. `processId` names the process wanted (0: any)
  // and returns the one whose component it is (the wanted one when it is listed, else the last
  // such process in the agent's list).
  bool GetComponentOfType(std::int32_t type, ComPtr<ILxComponent3Itf>* component, std::int32_t* processId);

  // Asks the agent to end the process; answers whether the call went through.
  bool Kill(std::int32_t processId);

 private:
  void LogLine(LxLocalLogMode level, const std::string& text);
  void LogProcess(LxLocalLogMode level, std::int32_t processId, const std::string& text);

  bool Connect();
  ComPtr<ILxAgent2Itf> Agent() const;

  CLogFileManager2* m_log;
  ILxProcessNotifySinkItf* const m_sink;
  mutable std::mutex m_agentLock;  // the pointer only; calls go through a copy
  ComPtr<ILxAgent2Itf> m_agent;
};

// A new reference to the agent's object (null when it cannot be had, logged).
ComPtr<ILxAgent2Itf> ConnectAgent(CLogFileManager2* log);

// Whether this host's agent can be reached: the master's first start-up step.
bool StartMyAgentIfNotRunning(CLogFileManager2* log);

// What the wait for a supervised agent asks: the service control (null where none runs), the
// names of the two services, and whether the agent owns its bus name (nullopt: the bus cannot
// tell yet).
struct SupervisedAgent {
  IServiceStateQuery* services = nullptr;
  std::string agentService;
  std::string masterService;
  std::function<std::optional<bool>()> serving;
};

// Where a service control runs the agent, the agent is its alone: a call to the agent before
// that instance owns its bus name would have the bus start a second agent. So when the agent's
// service runs, or the master itself runs as a service of the control (the agent is then one of
// its services too, maybe still starting or being started again), this waits until the agent
// serves, however long it takes; `waiting` is called once when the first look finds it not
// serving. Without a service control, or for a master started by hand, it returns at once and
// activation starts the agent. False when `stop` is set first.
bool WaitForSupervisedAgent(const SupervisedAgent& agent, Event& stop, const std::function<void()>& waiting);

}  // namespace lx::master

// The master's shut-down: the virtual addresses first, then the components group by group
// within one time budget, then the search for processes of the system that are still there.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "ComponentTypes.h"
#include "Master.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/Processes.h"
#include "Utilities/Component/StopBounds.h"

namespace lx::master {

namespace {

struct ShutdownGroupInfo {
  const char* name;
  int kind;
  std::chrono::milliseconds wait;
  // How long the group's processes may take to end, their last calls done, before the next
  // group is shut down: longer than the group's own stop may take. A client still running once
  // the server it calls has ended would call in vain (the stop holds the bus's activation of the
  // components, so nothing starts that server again): the panel server and the interfaces call
  // the distributor, which calls the router server, which calls the database server.
  std::chrono::milliseconds endWait;
};

constexpr ShutdownGroupInfo kShutdownGroups[] = {
    {"All Apps", kShutdownApps, std::chrono::milliseconds(10000), lx::kPanelStopBound + lx::kProcessEndAllowance},
    {"Distributor Objs", kShutdownDistributors, std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)},
    {"Router Servers", kShutdownRouterServers, std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)},
    {"LxDbs", kShutdownLxDb, std::chrono::milliseconds(2000), std::chrono::milliseconds(0)},
};

// The agent's list follows the processes' ends within its own poll period (250 ms by default).
constexpr std::chrono::milliseconds kStragglerLookPause{100};
// The longest the stop waits for a creation request that had a component started just before
// the hold: a program's start takes well under a second up to its bus name.
constexpr std::chrono::milliseconds kStartsUnderWayWait{5000};
constexpr std::chrono::milliseconds kPendingNotifyPause{50};

// The processes the agent lists; nothing when the call failed. An agent that has none answers
// a failure status, which is an empty list here.
std::optional<std::vector<LxAgentProcessImageData>> ListedProcesses(ILxAgent2Itf* agent) {
  std::int32_t count = 0;
  std::vector<LxAgentProcessImageData> processes;
  LxStatus status = sLxFailed;
  if (FAILED(agent->EnumerateProcesses(&count, &processes, &status))) return std::nullopt;
  if (status != sLxSuccess) processes.clear();
  return processes;
}

// This install's component processes on this host as /proc shows them now, the master's own left
// out: also one the agent has not listed yet (it looks every few seconds), such as a component
// started just before the stop.
std::vector<ComponentProcess> ProcessesOfThisInstall() {
  std::vector<ComponentProcess> found;
  const std::optional<std::vector<std::int32_t>> pids = ListProcessIds();
  if (!pids) return found;
  for (const std::int32_t pid : *pids) {
    const std::optional<std::string> path = ProcessProgramPath(pid);
    if (!path) continue;
    const std::string image = std::filesystem::path(*path).filename().string();
    if (IsStragglerProcess(image, pid, CurrentProcessId()) && ProcessOfThisInstall(pid)) {
      found.push_back({pid, image, std::string()});
    }
  }
  return found;
}

std::string Described(const ComponentProcess& process) {
  return "Proc #" + std::to_string(process.processId) + ":" + process.image + "(host " +
         (process.host.empty() ? std::string("this one, not listed by the agent") : process.host) + ")";
}

}  // namespace

bool CLxMaster::Shutdown() {
  m_log.Log(llmLxSystemEvents, "Preparing to Shut Down");
  m_health = chsLxShuttingDown;
  m_state.SetStage(kStageShuttingDown);
  m_log.Log(llmLxVerboseDebug, "turning off 'OK to Runs'.");
  m_permissions.StopEverything();
  // Until the stop has ended, a late call to a component (from a client still running, or from
  // outside) does not have the bus start it again: nobody would shut that copy down.
  const bool held = lx::bus::HoldActivation(ComponentPrograms());
  if (!held) m_log.Log(llmLxWarnings, "Could not hold the bus's activation of the components during the stop");
  m_state.StopFailoverSalvo();
  // The addresses go first: a partner taking over must find them free, however long the
  // components take.
  m_log.Log(llmLxSystemEvents, "Starting to clean up virtual IP");
  m_state.ReleaseForShutdown();
  m_log.Log(llmLxSystemEvents, "Done cleaning up virtual IP");
  m_log.Log(llmLxDebug, "Shutting down components on Hosts");
  m_log.FlushLogFile();
  // Without a host representation the master managed nothing: there is nothing to look for,
  // and asking for the agent then would start one.
  bool killed = false;
  if (std::shared_ptr<CLxHostRep> managed = HostRep()) {
    ShutdownComponents(*managed, held);
    killed = RemoveStragglers();
  }
  {
    std::shared_ptr<CLxHostRep> host;
    {
      std::lock_guard guard(m_hostLock);
      host = std::move(m_host);
      m_host = nullptr;
      m_data = nullptr;
    }
  }
  if (killed) {
    m_log.Log(llmLxErrors, "Shut down, having killed the component processes that did not end by themselves (see above).");
  } else {
    m_log.Log(llmLxSystemEvents, "Shut down.");
  }
  m_log.FlushLogFile();
  m_log.CloseLogFile(false);
  lx::bus::ReleaseActivation();
  m_shutdownDone = true;
  return !killed;
}

bool CLxMaster::RemoveStragglers() {
  // Bounded by the clock, not by a number of looks: a look is a call to the agent, which may be
  // slow to answer.
  const auto deadline = std::chrono::steady_clock::now() + kStragglerSearchLimit;
  bool found = FindStragglers();
  while (found && std::chrono::steady_clock::now() + kStragglerLookPause < deadline) {
    std::this_thread::sleep_for(kStragglerLookPause);
    found = FindStragglers();
  }
  if (!found) {
    m_log.Log(llmLxDebug, "No stragglers left.");
    return false;
  }
  return KillStragglers();
}

void CLxMaster::NotifyHostRepsOfPendingShutdown(CLxHostRep& host) {
  m_log.Log(llmLxSystemEvents, "Notifying Hosts Reps of pending Shutdown");
  m_log.Log(llmLxDebug, "Notify host controller representation of Pending Shutdown");
  host.SignalPendingShutdown();
  std::this_thread::sleep_for(kPendingNotifyPause);
  m_log.Log(llmLxSystemEvents, "Done notifying Host Reps of pending shutdown");
}

void CLxMaster::ShutdownComponents(CLxHostRep& host, bool activationHeld) {
  const auto deadline = std::chrono::steady_clock::now() + kShutdownBudget;
  // A client's creation request that read the hold too late may still be starting a component
  // (the distributor's call to a router server that had just died): once it has its answer, the
  // copy it started serves, and the host representation takes it to shut it down with the others.
  if (activationHeld && !lx::bus::AwaitStartsUnderWay(kStartsUnderWayWait)) {
    m_log.Log(llmLxWarnings, "A component's start requested just before the stop was still under way after " +
                                 std::to_string(kStartsUnderWayWait.count() / 1000) + " s; going on");
  }
  NotifyHostRepsOfPendingShutdown(host);
  for (const ShutdownGroupInfo& group : kShutdownGroups) {
    m_log.Log(llmLxSystemEvents, std::string("Shutting down Component: ") + group.name);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A component started again just before (after its process ended) may not have its process
    // known yet: the agent's list or this host's own has it, and the next group waits for it too.
    std::vector<std::int32_t> processes = host.ProcessesOfKind(group.kind);
    for (const std::int32_t running : RunningProcessesOf(group.kind)) {
      if (std::find(processes.begin(), processes.end(), running) == processes.end()) processes.push_back(running);
    }
    ShutdownGroup(host, group.kind, std::clamp(left, std::chrono::milliseconds(0), group.wait), group.name);
    const auto stillLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto endWait = std::clamp(stillLeft, std::chrono::milliseconds(0), group.endWait);
    if (endWait.count() > 0) AwaitEnds(processes, endWait);
    m_log.Log(llmLxSystemEvents, std::string("Done Shutting down Component: ") + group.name);
  }
  m_log.Log(llmLxSystemEvents, "Make sure the Background threads of all Host Reps have stopped.");
  host.StopThread();
  m_log.Log(llmLxSystemEvents, "Done requesting stop host rep background thread");
}

void CLxMaster::AwaitEnds(const std::vector<std::int32_t>& processes, std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  for (const std::int32_t processId : processes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!AwaitProcessEnd(processId, static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0)))) {
      m_log.Log(llmLxDebug, "Proc #" + std::to_string(processId) + " still runs; going on");
    }
  }
}

bool CLxMaster::ShutdownGroup(CLxHostRep& host, int kind, std::chrono::milliseconds wait, const std::string& name) {
  m_log.Log(llmLxSystemEvents, "Ask controller host rep to Shutdown " + name);
  host.SetOkToShutdown(kind);
  m_log.Log(llmLxSystemEvents, "Wait to see if " + name + " have shutdown");
  const bool done = host.WaitUntilShutdown(kind, wait);
  m_log.Log(llmLxSystemEvents, name + (done ? " have shutdown" : " have not shutdown"));
  return done;
}

bool CLxMaster::IsStraggler(const LxAgentProcessImageData& entry) {
  if (ComponentTypeOfImage(entry.tbsImageName) != nullptr) {
    return IsStragglerProcess(entry.tbsImageName, entry.lProcessID, CurrentProcessId());
  }
  if (entry.tbsImageName != kLogFileServerImage) {
    m_log.Log(llmLxDebug, "I dont recognize this componenttype " + entry.tbsImageName);
  }
  return false;
}

std::optional<std::vector<ComponentProcess>> CLxMaster::ComponentProcesses(ILxAgent2Itf* agent) {
  std::vector<ComponentProcess> found;
  const std::optional<std::vector<LxAgentProcessImageData>> listed =
      agent ? ListedProcesses(agent) : std::nullopt;
  if (listed) {
    for (const LxAgentProcessImageData& entry : *listed) {
      if (IsStraggler(entry)) found.push_back({entry.lProcessID, entry.tbsImageName, entry.tbsHostName});
    }
  }
  for (ComponentProcess& own : ProcessesOfThisInstall()) {
    const bool known = std::any_of(found.begin(), found.end(),
                                   [&](const ComponentProcess& p) { return p.processId == own.processId; });
    if (!known) found.push_back(std::move(own));
  }
  if (!listed && found.empty()) return std::nullopt;
  return found;
}

std::vector<std::int32_t> CLxMaster::RunningProcessesOf(int kind) {
  std::vector<std::int32_t> found;
  const ComPtr<ILxAgent2Itf> agent = ConnectAgent(&m_log);
  for (const ComponentProcess& process : ComponentProcesses(agent.Get()).value_or(std::vector<ComponentProcess>())) {
    const ComponentTypeInfo* info = ComponentTypeOfImage(process.image);
    if (info != nullptr && CLxHostRep::KindShutsDown(kind, info->type)) found.push_back(process.processId);
  }
  return found;
}

bool CLxMaster::FindStragglers() {
  const ComPtr<ILxAgent2Itf> agent = ConnectAgent(&m_log);
  if (!agent) m_log.Log(llmLxSystemEvents, "Cannot look for Stragglers--no Agent ptr!...");
  const std::optional<std::vector<ComponentProcess>> processes = ComponentProcesses(agent.Get());
  if (!processes) {
    m_log.Log(llmLxWarnings, "Cannot look for Stragglers--can't enumerate processes...");
    return false;
  }
  for (const ComponentProcess& process : *processes) m_log.Log(llmLxSystemEvents, "Found " + Described(process));
  return !processes->empty();
}

bool CLxMaster::KillStragglers() {
  const ComPtr<ILxAgent2Itf> agent = ConnectAgent(&m_log);
  m_log.Log(llmLxVerboseDebug, "Entering KillStragglers...");
  if (!agent) m_log.Log(llmLxWarnings, "Can't KillStragglers--no Agent ptr!...");
  const std::optional<std::vector<ComponentProcess>> processes = ComponentProcesses(agent.Get());
  if (!processes) {
    m_log.Log(llmLxErrors, "Can't KillStragglers--can't enumerate processes...");
    return false;
  }
  for (const ComponentProcess& process : *processes) {
    LxStatus killed = sLxFailed;
    HRESULT hr = S_OK;
    if (process.host.empty()) {
      killed = KillProcessById(process.processId) ? sLxSuccess : sLxFailed;
    } else {
      hr = agent->KillProcess(process.host, process.processId, &killed);
    }
    m_log.LogResult(llmLxWarnings, llmLxErrors, hr, killed, "Kill " + Described(process));
    m_killed.push_back(process.image + " (pid " + std::to_string(process.processId) + ")");
  }
  m_log.Log(llmLxVerboseDebug, "Leaving KillStragglers..");
  return !processes->empty();
}

}  // namespace lx::master

#include "AgentRep.h"

#include <thread>

#include "ComponentTypes.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Service/ServiceStateQuery.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::master {

namespace {

constexpr int kComponentOfAppRetries = 10;
constexpr std::chrono::milliseconds kComponentOfAppPause{300};
constexpr std::chrono::milliseconds kProcessListRetryPause{25};
constexpr int kProcessListRetries = 200;  // 5 s of "retry" answers at most
// How often the wait looks whether the agent serves: neither the pid files nor the bus's answer
// give an event to wait on.
constexpr std::uint32_t kAgentServingLookMs = 50;

}  // namespace

CLxAgentRep::CLxAgentRep(CLogFileManager2* log, ILxProcessNotifySinkItf* sink) : m_log(log), m_sink(sink) {
  if (!Connect()) LogLine(llmLxErrors, "Couldn't start local Agent.");
}

CLxAgentRep::~CLxAgentRep() = default;

bool CLxAgentRep::Connect() {
  ComPtr<ILxAgent2Itf> agent;
  if (FAILED(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, agent.PutVoid()))) {
    agent = nullptr;
  }
  {
    std::lock_guard guard(m_agentLock);
    m_agent = agent;
  }
  if (!agent || m_sink == nullptr) return static_cast<bool>(agent);
  ComPtr<ILxProcessNotifySourceItf> source;
  if (SUCCEEDED(CoCreateInstance(CLSID_ProcessNotifySourceImpl, nullptr, CLSCTX_ALL, ILxProcessNotifySourceItf::kIid,
                                 source.PutVoid()))) {
    source->RegisterForAllProcessChanges(m_sink);
  }
  return true;
}

ComPtr<ILxAgent2Itf> CLxAgentRep::Agent() const {
  std::lock_guard guard(m_agentLock);
  return m_agent;
}

void CLxAgentRep::KeepConnected() {
  const ComPtr<ILxAgent2Itf> agent = Agent();
  if (agent && !bus::IsRemoteObjectGone(agent.Get())) return;
  if (!bus::IsProgramServing(kLxAgentImplClass.server).value_or(false)) return;
  if (Connect()) LogLine(llmLxSystemEvents, "Connected to the agent that serves now; process changes registered again.");
}

void CLxAgentRep::LogLine(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text + "(AgentRep)");
}

void CLxAgentRep::LogProcess(LxLocalLogMode level, std::int32_t processId, const std::string& text) {
  LogLine(level, "Proc #" + std::to_string(processId) + ":" + text);
}

bool CLxAgentRep::GetProcessesInfo(std::vector<ProcessEntry>* processes) {
  processes->clear();
  const ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) {
    LogLine(llmLxWarnings, "GetProcessesInfo, no local Agent");
    return false;
  }
  std::int32_t count = 0;
  std::vector<LxAgentProcessImageData> list;
  LxStatus status = sLxFailed;
  if (FAILED(agent->GetProcessesForHost("", &count, &list, &status))) {
    LogLine(llmLxWarnings, "Failed getting procs (not S_OK)");
    return false;
  }
  if (status != sLxSuccess) {
    LogLine(llmLxDebug, "Failed getting procs (not sLxSuccess)");
    return false;
  }
  for (const LxAgentProcessImageData& entry : list) {
    if (entry.tbsImageName.empty()) {
      LogLine(llmLxAllEvents, "FYI, Agent info not yet valid");
      return false;
    }
    processes->push_back({entry.tbsImageName, entry.lProcessID, entry.eProcessStatus});
  }
  return true;
}

bool CLxAgentRep::FindProcessOfType(std::int32_t type, int retries, std::chrono::milliseconds pause,
                                    FoundProcess* found) {
  *found = FoundProcess{};
  const ComponentTypeInfo* info = FindComponentType(type);
  if (info == nullptr || *info->program == '\0') return false;
  for (int attempt = 0; attempt <= retries; ++attempt) {
    std::vector<ProcessEntry> processes;
    if (!GetProcessesInfo(&processes)) {
      std::this_thread::sleep_for(pause);
      continue;
    }
    for (const ProcessEntry& entry : processes) {
      if (entry.imageName != info->program) continue;
      *found = {true, entry.processId, entry.status};
      break;
    }
    return true;
  }
  return false;
}

bool CLxAgentRep::GetProcessItfRetrying(std::int32_t processId, int retries, std::chrono::milliseconds pause,
                                        ComPtr<ILxProcessItf>* process, LxStatus* status) {
  *status = sLxFailed;
  const ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) return false;
  for (int attempt = 0; attempt <= retries; ++attempt) {
    *process = nullptr;
    if (FAILED(agent->GetProcessItf("", processId, process->Put(), status))) return false;
    if (*status != sLxRetry) return *status == sLxSuccess && *process;
    std::this_thread::sleep_for(pause);
  }
  return false;
}

bool CLxAgentRep::GetComponentOfApp(std::int32_t appId, std::int32_t processId,
                                    ComPtr<ILxComponent3Itf>* component) {
  if (!HasAgent()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
  ComPtr<ILxProcessItf> process;
  LxStatus status = sLxFailed;
  if (!GetProcessItfRetrying(processId, kComponentOfAppRetries, kComponentOfAppPause, &process, &status)) {
    LogProcess(llmLxWarnings, processId,
               status == sLxRetry ? "Process info tbl >10 retries, no luck. ..." : "Process info tbl hung?");
    return false;
  }
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  if (FAILED(process->GetComponents(&count, &components))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (FAILED(process->GetComponents(&count, &components))) return false;
  }
  for (ComPtr<ILxComponent3Itf>& candidate : components) {
    LxComponentData data{};
    LxStatus dataStatus = sLxFailed;
    if (candidate && SUCCEEDED(candidate->GetComponentData(&data, &dataStatus)) && data.lAppID == appId) {
      *component = candidate;
      return true;
    }
  }
  return false;
}

bool CLxAgentRep::GetComponentOfType(std::int32_t type, ComPtr<ILxComponent3Itf>* component,
                                     std::int32_t* processId) {
  *component = nullptr;
  const ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) return false;
  const ComponentTypeInfo* info = FindComponentType(type);
  if (info == nullptr || *info->program == '\0') return false;
  std::int32_t count = 0;
  std::vector<LxAgentProcessImageData> list;
  LxStatus status = sLxRetry;
  for (int attempt = 0; status == sLxRetry && attempt < kProcessListRetries; ++attempt) {
    if (FAILED(agent->GetProcessesForHost("", &count, &list, &status))) return false;
    std::this_thread::sleep_for(kProcessListRetryPause);
  }
  std::vector<std::pair<std::int32_t, std::string>> processes;
  for (const LxAgentProcessImageData& entry : list) processes.emplace_back(entry.lProcessID, entry.tbsImageName);
  const std::int32_t found = ChooseProcessOfImage(processes, info->program, *processId);
  if (found == 0) return false;
  ComPtr<ILxProcessItf> process;
  if (FAILED(agent->GetProcessItf("", found, process.Put(), &status)) || status != sLxSuccess || !process) {
    return false;
  }
  std::vector<ComPtr<ILxComponent3Itf>> components;
  if (FAILED(process->GetComponents(&count, &components)) || components.empty() || !components.front()) return false;
  *component = components.front();
  *processId = found;
  return true;
}

bool CLxAgentRep::Kill(std::int32_t processId) {
  LogProcess(llmLxVerboseDebug, processId, "Entering 'Kill'");
  const ComPtr<ILxAgent2Itf> agent = Agent();
  if (!agent) return false;
  LxStatus status = sLxFailed;
  const HRESULT hr = agent->KillProcess("", processId, &status);
  LogProcess(FAILED(hr) ? llmLxErrors : llmLxSystemEvents, processId, FAILED(hr) ? "Couldn't Kill" : "Killed");
  return SUCCEEDED(hr);
}

ComPtr<ILxAgent2Itf> ConnectAgent(CLogFileManager2* log) {
  ComPtr<ILxAgent2Itf> agent;
  const HRESULT hr = CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_REMOTE_SERVER | CLSCTX_LOCAL_SERVER,
                                      ILxAgent2Itf::kIid, agent.PutVoid());
  if (SUCCEEDED(hr) && agent) {
    if (log) log->Log(llmLxVerboseDebug, "Successfully created ILxAgent2Itf");
    return agent;
  }
  if (log) {
    log->Log(llmLxErrors, "Failed to connect to LxAgent2Itf, HResult =" + std::to_string(static_cast<std::int32_t>(hr)) +
                              ", Impl UUID = " + GuidToString(CLSID_LxAgentImpl) +
                              ", Itf UUID = " + GuidToString(ILxAgent2Itf::kIid));
  }
  return nullptr;
}

bool StartMyAgentIfNotRunning(CLogFileManager2* log) {
  if (ConnectAgent(log)) return true;
  if (log) log->Log(llmLxErrors, "Failed to start LxAgent");
  return false;
}

bool WaitForSupervisedAgent(const SupervisedAgent& agent, Event& stop, const std::function<void()>& waiting) {
  if (agent.services == nullptr) return true;
  if (!agent.services->IsServiceRunning(agent.agentService) && !agent.services->IsServiceRunning(agent.masterService)) {
    return true;
  }
  for (bool first = true; !agent.serving().value_or(false); first = false) {
    if (first && waiting) waiting();
    if (stop.Wait(kAgentServingLookMs)) return false;
  }
  return true;
}

}  // namespace lx::master

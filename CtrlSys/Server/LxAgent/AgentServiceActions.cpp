#include "Server/LxAgent/AgentServiceActions.h"

#include <algorithm>
#include <cctype>

#include "Server/LxAgent/ProcessTable.h"
#include "Server/LxAgent/SystemServices.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace lx::agent {

namespace {

constexpr const char* kLogSource = "LXAGENT";
constexpr std::string_view kMasterService = "lxmasterco";
constexpr const char* kAgentService = "LxAgent";
constexpr const char* kStopping = "STOPPING";
constexpr const char* kStarting = "STARTING";

std::uint32_t Milliseconds(std::chrono::milliseconds duration) { return static_cast<std::uint32_t>(duration.count()); }

}  // namespace

bool IsMasterService(const std::string& name) {
  return std::equal(name.begin(), name.end(), kMasterService.begin(), kMasterService.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

ServiceActions::ServiceActions(lx::IServiceControl& control, lx::ServiceBackEnd backEnd, ProcessTable& table,
                               std::string programFolder, CLocalLogFile2* log, ServiceActionTimes times)
    : m_control(control),
      m_backEnd(backEnd),
      m_table(table),
      m_programFolder(std::move(programFolder)),
      m_log(log),
      m_times(times) {}

ServiceActions::~ServiceActions() {
  std::list<std::unique_ptr<StoppableThread>> running;
  {
    std::lock_guard lock(m_lock);
    running.swap(m_running);
  }
  for (const auto& thread : running) thread->RequestStop();
  running.clear();  // each waits for its body
}

std::string ServiceActions::Start(const std::string& requested) {
  const std::optional<std::string> service = SystemService(requested);
  if (!service) return "ERROR";
  const std::string& name = *service;
  if (m_control.IsServiceRunning(name)) return "STARTED";
  const lx::ServiceControlResult result = m_control.StartService(name);
  if (!result.ok) Log(llmLxErrors, "Could not start " + name + ": " + result.error);
  return result.ok ? "OK" : "ERROR";
}

void ServiceActions::Stop(const std::string& requested, Reply reply) {
  const std::optional<std::string> service = StoppableService(requested);
  if (!service) return reply("ERROR");
  const std::string& name = *service;
  if (!m_control.IsServiceRunning(name)) return reply("STOPPED");
  const bool started = RunOnThread([this, name, reply](Event& stop) {
    SetPhase(name, kStopping);
    const lx::ServiceControlResult result = m_control.StopService(name);
    SetPhase(name, nullptr);
    if (!result.ok) Log(llmLxErrors, "Could not stop " + name + ": " + result.error);
    reply(result.ok ? "OK" : "ERROR");
    // The master's components end on their own after it; what is left then is killed.
    if (IsMasterService(name) && !stop.Wait(Milliseconds(m_times.stragglerDelay))) m_table.TerminateStragglers();
  });
  if (!started) reply("ERROR");
}

void ServiceActions::Restart(const std::string& requested, Reply reply) {
  const std::optional<std::string> service = StoppableService(requested);
  if (!service) return reply("ERROR");
  const bool started = RunOnThread([this, name = *service, reply](Event& stop) {
    RestartBody(name, reply, stop);
    SetPhase(name, nullptr);
  });
  if (!started) reply("ERROR");
}

void ServiceActions::RestartBody(const std::string& name, const Reply& reply, Event& stop) {
  SetPhase(name, kStopping);
  if (m_control.IsServiceRunning(name)) {
    const lx::ServiceControlResult stopped = m_control.StopService(name);
    if (!stopped.ok) {
      Log(llmLxErrors, "Could not stop " + name + ": " + stopped.error);
      return reply("ERROR");
    }
  }
  if (IsMasterService(name)) {
    Log(llmLxErrors, "Starting to wait for Service to Terminate within 1 minute.");
    const bool gone = WaitForStop(name, m_times.masterStopWaitSeconds, stop);
    // The agent stops meanwhile: the master may still be ending in order, so nothing is killed.
    if (stop.IsSet()) return;
    if (gone) {
      Log(llmLxSystemEvents, "LxMasterCO successfully terminated within 1 minute");
    } else {
      Log(llmLxErrors, "LxMasterCO failed to be terminated within 1 minute");
    }
    m_table.TerminateStragglers();
  }
  SetPhase(name, kStarting);
  if (stop.Wait(Milliseconds(m_times.restartPause))) return;  // the agent stops: no start
  const lx::ServiceControlResult started = m_control.StartService(name);
  if (!started.ok) Log(llmLxErrors, "Could not start " + name + ": " + started.error);
  reply(started.ok ? "OK" : "ERROR");
}

bool ServiceActions::WaitForStop(const std::string& name, std::uint32_t seconds, Event& stop) {
  for (std::uint32_t count = 0;; ++count) {
    if (!m_control.IsServiceRunning(name)) {
      Log(llmLxSystemEvents, "Service successfully terminated after " + std::to_string(count) + " seconds");
      return true;
    }
    if (count >= seconds || stop.Wait(1000)) return false;
  }
}

std::optional<std::string> ServiceActions::SystemService(const std::string& name) const {
  const lx::agent::SystemService* service = FindSystemService(name);
  if (service == nullptr || !lx::IsSystemService(m_programFolder, service->program)) return std::nullopt;
  return std::string(BackEndName(*service, m_backEnd));
}

void ServiceActions::SetPhase(const std::string& name, const char* phase) {
  std::lock_guard lock(m_lock);
  if (phase == nullptr) {
    m_phases.erase(name);
  } else {
    m_phases[name] = phase;
  }
}

std::string ServiceActions::State(const std::string& requested) {
  const std::optional<std::string> service = SystemService(requested);
  if (!service) return "STOPPED";
  {
    std::lock_guard lock(m_lock);
    const auto found = m_phases.find(*service);
    if (found != m_phases.end()) return found->second;
  }
  return m_control.IsServiceRunning(*service) ? "STARTED" : "STOPPED";
}

std::optional<std::string> ServiceActions::StoppableService(const std::string& name) {
  std::optional<std::string> service = SystemService(name);
  if (service != kAgentService) return service;
  Log(llmLxErrors, "The agent is not stopped or restarted through its own protocol; request refused.");
  return std::nullopt;
}

bool ServiceActions::RunOnThread(StoppableThread::Body body) {
  std::lock_guard lock(m_lock);
  m_running.remove_if([](const std::unique_ptr<StoppableThread>& thread) { return thread->WaitForExit(0); });
  if (m_running.size() >= kMaxRunning) {
    Log(llmLxErrors, "Too many service actions running; request refused.");
    return false;
  }
  m_running.push_back(std::make_unique<StoppableThread>());
  return m_running.back()->Start(std::move(body));
}

void ServiceActions::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log != nullptr) m_log->WriteEntry(level, kLogSource, text);
}

}  // namespace lx::agent

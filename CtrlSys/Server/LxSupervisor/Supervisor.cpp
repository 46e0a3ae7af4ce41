#include "Server/LxSupervisor/Supervisor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "Platform/Service/ServiceControl.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Sys/AtomicFile.h"
#include "Platform/Sys/CapabilityLauncher.h"
#include "Platform/Sys/Processes.h"

namespace lx::supervisor {

namespace {

constexpr const char* kOwnName = "LxSupervisor";
// 1 s after a service that had run a minute or more, doubling with each quicker end up to 30 s.
constexpr RestartBackOff::Settings kRestartPauses{std::chrono::seconds(1), std::chrono::seconds(30),
                                                  std::chrono::minutes(1)};
// How long a launcher may take to run the service's own program (it does at once).
constexpr auto kLauncherExecLimit = std::chrono::seconds(2);

// A service started through the launcher runs the launcher for a moment before its own program.
// The start is answered, and its pid file written, once it no longer does, so that whoever
// reads the pid file then finds the service's program (or that it ended).
void AwaitLauncherExec(std::int32_t pid, const std::string& launcherPath) {
  std::error_code ec;
  const std::string launcher = std::filesystem::weakly_canonical(launcherPath, ec).string();
  const auto limit = std::chrono::steady_clock::now() + kLauncherExecLimit;
  while (ProcessProgramPath(pid) == launcher && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

struct Supervisor::Service {
  explicit Service(std::string serviceName, asio::io_context& io)
      : name(std::move(serviceName)), restartTimer(io), graceTimer(io) {}

  std::string name;
  std::int32_t pid = 0;   // 0 while no process runs
  bool stopping = false;  // asked to end: its end is no failure
  bool killed = false;    // ended with SIGKILL once the grace period had passed
  std::chrono::steady_clock::time_point startedAt;
  RestartBackOff backOff{kRestartPauses};
  asio::steady_timer restartTimer;
  asio::steady_timer graceTimer;
  std::vector<Callback> whenStopped;
};

Supervisor::Supervisor(SupervisorSettings settings, std::ostream& log)
    : m_settings(std::move(settings)),
      m_log(log),
      m_endSignals(m_io, SIGINT, SIGTERM),
      m_childSignals(m_io, SIGCHLD),
      m_requests(m_io, [this](const SupervisorRequest& request, const RequestServer::Respond& respond) {
        OnRequest(request, respond);
      }) {}

Supervisor::~Supervisor() = default;

int Supervisor::Run() {
  std::error_code folderError;
  std::filesystem::create_directories(m_settings.runFolder, folderError);
  std::string error;
  if (!m_requests.Listen(SupervisorSocketPath(m_settings.runFolder), &error)) {
    Log("Cannot take requests: " + error + ".");
    return 1;
  }
  m_childSignals.async_wait([this](const asio::error_code& e, int) {
    if (!e) OnChildrenEnded();
  });
  m_endSignals.async_wait([this](const asio::error_code& e, int) {
    if (!e) Shutdown();
  });
  Log("Requests on " + SupervisorSocketPath(m_settings.runFolder) + ".");
  for (const std::string& name : m_settings.services) {
    Service& service = FindOrAdd(name);
    if (!Launch(service)) ScheduleRestart(service, "could not start it");
  }
  m_io.run();
  return m_serviceCrashed || m_serviceStopFailed ? 1 : 0;
}

bool Supervisor::IsSupervisable(const std::string& name) const {
  return name != kOwnName && IsSystemService(m_settings.programFolder, name);
}

Supervisor::Service* Supervisor::Find(const std::string& name) {
  const auto found = std::find_if(m_services.begin(), m_services.end(), [&](const auto& s) { return s->name == name; });
  return found == m_services.end() ? nullptr : found->get();
}

Supervisor::Service& Supervisor::FindOrAdd(const std::string& name) {
  if (Service* service = Find(name)) return *service;
  return *m_services.emplace_back(std::make_unique<Service>(name, m_io));
}

void Supervisor::EndEarlierInstance(const Service& service) {
  const std::string pidFile = m_settings.runFolder + "/" + service.name + ".pid";
  if (!SupervisorServiceStateQuery(m_settings.runFolder).IsServiceRunning(service.name)) return;
  std::ifstream file(pidFile);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  const std::optional<pid_t> pid = ParsePidFileText(text);
  if (!pid) return;
  Log(service.name + " (pid " + std::to_string(*pid) + ") of an earlier run still runs; ending it.");
  AskProcessToEnd(*pid);
  const auto graceMs = static_cast<std::uint32_t>(std::chrono::milliseconds(m_settings.gracePeriod).count());
  if (AwaitProcessEnd(*pid, graceMs)) return;
  Log(service.name + " (pid " + std::to_string(*pid) + ") did not stop within " +
      std::to_string(m_settings.gracePeriod.count()) + " s; killing it.");
  KillProcessById(*pid);
  AwaitProcessEnd(*pid, graceMs);
}

bool Supervisor::Launch(Service& service) {
  // A service left running by a supervisor that was killed would run twice.
  EndEarlierInstance(service);
  // Through the launcher where it gives the service its own capabilities (LauncherUseIn).
  const bool throughLauncher = StartsThroughLauncher(m_settings.programFolder, service.name);
  const ProgramLaunch launch = LaunchOf(m_settings.programFolder, service.name, throughLauncher);
  std::string error;
  service.startedAt = std::chrono::steady_clock::now();
  const std::optional<std::int32_t> pid = StartChildProgram(launch.file, launch.arguments, &error);
  if (!pid) {
    Log("Could not start " + service.name + ": " + error + ".");
    return false;
  }
  if (throughLauncher) AwaitLauncherExec(*pid, launch.file);
  service.pid = *pid;
  WritePidFile(service);
  Log("Started " + service.name + " (pid " + std::to_string(*pid) + ").");
  return true;
}

void Supervisor::ScheduleRestart(Service& service, const std::string& why) {
  const std::chrono::seconds delay = service.backOff.Next(std::chrono::steady_clock::now() - service.startedAt);
  Log(service.name + " " + why + "; restarting in " + std::to_string(delay.count()) + " s.");
  service.restartTimer.expires_after(delay);
  service.restartTimer.async_wait([this, &service](const asio::error_code& e) {
    if (e || m_shuttingDown || service.pid != 0) return;
    if (!Launch(service)) ScheduleRestart(service, "could not start it");
  });
}

void Supervisor::Stop(Service& service, Callback whenStopped) {
  service.restartTimer.cancel();
  if (service.pid == 0) return whenStopped();
  service.whenStopped.push_back(std::move(whenStopped));
  if (service.stopping) return;
  service.stopping = true;
  Log("Stopping " + service.name + " (pid " + std::to_string(service.pid) + ").");
  AskProcessToEnd(service.pid);
  service.graceTimer.expires_after(m_settings.gracePeriod);
  service.graceTimer.async_wait([this, &service, pid = service.pid](const asio::error_code& e) {
    if (e || service.pid != pid) return;
    Log(service.name + " did not stop within " + std::to_string(m_settings.gracePeriod.count()) + " s; killing it.");
    service.killed = true;
    KillProcessById(pid);
  });
}

void Supervisor::OnChildrenEnded() {
  for (const ChildExit& exit : CollectEndedChildren()) {
    const auto found = std::find_if(m_services.begin(), m_services.end(), [&](const auto& s) { return s->pid == exit.pid; });
    if (found != m_services.end()) OnServiceEnded(**found, exit);
  }
  m_childSignals.async_wait([this](const asio::error_code& e, int) {
    if (!e) OnChildrenEnded();
  });
}

void Supervisor::OnServiceEnded(Service& service, const ChildExit& exit) {
  // A restart must not hide a crash, nor may a crash on the way out pass for a stop.
  if (exit.bySignal && IsCrashSignal(exit.code)) m_serviceCrashed = true;
  RemovePidFile(service);
  service.pid = 0;
  service.graceTimer.cancel();
  if (service.stopping) {
    service.stopping = false;
    // A program that says its stop went wrong (a component of its own that had to be killed, say)
    // ends with a status other than 0.
    if (service.killed || (!exit.bySignal && exit.code != 0)) m_serviceStopFailed = true;
    service.killed = false;
    Log(service.name + " stopped (" + exit.Describe() + ").");
    std::vector<Callback> callbacks;
    callbacks.swap(service.whenStopped);
    for (const Callback& callback : callbacks) callback();
  } else if (m_shuttingDown) {
    Log(service.name + " ended with " + exit.Describe() + ".");
  } else if (!exit.bySignal && exit.code == 0) {
    // A program that ends by itself with status 0 has nothing to do (a service unit restarts only
    // on a failure too); starting it again would only have it end again.
    Log(service.name + " ended with " + exit.Describe() + "; not restarted.");
  } else {
    ScheduleRestart(service, "ended with " + exit.Describe());
  }
}

void Supervisor::OnRequest(const SupervisorRequest& request, const RequestServer::Respond& respond) {
  if (!IsSupervisable(request.service)) return respond(SupervisorErrorLine("unknown service " + request.service));
  if (m_shuttingDown) return respond(SupervisorErrorLine("shutting down"));
  Service* known = Find(request.service);
  switch (request.verb) {
    case SupervisorVerb::kStatus:
      return respond(known != nullptr && known->pid != 0 ? SupervisorRunningLine(known->pid) : SupervisorStoppedLine());
    case SupervisorVerb::kStop:
      if (known == nullptr) return respond(SupervisorOkLine());
      return Stop(*known, [respond] { respond(SupervisorOkLine()); });
    case SupervisorVerb::kStart: {
      Service& service = FindOrAdd(request.service);
      // A start while the service is being stopped follows the stop.
      if (service.stopping) return Stop(service, [this, &service, respond] { StartAndRespond(service, respond); });
      return StartAndRespond(service, respond);
    }
    case SupervisorVerb::kRestart: {
      Service& service = FindOrAdd(request.service);
      return Stop(service, [this, &service, respond] { StartAndRespond(service, respond); });
    }
  }
}

void Supervisor::StartAndRespond(Service& service, const RequestServer::Respond& respond) {
  if (m_shuttingDown) return respond(SupervisorErrorLine("shutting down"));
  service.restartTimer.cancel();
  if (service.pid != 0 || Launch(service)) return respond(SupervisorOkLine());
  respond(SupervisorErrorLine("cannot start " + service.name));
}

void Supervisor::Shutdown() {
  if (m_shuttingDown) return;
  m_shuttingDown = true;
  m_requests.Close();
  Log("Stopping all services.");
  StopFrom(m_services.size());
}

// Stops the first `count` services, the last of them first.
void Supervisor::StopFrom(std::size_t count) {
  if (count == 0) {
    Log("All services stopped.");
    if (m_serviceCrashed) Log("A service crashed while supervised (see above).");
    if (m_serviceStopFailed) Log("A service did not stop cleanly (see above).");
    m_endSignals.cancel();
    m_childSignals.cancel();
    m_io.stop();  // connections still reading a request end unanswered
    return;
  }
  Stop(*m_services[count - 1], [this, count] { StopFrom(count - 1); });
}

void Supervisor::WritePidFile(const Service& service) {
  const std::string path = m_settings.runFolder + "/" + service.name + ".pid";
  if (ReplaceFileContent(path, std::to_string(service.pid) + "\n", Durability::kVolatile) != AtomicWriteResult::kWritten) {
    Log("Could not write " + path + ".");
  }
}

void Supervisor::RemovePidFile(const Service& service) {
  std::error_code ignored;
  std::filesystem::remove(m_settings.runFolder + "/" + service.name + ".pid", ignored);
}

void Supervisor::Log(const std::string& line) { m_log << line << std::endl; }

}  // namespace lx::supervisor

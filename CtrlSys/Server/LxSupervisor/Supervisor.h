// The supervisor: starts the system's services in order, keeps their pid files, restarts one
// whose program failed without being asked to end (with a back-off), answers requests on its socket
// and, on SIGINT or SIGTERM, stops them in reverse order and leaves.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/RestartBackOff.h"
#include "Server/LxSupervisor/RequestServer.h"

namespace lx::supervisor {

struct SupervisorSettings {
  std::string programFolder;  // the services' programs: the folder of LxSupervisor itself
  std::string runFolder;      // pid files and the request socket
  std::vector<std::string> services;  // started in this order, stopped in the reverse one
  std::chrono::seconds gracePeriod{30};  // from SIGTERM to SIGKILL
};

class Supervisor {
 public:
  Supervisor(SupervisorSettings settings, std::ostream& log);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Runs until SIGINT or SIGTERM has stopped every service: 0, or 1 when it cannot start, a
  // service crashed, or a stop did not end cleanly.
  int Run();

 private:
  struct Service;
  using Callback = std::function<void()>;

  bool IsSupervisable(const std::string& name) const;
  Service* Find(const std::string& name);
  Service& FindOrAdd(const std::string& name);
  void EndEarlierInstance(const Service& service);
  bool Launch(Service& service);
  void ScheduleRestart(Service& service, const std::string& why);
  void Stop(Service& service, Callback whenStopped);
  void OnChildrenEnded();
  void OnServiceEnded(Service& service, const ChildExit& exit);
  void OnRequest(const SupervisorRequest& request, const RequestServer::Respond& respond);
  void StartAndRespond(Service& service, const RequestServer::Respond& respond);
  void Shutdown();
  void StopFrom(std::size_t count);
  void WritePidFile(const Service& service);
  void RemovePidFile(const Service& service);
  void Log(const std::string& line);

  const SupervisorSettings m_settings;
  std::ostream& m_log;
  asio::io_context m_io;
  asio::signal_set m_endSignals;
  asio::signal_set m_childSignals;
  std::vector<std::unique_ptr<Service>> m_services;
  bool m_shuttingDown = false;
  bool m_serviceCrashed = false;  // a service died of a crash signal (IsCrashSignal)
  bool m_serviceStopFailed = false;  // a stopped service ended with a status other than 0, or was killed
  RequestServer m_requests;
};

}  // namespace lx::supervisor

// The systemd back end of the service control: StartUnit, StopUnit and RestartUnit of
// "<Service>.service" over D-Bus, each answered once systemd has finished the job it queued.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "Platform/Service/ServiceControl.h"
#include "Platform/Service/SystemdBus.h"
#include "Platform/Service/SystemdServiceState.h"

namespace lx {

class SystemdServiceControl : public IServiceControl {
 public:
  // An empty busAddress means the system bus. jobTimeout bounds the wait for one job.
  explicit SystemdServiceControl(std::string busAddress = {},
                                 std::chrono::milliseconds jobTimeout = std::chrono::minutes(2));

  bool IsServiceRunning(const std::string& serviceName) override;
  ServiceControlResult StartService(const std::string& serviceName) override;
  ServiceControlResult StopService(const std::string& serviceName) override;
  ServiceControlResult RestartService(const std::string& serviceName) override;

 private:
  ServiceControlResult RunJob(const char* method, const std::string& serviceName);

  std::string m_busAddress;
  std::chrono::milliseconds m_jobTimeout;
  SystemdServiceStateQuery m_state;
  std::mutex m_lock;  // one job at a time on the connection
  systemd::Bus m_connection;
};

}  // namespace lx

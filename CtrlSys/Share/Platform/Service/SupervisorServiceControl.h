// The supervisor back end of the service control: requests over the supervisor's socket; whether
// a service runs from its pid files.
#pragma once

#include <chrono>
#include <string>

#include "Platform/Service/ServiceControl.h"
#include "Platform/Service/SupervisorProtocol.h"
#include "Platform/Service/SupervisorServiceState.h"

namespace lx {

class SupervisorServiceControl : public IServiceControl {
 public:
  // runFolder holds the supervisor's socket and pid files. replyTimeout bounds the wait for one
  // reply: a stop waits for the service's end, its grace period included.
  explicit SupervisorServiceControl(std::string runFolder,
                                    std::chrono::milliseconds replyTimeout = std::chrono::minutes(2));

  bool IsServiceRunning(const std::string& serviceName) override;
  ServiceControlResult StartService(const std::string& serviceName) override;
  ServiceControlResult StopService(const std::string& serviceName) override;
  ServiceControlResult RestartService(const std::string& serviceName) override;

 private:
  ServiceControlResult Ask(SupervisorVerb verb, const std::string& serviceName);

  std::string m_socketPath;
  std::chrono::milliseconds m_replyTimeout;
  SupervisorServiceStateQuery m_state;
};

}  // namespace lx

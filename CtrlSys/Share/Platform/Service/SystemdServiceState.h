// The systemd back end: a service runs while its unit "<Service>.service" is active, asked of
// systemd's manager over D-Bus.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SystemdBus.h"

namespace lx {

class SystemdServiceStateQuery : public IServiceStateQuery {
 public:
  // An empty busAddress means the system bus; tests give a private bus's address.
  explicit SystemdServiceStateQuery(std::string busAddress = {});
  ~SystemdServiceStateQuery() override;
  SystemdServiceStateQuery(const SystemdServiceStateQuery&) = delete;
  SystemdServiceStateQuery& operator=(const SystemdServiceStateQuery&) = delete;

  bool IsServiceRunning(const std::string& serviceName) override;

 private:
  std::string m_busAddress;
  std::mutex m_lock;
  // Opened on first use and kept; dropped after a failure other than "no such unit", so a
  // restarted bus is reached again on the next query.
  systemd::Bus m_connection;
};

}  // namespace lx

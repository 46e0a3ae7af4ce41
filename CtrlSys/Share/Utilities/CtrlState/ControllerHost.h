// What the controller-state decision loop reads of its host: configuration values, the master
// service's state, the host's IPv4 addresses and its memory load; and where it keeps its role
// for a service started again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Service/ServiceStateQuery.h"

namespace lx {

class IControllerHost {
 public:
  virtual ~IControllerHost() = default;
  // Values of the per-host configuration key; missing numbers read as 0, strings as "".
  virtual std::uint32_t ReadConfigDword(const std::string& name) = 0;
  virtual std::string ReadConfigString(const std::string& name) = 0;
  virtual bool IsMasterServiceRunning() = 0;
  // The host's IPv4 addresses (host byte order); nothing when the table cannot be read.
  virtual std::optional<std::vector<std::uint32_t>> ReadHostAddresses() = 0;
  // Percent of physical memory in use; nothing when it cannot be read.
  virtual std::optional<std::uint32_t> ReadMemoryLoad() = 0;
  // The role the service last took (true: active), kept across its restarts; nothing when none
  // was kept.
  virtual std::optional<bool> ReadSavedRole() = 0;
  virtual void SaveRole(bool active) = 0;
};

// The real host: the registry's per-host key (the role as its REG_DWORD "SavedControllerRole",
// 1 active, 0 standby), the platform's adapter list, /proc/meminfo, and the given service-state
// query for the master service "LxMasterCO".
class SystemControllerHost : public IControllerHost {
 public:
  explicit SystemControllerHost(IServiceStateQuery& services) : m_services(services) {}
  std::uint32_t ReadConfigDword(const std::string& name) override;
  std::string ReadConfigString(const std::string& name) override;
  bool IsMasterServiceRunning() override;
  std::optional<std::vector<std::uint32_t>> ReadHostAddresses() override;
  std::optional<std::uint32_t> ReadMemoryLoad() override;
  std::optional<bool> ReadSavedRole() override;
  void SaveRole(bool active) override;

 private:
  IServiceStateQuery& m_services;
};

// Memory load from the text of /proc/meminfo: (MemTotal - MemAvailable) / MemTotal in percent.
std::optional<std::uint32_t> ParseMemoryLoad(const std::string& meminfo);

}  // namespace lx

// The system's virtual IPv4 addresses on this host's adapters: put on the adapter whose subnet
// holds them while the controller is active, removed while it is standby and at shut-down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Net/AddressControl.h"

class CLogFileManager2;

namespace lx::master {

// The host's adapters as the master changes them (the platform's; tests give their own).
class IAdapterControl {
 public:
  virtual ~IAdapterControl() = default;
  virtual std::optional<std::vector<AdapterIpv4Address>> List() = 0;
  // Addresses and masks in network byte order.
  virtual AddressChange Add(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) = 0;
  virtual AddressChange Delete(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) = 0;
};

std::unique_ptr<IAdapterControl> MakeHostAdapterControl();

// The non-empty values "VirtualIP0" to "VirtualIP5" of the host's settings, in index order.
std::vector<std::string> ReadVirtualIpSettings();

class VirtualAddresses {
 public:
  VirtualAddresses(CLogFileManager2* log, std::unique_ptr<IAdapterControl> adapters);
  void SetLog(CLogFileManager2* log) { m_log = log; }

  // Whether an adapter carries the address (dotted text); false for text that is no address.
  bool IsCarried(const std::string& address);
  // Adds the address to the first adapter whose subnet holds it; false when it was not added
  // (already carried, no such subnet, or refused: logged).
  bool Activate(const std::string& address);
  // Removes the address from every adapter that carries it.
  void Deactivate(const std::string& address);

 private:
  void Log(int level, const std::string& text);

  CLogFileManager2* m_log;
  std::unique_ptr<IAdapterControl> m_adapters;
};

}  // namespace lx::master

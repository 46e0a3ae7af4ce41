#include "Server/LxAgent/AgentAddress.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace lx::agent {

namespace {

constexpr const char* kLogSource = "LXAGENT";

void Log(CLocalLogFile2* log, LxLocalLogMode level, const std::string& text) {
  if (log != nullptr) log->WriteEntry(level, kLogSource, text);
}

std::string Dotted(const std::optional<std::uint32_t>& address) {
  return address ? lx::FormatDottedIPv4(*address) : "255.255.255.255";
}

}  // namespace

ControllerAddresses ControllerAddresses::FromRegistry() {
  return {lx::ParseDottedIPv4(ReadCtrlSysConfigString("Controller1IP")),
          lx::ParseDottedIPv4(ReadCtrlSysConfigString("Controller2IP"))};
}

std::uint32_t ChooseAgentAddress(const std::vector<lx::AdapterIpv4Address>& adapters,
                                 const ControllerAddresses& controllers, CLocalLogFile2* log) {
  const auto& [primary, secondary] = controllers;
  if (primary && *primary != 0) {
    for (const lx::AdapterIpv4Address& adapter : adapters) {
      const std::uint32_t address = lx::NetworkToHostOrder(adapter.address);
      const std::uint32_t mask = lx::NetworkToHostOrder(adapter.netmask);
      if (address == 0 || (address & mask) != (*primary & mask)) continue;
      if (!secondary || *secondary == 0 || (*secondary & mask) == (*primary & mask)) {
        Log(log, llmLxSystemEvents, "Using settings from registry:  primary host IP = " + Dotted(primary) +
                                        " secondary host IP = " + Dotted(secondary));
      } else {
        Log(log, llmLxErrors, "Configuration error in registry:  the primary host IP and the secondary host IP "
                              "must be on the same subnet  and " + Dotted(primary) + " is not on the same subnet as " +
                                  Dotted(secondary));
      }
      return address;
    }
    Log(log, llmLxErrors,
        "Unable to locate a functioning NIC on the correct subnet.  Please check that all cables are connected and "
        "all hubs/switches are powered on.");
  }
  for (const lx::AdapterIpv4Address& adapter : adapters) {
    if (adapter.address != 0) return lx::NetworkToHostOrder(adapter.address);
  }
  return 0;
}

}  // namespace lx::agent

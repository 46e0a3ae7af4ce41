// The distributor's system-status answer as this subagent reads it: the panels the panel server
// lists, the panel network errors it has recorded, and the routers the router server serves.
// Decoded from the reply's fields (after the answered sequence number): a record count, then
// the records back to back. A record that runs past the received bytes, or a type that was not
// asked for, makes the whole answer unusable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lx::snmp::ctrlsys {

enum StatusType : std::uint32_t { kPanelList = 1, kRouterStatus = 3, kPanelNetworkErrors = 5 };

struct PanelRecord {
  std::uint32_t panelAddress = 0;
  std::uint32_t model = 0;
  std::uint32_t ipAddress = 0;  // host order; 0 when the text is not a dotted address
  std::string name;
  std::string configPath;
  std::string bootPartNumber;
  std::string appPartNumber;
};

struct PanelErrorRecord {
  std::uint32_t errorCode = 0;
  std::uint32_t panelAddress = 0;
  std::uint32_t ipAddress = 0;
};

struct ControlPoint {
  bool configured = false;
  bool active = false;
  bool online = false;
};

struct RouterRecord {
  std::uint32_t id = 0;
  std::string name;
  bool active = false;
  bool online = false;
  std::uint32_t controlPoints = 0;
  ControlPoint primary;
  ControlPoint secondary;
};

struct SystemStatus {
  std::vector<PanelRecord> panels;
  std::vector<PanelErrorRecord> panelErrors;
  std::vector<RouterRecord> routers;
};

// Nothing when the fields do not hold `count` whole records of `type`; `problem` says why.
std::optional<SystemStatus> DecodeSystemStatus(std::span<const std::uint8_t> fields, StatusType type,
                                               std::string& problem);

}  // namespace lx::snmp::ctrlsys

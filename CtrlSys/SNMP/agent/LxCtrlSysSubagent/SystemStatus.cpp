/*
 * Turns the raw reply fields into typed records with one forward-moving Reader that the helpers
 * share. DecodeSystemStatus takes the count, checks each record's type word and hands the Reader
 * to the helper for that type. The helpers check no lengths themselves; a DecodeError thrown while
 * they read ends in the one catch, which drops the records read so far.
 */
#include "LxCtrlSysSubagent/SystemStatus.h"

#include "Frame/AgentSettings.h"
#include "Utilities/EECP/EECPWire.h"

namespace lx::snmp::ctrlsys {

namespace {

using lx::eecp::Reader;

std::uint32_t Address(const std::string& text) { return ParseDottedIpv4(text).value_or(0); }

PanelRecord ReadPanel(Reader& r) {
  PanelRecord panel;
  panel.panelAddress = r.Word();
  panel.model = r.Word();
  panel.ipAddress = Address(r.CountedWide());
  panel.name = r.CountedWide();
  panel.configPath = r.CountedWide();
  panel.bootPartNumber = r.CountedWide();
  panel.appPartNumber = r.CountedWide();
  return panel;
}

PanelErrorRecord ReadPanelError(Reader& r) {
  PanelErrorRecord error;
  error.errorCode = r.Word();
  error.panelAddress = r.Word();
  error.ipAddress = Address(r.CountedWide());
  return error;
}

ControlPoint ReadControlPoint(Reader& r) {
  ControlPoint point;
  point.configured = true;
  r.Word();  // which of the two
  // The word 1 alone means true; 0 or another value, such as 2, reads as false.
  point.active = r.Word() == 1;
  point.online = r.Word() == 1;
  r.CountedWide();  // its host
  return point;
}

RouterRecord ReadRouter(Reader& r) {
  RouterRecord router;
  router.id = r.Word();
  router.name = r.CountedWide();
  r.Word();  // router flag
  router.active = r.Word() == 1;
  router.online = r.Word() == 1;
  router.controlPoints = r.Word();
  // A block is read only if the count announces it: with a count of 1, secondary keeps configured
  // = false and the next word belongs to the next record.
  if (router.controlPoints > 0) router.primary = ReadControlPoint(r);
  if (router.controlPoints > 1) router.secondary = ReadControlPoint(r);
  return router;
}

}  // namespace

std::optional<SystemStatus> DecodeSystemStatus(std::span<const std::uint8_t> fields, StatusType type,
                                               std::string& problem) {
  SystemStatus status;
  try {
    Reader r(fields);
    const std::uint32_t count = r.Count(8);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t recordType = r.Word();
      // Checked before the fields are read, since each type has its own layout and the wrong
      // helper would misplace what follows.
      if (recordType != type) {
        problem = "record " + std::to_string(i) + " has type " + std::to_string(recordType) + ", asked for " +
                  std::to_string(type);
        return std::nullopt;
      }
      switch (type) {
        case kPanelList: status.panels.push_back(ReadPanel(r)); break;
        case kPanelNetworkErrors: status.panelErrors.push_back(ReadPanelError(r)); break;
        case kRouterStatus: status.routers.push_back(ReadRouter(r)); break;
      }
    }
  } catch (const lx::eecp::DecodeError& error) {
    problem = error.what();
    return std::nullopt;
  }
  return status;
}

}  // namespace lx::snmp::ctrlsys

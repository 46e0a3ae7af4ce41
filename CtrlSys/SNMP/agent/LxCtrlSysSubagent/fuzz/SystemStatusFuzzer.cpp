// The system-status decoder on any fields a distributor may send, for each status type: never a
// read past them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "LxCtrlSysSubagent/ControlSystemModel.h"
#include "LxCtrlSysSubagent/SystemStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::snmp::ctrlsys;
  const std::span<const std::uint8_t> fields(data, size);
  std::string problem;
  for (StatusType type : {kPanelList, kRouterStatus, kPanelNetworkErrors}) {
    if (auto status = DecodeSystemStatus(fields, type, problem)) {
      PanelMonitor monitor;
      monitor.Update(status->panels, status->panelErrors, "Controller 1");
      for (const RouterRecord& router : status->routers) ViewOf(router, ControllerIdentity{});
    }
  }
  return 0;
}

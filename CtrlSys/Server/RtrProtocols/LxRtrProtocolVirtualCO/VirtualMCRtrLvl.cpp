#include "LxRtrProtocolVirtualCO/VirtualMCRtrLvl.h"

#include <algorithm>

namespace {

// Port status by (master, number of listeners: 0, 1, more).
constexpr LxStatus kMasterStatus[] = {sLxMCPortMasterReceiveOnly, sLxMCPortMasterPointToPoint,
                                      sLxMCPortMasterBroadcast};
constexpr LxStatus kSlaveStatus[] = {sLxMCPortSlaveReceiveOnly, sLxMCPortSlavePointToPoint,
                                     sLxMCPortSlaveBroadcast};

std::size_t TableSize(const LxPhysLvlInfo3& info) {
  return static_cast<std::size_t>(std::max({info.lInputEnd, info.lOutputEnd, -1}) + 1);
}

}  // namespace

VirtualMCRtrLvl::VirtualMCRtrLvl(const LxPhysLvlInfo3& info) : VirtualRtrLvl(info), m_ports(TableSize(info)) {
  for (std::size_t p = 0; p < m_ports.size(); ++p) Reset(static_cast<std::int32_t>(p));
  m_changed.reserve(m_ports.size());
}

void VirtualMCRtrLvl::Reset(std::int32_t port) { m_ports[static_cast<std::size_t>(port)] = {port, true, true}; }

std::vector<std::int32_t> VirtualMCRtrLvl::Listeners(std::int32_t port) const {
  std::vector<std::int32_t> listeners;
  for (std::size_t p = 0; p < m_ports.size(); ++p) {
    if (static_cast<std::int32_t>(p) != port && m_ports[p].link == port) listeners.push_back(static_cast<std::int32_t>(p));
  }
  return listeners;
}

void VirtualMCRtrLvl::RecordChange(std::int32_t port) {
  if (m_changed.size() >= m_ports.size()) return;
  if (std::find(m_changed.begin(), m_changed.end(), port) == m_changed.end()) m_changed.push_back(port);
}

void VirtualMCRtrLvl::UnlinkPort(std::int32_t port) {
  for (;;) {
    const std::int32_t linked = m_ports[static_cast<std::size_t>(port)].link;
    bool mutual = false;
    if (linked != port) {
      RecordChange(linked);
      mutual = m_ports[static_cast<std::size_t>(linked)].link == port;
    }
    for (const std::int32_t listener : Listeners(port)) {
      RecordChange(listener);
      Reset(listener);
    }
    Reset(port);
    if (!mutual) return;
    port = linked;
  }
}

LxStatus VirtualMCRtrLvl::LinkPorts(std::int32_t controlling, std::int32_t other, bool broadcast) {
  RecordChange(other);
  RecordChange(controlling);
  UnlinkPort(other);
  if (controlling == other) return sLxSuccess;
  const bool hasListeners = !Listeners(controlling).empty();
  if (!broadcast || !hasListeners) UnlinkPort(controlling);
  m_ports[static_cast<std::size_t>(other)] = {controlling, false, false};
  if (!(broadcast && hasListeners)) m_ports[static_cast<std::size_t>(controlling)] = {other, true, false};
  return sLxSuccess;
}

LxStatus VirtualMCRtrLvl::GetPortStatus(std::int32_t port) {
  if (!IsPort(port)) return sLxInvalidDst;
  const Entry& entry = m_ports[static_cast<std::size_t>(port)];
  if (entry.free) return sLxFreeSrc;
  const std::size_t listeners = std::min<std::size_t>(Listeners(port).size(), 2);
  return entry.master ? kMasterStatus[listeners] : kSlaveStatus[listeners];
}

lx::virtualrtr::XptState VirtualMCRtrLvl::GetXPT(std::int32_t port) {
  if (!IsPort(port)) return {-1, sLxInvalidDst};
  return {m_ports[static_cast<std::size_t>(port)].link, GetPortStatus(port)};
}

LxStatus VirtualMCRtrLvl::SetXPT(std::int32_t, std::int32_t input, std::int32_t output, LxStatus) {
  if (!IsPort(input) || !IsPort(output)) return sLxInvalidDst;
  return LinkPorts(output, input, false);
}

LxStatus VirtualMCRtrLvl::SetMCXPTAndReturnChanges(std::int32_t, const MCTakeRecord& take,
                                                   std::vector<LxOutputXPT>& changed) {
  const LxPhysLvlInfo3& info = GetLvlInfo();
  const auto beyond = [&](std::int32_t port) {
    const auto p = static_cast<std::uint32_t>(port);
    return (info.lInputEnd < 0 || p > static_cast<std::uint32_t>(info.lInputEnd)) ||
           (info.lOutputEnd < 0 || p > static_cast<std::uint32_t>(info.lOutputEnd));
  };
  if (beyond(take.firstPort) || beyond(take.secondPort)) return sLxInvalidDst;
  m_changed.clear();
  const LxStatus status = LinkPorts(take.firstPort, take.secondPort, take.broadcast != 0);
  for (const std::int32_t port : m_changed) changed.push_back({port, GetPortStatus(port)});
  return status;
}

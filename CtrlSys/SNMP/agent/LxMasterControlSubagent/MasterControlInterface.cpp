/*
 * Keeps a table of processors by index and turns each poll into one picture of all rows plus the
 * reports of what changed. Request threads only write to a map of pending changes; Poll takes that
 * map over, applies it, polls each processor through its link and hands the result to the sink. A
 * link reports connection changes by callback into its controller's list, which is worked off at
 * the end of that processor's poll.
 */
#include "LxMasterControlSubagent/MasterControlInterface.h"

#include <arpa/inet.h>

#include <utility>

namespace lx::snmp {

MasterControlInterface::MasterControlInterface(std::uint16_t processorPort, Sink sink)
    : m_port(processorPort), m_sink(std::move(sink)) {}

MasterControlInterface::~MasterControlInterface() = default;

bool MasterControlInterface::SetAddress(std::uint32_t index, const std::string& dotted) {
  in_addr parsed{};
  if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1) return false;
  std::lock_guard lock(m_pendingMutex);
  if (!m_pending.contains(index) && m_pending.size() >= kMaxControllers) return false;
  // A second change for an index before the next poll goes into the same entry, so the last
  // address or removal wins and a waiting location is kept.
  Pending& p = m_pending[index];
  p.address = parsed.s_addr;
  p.setAddress = true;
  return true;
}

void MasterControlInterface::RemoveAddress(std::uint32_t index) {
  std::lock_guard lock(m_pendingMutex);
  if (!m_pending.contains(index) && m_pending.size() >= kMaxControllers) return;
  Pending& p = m_pending[index];
  p.address.reset();
  p.setAddress = true;
}

void MasterControlInterface::SetLocation(std::uint32_t index, const std::string& location) {
  std::lock_guard lock(m_pendingMutex);
  if (!m_pending.contains(index) && m_pending.size() >= kMaxControllers) return;
  m_pending[index].location = location;
}

void MasterControlInterface::ApplyPending() {
  std::map<std::uint32_t, Pending> pending;
  {
    std::lock_guard lock(m_pendingMutex);
    // Swapping empties the shared map at once, so the lock is released before links are opened or
    // closed.
    pending.swap(m_pending);
  }
  for (auto& [index, p] : pending) {
    if (p.setAddress && !p.address) {
      m_controllers.erase(index);
      continue;
    }
    auto it = m_controllers.find(index);
    if (p.setAddress) {
      if (it == m_controllers.end()) {
        if (m_controllers.size() >= kMaxControllers) continue;
        it = m_controllers.emplace(index, Controller{}).first;
        Controller& c = it->second;
        c.row.index = index;
        // The callback keeps a reference to the map's element; this holds because std::map never
        // moves its elements, and erasing one destroys its link too.
        c.link = std::make_unique<MasterControlLink>(m_port, [&c](std::uint32_t s) { c.changes.push_back(s); });
      }
      Controller& c = it->second;
      if (!c.opened || c.row.address != *p.address) {
        c.row.address = *p.address;
        c.row.connectionState = MasterControlLink::kNotConnected;
        c.link->Connect(*p.address);
        c.state.Clear();
        c.opened = true;
      }
    }
    // A location alone makes no row: without one for its index it is dropped. Given together with
    // a first address it is kept, as the row was made just above.
    if (p.location && it != m_controllers.end()) it->second.row.location = *p.location;
  }
}

bool MasterControlInterface::Poll() {
  ApplyPending();
  PollReports reports;
  for (auto& [index, c] : m_controllers) PollOne(c, reports);
  std::vector<ControllerRow> rows;
  rows.reserve(m_controllers.size());
  for (const auto& [index, c] : m_controllers) {
    rows.push_back(c.row);
    rows.back().attributes = c.state.Attributes();
  }
  if (m_sink) m_sink(std::move(rows), std::move(reports));
  return true;
}

void MasterControlInterface::PollOne(Controller& c, PollReports& reports) {
  lx::mrctl::MrCtlItemList statusList;
  c.changes.clear();
  if (c.link->ReadStatusList(statusList)) {
    // Found (again): its attributes are made from nothing.
    if (!c.changes.empty()) c.state.Build(*c.link, statusList);
    c.state.Poll(*c.link, statusList);
  }
  if (const auto health = c.state.TakeHealthChange()) {
    c.row.health = *health;
    reports.health.push_back({c.row});
  }
  for (MasterControlState::AttributeChange& change : c.state.TakeAttributeChanges()) {
    reports.attributes.push_back({c.row, std::move(change)});
  }
  // One poll can hold two changes: the status list answers, then a later request fails, giving
  // connected and not connected. Both are reported in that order and the row ends not connected.
  for (std::uint32_t state : c.changes) Enter(c, state, reports);
}

void MasterControlInterface::Enter(Controller& c, std::uint32_t state, PollReports& reports) {
  c.row.connectionState = state;
  if (state == MasterControlLink::kConnected) {
    // An unanswered model query leaves the earlier model text in the row.
    c.link->ReadModel(c.row.model);
  } else {
    c.state.Clear();
    c.row.health = c.state.Health();
  }
  reports.connections.push_back({c.row});
}

}  // namespace lx::snmp

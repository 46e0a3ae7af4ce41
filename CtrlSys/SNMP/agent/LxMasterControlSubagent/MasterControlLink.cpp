/*
 * Wraps one processor connection and derives its state from whether requests are answered. The
 * status list, bus and item reads all pass through Outcome, which calls the handler only when the
 * state differs from the last one. Connect resets that memory, so the first answer or failure
 * afterwards is reported.
 */
#include "LxMasterControlSubagent/MasterControlLink.h"

#include <utility>

#include "LxRouterSubagent/FrameTables.h"

namespace lx::snmp {

MasterControlLink::MasterControlLink(std::uint16_t port, StateHandler onStateChange)
    : m_link(port), m_onStateChange(std::move(onStateChange)) {
  // The interface calls Connect only for a new or changed address, so finding a lost processor
  // again is left to the underlying link.
  m_link.SetAutoReconnect(true);
}

MasterControlLink::~MasterControlLink() { Close(); }

void MasterControlLink::Connect(std::uint32_t address) {
  Close();
  CEnetConnectionStatus status;
  m_link.OpenTo(address, status);
  m_state = kUndetermined;
}

void MasterControlLink::Close() { m_link.Close(); }

bool MasterControlLink::ReadStatusList(lx::mrctl::MrCtlItemList& items) {
  return Outcome(m_link.QueryStatusBlock(kStatusList, items, kRequestTimeoutMs));
}

bool MasterControlLink::ReadBus(std::uint32_t bus, lx::mrctl::MrCtlItemList& items) {
  return Outcome(m_link.QueryStatusBlock(bus, items, kRequestTimeoutMs));
}

bool MasterControlLink::ReadItems(std::uint32_t block, std::span<const CEnetConnLxepMrCtl::ItemPair> pairs,
                                  lx::mrctl::MrCtlItemList& items) {
  return Outcome(m_link.QueryItems(block, pairs, items, kRequestTimeoutMs));
}

bool MasterControlLink::ReadModel(std::string& model) {
  std::uint32_t deviceType = 0;
  CEnetConnLxepStatus status;
  // This query bypasses Outcome on purpose of order: the interface calls it while looping over the
  // list that the state handler appends to, and an append there would invalidate the loop.
  if (!m_link.QueryFirstValue(deviceType, status, kRequestTimeoutMs)) return false;
  model = router::DeviceModelName(deviceType);
  return true;
}

std::uint32_t MasterControlLink::ConnectionState() const {
  // Until the first outcome after Connect, the undetermined state reads as not connected.
  return m_state == kConnected ? kConnected : kNotConnected;
}

bool MasterControlLink::Outcome(const MrCtlQueryResult& result) {
  const bool answered = result.status == 0;
  SetState(answered ? kConnected : kNotConnected);
  return answered;
}

void MasterControlLink::SetState(std::uint32_t state) {
  if (state == m_state) return;
  m_state = state;
  if (m_onStateChange) m_onStateChange(state);
}

}  // namespace lx::snmp

/*
 * Implements the ordering of upstream calls and the wait for running sink calls. Turns are
 * numbered on taking and served in that order, while a per-thread depth tells whether the caller
 * is itself inside a delivery, where waiting could block for ever.
 */
#include "LxNotifyMgrObj/ManagerState.h"

#include <utility>

namespace lx::notifymgr {

namespace {
// A count and not a flag, since a sink may trigger another delivery on the same thread.
thread_local int t_deliveryDepth = 0;
}  // namespace

UpstreamTurns::Turn::Turn(Turn&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_number(other.m_number) {}

UpstreamTurns::Turn::~Turn() {
  if (m_owner) m_owner->End(m_number);
}

void UpstreamTurns::Turn::Wait() {
  std::unique_lock lock(m_owner->m_lock);
  m_owner->m_changed.wait(lock, [&] { return m_owner->m_serving == m_number; });
}

void UpstreamTurns::End(std::uint64_t number) {
  std::lock_guard lock(m_lock);
  m_ended.insert(number);
  // With turn 3 being served, ending 4 only records it; ending 3 then moves m_serving to 5.
  while (!m_ended.empty() && *m_ended.begin() == m_serving) {
    m_ended.erase(m_ended.begin());
    ++m_serving;
  }
  m_changed.notify_all();
}

void ManagerState::WaitForCallsToEnd(std::unique_lock<std::mutex>& held, const void* sink) {
  if (DeliveryScope::Active()) return;
  callEnded.wait(held, [&] { return !inCall.contains(sink); });
}

DeliveryScope::DeliveryScope() { ++t_deliveryDepth; }
DeliveryScope::~DeliveryScope() { --t_deliveryDepth; }
bool DeliveryScope::Active() { return t_deliveryDepth > 0; }

}  // namespace lx::notifymgr

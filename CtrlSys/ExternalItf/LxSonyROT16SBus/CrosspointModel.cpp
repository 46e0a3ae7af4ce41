/*
 * Feeds crosspoint changes from the controller side to the R80 links through one bounded queue per
 * R80 address. A reconnect loop opens the controller side before starting the Sony side, and a
 * rebuild request goes back to that loop. CrosspointChangeAlert fills the queues that
 * FollowChanges has opened, and TakeQueuedChange empties them oldest first. An overflow replaces a
 * queue's contents with a flag that TakeStateLost hands over once. One mutex guards the queues and
 * both counters.
 */
#include "ExternalItf/LxSonyROT16SBus/CrosspointModel.h"

#include <utility>
#include <vector>

namespace lx::sbus {
CLX4000Crosspoints::CLX4000Crosspoints(ControllerSettings settings, SbusLogSink log, SonySide sony, Timing timing)
    : CLX4000CrosspointStates(std::move(settings), std::move(log)), m_sony(std::move(sony)) {
  m_startup = std::make_unique<extitf::ReconnectLoop>(
      extitf::ReconnectSteps{[this] { return Open(); },
                             [this] {
                               if (m_sony.start) m_sony.start(*this);
                             },
                             {}, m_sony.stop, [this] { Close(); }},
      timing);
  // Started only once m_startup is assigned, because Settle and SignalStartThread reach the loop
  // through that pointer.
  m_startup->Start();
}

CLX4000Crosspoints::~CLX4000Crosspoints() {
  // Stopped, not reset: the controller side's threads may still ask it for a rebuild until the
  // loop has closed that side.
  m_startup->Stop();
  Close();
}

bool CLX4000Crosspoints::CreateMnemonicLookup(Mnemonics& mnemonics) { return ReadDeviceNames(mnemonics); }

bool CLX4000Crosspoints::CreatePortLookup(PortLookup& sources, PortLookup& destinations) {
  return ReadPortDevices(sources, destinations);
}

void CLX4000Crosspoints::SignalStartThread() {
  if (m_startup) m_startup->AskRebuild();
}

void CLX4000Crosspoints::CrosspointChangeAlert(std::int32_t physLevelId, std::int32_t dstPort, std::int32_t srcPort) {
  // Collected under the lock and logged after it is released, so the log sink never runs while the
  // queues are held.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> overflowed;  // address, overflows so far
  {
    const std::lock_guard lock(m_queuesLock);
    for (auto& [address, queue] : m_queues) {
      if (!queue.open || !queue.levels.contains(physLevelId)) continue;
      // With 65536 changes waiting, the next one empties the queue and adds 65536 to m_dropped;
      // the arriving change is not counted.
      if (queue.changes.size() >= kMaxQueuedChanges) {
        // Once emptied, the state the link sends again covers this change too.
        m_dropped += queue.changes.size();
        queue.changes.clear();
        queue.stateLost = true;
        // m_overflows is shared by all queues, so the logged figure is not that of this address
        // alone.
        overflowed.emplace_back(address, ++m_overflows);
        continue;
      }
      // Until TakeStateLost clears the flag, further changes are discarded uncounted.
      if (!queue.stateLost) queue.changes.push_back({physLevelId, dstPort, srcPort});
    }
  }
  for (const auto& [address, overflows] : overflowed) {
    Log(llmLxWarnings, "The change queue of R80 address " + std::to_string(address) + " overflowed: " +
                           std::to_string(kMaxQueuedChanges) + " changes dropped, the R80 is sent the whole state again (" +
                           std::to_string(overflows) + " overflows so far)");
  }
}

void CLX4000Crosspoints::ResetChangeQueues(const std::vector<SonyR80Params>& records) {
  const std::lock_guard lock(m_queuesLock);
  m_queues.clear();
  // emplace keeps an existing entry, so a repeated address does not merge its levels.
  for (const SonyR80Params& record : records) m_queues.emplace(record.r80Addr, XptChangeQueue{record.physLevelToSlot, {}});
}

void CLX4000Crosspoints::FollowChanges(std::uint32_t r80Addr, bool follow) {
  const std::lock_guard lock(m_queuesLock);
  const auto found = m_queues.find(r80Addr);
  if (found == m_queues.end()) return;
  found->second.changes.clear();
  found->second.open = follow;
  found->second.stateLost = false;
}

std::optional<XptChangeData> CLX4000Crosspoints::TakeQueuedChange(std::uint32_t r80Addr) {
  if (r80Addr == 0) return std::nullopt;
  const std::lock_guard lock(m_queuesLock);
  const auto found = m_queues.find(r80Addr);
  if (found == m_queues.end() || found->second.changes.empty()) return std::nullopt;
  const XptChangeData change = found->second.changes.front();
  found->second.changes.pop_front();
  return change;
}

bool CLX4000Crosspoints::TakeStateLost(std::uint32_t r80Addr) {
  const std::lock_guard lock(m_queuesLock);
  const auto found = m_queues.find(r80Addr);
  if (found == m_queues.end() || !found->second.stateLost) return false;
  // Queueing resumes here, so taking the flag before reading the state keeps changes made during
  // that read.
  found->second.stateLost = false;
  return true;
}

std::uint64_t CLX4000Crosspoints::DroppedChanges() const {
  const std::lock_guard lock(const_cast<std::mutex&>(m_queuesLock));
  return m_dropped;
}

}  // namespace lx::sbus

// The service's one crosspoint model: the controller side with the device names and the devices
// on each router port from the control database, one queue of crosspoint changes per configured
// R80 (on the levels that R80 lists), and the start-up loop that brings the controller side up,
// then the R80 side, and rebuilds both whenever a rebuild is asked for.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "ExternalItf/LxSonyROT16SBus/CrosspointStates.h"
#include "ExternalItf/share/ReconnectLoop.h"
#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"

namespace lx::sbus {

struct XptChangeData {
  std::int32_t physLevelId = 0;
  std::int32_t dstPort = 0;
  std::int32_t srcPort = 0;
  bool operator==(const XptChangeData&) const = default;
};

// A bound on each R80's queue: a link that stops draining has its queue emptied and is told to
// send its R80 the whole state again, rather than the service losing its memory.
inline constexpr std::size_t kMaxQueuedChanges = 65536;

class CLX4000Crosspoints;

// The R80 side as the start-up loop drives it.
struct SonySide {
  std::function<void(CLX4000Crosspoints&)> start;  // after the controller side is open
  std::function<void()> stop;   // before it is closed
};

class CLX4000Crosspoints final : public CLX4000CrosspointStates {
 public:
  using Timing = extitf::ReconnectTiming;
  CLX4000Crosspoints(ControllerSettings settings, SbusLogSink log, SonySide sony, Timing timing);
  CLX4000Crosspoints(ControllerSettings settings, SbusLogSink log, SonySide sony)
      : CLX4000Crosspoints(std::move(settings), std::move(log), std::move(sony), kReopening) {}
  // Stops the start-up loop and waits for it, then closes both sides.
  ~CLX4000Crosspoints() override;

  std::string GetName() const override { return "LX4000"; }

  // A rebuild of both sides (also what the controller side asks for itself).
  void SignalStartThread() override;

  // Replaces the change queues by one empty closed queue per R80 address of `records` (the first
  // record of an address gives its levels).
  void ResetChangeQueues(const std::vector<SonyR80Params>& records);
  // A queue takes changes only while followed: from the moment a connection of its R80 begins
  // reading the state it sends until the connection ends, since every connection begins with the
  // whole state. Either way the queue is emptied.
  void FollowChanges(std::uint32_t r80Addr, bool follow);
  // The oldest queued change of the R80 at `r80Addr`.
  std::optional<XptChangeData> TakeQueuedChange(std::uint32_t r80Addr);
  // True once after the R80's queue overflowed (and was emptied): its R80 is to be sent the
  // whole state again.
  bool TakeStateLost(std::uint32_t r80Addr);
  // The changes emptied out of overflowing queues.
  std::uint64_t DroppedChanges() const;

 protected:
  bool Settle(std::chrono::milliseconds delay) override { return m_startup->Pause(delay); }
  bool CreateMnemonicLookup(Mnemonics& mnemonics) override;
  bool CreatePortLookup(PortLookup& sources, PortLookup& destinations) override;
  void CrosspointChangeAlert(std::int32_t physLevelId, std::int32_t dstPort, std::int32_t srcPort) override;

 private:
  struct XptChangeQueue {
    std::map<std::int32_t, std::int32_t> levels;  // physical level ID -> Sony slot
    std::deque<XptChangeData> changes;
    bool open = false;
    bool stateLost = false;
  };

  const SonySide m_sony;
  std::mutex m_queuesLock;
  std::map<std::uint32_t, XptChangeQueue> m_queues;
  std::uint64_t m_dropped = 0;
  std::uint64_t m_overflows = 0;
  std::unique_ptr<extitf::ReconnectLoop> m_startup;  // last: it ends before the rest goes
};

}  // namespace lx::sbus

// What the two notification channels of one manager share: the manager lock, the record of
// sinks being called right now, and the turns in which upstream calls are made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace lx::notifymgr {

// Upstream calls are made without the manager lock (the upstream may deliver from a thread that
// holds its own lock while it waits for ours), yet must reach the upstream in the order the
// request maps changed: each change takes a turn under the manager lock and makes its call when
// its turn comes.
class UpstreamTurns {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    // Ends the turn (also one never waited for), so that the next one may go.
    ~Turn();
    // Blocks until every earlier turn has ended.
    void Wait();

   private:
    friend class UpstreamTurns;
    Turn(UpstreamTurns& owner, std::uint64_t number) : m_owner(&owner), m_number(number) {}
    UpstreamTurns* m_owner;
    std::uint64_t m_number;
  };

  // Call under the manager lock, right after the change the turn is for.
  Turn Take() { return Turn(*this, m_next++); }

 private:
  void End(std::uint64_t number);

  std::uint64_t m_next = 0;  // guarded by the manager lock
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::uint64_t m_serving = 0;
  std::set<std::uint64_t> m_ended;  // turns ended out of order, waiting for the earlier ones
};

struct ManagerState {
  std::mutex lock;
  // Signalled when a call to a sink ends.
  std::condition_variable callEnded;
  // Sinks (by their pointer) being called now, with the number of calls under way.
  std::map<const void*, int> inCall;
  UpstreamTurns turns;

  // Under `held` (of `lock`): waits until no call to `sink` is under way, so that a sink is never
  // called after its unregistration returned. From inside a delivery it does not wait (the sink
  // may be the one calling, or a sink waiting for this thread); that delivery's own reference
  // then keeps a sink called meanwhile alive.
  void WaitForCallsToEnd(std::unique_lock<std::mutex>& held, const void* sink);
};

// Marks the calling thread as delivering to a sink for the object's life.
class DeliveryScope {
 public:
  DeliveryScope();
  ~DeliveryScope();
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
  static bool Active();
};

}  // namespace lx::notifymgr

// Whether this host's system master runs, as the host agent tells: its process (kind "LXMA") is
// tracked on this host, and the agent's notifications of it going and coming change the answer
// at once. Nothing is known while no host agent can be reached; the polling thread tries again
// at each poll.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "Utilities/ProcessTracker/LxProcessTracker.h"

namespace lx::snmp::ctrlsys {

class MasterWatch final : public ILxProcessTrackerOwner {
 public:
  static constexpr std::int32_t kSystemMaster = 3;

  explicit MasterWatch(std::string hostName);
  ~MasterWatch() override;
  MasterWatch(const MasterWatch&) = delete;
  MasterWatch& operator=(const MasterWatch&) = delete;

  // From the polling thread: whether the master runs; none while no host agent answered.
  std::optional<bool> MasterRunning();

  // Where the agent's notifications arrive.
  ILxProcessNotifySinkItf& Sink() { return m_tracker; }

  void ProcessAppeared(const std::string& hostName, std::int32_t kind, LxProcessStatus status) override;
  void ProcessGone(const LxTrackedProcess& process, std::int32_t kind, LxProcessStatus status) override;

 private:
  enum State : int { kUnknown, kGone, kRunning };

  std::string m_host;
  CLxProcessTracker m_tracker{this};
  bool m_started = false;  // polling thread only
  std::atomic<int> m_state{kUnknown};
};

}  // namespace lx::snmp::ctrlsys

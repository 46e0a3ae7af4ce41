// The AgentX side of a subagent: connects to the master agent on this host, registers its
// regions (priority 100, default context) and its agent capabilities, answers the master's
// requests from the regions, keeps the regions' stored scalars across restarts, and sends the
// notifications other threads hand it. Reconnects by itself while the master is away and
// registers everything again when it is back. One per process: the SNMP library is
// process-wide and runs on the thread that calls Run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Frame/MibRegion.h"

namespace lx::snmp {

struct Notification {
  Oid trap;
  std::vector<std::pair<Oid, MibValue>> bindings;
};

struct SubagentIdentity {
  std::string serviceName;  // also the name of its store file
  Oid capabilities;
  std::string description;
};

class SubagentRuntime {
 public:
  static constexpr std::size_t kNotificationLimit = 512;
  static constexpr int kRegistrationPriority = 100;
  // Whole seconds between attempts to reach a missing master.
  static constexpr int kReconnectSeconds = 2;
  // A master that comes up after its subagents (as at every start of the system) is tried again
  // without a word; one still missing after this long is told once on standard output.
  static constexpr std::chrono::seconds kMasterMissingTold{10};

  explicit SubagentRuntime(SubagentIdentity identity);
  ~SubagentRuntime();
  SubagentRuntime(const SubagentRuntime&) = delete;
  SubagentRuntime& operator=(const SubagentRuntime&) = delete;

  // Regions are added before Start; `group` names the region's stored scalars.
  void AddRegion(MibRegion& region, const std::string& group);
  // Starts the library (restoring stored scalars) and the first attempt to reach the master.
  bool Start(const std::string& storeFolder, const std::string& masterSpec);
  // Answers requests and sends queued notifications until `running` drops (within 100 ms).
  void Run(const std::atomic<bool>& running);

  // From any thread. A full queue drops the notification; the drops are counted and logged.
  void Notify(Notification notification);
  std::uint64_t DroppedNotifications() const { return m_dropped; }

  // Writes the stored scalars and leaves the master; the regions may go after it. Also done by
  // the destructor.
  void Shutdown();
  // Writes every stored scalar now (after a SET was committed).
  void Store();

  struct RegionEntry {
    MibRegion* region;
    std::string group;
    SubagentRuntime* owner;
  };

 private:
  void SendQueued();
  void WatchMaster();
  static void OnTick(unsigned int, void* self);
  static int OnMasterJoined(int, int, void*, void* self);

  SubagentIdentity m_identity;
  std::vector<std::unique_ptr<RegionEntry>> m_regions;
  std::mutex m_queueMutex;
  std::deque<Notification> m_queue;
  std::atomic<std::uint64_t> m_dropped{0};
  bool m_started = false;
  std::string m_masterSpec;
  std::chrono::steady_clock::time_point m_startedAt;
  bool m_masterJoined = false, m_masterMissingTold = false;
};

}  // namespace lx::snmp

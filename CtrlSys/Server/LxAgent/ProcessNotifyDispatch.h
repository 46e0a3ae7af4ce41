// Delivery of process-state changes to the subscribers' sinks. Each sink has one dispatcher that
// collects everything queued for it between deliveries, so a burst of changes costs one
// NotifyProcessStateChange per sink. Deliveries run on a few worker threads: a sink that hangs
// holds up one worker, never the callers of this class nor the other sinks. A sink whose
// delivery fails is dropped with all its registrations and released.
#pragma once

#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LXAGENTLib.h"

namespace lx::agent {

// What a sink registers for: one process of one host.
struct ProcessCriteria {
  std::int32_t processId = 0;
  std::string hostName;
  auto operator<=>(const ProcessCriteria&) const = default;
};

class ProcessNotifyDispatch {
 public:
  // Called (on a worker, no lock held) for a sink whose delivery failed, before its registrations
  // are cancelled.
  using FailedSinkHandler = std::function<void(ILxProcessNotifySinkItf*)>;

  static constexpr std::size_t kDefaultWorkers = 4;

  explicit ProcessNotifyDispatch(FailedSinkHandler onFailed, std::size_t workers = kDefaultWorkers);
  // Drops what is still queued without calling the sinks, waits for deliveries under way and
  // releases every sink.
  ~ProcessNotifyDispatch();
  ProcessNotifyDispatch(const ProcessNotifyDispatch&) = delete;
  ProcessNotifyDispatch& operator=(const ProcessNotifyDispatch&) = delete;

  // Registering a pair twice changes nothing. A null sink is ignored.
  void Register(const ProcessCriteria& criteria, ILxProcessNotifySinkItf* sink);
  // The sink keeps its dispatcher (and what is queued for it) until it is cancelled.
  void Unregister(const ProcessCriteria& criteria, ILxProcessNotifySinkItf* sink);
  void CancelRegistrations(ILxProcessNotifySinkItf* sink);
  // Queues the change for every sink registered for the criteria; dropped when there is none.
  void Notify(const ProcessCriteria& criteria, const LxProcessData& data);
  // While held, sinks that get data wait; releasing hands them to the workers in the order they
  // became ready, so the changes of one held pass reach each sink in one call.
  void SetHold(bool hold);

 private:
  struct Dispatcher {
    ComPtr<ILxProcessNotifySinkItf> sink;
    std::set<ProcessCriteria> criteria;
    std::vector<LxProcessData> queued;
    bool waiting = false;  // in the held list or the ready queue
    bool running = false;
    bool dead = false;
  };
  using DispatcherPtr = std::shared_ptr<Dispatcher>;

  void HandOnLocked(const DispatcherPtr& dispatcher);
  void CancelLocked(ILxProcessNotifySinkItf* sink);
  void WorkerLoop();
  void Deliver(const DispatcherPtr& dispatcher);

  FailedSinkHandler m_onFailed;
  mutable std::mutex m_lock;
  std::condition_variable m_readySignal;
  std::map<ProcessCriteria, std::set<Dispatcher*>> m_registrations;
  std::map<ILxProcessNotifySinkItf*, DispatcherPtr> m_sinks;
  std::vector<DispatcherPtr> m_held;
  std::deque<DispatcherPtr> m_ready;
  bool m_hold = false;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace lx::agent

// Notification dispatch: the sinks registered per request key, and one dispatcher per sink that
// collects the sink's changes and sends them, in the order they came, as batch calls of a bounded
// size from a pool thread, without waiting for each answer: up to a window of calls per sink are
// under way at once, and what waits when one is answered goes in the next. A slow sink holds a
// pool thread only while its calls are sent, never the others' deliveries; its waiting changes
// are bounded, and what it loses beyond the bound is counted and logged. A sink whose process has
// left the bus is cancelled; a sink whose call failed otherwise loses that batch and stays.
// A sink that lost changes (dropped beyond the bound, or with a failed batch) is sent, instead of
// what still waits for it, the current state of everything it registered for, when the manager
// has a state source; a failed resend waits for the sink's next change or a retry (RetryWaitingResends).
//
// Traits give the family: Request (the registration key, ordered by Traits::Key), Data (one
// change), Sink (the COM sink), Traits::Send(sink, batch, done, callsAhead), which calls the sink
// and gives the call's HRESULT to `done` once known, `callsAhead` of its calls still unanswered
// (lx::bus::PostCall), and Traits::Subscribed(sink), told of each new sink.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/Unknown.h"
#include "Server/LxRtrServerCO/Notify/BoundedQueue.h"
#include "Server/LxRtrServerCO/Notify/DeliveryFailure.h"
#include "Server/LxRtrServerCO/Notify/DispatchPool.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::rtrnotify {

// Changes that may wait for one sink; beyond it the oldest are dropped.
inline constexpr std::size_t kDefaultPendingLimit = 10000;
// Changes one call carries at most: a sink that fell behind catches up in calls of this size,
// each a bus message of bounded size (about 110 KB of router-port changes) that the sink answers
// within its time-out. As large as the registry's burst, so that a burst reaches a sink in one call.
inline constexpr std::size_t kDefaultBatchLimit = 2048;
// Calls one sink may have under way, sent and not yet answered: the next burst goes out while
// the sink still answers the last instead of waiting for its answer, and what comes meanwhile
// waits to go together in the call after, so that a slow sink still gets few, large calls.
inline constexpr std::size_t kDefaultWindow = 2;

template <class Traits>
class CDispatchMgr;

template <class Traits>
class CDispatcher final : public DispatchWork, public std::enable_shared_from_this<CDispatcher<Traits>> {
 public:
  using Data = typename Traits::Data;
  using Sink = typename Traits::Sink;

  CDispatcher(CDispatchMgr<Traits>& manager, Sink* sink, std::size_t pendingLimit, std::size_t batchLimit,
              std::size_t window)
      : m_manager(manager), m_sink(sink), m_limit(pendingLimit), m_batchLimit(batchLimit), m_window(window) {}

  // Adds a change; true when the dispatcher must be handed to the pool (it was neither queued
  // nor delivering, and may send).
  bool Enqueue(const Data& data) {
    std::lock_guard guard(m_lock);
    if (m_retired) return false;
    PushPendingLocked(data);
    return ScheduleLocked();
  }

  // Adds a change of a burst under way; it waits apart, out of a worker's reach, until the burst
  // is released, so that no call carries part of a burst. True for the burst's first change.
  bool EnqueueHeld(const Data& data) {
    std::lock_guard guard(m_lock);
    if (m_retired) return false;
    m_held.push_back(data);
    return m_held.size() == 1;
  }

  // The burst's changes join what waits; true when the dispatcher must be handed to the pool.
  bool ReleaseHeld() {
    std::lock_guard guard(m_lock);
    if (m_retired) return false;
    for (const Data& data : m_held) PushPendingLocked(data);
    m_held.clear();
    return ScheduleLocked();
  }

  // A resend that failed and waits: it goes again now, with or without a change of the sink.
  // True when the dispatcher must be handed to the pool.
  bool RetryWaitingResend() {
    std::lock_guard guard(m_lock);
    if (m_retired || !m_resendWaits) return false;
    m_resendWaits = false;
    return ScheduleLocked();
  }

  // Changes of the sink were lost before they reached it: its current state goes out next. True
  // when the dispatcher must be handed to the pool.
  bool MarkLost() {
    std::lock_guard guard(m_lock);
    if (m_retired) return false;
    m_resend = true;
    m_resendWaits = false;
    return ScheduleLocked();
  }

  // No more deliveries; changes waiting are dropped, calls under way are answered to nobody.
  void Retire() {
    std::lock_guard guard(m_lock);
    m_retired = true;
    m_pending.clear();
    m_held.clear();
    m_state.clear();
    m_failures.clear();
  }

  // Sends until nothing waits or the window of calls under way is full, judging first the calls
  // that failed; a second worker that comes while one sends leaves at once, so one sink never
  // holds two workers and its calls go out in the order of its changes.
  void Dispatch() override {
    {
      std::lock_guard guard(m_lock);
      m_queued = false;
      if (m_delivering) return;
      m_delivering = true;
    }
    for (;;) {
      Step step = NextStep();
      if (step.lost != 0) m_manager.ReportLost(m_sink.Get(), step.lost);
      switch (step.kind) {
        case Step::kStop:
          return;
        case Step::kJudge:
          if (!Judge(step.failures)) return;
          break;
        case Step::kFetchState:
          FetchState();
          break;
        case Step::kSend:
          Send(std::move(step.batch), step.state, step.callsAhead);
          break;
      }
    }
  }

 private:
  struct Failure {
    HRESULT hr;
    std::size_t size;
    bool state;  // a batch of a resend of the sink's state
  };
  struct Step {
    enum Kind { kStop, kJudge, kFetchState, kSend } kind = kStop;
    std::vector<Failure> failures;
    std::vector<Data> batch;
    bool state = false;
    std::size_t callsAhead = 0;
    std::uint64_t lost = 0;
  };

  void PushPendingLocked(const Data& data) {
    if (PushDroppingOldest(m_pending, m_limit, data)) {
      ++m_lost;
      m_resend = true;
    }
    m_resendWaits = false;
  }

  // Under m_lock: whether the dispatcher goes to the pool now; marks it queued when it does.
  bool ScheduleLocked() {
    const bool work = !m_failures.empty() || ((!m_pending.empty() || !m_state.empty() || (m_resend && !m_resendWaits)) &&
                                              m_inFlight < m_window);
    if (m_retired || m_queued || m_delivering || !work) return false;
    m_queued = true;
    return true;
  }

  // What the worker does next, decided under the lock; kStop leaves the dispatcher idle.
  Step NextStep() {
    const bool canResend = m_manager.HasStateSource();
    std::lock_guard guard(m_lock);
    Step step;
    step.failures.swap(m_failures);
    if (!step.failures.empty()) {
      step.kind = Step::kJudge;
      return step;
    }
    if (m_resend && !canResend) m_resend = false;
    const bool resend = m_resend && !m_resendWaits;
    if (m_retired || m_inFlight >= m_window || (!resend && m_state.empty() && m_pending.empty())) {
      m_delivering = false;  // a call's answer or a new change hands the dispatcher over again
      return step;
    }
    step.lost = std::exchange(m_lost, 0);
    if (resend) {
      // The current state replaces what waits: every change waiting is older than it.
      m_resend = false;
      m_pending.clear();
      m_state.clear();
      step.kind = Step::kFetchState;
      return step;
    }
    std::deque<Data>& from = m_state.empty() ? m_pending : m_state;
    step.state = &from == &m_state;
    const auto end = from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), m_batchLimit));
    step.batch.assign(from.begin(), end);
    from.erase(from.begin(), end);
    step.callsAhead = m_inFlight++;
    step.kind = Step::kSend;
    return step;
  }

  void FetchState() {
    std::vector<Data> state = m_manager.CurrentStateFor(m_sink.Get());
    std::lock_guard guard(m_lock);
    if (m_retired) return;
    m_state.assign(state.begin(), state.end());  // before the changes that came meanwhile
  }

  // The call goes without waiting for its answer, which Answered takes.
  void Send(std::vector<Data> batch, bool state, std::size_t callsAhead) {
    const std::size_t size = batch.size();
    Traits::Send(
        m_sink.Get(), batch,
        [self = this->shared_from_this(), size, state](HRESULT hr) { self->Answered(hr, size, state); }, callsAhead);
  }

  // A call's answer, on whatever thread heard it: recorded, and the dispatcher handed to the pool
  // when it has something to do and nobody does it.
  void Answered(HRESULT hr, std::size_t size, bool state) {
    std::lock_guard guard(m_lock);
    --m_inFlight;
    if (m_retired) return;  // the manager may be gone: nothing more is touched
    if (FAILED(hr)) m_failures.push_back({hr, size, state});
    if (ScheduleLocked()) m_manager.Schedule(this->shared_from_this());
  }

  // Judges failed calls; false when the sink was cancelled (the dispatcher stops for good). A
  // failed call loses its batch: the sink's current state goes out next, at once after a batch of
  // changes, at the sink's next change after a batch of a resend.
  bool Judge(const std::vector<Failure>& failures) {
    for (const Failure& f : failures) {
      if (m_manager.DeliveryFailed(m_sink.Get(), f.hr, f.size)) {
        std::lock_guard guard(m_lock);
        m_delivering = false;
        return false;
      }
      std::lock_guard guard(m_lock);
      m_resend = true;
      if (f.state) {
        m_state.clear();  // the next resend sends it all again
        m_resendWaits = m_pending.empty();
      } else {
        m_resendWaits = false;
      }
    }
    return true;
  }

  CDispatchMgr<Traits>& m_manager;
  const ComPtr<Sink> m_sink;  // one reference, released when the last holder lets go
  const std::size_t m_limit;
  const std::size_t m_batchLimit;
  const std::size_t m_window;
  std::mutex m_lock;
  std::deque<Data> m_pending;
  std::vector<Data> m_held;  // changes of the burst under way, out of the workers' reach
  std::deque<Data> m_state;  // a resend of the sink's current state, sent before m_pending
  std::vector<Failure> m_failures;  // failed calls not judged yet
  std::size_t m_inFlight = 0;       // calls sent and not answered yet
  std::uint64_t m_lost = 0;
  bool m_queued = false;
  bool m_delivering = false;
  bool m_retired = false;
  bool m_resend = false;       // changes were lost: the sink's current state goes out next
  bool m_resendWaits = false;  // a resend failed: the next one waits for the sink's next change or a retry
};

template <class Traits>
class CDispatchMgr {
 public:
  using Request = typename Traits::Request;
  using Data = typename Traits::Data;
  using Sink = typename Traits::Sink;
  using Dispatcher = CDispatcher<Traits>;
  using Key = decltype(Traits::Key(std::declval<Request>()));
  // The current state of the given registrations, as changes; called from a pool thread,
  // outside the manager's lock.
  using StateSource = std::function<std::vector<Data>(const std::set<Key>& keys)>;

  CDispatchMgr(std::size_t poolThreads, CLogFileManager2* log, std::size_t pendingLimit = kDefaultPendingLimit,
               std::size_t batchLimit = kDefaultBatchLimit, std::size_t window = kDefaultWindow)
      : m_log(log),
        m_pendingLimit(pendingLimit),
        m_batchLimit(std::max<std::size_t>(batchLimit, 1)),
        m_window(std::max<std::size_t>(window, 1)),
        m_pool(poolThreads) {}

  // The pool ends first (deliveries under way finish, queued ones are dropped), then every sink
  // is released.
  ~CDispatchMgr() {
    m_pool.Stop();
    std::lock_guard guard(m_lock);
    for (auto& [sink, dispatcher] : m_bySink) dispatcher->Retire();
  }

  CDispatchMgr(const CDispatchMgr&) = delete;
  CDispatchMgr& operator=(const CDispatchMgr&) = delete;

  // While held, the changes a dispatcher gets wait apart, even from a worker sending its earlier
  // ones; releasing adds them to what waits and hands the dispatchers to the pool, first parked
  // first, so that each sink gets a burst in one batch.
  void SetHold(bool hold) {
    std::vector<std::shared_ptr<Dispatcher>> ready;
    {
      std::lock_guard guard(m_lock);  // a change that comes after the release goes after the burst
      m_hold = hold;
      if (!hold) {
        for (auto& d : m_parked) {
          if (d->ReleaseHeld()) ready.push_back(std::move(d));
        }
        m_parked.clear();
      }
    }
    for (auto& d : ready) m_pool.Add(std::move(d));
  }

  void Notify(const Request& request, const Data& data) {
    std::vector<std::shared_ptr<Dispatcher>> ready;
    {
      std::lock_guard guard(m_lock);
      auto it = m_byRequest.find(Traits::Key(request));
      if (it == m_byRequest.end()) return;
      for (const auto& d : it->second) {
        if (m_hold) {
          if (d->EnqueueHeld(data)) m_parked.push_back(d);
        } else if (d->Enqueue(data)) {
          ready.push_back(d);
        }
      }
    }
    for (auto& d : ready) m_pool.Add(std::move(d));
  }

  void Register(const Request& request, Sink* sink) {
    if (sink == nullptr) return;
    bool added = false;
    {
      std::lock_guard guard(m_lock);
      auto& dispatcher = m_bySink[sink];
      if (!dispatcher) {
        dispatcher = std::make_shared<Dispatcher>(*this, sink, m_pendingLimit, m_batchLimit, m_window);
        added = true;
      }
      m_byRequest[Traits::Key(request)].insert(dispatcher);
      m_requestsOf[sink].insert(Traits::Key(request));
    }
    if (added) Traits::Subscribed(sink);
  }

  // The sink keeps its dispatcher, even with no request left, until it is cancelled.
  void Unregister(const Request& request, Sink* sink) {
    std::lock_guard guard(m_lock);
    auto d = m_bySink.find(sink);
    if (d == m_bySink.end()) return;
    auto it = m_byRequest.find(Traits::Key(request));
    if (it != m_byRequest.end()) {
      it->second.erase(d->second);
      if (it->second.empty()) m_byRequest.erase(it);
    }
    m_requestsOf[sink].erase(Traits::Key(request));
  }

  // Every registration of the sink ends; its dispatcher delivers nothing more and is freed
  // when no pool entry refers to it any longer.
  void Cancel(Sink* sink) {
    std::shared_ptr<Dispatcher> dispatcher;
    {
      std::lock_guard guard(m_lock);
      auto d = m_bySink.find(sink);
      if (d == m_bySink.end()) return;
      dispatcher = d->second;
      for (const auto& key : m_requestsOf[sink]) {
        auto it = m_byRequest.find(key);
        if (it == m_byRequest.end()) continue;
        it->second.erase(dispatcher);
        if (it->second.empty()) m_byRequest.erase(it);
      }
      m_requestsOf.erase(sink);
      m_bySink.erase(d);
    }
    dispatcher->Retire();
  }

  // Changes were lost before they reached any dispatcher: every sink is sent the current state
  // of what it registered for.
  void ResendToAll() { ScheduleWhere(&Dispatcher::MarkLost); }
  // The resends that failed go again (the registry calls it now and then, so that a sink whose
  // resend failed is not left behind until its next change).
  void RetryWaitingResends() { ScheduleWhere(&Dispatcher::RetryWaitingResend); }

  // Set before the first registration, or cleared (empty) before what it reads goes.
  void SetStateSource(StateSource source) {
    std::lock_guard guard(m_sourceLock);
    m_hasStateSource = static_cast<bool>(source);
    m_stateSource = std::move(source);
  }
  bool HasStateSource() const { return m_hasStateSource.load(); }
  // What the sink registered for, as it is now; held against SetStateSource while it reads.
  std::vector<Data> CurrentStateFor(Sink* sink) {
    std::set<Key> keys;
    {
      std::lock_guard guard(m_lock);
      const auto it = m_requestsOf.find(sink);
      if (it == m_requestsOf.end()) return {};
      keys = it->second;
    }
    std::lock_guard guard(m_sourceLock);
    if (!m_stateSource || keys.empty()) return {};
    Log(llmLxSystemEvents, "Sink " + PointerText(sink) + " lost changes; it is sent the current state of its " +
                               std::to_string(keys.size()) + " registrations.");
    return m_stateSource(keys);
  }

  std::size_t SinkCount() const {
    std::lock_guard guard(m_lock);
    return m_bySink.size();
  }
  // Changes that never reached their sink: dropped beyond the bound or lost with a failed batch.
  std::uint64_t LostCount() const { return m_lostTotal.load(); }

  // Hands to the pool every dispatcher for which `mark` says so.
  void ScheduleWhere(bool (Dispatcher::*mark)()) {
    std::vector<std::shared_ptr<Dispatcher>> ready;
    {
      std::lock_guard guard(m_lock);
      for (auto& [sink, dispatcher] : m_bySink) {
        if (((*dispatcher).*mark)()) ready.push_back(dispatcher);
      }
    }
    for (auto& d : ready) m_pool.Add(std::move(d));
  }

  // Called by a dispatcher with work to do once a call of its sink was answered.
  void Schedule(std::shared_ptr<Dispatcher> dispatcher) { m_pool.Add(std::move(dispatcher)); }

  // Called by a dispatcher: changes it dropped for a sink that did not keep up.
  void ReportLost(Sink* sink, std::uint64_t lost) {
    m_lostTotal += lost;
    Log(llmLxWarnings, std::to_string(lost) + " changes for sink " + PointerText(sink) +
                           " were dropped: it did not keep up with them.");
  }

  // Called by a dispatcher after a failed call; true when the sink was cancelled.
  bool DeliveryFailed(Sink* sink, HRESULT hr, std::size_t batchSize) {
    m_lostTotal += batchSize;
    if (IsSubscriberGone(hr, sink)) {
      Log(llmLxSystemEvents, "Sink " + PointerText(sink) + " is gone (" + CLogFileManager2::GetHresultText(hr) +
                                 "); its registrations are cancelled.");
      Cancel(sink);
      return true;
    }
    Log(llmLxWarnings, "Delivery of " + std::to_string(batchSize) + " changes to sink " + PointerText(sink) +
                           " failed (" + CLogFileManager2::GetHresultText(hr) + "); the sink stays registered.");
    return false;
  }

 private:

  static std::string PointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
  }
  void Log(LxLocalLogMode level, const std::string& text) {
    if (m_log != nullptr && m_log->IsLevelEnabled(level)) m_log->Log(level, text);
  }

  CLogFileManager2* const m_log;
  const std::size_t m_pendingLimit;
  const std::size_t m_batchLimit;
  const std::size_t m_window;
  mutable std::mutex m_lock;
  bool m_hold = false;
  std::deque<std::shared_ptr<Dispatcher>> m_parked;
  std::map<Key, std::set<std::shared_ptr<Dispatcher>>> m_byRequest;
  std::map<Sink*, std::shared_ptr<Dispatcher>> m_bySink;
  std::map<Sink*, std::set<Key>> m_requestsOf;
  std::atomic<std::uint64_t> m_lostTotal{0};
  std::mutex m_sourceLock;  // held while the state source runs, so clearing it waits for that
  StateSource m_stateSource;
  std::atomic<bool> m_hasStateSource{false};
  DispatchPool m_pool;  // last: stopped before the maps go
};

}  // namespace lx::rtrnotify

// Notification dispatch: the sinks registered per request key, and one dispatcher per sink that
// collects the sink's changes and delivers them, in the order they came, as batch calls of a
// bounded size from a pool thread: what waits when a call returns goes in the next one. A slow
// sink holds at most one pool thread and never the others' deliveries; its waiting changes are
// bounded, and what it loses beyond the bound is counted and logged. A sink whose process has
// left the bus is cancelled; a sink whose call failed otherwise loses that batch and stays.
// A sink that lost changes (dropped beyond the bound, or with a failed batch) is sent, instead of
// what still waits for it, the current state of everything it registered for, when the manager
// has a state source; a failed resend waits for the sink's next change.
//
// Traits give the family: Request (the registration key, ordered by Traits::Key), Data (one
// change), Sink (the COM sink) and Traits::Deliver(sink, batch) -> HRESULT.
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

template <class Traits>
class CDispatchMgr;

template <class Traits>
class CDispatcher final : public DispatchWork, public std::enable_shared_from_this<CDispatcher<Traits>> {
 public:
  using Data = typename Traits::Data;
  using Sink = typename Traits::Sink;

  CDispatcher(CDispatchMgr<Traits>& manager, Sink* sink, std::size_t pendingLimit, std::size_t batchLimit)
      : m_manager(manager), m_sink(sink), m_limit(pendingLimit), m_batchLimit(batchLimit) {}

  // Adds a change; true when the dispatcher must be handed to the pool (it was neither queued
  // nor delivering).
  bool Enqueue(const Data& data) {
    std::lock_guard guard(m_lock);
    if (m_retired) return false;
    if (PushDroppingOldest(m_pending, m_limit, data)) {
      ++m_lost;
      m_resend = true;
    }
    if (m_queued || m_delivering) return false;
    m_queued = true;
    return true;
  }

  // No more deliveries; changes waiting are dropped.
  void Retire() {
    std::lock_guard guard(m_lock);
    m_retired = true;
    m_pending.clear();
  }

  // Delivers until nothing waits; a second worker that comes while one delivers leaves at once,
  // so one sink never holds two workers and its batches never overlap.
  void Dispatch() override {
    {
      std::lock_guard guard(m_lock);
      m_queued = false;
      if (m_delivering) return;
      m_delivering = true;
    }
    for (;;) {
      std::vector<Data> batch;
      std::uint64_t lost = 0;
      const bool canResend = m_manager.HasStateSource();
      bool resend = false;
      {
        std::lock_guard guard(m_lock);
        resend = m_resend && canResend;
        if (m_retired || (m_pending.empty() && !resend)) {
          m_delivering = false;
          return;
        }
        // The current state replaces what waits: every change waiting is older than it.
        if (resend) {
          m_pending.clear();
        } else {
          const auto end = m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(m_pending.size(), m_batchLimit));
          batch.assign(m_pending.begin(), end);
          m_pending.erase(m_pending.begin(), end);
        }
        m_resend = false;
        lost = m_lost;
        m_lost = 0;
      }
      if (lost != 0) m_manager.ReportLost(m_sink.Get(), lost);
      if (resend) {
        if (!DeliverState()) return;
      } else if (DeliverBatch(batch, false) == Outcome::kStopped) {
        return;
      }
    }
  }

 private:
  enum class Outcome { kDelivered, kFailed, kStopped };

  bool Retired() {
    std::lock_guard guard(m_lock);
    return m_retired;
  }

  // The sink's current state, in calls of the bound like any changes; a failed call ends it (the
  // next resend sends it all again). False when the dispatcher stops delivering.
  bool DeliverState() {
    const std::vector<Data> state = m_manager.CurrentStateFor(m_sink.Get());
    for (std::size_t at = 0; at < state.size() && !Retired(); at += m_batchLimit) {
      const auto first = state.begin() + static_cast<std::ptrdiff_t>(at);
      const auto last = first + static_cast<std::ptrdiff_t>(std::min(m_batchLimit, state.size() - at));
      const Outcome outcome = DeliverBatch(std::vector<Data>(first, last), true);
      if (outcome == Outcome::kStopped) return false;
      if (outcome == Outcome::kFailed) break;
    }
    return true;
  }

  // kStopped when the dispatcher stops delivering: the sink was cancelled, or a resend of its
  // state failed too and no change waits (the next change tries again).
  Outcome DeliverBatch(const std::vector<Data>& batch, bool resend) {
    HRESULT hr = E_FAIL;
    try {
      hr = Traits::Deliver(m_sink.Get(), batch);
    } catch (...) {
      // A sink that throws failed the delivery, handled below like a failed call.
    }
    if (SUCCEEDED(hr)) return Outcome::kDelivered;
    const bool cancelled = m_manager.DeliveryFailed(m_sink.Get(), hr, batch.size());
    std::lock_guard guard(m_lock);
    m_resend = !cancelled;
    // A change that came meanwhile found this dispatcher delivering: it is the next change.
    if (!cancelled && (!resend || !m_pending.empty())) return Outcome::kFailed;
    m_delivering = false;
    return Outcome::kStopped;
  }

  CDispatchMgr<Traits>& m_manager;
  const ComPtr<Sink> m_sink;  // one reference, released when the last holder lets go
  const std::size_t m_limit;
  const std::size_t m_batchLimit;
  std::mutex m_lock;
  std::deque<Data> m_pending;
  std::uint64_t m_lost = 0;
  bool m_queued = false;
  bool m_delivering = false;
  bool m_retired = false;
  bool m_resend = false;  // changes were lost: the sink's current state goes out next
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
               std::size_t batchLimit = kDefaultBatchLimit)
      : m_log(log), m_pendingLimit(pendingLimit), m_batchLimit(std::max<std::size_t>(batchLimit, 1)), m_pool(poolThreads) {}

  // The pool ends first (deliveries under way finish, queued ones are dropped), then every sink
  // is released.
  ~CDispatchMgr() {
    m_pool.Stop();
    std::lock_guard guard(m_lock);
    for (auto& [sink, dispatcher] : m_bySink) dispatcher->Retire();
  }

  CDispatchMgr(const CDispatchMgr&) = delete;
  CDispatchMgr& operator=(const CDispatchMgr&) = delete;

  // While held, dispatchers that get changes wait; releasing hands them to the pool, first
  // parked first, so that each sink gets one batch per burst.
  void SetHold(bool hold) {
    std::deque<std::shared_ptr<Dispatcher>> ready;
    {
      std::lock_guard guard(m_lock);
      m_hold = hold;
      if (!hold) ready.swap(m_parked);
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
        if (!d->Enqueue(data)) continue;
        if (m_hold) {
          m_parked.push_back(d);
        } else {
          ready.push_back(d);
        }
      }
    }
    for (auto& d : ready) m_pool.Add(std::move(d));
  }

  void Register(const Request& request, Sink* sink) {
    if (sink == nullptr) return;
    std::lock_guard guard(m_lock);
    auto& dispatcher = m_bySink[sink];
    if (!dispatcher) dispatcher = std::make_shared<Dispatcher>(*this, sink, m_pendingLimit, m_batchLimit);
    m_byRequest[Traits::Key(request)].insert(dispatcher);
    m_requestsOf[sink].insert(Traits::Key(request));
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

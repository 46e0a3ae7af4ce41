// One kind of notification (device or router-port) of a manager: the requests with the local
// sinks that asked for them, the upstream source and the shim. Registrations reach the upstream
// once per distinct request; each incoming batch reaches every interested sink in one call.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "LxNotifyMgrObj/ManagerState.h"
#include "Platform/Com/Unknown.h"

namespace lx::notifymgr {

template <class Kind>
class NotifyChannel {
 public:
  using Request = typename Kind::Request;
  using Event = typename Kind::Event;
  using Sink = typename Kind::Sink;
  using Source = typename Kind::Source;
  using Shim = typename Kind::Shim;
  using SinkSet = std::map<const Sink*, ComPtr<Sink>>;
  using RequestMap = std::map<Request, SinkSet, typename Kind::Less>;

  // `self` is the manager as sink towards the upstream, `selfSource` as source towards the shim.
  NotifyChannel(ManagerState& state, Sink* self, Source* selfSource)
      : m_state(state), m_self(self), m_selfSource(selfSource) {}

  LxStatus Register(Sink* sink, const std::vector<Request>& requests) {
    std::unique_lock lock(m_state.lock);
    std::vector<Request> added;
    for (const Request& r : requests) {
      auto [entry, isNew] = m_requests.try_emplace(r);
      entry->second.try_emplace(sink, sink);  // a reference only when the sink is new here
      if (isNew) added.push_back(r);
    }
    if (added.empty() || !m_source) return sLxSuccess;
    return CallUpstream(lock, [&](Source* source, LxStatus* status) {
      return Kind::Register(source, m_self, added, status);
    }, true);
  }

  LxStatus Unregister(Sink* sink, const std::vector<Request>& requests) {
    std::unique_lock lock(m_state.lock);
    m_state.WaitForCallsToEnd(lock, sink);
    std::vector<ComPtr<Sink>> released;
    std::vector<Request> removed;
    for (const Request& r : requests) {
      auto entry = m_requests.find(r);
      if (entry != m_requests.end()) RemoveSink(entry, sink, released, removed);
    }
    return UnregisterUpstream(lock, removed);
  }

  LxStatus Cancel(Sink* sink) {
    std::unique_lock lock(m_state.lock);
    m_state.WaitForCallsToEnd(lock, sink);
    std::vector<ComPtr<Sink>> released;
    std::vector<Request> removed;
    for (auto entry = m_requests.begin(); entry != m_requests.end();) {
      auto next = std::next(entry);
      RemoveSink(entry, sink, released, removed);
      entry = next;
    }
    return UnregisterUpstream(lock, removed);
  }

  // Hands every sink its share of the batch through the shim, outside the lock. Just before each
  // call the share is matched again, so that a sink unregistered meanwhile is not called. Each
  // sink counts as called from the moment its reference is taken until that reference is let
  // go: an unregistration or cancel that returns leaves the delivery nothing of the sink.
  void Deliver(const std::vector<Event>& events) {
    std::vector<ComPtr<Sink>> sinks;
    ComPtr<Shim> shim;
    {
      std::lock_guard lock(m_state.lock);
      if (!m_shim) return;
      shim = m_shim;
      sinks = SinksFor(events);
      for (const ComPtr<Sink>& sink : sinks) ++m_state.inCall[sink.Get()];
    }
    for (ComPtr<Sink>& sink : sinks) DeliverTo(*shim.Get(), std::move(sink), events);
  }

  // The part of a source change made under the lock: takes the new source's interface of this
  // kind and returns what the upstream must hear, to be applied in the change's turn.
  struct SourceChange {
    ComPtr<Source> oldSource;  // released after the change; cancelled first when `cancelOld`
    bool cancelOld = false;
    ComPtr<Source> newSource;
    std::vector<Request> requests;  // all current ones, for the new source
  };
  SourceChange ReplaceSource(IUnknown* object, bool releaseOld) {
    SourceChange change;
    change.oldSource = std::exchange(m_source, nullptr);
    change.cancelOld = releaseOld;
    if (object != nullptr && SUCCEEDED(object->QueryInterface(IidOf<Source>(), m_source.PutVoid()))) {
      change.newSource = m_source;
      for (const auto& [request, sinks] : m_requests) change.requests.push_back(request);
    }
    return change;
  }
  void ApplySourceChange(const SourceChange& change) {
    LxStatus ignored = sLxSuccess;
    if (change.oldSource && change.cancelOld) Kind::Cancel(change.oldSource.Get(), m_self, &ignored);
    if (change.newSource && !change.requests.empty())
      Kind::Register(change.newSource.Get(), m_self, change.requests, &ignored);
  }

  // Replaces the shim; an object that is not a shim of this kind leaves none. The shims hear
  // of it outside the lock.
  HRESULT SetShim(IUnknown* object) {
    ComPtr<Shim> old, next;
    HRESULT hr = S_OK;
    if (object != nullptr) hr = object->QueryInterface(IidOf<Shim>(), next.PutVoid());
    {
      std::lock_guard lock(m_state.lock);
      old = std::exchange(m_shim, next);
    }
    if (old) Kind::Advise(old.Get(), m_selfSource, 0);
    if (next) Kind::Advise(next.Get(), m_selfSource, 1);
    return hr;
  }

  // Under the lock: the number of requests, and of (request, sink) pairs.
  std::int32_t RequestCount() const { return static_cast<std::int32_t>(m_requests.size()); }
  std::int32_t ClientUsage() const {
    std::size_t usage = 0;
    for (const auto& [request, sinks] : m_requests) usage += sinks.size();
    return static_cast<std::int32_t>(usage);
  }

  // At the manager's end: the sinks and the shim are let go (outside the lock).
  void Clear() {
    RequestMap requests;
    {
      std::lock_guard lock(m_state.lock);
      requests.swap(m_requests);
    }
  }

 private:
  // Removes `sink` from the entry, and the entry when it is left empty. The reference goes to
  // `released`, to be dropped after the lock: a sink's release may call back into the manager.
  void RemoveSink(typename RequestMap::iterator entry, Sink* sink, std::vector<ComPtr<Sink>>& released,
                  std::vector<Request>& removed) {
    auto found = entry->second.find(sink);
    if (found == entry->second.end()) return;
    released.push_back(std::move(found->second));
    entry->second.erase(found);
    if (!entry->second.empty()) return;
    removed.push_back(entry->first);
    m_requests.erase(entry);
  }

  LxStatus UnregisterUpstream(std::unique_lock<std::mutex>& lock, const std::vector<Request>& removed) {
    if (removed.empty() || !m_source) return sLxSuccess;
    return CallUpstream(lock, [&](Source* source, LxStatus* status) {
      return Kind::Unregister(source, m_self, removed, status);
    }, false);
  }

  // Takes a turn under `lock`, lets the lock go and makes the call in that turn. A failing
  // HRESULT counts as a COM error where `hresultCounts`.
  template <class Call>
  LxStatus CallUpstream(std::unique_lock<std::mutex>& lock, Call call, bool hresultCounts) {
    UpstreamTurns::Turn turn = m_state.turns.Take();
    ComPtr<Source> source = m_source;
    lock.unlock();
    turn.Wait();
    // An upstream that leaves the status as it was did not answer (the client-protocol client
    // writes it only for a reply): that is no success.
    LxStatus status = sLxFailed;
    HRESULT hr = call(source.Get(), &status);
    if (hresultCounts && FAILED(hr)) status = sLxUnknownCOMError;
    return status;
  }

  // Under the lock: every sink registered for an event of the batch, once each.
  std::vector<ComPtr<Sink>> SinksFor(const std::vector<Event>& events) const {
    std::vector<ComPtr<Sink>> sinks;
    std::map<const Sink*, bool> seen;
    for (const Event& e : events) {
      auto entry = m_requests.find(Kind::KeyOf(e));
      if (entry == m_requests.end()) continue;
      for (const auto& [key, sink] : entry->second)
        if (seen.try_emplace(key, true).second) sinks.push_back(sink);
    }
    return sinks;
  }

  // Under the lock: the events of the batch that `sink` is registered for now, in batch order.
  std::vector<Event> ShareOf(const Sink* sink, const std::vector<Event>& events) const {
    std::vector<Event> share;
    for (const Event& e : events) {
      auto entry = m_requests.find(Kind::KeyOf(e));
      if (entry != m_requests.end() && entry->second.contains(sink)) share.push_back(e);
    }
    return share;
  }

  void DeliverTo(Shim& shim, ComPtr<Sink> sink, const std::vector<Event>& events) {
    const Sink* const key = sink.Get();
    std::vector<Event> share;
    {
      std::lock_guard lock(m_state.lock);
      share = ShareOf(key, events);
    }
    {
      // The reference goes inside the scope: a sink's release may call back into the manager.
      DeliveryScope scope;
      try {
        if (!share.empty()) Kind::Perform(&shim, sink.Get(), share);
      } catch (...) {
        // A failing sink does not stop the delivery to the others.
      }
      sink = nullptr;
    }
    std::lock_guard lock(m_state.lock);
    if (--m_state.inCall[key] == 0) m_state.inCall.erase(key);
    m_state.callEnded.notify_all();
  }

  ManagerState& m_state;
  Sink* const m_self;
  Source* const m_selfSource;
  ComPtr<Source> m_source;
  ComPtr<Shim> m_shim;
  RequestMap m_requests;
};

}  // namespace lx::notifymgr

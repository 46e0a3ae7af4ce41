// The client protocol's one registration for changes: every connection of the port registers
// its sink here instead of with the router server, and the port's own sink, registered once for
// the union of what its connections want, hands each change batch to the connections that asked
// for it, in the order it came. A change thus costs the router server one call to this process,
// not one per connection.
//
// A registration is always passed on (the router server counts a sink's request once, and after
// a restart of the router server a new registration reaches the new one); an unregistration or a
// connection's cancel passes on only the requests no other connection still holds. Registrations
// are passed on one at a time (their own lock, which no change delivery takes), so that a request
// dropped by one connection and taken by another reaches the router server in that order.
// Changes are handed to the connections' sinks outside every lock.
//
// A connection's sink is attached when the connection opens and detached by its cancel, when it
// closes: a registration that arrives for a detached sink (a request still being handled while
// its connection closed) is refused and reaches nobody, so no closed connection stays registered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Platform/Com/Unknown.h"

namespace lx::eecp::server {

// Device changes, keyed by device and criterion.
struct DevFanOutFamily {
  using Request = DevNotifyRequest;
  using Data = LxDevNotifyData;
  using Sink = ILxDevNotifySink2Itf;
  using Source = ILxDevNotifySource2Itf;
  using Key = std::tuple<std::int32_t, std::int32_t>;
  static Key KeyOf(const Request& r) { return {r.lDevID, r.eCriteria}; }
  static Key KeyOf(const Data& d) { return KeyOf(d.oNotifyRequest); }
  static HRESULT Register(Source* s, Sink* sink, const std::vector<Request>& r, LxStatus* status) {
    return s->DevRegisterNotify(sink, r, status);
  }
  static HRESULT Unregister(Source* s, Sink* sink, const std::vector<Request>& r, LxStatus* status) {
    return s->DevUnregisterNotify(sink, r, status);
  }
  static HRESULT Deliver(Sink* sink, const std::vector<Data>& batch, LxStatus* status) {
    return sink->DevNotifyEvent(batch, status);
  }
  static HRESULT Cancel(Source* s, Sink* sink, LxStatus* status) { return s->DevCancelNotify(sink, status); }
  static HRESULT Disconnect(Sink* sink, LxStatus* status) { return sink->DevNotifyDisconnect(status); }
};

// Router-port changes, keyed by level, port (the input for input criteria, else the output) and
// criterion.
struct RtrPortFanOutFamily {
  using Request = LxRtrNotifyRequest2;
  using Data = LxRtrNotifyData3;
  using Sink = ILxRtrPortNotifySink4Itf;
  using Source = ILxRtrPortNotifySource4Itf;
  using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
  static Key KeyOf(const Request& r) { return {r.lPhysLvlID, r.lPort, r.eCriteria}; }
  static Key KeyOf(const Data& d) {
    const bool input = d.eCriteria == rncLxInputLPR || d.eCriteria == rncLxInputXPT;
    return {d.lPhysLvlID, input ? d.lInput : d.lOutput, d.eCriteria};
  }
  static HRESULT Register(Source* s, Sink* sink, const std::vector<Request>& r, LxStatus* status) {
    return s->RtrPortRegisterNotify(sink, r, status);
  }
  static HRESULT Unregister(Source* s, Sink* sink, const std::vector<Request>& r, LxStatus* status) {
    return s->RtrPortUnregisterNotify(sink, r, status);
  }
  static HRESULT Deliver(Sink* sink, const std::vector<Data>& batch, LxStatus* status) {
    return sink->RtrPortNotifyEvent(batch, status);
  }
  static HRESULT Cancel(Source* s, Sink* sink, LxStatus* status) { return s->RtrPortCancelNotify(sink, status); }
  static HRESULT Disconnect(Sink* sink, LxStatus* status) { return sink->RtrPortNotifyDisconnect(status); }
};

// The registrations of one family: which connection sinks want which key.
template <class Family>
class CFanOutTable {
 public:
  using Request = typename Family::Request;
  using Data = typename Family::Data;
  using Sink = typename Family::Sink;
  using Key = typename Family::Key;

  // `sink` may register from now on, until RemoveAll.
  void Attach(Sink* sink) {
    std::lock_guard guard(m_lock);
    m_attached.insert(sink);
  }
  // Adds the requests for an attached `sink`: those it did not hold already (none when detached).
  std::optional<std::vector<Request>> Add(Sink* sink, const std::vector<Request>& requests) {
    std::lock_guard guard(m_lock);
    if (!m_attached.contains(sink)) return std::nullopt;
    std::vector<Request> added;
    for (const Request& r : requests) {
      if (!m_keysOf[sink].emplace(Family::KeyOf(r), r).second) continue;
      m_sinksOf[Family::KeyOf(r)].emplace(sink);
      added.push_back(r);
    }
    if (m_keysOf[sink].empty()) m_keysOf.erase(sink);
    return added;
  }
  // Removes the requests for `sink`; the requests no sink holds any more.
  std::vector<Request> Remove(Sink* sink, const std::vector<Request>& requests) {
    std::lock_guard guard(m_lock);
    std::vector<Request> dropped;
    for (const Request& r : requests) {
      if (Drop(sink, Family::KeyOf(r))) dropped.push_back(r);
    }
    return dropped;
  }
  // Removes every request of `sink` and detaches it; the requests no sink holds any more.
  std::vector<Request> RemoveAll(Sink* sink) {
    std::lock_guard guard(m_lock);
    m_attached.erase(sink);
    std::vector<Request> dropped;
    auto it = m_keysOf.find(sink);
    if (it == m_keysOf.end()) return dropped;
    const std::map<Key, Request> held = it->second;
    for (const auto& [key, request] : held) {
      if (Drop(sink, key)) dropped.push_back(request);
    }
    return dropped;
  }
  // The connections that asked for the same changes of `batch`, with those changes in the batch's
  // order: one group for all the connections that asked alike (most often every one), so that a
  // change handed to many connections is copied once for them all, not once for each.
  struct Group {
    std::vector<Data> changes;
    std::vector<ComPtr<Sink>> sinks;
  };
  std::vector<Group> Split(const std::vector<Data>& batch) const {
    using Hit = std::pair<Sink*, std::size_t>;  // a sink and a change it asked for
    std::vector<Hit> hits;
    std::vector<std::pair<std::span<const Hit>, ComPtr<Sink>>> runs;  // each sink's changes, the sink held
    {
      std::lock_guard guard(m_lock);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        auto it = m_sinksOf.find(Family::KeyOf(batch[i]));
        if (it == m_sinksOf.end()) continue;
        for (const ComPtr<Sink>& sink : it->second) hits.emplace_back(sink.Get(), i);
      }
      std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.first < b.first; });
      for (std::size_t begin = 0, end = 0; begin < hits.size(); begin = end) {
        while (end < hits.size() && hits[end].first == hits[begin].first) ++end;
        // Held beyond the lock: a connection that closes meanwhile stays valid until it is handed its changes.
        runs.emplace_back(std::span<const Hit>(hits.data() + begin, end - begin), ComPtr<Sink>(hits[begin].first));
      }
    }
    const auto change = [](const Hit& a, const Hit& b) { return a.second < b.second; };
    std::sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
      return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), change);
    });
    std::vector<Group> groups;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const std::span<const Hit> changes = runs[r].first;
      const bool asBefore = r > 0 && std::equal(changes.begin(), changes.end(), runs[r - 1].first.begin(), runs[r - 1].first.end(),
                                                [](const Hit& a, const Hit& b) { return a.second == b.second; });
      if (!asBefore) {
        Group& group = groups.emplace_back();
        for (const Hit& hit : changes) group.changes.push_back(batch[hit.second]);
      }
      groups.back().sinks.push_back(std::move(runs[r].second));
    }
    return groups;
  }
  bool Empty() const {
    std::lock_guard guard(m_lock);
    return m_keysOf.empty();
  }
  std::vector<ComPtr<Sink>> Sinks() const {
    std::lock_guard guard(m_lock);
    std::vector<ComPtr<Sink>> out;
    for (const auto& [sink, keys] : m_keysOf) out.push_back(ComPtr<Sink>(sink));
    return out;
  }

 private:
  struct ByPointer {
    bool operator()(const ComPtr<Sink>& a, const ComPtr<Sink>& b) const { return a.Get() < b.Get(); }
  };
  // True when no sink holds `key` any more.
  bool Drop(Sink* sink, const Key& key) {
    auto keys = m_keysOf.find(sink);
    if (keys == m_keysOf.end() || keys->second.erase(key) == 0) return false;
    if (keys->second.empty()) m_keysOf.erase(keys);
    auto sinks = m_sinksOf.find(key);
    sinks->second.erase(ComPtr<Sink>(sink));
    if (!sinks->second.empty()) return false;
    m_sinksOf.erase(sinks);
    return true;
  }

  mutable std::mutex m_lock;
  std::map<Key, std::set<ComPtr<Sink>, ByPointer>> m_sinksOf;
  std::map<Sink*, std::map<Key, Request>> m_keysOf;  // the sinks are held through m_sinksOf
  std::set<Sink*> m_attached;  // the open connections' sinks (their connections hold them)
};

// One family's registrations passed on for the port's sink `own`, and its deliveries. A
// registration the router server refused or did not answer is taken back here too, so that the
// connection is told what the router server holds.
template <class Family>
class CFanOut {
 public:
  using Request = typename Family::Request;
  using Data = typename Family::Data;
  using Sink = typename Family::Sink;
  using Source = typename Family::Source;

  explicit CFanOut(Sink* own) : m_own(own) {}

  // A refused registration takes back only what it added: what the connection held before stays.
  HRESULT Register(Source* source, Sink* client, const std::vector<Request>& requests, LxStatus* status) {
    std::lock_guard passing(m_passingOn);
    const std::optional<std::vector<Request>> added = m_table.Add(client, requests);
    if (!added) {
      *status = sLxFailed;  // the connection closed
      return S_OK;
    }
    const HRESULT hr = Family::Register(source, m_own, requests, status);
    if (FAILED(hr) || *status != sLxSuccess) PassOnUnregister(source, m_table.Remove(client, *added));
    return hr;
  }
  HRESULT Unregister(Source* source, Sink* client, const std::vector<Request>& requests, LxStatus* status) {
    std::lock_guard passing(m_passingOn);
    const std::vector<Request> dropped = m_table.Remove(client, requests);
    *status = sLxSuccess;
    return dropped.empty() ? S_OK : Family::Unregister(source, m_own, dropped, status);
  }
  // `client` may register from now on.
  void Attach(Sink* client) { m_table.Attach(client); }
  // Every registration of `client` ends and it is detached. Once no connection holds any, the
  // port's sink is cancelled at the router server. Without a source (no distributor object was
  // made) they end here only.
  void Cancel(Source* source, Sink* client) {
    std::lock_guard passing(m_passingOn);
    const std::vector<Request> dropped = m_table.RemoveAll(client);
    if (source == nullptr || dropped.empty()) return;
    LxStatus status = sLxFailed;
    if (m_table.Empty()) {
      Family::Cancel(source, m_own, &status);
    } else {
      PassOnUnregister(source, dropped);
    }
  }
  void Deliver(const std::vector<Data>& batch) {
    for (const auto& group : m_table.Split(batch)) {
      for (const ComPtr<Sink>& sink : group.sinks) {
        LxStatus status = sLxSuccess;
        Family::Deliver(sink.Get(), group.changes, &status);
      }
    }
  }
  void Disconnect() {
    for (const ComPtr<Sink>& sink : m_table.Sinks()) {
      LxStatus status = sLxSuccess;
      Family::Disconnect(sink.Get(), &status);
    }
  }

 private:
  void PassOnUnregister(Source* source, const std::vector<Request>& dropped) {
    if (dropped.empty()) return;
    LxStatus status = sLxFailed;
    Family::Unregister(source, m_own, dropped, &status);
  }

  Sink* const m_own;
  std::mutex m_passingOn;  // registrations reach the router server in the order they were made
  CFanOutTable<Family> m_table;
};

// The port's sink: one object for both families, shared by every connection of the port.
class CEECPNotifyFanOut final : public ComObject<ILxDevNotifySink2Itf, ILxRtrPortNotifySink4Itf> {
 public:
  CEECPNotifyFanOut() : m_devices(this), m_ports(this) {}

  // A connection's sink, when its connection opens: it may register from now on.
  template <class SinkOfBoth>
  void Attach(SinkOfBoth* sink) {
    m_devices.Attach(sink);
    m_ports.Attach(sink);
  }
  CFanOut<DevFanOutFamily>& Devices() { return m_devices; }
  CFanOut<RtrPortFanOutFamily>& Ports() { return m_ports; }

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

 private:
  CFanOut<DevFanOutFamily> m_devices;
  CFanOut<RtrPortFanOutFamily> m_ports;
};

}  // namespace lx::eecp::server

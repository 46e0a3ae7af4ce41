// In-process stand-ins around a manager: an upstream source that records what it is asked and
// keeps the resulting set of registrations, and sinks that record what they receive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "LxNotifyMgrObj/LxNotifyMgr.h"
#include "LxNotifyMgrObj/LxNotifyShims.h"

namespace lx::notifymgr::testing {

// One recorded call. `sink` serves only to compare identity and holds no reference; `requests` is
// empty for a cancel.
template <class Request>
struct UpstreamCall {
  enum What { kRegister, kUnregister, kCancel } what;
  const void* sink;
  std::vector<Request> requests;
};

// Compares the same fields in the same order as the channels' own Less, so the fake and the
// manager agree on which requests are duplicates. The tuple refers into its argument, which must
// outlive it.
inline auto Tie(const DevNotifyRequest& r) { return std::tie(r.lDevID, r.eCriteria); }
inline auto Tie(const LxRtrNotifyRequest2& r) { return std::tie(r.lPhysLvlID, r.lPort, r.eCriteria); }
struct TieLess {
  template <class R>
  bool operator()(const R& a, const R& b) const { return Tie(a) < Tie(b); }
};
inline bool operator==(const DevNotifyRequest& a, const DevNotifyRequest& b) { return Tie(a) == Tie(b); }
inline bool operator==(const LxRtrNotifyRequest2& a, const LxRtrNotifyRequest2& b) { return Tie(a) == Tie(b); }

// Both notification sources. Answers `status` and `hr`; `registered` is what a real source
// would now hold for the manager.
class FakeSource : public ComObject<ILxDevNotifySource2Itf, ILxRtrPortNotifySource4Itf> {
 public:
  // A failing value reaches the local sink as sLxUnknownCOMError only from a registration; for an
  // unregistration the manager ignores it and passes `status` on. Neither field is guarded by
  // m_lock, so set both before other threads call.
  HRESULT hr = S_OK;
  LxStatus status = sLxSuccess;
  // Calls take varying time before they count, as a remote source's latency would.
  bool slow = false;

  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* s, const std::vector<DevNotifyRequest>& r, LxStatus* st) override {
    return Record(m_dev, m_devRegistered, {UpstreamCall<DevNotifyRequest>::kRegister, s, r}, st);
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* s, const std::vector<DevNotifyRequest>& r, LxStatus* st) override {
    return Record(m_dev, m_devRegistered, {UpstreamCall<DevNotifyRequest>::kUnregister, s, r}, st);
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* s, LxStatus* st) override {
    return Record(m_dev, m_devRegistered, {UpstreamCall<DevNotifyRequest>::kCancel, s, {}}, st);
  }
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* s, const std::vector<LxRtrNotifyRequest2>& r,
                                LxStatus* st) override {
    return Record(m_rtr, m_rtrRegistered, {UpstreamCall<LxRtrNotifyRequest2>::kRegister, s, r}, st);
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* s, const std::vector<LxRtrNotifyRequest2>& r,
                                  LxStatus* st) override {
    return Record(m_rtr, m_rtrRegistered, {UpstreamCall<LxRtrNotifyRequest2>::kUnregister, s, r}, st);
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* s, LxStatus* st) override {
    return Record(m_rtr, m_rtrRegistered, {UpstreamCall<LxRtrNotifyRequest2>::kCancel, s, {}}, st);
  }

  // Hands out a copy made under the lock, so a test can go through it while calls still arrive.
  std::vector<UpstreamCall<DevNotifyRequest>> DevCalls() {
    std::lock_guard lock(m_lock);
    return m_dev;
  }
  std::vector<UpstreamCall<LxRtrNotifyRequest2>> RtrCalls() {
    std::lock_guard lock(m_lock);
    return m_rtr;
  }
  std::set<DevNotifyRequest, TieLess> DevRegistered() {
    std::lock_guard lock(m_lock);
    return m_devRegistered;
  }

 private:
  // Applies the call to `registered` and logs it under one lock, so the set always matches the
  // logged calls in their order. This happens even when `hr` or `status` reports a failure.
  template <class Request>
  HRESULT Record(std::vector<UpstreamCall<Request>>& calls, std::set<Request, TieLess>& registered,
                 UpstreamCall<Request> call, LxStatus* st) {
    // The delays run 40, 80, 0 microseconds and repeat. Sleeping before the lock lets a later call
    // overtake an earlier one if the manager sends both at once, which would show in the order of
    // the log and in the resulting set.
    if (slow) std::this_thread::sleep_for(std::chrono::microseconds(40 * (++m_slowCalls % 3)));
    std::lock_guard lock(m_lock);
    // A cancel carries no requests and passes this loop without effect; the whole set is cleared
    // below instead.
    for (const Request& r : call.requests) {
      if (call.what == UpstreamCall<Request>::kRegister) registered.insert(r);
      else registered.erase(r);
    }
    if (call.what == UpstreamCall<Request>::kCancel) registered.clear();
    // Comes last because the move empties `call`, which the steps above still read.
    calls.push_back(std::move(call));
    *st = status;
    return hr;
  }

  // Atomic because it is counted before m_lock is taken.
  std::atomic<int> m_slowCalls{0};
  std::mutex m_lock;
  std::vector<UpstreamCall<DevNotifyRequest>> m_dev;
  std::vector<UpstreamCall<LxRtrNotifyRequest2>> m_rtr;
  std::set<DevNotifyRequest, TieLess> m_devRegistered;
  std::set<LxRtrNotifyRequest2, TieLess> m_rtrRegistered;
};

// A sink of either kind recording each batch it receives; `onEvent` runs inside the call.
template <class Sink, class Event>
class RecordingSinkOf : public ComObject<Sink> {
 public:
  // Set it before the sink is registered, as it is read without the lock.
  std::function<void()> onEvent;
  // Belongs to the test and must outlive the sink, whose destructor writes to it. It shows when
  // the last reference to the sink has gone.
  std::atomic<bool>* destroyed = nullptr;

  ~RecordingSinkOf() override {
    if (destroyed) *destroyed = true;
  }

  std::vector<std::vector<Event>> Batches() {
    std::lock_guard lock(m_lock);
    return m_batches;
  }
  // Waits until `count` batches have arrived; the limit only ends a test that went wrong (a
  // loaded machine may take seconds to deliver).
  bool WaitForBatches(std::size_t count) {
    std::unique_lock lock(m_lock);
    // Returns at once if enough batches are already there, and false when the time runs out.
    return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_batches.size() >= count; });
  }

 protected:
  HRESULT Record(const std::vector<Event>& events, LxStatus* st) {
    // Runs without m_lock, so the callback may call Batches or go back into the manager. The batch
    // is stored only afterwards, so WaitForBatches does not count it while the callback is still
    // running.
    if (onEvent) onEvent();
    {
      std::lock_guard lock(m_lock);
      m_batches.push_back(events);
    }
    m_arrived.notify_all();
    *st = sLxSuccess;
    return S_OK;
  }
  HRESULT Disconnected(LxStatus* st) {
    *st = sLxSuccess;
    return S_OK;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::vector<std::vector<Event>> m_batches;
};

// Joins the shared recording to the method names of the device interface; the router-port sink
// below does the same for its own.
class RecordingDevSink : public RecordingSinkOf<ILxDevNotifySink2Itf, LxDevNotifyData> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& e, LxStatus* st) override { return Record(e, st); }
  HRESULT DevNotifyDisconnect(LxStatus* st) override { return Disconnected(st); }
};

class RecordingRtrSink : public RecordingSinkOf<ILxRtrPortNotifySink4Itf, LxRtrNotifyData3> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& e, LxStatus* st) override { return Record(e, st); }
  HRESULT RtrPortNotifyDisconnect(LxStatus* st) override { return Disconnected(st); }
};

// The manager finds the receivers by oNotifyRequest alone, so the event reaches the sinks
// registered for exactly this device and criteria; `src` is payload.
inline LxDevNotifyData DevEvent(std::int32_t device, LxDevNotifyCriteria criteria, std::int32_t src = 0) {
  LxDevNotifyData d{};
  d.oNotifyRequest = {device, criteria};
  d.lDstDevID = device;
  d.lSrcDevID = src;
  return d;
}

// The criteria decide which number is matched: with input 5 and output 7, rncLxInputLPR reaches
// the sinks registered for port 5, and a criterion other than the two input ones those for port 7.
inline LxRtrNotifyData3 RtrEvent(std::int32_t level, LxRtrNotifyCriteria criteria, std::int32_t input,
                                 std::int32_t output) {
  LxRtrNotifyData3 d{};
  d.lPhysLvlID = level;
  d.eCriteria = criteria;
  d.lInput = input;
  d.lOutput = output;
  return d;
}

// A manager with both real shims set, as a client sets it up.
inline ComPtr<CLxNotifyMgr> ManagerWithShims() {
  // Without a shim a channel drops incoming batches, so both are set before the manager is handed
  // out. Each shim's temporary pointer ends with its statement; the reference the channel got
  // through QueryInterface keeps the shim alive.
  ComPtr<CLxNotifyMgr> mgr = MakeComObject<CLxNotifyMgr>();
  mgr->SetDevNotifyShim(MakeComObject<CLxDllDevNotifyShim>()->GetUnknown());
  mgr->SetRtrNotifyShim(MakeComObject<CLxDllRtrNotifyShim>()->GetUnknown());
  return mgr;
}

}  // namespace lx::notifymgr::testing

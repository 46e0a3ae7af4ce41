// An in-process distributor for the expander's tests, safe to call from the expander's thread
// while the test reads it: it records the salvos run and the notification sink, answers
// crosspoint queries from a table the test fills, and can deliver notifications to the sink.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"

namespace lx::panel::testing {

class RecordingDistributor
    : public ComObject<::lx::testing::ILxDevControl2ItfNotImpl, ::lx::testing::ILxDevNotifySource2ItfNotImpl> {
 public:
  struct SalvoRun {
    std::int32_t user;
    std::int32_t salvo;
    friend bool operator==(const SalvoRun&, const SalvoRun&) = default;
  };

  HRESULT ExecuteSalvo(std::int32_t user, LxBoolean, std::int32_t salvo, IUnknown*, LxStatus* status) override {
    std::lock_guard guard(m_lock);
    m_salvos.push_back({user, salvo});
    m_changed.notify_all();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& destinations, std::vector<LxDevDstXPTInfo>* answers,
                        LxStatus* status) override {
    std::optional<std::array<std::int32_t, 3>> change;
    {
      std::lock_guard guard(m_lock);
      answers->clear();
      for (const LxDevIDAndVLID& destination : destinations) {
        const auto found = m_crosspoints.find({destination.lDevID, destination.lVLID});
        answers->push_back(found == m_crosspoints.end() ? LxDevDstXPTInfo{} : found->second);
      }
      change.swap(m_changeDuringRead);
    }
    if (change) SetCrosspoint((*change)[0], (*change)[1], (*change)[2], true);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    std::lock_guard guard(m_lock);
    m_sink = ComPtr<ILxDevNotifySink2Itf>(sink);
    m_registered.insert(m_registered.end(), requests.begin(), requests.end());
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* status) override {
    std::lock_guard guard(m_lock);
    m_sink = nullptr;
    ++m_cancels;
    *status = sLxSuccess;
    return S_OK;
  }

  // The expander's factory: this object.
  std::function<HRESULT(ComPtr<ILxDevControl2Itf>*)> Factory() {
    return [this](ComPtr<ILxDevControl2Itf>* control) {
      *control = ComPtr<ILxDevControl2Itf>(this);
      return S_OK;
    };
  }

  // Sets the source of a destination level and tells the sink, as a crosspoint change would.
  void SetCrosspoint(std::int32_t destination, std::int32_t level, std::int32_t source, bool notify) {
    ComPtr<ILxDevNotifySink2Itf> sink;
    {
      std::lock_guard guard(m_lock);
      m_crosspoints[{destination, level}] = {source, level, sLxSuccess};
      sink = m_sink;
    }
    if (!notify || !sink) return;
    LxDevNotifyData event{};
    event.oNotifyRequest = {destination, dncLxXPT};
    event.lSrcDevID = source;
    event.lSrcVLID = level;
    event.lDstDevID = destination;
    event.lDstVLID = level;
    event.oLPR = {lprLxRelease, 0};
    event.eDstStatus = sLxSuccess;
    LxStatus status = sLxFailed;
    sink->DevNotifyEvent({event}, &status);
  }

  // The next crosspoint read answers what was set before it, then the crosspoint changes and the
  // sink is told before the read returns: a change that overtakes the read's answer.
  void ChangeDuringNextRead(std::int32_t destination, std::int32_t level, std::int32_t source) {
    std::lock_guard guard(m_lock);
    m_changeDuringRead = std::array<std::int32_t, 3>{destination, level, source};
  }

  // Waits (20 s at most) until `count` salvos ran; the salvos run so far.
  std::vector<SalvoRun> WaitForSalvos(std::size_t count) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_salvos.size() >= count; });
    return m_salvos;
  }
  std::vector<SalvoRun> Salvos() {
    std::lock_guard guard(m_lock);
    return m_salvos;
  }
  std::vector<DevNotifyRequest> Registered() {
    std::lock_guard guard(m_lock);
    return m_registered;
  }
  int Cancels() {
    std::lock_guard guard(m_lock);
    return m_cancels;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<SalvoRun> m_salvos;
  std::map<std::pair<std::int32_t, std::int32_t>, LxDevDstXPTInfo> m_crosspoints;
  ComPtr<ILxDevNotifySink2Itf> m_sink;
  std::vector<DevNotifyRequest> m_registered;
  int m_cancels = 0;
  std::optional<std::array<std::int32_t, 3>> m_changeDuringRead;  // destination, level, source
};

}  // namespace lx::panel::testing

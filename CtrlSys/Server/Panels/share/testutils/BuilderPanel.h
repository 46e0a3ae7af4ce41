// What a panel object does around its route builder, for tests and benchmarks that have no
// panel model: one lock around every call to the builder, and the notification sink that hands
// the distributor's changes to the builder under that lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "RouteBuilder.h"

namespace lx::panel::testing {

class BuilderPanel : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* status) override {
    {
      std::lock_guard guard(lock);
      if (builder) builder->DevNotifyEvent(changes);
    }
    changed.notify_all();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  // True once `done` holds of the builder, within 10 s.
  bool WaitUntil(const std::function<bool(CRouteBuilder&)>& done) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return builder && done(*builder); });
  }

  std::mutex lock;
  std::condition_variable changed;
  CRouteBuilder* builder = nullptr;  // the panel's; set and cleared under the lock
};

}  // namespace lx::panel::testing

// A router-port notification sink for tests: keeps every change it is given and waits, within a
// limit, for one that matches or for a condition checked at every delivery.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Com/Unknown.h"

namespace rtr_testing {

class RecordingPortSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  static constexpr std::chrono::seconds kDefaultWait{10};

  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  bool WaitForChange(const std::function<bool(const LxRtrNotifyData3&)>& match,
                     std::chrono::seconds limit = kDefaultWait) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] {
      for (const auto& c : m_changes)
        if (match(c)) return true;
      return false;
    });
  }
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kDefaultWait) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, condition);
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxRtrNotifyData3> m_changes;
};

}  // namespace rtr_testing
